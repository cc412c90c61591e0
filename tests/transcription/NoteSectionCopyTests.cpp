/*
 * Checks how notes of one song section are copied and pasted onto another. Notes cut out by
 * copyNotesInRange serve as the clipboard for planPaste, which answers with the notes to add and
 * those to remove. Times are mapped from the source range to the target through a bar grid whose
 * tempo doubles halfway.
 */
#include "transcription/NoteSectionCopy.h"

#include <gtest/gtest.h>

using namespace NoteSections;

namespace
{
// At this tolerance a remnant of 0.02 s counts as a sliver.
constexpr double snap = 0.05;

// Four 4/4 bars of 2 s (beats of 0.5 s) from 0 s, then four of 1 s (twice the tempo) from 8 s.
BarGrid tempoChangeGrid (bool exact)
{
    BarGrid grid;
    grid.exact = exact;
    for (int beat = 0; beat <= 16; ++beat)
        grid.beatTimes.push_back (beat * 0.5);
    // Beat 16 at 8.0 s is already in the list, so this run starts at 1; a second entry at 8.0
    // would put the later bar starts one beat off.
    for (int beat = 1; beat <= 16; ++beat)
        grid.beatTimes.push_back (8.0 + beat * 0.25);
    // Nine entries for eight bars: the last, beat 32 at 12.0 s, closes the final bar.
    for (int bar = 0; bar <= 8; ++bar)
        grid.barFirstBeats.push_back (bar * 4);
    return grid;
}

std::vector<std::pair<float, float>> timesOf (const std::vector<NoteEvent>& notes)
{
    std::vector<std::pair<float, float>> times;
    for (const auto& n : notes)
        times.emplace_back (n.startTime, n.endTime);
    return times;
}

NoteEventList& listOf (NoteEventList& list, std::initializer_list<std::pair<float, float>> notes)
{
    for (const auto& [start, end] : notes)
        list.addEvent (60, 0.5f, start, end);
    list.refreshSnapshot();
    return list;
}
} // namespace

TEST (NoteSections, ACopyCutsMelodicNotesToTheSectionAndDropsSlivers)
{
    NoteEventList list;
    // Against the section 10 to 20 the first note loses its second before 10, the third would keep
    // 0.02 s, and the fourth starts at the end, which is outside.
    listOf (list, { { 9.0f, 11.0f }, { 12.0f, 13.0f }, { 19.98f, 25.0f }, { 20.0f, 21.0f } });
    EXPECT_EQ (timesOf (copyNotesInRange (list, 0.0, { 10.0, 20.0 }, false, snap)),
               (std::vector<std::pair<float, float>> { { 10.0f, 11.0f }, { 12.0f, 13.0f } }));

    // The list's own time base: song time = note time + 1.
    const auto shifted = copyNotesInRange (list, 1.0, { 10.0, 20.0 }, false, snap);
    EXPECT_EQ (timesOf (shifted), (std::vector<std::pair<float, float>> { { 9.0f, 11.0f }, { 12.0f, 13.0f } }));
    // A section from 10.5 in song time begins at 9.5 in the list's time, so the cut falls there.
    EXPECT_EQ (timesOf (copyNotesInRange (list, 1.0, { 10.5, 20.0 }, false, snap)).front(),
               (std::pair<float, float> { 9.5f, 11.0f }));

    // Drum hits are taken whole when they start in the range.
    EXPECT_EQ (timesOf (copyNotesInRange (list, 0.0, { 10.0, 20.0 }, true, snap)),
               (std::vector<std::pair<float, float>> { { 12.0f, 13.0f }, { 19.98f, 25.0f } }));
}

