find_package(GTest REQUIRED)
include(GoogleTest)

# veltrano_add_test(NAME <exe> SOURCES ... LIBS ... [LABELS unit|integration|standin [threaded]] [TIMEOUT s]
#                   [RESOURCE_LOCK name...])
# One executable per library under test. A quick program (label unit, maybe threaded, no lock) has one
# ctest entry per test suite, named "program:Suite"; every other program has one entry per TEST. The
# label "threaded" marks the tests of the modules that run threads of their own: the ThreadSanitizer tree
# builds only those (veltrano_tsan_tests) and runs them by that label.
# The test framework's headers, compiled once: every test program's sources take them from this
# program's precompiled header, which shares their compile options (a header built with other options
# would not be used).
set(VELTRANO_TEST_PCH_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/veltrano_test_pch.cpp)
file(WRITE ${VELTRANO_TEST_PCH_SOURCE} "int main() { return 0; }\n")
add_executable(veltrano_test_pch ${VELTRANO_TEST_PCH_SOURCE})
veltrano_warnings(veltrano_test_pch)
target_link_libraries(veltrano_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
target_precompile_headers(veltrano_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
# -pthread everywhere, as the GTK programs' own flags have it: the header is only taken where the
# macros it defines agree.
target_compile_options(veltrano_test_pch PRIVATE -pthread)
if(VELTRANO_SANITIZE OR VELTRANO_TSAN)
    target_compile_options(veltrano_test_pch PRIVATE -O0)
endif()

function(veltrano_add_test)
    cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    if("threaded" IN_LIST ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY VELTRANO_THREADED_TESTS ${ARG_NAME})
    endif()
    veltrano_warnings(${ARG_NAME})
    # Under the sanitizers a test program's own sources build unoptimised: most of the suite's build time
    # goes to them, their work is mostly calls into the libraries (which keep their optimisation) and the
    # sanitizers check them all the same.
    target_compile_options(${ARG_NAME} PRIVATE -pthread)
    if(VELTRANO_SANITIZE OR VELTRANO_TSAN)
        target_compile_options(${ARG_NAME} PRIVATE -O0)
    endif()
    target_precompile_headers(${ARG_NAME} REUSE_FROM veltrano_test_pch)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    # Quick tests that share nothing with other programs run a whole suite per process (see
    # cmake/gtest_suites.py); the others keep one entry per test, so that a session row can be run and
    # judged alone.
    set(quick_labels ${ARG_LABELS})
    list(REMOVE_ITEM quick_labels unit threaded)
    if(NOT quick_labels AND "unit" IN_LIST ARG_LABELS AND NOT ARG_RESOURCE_LOCK)
        set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_suites.cmake")
        string(REPLACE ";" "," labels_arg "${ARG_LABELS}")
        add_custom_command(TARGET ${ARG_NAME} POST_BUILD
            COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/gtest_suites.py $<TARGET_FILE:${ARG_NAME}>
                ${ctest_file} ${CMAKE_CURRENT_BINARY_DIR} ${ARG_TIMEOUT} ${labels_arg}
            BYPRODUCTS ${ctest_file}
            VERBATIM)
        set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_suites_include.cmake")
        file(WRITE "${include_file}"
            "if(EXISTS \"${ctest_file}\")\n"
            "    include(\"${ctest_file}\")\n"
            "else()\n"
            "    add_test(${ARG_NAME}_NOT_BUILT ${ARG_NAME}_NOT_BUILT)\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
        return()
    endif()
    set(locks "")
    if(ARG_RESOURCE_LOCK)
        set(locks RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    gtest_discover_tests(${ARG_NAME}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${locks})
    # The discovery script takes its properties as one flat list, where a second label would become a
    # property name: the labels are set by a file that ctest reads after the discovered tests.
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_labels.cmake")
    file(WRITE "${labels_file}"
        "if(DEFINED ${ARG_NAME}_TESTS)\n"
        "    set_tests_properties(\${${ARG_NAME}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

# After every test folder is read: the one target that builds exactly the tests labelled "threaded",
# with the programs and stand-ins they start (their own add_dependencies), so that the list the
# ThreadSanitizer build makes and the label that ctest selects by cannot drift apart.
function(veltrano_add_threaded_tests_target)
    get_property(threaded GLOBAL PROPERTY VELTRANO_THREADED_TESTS)
    add_custom_target(veltrano_tsan_tests)
    if(threaded)
        add_dependencies(veltrano_tsan_tests ${threaded})
    endif()
endfunction()
