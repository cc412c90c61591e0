/*
 * Checks that applyAmplitudeThreshold moves notes between the visible list and hiddenNotes by
 * their onset probability, and returns whether a note moved. One set of results goes through a
 * series of thresholds, each step starting from what the one before left. After each step the
 * start order, end order, hidden count and stored threshold must agree.
 */
#include "transcription/AAudioToPitch.h"

#include <gtest/gtest.h>

namespace
{
// Five notes whose onset probabilities are 0.1 ... 0.9, added out of start order.
AAudioToPitch::OutputResults makeResults()
{
    AAudioToPitch::OutputResults results;
    results.notes = std::make_shared<NoteEventList>();
    const float probabilities[] = { 0.5f, 0.1f, 0.9f, 0.3f, 0.7f };
    const float starts[] = { 2.0f, 0.0f, 4.0f, 1.0f, 3.0f };
    // Each note has the amplitude 0.5, so only the onset probability can decide which ones are
    // hidden.
    for (int i = 0; i < 5; ++i)
        results.notes->addEvent (60 + i, 0.5f, starts[i], starts[i] + 1.5f).onsetProbability = probabilities[i];
    results.notes->refreshSnapshot();
    return results;
}

std::vector<float> startsOf (const NoteEventList& list)
{
    std::vector<float> starts;
    for (const auto& e : list.events)
        starts.push_back (e->startTime);
    return starts;
}

bool endOrderHolds (const NoteEventList& list)
{
    // Differing sizes mean that a note was hidden or restored in one order but not in the other.
    if (list.eventsByEnd.size() != list.events.size())
        return false;
    for (size_t i = 1; i < list.eventsByEnd.size(); ++i)
        if (!NoteEventList::isBeforeInEndOrder (list.eventsByEnd[i - 1], list.eventsByEnd[i]))
            return false;
    return true;
}
} // namespace

TEST (AmplitudeThreshold, HidesAndRestoresNotesKeepingTheVisibleOrders)
{
    auto results = makeResults();
    // 0.1 is also the threshold the results start with, so no hidden list is made.
    ASSERT_FALSE (applyAmplitudeThreshold (results, 0.1f)) << "the same threshold changes nothing";
    EXPECT_EQ (results.hiddenNotes, nullptr);

    struct Step
    {
        float threshold;
        bool changed;
        std::vector<float> visibleStarts;
        size_t hidden;
    };
    const Step steps[] = {
        { 0.5f, true, { 2.0f, 3.0f, 4.0f }, 2 },          // 0.1 and 0.3 go; 0.5 is not below
        { 0.6f, true, { 3.0f, 4.0f }, 3 },
        { 0.65f, false, { 3.0f, 4.0f }, 3 },              // nothing between 0.6 and 0.65
        { 0.95f, true, {}, 5 },                           // above every note
        { 0.0f, true, { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f }, 0 }, // all back, in start order
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.threshold);
        EXPECT_EQ (applyAmplitudeThreshold (results, step.threshold), step.changed);
        EXPECT_EQ (startsOf (*results.notes), step.visibleStarts);
        EXPECT_EQ (results.hiddenNotes->events.size(), step.hidden);
        EXPECT_TRUE (endOrderHolds (*results.notes));
        // The new threshold is stored even when no note moved, as in the step to 0.65.
        EXPECT_EQ (results.amplitudeThreshold, step.threshold);
    }
}

TEST (AmplitudeThreshold, DoesNothingWithoutVisibleNotes)
{
    AAudioToPitch::OutputResults results;
    EXPECT_FALSE (applyAmplitudeThreshold (results, 0.5f));
    EXPECT_EQ (results.hiddenNotes, nullptr);
    // Without a note list the requested 0.5 is not stored either.
    EXPECT_EQ (results.amplitudeThreshold, 0.1f);
}
