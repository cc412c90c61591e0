#include "ui/pitchviewer/SpectrogramViewer.h"

#include "audio/MultiMidiTrackPlayer.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "jobs/ProgressMonitorTask.h"

#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/RepaintRecorder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/pitchviewer/NoteLayerRig.h"
#include "ui/pitchviewer/NotePixelWriter.h"
#include "ui/pitchviewer/PitchPianoSource.h"
#include "ui/pitchviewer/keyboards/PianoVertical.h"
#include "ui/pitchviewer/panels/PitchViewerGroups.h"
#include "ui/widgets/ProgressGaugeGuiAttachment.h"
#include "ui/workspace/PitchViewerHeader.h"

#include <gtest/gtest.h>

namespace
{
/** The real pitch viewer, 1000 x 792 pixels over ten seconds of a one-minute song, showing a note
    list as the "All" group's note layer with note editing on and the grid's snapping off.
*/
struct NoteEditingViewerTest : ::testing::Test
{
    NoteEditingViewerTest()
    {
        context.store.add (pitch);
        models.startOneMinuteSongIn44();
        models.audio.audioLength = 60.0;
        models.beats.setSnapping (SnappingValue::None, nullptr);
        pitch.restoreFromSong ({});
        viewer = std::make_unique<SpectrogramViewer> (models.transport, pitch, models.viewArea,
                                                      models.pianoBar.keyboardState);
        viewer->setBounds (0, 0, 1000, 792);
        models.viewArea.setVisibleRange ({ 0.0, 10.0 });
        viewer->setVisibleArea ({ 0.0, 0.0, 1000.0, 792.0 });
        viewer->setNoteUndoManager (&undo);
        layer = viewer->showNotes ("All", note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f }, { 64, 3.0f, 4.0f } }));
        viewer->setNoteEditing (true);
    }

    ~NoteEditingViewerTest() override { viewer.reset(); }

    /** Shows the song and gives its "All" group the fixture's two notes, now in the viewer. */
    std::shared_ptr<AAudioToPitch::OutputResults> showTheSongsNotes (SongDocument& song)
    {
        context.shownSong = &song;
        auto results = std::make_shared<AAudioToPitch::OutputResults>();
        results->notes = note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f }, { 64, 3.0f, 4.0f } });
        pitch.setResults ("All", results);
        layer = viewer->showNotes ("All", results->notes);
        return results;
    }

    NoteEvent* note (int index) const { return layer->getNoteEvents()->events[(size_t) index].get(); }

    juce::Point<float> at (double seconds, int pitchOfRow) const
    {
        return { (float) layer->xOfTime (seconds), (float) viewer->yOfRow ((108 - pitchOfRow) * 9.0 + 4.5) };
    }

    /** Presses at `from`, drags through the points and releases at the last, with the modifiers. */
    void gesture (juce::Point<float> from, std::vector<juce::Point<float>> through, int modifiers,
                  std::function<void()> beforeRelease = {})
    {
        using lyrevale::test::mouseEvent;
        const auto buttons = modifiers | juce::ModifierKeys::leftButtonModifier;
        viewer->mouseDown (mouseEvent (*viewer, from, buttons, from, false));
        for (auto point : through)
            viewer->mouseDrag (mouseEvent (*viewer, point, buttons, from, true));
        if (beforeRelease)
            beforeRelease();
        const auto last = through.empty() ? from : through.back();
        viewer->mouseUp (mouseEvent (*viewer, last, buttons, from, !through.empty()));
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    PitchDataModel pitch;
    juce::UndoManager undo;
    std::unique_ptr<SpectrogramViewer> viewer;
    std::shared_ptr<NoteLayer> layer;
};
} // namespace

TEST_F (NoteEditingViewerTest, TheGroupsNotesBecomeTheActiveEditableLayer)
{
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (viewer->getActiveNoteLayer(), layer);
    EXPECT_TRUE (layer->isEditable());
    EXPECT_EQ (layer->getName(), "All:midi");

    viewer->setNoteEditing (false);
    EXPECT_FALSE (layer->isEditable());
    EXPECT_FALSE ((bool) pitch.getState()[IDs::MidiEditMode]);
}

// Outside note editing the notes are shown without their selection, while Delete and Cut still
// reach the note editor whenever the pitch viewer shows: the selection goes when note editing is
// switched off, so that no key removes notes that are not seen to be selected.
TEST_F (NoteEditingViewerTest, SwitchingNoteEditingOffDropsTheSelectionItNoLongerShows)
{
    ASSERT_TRUE (viewer->performNoteCommand (juce::StandardApplicationCommandIDs::selectAll));
    ASSERT_EQ (layer->getNumSelected(), 2);
    viewer->setNoteEditing (false);
    EXPECT_FALSE (layer->hasSelection());

    for (const auto id : { juce::StandardApplicationCommandIDs::del, juce::StandardApplicationCommandIDs::cut })
    {
        viewer->performNoteCommand (id);
        EXPECT_EQ (layer->getNoteEvents()->size(), 2) << id;
    }
    EXPECT_FALSE (undo.canUndo());
}

// Playlist playback moves on to the next song when one ends, also while the note menu is open:
// "Delete" chosen for one song's selected notes deletes none of the next song's.
TEST_F (NoteEditingViewerTest, ANoteCommandChosenAfterTheSongChangedLeavesTheNewSongsNotesAlone)
{
    SongDocument first (models.audio);
    SongDocument second (models.audio);
    auto& desktop = juce::Desktop::getInstance();

    for (auto* shownAtChoice : { &second, &first })
    {
        SCOPED_TRACE (shownAtChoice == &second ? "another song shown" : "the same song shown");
        context.shownSong = &first;
        ASSERT_TRUE (viewer->performNoteCommand (juce::StandardApplicationCommandIDs::selectAll));
        const auto menu = viewer->createNoteContextMenu (*layer);
        const auto windowsBefore = desktop.getNumComponents();
        viewer->showNoteContextMenu (*layer);
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() > windowsBefore; },
                                                        10000));
        context.shownSong = shownAtChoice;
        ASSERT_TRUE (lyrevale::test::chooseFromOpenMenu (menu, juce::StandardApplicationCommandIDs::del));
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() == windowsBefore; },
                                                        10000));
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        EXPECT_EQ (layer->getNoteEvents()->size(), shownAtChoice == &first ? 0u : 2u);
    }
    context.shownSong = nullptr;
}

TEST_F (NoteEditingViewerTest, ADragStartsAfterThreePixels)
{
    auto* first = note (0);
    const auto press = at (1.5, 60);

    gesture (press, { press.translated (2.0f, 0.0f) }, 0);
    EXPECT_FLOAT_EQ (first->startTime, 1.0f) << "2 pixels: no drag";
    EXPECT_EQ (layer->getSelectedNotes(), std::vector<NoteEvent*> { first }) << "a click selects";
    EXPECT_FALSE (undo.canUndo()) << "and records nothing";

    gesture (press, { press.translated (3.0f, 0.0f), press.translated (50.0f, 0.0f) }, 0);
    EXPECT_FLOAT_EQ (first->startTime, 1.5f);
    EXPECT_FLOAT_EQ (first->endTime, 2.5f);
    EXPECT_EQ (undo.getUndoDescription(), "Move Note");

    ASSERT_TRUE (viewer->performNoteCommand (juce::StandardApplicationCommandIDs::undo));
    EXPECT_FLOAT_EQ (first->startTime, 1.0f);
}

