find_package(GTest REQUIRED)
include(GoogleTest)

# veltrano_add_test(NAME <test> SOURCES ... LIBS ... [LABELS unit|integration|standin [threaded]] [TIMEOUT s]
#                   [RESOURCE_LOCK name...] [PROGRAM <exe>])
# One test per library under test. A quick test (label unit, maybe threaded, no lock) has one ctest entry
# per test suite, named "test:Suite"; every other test has one entry per TEST. The label "threaded" marks
# the tests of the modules that run threads of their own: the ThreadSanitizer tree builds only those
# (veltrano_tsan_tests) and runs them by that label.
# A test is its own executable, named NAME, unless it names a PROGRAM: the tests of one folder, or quick
# tests of one module's folder tree, that name the same program are built into it (the first of them, in
# the order the folders are read, makes it), so that their sources share the parsing of our headers (a
# unity batch) and one link. Each ctest entry still runs in a process of its own, in its test's folder,
# and keeps its test's name; the tests of a program must agree on labels, lock and, for those with an
# entry per TEST, time limit; their libraries are joined. A program holds no test that changes the whole
# process from a static initialiser or at link time (a global test environment with a display of its
# own, a replaced operator new, a wrapped C library call): all of a program's initialisers run in each
# of its processes.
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
    cmake_parse_arguments(ARG "" "NAME;TIMEOUT;PROGRAM" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    if(NOT ARG_PROGRAM)
        set(ARG_PROGRAM ${ARG_NAME})
    endif()
    # Quick tests that share nothing with other programs run a whole suite per process (see
    # cmake/gtest_suites.py); the others keep one entry per test, so that a session row can be run and
    # judged alone.
    set(quick_labels ${ARG_LABELS})
    list(REMOVE_ITEM quick_labels unit threaded)
    set(quick OFF)
    if(NOT quick_labels AND "unit" IN_LIST ARG_LABELS AND NOT ARG_RESOURCE_LOCK)
        set(quick ON)
    endif()
    # Which test each source belongs to: the quick entries are named after it and run in its folder.
    set(owners "")
    foreach(source IN LISTS ARG_SOURCES)
        list(APPEND owners "${source}=${ARG_NAME}=${ARG_TIMEOUT}=${CMAKE_CURRENT_BINARY_DIR}")
    endforeach()
    if(TARGET ${ARG_PROGRAM})
        veltrano_join_test_program()
        return()
    endif()
    add_executable(${ARG_PROGRAM} ${ARG_SOURCES})
    set_target_properties(${ARG_PROGRAM} PROPERTIES
        VELTRANO_TEST_LABELS "${ARG_LABELS}"
        VELTRANO_TEST_LOCK "${ARG_RESOURCE_LOCK}"
        VELTRANO_TEST_TIMEOUT "${ARG_TIMEOUT}"
        VELTRANO_TEST_QUICK ${quick}
        VELTRANO_TEST_OWNERS "${owners}")
    if("threaded" IN_LIST ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY VELTRANO_THREADED_TESTS ${ARG_PROGRAM})
    endif()
    veltrano_warnings(${ARG_PROGRAM})
    # Under the sanitizers a test program's own sources build unoptimised: most of the suite's build time
    # goes to them, their work is mostly calls into the libraries (which keep their optimisation) and the
    # sanitizers check them all the same.
    target_compile_options(${ARG_PROGRAM} PRIVATE -pthread)
    if(VELTRANO_SANITIZE OR VELTRANO_TSAN)
        target_compile_options(${ARG_PROGRAM} PRIVATE -O0)
    endif()
    target_precompile_headers(${ARG_PROGRAM} REUSE_FROM veltrano_test_pch)
    target_link_libraries(${ARG_PROGRAM} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    if(quick)
        set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_PROGRAM}_suites.cmake")
        string(REPLACE ";" "," labels_arg "${ARG_LABELS}")
        # The owners are read when the build is generated, after every test of the folder has joined.
        add_custom_command(TARGET ${ARG_PROGRAM} POST_BUILD
            COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/gtest_suites.py $<TARGET_FILE:${ARG_PROGRAM}>
                ${ctest_file} ${labels_arg}
                "$<TARGET_PROPERTY:${ARG_PROGRAM},VELTRANO_TEST_OWNERS>"
            BYPRODUCTS ${ctest_file}
            COMMAND_EXPAND_LISTS
            VERBATIM)
        set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_PROGRAM}_suites_include.cmake")
        file(WRITE "${include_file}"
            "if(EXISTS \"${ctest_file}\")\n"
            "    include(\"${ctest_file}\")\n"
            "else()\n"
            "    add_test(${ARG_PROGRAM}_NOT_BUILT ${ARG_PROGRAM}_NOT_BUILT)\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
        return()
    endif()
    set(locks "")
    if(ARG_RESOURCE_LOCK)
        set(locks RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    # NO_PRETTY_VALUES: a parameter GoogleTest cannot print would put its raw bytes, pointers included,
    # into the entry's name, which would then change from one build to the next.
    gtest_discover_tests(${ARG_PROGRAM}
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${locks})
    # The discovery script takes its properties as one flat list, where a second label would become a
    # property name: the labels are set by a file that ctest reads after the discovered tests.
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_PROGRAM}_labels.cmake")
    file(WRITE "${labels_file}"
        "if(DEFINED ${ARG_PROGRAM}_TESTS)\n"
        "    set_tests_properties(\${${ARG_PROGRAM}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

# A test that names a program already made: its sources and libraries join it, if what
# its ctest entries carry agrees with the program's (a quick test's entries take their time limit from
# their own test, so only the others must agree on it). Reads the caller's ARG_ and quick variables.
macro(veltrano_join_test_program)
    get_property(program_labels TARGET ${ARG_PROGRAM} PROPERTY VELTRANO_TEST_LABELS)
    get_property(program_lock TARGET ${ARG_PROGRAM} PROPERTY VELTRANO_TEST_LOCK)
    get_property(program_timeout TARGET ${ARG_PROGRAM} PROPERTY VELTRANO_TEST_TIMEOUT)
    get_property(program_quick TARGET ${ARG_PROGRAM} PROPERTY VELTRANO_TEST_QUICK)
    if(NOT program_labels STREQUAL "${ARG_LABELS}" OR NOT program_lock STREQUAL "${ARG_RESOURCE_LOCK}"
            OR (NOT program_quick AND NOT program_timeout STREQUAL "${ARG_TIMEOUT}"))
        message(FATAL_ERROR "test ${ARG_NAME} cannot join program ${ARG_PROGRAM}: its labels, lock or time "
            "limit differ from the program's")
    endif()
    if(NOT "${program_quick}" STREQUAL "${quick}")
        message(FATAL_ERROR "test ${ARG_NAME} cannot join program ${ARG_PROGRAM}: one is quick, the other not")
    endif()
    # The entries find a suite's test by the name of the file that defines it.
    get_property(program_owners TARGET ${ARG_PROGRAM} PROPERTY VELTRANO_TEST_OWNERS)
    foreach(source IN LISTS ARG_SOURCES)
        cmake_path(GET source FILENAME file_name)
        foreach(owner IN LISTS program_owners)
            string(REGEX REPLACE "=.*" "" owner_source "${owner}")
            cmake_path(GET owner_source FILENAME owner_file_name)
            if(owner_file_name STREQUAL file_name)
                message(FATAL_ERROR "test ${ARG_NAME} cannot join program ${ARG_PROGRAM}: it holds a file "
                    "named ${file_name} already")
            endif()
        endforeach()
    endforeach()
    target_sources(${ARG_PROGRAM} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${ARG_PROGRAM} PRIVATE ${ARG_LIBS})
    set_property(TARGET ${ARG_PROGRAM} APPEND PROPERTY VELTRANO_TEST_OWNERS "${owners}")
endmacro()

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
