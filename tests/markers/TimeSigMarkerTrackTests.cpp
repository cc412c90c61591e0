/*
 * Drives a time-signature lane with synthetic mouse events, added and deleted markers and its
 * popup editor, and checks the outcome mainly in the models behind it. The lane works on shared
 * beat and time-signature models and one undo manager, so the tests compare bar line times, the
 * marker tree and the undo descriptions before and after an action. Work that the lane or its
 * editor posts to the message queue has to be drained before the checks that depend on it. The
 * fixture starts from an exact beat grid, while the two tests outside it build their own rig from
 * a bar list.
 */
#include "document/Identifiers.h"
#include "models/ExactBeatGridRecord.h"
#include "support/BeatGridFixtures.h"
#include "support/GridEditSong.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/TimeSigEditor.h"
#include "ui/markers/TimeSigMarker.h"
#include "ui/markers/TimeSigMarkerTrack.h"

#include <gtest/gtest.h>

using lyrevale::test::colourDistance;
using lyrevale::test::mouseEvent;

namespace
{
/** Pixels of an area that differ clearly from a colour. */
int pixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    auto count = 0;

    // The right and bottom edges are exclusive, so an area of width 1 covers a single column, and
    // an empty area counts 0.
    for (auto y = area.getY(); y < area.getBottom(); ++y)
        for (auto x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) > 0.5f)
                ++count;

    return count;
}

/** The time-signature lane over a 19.5 s song of 1 s bars in 4/4, then 0.75 s bars in 3/4 from bar 10
    (10 s), 20 s shown on 1000 px, drawn by the application's look-and-feel.
*/
struct TimeSigMarkerTrackTest : ::testing::Test
{
    TimeSigMarkerTrackTest()
    {
        // Ten bars of 4 x 0.25 s reach 10 s, and thirteen bars of 0.75 s go on to 19.75 s, just
        // past the 19.5 s song. Both time signatures are given with time 0.0; the bar number 10 is
        // what puts the second one at 10 s.
        rig.loadExactGrid (lyrevale::test::makeMetreGrid (
                               0.0, 0.25, { 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 }),
                           19.5, { { 0.0, 4, 4, 0, false }, { 0.0, 3, 4, 10, false } });
        // 20 s over the 1000 px width set below gives 50 px a second, the scale behind the pixel
        // positions in these tests.
        rig.show (0.0, 20.0);

        lane = std::make_unique<TimeSigMarkerTrack> (&models.viewArea, models.beats, models.timeSignatures);
        // The tree and the undo manager have to be handed over before the rebuild, which makes the
        // lane's markers from that tree.
        lane->setMarkersTree (models.timeSignatures.getTree(), &undo);
        lane->rebuildFromTree();
        lane->setBounds (0, 0, 1000, 30);
    }

    // The lane holds on to models and an undo manager that belong to the rig, so it has to go
    // while the rig is still alive.
    ~TimeSigMarkerTrackTest() override { lane.reset(); }

    juce::Image snapshot (const juce::String& name)
    {
        // Updates still waiting in the queue would otherwise be absent from the picture.
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
        auto image = lane->createComponentSnapshot (lane->getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("markers").createDirectory();
        lyrevale::test::savePng (image, "markers/" + name + ".png");
        return image;
    }

    // Declared first because the two references below bind to its members and the lane uses both.
    // Members are built in this order and destroyed in reverse.
    lyrevale::test::TimelineRig rig;
    lyrevale::test::ApplicationModels& models = rig.models;
    juce::UndoManager& undo = rig.undo;
    std::unique_ptr<TimeSigMarkerTrack> lane;
};
} // namespace

