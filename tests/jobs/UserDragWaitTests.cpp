/*
 * Checks that work handed over during a user's drag is held back and later runs from the message
 * loop in the order it was given.
 */
#include "jobs/UserDragWait.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using lyrevale::test::pumpMessagesUntil;

TEST (UserDragWait, WorkAskedForDuringADragRunsAfterItInOrderAndWorkAfterItWaitsItsTurn)
{
    lyrevale::test::TestAppContext context;
    UserDragWait wait;
    juce::StringArray ran;

    wait.run ([&] { ran.add ("before"); });
    EXPECT_EQ (ran.joinIntoString (" "), "before") << "without a drag the work runs at once";

    context.userDragging = true;
    wait.run ([&] { ran.add ("first"); });
    wait.run ([&] { ran.add ("second"); });
    EXPECT_TRUE (wait.isHolding());

    context.userDragging = false;
    // The drag is over, but no message has been pumped since, so two pieces of work still wait.
    // Running this one at once would overtake them.
    wait.run ([&] { ran.add ("third"); });
    EXPECT_EQ (ran.size(), 1) << "work asked for after the drag comes after what waited for it";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return !wait.isHolding(); }, 20000));
    EXPECT_EQ (ran.joinIntoString (" "), "before first second third");
}
