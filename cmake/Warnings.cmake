# Warnings for the project's own targets; third-party headers come in as SYSTEM includes.
set(VELTRANO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-qual)
# GCC's own checks; clang (the fuzz build) does not know them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND VELTRANO_WARNINGS -Wduplicated-cond -Wlogical-op)
endif()

# GCC 12 at -O3 reports -Wrestrict inside libstdc++'s own string code for ordinary concatenations such
# as "text" + std::to_string(n) (GCC bug 105651, fixed in GCC 13); what it points at is never our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND VELTRANO_WARNINGS -Wno-restrict)
endif()

function(veltrano_warnings target)
    target_compile_options(${target} PRIVATE ${VELTRANO_WARNINGS})
endfunction()

# veltrano_add_module(NAME <module> [ALIAS <alias>] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Makes the static library rtpses_<module> (or the given name) with the alias veltrano::<module>;
# the module folder is its public include directory.
function(veltrano_add_module)
    cmake_parse_arguments(ARG "" "NAME;TARGET" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
    if(NOT ARG_TARGET)
        set(ARG_TARGET rtpses_${ARG_NAME})
    endif()
    add_library(${ARG_TARGET} STATIC ${ARG_SOURCES})
    add_library(veltrano::${ARG_NAME} ALIAS ${ARG_TARGET})
    target_include_directories(${ARG_TARGET} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES})
    target_link_libraries(${ARG_TARGET} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    veltrano_warnings(${ARG_TARGET})
endfunction()