TEST_F (TimeSigMarkerTrackTest, DrawsEachTimeSignatureAsALabelledBoxAtItsBar)
{
    const auto image = snapshot ("TimeSigLane - two time signatures");
    const auto background = lane->findColour (AppLookAndFeel::timeSignatureLaneColourIds);

    // Fatal on failure, since the code below dereferences marker 1.
    ASSERT_EQ (lane->getNumMarkers(), 2);
    auto* second = lane->getMarker (1);
    const auto box = second->bounds.toNearestInt();
    EXPECT_EQ (box.getX(), 500) << "bar 10 starts at 10 s, 50 px a second";
    EXPECT_GT (box.getWidth(), 10) << "as wide as its label";
    EXPECT_LT (box.getWidth(), 60);

    for (auto* marker : { lane->getMarker (0), second })
    {
        // Moving 3 px inwards keeps the samples off the box's edge; the top-left pixel that
        // remains should be plain fill, with the label further in.
        const auto area = marker->bounds.toNearestInt().reduced (3);
        const auto fill = marker->markerColor.get();
        EXPECT_LT (colourDistance (image.getPixelAt (area.getX(), area.getY()), fill), 0.1f) << "the marker's colour";
        EXPECT_GT (pixelsUnlike (image, area, fill), 8) << "its label";
        // The area must also stand out from the lane itself. A box filled with the background
        // colour would pass the two checks above and still be hard to see.
        EXPECT_GT (pixelsUnlike (image, area, background), 8);
    }

    // Between the two boxes only the lane's background and its bar lines.
    EXPECT_LT (pixelsUnlike (image, { 300, 2, 1, 26 }, background), 3);
}

TEST_F (TimeSigMarkerTrackTest, ABareNumeratorIsShownOverFourAndARefusedPlaceInRed)
{
    EXPECT_EQ (TimeSigMarker::getLabel ("7"), "7/4");
    EXPECT_EQ (TimeSigMarker::getLabel ("6/8"), "6/8");

    auto* second = lane->getMarker (1);
    const auto normal = snapshot ("TimeSigLane - allowed");
    // The style is set directly on the marker, without a drag, so the lane has to be told to
    // repaint before the second picture.
    second->fillStyle = TimeSigMarker::refusedFillStyle;
    lane->repaint();
    const auto refused = snapshot ("TimeSigLane - refused place");

    // The same inset as in the drawing test, so the probe hits fill and not the edge or the label.
    const auto probe = second->bounds.toNearestInt().reduced (3).getTopLeft();
    const auto shown = refused.getPixelAt (probe.x, probe.y);
    EXPECT_GT (shown.getFloatRed() - shown.getFloatBlue(), 0.2f) << "tinted red";
    // Comparing with the allowed picture shows that the tint comes from the refused style; a
    // marker colour that was reddish anyway would pass the check above alone.
    EXPECT_GT (colourDistance (shown, normal.getPixelAt (probe.x, probe.y)), 0.2f);
}

TEST_F (TimeSigMarkerTrackTest, AMouseDragSnapsToNearBarLinesAndIsOneStepThatUndoPutsBack)
{
    // One gesture on the 3/4 marker and its outcome. The marker keeps its distance to the pointer:
    // from 505 to 449 px is -56 px or -1.12 s, so 10 s becomes 8.88 s. That is 0.12 s from the bar
    // line at 9 s, close enough to snap unless Shift is held.
    struct Case
    {
        const char* what;
        int modifiers;
        float x;       // pressed at 505 px (10.1 s), 50 px a second
        double start;  // where the 3/4 marker of 10 s lands
        // Whether a bar line is still found at exactly 10.0 s afterwards. Moving the marker
        // normally takes that line away; Ctrl keeps it, and a click never touches it.
        bool keepsOldLine;
    };

    const auto left = juce::ModifierKeys::leftButtonModifier;
    const Case cases[] = {
        { "near a bar line: onto it", left, 449.0f, 9.0, false },
        { "with Shift: where it is dropped", left | juce::ModifierKeys::shiftModifier, 449.0f, 8.88, false },
        { "with Ctrl: the old bar line stays", left | juce::ModifierKeys::ctrlModifier, 449.0f, 9.0, true },
        { "a click", left, 505.0f, 10.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one lane and one song, so history and selection left by the previous
        // case are cleared first. The bars and markers themselves are put back by the undo at the
        // end of the loop.
        undo.clearUndoHistory();
        lane->deselectAllMarkers();
        // A known setting, so that the check after the mouse is released can tell whether the
        // gesture left the song's snapping as it was.
        models.beats.setSnapping (SnappingValue::Beat, nullptr);
        const auto linesBefore = lyrevale::test::getBarLineTimes (models.beats);
        // A ValueTree is a handle to shared data, so a plain copy would change along with the
        // model. createCopy makes an independent snapshot.
        const auto markersBefore = models.timeSignatures.getTree().createCopy();

        const juce::Point<float> press (505.0f, 15.0f), to (c.x, 15.0f);
        lane->mouseDown (mouseEvent (*lane, press, c.modifiers, press, false));
        // The last argument tells whether the mouse has moved since the press. For the click case
        // it is false and the position is unchanged, so this event must not count as a drag.
        lane->mouseDrag (mouseEvent (*lane, to, c.modifiers, press, c.x != press.x));
        lane->mouseUp (mouseEvent (*lane, to, c.modifiers, press, c.x != press.x));

        EXPECT_EQ (models.beats.getSnapping(), SnappingValue::Beat) << "the song's snapping comes back";
        const auto marker = models.timeSignatures.getTree().getChild (1);
        EXPECT_NEAR ((double) marker[IDs::startTime], c.start, 1.0e-5);

        const auto lines = lyrevale::test::getBarLineTimes (models.beats);
        // The search is for the exact double, so a line that had drifted by a rounding error would
        // count as lost.
        EXPECT_EQ (std::find (lines.begin(), lines.end(), 10.0) != lines.end(), c.keepsOldLine);

        if (c.start == 10.0)
        {
            EXPECT_FALSE (undo.canUndo()) << "a click records nothing";
            EXPECT_TRUE (markersBefore.isEquivalentTo (models.timeSignatures.getTree()));
            continue;
        }

        // A list with exactly one entry: moving the bars and moving the marker must share a
        // transaction, or one undo would restore only half.
        EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray ("Move Time Signature"));
        undo.undo();
        EXPECT_EQ (lyrevale::test::getBarLineTimes (models.beats), linesBefore) << "bit for bit";
        EXPECT_TRUE (markersBefore.isEquivalentTo (models.timeSignatures.getTree()));
    }
}

