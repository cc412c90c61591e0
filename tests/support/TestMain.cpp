#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>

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

    // A write to a pipe or socket whose other end has gone (a helper program or server that a test
    // started and that ended first) reports an error to its caller rather than ending the run.
    std::signal (SIGPIPE, SIG_IGN);

    // Marks the process as a standalone application, as the program is: the windowing layer then
    // installs its X error handlers instead of letting Xlib end the process on a harmless error
    // (a virtual display without a window manager lacks some window-manager atoms).
    juce::JUCEApplicationBase::createInstance = &lyrevale::test::detail::createNoApplication;

    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