TEST_F (NoteEditingViewerTest, CtrlDragsMoveOnlyInPitch)
{
    auto* first = note (0);
    const auto press = at (1.5, 60);
    // Two semitones up and half a second right, with Ctrl.
    gesture (press, { at (2.0, 62) }, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (first->pitch, 62);
    EXPECT_FLOAT_EQ (first->startTime, 1.0f);
    EXPECT_FLOAT_EQ (first->endTime, 2.0f);
}

TEST_F (NoteEditingViewerTest, EscapeCancelsADragWithoutAnUndoEntry)
{
    auto* first = note (0);
    const auto press = at (1.5, 60);
    gesture (press, { at (2.0, 61) }, 0,
             [&]
             {
                 EXPECT_EQ (first->pitch, 61) << "the drag is live";
                 EXPECT_FALSE (viewer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
                 EXPECT_EQ (first->pitch, 60);
                 // Moving on after Escape changes nothing.
                 viewer->mouseDrag (lyrevale::test::mouseEvent (*viewer, press.translated (90.0f, 0.0f),
                                                                juce::ModifierKeys::leftButtonModifier, press, true));
             });
    EXPECT_EQ (first->pitch, 60);
    EXPECT_FLOAT_EQ (first->startTime, 1.0f);
    EXPECT_FALSE (undo.canUndo());
}

// Escape while the end of a note just added with Alt is being dragged out leaves the note as it was
// added, not a sliver of a millisecond.
TEST_F (NoteEditingViewerTest, EscapeWhileDrawingOutANewNoteKeepsItAsAdded)
{
    const auto press = at (5.0, 70);
    NoteEvent* added = nullptr;
    gesture (press, { at (6.0, 70) }, juce::ModifierKeys::altModifier,
             [&]
             {
                 ASSERT_EQ (layer->getNumSelected(), 1);
                 added = layer->getSelectedNotes().front();
                 EXPECT_NEAR (added->endTime, 6.0f, 0.01f) << "the end follows the pointer";
                 EXPECT_FALSE (viewer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
             });
    ASSERT_NE (added, nullptr);
    ASSERT_EQ (layer->getNoteEvents()->size(), 3);
    EXPECT_EQ (added->pitch, 70);
    EXPECT_FLOAT_EQ (added->startTime, 5.0f);
    EXPECT_NEAR (added->endTime - added->startTime, 0.05f, 0.0001f);
    EXPECT_EQ (undo.getUndoDescription(), "Add Note");
}

TEST_F (NoteEditingViewerTest, VelocityDragsScaleWithTheViewHeight)
{
    struct Case
    {
        int height;
        float dragUp, expected;
    };
    // 250 pixels are the full range in a tall view; 0.45 of the height in a short one.
    const Case cases[] = { { 792, 125.0f, 1.0f }, { 792, 50.0f, 0.7f }, { 200, 45.0f, 1.0f }, { 200, 18.0f, 0.7f } };
    viewer->setVelocityEditing (true);
    for (const auto& c : cases)
    {
        viewer->setSize (1000, c.height);
        viewer->setVisibleArea ({ 0.0, 0.0, 1000.0, 792.0 });
        auto* first = note (0);
        first->velocity = 0.5f;
        const auto press = at (1.5, 60);
        gesture (press, { press.translated (0.0f, -c.dragUp) }, 0);
        EXPECT_NEAR (first->velocity, c.expected, 1.0e-4f) << c.height << " " << c.dragUp;
        EXPECT_EQ (undo.getUndoDescription(), "Adjust Note Volume");
    }
}

TEST_F (NoteEditingViewerTest, ARectangleSelectsTheNotesItTouches)
{
    gesture (at (0.5, 66), { at (3.5, 58) }, 0);
    EXPECT_EQ (layer->getNumSelected(), 2);
    gesture (at (0.5, 66), { at (1.5, 58) }, 0);
    EXPECT_EQ (layer->getSelectedNotes(), std::vector<NoteEvent*> { note (0) });

    // Delete removes the selection as one undoable step.
    EXPECT_TRUE (viewer->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (layer->getNoteEvents()->size(), 1);
    EXPECT_EQ (undo.getUndoDescription(), "Delete Note");
}

// Escape drops a selection rectangle being drawn: moving on does not draw it again, and the release
// neither selects what it would have held nor moves the playhead to where it began.
TEST_F (NoteEditingViewerTest, EscapeDropsASelectionRectangleForTheRestOfTheGesture)
{
    models.transport.setPlayheadTime (9.0, nullptr, true);
    gesture (at (0.5, 66), { at (1.5, 58) }, 0,
             [&]
             {
                 ASSERT_TRUE (layer->isSelectingWithRectangle());
                 EXPECT_FALSE (viewer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
                 EXPECT_FALSE (layer->isSelectingWithRectangle());
                 viewer->mouseDrag (lyrevale::test::mouseEvent (*viewer, at (3.5, 58),
                                                                juce::ModifierKeys::leftButtonModifier, at (0.5, 66), true));
                 EXPECT_FALSE (layer->isSelectingWithRectangle()) << "drawn again";
             });
    EXPECT_FALSE (layer->hasSelection());
    EXPECT_DOUBLE_EQ (models.transport.playheadTime.get(), 9.0);
}

TEST_F (NoteEditingViewerTest, ToolsAndShortcutsGoThroughTheViewer)
{
    EXPECT_TRUE (viewer->keyPressed (juce::KeyPress ('3', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (viewer->getEditTool(), 2);
    EXPECT_EQ (layer->getEditMode(), 2);
    gesture (at (3.5, 64), {}, 0);
    EXPECT_EQ (layer->getNoteEvents()->size(), 1) << "the delete tool removes a clicked note";

    EXPECT_TRUE (viewer->keyPressed (juce::KeyPress ('2', juce::ModifierKeys::commandModifier, 0)));
    gesture (at (1.5, 60), {}, 0);
    EXPECT_EQ (layer->getNoteEvents()->size(), 2) << "the split tool splits a clicked note";

    // Note editing can be switched while a group shows its notes.
    pitch.setLayerVisible (0, ViewableLayer::noteKind, true);
    EXPECT_TRUE (viewer->keyPressed (juce::KeyPress ('e', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (viewer->isNoteEditing());
    EXPECT_FALSE (viewer->keyPressed (juce::KeyPress ('e', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));

    // Another song starts with the smart tool and without velocity editing.
    viewer->setVelocityEditing (true);
    viewer->resetForSong();
    EXPECT_EQ (viewer->getEditTool(), 0);
    EXPECT_FALSE (viewer->isVelocityEditing());
}

TEST_F (NoteEditingViewerTest, DrawsNotesSelectionAndLabelsInPrismAndLights)
{
    AppLookAndFeel lookAndFeel;
    viewer->setLookAndFeel (&lookAndFeel);
    AppTheme theme (false);
    layer->selectNote (note (1), false);
    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        viewer->setVisibleArea ({ 0.0, 396.0, 1000.0, 200.0 });
        const auto image = viewer->createComponentSnapshot (viewer->getLocalBounds());
        lyrevale::test::savePng (image, "Note Layer - " + juce::String (themeName) + ".png");

        const auto plain = at (1.8, 60).toInt(), selected = at (3.8, 64).toInt();
        EXPECT_EQ (image.getPixelAt (plain.x, plain.y).withAlpha (1.0f), layer->getColour()) << themeName;
        EXPECT_EQ (image.getPixelAt (selected.x, selected.y).withAlpha (1.0f), layer->getHighlightColour()) << themeName;
        const auto between = at (2.5, 62).toInt();
        EXPECT_NE (image.getPixelAt (between.x, between.y).withAlpha (1.0f), layer->getColour()) << themeName;
    }
    viewer->setLookAndFeel (nullptr);
}

TEST_F (NoteEditingViewerTest, NotesWrittenStraightIntoTheImageMatchTheFrameworksDrawingInPrismAndLights)
{
    // Notes from a sliver to a bar at fractional places, three on each width, some selected.
    auto list = std::make_shared<NoteEventList>();
    const float widths[] = { 0.004f, 0.03f, 0.055f, 0.06f, 0.0625f, 0.071f, 0.085f, 0.123f, 0.5f, 1.37f };
    for (size_t i = 0; i < std::size (widths); ++i)
        for (int row = 0; row < 3; ++row)
        {
            const auto start = 0.3f + (float) i * 0.95f + (float) row * 0.0137f;
            list->addEvent (55 + row * 3 + (int) (i % 2), 0.2f + 0.35f * (float) row, start, start + widths[i]);
        }
    list->refreshSnapshot();
    layer->setNoteEvents (list);
    for (int i = 0; i < layer->getNoteEvents()->size(); i += 4)
        layer->selectNote (note (i), false);

    AppLookAndFeel lookAndFeel;
    viewer->setLookAndFeel (&lookAndFeel);
    AppTheme theme (false);
    struct Case
    {
        const char* name;
        juce::Rectangle<double> area; // pitch-grid units shown in the 792-pixel height
        bool filled, velocity;
    };
    const Case cases[] = {
        { "rows of 4.4 px", { 0.0, 0.0, 1000.0, 1620.0 }, true, false },
        { "rows of 9 px", { 0.0, 0.0, 1000.0, 792.0 }, true, false },
        { "rows of 18 px, outlined", { 0.0, 300.37, 1000.0, 396.0 }, false, false },
        { "rows of 36 px", { 0.0, 380.61, 1000.0, 200.0 }, true, false },
        { "rows of 36 px, velocities", { 0.0, 380.61, 1000.0, 200.0 }, true, true },
    };
    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        for (const auto& c : cases)
        {
            layer->setFillNotes (c.filled);
            viewer->setVelocityEditing (c.velocity);
            viewer->setVisibleArea (c.area);
            const auto written = viewer->createComponentSnapshot (viewer->getLocalBounds());
            NotePixelWriter::setEnabled (false);
            const auto drawn = viewer->createComponentSnapshot (viewer->getLocalBounds());
            NotePixelWriter::setEnabled (true);
            const auto name = juce::String (themeName) + ", " + c.name;
            lyrevale::test::savePng (written, "Notes written - " + name + ".png");

            // The widest note shows its fill, so the notes are there to compare.
            if (c.filled && !c.velocity)
            {
                const auto middle = at (0.3 + 9 * 0.95 + 0.15, 56).toInt();
                EXPECT_EQ (written.getPixelAt (middle.x, middle.y).withAlpha (1.0f), layer->getColour()) << name;
            }
            // Only anti-aliased corner pixels may step a little apart.
            const auto difference = note_layer_rig::differenceOf (written, drawn);
            EXPECT_LE (difference.largest, 12) << name;
            EXPECT_EQ (difference.beyond16, 0) << name;
        }
    }
    viewer->setVelocityEditing (false);
    viewer->setLookAndFeel (nullptr);
}

TEST_F (NoteEditingViewerTest, DrumHitsKeepAVisibleMarkWhenRowsAreThinInPrismAndLights)
{
    // The whole keyboard in a short viewer, as beside a song's sections: rows under 2 pixels high.
    AppLookAndFeel lookAndFeel;
    viewer->setLookAndFeel (&lookAndFeel);
    AppTheme theme (false);
    viewer->setBounds (0, 0, 1000, 200);
    viewer->setVisibleArea ({ 0.0, 0.0, 1000.0, 972.0 });
    viewer->setNoteEditing (false);
    layer->setDrumLayer (true);
    layer->setNoteEvents (note_layer_rig::makeNotes ({ { 36, 2.0f, 2.01f }, { 42, 5.0f, 5.01f } }));
    ASSERT_LT (std::abs (viewer->yOfRow (9.0) - viewer->yOfRow (0.0)), 2.5) << "thin rows";

    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        const auto image = viewer->createComponentSnapshot (viewer->getLocalBounds());
        lyrevale::test::savePng (image, "Drum hits - " + juce::String (themeName) + ".png");

        for (const auto& [seconds, drum] : { std::pair { 2.0, 36 }, std::pair { 5.0, 42 } })
        {
            const auto hit = at (seconds, drum).toInt();
            int coloured = 0;
            for (int y = hit.y - 8; y <= hit.y + 8; ++y)
                for (int x = hit.x - 2; x <= hit.x + 10; ++x)
                {
                    const auto pixel = image.getPixelAt (x, y).withAlpha (1.0f);
                    const auto near = [&pixel] (juce::Colour c)
                    {
                        return std::abs (pixel.getRed() - c.getRed()) <= 8 && std::abs (pixel.getGreen() - c.getGreen()) <= 8
                               && std::abs (pixel.getBlue() - c.getBlue()) <= 8;
                    };
                    coloured += near (layer->getColour()) ? 1 : 0;
                }
            EXPECT_GE (coloured, 6) << themeName << ", the hit of " << drum << ": its mark in the layer colour";
        }
    }
    viewer->setLookAndFeel (nullptr);
}

TEST_F (NoteEditingViewerTest, RectangleZoomsKeepElevenStepsOfHistory)
{
    const auto ctrlAlt = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;
    const auto start = viewer->getVisibleArea();

    // A Ctrl+Alt click without a history changes nothing.
    gesture ({ 100.0f, 100.0f }, {}, ctrlAlt);
    EXPECT_EQ (viewer->getVisibleArea(), start);

    struct Case
    {
        juce::Point<float> to;
        bool zooms;
    };
    for (auto [to, zooms] : { Case { { 120.0f, 140.0f }, false }, Case { { 121.0f, 121.0f }, true } })
    {
        const auto before = viewer->getZoomHistorySize();
        gesture ({ 100.0f, 100.0f }, { { 103.0f, 103.0f }, to }, ctrlAlt);
        EXPECT_EQ (viewer->getZoomHistorySize(), before + (zooms ? 1 : 0)) << to.toString();
        EXPECT_FALSE (viewer->isZoomRectangleActive());
    }
    // The 21 x 21 rectangle became the view: its rows and its time range.
    EXPECT_EQ (viewer->getVisibleArea().getY(), 100.0);
    EXPECT_EQ (viewer->getVisibleArea().getHeight(), 21.0);
    EXPECT_NEAR (models.viewArea.visibleRange.get().getStart(), 1.0, 1e-6);
    EXPECT_NEAR (models.viewArea.visibleRange.get().getEnd(), 1.21, 1e-6);

    for (int i = 0; i < 11; ++i)
        gesture ({ 100.0f, 100.0f }, { { 500.0f, 600.0f } }, ctrlAlt);
    EXPECT_EQ (viewer->getZoomHistorySize(), SpectrogramViewer::maxZoomHistory);
    EXPECT_EQ (SpectrogramViewer::maxZoomHistory, 11);

    // A Ctrl+Alt click returns to the view before the last zoom, step by step.
    for (int i = 0; i < 11; ++i)
        gesture ({ 300.0f, 300.0f }, {}, ctrlAlt);
    EXPECT_EQ (viewer->getZoomHistorySize(), 0);
    EXPECT_NE (viewer->getVisibleArea(), start) << "the oldest step was dropped";

    // Escape drops a rectangle being drawn; the release then zooms nothing.
    const auto buttons = ctrlAlt | juce::ModifierKeys::leftButtonModifier;
    using lyrevale::test::mouseEvent;
    viewer->mouseDown (mouseEvent (*viewer, { 100.0f, 100.0f }, buttons, { 100.0f, 100.0f }, false));
    viewer->mouseDrag (mouseEvent (*viewer, { 200.0f, 200.0f }, buttons, { 100.0f, 100.0f }, true));
    EXPECT_TRUE (viewer->isZoomRectangleActive());
    EXPECT_TRUE (viewer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (viewer->isZoomRectangleActive());
    viewer->mouseUp (mouseEvent (*viewer, { 200.0f, 200.0f }, buttons, { 100.0f, 100.0f }, true));
    EXPECT_EQ (viewer->getZoomHistorySize(), 0);
}

TEST_F (NoteEditingViewerTest, TheZoomRectangleDarkensTheViewAroundItWithAPaleOutlineAndItsWord)
{
    AppLookAndFeel lookAndFeel;
    viewer->setLookAndFeel (&lookAndFeel);
    AppTheme theme (false);
    const auto buttons = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier
                         | juce::ModifierKeys::leftButtonModifier;
    using lyrevale::test::mouseEvent;
    const juce::Point<float> from { 100.0f, 100.0f };
    const juce::Rectangle<int> rectangle (100, 100, 200, 150);
    const juce::Colour paleBlue (240, 248, 255);

    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        const auto before = viewer->createComponentSnapshot (viewer->getLocalBounds());
        viewer->mouseDown (mouseEvent (*viewer, from, buttons, from, false));
        for (const auto to : { juce::Point<float> { 110.0f, 110.0f }, juce::Point<float> { 300.0f, 250.0f } })
            viewer->mouseDrag (mouseEvent (*viewer, to, buttons, from, true));
        ASSERT_TRUE (viewer->isZoomRectangleActive());
        const auto drawn = viewer->createComponentSnapshot (viewer->getLocalBounds());
        lyrevale::test::savePng (drawn, "Zoom rectangle - " + juce::String (themeName) + ".png");

        // Around it (above, below, left and right) the view is half as bright; inside it as it was.
        for (const auto outside : { juce::Point<int> { 600, 50 }, juce::Point<int> { 200, 700 },
                                    juce::Point<int> { 50, 175 }, juce::Point<int> { 600, 175 } })
        {
            const auto was = before.getPixelAt (outside.x, outside.y), now = drawn.getPixelAt (outside.x, outside.y);
            EXPECT_NEAR (now.getGreen(), was.getGreen() / 2, 2) << themeName << " " << outside.toString();
            EXPECT_NEAR (now.getBlue(), was.getBlue() / 2, 2) << themeName << " " << outside.toString();
        }
        EXPECT_EQ (drawn.getPixelAt (250, 200), before.getPixelAt (250, 200)) << themeName << ": inside";
        for (const auto edge : { juce::Point<int> { 200, rectangle.getY() }, juce::Point<int> { rectangle.getX(), 200 },
                                 juce::Point<int> { 200, rectangle.getBottom() - 1 },
                                 juce::Point<int> { rectangle.getRight() - 1, 200 } })
            EXPECT_EQ (drawn.getPixelAt (edge.x, edge.y), paleBlue) << themeName << " " << edge.toString();

        // "Zoom" in the rectangle's top left corner.
        int written = 0;
        for (int y = rectangle.getY() + 2; y < rectangle.getY() + 22; ++y)
            for (int x = rectangle.getX() + 4; x < rectangle.getX() + 60; ++x)
                written += drawn.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (written, 20) << themeName << ": the word";

        viewer->mouseUp (mouseEvent (*viewer, { 300.0f, 250.0f }, buttons, from, true));
        viewer->undoZoom();
    }
    viewer->setLookAndFeel (nullptr);
}

TEST_F (NoteEditingViewerTest, ShiftCtrlDragsPanVertically)
{
    viewer->setVisibleArea ({ 0.0, 300.0, 1000.0, 396.0 });
    const auto shiftCtrl = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier;
    const auto pressed = at (1.5, 60);
    gesture (pressed, { pressed.translated (0.0f, -100.0f) }, shiftCtrl);
    EXPECT_EQ (viewer->getMouseMode(), SpectrogramViewer::panMode);
    EXPECT_EQ (viewer->getVisibleArea().getY(), 350.0) << "100 pixels are 50 rows";
    EXPECT_EQ (note (0)->pitch, 60) << "the note under the press stays";
}

// With the notes shown transposed (the song played in another key) a note sounds as it is shown,
// when it is pressed and while it is dragged to another row.
TEST_F (NoteEditingViewerTest, ATransposedNoteSoundsAsItIsShownWhileDragged)
{
    viewer->setTransposition (2);
    auto& keys = models.pianoBar.keyboardState;
    gesture (at (1.5, 62), { at (1.5, 64) }, juce::ModifierKeys::commandModifier,
             [&]
             {
                 ASSERT_EQ (note (0)->pitch, 62) << "two rows up";
                 EXPECT_TRUE (keys.isNoteOn (1, 64)) << "the row the note is shown on";
                 EXPECT_FALSE (keys.isNoteOn (1, 62));
             });
    EXPECT_EQ (note (0)->pitch, 62);
}

TEST_F (NoteEditingViewerTest, AutoFitShowsTheActiveNotesRows)
{
    struct Case
    {
        std::initializer_list<std::tuple<int, float, float>> notes;
        int transposition;
        double top, height;
    };
    // Note 60 alone: rows 423 to 450 widened to a tenth of the grid, 396.9 rounded to 397.
    for (const auto& c : { Case { { { 60, 1.0f, 2.0f } }, 0, 397.0, 79.0 },
                           Case { { { 60, 1.0f, 2.0f }, { 64, 3.0f, 4.0f } }, 0, 379.0, 79.0 },
                           Case { { { 40, 1.0f, 2.0f }, { 80, 3.0f, 4.0f } }, 0, 243.0, 387.0 },
                           Case { { { 40, 1.0f, 2.0f }, { 80, 3.0f, 4.0f } }, 12, 135.0, 387.0 } })
    {
        viewer->setTransposition (c.transposition);
        viewer->setVisibleArea ({ 0.0, 0.0, 1000.0, 792.0 });
        layer = viewer->showNotes ("All", note_layer_rig::makeNotes (c.notes));
        juce::ApplicationCommandInfo info (0x302225);
        viewer->getNoteCommandInfo (0x302225, info);
        EXPECT_EQ (info.shortName, "Auto-Fit MIDI Notes");
        EXPECT_EQ (info.categoryName, "View");
        EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);

        // The scrollbar's "A" button runs the command.
        viewer->getZoomScrollbar().getFitButton().onClick();
        EXPECT_EQ (viewer->getVisibleArea().getY(), c.top);
        EXPECT_EQ (viewer->getVisibleArea().getHeight(), c.height);
        EXPECT_NEAR (models.viewArea.visibleRange.get().getStart(), 0.0, 1e-9) << "the time range stays";
    }
}

TEST_F (NoteEditingViewerTest, TooltipNamesTheNoteUnderTheMouse)
{
    const auto moveTo = [this] (juce::Point<float> point)
    { viewer->mouseMove (lyrevale::test::mouseEvent (*viewer, point, 0, point, false)); };

    moveTo (at (1.5, 60));
    EXPECT_EQ (viewer->getTooltip(), "C4 (midi=60)");
    viewer->setVisibleArea ({ 0.0, 9.0, 1000.0, 396.0 });
    moveTo ({ 100.0f, -30.0f });
    EXPECT_EQ (viewer->getTooltip(), "") << "above the grid";

    viewer->setVisibleArea ({ 0.0, 0.0, 1000.0, 792.0 });
    layer->setDrumLayer (true);
    moveTo (at (1.5, 42));
    EXPECT_EQ (viewer->getTooltip(), "Clsd HH (midi=42)");
    moveTo (at (1.5, 60));
    EXPECT_EQ (viewer->getTooltip(), "C4 (midi=60)") << "not a drum row";
}

TEST_F (NoteEditingViewerTest, RegeneratingNotesAsksFirst)
{
    juce::ApplicationCommandInfo info (0x302210);
    viewer->getNoteCommandInfo (0x302210, info);
    EXPECT_EQ (info.shortName, "Regenerate MIDI Notes");
    EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);

    EXPECT_TRUE (viewer->performNoteCommand (0x302210));
    const auto questions = context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::asyncQuestion);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Are you sure you want to generate Notes for 'All'?")
        << "the group of the notes shown";
    EXPECT_EQ (questions[0].message,
               "Clicking YES you will lose any edits you have made and replace all notes with re-analyzed values.");
    EXPECT_EQ (questions[0].buttons, juce::StringArray ({ "Yes", "No" }));
    EXPECT_TRUE (context.dialogs.answerPending (false));
    EXPECT_EQ (layer->getNoteEvents()->size(), 2) << "No keeps the notes";
}

// The MIDI export's track box makes any group the edited one, also one whose notes are hidden: the
// notes shown stay the active ones, and they are the notes that Regenerate replaces.
TEST_F (NoteEditingViewerTest, RegeneratingNotesAsksForTheActiveNotesGroupWhenAHiddenGroupIsTheEditedOne)
{
    juce::ValueTree song ("PitchViewer");
    for (const auto* name : { "Vocals", "Bass" })
    {
        juce::ValueTree group ("PitchGroup");
        group.setProperty ("GroupName", name, nullptr);
        song.appendChild (group, nullptr);
    }
    pitch.restoreFromSong (song);
    layer = viewer->showNotes ("Vocals", note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f } }));
    pitch.setEditingInstrument ("Bass");
    ASSERT_EQ (viewer->getActiveNoteLayer(), layer) << "the shown notes stay the active ones";

    EXPECT_TRUE (viewer->performNoteCommand (0x302210));
    const auto questions = context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::asyncQuestion);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Are you sure you want to generate Notes for 'Vocals'?");
    EXPECT_TRUE (context.dialogs.answerPending (false));
}

// A group's algorithm switched between "drums" and a pitched one brings results of the other kind:
// the notes shown take their kind with them, as a layer made for them would.
TEST_F (NoteEditingViewerTest, NewResultsOfTheOtherKindSwitchTheShownNotesBetweenDrumHitsAndPitchedNotes)
{
    viewer->setEditTool (1);
    ASSERT_FALSE (layer->isDrumLayer());
    ASSERT_EQ (viewer->getEditTool(), 1) << "the split tool on pitched notes";

    // The keyboard beside the viewer: over drum hits the rows of no drum are grey, B7 is a white key.
    PianoVertical keyboard (viewer.get(), pitch, models.pianoBar.keyboardState);
    keyboard.setBounds (0, 0, 80, 792);
    const auto b7Row = [&]
    {
        viewer->setVisibleArea ({ 0.0, 0.0, 1000.0, 792.0 }); // new notes are fitted into view
        const auto image = keyboard.createComponentSnapshot (keyboard.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (20, (int) viewer->yOfRow ((108 - 107) * 9.0 + 4.5));
    };
    ASSERT_EQ (b7Row(), juce::Colours::white);

    const struct
    {
        bool drums;
        const char* what;
    } steps[] = { { true, "drum hits" }, { false, "pitched notes again" } };
    for (const auto& step : steps)
    {
        auto results = std::make_shared<AAudioToPitch::OutputResults>();
        results->isDrum = step.drums;
        results->notes = note_layer_rig::makeNotes ({ { step.drums ? 38 : 62, 1.0f, 1.1f } });
        pitch.setResults ("All", results);
        viewer->groupResultsReady ("All", true, false);

        EXPECT_EQ (viewer->getActiveNoteLayer(), layer) << step.what;
        EXPECT_EQ (layer->getNoteEvents(), results->notes) << step.what;
        EXPECT_EQ (layer->isDrumLayer(), step.drums) << step.what;
        juce::ApplicationCommandInfo split (0x302214);
        viewer->getNoteCommandInfo (0x302214, split);
        EXPECT_EQ ((split.flags & juce::ApplicationCommandInfo::isDisabled) != 0, step.drums) << step.what;
        EXPECT_EQ (b7Row(), step.drums ? juce::Colour (0xffd3d3d3) : juce::Colours::white) << step.what;
    }
    EXPECT_EQ (viewer->getEditTool(), 0) << "drum hits took the split tool away";
}

// The keyboard beside the viewer names the drums of the active note layer: it is drawn again when
// the layer that decides its keys is hidden or shown, or its notes change kind.
TEST_F (NoteEditingViewerTest, TheSideKeyboardIsDrawnAgainWhenTheActiveNotesChangeBetweenDrumHitsAndNotes)
{
    layer->setDrumLayer (true);
    juce::Component container;
    container.setBounds (0, 0, 160, 792);
    SpectrogramHeader header (viewer.get(), true, false);
    header.installKeyboard (std::make_unique<PianoVertical> (viewer.get(), pitch, models.pianoBar.keyboardState));
    header.setBounds (container.getLocalBounds());
    container.addAndMakeVisible (header);
    container.setVisible (true);
    viewer->SetHeader (&header);
    auto& recorder = lyrevale::test::RepaintRecorder::attachTo (container);

    for (const auto shown : { false, true })
    {
        recorder.clear();
        if (shown)
            viewer->ShowLayer (layer->getName());
        else
            viewer->hideLayer (layer->getName());
        ASSERT_EQ (viewer->getActiveNoteLayer() != nullptr, shown);
        EXPECT_TRUE (recorder.getBounds().contains (header.getKeyboard().getBounds()))
            << (shown ? "shown: drum names" : "hidden: note names again");
    }

    // Pitched results for the group (its algorithm no longer "drums"): note names again.
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = note_layer_rig::makeNotes ({ { 62, 1.0f, 1.1f } });
    pitch.setResults ("All", results);
    recorder.clear();
    viewer->groupResultsReady ("All", true, false);
    ASSERT_FALSE (layer->isDrumLayer());
    EXPECT_TRUE (recorder.getBounds().contains (header.getKeyboard().getBounds())) << "pitched results";
    viewer->SetHeader (nullptr);
}

// A transcription that ends (or a MIDI file imported) brings notes that may lie outside the rows
// shown: the view fits them, as "Auto-Fit MIDI Notes" does, so that they are seen at once.
TEST_F (NoteEditingViewerTest, NewResultsOfTheEditedNotesAreFittedIntoView)
{
    viewer->setVisibleArea ({ 0.0, 0.0, 1000.0, 200.0 });
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f }, { 60, 3.0f, 4.0f } });
    pitch.setResults ("All", results);
    viewer->groupResultsReady ("All", true, false);

    ASSERT_EQ (viewer->getActiveNoteLayer(), layer);
    EXPECT_EQ (viewer->getVisibleArea().getY(), 397.0) << "rows 397 to 476 around C4";
    EXPECT_EQ (viewer->getVisibleArea().getBottom(), 476.0);
    EXPECT_EQ (pitch.getVisibleArea(), viewer->getVisibleArea()) << "and kept in the song";

    // Results of a group whose notes are hidden leave the view as it is.
    viewer->setVisibleArea ({ 0.0, 0.0, 1000.0, 200.0 });
    viewer->groupResultsReady ("All", false, false);
    EXPECT_EQ (viewer->getVisibleArea().getY(), 0.0);
    EXPECT_EQ (viewer->getVisibleArea().getHeight(), 200.0);
}