TEST_F (TimeSigMarkerTrackTest, ADragOfManyMovesIsOneStepHoldingOnlyItsNetChange)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto linesBefore = lyrevale::test::getBarLineTimes (models.beats);
    const auto markersBefore = models.timeSignatures.getTree().createCopy();
    size_t unitsOfShortDrag = 0;

    // The short drag has to come first, because its size is the yardstick for the long one. The
    // inner loop sends moves - 1 events, 1 or 1999, and the drop adds the last.
    for (const int moves : { 2, 2000 })
    {
        SCOPED_TRACE (moves);
        undo.clearUndoHistory();
        lane->deselectAllMarkers();
        models.beats.setSnapping (SnappingValue::Beat, nullptr);

        // The 3/4 marker of 10 s wanders around 9 s before it is dropped on its bar line.
        const juce::Point<float> press (505.0f, 15.0f), to (449.0f, 15.0f);
        lane->mouseDown (mouseEvent (*lane, press, left, press, false));
        for (int i = 1; i < moves; ++i)
        {
            // The pointer swings between 419 and 479 px, which puts the marker between 8.28 and
            // 9.48 s before snapping. Many previews thus differ from the final place.
            const juce::Point<float> at (449.0f + (float) std::sin (i * 0.02) * 30.0f, 15.0f);
            lane->mouseDrag (mouseEvent (*lane, at, left, press, true));
        }
        lane->mouseDrag (mouseEvent (*lane, to, left, press, true));
        lane->mouseUp (mouseEvent (*lane, to, left, press, true));

        EXPECT_NEAR ((double) models.timeSignatures.getTree().getChild (1)[IDs::startTime], 9.0, 1.0e-5);
        EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray ("Move Time Signature"));

        const auto units = (size_t) undo.getNumberOfUnitsTakenUpByStoredCommands();
        // Equal size, not merely similar: if even one intermediate move were stored, the 2000-move
        // drag would take more units than the 2-move one.
        if (moves == 2)
            unitsOfShortDrag = units;
        else
            EXPECT_EQ (units, unitsOfShortDrag) << "the step holds the net change, not every move";

        undo.undo();
        EXPECT_EQ (lyrevale::test::getBarLineTimes (models.beats), linesBefore);
        EXPECT_TRUE (markersBefore.isEquivalentTo (models.timeSignatures.getTree()));
        // One undo must empty the history; a second step left behind would mean the drag had been
        // split.
        EXPECT_FALSE (undo.canUndo());
    }
}

