/*
 * Drives a note layer the way the mouse, the menus and the undo keys do, on a fake view and a
 * fixed grid, and checks the note list it leaves behind. Most tests build a rig from a few notes,
 * select, open an undo transaction, edit, then compare pitches, times and the transaction's name,
 * and undo. Two painting tests compare pixels with what the framework draws. The later tests run
 * each bulk edit on one rig and the same edit note by note on a second, and compare both orders,
 * the selection and the undo history after each step.
 */
#include "ui/pitchviewer/NoteLayer.h"

#include "audio/MultiMidiTrackPlayer.h"
#include "audio/NoteEventTrackPlayer.h"
#include "ui/pitchviewer/NoteLayerActions.h"
#include "support/TestEnvironment.h"
#include "ui/pitchviewer/NoteLayerRig.h"
#include "ui/pitchviewer/NotePixelWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

using namespace note_layer_rig;

namespace
{
// Leeway in seconds for times reached by arithmetic. Neighbouring floats lie about 0.000001 s
// apart near 10 s, so a sum or a snap may land a few steps off. It is as small as the 10
// microsecond gap the edits leave before a grid line, so keep it no larger, or a lost gap would go
// unnoticed.
constexpr float eps = 1.0e-5f;
} // namespace

// Follows one note into a list and out again. The list holds its notes twice, owned in start order
// and as plain pointers in end order, so each change is checked on both sides.
TEST (NoteEventListEdits, InsertRemoveAndExtractKeepBothOrders)
{
    auto list = makeNotes ({ { 60, 1.0f, 2.0f }, { 62, 3.0f, 3.5f } });
    auto note = std::make_unique<NoteEvent>();
    note->pitch = 61;
    note->startTime = 2.0f;
    note->endTime = 6.0f;
    // Ownership moves into the list two steps below, which empties the unique pointer, so the
    // address is kept here to recognise the note by.
    auto* raw = note.get();
    // The new note starts at 2.0, between the starts 1.0 and 3.0, so its index is 1. It lasts 6.0
    // - 2.0 = 4 s against 1 s for the longest before it, and its end at 6.0 puts it last in the
    // end order.
    EXPECT_EQ (list->insert (std::move (note)), 1);
    EXPECT_FLOAT_EQ (list->getMaxDuration(), 4.0f) << "an insertion raises the longest duration";
    EXPECT_EQ (list->eventsByEnd.back(), raw);
    EXPECT_EQ (list->indexOf (raw), 1);

    // Extraction hands the note back to the caller, and holding it here keeps the object alive, so
    // the address can still be looked up and asked for a second time below.
    auto taken = list->extract (raw);
    ASSERT_EQ (taken.get(), raw);
    EXPECT_EQ (list->indexOf (raw), -1);
    EXPECT_EQ (list->extract (raw), nullptr) << "a note not in the list gives nothing";
    EXPECT_EQ (list->size(), 2);
    EXPECT_EQ ((int) list->eventsByEnd.size(), 2);
    // With two notes left, index 5 lies past the end and yields null rather than a note.
    EXPECT_EQ (list->removeAt (5), nullptr);
}

// Builds layers with no player, grid or undo manager, as the name and the base colour alone decide
// what is asked here.
TEST (NoteLayer, DrumFlagAndColoursFollowTheGroup)
{
    FakeView view;
    // The part before the colon has to be the whole word "drums", whatever its case: "Drums:midi"
    // counts, "drumsKit:midi" does not although it begins the same way.
    const std::pair<const char*, bool> names[] = {
        { "drums:midi", true }, { "Drums:midi", true }, { "drumsKit:midi", false }, { "", false }, { "bass:midi", false }
    };
    for (const auto& [name, drums] : names)
        EXPECT_EQ (NoteLayer (name, juce::Colours::red, nullptr, 0, &view, nullptr, nullptr).isDrumLayer(), drums) << name;

    // White has brightness 1, so it is darkened by 0.1. That leaves a grey without hue, for which
    // the contrast colour is yellow, while the blue layer below gets red.
    NoteLayer white ("a:midi", juce::Colours::white, nullptr, 0, &view, nullptr, nullptr);
    EXPECT_EQ (white.getColour(), juce::Colours::white.darker (0.1f));
    EXPECT_EQ (white.getContrastColour(), juce::Colour (0xffffff00)) << "grey: yellow";
    NoteLayer blue ("a:midi", juce::Colour (0xff3080e0), nullptr, 0, &view, nullptr, nullptr);
    EXPECT_EQ (blue.getContrastColour(), juce::Colour (0xffff0000));
    // The largest component is 0xe0 = 224, so the brightness is 224 / 255, about 0.878. That is
    // above 0.8, and the colour is darkened by a tenth of its brightness, about 0.088.
    EXPECT_EQ (blue.getColour(), juce::Colour (0xff3080e0).darker (juce::Colour (0xff3080e0).getBrightness() * 0.1f))
        << "brighter than 0.8: darkened";
    EXPECT_EQ (blue.getHighlightColour(), blue.getColour().withBrightness (0.8f));
}

