#pragma once

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>

/** Turns SIGTERM (a logout, `kill`) into a quit request on the message thread, so the program shuts
    down as it does when the user quits: window state saved, the start-up marker removed. Without
    it the signal would end the process at once.

    The handler only sets a flag; a timer on the message thread sees the flag and calls the
    callback once per signal. The previous handler is put back on destruction. One watcher at a time.
*/
class TerminationSignalWatcher : private juce::Timer
{
public:
    explicit TerminationSignalWatcher (std::function<void()> onTerminationRequest);
    ~TerminationSignalWatcher() override;

    static constexpr int pollIntervalMs = 100;

private:
    void timerCallback() override;

    std::function<void()> onRequest;
    struct sigaction previousAction {};
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TerminationSignalWatcher)
};
