if(VELTRANO_SANITIZE AND VELTRANO_TSAN)
    message(FATAL_ERROR "VELTRANO_SANITIZE and VELTRANO_TSAN cannot be combined")
endif()
if(VELTRANO_FUZZ AND (VELTRANO_SANITIZE OR VELTRANO_TSAN))
    message(FATAL_ERROR "VELTRANO_FUZZ brings its own sanitizers: leave VELTRANO_SANITIZE and VELTRANO_TSAN off")
endif()
if(VELTRANO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VELTRANO_FUZZ needs clang: CC=clang CXX=clang++ in a build folder of its own")
    endif()
    # Every library is instrumented for coverage and the sanitizers; only the fuzz targets themselves
    # link libFuzzer's main (veltrano_add_fuzzer).
    # Pointer overflow alone may recover, so that tests/fuzz/ubsan.supp can silence the one known report
    # inside a third-party header; every other report stops the target.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fsanitize-recover=pointer-overflow -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VELTRANO_SANITIZE)
    # The vptr check alone may recover, so that tests/gui/ubsan.supp can silence WebKit's script engine
    # meeting our instrumented copy of the library's shared-pointer code (suppressions never apply to a
    # check that cannot recover); scripts/test's halt_on_error still stops at every other report.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=vptr
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VELTRANO_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
