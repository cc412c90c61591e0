/*
 * Tests the grid edits that BarCommands::perform makes on a beats model, both their effect on the
 * bar lines and their place in the undo history. Each case loads a fresh 4/4 song, performs one
 * command with the song's undo manager and compares bar line times or captured grid states from
 * before and after. No case builds on the edit of another.
 */
#include "app/BarCommands.h"
#include "app/CommandIDs.h"
#include "models/BeatsDataModel.h"
#include "support/GridEditSong.h"

#include <gtest/gtest.h>

using lyrevale::test::getBarLineTimes;
using lyrevale::test::GridEditSong;
using lyrevale::test::GridState;
using lyrevale::test::haveSameGrid;

TEST (BarCommands, EachGridEditIsOneUndoableStepOfItsOwn)
{
    struct Case
    {
        juce::CommandID id;
        double firstBarLength;
    };

    // Ten 4/4 bars of 2 s from 0.3 s: halving makes bars of 4 s, doubling of 1 s, shifts move by a beat.
    const Case cases[] = {
        { CommandIDs::halveBpm, 4.0 },
        { CommandIDs::doubleBpm, 1.0 },
        { CommandIDs::shiftBeatsLeft, 2.0 },
        { CommandIDs::shiftBeatsRight, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        GridEditSong s;
        s.loadFourFour();
        const auto before = GridState::capture (s.models);

        ASSERT_TRUE (BarCommands::perform (c.id, s.beats, s.undo));
        const auto lines = getBarLineTimes (s.beats);
        ASSERT_GE (lines.size(), 3u);
        // The second and third bar lines are used, away from the start of the grid, where a shift
        // could leave a bar of another length.
        EXPECT_NEAR (lines[2] - lines[1], c.firstBarLength, 1.0e-9);
        EXPECT_FALSE (haveSameGrid (before, GridState::capture (s.models)));
        const auto edited = GridState::capture (s.models);

        // An edit right after the command does not join its step.
        s.beats.setSnapping (SnappingValue::Beat, &s.undo);
        // Two undos are needed to get back. The first takes away only the snapping change; had it
        // joined the command's step, the grid would have gone back too.
        s.undo.undo();
        EXPECT_EQ (s.beats.getSnapping(), SnappingValue::Auto);
        EXPECT_TRUE (haveSameGrid (edited, GridState::capture (s.models))) << "the grid edit is still there";

        s.undo.undo();
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
    }

    GridEditSong s;
    s.loadFourFour();
    // A command that is not a grid edit is refused with false and leaves no empty undo step
    // behind.
    EXPECT_FALSE (BarCommands::perform (CommandIDs::toggleGrid, s.beats, s.undo));
    EXPECT_FALSE (s.undo.canUndo());
}

TEST (BarCommands, AShiftMovesTheBarLinesByOneBeat)
{
    // Bars of 2 s with four beats give 0.5 s a beat, hence the offsets.
    for (const auto& [id, offset] : { std::pair { CommandIDs::shiftBeatsLeft, -0.5 }, std::pair { CommandIDs::shiftBeatsRight, 0.5 } })
    {
        GridEditSong s;
        s.loadFourFour();
        const auto before = getBarLineTimes (s.beats);
        BarCommands::perform (id, s.beats, s.undo);
        const auto after = getBarLineTimes (s.beats);
        // Calling front on an empty list is undefined, so the test stops here if there are no bar
        // lines.
        ASSERT_FALSE (after.empty());
        EXPECT_DOUBLE_EQ (after.front(), before.front() + offset);
    }
}
