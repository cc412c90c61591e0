#include "app/TerminationSignalWatcher.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>

// SIGTERM would end the process at once; with the watcher it becomes one quit request per signal on
// the message thread, and the previous handling comes back when the watcher goes.
TEST (TerminationSignalWatcher, TurnsEachSigtermIntoOneRequestOnTheMessageThread)
{
    struct sigaction before {};
    ASSERT_EQ (::sigaction (SIGTERM, nullptr, &before), 0);

    int requests = 0;
    bool onMessageThread = false;
    {
        TerminationSignalWatcher watcher (
            [&]
            {
                ++requests;
                onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            });

        ASSERT_EQ (::raise (SIGTERM), 0);
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return requests > 0; }, 5000));
        lyrevale::test::pumpMessages (3 * TerminationSignalWatcher::pollIntervalMs);
        EXPECT_EQ (requests, 1);
        EXPECT_TRUE (onMessageThread);

        ASSERT_EQ (::raise (SIGTERM), 0);
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return requests > 1; }, 5000));
    }

    struct sigaction after {};
    ASSERT_EQ (::sigaction (SIGTERM, nullptr, &after), 0);
    EXPECT_EQ (after.sa_handler, before.sa_handler);
}