TEST_F (TimeSigMarkerTrackTest, ANewTimeSignatureOpensItsEditorWhereOkRecordsItAndCancelTakesItBack)
{
    // Cancel runs first and has to leave the song as it found it, so Ok then starts from the same
    // bars and two markers.
    for (const bool ok : { false, true })
    {
        SCOPED_TRACE (ok ? "Ok" : "Cancel");
        undo.clearUndoHistory();
        const auto linesBefore = lyrevale::test::getBarLineTimes (models.beats);
        const auto markersBefore = models.timeSignatures.getTree().createCopy();

        // 13 s is a bar line of the 3/4 passage (bars of 0.75 s from 10 s).
        ASSERT_NE (lane->addMarker (13.0f, -1, -1, nullptr), nullptr);
        // Adding the marker opens the editor at once, so it can be fetched without draining the
        // queue.
        auto* popup = lane->getMarkerEditor();
        ASSERT_NE (popup, nullptr);
        auto* editor = dynamic_cast<TimeSigEditor*> (&popup->getEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (editor->isNewMarker());
        EXPECT_EQ (editor->numeratorChooser.getSelectedId(), 3) << "the time signature it follows";
        EXPECT_FALSE (lane->isEnabled()) << "the lane waits for the editor";

        // The synchronous notification lets the editor take in the new numerator before it is
        // closed two lines further on.
        if (ok)
            editor->numeratorChooser.setSelectedId (4, juce::sendNotificationSync);

        // The argument means cancel, hence the negation: true takes the marker back, false keeps
        // it.
        popup->closeEditor (!ok);
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        EXPECT_TRUE (lane->isEnabled());
        EXPECT_EQ (lane->getMarkerEditor(), nullptr);

        if (!ok)
        {
            // Cancelling must not leave an undoable add-and-remove pair: the history is as empty
            // as before the marker was added.
            EXPECT_FALSE (undo.canUndo());
            EXPECT_EQ (lyrevale::test::getBarLineTimes (models.beats), linesBefore);
            EXPECT_TRUE (markersBefore.isEquivalentTo (models.timeSignatures.getTree()));
            EXPECT_EQ (lane->getNumMarkers(), 2);
            continue;
        }

        EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray ("Add Time Signature"));
        ASSERT_EQ (lane->getNumMarkers(), 3);
        // Only the numerator was changed, from 3 to 4. The denominator 4 comes from the 3/4 it
        // follows, which gives 4/4. It is child 2 because 13 s lies after the marker at 10 s.
        EXPECT_EQ (models.timeSignatures.getTree().getChild (2)[IDs::markerText].toString(), "4/4");

        undo.undo();
        EXPECT_EQ (lyrevale::test::getBarLineTimes (models.beats), linesBefore) << "bit for bit";
        EXPECT_TRUE (markersBefore.isEquivalentTo (models.timeSignatures.getTree()));
        EXPECT_EQ (lane->getNumMarkers(), 2);
    }
}

TEST_F (TimeSigMarkerTrackTest, ANewTimeSignatureThatWouldSnapOntoAnotherIsRefused)
{
    // 10.12 s keeps 0.1 s from the 3/4 of 10 s, but snaps to its beat at 10 s.
    undo.clearUndoHistory();
    // Beats lie 0.25 s apart here, so 10.12 s is 0.12 s from the beat at 10 s and 0.13 s from the
    // one at 10.25 s. The nearer one already carries the 3/4.
    const auto markersBefore = models.timeSignatures.getTree().createCopy();

    // The refusal has to come before anything is shown or recorded: no marker, no editor, no undo
    // step.
    EXPECT_EQ (lane->addMarker (10.12f, -1, -1, nullptr), nullptr);
    EXPECT_EQ (lane->getMarkerEditor(), nullptr);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (markersBefore.isEquivalentTo (models.timeSignatures.getTree())) << "no two on one bar";
}

