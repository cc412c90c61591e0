#include "app/TerminationSignalWatcher.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>

// Ctrl+C and SIGTERM would end the process without asking about unsaved changes; with the watcher
// each becomes one quit request on the message thread. Another one while that quit is under way (its
// save prompt up) quits at once; once the quit was refused, the next one asks again. The previous
// handling comes back when the watcher goes.
TEST (TerminationSignalWatcher, TurnsCtrlCAndSigtermIntoOneQuitRequestAndASecondIntoAQuitAtOnce)
{
    for (const auto signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
        struct sigaction before {};
        ASSERT_EQ (::sigaction (signalNumber, nullptr, &before), 0);

        int requests = 0, quitsAtOnce = 0;
        bool onMessageThread = false;
        {
            TerminationSignalWatcher watcher (
                [&]
                {
                    ++requests;
                    onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                },
                [&] { ++quitsAtOnce; });

            ASSERT_EQ (::raise (signalNumber), 0);
            ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return requests > 0; }, 5000));
            lyrevale::test::pumpMessages (3 * TerminationSignalWatcher::pollIntervalMs);
            EXPECT_EQ (requests, 1);
            EXPECT_EQ (quitsAtOnce, 0);
            EXPECT_TRUE (onMessageThread);
            EXPECT_TRUE (watcher.isQuitUnderWay());

            // The user presses Ctrl+C again while the save prompt is up.
            ASSERT_EQ (::raise (signalNumber), 0);
            ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return quitsAtOnce > 0; }, 5000));
            EXPECT_EQ (requests, 1);

            // The prompt was cancelled: the program goes on, and the next signal asks again.
            watcher.quitRequestRefused();
            ASSERT_EQ (::raise (signalNumber), 0);
            ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return requests > 1; }, 5000));
            EXPECT_EQ (quitsAtOnce, 1);
        }

        struct sigaction after {};
        ASSERT_EQ (::sigaction (signalNumber, nullptr, &after), 0);
        EXPECT_EQ (after.sa_handler, before.sa_handler);
    }
}
