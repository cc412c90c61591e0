#include "app/TerminationSignalWatcher.h"

namespace detail
{
volatile std::sig_atomic_t terminationRequested = 0;

extern "C" void noteTerminationSignal (int)
{
    terminationRequested = 1;
}

bool installTerminationHandler (int signalNumber, struct sigaction& previous)
{
    struct sigaction action {};
    action.sa_handler = noteTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction (signalNumber, &action, &previous) == 0;
}
} // namespace detail

TerminationSignalWatcher::TerminationSignalWatcher (std::function<void()> onQuitRequest,
                                                    std::function<void()> onQuitAtOnce)
    : onRequest (std::move (onQuitRequest))
    , onAtOnce (std::move (onQuitAtOnce))
{
    detail::terminationRequested = 0;

    // The framework's own SIGINT handler, installed with the message loop, is replaced here.
    interruptInstalled = detail::installTerminationHandler (SIGINT, previousInterrupt);
    terminateInstalled = detail::installTerminationHandler (SIGTERM, previousTerminate);

    startTimer (pollIntervalMs);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    stopTimer();
    if (terminateInstalled)
        ::sigaction (SIGTERM, &previousTerminate, nullptr);
    if (interruptInstalled)
        ::sigaction (SIGINT, &previousInterrupt, nullptr);
}

void TerminationSignalWatcher::timerCallback()
{
    if (detail::terminationRequested == 0)
        return;

    detail::terminationRequested = 0;

    // The save prompt runs a modal loop, so this timer goes on firing while the first request asks.
    if (quitUnderWay)
    {
        if (onAtOnce != nullptr)
            onAtOnce();
        return;
    }

    quitUnderWay = true;
    if (onRequest != nullptr)
        onRequest();
}