TEST (TimeSigMarkerTrackBarList, UndoAndRedoOfATimeSignatureAddedInsideABarGiveBackTheBarsExactly)
{
    struct Case
    {
        const char* what;
        // Whether the editor's keepBarsToggle is clicked before Ok. Both ways of fitting the 7/8
        // in must undo and redo exactly.
        bool keepBars;
    };

    const Case cases[] = { { "keep existing beats", false }, { "keep existing bars", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Bar lines every 2 s in 4/4, 3/4 from bar 5 (10 s); a 7/8 added at 5 s, half-way through bar 2.
        lyrevale::test::TimelineRig rig;
        rig.loadBarList ({ 0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0, 16.0, 18.0, 20.0 }, 19.0,
                         { { 0.0, 4, 4, 0, false }, { 10.0, 3, 4, 5, false } });
        rig.show (0.0, 20.0);
        auto& models = rig.models;
        // Declared after the rig, so it is destroyed before the models and the undo manager it
        // uses.
        TimeSigMarkerTrack lane (&models.viewArea, models.beats, models.timeSignatures);
        lane.setMarkersTree (models.timeSignatures.getTree(), &rig.undo);
        lane.rebuildFromTree();
        lane.setBounds (0, 0, 1000, 30);
        rig.undo.clearUndoHistory();

        const auto linesBefore = rig.barLineTimes();
        const auto markersBefore = models.timeSignatures.getTree().createCopy();
        // The tempo is compared as well, because it can change with the bars and has to follow
        // undo and redo along with them.
        const auto bpmBefore = models.beats.bpm.get();

        ASSERT_NE (lane.addMarker (5.0f, -1, -1, nullptr), nullptr);
        auto* popup = lane.getMarkerEditor();
        ASSERT_NE (popup, nullptr);
        auto* editor = dynamic_cast<TimeSigEditor*> (&popup->getEditor());
        ASSERT_NE (editor, nullptr);
        editor->numeratorChooser.setSelectedId (7, juce::sendNotificationSync);
        editor->denominatorChooser.setSelectedId (8, juce::sendNotificationSync);

        // triggerClick only posts the click. The queue is drained below before the editor closes,
        // or the toggle would still be in its old state when Ok is applied.
        if (c.keepBars)
            editor->keepBarsToggle.triggerClick();

        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        popup->closeEditor (false);
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        // Adding the marker, choosing 7 and 8 and clicking the toggle must end up as one step, so
        // that a single undo takes it all back.
        ASSERT_EQ (rig.undo.getUndoDescriptions(), juce::StringArray ("Add Time Signature"));

        // Taken before the undo as the reference for redo, which must give these same doubles and
        // not merely similar bars.
        const auto linesAfter = rig.barLineTimes();
        ASSERT_NE (std::find (linesAfter.begin(), linesAfter.end(), 5.0), linesAfter.end()) << "a bar begins at 5 s";
        const auto bpmAfter = models.beats.bpm.get();

        rig.undo.undo();
        EXPECT_EQ (rig.barLineTimes(), linesBefore) << "no bar line lost";
        EXPECT_TRUE (markersBefore.isEquivalentTo (models.timeSignatures.getTree()));
        EXPECT_EQ (models.beats.bpm.get(), bpmBefore);

        rig.undo.redo();
        EXPECT_EQ (rig.barLineTimes(), linesAfter) << "redo lays the same bars again";
        EXPECT_EQ (models.beats.bpm.get(), bpmAfter);
        // Child 1, since 5 s falls between the markers at 0 and 10 s.
        EXPECT_EQ (models.timeSignatures.getTree().getChild (1)[IDs::markerText].toString(), "7/8");
    }
}

TEST (TimeSigMarkerTrackBarList, DeletingATimeSignatureIsAnnouncedOnceItIsGone)
{
    // Bar lines every 2 s, 3/4 from bar 2 (4 s) to the end: the tempo is that of the 3/4 beats.
    lyrevale::test::TimelineRig rig;
    rig.loadBarList ({ 0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0, 16.0, 18.0, 20.0 }, 19.0,
                     { { 0.0, 4, 4, 0, false }, { 4.0, 3, 4, 2, false } });
    rig.show (0.0, 20.0);
    auto& models = rig.models;
    TimeSigMarkerTrack lane (&models.viewArea, models.beats, models.timeSignatures);
    lane.setMarkersTree (models.timeSignatures.getTree(), &rig.undo);
    lane.rebuildFromTree();
    lane.setBounds (0, 0, 1000, 30);
    rig.undo.clearUndoHistory();
    // Three beats in a 2 s bar are 90 a minute. Once the 3/4 is gone, the same bar holds four
    // beats, which are 120 a minute.
    ASSERT_EQ (models.beats.bpm.get(), 90.0f);

    // Notes how many time signatures the tree holds at the moment of the call. A call made before
    // the removal would store 2, which a look at the tree afterwards could not reveal.
    struct Listener : TimeSignatureDataModel::Listener
    {
        void timeSignaturesChanged (juce::ValueTree& tree, juce::UndoManager*) override
        {
            heard = tree.getNumChildren();
        }

        // No tree has -1 children, so this value means that no call has come yet.
        int heard = -1;
    };

    Listener metronome;
    models.timeSignatures.addListener (&metronome);
    const auto lines = rig.barLineTimes();

    lane.deleteMarkers ({ lane.getMarker (1) });
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());

    EXPECT_EQ (models.timeSignatures.getTree().getNumChildren(), 1);
    EXPECT_EQ (metronome.heard, 1) << "the listeners hear of the list without the deleted time signature";
    EXPECT_EQ (models.beats.bpm.get(), 120.0f) << "the tempo of the bars in 4/4";
    // The deleted marker stood on a bar line that was there without it, so only the beats within
    // the bars change.
    EXPECT_EQ (rig.barLineTimes(), lines);

    rig.undo.undo();
    // Nothing is drained after the undo, so the listener has to be called while the undo runs.
    EXPECT_EQ (metronome.heard, 2);
    EXPECT_EQ (models.beats.bpm.get(), 90.0f);
    // The model outlives this local listener, so it must not keep a pointer to it.
    models.timeSignatures.removeListener (&metronome);
}

