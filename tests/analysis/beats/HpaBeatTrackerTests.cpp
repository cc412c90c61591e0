/*
 * Runs RunHpaBeatTracker on a synthetic click track and on silence, and checks the three places
 * its results go: a ValueTree with one child per beat, the shared beat vector and the task's
 * progress. A task with a pending abort and a signal without beats both give false and an
 * untouched tree. The callback that ties percentages to the task is also tested alone; its return
 * value true means stop.
 */
#include "analysis/beats/HpaBeatTracker.h"
#include "document/Identifiers.h"
#include "jobs/ProgressMonitorTask.h"
#include "support/LogCapture.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

TEST (HpaBeatTracker, FillsTheTreeWithBeatsInBarsOfThree)
{
    const auto clicks = lyrevale::test::makeClickTrack (120.0, 11025, 10.0);
    auto task = std::make_shared<ProgressMonitorTask> ("Beats");
    auto beats = std::make_shared<std::vector<double>>();
    juce::ValueTree tree (IDs::BeatTimings);
    lyrevale::test::LogCapture log;

    ASSERT_TRUE (RunHpaBeatTracker (clicks, 11025, task, tree, beats));
    EXPECT_TRUE (log.contains ("Analyzing Beats..."));
    // The run leaves the task at 90 percent, so reaching 1.0 is not the tracker's doing.
    EXPECT_DOUBLE_EQ (task->getProgress(), 0.9);

    // The table below covers seven beats; with fewer, some of its rows would go unchecked without
    // a failure.
    ASSERT_GE (beats->size(), 7u);
    ASSERT_EQ (tree.getNumChildren(), (int) beats->size());

    // Counting from 0, beat i has bar i / 3 + 1 and beat i % 3 + 1: beat 5 is { 2, 3 } and beat 6
    // opens bar 3.
    const int expected[7][2] = { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 2, 1 }, { 2, 2 }, { 2, 3 }, { 3, 1 } };
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_TRUE (child.hasType (IDs::BarBeat));
        EXPECT_EQ ((double) child[IDs::time], (*beats)[(size_t) i]);
        if (i < 7)
        {
            EXPECT_EQ ((int) child[IDs::bar], expected[i][0]) << "beat " << i;
            EXPECT_EQ ((int) child[IDs::beat], expected[i][1]) << "beat " << i;
        }
    }

    // Property order as written: bar, beat, time.
    const auto first = tree.getChild (0);
    EXPECT_EQ (first.getPropertyName (0), IDs::bar);
    EXPECT_EQ (first.getPropertyName (1), IDs::beat);
    EXPECT_EQ (first.getPropertyName (2), IDs::time);
}

TEST (HpaBeatTracker, AnAbortedTaskStopsItAndLeavesTheTreeAlone)
{
    const auto clicks = lyrevale::test::makeClickTrack (120.0, 11025, 10.0);
    auto task = std::make_shared<ProgressMonitorTask> ("Beats");
    task->requestAbort();
    juce::ValueTree tree (IDs::BeatTimings);

    EXPECT_FALSE (RunHpaBeatTracker (clicks, 11025, task, tree, nullptr));
    EXPECT_EQ (tree.getNumChildren(), 0);

    // No task is passed here, so no abort can be the cause: false comes from the signal having no
    // beats.
    const std::vector<double> silence (11025 * 5, 0.0);
    EXPECT_FALSE (RunHpaBeatTracker (silence, 11025, nullptr, tree, nullptr));
    EXPECT_EQ (tree.getNumChildren(), 0);
}

TEST (HpaBeatTracker, ProgressFunctionCapsAtOneAndWorksWithoutATask)
{
    auto task = std::make_shared<ProgressMonitorTask> ("Beats");
    const auto progress = makeHpaTaskProgressCallback (task);

    EXPECT_FALSE (progress (30));
    EXPECT_DOUBLE_EQ (task->getProgress(), 0.3);
    // 150 percent would be 1.5; it is cut to exactly 1.0.
    EXPECT_FALSE (progress (150));
    EXPECT_EQ (task->getProgress(), 1.0);

    task->requestAbort();
    EXPECT_TRUE (progress (90));

    EXPECT_FALSE (makeHpaTaskProgressCallback (nullptr) (30));
}