TEST_F (NoteEditingViewerTest, SectionCommandsCopyAndPasteTheSectionAtTheMouse)
{
    // Sections on the song's bars; a note of 67 in the lower-case "chorus".
    juce::ValueTree list (IDs::SectionTimings);
    for (auto [start, end, label] : { std::tuple { 0.0f, 1.0f, "Chorus" }, std::tuple { 1.0f, 3.0f, "Verse" },
                                      std::tuple { 3.0f, 5.0f, "Chorus" }, std::tuple { 5.0f, 7.0f, "chorus" },
                                      std::tuple { 7.0f, 9.0f, "Verse" } })
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, start, nullptr);
        marker.setProperty (IDs::endTime, end, nullptr);
        marker.setProperty (IDs::markerText, label, nullptr);
        list.appendChild (marker, nullptr);
    }
    models.sections.setSections (list, nullptr);
    NoteEvent extra;
    extra.pitch = 67;
    extra.velocity = 0.5f;
    extra.startTime = 5.5f;
    extra.endTime = 6.0f;
    layer->addNote (extra);
    undo.clearUndoHistory();
    viewer->setNoteEditing (false); // the section commands act without note editing

    const auto runAt = [this] (double seconds, juce::CommandID id)
    {
        layer->setLastMousePosition (at (seconds, 60));
        return viewer->performNoteCommand (id);
    };
    const auto pitchesIn = [this] (double from, double to)
    {
        std::vector<int> pitches;
        for (const auto& n : layer->getNoteEvents()->events)
            if (n->startTime >= from && n->startTime < to)
                pitches.push_back (n->pitch);
        return pitches;
    };

    // An empty "Chorus" clears its namesake, not the lower-case one, as one undo step.
    EXPECT_TRUE (runAt (0.5, 0x302219));
    EXPECT_EQ (pitchesIn (3.0, 5.0), std::vector<int> {});
    EXPECT_EQ (pitchesIn (5.0, 7.0), std::vector<int> { 67 });
    EXPECT_EQ (undo.getUndoDescription(), "Copy MIDI Notes to All Named Sections");
    undo.undo();
    EXPECT_EQ (pitchesIn (3.0, 5.0), std::vector<int> { 64 });

    // A "Verse" goes to the other "Verse"; the source keeps its note.
    EXPECT_TRUE (runAt (2.0, 0x302219));
    EXPECT_EQ (pitchesIn (1.0, 3.0), std::vector<int> { 60 });
    EXPECT_EQ (pitchesIn (7.0, 9.0), std::vector<int> { 60 });

    // Copy in one section, paste over another.
    EXPECT_TRUE (runAt (2.0, 0x302218));
    EXPECT_EQ (layer->getClipboardKind(), 1);
    juce::ApplicationCommandInfo info (0x302220);
    viewer->getNoteCommandInfo (0x302220, info);
    EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_TRUE (runAt (6.0, 0x302220));
    EXPECT_EQ (pitchesIn (5.0, 7.0), std::vector<int> { 60 });
    EXPECT_EQ (undo.getUndoDescription(), "Paste MIDI Notes to Section");
    EXPECT_EQ (layer->getNumSelected(), 1);

    // Without a sub-section there the sub-section commands do nothing.
    const auto notes = layer->getNoteEvents()->size();
    EXPECT_TRUE (runAt (6.0, 0x302223));
    EXPECT_EQ (layer->getNoteEvents()->size(), notes);
}

