#pragma once

#include "jobs/LambdaTimer.h"

#include <deque>
#include <functional>

/** Holds back work that writes into the song (the results of analysis jobs) while the user drags
    something on screen: a drag records its moves into one undo step that stays open until the
    mouse is released, and a result written meanwhile would split it, the rest of the drag then
    joining the result's step. What is asked for during a drag (AppContext::isUserDragUnderWay)
    runs once the drag has ended, in the order it was asked for; otherwise it runs at once.

    What is still held when the wait is deleted is dropped. Message thread only.
*/
class UserDragWait
{
public:
    UserDragWait();

    /** Runs the work now, or after the drag under way (and after the work held before it). */
    void run (std::function<void()> work);

    /** True while work waits for a drag to end. */
    bool isHolding() const noexcept { return !held.empty(); }

    /** How often a held wait looks whether the drag has ended. */
    static constexpr int pollIntervalMs = 40;

    /** True while the installed application context tells of a drag under way. */
    static bool isDragUnderWay();

private:
    void releaseIfDragEnded();

    std::deque<std::function<void()>> held;
    LambdaTimer timer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserDragWait)
};
