#include "jobs/UserDragWait.h"

#include "document/AppContext.h"

UserDragWait::UserDragWait()
    : timer ([this] { releaseIfDragEnded(); })
{
}

bool UserDragWait::isDragUnderWay()
{
    auto* context = AppContext::getInstance();
    return context != nullptr && context->isUserDragUnderWay();
}

void UserDragWait::run (std::function<void()> work)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (work == nullptr)
        return;

    if (held.empty() && !isDragUnderWay())
    {
        work();
        return;
    }

    held.push_back (std::move (work));
    if (!timer.isTimerRunning())
        timer.startTimer (pollIntervalMs);
}

void UserDragWait::releaseIfDragEnded()
{
    if (isDragUnderWay())
        return;

    if (held.empty())
    {
        timer.stopTimer();
        return;
    }

    // One piece per tick: a piece may delete the owner of this wait, or begin what holds the rest.
    auto work = std::move (held.front());
    held.pop_front();
    if (held.empty())
        timer.stopTimer();
    work();
}