TEST_F (NoteEditingViewerTest, LongTasksShowGaugesWhileTheyRun)
{
    auto stems = std::make_shared<ProgressMonitorTask> ("Loading Stem bass");
    auto separation = std::make_shared<ProgressMonitorTask> ("Separate Tracks: song");
    auto key = std::make_shared<ProgressMonitorTask> ("Detecting Key");
    for (const auto& task : { stems, separation, key })
        viewer->taskAdded (task);
    EXPECT_EQ (viewer->getNumGauges(), 2);

    struct Case
    {
        std::string task;
        juce::String title;
        bool stops;
    };
    for (const auto& [task, title, stops] : { Case { "Loading Stem bass", "Loading Stems", false },
                                              Case { "Separate Tracks: song", "Separating Tracks", true } })
    {
        auto* gauge = viewer->getGauge (task);
        ASSERT_NE (gauge, nullptr) << task;
        EXPECT_EQ (gauge->getTitleLabel().getText(), title);
        EXPECT_EQ (gauge->getAbortButton().isVisible(), stops) << task;
        EXPECT_EQ (gauge->getParentComponent(), viewer.get());
        EXPECT_EQ (gauge->getPosition(), juce::Point<int> (1, 2));
    }

    viewer->taskRemoved (stems);
    EXPECT_EQ (viewer->getGauge ("Loading Stem bass"), nullptr);
    EXPECT_EQ (viewer->getNumGauges(), 1);
}

