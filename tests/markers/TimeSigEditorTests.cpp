/*
 * Works the time signature editor's choosers, sliders, toggles and text directly and checks what
 * they show and what reaches the song. A marker is handed over with setEditedMarkers, where the
 * flag 128 makes it a new one, and editorClosing ends the edit: false applies it and true cancels
 * it. Text and choosers update each other through posted messages, so tests that write the text
 * run the message loop before they look at the choosers. Label choices and the message for a song
 * with too few bars are covered too.
 */
#include "document/Identifiers.h"
#include "document/MarkerLabelSet.h"
#include "support/GridEditSong.h"
#include "support/TestEnvironment.h"
#include "ui/markers/GenericMarker.h"
#include "ui/markers/TimeSigEditor.h"

using lyrevale::test::GridEditSong;
using lyrevale::test::GridState;
using lyrevale::test::haveSameGrid;

namespace
{
/** The editor opened on a marker of the mixed-metre song (3/4 from 10.3 s), outside any popup. */
struct TimeSigEditorTest : ::testing::Test
{
    // The song is loaded first, so the editor is built on a grid that already holds the 3/4
    // passage. No popup sizes the component here, so the size is set by hand.
    TimeSigEditorTest()
    {
        song.loadMixedMetre();
        editor = std::make_unique<TimeSigEditor> (nullptr, song.beats, song.timeSignatures);
        editor->setSize (300, 194);
    }

    // The fixture owns the GenericMarker and the editor is given a raw pointer, so the marker has
    // to stay alive until the edit is closed. Calling this again replaces the marker and hands the
    // new one to the editor.
    void open (juce::ValueTree tree, int editFlags)
    {
        marker = std::make_unique<GenericMarker> (tree, nullptr, &song.undo);
        std::vector<GenericMarker*> markers { marker.get() };
        editor->setEditedMarkers (nullptr, markers, editFlags);
    }

    // Declared before the editor, which is given its models: members are destroyed in reverse
    // order, so the song goes last.
    GridEditSong song;
    std::unique_ptr<TimeSigEditor> editor;
    std::unique_ptr<GenericMarker> marker;
};
} // namespace

TEST_F (TimeSigEditorTest, TheChoosersAndTheTextFollowEachOther)
{
    open (song.marker (1), 0);
    EXPECT_EQ (editor->numeratorChooser.getSelectedId(), 3) << "the marker's own 3/4";
    EXPECT_EQ (editor->denominatorChooser.getSelectedId(), 4);

    // A synchronous notification runs the listeners before the call returns, so the text can be
    // read below without running the message loop.
    editor->numeratorChooser.setSelectedId (7, juce::sendNotificationSync);
    editor->denominatorChooser.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (editor->getTextValue().toString(), "7/8");

    struct Case
    {
        const char* text;
        int numerator;
        int denominator;
    };

    // The rows build on each other: "x/2" cannot be read, so the choosers stay at the 5/4 left by
    // the row before, and the 2 is not taken over on its own.
    const Case cases[] = { { "6/8", 6, 8 }, { "5", 5, 4 }, { "x/2", 5, 4 }, { "12/16", 12, 16 } };

    for (const auto& c : cases)
    {
        editor->getTextValue() = c.text;

        // The text reaches the lists and the lists write their text back, each through the message loop.
        for (int round = 0; round < 3; ++round)
            ASSERT_TRUE (lyrevale::test::drainPostedMessages());

        EXPECT_EQ (editor->numeratorChooser.getSelectedId(), c.numerator) << c.text;
        EXPECT_EQ (editor->denominatorChooser.getSelectedId(), c.denominator) << c.text;
    }
}

TEST_F (TimeSigEditorTest, TouchingTheSlidersChoosesHowTheBeatsAreDistributed)
{
    open (song.marker (1), 0);
    EXPECT_EQ (editor->getDistributionMode(), (int) TimeSignatureEditKind::keepExistingBeats);
    EXPECT_TRUE (editor->keepBeatsToggle.getToggleState());
    EXPECT_EQ (editor->barsSlider.getValue(), TimeSigEditor::rememberedBarCount);

    // Setting the slider to the tempo the song already has is no choice of a fixed tempo, so the
    // mode stays. The 150 below differs from the average and switches it.
    editor->bpmSlider.setValue (std::round (song.beats.getAvgBpm()), juce::sendNotificationSync);
    EXPECT_EQ (editor->getDistributionMode(), (int) TimeSignatureEditKind::keepExistingBeats)
        << "the song's own average tempo changes nothing";

    editor->bpmSlider.setValue (150.0, juce::sendNotificationSync);
    EXPECT_EQ (editor->getDistributionMode(), (int) TimeSignatureEditKind::useFixedBpm);
    EXPECT_TRUE (editor->fixedBpmToggle.getToggleState());

    editor->barsSlider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (editor->getDistributionMode(), (int) TimeSignatureEditKind::useNumberOfBars);
    EXPECT_TRUE (editor->numBarsToggle.getToggleState());

    // triggerClick posts the click instead of running it at once, so the mode changes when the
    // message loop is run.
    editor->keepBarsToggle.triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (editor->getDistributionMode(), (int) TimeSignatureEditKind::keepExistingBars);

    editor->barsSlider.setValue (3.0, juce::sendNotificationSync);
    editor->numeratorChooser.setSelectedId (4, juce::sendNotificationSync);
    const auto before = song.beats.getBeatTimings();
    editor->editorClosing (false);
    EXPECT_EQ (song.undo.getUndoDescription(), "Change Time Signature");
    EXPECT_NE (song.beats.getBeatTimings(), before);
    EXPECT_EQ (TimeSigEditor::rememberedBarCount, 3) << "the next editor opens at the last bar count";

    TimeSigEditor next (nullptr, song.beats, song.timeSignatures);
    std::vector<GenericMarker*> markers { marker.get() };
    next.setEditedMarkers (nullptr, markers, 0);
    EXPECT_EQ (next.barsSlider.getValue(), 3.0);
    // The remembered count is static and outlives the editors, so it goes back to 8 here;
    // otherwise tests run later in the same process would open at 3 bars.
    TimeSigEditor::rememberedBarCount = 8;
}

