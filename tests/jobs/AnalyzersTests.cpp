/*
 * Checks the flags that tell which analysis is running, and that a change to them makes the
 * registered command manager announce a changed command list. The flags are set through static
 * calls and so outlive a test, which is why both tests turn off each kind they turned on. The
 * announcement arrives by way of the message loop, so the second test pumps messages after a
 * change before it counts.
 */
#include "jobs/Analyzers.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using Kind = Analyzers::AnalysisKind;

TEST (AnalysisStatusFlags, EachKindHasItsOwnFlagAndOtherKindsAreNeverRunning)
{
    const Kind kinds[] = { Kind::beats, Kind::sections, Kind::chords, Kind::key };
    for (auto kind : kinds)
    {
        SCOPED_TRACE ((int) kind);
        Analyzers::setAnalysisRunning (kind, true);
        // The numbers asked include negative ones, so a number that stands for no kind must answer
        // false as well.
        for (int asked = -2; asked <= 5; ++asked)
            EXPECT_EQ (Analyzers::isAnalysisRunning (asked), asked == (int) kind) << asked;

        Analyzers::setAnalysisRunning (kind, false);
        for (int asked = -2; asked <= 5; ++asked)
            EXPECT_FALSE (Analyzers::isAnalysisRunning (asked)) << asked;
    }
}

TEST (AnalysisStatusFlags, EveryChangeRefreshesTheCommandStates)
{
    lyrevale::test::TestAppContext context;
    juce::ApplicationCommandManager commands;
    context.commandManager = &commands;

    struct RefreshCounter : juce::ApplicationCommandManagerListener
    {
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
        void applicationCommandListChanged() override { ++count; }
        int count = 0;
    } refreshes;
    commands.addListener (&refreshes);

    const std::function<void()> changes[] = {
        [] { Analyzers::setStatusAndRefreshCommands (true); },
        [] { Analyzers::setAnalysisRunning (Kind::sections, true); },
        [] { Analyzers::setAnalysisRunning (Kind::sections, false); },
        [] { Analyzers::setStatusAndRefreshCommands (false); },
    };

    int expected = 0;
    for (auto& change : changes)
    {
        change();
        ++expected;
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return refreshes.count >= expected; }, 20000));
    }
    // The wait above ends at the first refresh that is enough. These 20 ms let a surplus one
    // arrive, so that a change announced twice fails the exact count below.
    lyrevale::test::pumpMessages (20);
    EXPECT_EQ (refreshes.count, expected);
    EXPECT_FALSE (Analyzers::isAnalysisIdle());

    Analyzers::setStatusAndRefreshCommands (true);
    EXPECT_TRUE (Analyzers::isAnalysisIdle());
    Analyzers::setStatusAndRefreshCommands (false);
    commands.removeListener (&refreshes);

    // Also leaves no pointer to the manager behind: it is declared after the context and so
    // destroyed before it.
    context.commandManager = nullptr;
    Analyzers::setAnalysisRunning (Kind::key, true); // without a command manager nothing else happens
    EXPECT_TRUE (Analyzers::isAnalysisRunning (3));
    Analyzers::setAnalysisRunning (Kind::key, false);
}