TEST_F (NoteEditingViewerTest, ALoadOfTheSongLeftEndingLateLeavesTheNextLoadsGauge)
{
    // The stems of the song left are still being read when those of the next song start loading.
    const auto left = std::make_shared<ProgressMonitorTask> ("Loading Stems");
    const auto next = std::make_shared<ProgressMonitorTask> ("Loading Stems");
    viewer->taskAdded (left);
    viewer->taskAdded (next);
    ASSERT_NE (viewer->getGauge ("Loading Stems"), nullptr);
    EXPECT_EQ (viewer->getGauge ("Loading Stems")->getTask(), next);

    viewer->taskRemoved (left);
    auto* gauge = viewer->getGauge ("Loading Stems");
    ASSERT_NE (gauge, nullptr) << "the next song's stems still load";
    EXPECT_EQ (gauge->getTask(), next);
    EXPECT_EQ (gauge->getParentComponent(), viewer.get());

    viewer->taskRemoved (next);
    EXPECT_EQ (viewer->getNumGauges(), 0);
}

TEST_F (NoteEditingViewerTest, TheWheelZoomsTheOtherWayWhenReversed)
{
    viewer->addToDesktop (0);
    viewer->setVisible (true);
    ASSERT_TRUE (viewer->isShowing());
    models.viewArea.mouseWheelAction = MouseWheelAction::zoom;
    auto& settings = context.getAppSettings()->appSettings;

    for (const auto reversed : { false, true })
    {
        settings.setProperty (IDs::ReverseMouseWheel, reversed, nullptr);
        models.viewArea.setVisibleRange ({ 0.0, 10.0 });
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.5f;
        const auto point = juce::Point<float> (500.0f, 400.0f);
        viewer->mouseWheelMove (lyrevale::test::mouseEvent (*viewer, point, 0, point, false), wheel);
        const auto length = models.viewArea.visibleRange.get().getLength();
        if (reversed)
            EXPECT_GT (length, 10.0) << "a step up zooms out";
        else
            EXPECT_LT (length, 10.0) << "a step up zooms in";
    }
    viewer->removeFromDesktop();
}

