# Helpers that declare the project's own libraries, tests and benchmarks.

# Warnings for the project's own code.
add_library(lyrevale_warnings INTERFACE)
target_compile_options(lyrevale_warnings INTERFACE
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
    # juce::ListenerList trips a false dangling-pointer warning in GCC 12
    -Wno-dangling-pointer
    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual -Wreorder>)

# lyrevale_add_layer(<target> DIRS <folders under src> [EXCLUDE <folders under src>] [DEPS <libraries>])
# One static library made of every source found under the given folders of src/, less the excluded ones.
function(lyrevale_add_layer target)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})

    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp"
            "${PROJECT_SOURCE_DIR}/src/${dir}/*.h")
        list(APPEND sources ${found})
    endforeach()
    list(FILTER sources EXCLUDE REGEX "/src/app/Main\\.cpp$")
    foreach(dir IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "/src/${dir}/")
    endforeach()

    # A layer whose folders are still empty keeps a placeholder unit so the target exists.
    list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(NOT cpp_sources)
        set(empty "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
        file(CONFIGURE OUTPUT "${empty}" CONTENT "// ${target} has no sources of its own yet.\n")
        list(APPEND sources "${empty}")
    endif()

    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE lyrevale_warnings)
    target_precompile_headers(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/JucePch.h")
endfunction()