TEST_F (TimeSigMarkerTrackTest, ATimeSignatureStaysInsideTheSong)
{
    // The song is 19.5 s long; the lane shows 0 to 20 s at 50 px a second.
    const auto left = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier;
    // 490 px to the right is 9.8 s, which would take the marker from 10 to 19.8 s, beyond the end
    // of the song. Shift leaves out snapping to bar lines, so the limit itself is tested.
    const juce::Point<float> press (505.0f, 15.0f), to (995.0f, 15.0f);
    lane->mouseDown (mouseEvent (*lane, press, left, press, false));
    lane->mouseDrag (mouseEvent (*lane, to, left, press, true));
    lane->mouseUp (mouseEvent (*lane, to, left, press, true));
    EXPECT_LT ((double) models.timeSignatures.getTree().getChild (1)[IDs::startTime], 19.5);

    // 19.8 s can be seen in the lane, but the song is already over there, so adding is refused
    // just as a drag is held back.
    EXPECT_EQ (lane->addMarker (19.8f, -1, -1, nullptr), nullptr);
}

TEST_F (TimeSigMarkerTrackTest, AnOpenEditorWhoseTimeSignatureGoesAwayRecordsNothing)
{
    // How the editor is opened and what then takes its marker from under it. In each case the
    // editor holds a changed numerator that must not reach the song.
    struct Case
    {
        const char* what;
        bool newMarker;
        bool newSong; // else the marker is taken away by an undo
    };

    const Case cases[] = {
        { "an edited time signature, then another song", false, true },
        { "a new time signature, then another song", true, true },
        { "a new time signature, then Undo of its addition", true, false },
    };

    // The other song: 2 s bars in 4/4 with 6/8 from bar 4 (8 s).
    const std::vector<double> otherBars { 0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0, 16.0, 18.0, 20.0 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loaded anew for each case, because the previous one may have left the other song in the
        // models.
        rig.loadExactGrid (lyrevale::test::makeMetreGrid (
                               0.0, 0.25, { 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 }),
                           19.5, { { 0.0, 4, 4, 0, false }, { 0.0, 3, 4, 10, false } });
        lane->setMarkersTree (models.timeSignatures.getTree(), &undo);
        undo.clearUndoHistory();
        const auto linesBefore = rig.barLineTimes();
        const auto markersBefore = models.timeSignatures.getTree().createCopy();

        MarkerEditControl* popup = nullptr;

        if (c.newMarker)
        {
            ASSERT_NE (lane->addMarker (13.0f, -1, -1, nullptr), nullptr);
            popup = lane->getMarkerEditor();
        }
        else
        {
            // An existing marker is opened through the dialog call, so this editor was not started
            // by an addition that cancelling could take back.
            popup = lane->editMarkerInDialog ({ lane->getMarker (1) }, 0);
        }

        ASSERT_NE (popup, nullptr);
        auto* editor = dynamic_cast<TimeSigEditor*> (&popup->getEditor());
        ASSERT_NE (editor, nullptr);
        // Gives the open editor a change to lose. A 5 turning up in the bars or markers below
        // would mean that closing it had written to the song.
        editor->numeratorChooser.setSelectedId (5, juce::sendNotificationSync);
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());

        if (c.newSong)
        {
            undo.clearUndoHistory(); // the other song's history is its own
            rig.loadBarList (otherBars, 19.0, { { 0.0, 4, 4, 0, false }, { 8.0, 6, 8, 4, false } });
        }
        else
            undo.undo();

        // The checks for a closed editor and an enabled lane come only after the queue has run.
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        EXPECT_EQ (lane->getMarkerEditor(), nullptr) << "the editor closed";
        EXPECT_TRUE (lane->isEnabled());

        if (c.newSong)
        {
            EXPECT_EQ (rig.barLineTimes(), otherBars) << "the other song's bars as loaded";
            const auto& list = models.timeSignatures.getTree();
            ASSERT_EQ (list.getNumChildren(), 2) << list.toXmlString();
            EXPECT_EQ (list.getChild (1)[IDs::markerText].toString(), "6/8");
            EXPECT_EQ ((double) list.getChild (1)[IDs::startTime], 8.0);
            // Closing the editor must not put a step into the new song's history; undoing it there
            // would apply the old song's state.
            EXPECT_FALSE (undo.canUndo()) << undo.getUndoDescription();
        }
        else
        {
            EXPECT_EQ (rig.barLineTimes(), linesBefore);
            EXPECT_TRUE (markersBefore.isEquivalentTo (models.timeSignatures.getTree()))
                << models.timeSignatures.getTree().toXmlString();
            // The only step was the addition, and it has been undone. Closing the editor must not
            // add another.
            EXPECT_FALSE (undo.canUndo()) << undo.getUndoDescription();
        }
    }
}

