# Third-party libraries, all installed from Debian except ONNX Runtime, which scripts/setup
# takes from its npm package into the user's cache folder.
find_package(PkgConfig REQUIRED)

pkg_check_modules(rubberband REQUIRED IMPORTED_TARGET GLOBAL rubberband)
pkg_check_modules(taglib REQUIRED IMPORTED_TARGET GLOBAL taglib)
pkg_check_modules(speexdsp REQUIRED IMPORTED_TARGET GLOBAL speexdsp)
pkg_check_modules(soxr REQUIRED IMPORTED_TARGET GLOBAL soxr)
pkg_check_modules(stb REQUIRED IMPORTED_TARGET GLOBAL stb)
pkg_check_modules(ffmpeg REQUIRED IMPORTED_TARGET GLOBAL
    libavformat libavcodec libswresample libswscale libavutil)

# The system codecs and platform libraries that Debian's framework build relies on.
pkg_check_modules(juce_system REQUIRED IMPORTED_TARGET GLOBAL
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib libcurl
    alsa jack x11 xrandr xinerama xcursor xext freetype2 fontconfig gl)

find_package(Eigen3 3.4 REQUIRED CONFIG)
find_package(xtl REQUIRED CONFIG)
find_package(xtensor REQUIRED CONFIG)
find_package(nlohmann_json 3.10 REQUIRED CONFIG)
find_package(GTest REQUIRED CONFIG)
find_package(benchmark REQUIRED CONFIG)
find_package(Threads REQUIRED)

find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
find_library(HPDF_LIBRARY hpdf REQUIRED)
add_library(lyrevale_hpdf INTERFACE)
target_include_directories(lyrevale_hpdf SYSTEM INTERFACE "${HPDF_INCLUDE_DIR}")
target_link_libraries(lyrevale_hpdf INTERFACE "${HPDF_LIBRARY}")

# ONNX Runtime 1.29 (C API version 29).
if(DEFINED ENV{XDG_CACHE_HOME})
    set(_ort_default "$ENV{XDG_CACHE_HOME}/lyrevale/onnxruntime-1.29.0")
else()
    set(_ort_default "$ENV{HOME}/.cache/lyrevale/onnxruntime-1.29.0")
endif()
set(LYREVALE_ORT_ROOT "${_ort_default}" CACHE PATH "Folder holding ONNX Runtime's lib/ and include/")

if(NOT EXISTS "${LYREVALE_ORT_ROOT}/include/onnxruntime_c_api.h" OR NOT EXISTS "${LYREVALE_ORT_ROOT}/lib/libonnxruntime.so.1")
    message(FATAL_ERROR "ONNX Runtime was not found in ${LYREVALE_ORT_ROOT}: run scripts/setup first.")
endif()

add_library(lyrevale_onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(lyrevale_onnxruntime PROPERTIES
    IMPORTED_LOCATION "${LYREVALE_ORT_ROOT}/lib/libonnxruntime.so.1"
    IMPORTED_SONAME "libonnxruntime.so.1"
    INTERFACE_INCLUDE_DIRECTORIES "${LYREVALE_ORT_ROOT}/include")
set(CMAKE_BUILD_RPATH "${LYREVALE_ORT_ROOT}/lib")

# Debian's python has the onnx package that writes the project's generated models.
find_program(LYREVALE_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
