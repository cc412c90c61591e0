#include "ui/tools/KeyTrainerComponent.h"
#include "ui/tools/KeyTrainerDialog.h"
#include "ui/tools/MetronomeComponent.h"
#include "ui/tools/MetronomeOptionsComponent.h"
#include "ui/tools/PhraseTrainerComponent.h"
#include "ui/tools/PitchModifyComponent.h"

#include "../workspace/TimelineRig.h"
#include "document/SongDocument.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestEnvironment.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include "ui/lookandfeel/AppLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// A 4/4 song at 100 BPM (a bar every 2.4 s, 96 s long) in C, looping two bars.
struct PracticePanelFixture : ::testing::Test
{
    PracticePanelFixture()
    {
        std::vector<double> bars;
        for (int i = 0; i <= 40; ++i)
            bars.push_back (i * 2.4);
        rig.loadBarList (bars, 96.0);
        models.transport.audioDeviceAvailable = true;
    }

    void loop (bool on)
    {
        models.transport.setLoopInnerRegion ({ 2.4f, 7.2f }, nullptr);
        models.transport.setLoopRegion ({ 2.4f, 7.2f }, nullptr);
        models.transport.setLooping (on, nullptr);
    }

    // Types a text into an editor as the user would: open it, type, press return.
    static void type (NumericTextEditor& editor, const juce::String& text)
    {
        editor.showEditor();
        auto* textEditor = editor.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->setText (text, false);
        editor.hideEditor (false);
    }

    lyrevale::test::TimelineRig rig;
    lyrevale::test::ApplicationModels& models = rig.models;
};

TEST_F (PracticePanelFixture, PhraseTrainerPanelEditsTempoInBpmAndPercent)
{
    PhraseTrainerComponent panel (models.beats, models.phraseTrainer, models.transport);
    ASSERT_DOUBLE_EQ (panel.getEditor ("startBpm") != nullptr ? models.beats.avgBpm.get() : 0.0, 100.0);
    EXPECT_FALSE (panel.isEnabled()) << "not looping";
    loop (true);
    EXPECT_TRUE (panel.isEnabled());

    models.phraseTrainer.setStartAndEndBpm (60.0f, 100.0f);
    type (*panel.getEditor ("endPct"), "130%");
    EXPECT_FLOAT_EQ (models.phraseTrainer.endBpm.get(), 130.0f);
    EXPECT_EQ (panel.getEditor ("endBpm")->getText(), "130");

    type (*panel.getEditor ("endBpm"), "40");
    EXPECT_FLOAT_EQ (models.phraseTrainer.endBpm.get(), 60.0f) << "the end stays at the start";
    EXPECT_EQ (panel.getEditor ("endPct")->getText(), "60%");

    type (*panel.getEditor ("endBpm"), "100");
    type (*panel.getEditor ("incLoops"), "5");
    EXPECT_FLOAT_EQ (models.phraseTrainer.incBpm.get(), 10.0f);
    EXPECT_EQ (panel.getEditor ("incLoops")->getText(), "5 Lps");
    EXPECT_EQ (panel.getEditor ("incPct")->getText(), "10%");

    // A minus sign may be typed; passes below 0 are stored as 0, as the song reopens them.
    type (*panel.getEditor ("numRep"), "-3");
    EXPECT_EQ (models.phraseTrainer.numRepeats.get(), 0.0f);
    EXPECT_EQ (panel.getEditor ("numRep")->getText(), "0");

    models.phraseTrainer.setNumRepeats (2);
    EXPECT_EQ (panel.getNextTempoButton().getName(), "Outlined");
    panel.getClearButton().triggerClick();
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (models.phraseTrainer.numRepeats.get(), 0.0f);
    EXPECT_EQ (panel.getNextTempoButton().getName(), "xOutlined");
    EXPECT_EQ (panel.getEditor ("numRep")->getText(), "0");
}

