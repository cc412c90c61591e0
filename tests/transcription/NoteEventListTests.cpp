/*
 * Checks how a note list keeps its notes in two orders, by start and by end, and what it derives
 * from them: the longest duration, a change stamp and the play indices for a time. Notes are
 * appended first, and a refresh then brings the end order and the derived values up to date, so
 * the tests refresh before reading these.
 */
#include "transcription/NoteEventList.h"

#include <gtest/gtest.h>

TEST (NoteEventList, KeepsTheStartAndEndOrdersWithTheirTieBreaks)
{
    NoteEventList list;
    // These references are compared by address after the refresh, so sorting may reorder the
    // owning pointers but must not move or copy the notes.
    auto& shortNote = list.addEvent (60, 0.5f, 1.0f, 1.5f);
    auto& longNote = list.addEvent (60, 0.5f, 1.0f, 3.0f);
    auto& lower = list.addEvent (55, 0.5f, 1.0f, 1.2f);
    auto& first = list.addEvent (70, 0.5f, 0.5f, 2.0f);
    list.refreshSnapshot();

    // Start order: time, then pitch, then the longer of two notes on one pitch first.
    ASSERT_EQ (list.size(), 4);
    EXPECT_EQ (list.events[0].get(), &first);
    EXPECT_EQ (list.events[1].get(), &lower);
    EXPECT_EQ (list.events[2].get(), &longNote);
    EXPECT_EQ (list.events[3].get(), &shortNote);

    // End order: time, then pitch.
    ASSERT_EQ (list.eventsByEnd.size(), 4u);
    EXPECT_EQ (list.eventsByEnd[0], &lower);
    EXPECT_EQ (list.eventsByEnd[1], &shortNote);
    EXPECT_EQ (list.eventsByEnd[2], &first);
    EXPECT_EQ (list.eventsByEnd[3], &longNote);

    // The longest is longNote, from 1.0 to 3.0.
    EXPECT_FLOAT_EQ (list.getMaxDuration(), 2.0f);
}

TEST (NoteEventList, EveryRefreshGivesANewChangeStampAndRebuildsAnOutdatedEndOrder)
{
    NoteEventList list;
    list.refreshSnapshot();
    EXPECT_EQ (list.getMaxDuration(), 0.0f);
    const auto firstStamp = list.getLastChangeTime();
    EXPECT_GT (firstStamp, 0u);

    // Appended without a refresh, the end order keeps its old size until the next refresh.
    list.addEvent (64, 1.0f, 2.0f, 2.0f);
    EXPECT_TRUE (list.eventsByEnd.empty());
    list.refreshSnapshot();
    EXPECT_EQ (list.eventsByEnd.size(), 1u);
    EXPECT_EQ (list.getMaxDuration(), 0.0f) << "a note without length";

    // Refreshes within one millisecond still give players a new stamp to notice.
    for (int i = 0; i < 5; ++i)
    {
        const auto before = list.getLastChangeTime();
        list.refreshSnapshot();
        EXPECT_GT (list.getLastChangeTime(), before);
    }
    EXPECT_GT (list.getLastChangeTime(), firstStamp);
}

TEST (NoteEventList, PlayIndicesAreTheFirstNotesStartingAndEndingAtOrAfterATime)
{
    NoteEventList list;
    // This note starts first but ends last, so the two indices count through differently ordered
    // lists. At 3.7 no start remains, giving 4, while the end at 4.0 is still ahead at index 3.
    list.addEvent (60, 1.0f, 0.0f, 4.0f);
    list.addEvent (62, 1.0f, 1.0f, 1.5f);
    list.addEvent (64, 1.0f, 2.0f, 2.5f);
    list.addEvent (65, 1.0f, 3.0f, 3.5f);
    list.refreshSnapshot();

    struct Case
    {
        float time;
        int onIndex, offIndex;
    };
    for (const auto& c : { Case { -1.0f, 0, 0 }, Case { 0.0f, 0, 0 }, Case { 1.0f, 1, 0 }, Case { 1.2f, 2, 0 },
                           Case { 2.0f, 2, 1 }, Case { 3.7f, 4, 3 }, Case { 4.0f, 4, 3 }, Case { 9.0f, 4, 4 } })
    {
        SCOPED_TRACE (c.time);
        const auto [onIndex, offIndex] = list.findPlayIndices (c.time);
        EXPECT_EQ (onIndex, c.onIndex);
        EXPECT_EQ (offIndex, c.offIndex);
    }
}

TEST (NoteEventList, NotesNeverEndBeforeTheyStart)
{
    NoteEventList list;
    const auto& note = list.addEvent (60, 1.0f, 2.0f, 1.0f);
    // The end given, 1.0, is raised to the start, 2.0, already on adding, without a refresh.
    EXPECT_EQ (note.endTime, 2.0f);
}