// Looks up the note under a point first and then asks for the zone within that note, as a press in
// the view would, so both steps are checked together.
TEST (NoteLayer, HitZonesAndNoteSearch)
{
    // 100 px a second: a 0.06 s note is 6 px wide, a 0.02 s note 2 px.
    LayerRig rig (makeNotes ({ { 60, 1.0f, 1.06f }, { 62, 2.0f, 2.02f }, { 64, 3.0f, 5.0f }, { 64, 4.0f, 4.5f } }));
    auto& layer = rig.layer;
    const auto y60 = FakeView::yOfNote (60), y62 = FakeView::yOfNote (62), y64 = FakeView::yOfNote (64);
    const juce::ModifierKeys none;
    struct Case
    {
        float x, y;
        int zone;
        const char* what;
    };
    // Worked at 100 pixels a second: the note at 1.0 s covers x 100 to 106, with edges of 2 px, so
    // 100.5 is its start, 102.5 its body and 105 its end. The note at 2.0 s covers 200 to 202, too
    // narrow for edges. The one at 3.0 s begins at x 300, and 320 is already past its edge of at
    // most 10 px.
    const Case cases[] = {
        { 100.5f, y60, NoteLayer::startZone, "6 px wide: a 2 px start edge" },
        { 102.5f, y60, NoteLayer::bodyZone, "between the edges" },
        { 105.0f, y60, NoteLayer::endZone, "end edge" },
        { 201.0f, y62, NoteLayer::bodyZone, "2 px wide: no edge zones" },
        { 199.9f, y62, NoteLayer::noZone, "left of its start: no note" },
        { 320.0f, y64, NoteLayer::bodyZone, "long note: 10 px edges at most" },
        { 150.0f, y60, NoteLayer::noZone, "empty space" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (layer.getHitZone (layer.findNoteAt ({ c.x, c.y }), { c.x, c.y }, none), c.zone) << c.what;

    // Where no note lies under the pointer, the Alt key turns "no zone" into the zone for adding a
    // note.
    EXPECT_EQ (layer.getHitZone (nullptr, { 150.0f, y60 }, juce::ModifierKeys (juce::ModifierKeys::altModifier)),
               NoteLayer::addZone);

    // Two overlapping notes of one pitch: the later start wins, a selected note before any other.
    auto* later = layer.findNoteAt ({ 420.0f, y64 });
    ASSERT_NE (later, nullptr);
    EXPECT_FLOAT_EQ (later->startTime, 4.0f);
    auto* earlier = rig.note (2);
    ASSERT_FLOAT_EQ (earlier->startTime, 3.0f);
    // At x 420 both notes of pitch 64 lie under the pointer, one covering 300 to 500 and one 400
    // to 450. Selecting the earlier one is enough to reverse the choice made above.
    layer.selectNote (earlier, false);
    EXPECT_EQ (layer.findNoteAt ({ 420.0f, y64 }), earlier);

    // While velocities are edited, a point in the middle of a note gives the velocity zone instead
    // of the body zone.
    rig.view.velocityEditing = true;
    EXPECT_EQ (layer.getHitZone (earlier, { 420.0f, y64 }, none), NoteLayer::velocityZone);
}

// Checks by address that undo puts back the very objects that were deleted. Earlier undo steps and
// the selection refer to notes by pointer, so equal copies would not do.
TEST (NoteLayer, UndoingADeletionBringsTheSameNotesBackSelected)
{
    LayerRig rig (makeNotes ({ { 60, 1.0f, 2.0f }, { 62, 2.0f, 3.0f }, { 64, 3.0f, 4.0f }, { 65, 5.0f, 6.0f } }));
    // The addresses are taken before the deletion, as the rig's indices mean other notes
    // afterwards.
    std::vector<NoteEvent*> three { rig.note (0), rig.note (1), rig.note (2) };
    for (auto* note : three)
        rig.layer.selectNote (note, false);

    rig.undo.beginNewTransaction();
    rig.layer.deleteNotes (rig.layer.getSelectedNotes());
    EXPECT_EQ (rig.size(), 1);
    EXPECT_FALSE (rig.layer.hasSelection());
    EXPECT_EQ (rig.undo.getUndoDescription(), "Delete Notes");

    ASSERT_TRUE (rig.layer.undoOrRedo (true));
    ASSERT_EQ (rig.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (rig.note (i), three[(size_t) i]) << "the same note object at its place";
    EXPECT_EQ (rig.layer.getSelectedNotes(), three);

    // Redo has to remove the notes that undo has just put back and selected, and so must take them
    // out of the selection too.
    ASSERT_TRUE (rig.layer.undoOrRedo (false));
    EXPECT_EQ (rig.size(), 1);
    EXPECT_FALSE (rig.layer.hasSelection());
}

// Gives the removal action a wrong index on purpose: the target stands at 2 and the action is told
// 0. It is performed directly, without the undo manager, to look at the action alone.
TEST (NoteLayer, RemovalChecksThatTheStoredIndexStillHoldsTheNote)
{
    LayerRig rig (makeNotes ({ { 60, 1.0f, 2.0f }, { 62, 2.0f, 3.0f }, { 64, 3.0f, 4.0f } }));
    auto* target = rig.note (2);
    NoteLayer::RemoveNoteEventAction action (rig.layer, rig.layer.getNoteEvents(), target, 0, false);
    ASSERT_TRUE (action.perform());
    EXPECT_EQ (rig.size(), 2);
    EXPECT_EQ (rig.layer.getNoteEvents()->indexOf (target), -1) << "the note itself left, not the one at index 0";
    EXPECT_EQ (rig.note (0)->pitch, 60);
    // Undo puts the note back where its start of 3.0 s belongs, at index 2, not at the index the
    // action was given.
    ASSERT_TRUE (action.undo());
    EXPECT_EQ (rig.note (2), target);
}

// The undo manager is shared by the notes and the rest of the song, so replacing the note list
// must not clear it. Two transactions are recorded, a marker and then a deletion, before a fresh
// list is installed.
TEST (NoteLayer, InstallingNotesKeepsTheSongsOtherEdits)
{
    LayerRig rig (makeNotes ({ { 60, 1.0f, 2.0f } }));
    juce::ValueTree markers ("Markers");
    rig.undo.beginNewTransaction();
    markers.setProperty ("startTime", 4.0, &rig.undo);
    rig.undo.beginNewTransaction();
    rig.layer.selectNote (rig.note (0), false);
    rig.layer.deleteNotes (rig.layer.getSelectedNotes());

    auto fresh = makeNotes ({ { 70, 1.0f, 2.0f } });
    rig.layer.setNoteEvents (fresh);
    EXPECT_FALSE (rig.layer.hasSelection());

    // The note step of the old list does nothing; the marker edit before it is still undone.
    ASSERT_TRUE (rig.undo.undo());
    // The undone step belonged to the replaced list. It reports success, so that the history moves
    // on to the marker, but it must not add its deleted note to the fresh list.
    EXPECT_EQ (fresh->size(), 1);
    ASSERT_TRUE (rig.undo.undo());
    EXPECT_FALSE (markers.hasProperty ("startTime"));
}

// Runs each edit command on a whole selection and checks times, transaction name and undo. An
// edited end lies 0.00001 s before the grid line or the next start, so that notes which follow
// each other do not overlap.
TEST (NoteLayer, EditCommandsFollowTheGrid)
{
    struct Case
    {
        const char* what;
        std::vector<std::tuple<int, float, float>> notes;
        std::function<void (NoteLayer&)> edit;
        std::vector<std::tuple<int, float, float>> expected;
        const char* transaction;
    };
    // Snapping rounds time / 0.125. A start of 1.02 gives 8.16, so 8 steps or 1.0 s, and the end
    // follows to 1.30. An end of 1.05 rounds to 1.0 and would leave no length, so the note gets
    // one step, to 1.12499. Ends of 1.3 and 2.2 give 10.4 and 17.6 steps, so 1.25 and 2.25 less
    // the gap. A quarter beat is 0.5 / 4 = 0.125 s.
    const Case cases[] = {
        { "quantize starts keeps the duration", { { 60, 1.02f, 1.32f } },
          [] (NoteLayer& l) { l.quantizeNotes (true, false, SnappingValue::Sixteenth); }, { { 60, 1.0f, 1.30f } },
          "Quantize Note" },
        { "quantize durations: one step, 10 us before the grid", { { 60, 1.0f, 1.05f } },
          [] (NoteLayer& l) { l.quantizeNotes (false, true, SnappingValue::Sixteenth); }, { { 60, 1.0f, 1.12499f } },
          "Quantize Note" },
        { "quantize durations to the nearest line", { { 60, 1.0f, 1.3f }, { 62, 2.0f, 2.2f } },
          [] (NoteLayer& l) { l.quantizeNotes (false, true, SnappingValue::Sixteenth); },
          { { 60, 1.0f, 1.24999f }, { 62, 2.0f, 2.24999f } }, "Quantize Notes" },
        { "join: one note per pitch from the first start to the last end",
          { { 60, 1.0f, 1.5f }, { 62, 1.2f, 1.4f }, { 60, 2.0f, 2.8f } }, [] (NoteLayer& l) { l.joinNotes(); },
          { { 60, 1.0f, 2.8f }, { 62, 1.2f, 1.4f } }, "Join Notes" },
        { "legato: a chord reaches the next note",
          { { 60, 1.0f, 1.2f }, { 64, 1.01f, 1.1f }, { 67, 1.02f, 1.3f }, { 72, 2.0f, 2.5f } },
          [] (NoteLayer& l) { l.legatoNotes(); },
          { { 60, 1.0f, 1.99999f }, { 64, 1.01f, 1.99999f }, { 67, 1.02f, 1.99999f }, { 72, 2.0f, 2.5f } },
          "Legato Notes" },
        { "monophonic keeps the last of three equal starts",
          { { 60, 1.0f, 2.0f }, { 62, 1.0f, 2.0f }, { 64, 1.0f, 2.0f } }, [] (NoteLayer& l) { l.makeMonophonic(); },
          { { 64, 1.0f, 2.0f } }, "Remove Note Overlap (make monophonic)" },
        { "monophonic shortens an overlapped note", { { 60, 1.0f, 2.0f }, { 62, 1.5f, 2.5f } },
          [] (NoteLayer& l) { l.makeMonophonic(); }, { { 60, 1.0f, 1.49999f }, { 62, 1.5f, 2.5f } },
          "Remove Note Overlap (make monophonic)" },
        { "overlap per row leaves other rows", { { 60, 1.0f, 2.0f }, { 62, 1.5f, 2.5f }, { 60, 1.5f, 3.0f } },
          [] (NoteLayer& l) { l.removeOverlapPerRow(); },
          { { 60, 1.0f, 1.49999f }, { 60, 1.5f, 3.0f }, { 62, 1.5f, 2.5f } }, "Remove Note Overlap (per row)" },
        { "fixed length with the grid off is a quarter beat", { { 60, 1.0f, 3.0f } },
          [] (NoteLayer& l) { l.setFixedNoteLength(); }, { { 60, 1.0f, 1.12499f } }, "Fixed Note Length" },
        { "chordify to a common start and end", { { 60, 1.0f, 1.5f }, { 64, 1.1f, 2.0f } },
          [] (NoteLayer& l) { l.chordifyNotes(); }, { { 60, 1.0f, 2.0f }, { 64, 1.0f, 2.0f } }, "Chordify Notes" },
    };

    for (const auto& c : cases)
    {
        // The list is filled by hand because makeNotes takes an initializer list, which cannot be
        // built from a case's vector.
        auto list = std::make_shared<NoteEventList>();
        for (const auto& [p, s, e] : c.notes)
            list->addEvent (p, 0.5f, s, e);
        LayerRig rig (list);
        // The case's own text decides its grid: the words "grid off" switch snapping off.
        // Rewording that case, or using the words in another, changes what is tested.
        if (juce::String (c.what).contains ("grid off"))
            rig.grid.value = SnappingValue::None;
        rig.selectAll();
        rig.undo.beginNewTransaction();
        c.edit (rig.layer);

        ASSERT_EQ (rig.size(), (int) c.expected.size()) << c.what;
        // Notes are compared by index, so a case must give its expected notes in the list's order,
        // by start and then by pitch.
        for (int i = 0; i < rig.size(); ++i)
        {
            const auto& [p, s, e] = c.expected[(size_t) i];
            EXPECT_EQ (rig.note (i)->pitch, p) << c.what << " note " << i;
            EXPECT_NEAR (rig.note (i)->startTime, s, eps) << c.what << " note " << i;
            EXPECT_NEAR (rig.note (i)->endTime, e, eps) << c.what << " note " << i;
        }
        EXPECT_EQ (rig.undo.getUndoDescription(), c.transaction) << c.what;

        // One undo step brings the notes back as they were.
        auto before = c.notes;
        // The cases may name their notes in another order than the list keeps them. In the overlap
        // per row case 62 comes before 60 although both start at 1.5, and the list holds 60 first,
        // so the pairs are sorted by start and then pitch.
        std::sort (before.begin(), before.end(), [] (const auto& a, const auto& b)
                   { return std::make_pair (std::get<1> (a), std::get<0> (a)) < std::make_pair (std::get<1> (b), std::get<0> (b)); });
        ASSERT_TRUE (rig.layer.undoOrRedo (true)) << c.what;
        ASSERT_EQ (rig.size(), (int) before.size()) << c.what;
        for (int i = 0; i < rig.size(); ++i)
        {
            EXPECT_EQ (rig.note (i)->pitch, std::get<0> (before[(size_t) i])) << c.what;
            EXPECT_FLOAT_EQ (rig.note (i)->endTime, std::get<2> (before[(size_t) i])) << c.what;
        }
    }
}

// A drag of notes up or down never takes one off the keyboard (MIDI notes 21 to 108): the pointer
// beyond the grid's top or bottom keeps the last row, and a selection stops where its highest or
// lowest note reaches the keyboard's end. Release and undo leave no note off the keyboard either.
TEST (NoteLayer, DraggingNotesUpOrDownKeepsThemOnTheKeyboard)
{
    // One press on a note followed by one or more pointer positions, with the pitches expected
    // afterwards.
    struct Case
    {
        const char* what;
        std::vector<std::tuple<int, float, float>> notes;
        // Index in the list's order of the note under the pointer. It matters in a chord, since
        // the pointer's row sets the pitch of this note and the others follow by the same step.
        int grabbed;
        std::vector<float> pointerYs;
        std::vector<int> expected;
    };
    const auto y = [] (int pitch) { return FakeView::yOfNote (pitch); };
    // In the first chord the pointer takes 40 to row 60, a step of 20, but 100 may rise only 8 to
    // reach 108, so both rise 8, to 48 and 108. In the second, 90 is pulled down 20 to 70, but 30
    // may fall only 9 to reach 21, so the chord ends at 21 and 81. Heights of -20 and 900 lie
    // outside the view's 792 pixels, where it reports no valid note.
    const Case cases[] = {
        { "up two rows, then the pointer above the grid", { { 60, 1.0f, 2.0f } }, 0, { y (62), -20.0f }, { 62 } },
        { "down one row, then the pointer below the grid", { { 60, 1.0f, 2.0f } }, 0, { y (59), 900.0f }, { 59 } },
        { "a chord stops where its top note meets 108",
          { { 40, 1.0f, 2.0f }, { 100, 1.0f, 2.0f } },
          0,
          { y (60) },
          { 48, 108 } },
        { "a chord stops where its bottom note meets 21",
          { { 30, 1.0f, 2.0f }, { 90, 1.0f, 2.0f } },
          1,
          { y (70) },
          { 21, 81 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto list = std::make_shared<NoteEventList>();
        for (const auto& [p, s, e] : c.notes)
            list->addEvent (p, 0.5f, s, e);
        list->refreshSnapshot();
        LayerRig rig (list);
        rig.selectAll();
        rig.undo.beginNewTransaction();

        auto* grabbed = rig.note (c.grabbed);
        // The same x is used for the press and for each move, so the drag is purely vertical.
        const auto x = FakeView::xOfTime (1.5);
        ASSERT_TRUE (rig.layer.startDrag (grabbed, NoteLayer::bodyZone, { x, y (grabbed->pitch) }));
        for (const auto pointerY : c.pointerYs)
            rig.layer.applyDrag ({ x, pointerY }, {});
        // Pitches are searched for rather than read by index, because a change of pitch may alter
        // the order of notes that start together.
        for (const auto pitch : c.expected)
            EXPECT_TRUE (std::any_of (rig.layer.getNoteEvents()->events.begin(),
                                      rig.layer.getNoteEvents()->events.end(),
                                      [pitch] (const auto& n) { return n->pitch == pitch; }))
                << "while dragging: " << pitch;

        // Finishing records the drag. Until then the moves are not in the undo history, however
        // many positions the pointer has passed through.
        rig.layer.finishDrag (false);
        std::vector<int> pitches;
        for (int i = 0; i < rig.size(); ++i)
            pitches.push_back (rig.note (i)->pitch);
        std::sort (pitches.begin(), pitches.end());
        EXPECT_EQ (pitches, c.expected);

        ASSERT_TRUE (rig.layer.undoOrRedo (true));
        pitches.clear();
        for (int i = 0; i < rig.size(); ++i)
            pitches.push_back (rig.note (i)->pitch);
        std::sort (pitches.begin(), pitches.end());
        std::vector<int> before;
        for (const auto& n : c.notes)
            before.push_back (std::get<0> (n));
        std::sort (before.begin(), before.end());
        EXPECT_EQ (pitches, before) << "undo takes the whole drag back";
    }
}

// Notes dragged towards the song's start stop there: a note moved before it, or a start dragged
// before it, would be shown at the start but never played. Undo takes the drag back whole.
TEST (NoteLayer, DraggingNotesLeftStopsAtTheSongsStart)
{
    // One drag of a whole selection by 100 pixels to the left, with the times it should end at.
    struct Case
    {
        const char* what;
        // Part of the note that is held: the body moves whole notes, the start zone moves only
        // their starts.
        int zone;
        std::vector<std::tuple<int, float, float>> notes;
        std::vector<std::tuple<int, float, float>> expected;
    };
    // The drag asks for one second to the left. The chord's earliest start is 0.25, so both notes
    // move just 0.25 s and stay 0.25 s apart. When only the start is dragged it goes to 0.0 while
    // the end stays at 0.75, so the note grows longer.
    const Case cases[] = {
        { "a moved chord keeps its shape",
          NoteLayer::bodyZone,
          { { 60, 0.25f, 0.75f }, { 64, 0.5f, 1.0f } },
          { { 60, 0.0f, 0.5f }, { 64, 0.25f, 0.75f } } },
        { "a dragged start", NoteLayer::startZone, { { 60, 0.25f, 0.75f } }, { { 60, 0.0f, 0.75f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto list = std::make_shared<NoteEventList>();
        for (const auto& [p, s, e] : c.notes)
            list->addEvent (p, 0.5f, s, e);
        list->refreshSnapshot();
        LayerRig rig (list);
        // With the grid on, the limit and a snap to 0.0 could not be told apart.
        rig.grid.value = SnappingValue::None;
        rig.selectAll();
        rig.undo.beginNewTransaction();

        auto* grabbed = rig.note (0);
        const auto y = FakeView::yOfNote (grabbed->pitch);
        // A start is pressed exactly where it lies, at x 25. A body is pressed at x 50, the middle
        // of the note from 0.25 to 0.75 s. Either way the move of 100 pixels takes the pointer
        // left of the view.
        const auto x =
            c.zone == NoteLayer::startZone ? FakeView::xOfTime (grabbed->startTime) : FakeView::xOfTime (0.5);
        ASSERT_TRUE (rig.layer.startDrag (grabbed, c.zone, { x, y }));
        rig.layer.applyDrag ({ x - 100.0f, y }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
        rig.layer.finishDrag (false);

        ASSERT_EQ (rig.size(), (int) c.expected.size());
        for (int i = 0; i < rig.size(); ++i)
        {
            const auto& [p, s, e] = c.expected[(size_t) i];
            EXPECT_EQ (rig.note (i)->pitch, p) << i;
            EXPECT_NEAR (rig.note (i)->startTime, s, eps) << i;
            EXPECT_NEAR (rig.note (i)->endTime, e, eps) << i;
        }

        ASSERT_TRUE (rig.layer.undoOrRedo (true));
        // The case's notes can be compared by index here because they are written in order of
        // their starts.
        for (int i = 0; i < rig.size(); ++i)
        {
            const auto& [p, s, e] = c.notes[(size_t) i];
            EXPECT_NEAR (rig.note (i)->startTime, s, eps) << "undone " << i;
            EXPECT_NEAR (rig.note (i)->endTime, e, eps) << "undone " << i;
        }
    }
}

// Notes dragged towards the song's end stop there too: the view ends with the song, so notes
// moved past it could be neither seen nor heard. A song of unknown length sets no limit.
TEST (NoteLayer, DraggingNotesRightStopsAtTheSongsEnd)
{
    // One drag by 150 pixels to the right of the same two notes, 8.0 to 8.5 s and 8.25 to 9.0 s,
    // for different zones and song lengths.
    struct Case
    {
        const char* what;
        int zone;
        // Seconds; 0 stands for a length that is not known.
        double songLength;
        std::vector<std::tuple<int, float, float>> expected;
    };
    // The drag asks for 1.5 s. In a song of 10 s the later end at 9.0 allows 1.0 s, which both
    // notes then move by, or both ends. Without a known length the full 1.5 s is applied. Dragged
    // starts are held by the notes themselves: each stops 0.05 s before its own end, at 8.45 and
    // 8.95, although one note already touches the song's end at 9.0.
    const Case cases[] = {
        { "a moved chord keeps its shape", NoteLayer::bodyZone, 10.0, { { 60, 9.0f, 9.5f }, { 64, 9.25f, 10.0f } } },
        { "a dragged end", NoteLayer::endZone, 10.0, { { 60, 8.0f, 9.5f }, { 64, 8.25f, 10.0f } } },
        { "a song of unknown length", NoteLayer::bodyZone, 0.0, { { 60, 9.5f, 10.0f }, { 64, 9.75f, 10.5f } } },
        { "starts dragged right, a note ending at the song's end",
          NoteLayer::startZone,
          9.0,
          { { 60, 8.45f, 8.5f }, { 64, 8.95f, 9.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LayerRig rig (makeNotes ({ { 60, 8.0f, 8.5f }, { 64, 8.25f, 9.0f } }));
        rig.view.songLength = c.songLength;
        rig.grid.value = SnappingValue::None;
        rig.selectAll();
        rig.undo.beginNewTransaction();

        auto* grabbed = rig.note (0);
        const auto y = FakeView::yOfNote (grabbed->pitch);
        // The zone is handed to the drag directly, so the press only has to be a point to measure
        // from. A dragged start is therefore pressed at 8.25 s too, in the middle of the note.
        const auto x = c.zone == NoteLayer::endZone ? FakeView::xOfTime (8.5) : FakeView::xOfTime (8.25);
        ASSERT_TRUE (rig.layer.startDrag (grabbed, c.zone, { x, y }));
        rig.layer.applyDrag ({ x + 150.0f, y }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
        rig.layer.finishDrag (false);

        ASSERT_EQ (rig.size(), (int) c.expected.size());
        for (int i = 0; i < rig.size(); ++i)
        {
            const auto& [p, s, e] = c.expected[(size_t) i];
            EXPECT_EQ (rig.note (i)->pitch, p) << i;
            EXPECT_NEAR (rig.note (i)->startTime, s, eps) << i;
            EXPECT_NEAR (rig.note (i)->endTime, e, eps) << i;
        }

        ASSERT_TRUE (rig.layer.undoOrRedo (true));
        EXPECT_NEAR (rig.note (0)->startTime, 8.0f, eps);
        EXPECT_NEAR (rig.note (1)->endTime, 9.0f, eps);
    }
}

// An undo or redo while notes are being dragged (the mouse still held) first puts the dragged notes
// back where the drag found them: the drag is never recorded, so notes left where it had moved
// them could not be taken back, and the undone move would keep their unrecorded place for redo.
TEST (NoteLayer, UndoDuringADragPutsTheDraggedNotesBackFirst)
{
    // Undo can reach the layer in two ways, through its own method or straight through the shared
    // undo manager, and both must drop a drag that is still open.
    for (const auto byTheApplication : { false, true })
    {
        SCOPED_TRACE (byTheApplication ? "the application's undo" : "the layer's undo");
        LayerRig rig (makeNotes ({ { 60, 1.0f, 1.5f }, { 64, 3.0f, 3.5f } }));
        rig.grid.value = SnappingValue::None;
        auto* first = rig.note (0);
        auto* second = rig.note (1);
        const auto y60 = FakeView::yOfNote (60), y64 = FakeView::yOfNote (64);

        // A recorded move of the first note by one second.
        rig.undo.beginNewTransaction();
        // The first note alone is selected and moved from 1.0 to 2.0 s. This is the one step the
        // history holds when undo is pressed later.
        rig.layer.selectOnly (first);
        ASSERT_TRUE (rig.layer.startDrag (first, NoteLayer::bodyZone, { FakeView::xOfTime (1.2), y60 }));
        rig.layer.applyDrag ({ FakeView::xOfTime (2.2), y60 }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
        rig.layer.finishDrag (false);
        ASSERT_FLOAT_EQ (first->startTime, 2.0f);

        // Both notes dragged on by two seconds, and undo pressed before the mouse is let go.
        rig.undo.beginNewTransaction();
        // Adds the second note and keeps the first selected, so the next drag carries both: the
        // first from 2.0 to 4.0 and the second from 3.0 to 5.0.
        rig.layer.selectNote (second, false);
        ASSERT_TRUE (rig.layer.startDrag (second, NoteLayer::bodyZone, { FakeView::xOfTime (3.2), y64 }));
        rig.layer.applyDrag ({ FakeView::xOfTime (5.2), y64 }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
        ASSERT_FLOAT_EQ (second->startTime, 5.0f);

        if (byTheApplication)
        {
            // The layer has to hear of the undo before it runs, since that is when the open drag
            // can still be put back. Afterwards the flag is cleared and the layer refreshed,
            // because the notes changed without any call of its own.
            rig.layer.setInUndoRedo (true);
            ASSERT_TRUE (rig.undo.undo());
            rig.layer.setInUndoRedo (false);
            rig.layer.refreshAfterUndo();
        }
        else
        {
            ASSERT_TRUE (rig.layer.undoOrRedo (true));
        }
        EXPECT_FALSE (rig.layer.isDragging());
        // During the drag the note stood at 4.0. It first returns to 2.0, where the drag found it,
        // and then the recorded step takes it to 1.0.
        EXPECT_FLOAT_EQ (first->startTime, 1.0f) << "the recorded move is undone";
        EXPECT_FLOAT_EQ (second->startTime, 3.0f) << "the unrecorded drag is gone";

        ASSERT_TRUE (rig.layer.undoOrRedo (false));
        // Would give 4.0 if the recorded move had picked up the place of the open drag.
        EXPECT_FLOAT_EQ (first->startTime, 2.0f) << "redo repeats the recorded move";
        EXPECT_FLOAT_EQ (second->startTime, 3.0f);
        // A note put back twice or lost from the end order would show in this count.
        EXPECT_EQ ((int) rig.layer.getNoteEvents()->eventsByEnd.size(), 2);
    }
}

// Splits one selected note, which covers x 100 to 200, at three points. A refused split leaves the
// list with its single note.
TEST (NoteLayer, SplitNeedsTheNotesRowAndRoomFromItsEdges)
{
    struct Case
    {
        float x;
        int pitch;
        int expectedNotes;
        const char* what;
    };
    // At x 150 the cut is at 1.5 s, in the middle. The same x in the row of 62 misses the note. At
    // x 101 the cut would lie 0.01 s after the start, which is within the snap tolerance.
    const Case cases[] = {
        { 150.0f, 60, 2, "inside: two notes" },
        { 150.0f, 62, 1, "another row: nothing" },
        { 101.0f, 60, 1, "closer than the tolerance to the start: nothing" },
    };
    for (const auto& c : cases)
    {
        LayerRig rig (makeNotes ({ { 60, 1.0f, 2.0f } }));
        rig.grid.value = SnappingValue::None;
        rig.layer.selectNote (rig.note (0), false);
        rig.layer.splitSelectedNote ({ c.x, FakeView::yOfNote (c.pitch) });
        ASSERT_EQ (rig.size(), c.expectedNotes) << c.what;
        if (c.expectedNotes == 2)
        {
            // The left part ends 0.00001 s before the cut and the right part begins exactly on it,
            // so the two halves do not overlap.
            EXPECT_NEAR (rig.note (0)->endTime, 1.49999f, eps);
            EXPECT_FLOAT_EQ (rig.note (1)->startTime, 1.5f);
            EXPECT_FALSE (rig.layer.hasSelection());
        }
    }
}

// The earliest copied note lands on the playhead and the others keep their distance from it: a
// shift of 20 - 10 = 10 s takes the second note from 11.0 to 21.0.
TEST (NoteLayer, PasteMovesTheClipboardToThePlayhead)
{
    LayerRig rig (makeNotes ({ { 60, 10.0f, 10.5f }, { 62, 11.0f, 11.5f } }));
    rig.view.songLength = 60.0; // a song that reaches past the notes and the playhead
    rig.selectAll();
    rig.layer.copySelection();
    rig.view.playhead = 20.0;
    ASSERT_TRUE (rig.layer.perform (juce::StandardApplicationCommandIDs::paste));
    ASSERT_EQ (rig.size(), 4);
    // The pasted notes start after the two originals, so they stand at indices 2 and 3.
    EXPECT_FLOAT_EQ (rig.note (2)->startTime, 20.0f);
    EXPECT_FLOAT_EQ (rig.note (3)->startTime, 21.0f);
    EXPECT_FLOAT_EQ (rig.note (3)->endTime, 21.5f);
    EXPECT_EQ (rig.layer.getNumSelected(), 2) << "the pasted notes are selected";
    EXPECT_EQ (rig.undo.getUndoDescription(), "Paste Notes");
}

// Copy and Cut make a plain copy of the selected notes, also after a section's notes were copied:
// pasted into a section, the first of them lands on its start, rather than being carried from
// the section copied before (where they never were) and lost at its edge.
TEST (NoteLayer, APlainCopyAfterASectionCopyPastesIntoASectionFromItsStart)
{
    for (const auto cut : { false, true })
    {
        LayerRig rig (makeNotes ({ { 60, 1.0f, 2.0f }, { 64, 3.0f, 3.5f }, { 67, 4.2f, 4.6f } }));
        // A section copy remembers the range it came from, and that memory is what the plain copy
        // below has to wipe out. The clipboard's kind is 1 for a section copy and 0 for a plain
        // one.
        rig.layer.copyNotesInRange ({ 1.0, 3.0 }, true);
        ASSERT_EQ (rig.layer.getClipboardKind(), 1);

        rig.layer.selectOnly (rig.note (1));
        ASSERT_TRUE (rig.layer.perform (cut ? juce::StandardApplicationCommandIDs::cut
                                            : juce::StandardApplicationCommandIDs::copy));
        EXPECT_EQ (rig.layer.getClipboardKind(), 0) << cut;

        // The copied note starts at 3.0. As a plain copy it lands on the target's start, at 4.0.
        // Carried over from the section at 1.0 it would shift by 3 s to 6.0, the target's end, and
        // be lost. The note 67, already inside the target, is replaced.
        rig.layer.pasteNotesToSection ({ 4.0, 6.0 });
        std::vector<std::tuple<int, float, float>> inTarget;
        // The filter leaves out the notes before the target, among them the original at 3.0, which
        // a copy leaves in place and a cut removes.
        for (const auto& n : rig.layer.getNoteEvents()->events)
            if (n->startTime >= 4.0f)
                inTarget.emplace_back (n->pitch, n->startTime, n->endTime);
        ASSERT_EQ (inTarget.size(), 1u) << cut;
        EXPECT_EQ (std::get<0> (inTarget[0]), 64) << cut;
        EXPECT_FLOAT_EQ (std::get<1> (inTarget[0]), 4.0f) << cut;
        EXPECT_FLOAT_EQ (std::get<2> (inTarget[0]), 4.5f) << cut;
    }
}

// The group name "drums" is all that makes this a drum layer. Each refused edit is checked both as
// a disabled command and as a call that returns false.
TEST (NoteLayer, DrumLayersRefuseMelodicEdits)
{
    LayerRig rig (makeNotes ({ { 38, 1.02f, 1.12f }, { 42, 2.0f, 2.1f } }), "drums");
    ASSERT_TRUE (rig.layer.isDrumLayer());
    rig.selectAll();

    // Each command with whether it stays active on drums. Those that would change the length of
    // single hits or merge them are off; quantizing starts, chordify and copy remain.
    const std::pair<int, bool> commands[] = {
        { NoteLayer::quantizeStartsCommand, true },     { NoteLayer::quantizeDurationsCommand, false },
        { NoteLayer::quantizeNotesCommand, false },     { NoteLayer::joinNotesCommand, false },
        { NoteLayer::legatoCommand, false },            { NoteLayer::fixedLengthCommand, false },
        { NoteLayer::chordifyNotesCommand, true },      { juce::StandardApplicationCommandIDs::copy, true },
    };
    for (const auto& [id, active] : commands)
    {
        juce::ApplicationCommandInfo info (id);
        rig.layer.getCommandInfo (id, info);
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, active) << std::hex << id;
    }
    EXPECT_FALSE (rig.layer.perform (NoteLayer::quantizeDurationsCommand));

    // Quantizing starts works and a drum hit keeps its length.
    ASSERT_TRUE (rig.layer.perform (NoteLayer::quantizeStartsCommand));
    // The start snaps from 1.02 to 1.0 and the end moves along, so the hit still lasts 0.1 s and
    // ends at 1.1.
    EXPECT_FLOAT_EQ (rig.note (0)->startTime, 1.0f);
    EXPECT_NEAR (rig.note (0)->endTime, 1.1f, eps);

    rig.layer.setEditMode (1);
    EXPECT_EQ (rig.layer.getEditMode(), 0) << "no split tool on drums";
}

// Renders the player's output after an edit, to show that it follows the layer's own list and not
// a state taken when the list was handed over.
TEST (NoteLayer, EditedNotesReachTheNoteTrackPlayer)
{
    LayerRig rig (makeNotes ({ { 60, 0.0f, 0.2f } }));
    NoteEventTrackPlayer part;
    part.setNoteEvents (rig.layer.getNoteEvents(), 0.0);
    // At 1000 samples a second a block of 100 samples lasts 0.1 s, so the ten blocks below cover
    // one second. The note at 0.5 s falls into the sixth.
    part.setSampleRate (1000.0);
    part.setPlayMode (1);

    // A note added by the editor sounds in the next block that covers it.
    NoteEvent added;
    added.pitch = 72;
    added.velocity = 0.75f;
    added.startTime = 0.5f;
    added.endTime = 0.7f;
    rig.layer.addNote (added);

    std::vector<int> heard;
    for (int block = 0; block < 10; ++block)
    {
        juce::MidiBuffer midi;
        part.renderMidi (midi, 100, 1.0f);
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                heard.push_back (metadata.getMessage().getNoteNumber());
    }
    // Exact equality also rules out a note that starts twice, for instance once in each of two
    // neighbouring blocks.
    EXPECT_EQ (heard, (std::vector<int> { 60, 72 }));
}

// Follows a layer that owns a track in the player through switching on, a change of list and
// switching off.
TEST (NoteLayer, PlaybackRegistersATrackOverTheLayersNotes)
{
    // Player, view and undo manager are declared before the layer that is given their addresses,
    // so they are destroyed after it.
    MultiMidiTrackPlayer player;
    FakeView view;
    juce::UndoManager undo;
    NoteLayer layer ("bass:midi", juce::Colours::green, &player, 3, &view, nullptr, &undo);
    layer.setNoteEvents (makeNotes ({ { 40, 1.0f, 2.0f } }));
    layer.setMidiPlayback (true, 0.5f, 0.0f);

    ASSERT_TRUE (layer.isMidiPlaybackEnabled());
    // The track is found under the layer's track number, 3, written as text.
    auto track = player.getTrack ("3");
    ASSERT_NE (track, nullptr);
    EXPECT_FLOAT_EQ (track->getVolume(), 0.5f);
    auto* part = dynamic_cast<NoteEventTrackPlayer*> (track->getNotes());
    ASSERT_NE (part, nullptr);
    EXPECT_EQ (part->getNoteEvents(), layer.getNoteEvents()) << "the player reads the list the editor changes";

    // A new list reaches the track too; switching off keeps the track but disables it.
    auto fresh = makeNotes ({ { 41, 1.0f, 2.0f } });
    layer.setNoteEvents (fresh);
    // The same part object is asked again, so the new list has to arrive in the existing track
    // rather than in a new one.
    EXPECT_EQ (part->getNoteEvents(), fresh);
    layer.setMidiPlayback (false, 0.5f, 0.0f);
    EXPECT_FALSE (layer.isMidiPlaybackEnabled());
    EXPECT_NE (player.getTrack ("3"), nullptr);
    player.dropAllTracks();
}

// Draws the same notes twice, once by the layer and once with plain framework calls, and compares
// the two pictures pixel by pixel, first filled and then outlined.
TEST (NoteLayerPainting, DrawsWhatPlainRoundedNotesOutlinesAndCentredNamesDraw)
{
    // Notes of every width from a sliver to a bar, overlapping on shared rows, at fractional places.
    auto list = std::make_shared<NoteEventList>();
    // The fixed seed gives the same notes on each run, so a failure can be repeated.
    juce::Random random (11);
    for (int i = 0; i < 300; ++i)
    {
        const auto start = (float) (random.nextDouble() * 9.5);
        // Starts fall between 0 and 9.5 s, lengths between 0.01 and 0.51 s, so the notes are 1 to
        // 51 pixels wide. With 300 of them on 20 rows many overlap.
        list->addEvent (50 + random.nextInt (20), 0.6f, start, start + 0.01f + random.nextFloat() * 0.5f);
    }
    list->refreshSnapshot();

    for (const auto fill : { true, false })
    {
        LayerRig rig (list);
        rig.layer.setFillNotes (fill);
        juce::Image drawn (juce::Image::RGB, 1000, 792, true), expected (juce::Image::RGB, 1000, 792, true);
        {
            juce::Graphics g (drawn);
            rig.layer.paintNotes (g, 0, 0, false);
        }
        {
            // The same notes drawn with the framework's own rounded rectangles, strokes and text.
            juce::Graphics g (expected);
            const auto colour = rig.layer.getColour();
            // The list's order is also the drawing order. It matters because a later note covers
            // parts of an earlier one on the same row.
            for (const auto& note : list->events)
            {
                const auto x1 = (float) rig.layer.xOfTime (note->startTime), x2 = (float) rig.layer.xOfTime (note->endTime);
                const auto y1 = (float) ((108 - note->pitch) * 9), w = x2 - x1, h = 9.0f;
                const juce::Rectangle<float> area (x1, y1, w, h);
                // Rows are 9 pixels high, so here the width alone decides whether a note gets
                // rounded corners.
                const auto large = w >= 6.0f && h >= 6.0f;
                if (fill)
                {
                    g.setColour (colour);
                    large ? g.fillRoundedRectangle (area, 2.5f) : g.fillRect (area);
                    g.setColour (juce::Colours::black);
                    // A rounded outline is stroked along the middle of the edge, while drawRect
                    // keeps its line inside the rectangle. Widening the rectangle by half the
                    // line, 0.5 here and 1.0 for the 2 pixel line below, puts both in the same
                    // place.
                    large ? g.drawRoundedRectangle (area, 2.5f, 1.0f) : g.drawRect (area.expanded (0.5f), 1.0f);
                }
                else
                {
                    g.setColour (rig.layer.getContrastColour());
                    large ? g.drawRoundedRectangle (area, 2.5f, 2.0f) : g.drawRect (area.expanded (1.0f), 2.0f);
                }
                if (w > 6.0f)
                {
                    g.setColour (colour.contrasting (1.0f));
                    // The text box leaves one pixel free at the top and one at the bottom of the 9
                    // pixel row.
                    g.drawText (NoteLayer::noteNameWithOctave (note->pitch, 0), area.withTrimmedTop (1.0f).withHeight (7.0f),
                                juce::Justification::centred, false);
                }
            }
        }
        const juce::String mode = fill ? "filled" : "outlined";
        // The pictures are saved before any comparison, so they are there to look at when a check
        // fails.
        lyrevale::test::savePng (drawn, "Note Layer Paint - " + mode + ".png");
        lyrevale::test::savePng (expected, "Note Layer Paint - " + mode + " - plain.png");

        // Only the anti-aliased edges of the outlines may round a few steps apart.
        int differing = 0, maxDifference = 0, noteArea = 0;
        for (int y = 0; y < 792; ++y)
            for (int x = 0; x < 1000; ++x)
            {
                const auto a = drawn.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                if (b != juce::Colours::black)
                    ++noteArea;
                const auto d = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                           std::abs (a.getBlue() - b.getBlue()) });
                maxDifference = std::max (maxDifference, d);
                differing += d > 16 ? 1 : 0;
            }
        // Two empty pictures would agree perfectly, so a minimum of painted pixels is required
        // first. It also gives the last check its scale: with 30000 painted pixels, fewer than 30
        // may differ by more than 16 steps.
        EXPECT_GT (noteArea, 20000) << mode;
        EXPECT_LE (maxDifference, 24) << mode;
        EXPECT_LT (differing, noteArea / 1000) << mode << ": " << differing << " of " << noteArea;
    }
}

// Paints each scene with the pixel writer switched on and then off, and compares the two. The
// contexts vary in what the writer has to respect: an offset, transparency, a clip of several
// rectangles, a scale and a curved clip.
TEST (NoteLayerPainting, WritesPixelsUnderTheContextsOriginClipAndImageFormat)
{
    auto list = std::make_shared<NoteEventList>();
    juce::Random random (5);
    for (int i = 0; i < 300; ++i)
    {
        const auto start = (float) (random.nextDouble() * 9.5);
        list->addEvent (50 + random.nextInt (20), 0.6f, start, start + 0.01f + random.nextFloat() * 0.5f);
    }
    list->refreshSnapshot();
    LayerRig rig (list);
    // Every seventh note is selected, so the look of selected notes is compared as well.
    for (int i = 0; i < rig.size(); i += 7)
        rig.layer.selectNote (rig.note (i), false);

    // One way of preparing the graphics context before the layer paints into it.
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        std::function<void (juce::Graphics&)> setUp;
        bool frameworkDraws; // a context the writer leaves to the framework
    };
    // The first three contexts are ones the writer handles itself. A scale or a clip that is no
    // set of rectangles is left to the framework, so there the writer being on or off must make no
    // difference at all.
    const Case cases[] = {
        { "moved by (13, -7)", juce::Image::RGB, [] (juce::Graphics& g) { g.setOrigin (13, -7); }, false },
        { "over transparency", juce::Image::ARGB, [] (juce::Graphics&) {}, false },
        { "clip with holes", juce::Image::RGB,
          [] (juce::Graphics& g)
          {
              g.excludeClipRegion ({ 100, 380, 300, 50 });
              g.excludeClipRegion ({ 503, 0, 7, 792 });
          },
          false },
        { "scaled", juce::Image::RGB, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, true },
        { "clipped to an ellipse", juce::Image::RGB,
          [] (juce::Graphics& g)
          {
              juce::Path ellipse;
              ellipse.addEllipse (100.0f, 300.0f, 700.0f, 300.0f);
              g.reduceClipRegion (ellipse);
          },
          true },
    };
    for (const auto& c : cases)
    {
        // Makes a new image and context each time, so that both paintings start from the same
        // state. The RGB image gets a background colour; the ARGB one stays transparent, to show
        // how edges blend with nothing beneath them.
        const auto paint = [&]
        {
            juce::Image image (c.format, 1000, 792, true);
            juce::Graphics g (image);
            if (c.format == juce::Image::RGB)
                g.fillAll (juce::Colour (0xff203040));
            c.setUp (g);
            rig.layer.paintNotes (g, 0, 0, false);
            return image;
        };
        const auto written = paint();
        // The switch is static and holds for each painting after it, also in other tests. The
        // first picture relies on it being on, and it has to be on again before the next case.
        NotePixelWriter::setEnabled (false);
        const auto drawn = paint();
        NotePixelWriter::setEnabled (true);

        lyrevale::test::savePng (written, "Note Layer Paint - written, " + juce::String (c.name) + ".png");
        lyrevale::test::savePng (drawn, "Note Layer Paint - drawn, " + juce::String (c.name) + ".png");
        const auto difference = differenceOf (written, drawn);
        if (c.frameworkDraws)
        {
            // Both pictures come from the same framework calls here, so a single differing step
            // would mean the writer had stepped in where it should not.
            EXPECT_EQ (difference.largest, 0) << c.name;
            continue;
        }
        // The framework flattens a corner's curve a little differently at different places, so a few
        // corner pixels step further apart than the rest.
        EXPECT_LE (difference.largest, 64) << c.name;
        EXPECT_LE (difference.beyond16, 100) << c.name;
    }
}

//==============================================================================
// Edits of many notes at once: the same notes, orders, selection and undo as one note at a time.
namespace
{
/** Notes with equal starts, chords of one start and pitch but other ends, and notes of no length. */
NoteEventList::Ptr makeCrowdedNotes()
{
    // The starts 1.0, 2.0 and 3.0 are each shared by two or three notes, two notes share start and
    // pitch, and two have their end at their start. The cases below name these notes by their
    // place in the sorted list, so a change here shifts what they pick.
    return makeNotes ({ { 60, 1.0f, 2.0f }, { 60, 1.0f, 1.5f }, { 64, 1.0f, 2.0f }, { 62, 1.5f, 1.5f },
                        { 60, 2.0f, 3.0f }, { 67, 2.0f, 2.25f }, { 64, 3.0f, 4.0f }, { 65, 3.0f, 3.0f },
                        { 60, 3.0f, 3.5f }, { 71, 4.0f, 6.0f }, { 72, 4.5f, 5.0f }, { 48, 5.0f, 5.5f } });
}

/** A list's notes as their places in the order the list had when `original` was taken. */
std::vector<int> placesOf (const std::vector<NoteEvent*>& notes, const std::vector<NoteEvent*>& original)
{
    // Compares addresses only and reads nothing through them, so a pointer that is not in
    // `original` gives -1. The places make two lists comparable whose notes are different objects.
    std::vector<int> places;
    for (auto* note : notes)
    {
        const auto found = std::find (original.begin(), original.end(), note);
        places.push_back (found == original.end() ? -1 : (int) (found - original.begin()));
    }
    return places;
}

// Bare pointers to the notes in start order. Taken before an edit, this is the `original` that
// places are counted in; the list goes on owning the notes.
std::vector<NoteEvent*> startOrderOf (const NoteEventList& list)
{
    std::vector<NoteEvent*> order;
    for (const auto& note : list.events)
        order.push_back (note.get());
    return order;
}

/** What a layer shows of its notes: both orders and the selection, as places in `original`. */
struct Picture
{
    std::vector<int> byStart, byEnd, selected;
    float longest = 0.0f;
    bool operator== (const Picture& other) const
    {
        return byStart == other.byStart && byEnd == other.byEnd && selected == other.selected
               && longest == other.longest;
    }
};

// Both rigs must be asked with the order taken from their own list before the edit, or the places
// would not line up.
Picture pictureOf (const LayerRig& rig, const std::vector<NoteEvent*>& original)
{
    const auto& list = *rig.layer.getNoteEvents();
    return { placesOf (startOrderOf (list), original), placesOf (list.eventsByEnd, original),
             placesOf (rig.layer.getSelectedNotes(), original), list.getMaxDuration() };
}

// GoogleTest finds this by the type of its argument and prints the places when two pictures
// differ. It has to stay in the namespace of Picture for that.
void PrintTo (const Picture& picture, std::ostream* out)
{
    const auto print = [out] (const char* name, const std::vector<int>& places)
    {
        *out << name << " {";
        for (auto place : places)
            *out << ' ' << place;
        *out << " } ";
    };
    print ("start", picture.byStart);
    print ("end", picture.byEnd);
    print ("selected", picture.selected);
    *out << "longest " << picture.longest;
}
} // namespace

// Takes notes out of one list in one call and out of its twin singly, puts them back changed, and
// compares both orders after each half.
TEST (NoteEventListEdits, ManyAtOnceLeaveTheOrdersOneAtATimeWould)
{
    // Places (in the crowded list) of notes taken out and put back; -1 a note of no list, and a
    // place given twice is taken once.
    const std::vector<std::vector<int>> cases { { 0 }, { 0, 1, 2 }, { 11, 0, 5 }, { 1, 3, 5, 7, 9, 11 },
                                                { 2, 2, 8, -1 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } };
    for (const auto& places : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (places));
        auto many = makeCrowdedNotes(), single = makeCrowdedNotes();
        NoteEvent stranger;
        // Turns places into the notes of the given list. Each list needs its own pointers, while
        // the stranger is the same object for both and belongs to neither.
        const auto pick = [&] (NoteEventList& list)
        {
            std::vector<NoteEvent*> picked;
            for (auto place : places)
                picked.push_back (place < 0 ? &stranger : list.events[(size_t) place].get());
            return picked;
        };
        // Taken while both lists are complete, as the places are used until the end of the loop,
        // long after notes have left.
        const auto manyOriginal = startOrderOf (*many), singleOriginal = startOrderOf (*single);
        const auto manyPicked = pick (*many), singlePicked = pick (*single);

        const auto stampBefore = many->getLastChangeTime();
        auto taken = many->extractAll (manyPicked);
        std::vector<std::unique_ptr<NoteEvent>> takenOneByOne;
        for (auto* note : singlePicked)
            takenOneByOne.push_back (single->extract (note));

        // The result has one entry for each one asked for. Places 2, 2, 8 and -1 give a note,
        // null, a note and null: the repeated note is already taken and the stranger was never in
        // the list.
        ASSERT_EQ (taken.size(), manyPicked.size());
        for (size_t i = 0; i < taken.size(); ++i)
        {
            EXPECT_EQ (taken[i] != nullptr, takenOneByOne[i] != nullptr) << "entry " << i;
            if (taken[i] != nullptr)
            {
                EXPECT_EQ (taken[i].get(), manyPicked[i]) << "in the order given";
            }
        }
        // Each case takes out at least one note, so the change stamp has to rise.
        EXPECT_GT (many->getLastChangeTime(), stampBefore);
        EXPECT_EQ (placesOf (startOrderOf (*many), manyOriginal), placesOf (startOrderOf (*single), singleOriginal));
        EXPECT_EQ (placesOf (many->eventsByEnd, manyOriginal), placesOf (single->eventsByEnd, singleOriginal));
        EXPECT_EQ (many->getMaxDuration(), single->getMaxDuration());

        // Back, moved a little first (as a drag moves them), in the reverse order of taking.
        for (auto* list : { many.get(), single.get() })
        {
            // The notes are outside the list here, so their times may change without breaking an
            // order. Moving starts by 0.5 s and ends by 2.5 s makes them 2 s longer and gives them
            // new places among those that stayed.
            for (const auto& note : list == many.get() ? taken : takenOneByOne)
            {
                if (note != nullptr)
                {
                    note->startTime += 0.5f;
                    note->endTime += 2.5f;
                }
            }
        }
        // Reversing keeps the insertion from receiving its notes in their sorted order, which
        // would hide a missing sort.
        std::reverse (taken.begin(), taken.end());
        std::reverse (takenOneByOne.begin(), takenOneByOne.end());
        // The entries still hold nulls for the duplicate and the stranger. The call has to pass
        // over them, as the loop for the single list does by its own check, and the count of 12 at
        // the end confirms it.
        many->insertAll (std::move (taken));
        for (auto& note : takenOneByOne)
            if (note != nullptr)
                single->insert (std::move (note));
        EXPECT_EQ (placesOf (startOrderOf (*many), manyOriginal), placesOf (startOrderOf (*single), singleOriginal));
        EXPECT_EQ (placesOf (many->eventsByEnd, manyOriginal), placesOf (single->eventsByEnd, singleOriginal));
        EXPECT_EQ (many->getMaxDuration(), single->getMaxDuration()) << "an insertion only raises the longest";
        EXPECT_EQ (many->size(), 12);
    }

    auto list = makeCrowdedNotes();
    const auto stamp = list->getLastChangeTime();
    NoteEvent stranger;
    // Neither a foreign note nor a null pointer may count as a change, so the stamp compared next
    // stays equal.
    EXPECT_EQ (list->extractAll ({ &stranger, nullptr })[0], nullptr);
    EXPECT_EQ (list->getLastChangeTime(), stamp) << "nothing taken, nothing changed";
}

// Deleting notes, undoing and redoing that, give what removing them one at a time with the single
// note action gives: the same notes in the same places of both orders, selected again after undo.
TEST (NoteLayer, DeletingManyNotesUndoesAndRedoesAsOneAtATime)
{
    struct Case
    {
        const char* name;
        // Places in the crowded list: what is selected first, and what is then asked to be
        // deleted, which need not be the same.
        std::vector<int> selected, deleted;
    };
    // In the last case the request names place 3 twice and the unselected places 4 and 10, so four
    // notes go. Places 1 and 7 were selected and stay in the list.
    const std::vector<Case> cases {
        { "one note", { 4 }, { 4 } },
        { "all notes", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "a selection with gaps, equal starts", { 0, 2, 5, 6, 8, 11 }, { 0, 2, 5, 6, 8, 11 } },
        { "some of the selection and notes outside it, twice over", { 1, 3, 7, 9 }, { 9, 3, 4, 3, 10 } },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        LayerRig many (makeCrowdedNotes()), single (makeCrowdedNotes());
        const auto manyOriginal = startOrderOf (*many.layer.getNoteEvents());
        const auto singleOriginal = startOrderOf (*single.layer.getNoteEvents());
        const auto pick = [] (const std::vector<int>& places, const std::vector<NoteEvent*>& original)
        {
            std::vector<NoteEvent*> picked;
            for (auto place : places)
                picked.push_back (original[(size_t) place]);
            return picked;
        };
        many.layer.selectNotes (pick (testCase.selected, manyOriginal), false);
        single.layer.selectNotes (pick (testCase.selected, singleOriginal), false);

        many.undo.beginNewTransaction();
        many.layer.deleteNotes (pick (testCase.deleted, manyOriginal));
        single.undo.beginNewTransaction();
        single.undo.setCurrentTransactionName ("one at a time");
        // The note-by-note side performs each removal in one shared transaction, so that a single
        // undo takes them all back, as it does for the bulk deletion.
        for (auto* note : pick (testCase.deleted, singleOriginal))
            single.layer.removeNote (note, false);
        // The bulk deletion leaves no selection, not even of selected notes it did not delete. The
        // single removals need this call to end in the same state.
        single.layer.deselectAll();

        const auto same = [&] (const char* step)
        {
            SCOPED_TRACE (step);
            EXPECT_EQ (pictureOf (many, manyOriginal), pictureOf (single, singleOriginal));
            EXPECT_EQ ((int) many.layer.getNoteEvents()->eventsByEnd.size(), many.size());
        };
        same ("deleted");
        // The name goes by how many notes were asked for: one gives the singular, two or more the
        // plural.
        EXPECT_EQ (many.undo.getUndoDescription(), testCase.deleted.size() >= 2 ? "Delete Notes" : "Delete Note");
        EXPECT_EQ (many.view.edits, 1) << "the edit is reported";

        // Undo, redo, undo: the second undo works on notes that a redo took out, and the round
        // ends with all notes back, as the check by address and the application's redo below
        // require.
        for (const auto undo : { true, false, true })
        {
            ASSERT_TRUE (many.layer.undoOrRedo (undo));
            ASSERT_TRUE (single.layer.undoOrRedo (undo));
            same (undo ? "undone" : "redone");
        }
        for (int i = 0; i < many.size(); ++i)
            EXPECT_EQ (many.note (i), manyOriginal[(size_t) i]) << "the same note objects back at their places";

        // The application's redo, with the layer told around it.
        many.layer.setInUndoRedo (true);
        single.layer.setInUndoRedo (true);
        ASSERT_TRUE (many.undo.redo());
        ASSERT_TRUE (single.undo.redo());
        many.layer.setInUndoRedo (false);
        single.layer.setInUndoRedo (false);
        many.layer.refreshAfterUndo();
        single.layer.refreshAfterUndo();
        same ("redone by the application");
    }
}

// Selecting many notes at once (Select All, a rectangle, a row) leaves the selection one note at a
// time would, also while moved notes have left the selection out of order.
TEST (NoteLayer, SelectingManyNotesLeavesTheSelectionOneAtATimeWould)
{
    // Places to add to a selection that already holds 7 and 1: with a repeat, in order, and in
    // falling order.
    const std::vector<std::vector<int>> cases { { 11, 0, 5, 0 }, { 3, 4, 5, 6 }, { 10, 8, 6, 4, 2, 0 } };
    for (const auto moveFirst : { false, true })
        for (const auto& places : cases)
        {
            SCOPED_TRACE (::testing::PrintToString (places) + (moveFirst ? " after a move" : ""));
            LayerRig many (makeCrowdedNotes()), single (makeCrowdedNotes());
            const auto manyOriginal = startOrderOf (*many.layer.getNoteEvents());
            const auto singleOriginal = startOrderOf (*single.layer.getNoteEvents());
            for (auto* rig : { &many, &single })
            {
                const auto& original = rig == &many ? manyOriginal : singleOriginal;
                rig->layer.selectNote (original[7], false);
                rig->layer.selectNote (original[1], false);
                // Writes the start straight into the note and leaves list and selection as they
                // are. The selection then holds a start of 4.75 before one of 3.0, and adding
                // notes has to cope with that.
                if (moveFirst)
                    original[1]->startTime = 4.75f; // as a drag leaves it before the selection is re-sorted
                std::vector<NoteEvent*> picked;
                for (auto place : places)
                    picked.push_back (original[(size_t) place]);
                if (rig == &many)
                    rig->layer.selectNotes (picked, false);
                else
                    for (auto* note : picked)
                        rig->layer.selectNote (note, false);
            }
            EXPECT_EQ (placesOf (many.layer.getSelectedNotes(), manyOriginal),
                       placesOf (single.layer.getSelectedNotes(), singleOriginal));
            for (size_t i = 0; i < manyOriginal.size(); ++i)
                EXPECT_EQ (many.layer.isSelected (manyOriginal[i]), single.layer.isSelected (singleOriginal[i]));

            // The request mixes selected and unselected notes: place 5 is selected in the first
            // two cases only, place 2 in the third only. Those not selected must be passed over.
            many.layer.deselectNotes ({ manyOriginal[1], manyOriginal[5], manyOriginal[2] }, false);
            for (auto* note : { singleOriginal[1], singleOriginal[5], singleOriginal[2] })
                single.layer.deselectNote (note, false);
            EXPECT_EQ (placesOf (many.layer.getSelectedNotes(), manyOriginal),
                       placesOf (single.layer.getSelectedNotes(), singleOriginal));
            EXPECT_FALSE (many.layer.isSelected (manyOriginal[1]));
        }

    LayerRig rig (makeCrowdedNotes());
    rig.layer.selectAll();
    EXPECT_EQ (placesOf (rig.layer.getSelectedNotes(), startOrderOf (*rig.layer.getNoteEvents())),
               (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
}

// Dragging the start or end of many selected notes changes them where the list keeps them in one
// pass: both orders stay whole and sorted, and the recorded edit undoes to the notes as they were.
TEST (NoteLayer, DraggingTheEdgesOfManyNotesKeepsBothOrders)
{
    for (const auto zone : { NoteLayer::endZone, NoteLayer::startZone })
    {
        SCOPED_TRACE (zone == NoteLayer::endZone ? "end" : "start");
        // 40 notes, more than are changed one by one, in chords of two that start together.
        auto list = std::make_shared<NoteEventList>();
        // Integer division by 2 gives notes i and i + 1 the same start: chords every 0.2 s from
        // 0.5 to 4.3 s. Lengths vary from 0.5 to 0.52 s, so the end order is not simply the start
        // order.
        for (int i = 0; i < 40; ++i)
            list->addEvent (50 + (i * 7) % 30, 0.5f, 0.5f + 0.2f * (float) (i / 2), 1.0f + 0.2f * (float) (i / 2) + 0.01f * (float) (i % 3));
        list->refreshSnapshot();
        LayerRig rig (list);
        rig.grid.value = SnappingValue::None;
        rig.layer.selectAll();
        // Copies by value, since the drag changes the note objects themselves.
        std::vector<NoteEvent> before;
        for (const auto& note : list->events)
            before.push_back (*note);

        auto* grabbed = rig.layer.getSelectedNotes()[5];
        const auto x = FakeView::xOfTime (zone == NoteLayer::endZone ? grabbed->endTime : grabbed->startTime);
        const juce::Point<float> press (x, FakeView::yOfNote (grabbed->pitch));
        rig.undo.beginNewTransaction();
        ASSERT_TRUE (rig.layer.startDrag (grabbed, zone, press));
        // In pixels: 0.3 s for the ends, 0.2 s for the starts. The shortest note lasts 0.5 s, so
        // it keeps at least 0.3 s and the minimum length of 0.05 s is not reached.
        const auto shift = zone == NoteLayer::endZone ? 30.0f : 20.0f;
        rig.layer.applyDrag (press.translated (shift, 0.0f), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));

        // Checks that neither order lost a note and that each is sorted by its own rule. A failed
        // ASSERT leaves only this lambda, so the steps after it still run.
        const auto whole = [&] (const char* step)
        {
            SCOPED_TRACE (step);
            ASSERT_EQ (list->size(), 40);
            ASSERT_EQ ((int) list->eventsByEnd.size(), 40);
            EXPECT_TRUE (std::is_sorted (list->events.begin(), list->events.end(), [] (const auto& a, const auto& b)
                                         { return NoteEventList::isBeforeInStartOrder (a.get(), b.get()); }));
            EXPECT_TRUE (std::is_sorted (list->eventsByEnd.begin(), list->eventsByEnd.end(), NoteEventList::isBeforeInEndOrder));
            for (const auto& note : list->events)
                EXPECT_NE (std::find (list->eventsByEnd.begin(), list->eventsByEnd.end(), note.get()), list->eventsByEnd.end());
        };
        whole ("dragged");
        // The i-th selected note is still the i-th note from before, because all starts move by
        // the same amount, or not at all when ends are dragged.
        for (size_t i = 0; i < before.size(); ++i)
        {
            const auto& note = *rig.layer.getSelectedNotes()[i];
            if (zone == NoteLayer::endZone)
            {
                EXPECT_NEAR (note.endTime, std::max (before[i].endTime + 0.3f, note.startTime + 0.05f), eps);
            }
            else
            {
                EXPECT_NEAR (note.startTime, std::min (before[i].startTime + 0.2f, before[i].endTime - 0.05f), eps);
            }
        }
        // Dragging the starts shortens the notes to about 0.3 s, but the recorded longest duration
        // may not sink below the 0.52 s it had, since it is only ever raised here.
        EXPECT_GE (list->getMaxDuration(), 0.5f + 0.01f * 2.0f) << "the longest duration only rises during the drag";

        rig.layer.finishDrag (false);
        whole ("recorded");
        ASSERT_TRUE (rig.layer.undoOrRedo (true));
        whole ("undone");
        // Compared exactly, without leeway: undo has to restore the stored times, and adding the
        // shift and taking it off again could leave a rounding error.
        for (size_t i = 0; i < before.size(); ++i)
        {
            EXPECT_EQ (list->events[i]->startTime, before[i].startTime);
            EXPECT_EQ (list->events[i]->endTime, before[i].endTime);
            EXPECT_EQ (list->events[i]->pitch, before[i].pitch);
        }
    }
}

namespace
{
/** The edit commands as the layer made them one note at a time, with the single-note actions and
    the public selection calls; the grid's sixteenths where a command quantizes.
*/
namespace one_at_a_time
{
void quantize (LayerRig& rig, bool starts, bool durations)
{
    auto& layer = rig.layer;
    const auto selected = layer.getSelectedNotes();
    rig.undo.beginNewTransaction (selected.size() >= 2 ? "Quantize Notes" : "Quantize Note");
    const auto v = SnappingValue::Sixteenth;
    for (auto* note : selected)
    {
        const double start = note->startTime;
        const double q = rig.grid.snapTime (start, v, layer.getSnapTolerance());
        const auto f = starts ? q : start;
        auto e = f + (note->endTime - note->startTime);
        double m = 0.05;
        if (durations)
        {
            e = rig.grid.snapTime (e - (f - q), v, layer.getSnapTolerance());
            e = e + (f - q) - 0.00001;
            m = rig.grid.getSnapStepDuration (f, v);
        }
        if (!layer.isDrumLayer() && e - f < m)
            e = f + m - 0.00001;
        layer.moveNote (note, (float) f, (float) e, note->pitch);
    }
    // Moved notes can leave the selection out of start order, so it is sorted once after the last
    // move.
    layer.resortSelection();
}

// Replaces two or more selected notes of one pitch by a single one. With the whole crowded list,
// the four notes of pitch 60 become one from 1.0 to 3.5 s. Pitches with a single selected note are
// left alone.
void join (LayerRig& rig)
{
    auto& layer = rig.layer;
    const auto selected = layer.getSelectedNotes();
    std::map<int, std::vector<NoteEvent*>> byPitch;
    for (auto* note : selected)
        byPitch[note->pitch].push_back (note);
    std::vector<NoteEvent*> joined, added;
    for (auto& [pitch, group] : byPitch)
    {
        if (group.size() < 2)
            continue;
        // The selection is in start order, so the front note is the earliest. The copy takes its
        // start, pitch and velocity, and must be made before the originals are removed.
        NoteEvent copy = *group.front();
        for (auto* note : group)
            copy.endTime = std::max (copy.endTime, note->endTime);
        for (auto* note : group)
        {
            joined.push_back (note);
            layer.removeNote (note, true);
        }
        added.push_back (rig.note (layer.addNote (copy)));
    }
    // With nothing to join, selection and transaction name stay as they were.
    if (joined.empty())
        return;
    // Selected notes that were not joined stay selected, together with the new ones. Joined notes
    // are told apart by address only, as they have left the list.
    std::vector<NoteEvent*> kept;
    for (auto* note : selected)
        if (std::find (joined.begin(), joined.end(), note) == joined.end())
            kept.push_back (note);
    layer.deselectAll();
    kept.insert (kept.end(), added.begin(), added.end());
    layer.selectNotes (kept, true);
    rig.undo.setCurrentTransactionName ("Join Notes");
}

// Stretches the selected notes to the earliest start and the latest end among them; 1.0 to 1.5 and
// 1.1 to 2.0 both become 1.0 to 2.0. Fewer than two notes have nothing to agree on.
void chordify (LayerRig& rig)
{
    auto& layer = rig.layer;
    const auto selected = layer.getSelectedNotes();
    if (selected.size() < 2)
        return;
    auto a = selected.front()->startTime, b = selected.front()->endTime;
    for (auto* note : selected)
    {
        a = std::min (a, note->startTime);
        b = std::max (b, note->endTime);
    }
    // The transaction is opened by the first note that really changes. If all notes already fit
    // within 0.1 ms, the history gets no empty step.
    bool opened = false;
    for (auto* note : selected)
    {
        if (std::abs (note->startTime - a) < 0.0001f && std::abs (note->endTime - b) < 0.0001f)
            continue;
        if (!opened)
            rig.undo.beginNewTransaction ("Chordify Notes");
        opened = true;
        layer.moveNote (note, a, b, note->pitch);
    }
    layer.resortSelection();
}

// Lengthens each note to 0.00001 s before the next start. Starts up to 0.03 s apart count as one
// chord, so a note looks past its neighbours: 1.0, 1.01 and 1.02 all reach for a note at 2.0.
// Notes are only lengthened, and the last ones, with no later start, keep their ends.
void legato (LayerRig& rig)
{
    auto ordered = rig.layer.getSelectedNotes();
    std::stable_sort (ordered.begin(), ordered.end(),
                      [] (const NoteEvent* x, const NoteEvent* y)
                      { return x->startTime != y->startTime ? x->startTime < y->startTime : x->endTime < y->endTime; });
    rig.undo.beginNewTransaction ("Legato Notes");
    for (size_t i = 0; i < ordered.size(); ++i)
    {
        auto* note = ordered[i];
        const auto next =
            std::find_if (ordered.begin() + (std::ptrdiff_t) i + 1, ordered.end(),
                          [note] (const NoteEvent* later) { return later->startTime > note->startTime + 0.03f; });
        if (next == ordered.end())
            continue;
        const auto c = (*next)->startTime;
        if (note->endTime < c && c - 0.00001f > note->startTime)
            rig.layer.moveNote (note, note->startTime, c - 0.00001f, note->pitch);
    }
    rig.layer.resortSelection();
}

// Gives each note the length of one sixteenth less the gap, so a note at 1.0 ends at 1.12499. The
// snap tolerance is the lower limit of the length. Ends already within 0.1 ms of the goal are not
// recorded again.
void fixedLength (LayerRig& rig)
{
    rig.undo.beginNewTransaction ("Fixed Note Length");
    for (auto* note : rig.layer.getSelectedNotes())
    {
        const auto length =
            std::max (rig.layer.getSnapTolerance(),
                      (double) rig.grid.getSnapStepDuration (note->startTime, SnappingValue::Sixteenth));
        const auto newEnd = (float) (note->startTime + length - 0.00001);
        if (std::abs (note->endTime - newEnd) >= 0.0001f)
            rig.layer.moveNote (note, note->startTime, newEnd, note->pitch);
    }
    rig.layer.resortSelection();
}

// Compares each note with the next, so the notes must come in start order. Where 1.0 to 2.0 meets
// a start of 1.5, the earlier note is cut to 1.49999. Where both start at 1.0 there is no room
// left and the earlier one goes, so the last of several equal starts remains. Writing i + 1 < size
// keeps an empty list from underflowing.
void removeOverlapIn (LayerRig& rig, const std::vector<NoteEvent*>& ordered)
{
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
    {
        auto* n = ordered[i];
        auto* m = ordered[i + 1];
        if (!(m->startTime < n->endTime))
            continue;
        if (m->startTime - 0.00001f > n->startTime)
        {
            rig.layer.moveNote (n, n->startTime, m->startTime - 0.00001f, n->pitch);
        }
        else
        {
            rig.layer.deselectNote (n, false);
            rig.layer.removeNote (n, true);
        }
    }
}

void makeMonophonic (LayerRig& rig)
{
    // A copy is walked, because notes are taken out of the selection along the way.
    removeOverlapIn (rig, std::vector<NoteEvent*> (rig.layer.getSelectedNotes()));
    rig.layer.resortSelection();
    rig.undo.setCurrentTransactionName ("Remove Note Overlap (make monophonic)");
}

void removeOverlapPerRow (LayerRig& rig)
{
    // The rows are gathered before any note changes. Each keeps the selection's start order, which
    // removeOverlapIn needs.
    std::map<int, std::vector<NoteEvent*>> rows;
    for (auto* note : rig.layer.getSelectedNotes())
        rows[note->pitch].push_back (note);
    for (auto& [pitch, row] : rows)
        removeOverlapIn (rig, row);
    rig.layer.resortSelection();
    rig.undo.setCurrentTransactionName ("Remove Note Overlap (per row)");
}

/** A paste at the playhead of what the selection copied. */
void paste (LayerRig& rig)
{
    // Must hold at least one note, as its first note is read below. The earliest copied note goes
    // to the playhead: from 1.0 to 2.5 the shift is 1.5 s, and the latest end, 6.0, lands at 7.5,
    // inside the song of 10 s, so no note is cut.
    const auto clipboard = rig.view.clipboard;
    rig.layer.deselectAll();
    rig.undo.beginNewTransaction();
    rig.undo.setCurrentTransactionName (clipboard.size() >= 2 ? "Paste Notes" : "Paste Note");
    auto s0 = clipboard.front().startTime;
    for (const auto& note : clipboard)
        s0 = std::min (s0, note.startTime);
    const auto shift = (float) (rig.view.playhead - s0);
    std::vector<NoteEvent*> pasted;
    for (auto copy : clipboard)
    {
        copy.startTime += shift;
        copy.endTime += shift;
        pasted.push_back (rig.note (rig.layer.addNote (copy)));
    }
    rig.layer.selectNotes (pasted, false);
    // Closes the paste's transaction, so that a later edit does not join it and get undone with
    // it.
    rig.undo.beginNewTransaction();
}
/** A copy of the notes of 1 s to 3 s (or of 6.5 s to 7 s, where there are none) as a section's,
    then a paste of it over those of 3 s to 5 s (or, of nothing, over those of 1 s to 3 s). */
void pasteSection (LayerRig& rig, bool empty)
{
    auto& layer = rig.layer;
    const NoteSections::TimeRange copied { empty ? 6.5 : 1.0, empty ? 7.0 : 3.0 };
    const NoteSections::TimeRange target { empty ? 1.0 : 3.0, empty ? 3.0 : 5.0 };
    layer.copyNotesInRange (copied, true);
    layer.deselectAll();
    rig.undo.beginNewTransaction();
    rig.undo.setCurrentTransactionName ("Paste MIDI Notes to Section");
    // The plan is made from the list before anything changes, and the old notes go before the new
    // ones come. The range copied from is passed along, so notes keep their place within the
    // section: from 1.0 to 3.0 s is a shift of 2 s.
    const auto plan = NoteSections::planPaste (*layer.getNoteEvents(), rig.view.clipboard, 0.0, target, &copied,
                                               rig.view.getBarGrid(), layer.isDrumLayer(), layer.getSnapTolerance());
    for (auto* note : plan.toRemove)
        layer.removeNote (note, false);
    std::vector<NoteEvent*> added;
    for (const auto& note : plan.toAdd)
        added.push_back (rig.note (layer.addNote (note)));
    layer.selectNotes (added, false);
    rig.undo.beginNewTransaction();
}
} // namespace one_at_a_time

/** One note as a layer holds it: its place in the original list (-1 for a note added since), its
    pitch, start, end and amplitude. */
using Held = std::tuple<int, int, float, float, float>;

/** The notes held, in a canonical order: notes added by two layers have addresses of their own,
    which order them where everything else is equal, so the orders are compared as whole and sorted
    (below) holding the same notes. */
std::vector<Held> heldOf (const std::vector<NoteEvent*>& notes, const std::vector<NoteEvent*>& original)
{
    // Each note is described by values, as added notes have no place in the original list and all
    // show as -1. Sorting makes the result independent of the order the notes were given in, which
    // expectWholeAndSorted checks instead.
    std::vector<Held> held;
    const auto places = placesOf (notes, original);
    for (size_t i = 0; i < notes.size(); ++i)
        held.emplace_back (places[i], notes[i]->pitch, notes[i]->startTime, notes[i]->endTime, notes[i]->velocity);
    std::sort (held.begin(), held.end());
    return held;
}

/** Both orders of the list are whole and sorted, and the longest duration covers every note. */
void expectWholeAndSorted (const NoteEventList& list, const std::vector<NoteEvent*>& selection)
{
    // Checks what heldOf ignores. The longest duration may be larger than any note present, but
    // not smaller.
    EXPECT_TRUE (std::is_sorted (selection.begin(), selection.end(), NoteEventList::isBeforeInStartOrder));
    ASSERT_EQ (list.eventsByEnd.size(), list.events.size());
    EXPECT_TRUE (std::is_sorted (list.events.begin(), list.events.end(),
                                 [] (const auto& a, const auto& b)
                                 { return NoteEventList::isBeforeInStartOrder (a.get(), b.get()); }));
    EXPECT_TRUE (std::is_sorted (list.eventsByEnd.begin(), list.eventsByEnd.end(), NoteEventList::isBeforeInEndOrder));
    for (const auto& note : list.events)
    {
        EXPECT_NE (std::find (list.eventsByEnd.begin(), list.eventsByEnd.end(), note.get()), list.eventsByEnd.end());
        EXPECT_GE (list.getMaxDuration(), note->endTime - note->startTime);
    }
}
} // namespace

// Each edit command of the selection leaves what it left when it changed the notes one at a time:
// the same notes (the same objects where they stay) in the same places of both orders, the same
// selection and undo step, and the same again after undo, redo and the application's own redo.
TEST (NoteLayer, SelectionEditsLeaveWhatOneNoteAtATimeLeft)
{
    // An edit in two forms: `many` is the layer's own command, `single` its counterpart built from
    // single-note calls.
    struct Edit
    {
        const char* name;
        std::function<void (NoteLayer&)> many;
        std::function<void (LayerRig&)> single;
        // Builds both rigs as drum layers, where the quantized notes are not stretched to the
        // minimum length.
        bool drums = false;
    };
    const std::vector<Edit> edits {
        { "quantize", [] (NoteLayer& l) { l.quantizeNotes (true, true, SnappingValue::Sixteenth); },
          [] (LayerRig& r) { one_at_a_time::quantize (r, true, true); } },
        { "quantize starts", [] (NoteLayer& l) { l.quantizeNotes (true, false, SnappingValue::Sixteenth); },
          [] (LayerRig& r) { one_at_a_time::quantize (r, true, false); } },
        { "quantize durations", [] (NoteLayer& l) { l.quantizeNotes (false, true, SnappingValue::Sixteenth); },
          [] (LayerRig& r) { one_at_a_time::quantize (r, false, true); } },
        { "quantize starts on drums", [] (NoteLayer& l) { l.quantizeNotes (true, false, SnappingValue::Sixteenth); },
          [] (LayerRig& r) { one_at_a_time::quantize (r, true, false); }, true },
        { "join", [] (NoteLayer& l) { l.joinNotes(); }, one_at_a_time::join },
        { "chordify", [] (NoteLayer& l) { l.chordifyNotes(); }, one_at_a_time::chordify },
        { "legato", [] (NoteLayer& l) { l.legatoNotes(); }, one_at_a_time::legato },
        { "fixed length", [] (NoteLayer& l) { l.setFixedNoteLength(); }, one_at_a_time::fixedLength },
        { "make monophonic", [] (NoteLayer& l) { l.makeMonophonic(); }, one_at_a_time::makeMonophonic },
        { "overlap per row", [] (NoteLayer& l) { l.removeOverlapPerRow(); }, one_at_a_time::removeOverlapPerRow },
        { "paste", [] (NoteLayer& l) { l.perform (juce::StandardApplicationCommandIDs::paste); },
          one_at_a_time::paste },
        { "paste to a section",
          [] (NoteLayer& l)
          {
              l.copyNotesInRange ({ 1.0, 3.0 }, true);
              l.pasteNotesToSection ({ 3.0, 5.0 });
          },
          [] (LayerRig& r) { one_at_a_time::pasteSection (r, false); } },
        { "paste of an empty section",
          [] (NoteLayer& l)
          {
              l.copyNotesInRange ({ 6.5, 7.0 }, true);
              l.pasteNotesToRange ({ 1.0, 3.0 }, "Paste MIDI Notes to Section", true, true, true);
          },
          [] (LayerRig& r) { one_at_a_time::pasteSection (r, true); } },
    };
    // Places in the crowded list: all of it, a selection with gaps across equal starts, and one
    // of notes that start together on rows of their own.
    const std::vector<std::vector<int>> selections {
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, { 0, 2, 4, 6, 8, 10, 11 }, { 1, 3, 5, 7, 9 }, { 0, 1, 4, 8 }
    };
    for (const auto& edit : edits)
        for (const auto& places : selections)
        {
            SCOPED_TRACE (edit.name + (" of " + ::testing::PrintToString (places)));
            LayerRig many (makeCrowdedNotes(), edit.drums ? "drums" : "bass");
            LayerRig single (makeCrowdedNotes(), edit.drums ? "drums" : "bass");
            const auto manyOriginal = startOrderOf (*many.layer.getNoteEvents());
            const auto singleOriginal = startOrderOf (*single.layer.getNoteEvents());
            for (auto* rig : { &many, &single })
            {
                const auto& original = rig == &many ? manyOriginal : singleOriginal;
                std::vector<NoteEvent*> picked;
                for (auto place : places)
                    picked.push_back (original[(size_t) place]);
                rig->layer.selectNotes (picked, false);
                // Fills each view's own clipboard for the paste edits. It is done for each edit,
                // so both rigs start from the same state.
                rig->layer.copySelection();
                rig->view.playhead = 2.5; // the paste lands among the notes it copied
                rig->undo.beginNewTransaction();
            }
            edit.many (many.layer);
            edit.single (single);
            single.layer.notifyIfEdited(); // as every edit ends

            // Compares the two rigs after a step: notes, both orders, selection, the name of the
            // next undo and whether a redo is left.
            const auto same = [&] (const char* step)
            {
                SCOPED_TRACE (step);
                const auto& manyList = *many.layer.getNoteEvents();
                const auto& singleList = *single.layer.getNoteEvents();
                EXPECT_EQ (heldOf (startOrderOf (manyList), manyOriginal),
                           heldOf (startOrderOf (singleList), singleOriginal));
                EXPECT_EQ (heldOf (manyList.eventsByEnd, manyOriginal),
                           heldOf (singleList.eventsByEnd, singleOriginal));
                EXPECT_EQ (heldOf (many.layer.getSelectedNotes(), manyOriginal),
                           heldOf (single.layer.getSelectedNotes(), singleOriginal));
                expectWholeAndSorted (manyList, many.layer.getSelectedNotes());
                expectWholeAndSorted (singleList, single.layer.getSelectedNotes());
                EXPECT_EQ (many.undo.getUndoDescription(), single.undo.getUndoDescription());
                EXPECT_EQ (many.undo.canRedo(), single.undo.canRedo());
            };
            same ("edited");
            // Only whether an edit was reported is compared, not how often.
            EXPECT_EQ (many.view.edits > 0, single.view.edits > 0) << "the edit is reported when it changed notes";

            for (const auto undo : { true, false, true })
            {
                // The results are compared with each other instead of being required to be true,
                // because some edits change nothing. Joining places 1, 3, 5, 7 and 9, all of
                // different pitch, is one of them.
                ASSERT_EQ (many.layer.undoOrRedo (undo), single.layer.undoOrRedo (undo));
                same (undo ? "undone" : "redone");
            }
            for (int i = 0; i < many.size(); ++i)
                EXPECT_EQ (many.note (i), manyOriginal[(size_t) i]) << "the same note objects back at their places";

            for (auto* rig : { &many, &single })
            {
                rig->layer.setInUndoRedo (true);
                rig->undo.redo();
                rig->layer.setInUndoRedo (false);
                rig->layer.refreshAfterUndo();
            }
            same ("redone by the application");
        }
}

// A paste keeps to the song as a drag does: it begins at the song's start at the earliest, a note
// that would start at or after the song's end is left out and one that would reach past it ends
// there; the rest are pasted, selected, and undone and redone as one step.
TEST (NoteLayer, PasteKeepsToTheSong)
{
    // Song length and playhead for one paste of the same three notes, with what should arrive.
    struct Case
    {
        const char* what;
        double songLength, playhead;
        std::vector<std::tuple<int, float, float>> expected;
    };
    // The copied notes start at 1.0, 2.0 and 3.0. At a playhead of 8.0 they shift by 7 s: the
    // second would end at 10.2 and is cut to 10.0, the third would start at 10.0 and is left out.
    // At a playhead of 10.0 even the first starts at the end, so nothing remains. A playhead of
    // -1.0 counts as 0.0. A length of 0 sets no limit.
    const std::vector<Case> cases {
        { "inside the song", 10.0, 5.0, { { 60, 5.0f, 5.5f }, { 62, 6.0f, 7.2f }, { 64, 7.0f, 7.5f } } },
        { "near its end", 10.0, 8.0, { { 60, 8.0f, 8.5f }, { 62, 9.0f, 10.0f } } },
        { "at its end", 10.0, 10.0, {} },
        { "before its start", 10.0, -1.0, { { 60, 0.0f, 0.5f }, { 62, 1.0f, 2.2f }, { 64, 2.0f, 2.5f } } },
        { "a song of unknown length", 0.0, 9.0, { { 60, 9.0f, 9.5f }, { 62, 10.0f, 11.2f }, { 64, 11.0f, 11.5f } } },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        // The one note already there must survive each paste, undo and redo, hence the 1 added to
        // the counts below.
        LayerRig rig (makeNotes ({ { 48, 0.2f, 0.3f } }));
        for (const auto& [pitch, start, end] :
             { std::tuple<int, float, float> { 60, 1.0f, 1.5f }, { 62, 2.0f, 3.2f }, { 64, 3.0f, 3.5f } })
        {
            NoteEvent note;
            note.pitch = pitch;
            note.velocity = 0.5f;
            note.startTime = start;
            note.endTime = end;
            rig.view.clipboard.push_back (note);
        }
        rig.view.songLength = testCase.songLength;
        rig.view.playhead = testCase.playhead;
        // The command reports true even when the song's end leaves nothing to paste.
        ASSERT_TRUE (rig.layer.perform (juce::StandardApplicationCommandIDs::paste));

        // A copy of the pointers, kept to compare with the selection after undo and redo.
        const auto pasted = rig.layer.getSelectedNotes();
        ASSERT_EQ (pasted.size(), testCase.expected.size());
        EXPECT_EQ (rig.size(), 1 + (int) pasted.size());
        for (size_t i = 0; i < pasted.size(); ++i)
        {
            const auto& [pitch, start, end] = testCase.expected[i];
            EXPECT_EQ (pasted[i]->pitch, pitch) << "note " << i;
            EXPECT_NEAR (pasted[i]->startTime, start, eps) << "note " << i;
            EXPECT_NEAR (pasted[i]->endTime, end, eps) << "note " << i;
        }
        if (pasted.empty())
        {
            EXPECT_FALSE (rig.undo.canUndo()) << "nothing pasted, nothing to undo";
            continue;
        }
        EXPECT_EQ (rig.undo.getUndoDescription(), "Paste Notes");
        ASSERT_TRUE (rig.layer.undoOrRedo (true));
        EXPECT_EQ (rig.size(), 1);
        EXPECT_FALSE (rig.layer.hasSelection());
        ASSERT_TRUE (rig.layer.undoOrRedo (false));
        EXPECT_EQ (rig.size(), 1 + (int) pasted.size());
        EXPECT_EQ (rig.layer.getSelectedNotes(), pasted) << "the same notes back, selected again";
    }
}
