#pragma once

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>

/** Turns SIGINT (Ctrl+C in the terminal the program was started from) and SIGTERM (a logout, `kill`)
    into a quit request on the message thread, so the program quits as it does when the user closes
    the window: unsaved changes asked about, window state saved, the start-up marker removed. Without
    it SIGTERM would end the process at once, and the framework would take SIGINT as a quit that asks
    nothing.

    A signal that comes while the quit it asked for is still under way (the save prompt is up) quits
    at once instead: the user asked twice. Once the quit was refused (the prompt cancelled), the next
    signal asks again.

    The handler only sets a flag; a timer on the message thread sees the flag and calls a callback
    once per signal. The previous handlers are put back on destruction. One watcher at a time.
*/
class TerminationSignalWatcher : private juce::Timer
{
public:
    TerminationSignalWatcher (std::function<void()> onQuitRequest, std::function<void()> onQuitAtOnce);
    ~TerminationSignalWatcher() override;

    /** The quit a signal asked for will not happen (the user kept the program): the next signal asks again. */
    void quitRequestRefused() noexcept { quitUnderWay = false; }

    /** True from a signal's quit request until it is refused. */
    bool isQuitUnderWay() const noexcept { return quitUnderWay; }

    static constexpr int pollIntervalMs = 100;

private:
    void timerCallback() override;

    std::function<void()> onRequest, onAtOnce;
    struct sigaction previousInterrupt {}, previousTerminate {};
    bool interruptInstalled = false, terminateInstalled = false;
    bool quitUnderWay = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TerminationSignalWatcher)
};