TEST_F (TimeSigMarkerTrackTest, DeleteInTheEditorDeletesItsTimeSignatureAndClosesIt)
{
    // The two kinds should end differently: deleting the new marker restores the old list,
    // deleting the existing one leaves a single 4/4.
    for (const bool newMarker : { true, false })
    {
        SCOPED_TRACE (newMarker ? "a new time signature at 5 s" : "the 3/4 of 10 s");
        rig.loadExactGrid (lyrevale::test::makeMetreGrid (
                               0.0, 0.25, { 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 }),
                           19.5, { { 0.0, 4, 4, 0, false }, { 0.0, 3, 4, 10, false } });
        lane->setMarkersTree (models.timeSignatures.getTree(), &undo);
        undo.clearUndoHistory();
        const auto markersBefore = models.timeSignatures.getTree().createCopy();

        MarkerEditControl* popup = nullptr;

        if (newMarker)
        {
            ASSERT_NE (lane->addMarker (5.0f, -1, -1, nullptr), nullptr);
            popup = lane->getMarkerEditor();
        }
        else
        {
            lane->selectOnlyMarker (lane->getMarker (1));
            // Selecting the marker may already have opened an editor. That one is then used, so a
            // second one is not opened on the same marker.
            popup = lane->getMarkerEditor() != nullptr ? lane->getMarkerEditor()
                                                       : lane->editMarkerInDialog ({ lane->getMarker (1) }, 0);
        }

        ASSERT_NE (popup, nullptr);
        popup->deleteSelectedMarkers();
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());

        // Whatever is still open is cancelled, as the user would who sees it.
        if (auto* open = lane->getMarkerEditor(); open != nullptr && !open->closing)
        {
            // Not fatal, so the editor is still closed below and the next round does not start
            // with a disabled lane.
            ADD_FAILURE() << "the editor stays open on " << open->getMarkers().front()->markerText.get();
            open->closeEditor (true);
            ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        }

        EXPECT_TRUE (lane->isEnabled());
        const auto& list = models.timeSignatures.getTree();

        if (newMarker)
        {
            EXPECT_TRUE (markersBefore.isEquivalentTo (list)) << list.toXmlString();
        }
        else
        {
            ASSERT_EQ (list.getNumChildren(), 1) << list.toXmlString();
            EXPECT_EQ (list.getChild (0)[IDs::markerText].toString(), "4/4");
        }
    }
}
