find_package(GTest REQUIRED)
include(GoogleTest)

# veltrano_add_test(NAME <exe> SOURCES ... LIBS ... [LABELS unit|integration|standin] [TIMEOUT s]
#                   [RESOURCE_LOCK name...])
# One executable per library under test; each TEST is its own ctest entry.
function(veltrano_add_test)
    cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    veltrano_warnings(${ARG_NAME})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    set(locks "")
    if(ARG_RESOURCE_LOCK)
        set(locks RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    gtest_discover_tests(${ARG_NAME}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" ${locks})
endfunction()