TEST_F (PracticePanelFixture, PhraseTrainerIncrementThatWouldNeverRaiseTheTempoIsTakenAsOneBpm)
{
    // An increment of 0 or below never reaches the end tempo: the trainer would stay at its start
    // tempo for good (a "Next Tempo" only counted a step), until the song was reopened with 1 BPM.
    // A loop count for one tempo has no steps to divide into and keeps the increment.
    PhraseTrainerComponent panel (models.beats, models.phraseTrainer, models.transport);
    loop (true);

    const struct
    {
        const char* editor;
        const char* typed;
        float start, end, increment;
    } cases[] = {
        { "inc", "0", 60.0f, 100.0f, 1.0f },       { "inc", "-5", 60.0f, 100.0f, 1.0f },
        { "incPct", "0%", 60.0f, 100.0f, 1.0f },   { "incPct", "-10", 60.0f, 100.0f, 1.0f },
        { "incLoops", "4", 80.0f, 80.0f, 10.0f },
    };

    for (const auto& c : cases)
    {
        models.phraseTrainer.setStartAndEndBpm (c.start, c.end);
        models.phraseTrainer.setIncBpm (10.0f);
        type (*panel.getEditor (c.editor), c.typed);
        EXPECT_FLOAT_EQ (models.phraseTrainer.incBpm.get(), c.increment) << c.editor << " " << c.typed;

        // The song reopens with what the trainer plays.
        juce::ValueTree saved (IDs::Trainers);
        saved.copyPropertiesFrom (models.phraseTrainer.state, nullptr);
        models.phraseTrainer.loadState (saved);
        EXPECT_FLOAT_EQ (models.phraseTrainer.incBpm.get(), c.increment) << c.editor << " " << c.typed;
    }

    // The tempo then rises: 60, 61, ... as the panel counts its loops.
    models.phraseTrainer.setStartAndEndBpm (60.0f, 100.0f);
    type (*panel.getEditor ("inc"), "0");
    EXPECT_EQ (panel.getEditor ("incLoops")->getText(), "41 Lps");
    models.phraseTrainer.setEnabled (true);
    models.phraseTrainer.restart();
    models.phraseTrainer.advanceOnLoop (1);
    EXPECT_DOUBLE_EQ (models.phraseTrainer.currentBpm, 61.0);
}

TEST (PhraseTrainerPanel, OpensWhenTheBeatsOfALoopedSongArrive)
{
    // A loop set while the beat analysis still runs: the panel waits for the beats, not for the loop
    // to be switched off and on again.
    lyrevale::test::TimelineRig rig;
    auto& models = rig.models;
    models.transport.audioDeviceAvailable = true;
    PhraseTrainerComponent panel (models.beats, models.phraseTrainer, models.transport);

    models.transport.setLoopInnerRegion ({ 2.4f, 7.2f }, nullptr);
    models.transport.setLoopRegion ({ 2.4f, 7.2f }, nullptr);
    models.transport.setLooping (true, nullptr);
    EXPECT_FALSE (panel.isEnabled()) << "no beats yet";

    std::vector<double> bars;
    for (int i = 0; i <= 40; ++i)
        bars.push_back (i * 2.4);
    rig.loadBarList (bars, 96.0);
    EXPECT_TRUE (panel.isEnabled());

    models.transport.setLooping (false, nullptr);
    EXPECT_FALSE (panel.isEnabled());
}

TEST_F (PracticePanelFixture, PhraseTrainerPanelKeepsPercentagesWhenTheSongTempoChanges)
{
    PhraseTrainerComponent panel (models.beats, models.phraseTrainer, models.transport);
    models.phraseTrainer.setStartAndEndBpm (50.0f, 100.0f);
    models.phraseTrainer.setIncBpm (5.0f);

    panel.avgBpmChanged (120.0f);

    EXPECT_FLOAT_EQ (models.phraseTrainer.startBpm.get(), 60.0f);
    EXPECT_FLOAT_EQ (models.phraseTrainer.endBpm.get(), 120.0f);
    EXPECT_FLOAT_EQ (models.phraseTrainer.incBpm.get(), 5.0f) << "the increment keeps its BPM";
    EXPECT_EQ (panel.getEditor ("startPct")->getText(), "50%");
}

TEST_F (PracticePanelFixture, PhraseStartDragStopsAtTheEndTempo)
{
    PhraseTrainerComponent panel (models.beats, models.phraseTrainer, models.transport);
    loop (true);
    models.phraseTrainer.setStartAndEndBpm (60.0f, 90.0f);
    auto& editor = *panel.getEditor ("startBpm");

    editor.mouseDown (lyrevale::test::mouseEvent (editor, { 10.0f, 500.0f }, 0, { 10.0f, 500.0f }, false));
    editor.mouseDrag (lyrevale::test::mouseEvent (editor, { 10.0f, 490.0f }, 0, { 10.0f, 500.0f }, true));
    editor.mouseDrag (lyrevale::test::mouseEvent (editor, { 10.0f, -2000.0f }, 0, { 10.0f, 500.0f }, true));

    EXPECT_FLOAT_EQ (models.phraseTrainer.startBpm.get(), 90.0f);
    EXPECT_EQ (editor.getText(), "90");
}