TEST_F (NoteEditingViewerTest, TheSideKeyboardFollowsTheEditedLayer)
{
    PianoVertical keyboard (viewer.get(), pitch, models.pianoBar.keyboardState);
    keyboard.setBounds (0, 0, 80, 792);
    const auto press = [&] (int pitchOfRow, int modifiers)
    {
        const juce::Point<float> point (40.0f, (float) viewer->yOfRow ((108 - pitchOfRow) * 9.0 + 4.5));
        const auto buttons = modifiers | juce::ModifierKeys::leftButtonModifier;
        keyboard.mouseDown (lyrevale::test::mouseEvent (keyboard, point, buttons, point, false));
        keyboard.mouseUp (lyrevale::test::mouseEvent (keyboard, point, buttons, point, false));
    };

    // The keys carry drum names while the edited layer is a drum layer.
    EXPECT_FALSE (keyboard.isDrumMode());
    layer->setDrumLayer (true);
    EXPECT_TRUE (keyboard.isDrumMode());
    layer->setDrumLayer (false);

    // Shift-click selects the notes of the key's row, and sounds nothing.
    press (64, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (layer->getSelectedNotes(), std::vector<NoteEvent*> { note (1) });
    EXPECT_EQ (keyboard.getSoundingKey(), -99);
    layer->deselectAll();
    viewer->setNoteEditing (false);
    press (60, juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (layer->hasSelection()) << "only an editable layer's row is selected";

    // A new profile of a group that shows nothing gives it its bar.
    InstrumentProfile bass;
    bass.decoding.lowestPitch = 28, bass.decoding.highestPitch = 90;
    pitch.addInstrumentProfile ("bass", bass);
    ASSERT_TRUE (keyboard.getRangeList().empty());
    pitch.setGroupProfile (0, "bass");
    ASSERT_EQ (keyboard.getRangeList().size(), 1u);
    EXPECT_EQ (keyboard.getRangeList()[0]->decoding.highestPitch, 90);

    // Shift+Alt on the wheel over the keys zooms the viewer vertically; the wheel alone does nothing.
    viewer->addToDesktop (0);
    viewer->setVisible (true);
    ASSERT_TRUE (viewer->isShowing());
    viewer->setVisibleArea ({ 0.0, 200.0, 1000.0, 396.0 });
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    const juce::Point<float> point (40.0f, 400.0f);
    keyboard.mouseWheelMove (lyrevale::test::mouseEvent (keyboard, point, 0, point, false), wheel);
    EXPECT_EQ (viewer->getVisibleArea().getHeight(), 396.0);
    keyboard.mouseWheelMove (
        lyrevale::test::mouseEvent (keyboard, point, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier,
                                    point, false),
        wheel);
    EXPECT_NE (viewer->getVisibleArea().getHeight(), 396.0);
    viewer->removeFromDesktop();
}

TEST_F (NoteEditingViewerTest, ClaimsTheTwentyFourNoteEditorIdsEachWithItsName)
{
    // The main content lists and registers every id the viewer claims, so none may be nameless.
    int claimed = 0;
    for (juce::CommandID id = 0x302200; id <= 0x302225; ++id)
        if (viewer->isNoteEditorCommand (id))
        {
            ++claimed;
            juce::ApplicationCommandInfo info (id);
            viewer->getNoteCommandInfo (id, info);
            EXPECT_TRUE (info.shortName.isNotEmpty()) << juce::String::toHexString (id);
        }
    EXPECT_EQ (claimed, 24);
    for (juce::CommandID unused : { 0x302203, 0x302204, 0x30220a, 0x30220f, 0x30221a, 0x30221f })
        EXPECT_FALSE (viewer->isNoteEditorCommand (unused)) << juce::String::toHexString (unused);
}

TEST_F (NoteEditingViewerTest, TheEditMenusClipboardCommandsReachTheShownNotes)
{
    namespace IDs = juce::StandardApplicationCommandIDs;
    const juce::CommandID clipboard[] { IDs::del, IDs::cut, IDs::copy, IDs::paste, IDs::selectAll };
    for (auto id : clipboard)
        EXPECT_FALSE (viewer->isNoteEditorCommand (id)) << "off screen: " << id;

    viewer->addToDesktop (0);
    viewer->setVisible (true);
    ASSERT_TRUE (viewer->isShowing());
    for (auto id : clipboard)
        EXPECT_TRUE (viewer->isNoteEditorCommand (id)) << id;
    for (auto id : { IDs::undo, IDs::redo, IDs::deselectAll })
        EXPECT_FALSE (viewer->isNoteEditorCommand (id)) << "the song's own: " << id;

    // Select All, Copy and Paste as the Edit menu runs them: the notes are copied and pasted.
    juce::ApplicationCommandInfo info (IDs::copy);
    viewer->getNoteCommandInfo (IDs::copy, info);
    EXPECT_NE (info.flags & juce::ApplicationCommandInfo::isDisabled, 0) << "nothing selected";
    ASSERT_TRUE (viewer->performNoteCommand (IDs::selectAll));
    ASSERT_TRUE (viewer->performNoteCommand (IDs::copy));
    models.transport.setPlayheadTime (20.0, nullptr, true);
    ASSERT_TRUE (viewer->performNoteCommand (IDs::paste));
    EXPECT_EQ (layer->getNoteEvents()->size(), 4);

    viewer->hideLayer ("All:midi");
    EXPECT_FALSE (viewer->isNoteEditorCommand (IDs::copy)) << "no active note layer";
    viewer->removeFromDesktop();
}

TEST_F (NoteEditingViewerTest, TheCursorShowsWhichGestureAPressWouldStart)
{
    const auto moveWith = [this] (int modifiers)
    {
        const auto point = at (5.0, 70); // empty space
        viewer->mouseMove (lyrevale::test::mouseEvent (*viewer, point, modifiers, point, false));
        return viewer->getMouseCursor();
    };
    using Mods = juce::ModifierKeys;
    EXPECT_EQ (moveWith (Mods::shiftModifier | Mods::commandModifier), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor))
        << "Shift+Ctrl pans";
    EXPECT_EQ (moveWith (Mods::middleButtonModifier), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor))
        << "so does the middle button";
    EXPECT_EQ (moveWith (Mods::commandModifier | Mods::altModifier), viewer->getZoomCursor()) << "Ctrl+Alt zooms";
    EXPECT_NE (viewer->getZoomCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (moveWith (0), juce::MouseCursor (juce::MouseCursor::NormalCursor)) << "the note layer's own over empty space";
}

TEST_F (NoteEditingViewerTest, TheMidiPlaySwitchOfAGroupTurnsItsShownNotesPlaybackOnAndOff)
{
    MultiMidiTrackPlayer player;
    context.store.add (player);
    {
        SpectrogramViewer withPlayer (models.transport, pitch, models.viewArea, models.pianoBar.keyboardState);
        withPlayer.setNoteUndoManager (&undo);
        auto notes = withPlayer.showNotes ("All", note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f } }));
        ASSERT_NE (notes, nullptr);
        ASSERT_FALSE (notes->isMidiPlaybackEnabled());

        // The group panel's MIDI play switch, once the notes are on screen.
        PitchViewerGroups groups (pitch, models.stems, models.dsp);
        groups.playMidiChanged ("All", true);
        EXPECT_TRUE ((bool) pitch.getState().getChild (0)[IDs::PlayMidi]);
        EXPECT_TRUE (notes->isMidiPlaybackEnabled()) << "the notes are heard";
        groups.playMidiChanged ("All", false);
        EXPECT_FALSE ((bool) pitch.getState().getChild (0)[IDs::PlayMidi]);
        EXPECT_FALSE (notes->isMidiPlaybackEnabled()) << "and silenced again";
    }
    player.dropAllTracks();
    context.store.UnregisterDataModel (MultiMidiTrackPlayer::storeName);
}

TEST_F (NoteEditingViewerTest, AGroupsNewSensitivityReachesItsShownNotes)
{
    // The group's results: a weak note and a strong one, both shown at the lowest threshold.
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f }, { 64, 3.0f, 4.0f } });
    results->notes->events[0]->onsetProbability = 0.3f;
    results->notes->events[1]->onsetProbability = 0.9f;
    results->amplitudeThreshold = 0.1f;
    pitch.setResults ("All", results);
    layer = viewer->showNotes ("All", results->notes);
    ASSERT_TRUE (viewer->performNoteCommand (juce::StandardApplicationCommandIDs::selectAll));
    ASSERT_EQ (layer->getSelectedNotes().size(), 2u);

    // A higher sensitivity threshold hides the weak note: it does not stay selected, so no edit can
    // reach a note that is no longer shown.
    pitch.setNoteStart (0, 0.5f);
    EXPECT_EQ (layer->getNoteEvents()->size(), 1);
    EXPECT_FALSE (layer->hasSelection());
}