TEST (NoteSections, ASectionCopyLandsOnTheSameBarsAndBeatsAtTwiceTheTempo)
{
    NoteEventList source, target;
    listOf (source, { { 1.0f, 2.0f }, { 2.5f, 4.0f } });
    listOf (target, { { 8.2f, 9.1f }, { 7.0f, 8.01f }, { 11.0f, 11.5f } });
    // Both ranges are two bars long. Beat 2 of the source, at 1.0 s, lands on the target's beat 2
    // at 8.0 + 2 * 0.25 = 8.5.
    const TimeRange copied { 0.0, 4.0 }, destination { 8.0, 10.0 };
    const auto clipboard = copyNotesInRange (source, 0.0, copied, false, snap);

    for (const bool exact : { true, false })
    {
        const auto grid = tempoChangeGrid (exact);
        EXPECT_DOUBLE_EQ (mapTimeBetweenRanges (grid, 1.0, copied, destination), 8.5) << exact;
        EXPECT_DOUBLE_EQ (mapTimeBetweenRanges (grid, 3.0, copied, destination), 9.5) << exact;

        // The second note runs from beat 5 to beat 8 of the source, which gives 8.0 + 5 * 0.25 =
        // 9.25 up to the target's end at 10.0.
        const auto plan = planPaste (target, clipboard, 0.0, destination, &copied, grid, false, snap);
        EXPECT_EQ (timesOf (plan.toAdd), (std::vector<std::pair<float, float>> { { 8.5f, 9.0f }, { 9.25f, 10.0f } }))
            << exact;
        ASSERT_EQ (plan.toRemove.size(), 2u) << "the notes reaching into the target go";
        // The note from 7.0 reaches 0.01 s into the target and still goes, while the one at 11.0
        // stays.
        EXPECT_FLOAT_EQ (plan.toRemove[0]->startTime, 7.0f);
        EXPECT_FLOAT_EQ (plan.toRemove[1]->startTime, 8.2f);
    }

    // Without bars there the mapping is linear over the ranges.
    EXPECT_DOUBLE_EQ (mapTimeBetweenRanges ({}, 1.0, copied, { 20.0, 22.0 }), 20.5);
    // A source range of no length has no scale to map by, so the target's start is the answer.
    EXPECT_DOUBLE_EQ (mapTimeBetweenRanges ({}, 1.0, { 3.0, 3.0 }, { 20.0, 22.0 }), 20.0);
}

TEST (NoteSections, APlainCopyStartsAtTheSectionAndIsCutAtItsEnd)
{
    NoteEventList empty;
    std::vector<NoteEvent> clipboard (2);
    clipboard[0].startTime = 30.0f;
    clipboard[0].endTime = 31.0f;
    clipboard[1].startTime = 31.5f;
    clipboard[1].endTime = 34.0f;
    // With no source range the earliest note, at 30.0, moves to 8.0. The second follows at 9.5 and
    // would last until 12.0.
    const auto plan = planPaste (empty, clipboard, 0.0, { 8.0, 10.0 }, nullptr, tempoChangeGrid (true), false, snap);
    EXPECT_EQ (timesOf (plan.toAdd), (std::vector<std::pair<float, float>> { { 8.0f, 9.0f }, { 9.5f, 10.0f } }));

    // Drum hits keep their length and are dropped when they start outside the target.
    const auto drums = planPaste (empty, clipboard, 0.0, { 8.0, 9.0 }, nullptr, tempoChangeGrid (true), true, snap);
    // The second hit would start at 9.5, past the target's end at 9.0.
    EXPECT_EQ (timesOf (drums.toAdd), (std::vector<std::pair<float, float>> { { 8.0f, 9.0f } }));
}

TEST (NoteSections, AllNamedSectionsAreThoseOfTheExactLabelButTheSource)
{
    const std::vector<NamedRange> sections { { "Chorus", { 10.0, 20.0 } },
                                             { "Verse", { 20.0, 30.0 } },
                                             { "Chorus", { 30.0, 40.0 } },
                                             { "chorus", { 40.0, 50.0 } },
                                             { "Chorus", { 50.0, 60.0 } } };
    // The source is recognised although its start is 0.00005 s off, and "chorus" in lower case is
    // another label.
    const auto targets = rangesNamedLike (sections, "Chorus", { 10.00005, 20.0 });
    ASSERT_EQ (targets.size(), 2u);
    EXPECT_DOUBLE_EQ (targets[0].start, 30.0);
    EXPECT_DOUBLE_EQ (targets[1].start, 50.0);

    // An empty source section clears its namesakes: the paste of nothing removes what is there.
    NoteEventList chorus;
    listOf (chorus, { { 31.0f, 32.0f } });
    const TimeRange copied { 10.0, 20.0 };
    const auto plan = planPaste (chorus, {}, 0.0, targets[0], &copied, tempoChangeGrid (false), false, snap);
    EXPECT_EQ (plan.toRemove.size(), 1u);
    EXPECT_TRUE (plan.toAdd.empty());
}