TEST_F (PracticePanelFixture, KeyTrainerPanelNeedsALoopAndASongKey)
{
    KeyTrainerComponent panel (models.keyTrainer, models.transport);
    EXPECT_FALSE (panel.isEnabled());

    loop (true);
    EXPECT_TRUE (panel.isEnabled());

    juce::ValueTree tonal (IDs::Tonal);
    tonal.setProperty (IDs::Key, "-", nullptr);
    models.chords.loadState (tonal, nullptr);
    EXPECT_FALSE (panel.isEnabled()) << "no key";

    models.keyTrainer.repeatKey = 0;
    EXPECT_EQ (panel.getNextKeyButton().getName(), "xOutlined");
    models.keyTrainer.repeatKey = 2;
    EXPECT_EQ (panel.getNextKeyButton().getName(), "Outlined");
}

TEST_F (PracticePanelFixture, KeyTrainerDialogFillsPredefinedSequencesAndRefusesInvalidKeys)
{
    KeyTrainerDialog dialog (models.keyTrainer, 2, 1, "C F", 0);
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (dialog.getSequenceText(), "C F");
    EXPECT_EQ (dialog.getKeyRepeats(), 2);

    dialog.getSequenceBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (dialog.getSequenceText().startsWith ("C G D A E")) << dialog.getSequenceText();
    EXPECT_EQ (dialog.getPredefinedId(), 1);

    dialog.getClearKeyRepsButton().triggerClick();
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (dialog.getKeyRepeats(), 0);

    dialog.getSequenceBox().setText ("C X", juce::dontSendNotification);
    EXPECT_FALSE (dialog.validateOnOk (true));
    const auto notices = rig.context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Invalid Key Entered");
    EXPECT_TRUE (notices[0].message.startsWith ("'X' is NOT a valid Key.")) << notices[0].message;
    EXPECT_TRUE (dialog.validateOnOk (false)) << "cancel always closes";
}

// Playlist playback moves on to the next song when one ends, also while the settings are open: what
// was chosen for one song's Key Trainer is never stored in another's.
TEST_F (PracticePanelFixture, KeyTrainerSettingsConfirmedAfterTheSongChangedAreNotStored)
{
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);
    KeyTrainerComponent panel (models.keyTrainer, models.transport);
    loop (true);
    models.keyTrainer.setSequence ("C F");
    models.keyTrainer.repeatKey = 2;

    // Clears the key repeats in the settings and confirms them with the song `shownAtOk` shown.
    const auto confirmClearedRepeats = [&] (SongDocument& shownAtOk)
    {
        panel.getSetupButton().triggerClick();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
            [] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000));
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (window, nullptr);
        auto* body = dynamic_cast<DialogPanelWithOkClose*> (window->getContentComponent());
        ASSERT_NE (body, nullptr);
        auto* dialog = dynamic_cast<KeyTrainerDialog*> (body->getContent());
        ASSERT_NE (dialog, nullptr);
        dialog->getClearKeyRepsButton().triggerClick();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return dialog->getKeyRepeats() == 0; }, 5000));
        rig.context.shownSong = &shownAtOk;
        body->getFirstButton().triggerClick();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
            [] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000));
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    };

    rig.context.shownSong = &first;
    confirmClearedRepeats (second);
    EXPECT_EQ (models.keyTrainer.repeatKey.get(), 2) << "the song now shown keeps its settings";
    const auto notices = rig.context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u) << "the user hears that the settings were not stored";
    EXPECT_EQ (notices[0].title, "Key Trainer Settings");

    // Confirmed for the song still shown, the settings are stored as before.
    confirmClearedRepeats (second);
    EXPECT_EQ (models.keyTrainer.repeatKey.get(), 0);
    EXPECT_EQ (rig.context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice).size(), 1u);
    rig.context.shownSong = nullptr;
}