TEST_F (NoteEditingViewerTest, NewLabelColoursRecolourTheShownLayers)
{
    auto labels = std::make_shared<MarkerLabelSet> (juce::ValueTree ("MarkerLabelSet"));
    PitchDataModel::Connections connections;
    connections.labels = labels;
    pitch.connectModels (connections);
    const auto shown = layer->getColour(); // as the group's colour made the layer
    layer->setColour (juce::Colours::darkblue);
    ASSERT_NE (layer->getColour(), shown);

    labels->notifyChanged();
    EXPECT_EQ (layer->getColour(), shown) << "the notes take their group's colour from the scheme again";
    pitch.disconnectModels();
}

TEST_F (NoteEditingViewerTest, NotesShowTheirPitchBendsAsTheirGroupSays)
{
    pitch.getState().getChild (0).setProperty (IDs::ShowPitchbends, true, nullptr);
    SpectrogramViewer fresh (models.transport, pitch, models.viewArea, models.pianoBar.keyboardState);
    auto shown = fresh.showNotes ("All", note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f } }));
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (shown->getShowPitchBends()) << "a new layer follows the group's setting";

    // A profile without pitch bends switches them off on the shown notes.
    InstrumentProfile plain;
    plain.decoding.withPitchBends = false;
    pitch.addInstrumentProfile ("plain", plain);
    pitch.setGroupProfile (0, "plain");
    EXPECT_FALSE ((bool) pitch.getState().getChild (0)[IDs::ShowPitchbends]);
    EXPECT_FALSE (shown->getShowPitchBends());
}

// Note labels are spelled as the song key spells its notes, as the note under the mouse is named:
// B flat in F major, A sharp in G major.
TEST_F (NoteEditingViewerTest, NoteLabelsAreSpelledInTheSongKey)
{
    AppLookAndFeel lookAndFeel;
    viewer->setLookAndFeel (&lookAndFeel);
    layer->setNoteEvents (note_layer_rig::makeNotes ({ { 70, 1.0f, 2.0f } }));
    viewer->setNoteEditing (false);
    viewer->setVisibleArea ({ 0.0, 300.0, 1000.0, 200.0 });

    const auto labelIn = [this] (const juce::String& key) {
        models.chords.changeKey (key, true, false, nullptr);
        const auto moveTo = at (1.5, 70);
        viewer->mouseMove (lyrevale::test::mouseEvent (*viewer, moveTo, 0, moveTo, false));
        const auto image = viewer->createComponentSnapshot (viewer->getLocalBounds());
        lyrevale::test::savePng (image, "Note Layer - label in " + key + ".png");
        const auto corner = at (1.0, 70).toInt();
        return std::make_pair (image.getClippedImage ({ corner.x, corner.y - 5, 100, 10 }).createCopy(),
                               viewer->getTooltip());
    };

    const auto [inF, tooltipInF] = labelIn ("F");
    const auto [inG, tooltipInG] = labelIn ("G");
    const auto [inE, tooltipInE] = labelIn ("E");
    EXPECT_EQ (tooltipInF, "Bb4 (midi=70)");
    EXPECT_EQ (tooltipInG, "A#4 (midi=70)");

    const auto samePixels = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_FALSE (samePixels (inF, inG)) << "the label reads the same in F and in G major";
    EXPECT_TRUE (samePixels (inG, inE)) << "G and E major both spell with sharps";
    viewer->setLookAndFeel (nullptr);
}

// A new song key redraws the viewer, so the note labels take its spelling at once.
TEST_F (NoteEditingViewerTest, ANewSongKeyRedrawsTheNoteLabels)
{
    viewer->setVisible (true);
    models.chords.changeKey ("F", true, false, nullptr);
    auto& recorder = lyrevale::test::RepaintRecorder::attachTo (*viewer);

    recorder.clear();
    models.chords.changeKey ("G", true, false, nullptr);
    EXPECT_TRUE (recorder.getBounds().contains (viewer->getLocalBounds())) << "the labels keep the old key's names";
}

// The notes of a group live in its caches, which only a save of the song writes: an edit marks the
// song changed and the notes unsaved, so that closing the song asks and saving it writes them.
TEST_F (NoteEditingViewerTest, ANoteEditMarksTheSongChanged)
{
    SongDocument song (models.audio);
    const auto results = showTheSongsNotes (song);
    results->notesSaved = true;
    song.setChangedFlag (false);

    gesture (at (1.5, 60), { at (2.0, 62) }, 0);
    ASSERT_EQ (note (0)->pitch, 62);
    EXPECT_TRUE (song.hasChangedSinceSaved());
    EXPECT_FALSE (results->notesSaved);
    EXPECT_TRUE ((bool) pitch.getState().getChild (0)[IDs::NotesEdited]);

    // Notes shown from elsewhere are not the song's: editing them changes nothing of it.
    song.setChangedFlag (false);
    layer->setNoteEvents (note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f } }));
    gesture (at (1.5, 60), { at (2.0, 62) }, 0);
    ASSERT_EQ (note (0)->pitch, 62);
    EXPECT_FALSE (song.hasChangedSinceSaved());

    context.shownSong = nullptr;
}

// The piano bar lights the notes under the playhead; an edit there moves the lit key with the note,
// while the playhead stands as well as after an undo.
TEST_F (NoteEditingViewerTest, ANoteEditedUnderTheStandingPlayheadMovesItsKeyOnThePianoBar)
{
    SongDocument song (models.audio);
    showTheSongsNotes (song);
    PitchPianoSource keys (pitch, models.pianoBar);
    pitch.setLayerVisible (0, 2, true);
    models.pianoBar.setShown (true);
    models.transport.setPlayheadTime (1.5, nullptr, false);

    const auto lit = [this]
    {
        juce::StringArray notes;
        for (int n = 0; n < 128; ++n)
            if (!models.pianoBar.keyColours[(size_t) n].isTransparent())
                notes.add (juce::String (n));
        return notes.joinIntoString (" ");
    };
    ASSERT_EQ (lit(), "60");

    gesture (at (1.5, 60), { at (2.0, 62) }, 0);
    ASSERT_EQ (note (0)->pitch, 62);
    EXPECT_EQ (lit(), "62") << "moved";
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (lit(), "60") << "undone";

    models.pianoBar.setShown (false);
    context.shownSong = nullptr;
}

// An undo or redo of a note edit changes the notes as the edit did: their caches no longer hold
// them, and the song has changed. So it is with the song's own undo (the Edit menu, or Ctrl+Z in
// the main window).
TEST_F (NoteEditingViewerTest, UndoAndRedoOfNoteEditsMarkTheSongAndItsNotesChanged)
{
    SongDocument song (models.audio);
    const auto results = showTheSongsNotes (song);
    auto* first = note (0);
    gesture (at (1.5, 60), { at (2.0, 62) }, 0);
    ASSERT_EQ (first->pitch, 62);

    const std::vector<std::pair<const char*, std::function<bool()>>> steps {
        { "the note editor's undo", [&] { return viewer->performNoteCommand (juce::StandardApplicationCommandIDs::undo); } },
        { "the note editor's redo", [&] { return viewer->performNoteCommand (juce::StandardApplicationCommandIDs::redo); } },
        { "the song's undo", [&] { return undo.undo(); } },
        { "the song's redo", [&] { return undo.redo(); } },
    };
    for (const auto& [step, run] : steps)
    {
        const auto pitchBefore = first->pitch;
        results->notesSaved = true; // as a save leaves them
        song.setChangedFlag (false);
        ASSERT_TRUE (run()) << step;
        ASSERT_NE (first->pitch, pitchBefore) << step;
        EXPECT_TRUE (song.hasChangedSinceSaved()) << step;
        EXPECT_FALSE (results->notesSaved) << step;
    }

    context.shownSong = nullptr;
}