TEST_F (TimeSigEditorTest, ANewMarkerOpensOnTheTimeSignatureItFollowsAndCancelTakesItBack)
{
    const auto before = GridState::capture (song.models);
    song.undo.beginNewTransaction ("add Time Signature marker");
    // The marker is written as 4/4 although it stands in the 3/4 passage, so the numerator 3
    // expected below has to come from the time signature in force there, not from the marker's own
    // text.
    auto provisional = TimeSignatureDataModel::createMarker ({ (double) 13.3f, 4, 4, 7, false });
    song.timeSignatures.getTree().addChild (provisional, 2, &song.undo);

    open (provisional, 128);
    EXPECT_TRUE (editor->isNewMarker());
    EXPECT_EQ (editor->getTransaction().getSignatureBefore().numerator, 3) << "inside the 3/4 passage";

    editor->editorClosing (true);
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (song.models)));
    EXPECT_FALSE (song.undo.canUndo());
}

TEST_F (TimeSigEditorTest, ALabelSetsTheTextUnlessItIsANameInAngleBrackets)
{
    auto labels = std::make_shared<MarkerLabelSet> (juce::ValueTree (IDs::TimeSigLabelSet));
    labels->setLabel ("6/8", "0xff102030", false, -1);
    labels->setLabel ("<default>", "0xff405060", false, -1);
    TimeSigEditor withLabels (labels, song.beats, song.timeSignatures);
    withLabels.getTextValue() = "3/4";

    const auto names = labels->getLabels (true);
    const juce::Component::SafePointer<TimeSigEditor> safe (&withLabels);

    // The choice is a menu result counted from 1, since a popup menu returns 0 when it is
    // dismissed; hence the 1 added to the index in the list of names.
    TimeSigEditor::labelChosen (names.indexOf ("6/8") + 1, safe);
    EXPECT_EQ (withLabels.getTextValue().toString(), "6/8");

    TimeSigEditor::labelChosen (names.indexOf ("<default>") + 1, safe);
    EXPECT_EQ (withLabels.getTextValue().toString(), "6/8") << "\"<default>\" changes only the colour";
}

TEST_F (TimeSigEditorTest, AValueOutsideTheListsIsShownAndKeptByOk)
{
    // A label such as "7/5" (from a song file or the label set) names a beat value the list lacks.
    open (song.marker (1), 0);
    editor->getTextValue() = "7/5";

    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());

    EXPECT_EQ (editor->getTextValue().toString(), "7/5") << "the text keeps the label's value";
    EXPECT_EQ (editor->numeratorChooser.getSelectedId(), 7);
    // Checked by its text and not by its id, because 5 is not an entry of the list and so has no
    // id to select.
    EXPECT_EQ (editor->denominatorChooser.getText(), "5") << "the chooser shows the value it keeps";

    editor->editorClosing (false);
    EXPECT_EQ (song.marker (1)[IDs::markerText].toString(), "7/5");

    // A value in the list chosen afterwards is taken as usual.
    open (song.marker (1), 0);
    EXPECT_EQ (editor->denominatorChooser.getText(), "5") << "the marker's own 7/5";
    editor->getTextValue() = "7/8";
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (editor->denominatorChooser.getSelectedId(), 8);
    editor->editorClosing (false);
    EXPECT_EQ (song.marker (1)[IDs::markerText].toString(), "7/8");
}

TEST (TimeSigEditorTooFewBars, OkOnASongWithoutEnoughBarsSaysWhyNothingChanged)
{
    for (const bool isNew : { true, false })
    {
        SCOPED_TRACE (isNew ? "new time signature" : "changed time signature");

        // One bar: two bar lines, too few to lay bars out from a time signature.
        GridEditSong song;
        song.models.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 1), 1.5, { { 0.0, 4, 4, 0, false } });
        song.undo.clearUndoHistory();
        const auto before = GridState::capture (song.models);

        auto tree = song.marker (0);

        if (isNew)
        {
            song.undo.beginNewTransaction ("add Time Signature marker");
            tree = TimeSignatureDataModel::createMarker ({ 1.0, 4, 4, 0, false });
            song.timeSignatures.getTree().addChild (tree, 1, &song.undo);
        }

        TimeSigEditor editor (nullptr, song.beats, song.timeSignatures);
        GenericMarker marker (tree, nullptr, &song.undo);
        std::vector<GenericMarker*> markers { &marker };
        editor.setEditedMarkers (nullptr, markers, isNew ? 128 : 0);
        // Asks for 3/4 where the marker says 4/4, so OK has a real edit to make and the unchanged
        // grid below comes from its refusal.
        editor.numeratorChooser.setSelectedId (3, juce::sendNotificationSync);
        editor.editorClosing (false);

        EXPECT_TRUE (haveSameGrid (before, GridState::capture (song.models)));
        const auto shown = song.context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::information);
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown.front().title, "Time Signature");
        EXPECT_TRUE (shown.front().message.contains ("three bar lines")) << shown.front().message;
    }
}
