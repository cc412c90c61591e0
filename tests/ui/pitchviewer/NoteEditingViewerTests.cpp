#include "ui/pitchviewer/SpectrogramViewer.h"

#include "support/ApplicationModels.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/pitchviewer/NoteLayerRig.h"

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