TEST_F (PracticePanelFixture, PitchPanelFollowsTheDspTreeAndAutoPitches)
{
    PitchModifyComponent panel (models.dsp, models.chords, 270);
    panel.resized();
    models.dsp.setPitch (0, 3, 0);
    EXPECT_EQ (panel.getSemitonesBox().getValue(), 3.0);

    panel.getSemitonesBox().setValue (-2.0, juce::sendNotificationSync);
    EXPECT_EQ (models.dsp.tuningSemitones.get(), -2);

    models.chords.estimatedTuning = 430.0f;
    auto* autoPitch = dynamic_cast<juce::TextButton*> (
        [&]() -> juce::Component* {
            for (auto* child : panel.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Auto Pitch")
                    return b;
            return nullptr;
        }());
    ASSERT_NE (autoPitch, nullptr);
    EXPECT_EQ (autoPitch->getBounds(), juce::Rectangle<int> (152, 88, 106, 22));
    autoPitch->triggerClick();
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (models.dsp.tuningCents.get(), 40);
    EXPECT_EQ (models.dsp.tuningSemitones.get(), 0);
}

TEST_F (PracticePanelFixture, PitchPanelLeavesPitchesBeyondItsBoxesAsTheyAre)
{
    // The tool bar's stepper has no limits and a tuning read from a pitch ratio can end on +50 cents:
    // the boxes show such a pitch at their end, and the song keeps playing (and saving) it.
    PitchModifyComponent panel (models.dsp, models.chords, 270);

    const struct
    {
        int octaves, semitones, cents;
        double shownSemitones;
    } cases[] = {
        { 0, 13, 0, 11.0 }, { 0, -12, 0, -11.0 }, { 0, 1, 50, 1.0 }, { 4, 2, 0, 2.0 }, { -1, 5, -20, 5.0 },
    };

    for (const auto& c : cases)
    {
        models.dsp.setPitch (c.octaves, c.semitones, c.cents);
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());

        EXPECT_EQ (models.dsp.tuningOctaves.get(), c.octaves) << c.semitones;
        EXPECT_EQ (models.dsp.tuningSemitones.get(), c.semitones) << c.semitones;
        EXPECT_EQ (models.dsp.tuningCents.get(), c.cents) << c.semitones;
        EXPECT_EQ (panel.getSemitonesBox().getValue(), c.shownSemitones) << c.semitones;
    }

    // A step from the box's end starts from what the box shows.
    panel.getSemitonesBox().setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (models.dsp.tuningSemitones.get(), 10);
    EXPECT_EQ (models.dsp.tuningOctaves.get(), -1);
    EXPECT_EQ (models.dsp.tuningCents.get(), -20);
}

TEST_F (PracticePanelFixture, PitchPanelTakesTheAudioToAKeyChosenWithItsPitch)
{
    // "Change Key" answered with the audio's pitch to follow moves the chords' transposition; the
    // audio goes there with it, by whole semitones, and comes back with the key on Undo. The box
    // shows the semitones the audio plays, also where the chords round a half (3 semitones less
    // 50 cents reads as a transposition of 2).
    PitchModifyComponent panel (models.dsp, models.chords, 270);
    juce::ValueTree tonal (IDs::Tonal);
    tonal.setProperty (IDs::Key, "C", nullptr);
    tonal.setProperty (IDs::RealKey, "C", nullptr);
    models.chords.loadState (tonal, nullptr);
    juce::UndoManager undo;

    const struct
    {
        int octaves, semitones, cents;
        const char* key;
        int semitonesAfter;
    } cases[] = {
        { 0, 0, 0, "D", 2 }, { 0, 0, 20, "E", 4 }, { -1, 1, 0, "Bb", -2 }, { 0, 0, -10, "C", 0 },
    };

    for (const auto& c : cases)
    {
        models.chords.changeKey ("C", true, true, nullptr);
        models.dsp.setPitch (c.octaves, c.semitones, c.cents);
        undo.beginNewTransaction();
        models.chords.changeKey (c.key, true, true, &undo);
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());

        EXPECT_EQ (models.chords.key.get(), c.key);
        EXPECT_EQ (models.dsp.tuningSemitones.get(), c.semitonesAfter) << c.key;
        EXPECT_EQ (models.dsp.tuningCents.get(), c.cents) << c.key;
        EXPECT_EQ (models.dsp.tuningOctaves.get(), c.octaves) << c.key;
        EXPECT_EQ (panel.getSemitonesBox().getValue(), (double) c.semitonesAfter) << c.key;

        undo.undo();
        EXPECT_EQ (models.dsp.tuningSemitones.get(), c.semitones) << c.key << " undone";
        EXPECT_EQ (models.dsp.tuningCents.get(), c.cents) << c.key << " undone";
    }

    // A key chosen for the chords only leaves the audio as it is.
    models.dsp.setPitch (0, 0, 0);
    models.chords.changeKey ("F", true, false, nullptr);
    EXPECT_EQ (models.dsp.tuningSemitones.get(), 0);

    for (const auto [semitones, cents] : { std::pair { 3, -50 }, std::pair { 1, 50 } })
    {
        models.dsp.setPitch (0, semitones, cents);
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
        EXPECT_EQ (models.dsp.tuningSemitones.get(), semitones);
        EXPECT_EQ (models.dsp.tuningCents.get(), cents);
        EXPECT_EQ (panel.getSemitonesBox().getValue(), (double) semitones);
    }
}

