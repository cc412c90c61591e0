#include "app/TerminationSignalWatcher.h"

namespace detail
{
volatile std::sig_atomic_t terminationRequested = 0;

extern "C" void noteTerminationSignal (int)
{
    terminationRequested = 1;
}
} // namespace detail

TerminationSignalWatcher::TerminationSignalWatcher (std::function<void()> onTerminationRequest)
    : onRequest (std::move (onTerminationRequest))
{
    detail::terminationRequested = 0;

    struct sigaction action {};
    action.sa_handler = detail::noteTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed = ::sigaction (SIGTERM, &action, &previousAction) == 0;

    startTimer (pollIntervalMs);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    stopTimer();
    if (installed)
        ::sigaction (SIGTERM, &previousAction, nullptr);
}

void TerminationSignalWatcher::timerCallback()
{
    if (detail::terminationRequested == 0)
        return;

    detail::terminationRequested = 0;
    if (onRequest != nullptr)
        onRequest();
}
