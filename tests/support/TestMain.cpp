#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace lyrevale::test::detail
{
juce::JUCEApplicationBase* createNoApplication()
{
    return nullptr;
}
} // namespace lyrevale::test::detail

// Every test executable runs its tests on the message thread, with the framework initialised
// as it is in the application, so models, timers and components behave as they do there.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Marks the process as a standalone application, as the program is: the windowing layer then
    // installs its X error handlers instead of letting Xlib end the process on a harmless error
    // (a virtual display without a window manager lacks some window-manager atoms).
    juce::JUCEApplicationBase::createInstance = &lyrevale::test::detail::createNoApplication;

    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
