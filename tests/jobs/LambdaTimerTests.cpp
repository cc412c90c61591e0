/*
 * Counts timer ticks in a plain int while the test pumps the message loop: fixed 50 ms pumps show
 * that nothing fires, and polled pumps with a 20000 ms limit show that something does.
 */
#include "jobs/LambdaTimer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using lyrevale::test::pumpMessages;
using lyrevale::test::pumpMessagesUntil;

TEST (LambdaTimer, CallsItsFunctionOnEveryTickOnceStartedAndNotAfterItStops)
{
    int ticks = 0;
    LambdaTimer timer ([&] { ++ticks; });
    pumpMessages (50);
    EXPECT_EQ (ticks, 0) << "idle until started";

    timer.startTimer (5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ticks >= 3; }, 20000));

    timer.stopTimer();
    const int stoppedAt = ticks;
    pumpMessages (50);
    EXPECT_EQ (ticks, stoppedAt);
}

TEST (LambdaTimer, AFunctionThatStopsItsTimerFiresOnce)
{
    int ticks = 0;
    // The callback reaches its timer through this pointer, so it must be set before startTimer can
    // lead to a first tick.
    LambdaTimer* self = nullptr;
    LambdaTimer oneShot (
        [&]
        {
            self->stopTimer();
            ++ticks;
        });
    self = &oneShot;

    oneShot.startTimer (5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ticks > 0; }, 20000));
    pumpMessages (50);
    EXPECT_EQ (ticks, 1);
    EXPECT_FALSE (oneShot.isTimerRunning());
}

TEST (LambdaTimer, DestructionStopsItAndAnEmptyFunctionDoesNothing)
{
    int ticks = 0;
    {
        LambdaTimer timer ([&] { ++ticks; });
        timer.startTimer (1);
    }
    // The timer above died with its 1 ms tick due and nothing pumped since, so a tick below would
    // mean it outlived its scope.
    LambdaTimer empty ({});
    empty.startTimer (1);
    pumpMessages (50);
    EXPECT_EQ (ticks, 0);
}
