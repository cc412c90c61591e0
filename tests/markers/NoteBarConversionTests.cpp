/*
 * Checks that a set of note times turns into bar lines, on a grid made from a bar list and on one
 * with exact beats. Each case loads a song, captures its grid, converts the notes, compares the
 * bar line times and then undoes the change to get the captured grid back.
 */
#include "ui/markers/NoteBarConversion.h"

#include "support/GridEditSong.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

// For notes at 3, 5.5 and 9 s, the lines at 4, 6 and 8 s go, while 2 and 10 s stay. With a first
// note at 2.1 s the line at 2 s goes too, being only 0.1 s ahead.
TEST (NoteBarConversion, NotesBecomeTheBarLinesOfTheirSpanAsOneUndoStep)
{
    struct Case
    {
        const char* what;
        bool exact;
        std::vector<float> notes;
        std::vector<double> barLines;
    };

    // Bar lines every 2 s from 0 s (bar list) or from 0.3 s (exact beats 0.5 s apart). Inside the
    // notes' span only the notes are bar lines; a bar line just before the first note gives way to it.
    const Case cases[] = {
        { "bar list", false, { 3.0f, 5.5f, 9.0f }, { 0, 2, 3, 5.5, 9, 10, 12, 14, 16, 18, 20 } },
        { "bar list, a note on a bar line", false, { 4.0f, 7.0f }, { 0, 2, 4, 7, 8, 10, 12, 14, 16, 18, 20 } },
        { "bar list, notes just after bar lines", false, { 2.1f, 8.9f }, { 0, 2.1, 8.9, 10, 12, 14, 16, 18, 20 } },
        { "exact grid", true, { 3.1f, 5.6f, 9.1f }, { 0.3, 2.3, 3.1, 5.6, 9.1, 10.3, 12.3, 14.3, 16.3, 18.3, 20.3 } },
        { "exact grid, one note", true, { 7.0f }, { 0.3, 2.3, 4.3, 6.3, 7, 8.3, 10.3, 12.3, 14.3, 16.3, 18.3, 20.3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;

        if (c.exact)
            s.loadFourFour();
        else
            s.models.loadBarList ({ 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20 }, 19.0, { { 0.0, 4, 4, 0, false } });

        // Empties the history so that the conversion is the only step the checks below can find.
        s.undo.clearUndoHistory();
        const auto state = GridState::capture (s.models);

        ASSERT_TRUE (NoteBarConversion::convert (s.beats, c.notes, &s.undo));
        const auto after = getBarLineTimes (s.beats);
        ASSERT_EQ (after.size(), c.barLines.size()) << ::testing::PrintToString (after);

        // The notes are floats, so a time such as 5.6 is not exact as a double and needs a
        // tolerance.
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_NEAR (after[i], c.barLines[i], 1.0e-5) << "bar line " << i;

        // Zero means that the conversion has closed its transaction, so a later edit cannot join
        // its undo step.
        EXPECT_EQ (s.undo.getNumActionsInCurrentTransaction(), 0);
        ASSERT_TRUE (s.undo.canUndo());
        s.undo.undo();
        EXPECT_TRUE (haveSameGrid (state, GridState::capture (s.models)));
        EXPECT_FALSE (s.undo.canUndo()) << "one step";
    }
}

// The history is not cleared here, so the last check also relies on loadFourFour() leaving nothing
// to undo.
TEST (NoteBarConversion, NoNotesChangeNothing)
{
    GridEditSong s;
    s.loadFourFour();
    const auto state = GridState::capture (s.models);

    EXPECT_FALSE (NoteBarConversion::convert (s.beats, {}, &s.undo));
    EXPECT_TRUE (haveSameGrid (state, GridState::capture (s.models)));
    EXPECT_FALSE (s.undo.canUndo());
}
