/*
 * Checks the notes lane inside a full work area: how a new note gets its text and place, how the
 * lane's height follows its longest note, and how selected notes turn into bar lines. Notes are
 * changed through the lane or directly in its marker tree, and the outcome is read back from the
 * markers, the lane's height, the bar lines and the undo manager. The order of edits matters,
 * since later expectations count on the notes and undo steps left by earlier ones.
 */
#include "SectionNotesLaneRig.h"
#include "ui/markers/MarkerMenuIds.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/NotesLaneText.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

TEST (NotesMarkerTrack, NewNotesAreNumberedAfterTheNearestEarlierNote)
{
    SectionNotesLaneRig rig;
    rig.setNotes ({});
    auto& lane = rig.noteLane();

    auto* first = lane.addMarker (10.0f, -1, -1, nullptr);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->markerText.get(), "1");
    EXPECT_EQ (rig.undoNames(), std::vector<juce::String> { "add Notes marker" });

    first->state.setProperty (IDs::markerText, "Solo 1", &rig.undo);
    // The nearest earlier note supplies the text and its number goes up by one: at 20 that note is
    // "Solo 1" at 10, at 25 it is "Solo 2" at 20. With no earlier note the text is the count of
    // notes plus one, so 5.0 gives "3" with two notes present and -1.0 gives "5" with four.
    EXPECT_EQ (lane.addMarker (20.0f, -1, -1, nullptr)->markerText.get(), "Solo 2");
    EXPECT_EQ (lane.addMarker (5.0f, -1, -1, nullptr)->markerText.get(), "3") << "no earlier note";
    EXPECT_EQ (lane.addMarker (25.0f, -1, -1, nullptr)->markerText.get(), "Solo 3");
    EXPECT_EQ (lane.nextNoteText (-1.0), "5");

    // Notes sit at their times, as wide as their text, and only their bodies are hit.
    auto* note = lane.getMarkerAtTime (20.0);
    ASSERT_NE (note, nullptr);
    lane.updateMarkerLayout (true, true);
    const juce::Font font (NotesLaneText::getFontHeight (AppLookAndFeel::getMarkerTracksScale()));
    EXPECT_FLOAT_EQ (note->bounds.getX(), (float) lane.durationToWidth (20.0));
    EXPECT_FLOAT_EQ (note->bounds.getWidth(), NotesLaneText::getNoteWidth ("Solo 2", font));
    EXPECT_EQ (note->bounds.getHeight(), (float) lane.getHeight());

    const auto left = note->bounds.getTopLeft().roundToInt();
    EXPECT_EQ (note->hitTestMarker (left).part, MarkerHitPart::body) << "the left edge is not an edge part";
    EXPECT_EQ (note->hitTestMarker (left.translated ((int) note->bounds.getWidth() - 1, 0)).part, MarkerHitPart::body);
    // The right edge is exclusive: a note of width w covers the offsets 0 to w - 1, so offset w
    // hits no marker.
    EXPECT_EQ (note->hitTestMarker (left.translated ((int) note->bounds.getWidth(), 0)).marker, nullptr);
}

TEST (NotesMarkerTrack, TheLaneGrowsWithItsLongestNoteAndShrinksOnUndo)
{
    SectionNotesLaneRig rig;
    rig.setNotes ({ { 4, 4, "one" }, { 12, 12, "two" } });
    rig.undo.clearUndoHistory();
    auto& lane = rig.noteLane();
    const auto scale = AppLookAndFeel::getMarkerTracksScale();
    const auto fontHeight = (int) NotesLaneText::getFontHeight (scale);

    EXPECT_EQ (lane.getNumTextLines(), 1);
    const auto oneLine = lane.getHeight();
    EXPECT_EQ (oneLine, WorkAreaLayout::getNoteLaneHeight (1, scale));

    auto note = lane.getListTree().getChild (1);
    note.setProperty (IDs::markerText, "two\nlines", &rig.undo);
    EXPECT_EQ ((int) lane.getListTree()[IDs::NotesNumTextLines], 2);
    // The height is that of one line plus a font height per further line, so three lines below
    // give oneLine + 2 * fontHeight.
    EXPECT_EQ (lane.getHeight(), oneLine + fontHeight) << "the work area lays the lane out again";

    rig.undo.beginNewTransaction();
    lane.addMarker (30.0f, -1, -1, nullptr)->state.setProperty (IDs::markerText, "a\nb\nc", &rig.undo);
    EXPECT_EQ (lane.getNumTextLines(), 3);
    EXPECT_EQ (lane.getHeight(), oneLine + 2 * fontHeight);

    // Adding the note and setting its text are two steps, so getting from three lines back to one
    // takes three undos.
    rig.undo.undo();
    EXPECT_EQ (lane.getNumTextLines(), 2) << "the new note's text undone";
    rig.undo.undo();
    EXPECT_EQ (lane.getNumTextLines(), 2) << "the new note removed";
    rig.undo.undo();
    EXPECT_EQ (lane.getNumTextLines(), 1);
    EXPECT_EQ (lane.getHeight(), oneLine);
    rig.undo.redo();
    EXPECT_EQ (lane.getNumTextLines(), 2);
    EXPECT_EQ (lane.getHeight(), oneLine + fontHeight);
}

TEST (NotesMarkerTrack, SelectedNotesBecomeBarLinesFromTheMenu)
{
    SectionNotesLaneRig rig;
    rig.setNotes ({ { 3, 3, "a" }, { 5.5f, 5.5f, "b" }, { 9, 9, "c" }, { 30, 30, "d" } });
    rig.undo.clearUndoHistory();
    const auto before = rig.barLineTimes();
    auto& lane = rig.noteLane();

    lane.handleMenuResult (MarkerMenuIds::convertToBars);
    EXPECT_EQ (rig.barLineTimes(), before) << "nothing selected";

    lane.selectMarker (lane.getMarker (0));
    lane.selectMarker (lane.getMarker (1));
    lane.selectMarker (lane.getMarker (2));
    lane.handleMenuResult (MarkerMenuIds::convertToBars);

    // Inside the notes' span only the notes are bar lines; the bar lines after it stay.
    const auto after = rig.barLineTimes();
    ASSERT_GE (after.size(), 6u);
    // Bars start every 2 s, so the lines at 4, 6 and 8 fall between the first selected note at 3
    // and the last at 9 and are replaced by 3, 5.5 and 9. The note at 30 is not selected and takes
    // no part.
    EXPECT_EQ (std::vector<double> (after.begin(), after.begin() + 6), (std::vector<double> { 0, 2, 3, 5.5, 9, 10 }));

    for (auto line : before)
        if (line >= 10.0)
        {
            EXPECT_NE (std::find (after.begin(), after.end(), line), after.end()) << line;
        }

    EXPECT_EQ (rig.undo.getUndoDescriptions().size(), 1);

    rig.undo.undo();
    EXPECT_EQ (rig.barLineTimes(), before);
}