// A command that reaches the note editor while notes are being dragged (a key typed with the mouse
// button held: Select All, Paste, Delete through the key mappings) ends the drag first, the notes
// back where it found them, as Escape does; the rest of the gesture changes nothing. It never
// works on notes half-way through a move, nor moves notes that the drag did not grab.
TEST_F (NoteEditingViewerTest, ACommandDuringADragEndsItFirst)
{
    const std::vector<std::pair<const char*, std::function<void()>>> commands {
        { "Ctrl+A", [&] { viewer->keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a')); } },
        { "Paste", [&] { viewer->performNoteCommand (juce::StandardApplicationCommandIDs::paste); } },
        { "Delete", [&] { viewer->performNoteCommand (juce::StandardApplicationCommandIDs::del); } },
    };
    for (const auto& [name, command] : commands)
    {
        layer->setNoteEvents (note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f }, { 64, 3.0f, 4.0f } }));
        auto* first = note (0);
        auto* second = note (1);
        viewer->getNoteClipboard() = { *first };
        models.transport.setPlayheadTime (0.5, nullptr, true);
        undo.clearUndoHistory();

        gesture (at (3.5, 64), { at (4.0, 66) }, 0,
                 [&]
                 {
                     ASSERT_EQ (second->pitch, 66) << name << ": the drag is live";
                     command();
                     EXPECT_FALSE (layer->isDragging()) << name;
                     viewer->mouseDrag (lyrevale::test::mouseEvent (*viewer, at (5.0, 67),
                                                                    juce::ModifierKeys::leftButtonModifier,
                                                                    at (3.5, 64), true));
                 });

        const auto& events = layer->getNoteEvents()->events;
        for (const auto& event : events)
            EXPECT_TRUE ((event->pitch == 60 && event->startTime == (event.get() == first ? 1.0f : 0.5f))
                         || (event->pitch == 64 && event->startTime == 3.0f))
                << name << ": a note at " << event->startTime << " s on " << event->pitch;
        const auto inList = [&] (const NoteEvent* n)
        {
            return std::any_of (events.begin(), events.end(), [n] (const auto& e) { return e.get() == n; });
        };
        if (inList (first))
        {
            EXPECT_FLOAT_EQ (first->startTime, 1.0f) << name;
        }
        if (inList (second))
        {
            EXPECT_EQ (second->pitch, 64) << name << ": the dragged note is back where it was";
        }
        for (auto* selected : layer->getSelectedNotes())
            EXPECT_TRUE (inList (selected)) << name;

        // Undoing the command leaves both notes where they were before the drag.
        while (undo.canUndo())
            undo.undo();
        ASSERT_EQ (layer->getNoteEvents()->size(), 2) << name;
        EXPECT_FLOAT_EQ (first->startTime, 1.0f) << name;
        EXPECT_EQ (first->pitch, 60) << name;
        EXPECT_FLOAT_EQ (second->startTime, 3.0f) << name;
        EXPECT_EQ (second->pitch, 64) << name;
    }
}

// The group's notes can be replaced while the mouse is held on one of them (a transcription of the
// group ends, the regenerated notes arrive): the gesture belonged to the notes before, so it ends,
// and neither the rest of it nor its release reaches a note of the old list or records anything.
TEST_F (NoteEditingViewerTest, NotesReplacedDuringAPressOrADragEndTheGesture)
{
    for (const bool dragStarted : { false, true })
    {
        const auto old = note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f }, { 64, 3.0f, 4.0f } });
        layer->setNoteEvents (old);
        undo.clearUndoHistory();
        const auto arrived = note_layer_rig::makeNotes ({ { 62, 1.0f, 2.0f } });
        const auto press = at (1.5, 60);
        models.transport.setPlayheadTime (9.0, nullptr, true);

        std::vector<juce::Point<float>> before;
        if (dragStarted)
            before.push_back (at (2.0, 61));
        gesture (press, before, 0,
                 [&]
                 {
                     layer->setNoteEvents (arrived);
                     viewer->mouseDrag (lyrevale::test::mouseEvent (*viewer, at (2.5, 62),
                                                                    juce::ModifierKeys::leftButtonModifier, press, true));
                 });

        const auto* kept = arrived->events.front().get();
        EXPECT_EQ (kept->pitch, 62) << dragStarted;
        EXPECT_FLOAT_EQ (kept->startTime, 1.0f) << dragStarted;
        EXPECT_FALSE (layer->hasSelection()) << dragStarted << ": no note of the old list is selected";
        EXPECT_FALSE (layer->isDragging()) << dragStarted;
        EXPECT_FALSE (undo.canUndo()) << dragStarted << ": nothing was recorded";
        EXPECT_DOUBLE_EQ (models.transport.playheadTime.get(), 9.0) << dragStarted;
    }
}

// The song's own undo (the Edit menu, or Ctrl+Z handed on to the main window's key mappings while
// the mouse button is held) runs straight on the song's undo manager: a drag of the notes it
// changes ends first, its notes back where it found them, so that the undone step is not lost to
// the drag and a redo repeats what was recorded.
TEST_F (NoteEditingViewerTest, TheSongsUndoDuringADragEndsItFirst)
{
    auto* first = note (0);
    gesture (at (1.5, 60), { at (2.5, 60) }, 0);
    ASSERT_FLOAT_EQ (first->startTime, 2.0f);
    ASSERT_EQ (undo.getUndoDescription(), "Move Note");

    gesture (at (2.5, 60), { at (4.5, 62) }, 0,
             [&]
             {
                 ASSERT_FLOAT_EQ (first->startTime, 4.0f) << "the second drag is live";
                 undo.beginNewTransaction();
                 ASSERT_TRUE (undo.undo());
                 EXPECT_FALSE (layer->isDragging());
                 viewer->mouseDrag (lyrevale::test::mouseEvent (*viewer, at (6.5, 64),
                                                                juce::ModifierKeys::leftButtonModifier, at (2.5, 60), true));
             });
    EXPECT_FLOAT_EQ (first->startTime, 1.0f) << "the recorded move is undone";
    EXPECT_EQ (first->pitch, 60);

    ASSERT_TRUE (undo.redo());
    EXPECT_FLOAT_EQ (first->startTime, 2.0f) << "redo repeats the recorded move";
    EXPECT_EQ (first->pitch, 60);
    EXPECT_FALSE (undo.canRedo());
}

// Changing the tool or switching note editing off while notes are being dragged (Ctrl+2, Ctrl+3 or
// Ctrl+E with the button held) ends the drag first, the notes back where it found them, rather
// than leaving them at a place that is never recorded and that no undo can take back.
TEST_F (NoteEditingViewerTest, ChangingTheToolOrTheEditModeDuringADragEndsItFirst)
{
    for (const auto key : { '2', '3', 'e' })
    {
        viewer->setEditTool (0);
        viewer->setNoteEditing (true);
        layer->setNoteEvents (note_layer_rig::makeNotes ({ { 60, 1.0f, 2.0f }, { 64, 3.0f, 4.0f } }));
        undo.clearUndoHistory();
        auto* first = note (0);
        gesture (at (1.5, 60), { at (2.5, 62) }, 0,
                 [&]
                 {
                     ASSERT_EQ (first->pitch, 62) << key << ": the drag is live";
                     if (key == 'e')
                         EXPECT_TRUE (viewer->performNoteCommand (0x302209)); // "Note Editing", as Ctrl+E runs it
                     else
                         EXPECT_TRUE (viewer->keyPressed (juce::KeyPress (key, juce::ModifierKeys::commandModifier, 0)));
                     EXPECT_FALSE (layer->isDragging()) << key;
                 });
        EXPECT_EQ (first->pitch, 60) << key;
        EXPECT_FLOAT_EQ (first->startTime, 1.0f) << key;
        EXPECT_FALSE (undo.canUndo()) << key;
        EXPECT_FALSE (layer->isDragging()) << key;
    }
}

// Past the last bar line of the song's grid (a grid that ends before the song does) there is no
// grid step: quantizing the durations of notes there, or drawing a note out there, leaves them as
// long as the shortest drag makes a note, never ending where or before they start.
TEST_F (NoteEditingViewerTest, EditsPastTheGridsLastBarKeepNotesLong)
{
    // 29 bars of 2 s: the grid ends at 58 s of the one-minute song.
    models.beats.applyBeatTimings (makeBeatTimingsFromGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 29)), false,
                                   true, false, false, nullptr, nullptr, false);
    models.beats.setSnapping (SnappingValue::Sixteenth, nullptr);
    ASSERT_FLOAT_EQ (models.beats.getSnapStepDuration (59.0, SnappingValue::Sixteenth), 0.0f);

    for (const auto id : { 0x302202, 0x302200 })
    {
        layer->setNoteEvents (note_layer_rig::makeNotes ({ { 60, 58.5f, 59.5f }, { 64, 57.0f, 57.1f } }));
        ASSERT_TRUE (viewer->performNoteCommand (juce::StandardApplicationCommandIDs::selectAll));
        ASSERT_TRUE (viewer->performNoteCommand (id));
        for (const auto& n : layer->getNoteEvents()->events)
            EXPECT_GE (n->endTime - n->startTime, 0.05f - 0.0001f)
                << id << ": note " << n->pitch << " from " << n->startTime << " to " << n->endTime;
        EXPECT_NEAR (note (0)->endTime - note (0)->startTime, 0.125f, 0.0001f) << id << ": one step inside the grid";
    }

    // A note drawn out with Alt there keeps that length too, however its end is dragged.
    layer->setNoteEvents (note_layer_rig::makeNotes ({}));
    models.viewArea.setVisibleRange ({ 50.0, 60.0 });
    gesture (at (59.0, 70), { at (59.5, 70), at (58.2, 70) }, juce::ModifierKeys::altModifier);
    ASSERT_EQ (layer->getNoteEvents()->size(), 1);
    EXPECT_GE (note (0)->endTime - note (0)->startTime, 0.05f - 0.0001f)
        << "from " << note (0)->startTime << " to " << note (0)->endTime;
}