TEST_F (PracticePanelFixture, MetronomePanelShowsTheTempoAtTheCurrentSpeed)
{
    MetronomeComponent panel (models.metronome);
    models.metronome.setSpeed (0.5f);
    models.metronome.metronomeBpm = 120.0f;
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (panel.getBpmLabel().getText(), "60.0");
    EXPECT_EQ (panel.getBpmLabel().findColour (juce::Label::textColourId),
               panel.findColour (AppLookAndFeel::changedValueOnPanelColourId))
        << "the playhead's colour, legible on the panel";

    models.transport.setPlayState ((int) PlayState::stopped);
    EXPECT_TRUE (panel.getBpmStepper().isEnabled());
    panel.getBpmLabel().setText ("80", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (models.metronome.metronomeBpm.get(), 160.0f);

    models.metronome.metronomeBpm = 90.0f;
    EXPECT_EQ (panel.getBpmStepper().getValue(), 90.0) << "a model change moves the stepper";

    // A text that reads as no tempo at all keeps the tempo, shown again in place of what was typed.
    for (const auto* typed : { "nan", "NaN", "inf", "-inf" })
    {
        panel.getBpmLabel().setText (typed, juce::sendNotificationSync);
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
        EXPECT_FLOAT_EQ (models.metronome.metronomeBpm.get(), 90.0f) << typed;
        EXPECT_EQ (panel.getBpmLabel().getText(), "45.0") << typed;
        EXPECT_EQ (panel.getBpmStepper().getValue(), 90.0) << typed;
    }

    models.transport.setPlayState ((int) PlayState::playing);
    EXPECT_FALSE (panel.getBpmStepper().isEnabled());
    EXPECT_FALSE (panel.getBpmLabel().isEditableOnSingleClick());
}
TEST_F (PracticePanelFixture, MetronomeOptionsShowTheSettingsAndChangeOnlyWhatIsChosen)
{
    auto& settings = rig.context.settings->appSettings;
    auto& metronome = models.metronome;

    juce::ValueTree song (IDs::Metronome);
    song.setProperty (IDs::MetroSubdivisions, 3, nullptr);
    metronome.loadState (song);

    {
        MetronomeOptionsComponent options (metronome);
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
        EXPECT_EQ (options.getSubdivisionBox().getText(), "triplets");

        options.getSubdivisionBox().setSelectedId (4, juce::sendNotificationSync);
        EXPECT_EQ (metronome.subdivisions, 4);
        EXPECT_EQ ((int) settings[IDs::MetroSubdivisions], 4);
    }

    // Values that the boxes do not offer (a song's 6 clicks per beat, sound numbers beyond the
    // built-in sounds) are shown as no choice and kept: opening the window changes nothing.
    song.setProperty (IDs::MetroSubdivisions, 6, nullptr);
    metronome.loadState (song);
    metronome.setBeatSound (1, 17);
    const auto sounds = settings[IDs::MetroSnds].toString();

    MetronomeOptionsComponent options (metronome);
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (options.getSubdivisionBox().getText(), "");
    EXPECT_EQ (metronome.subdivisions, 6);
    EXPECT_EQ ((int) metronome.state[IDs::MetroSubdivisions], 6);
    EXPECT_EQ ((int) settings[IDs::MetroSubdivisions], 6);
    EXPECT_EQ (metronome.getBeatSound (1), 17);
    EXPECT_EQ (settings[IDs::MetroSnds].toString(), sounds);
}

} // namespace
