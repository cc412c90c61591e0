# The framework's modules are compiled exactly once, into lyrevale_juce. Everything above it
# (the project's libraries, the application, tests and benchmarks) links this library and
# receives its include paths and JUCE_* definitions through the library's interface.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(lyrevale_juce STATIC)

target_link_libraries(lyrevale_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_cryptography
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_osc
    PUBLIC
        PkgConfig::juce_system
        Threads::Threads
        ${CMAKE_DL_LIBS})

target_compile_definitions(lyrevale_juce
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_LAME_AUDIO_FORMAT=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_PLUGINHOST_VST3=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
    INTERFACE
        $<TARGET_PROPERTY:lyrevale_juce,COMPILE_DEFINITIONS>)

target_include_directories(lyrevale_juce SYSTEM
    INTERFACE
        $<TARGET_PROPERTY:lyrevale_juce,INCLUDE_DIRECTORIES>)

set_target_properties(lyrevale_juce PROPERTIES
    UNITY_BUILD OFF
    VISIBILITY_INLINES_HIDDEN ON)

# The framework's own sources are not ours to lint.
target_compile_options(lyrevale_juce PRIVATE -w)
