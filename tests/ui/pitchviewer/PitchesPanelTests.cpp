/*
 * Checks the row of instrument panels that PitchViewerGroups builds from the pitch model, and the
 * Pitches page that holds the row. Restoring a song replaces the panels; a control's change goes
 * back by group name, the volume and mute of the group All to the DSP model and those of a stem's
 * group to the stems model, and the panels follow those models. Where a test needs stems as well
 * as groups, the stems are set first. The page tests report tasks directly and follow how the
 * cover and the gauge appear and go with them.
 */
#include "ui/pitchviewer/panels/PitchesViewPanel.h"

#include "document/Identifiers.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestMidiFiles.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::ValueTree pitchGroup (const juce::String& name, const juce::String& algorithm, bool showMidi)
{
    juce::ValueTree group ("PitchGroup");
    group.setProperty (IDs::GroupName, name, nullptr);
    // The group's display name keeps the plain spelling while stemTrack below writes its own in
    // capitals, so a header text tells which of the two was used.
    group.setProperty (IDs::StemDisplayName, name, nullptr);
    group.setProperty (IDs::PitchAlgoName, algorithm, nullptr);
    group.setProperty (IDs::ShowMidi, showMidi, nullptr);
    group.setProperty (IDs::ShowSpectrogram, true, nullptr);
    group.setProperty (IDs::NoteStart, 0.45, nullptr);
    return group;
}

juce::ValueTree stemTrack (const juce::String& name, bool ignored = false)
{
    juce::ValueTree track (IDs::StemTrack);
    track.setProperty (IDs::StemName, name, nullptr);
    track.setProperty (IDs::StemDisplayName, name.toUpperCase(), nullptr);
    track.setProperty (IDs::StemVolume, 0.5, nullptr);
    track.setProperty (IDs::StemIgnore, ignored, nullptr);
    return track;
}

/** The groups panel over a pitch model with the song's groups, two stems and a DSP model. */
struct GroupsTest : ::testing::Test
{
    // A value tree node can have only one parent, so callers pass freshly built groups on each
    // call. Restoring replaces every panel, which ends the life of those found earlier.
    void restore (std::initializer_list<juce::ValueTree> groups)
    {
        juce::ValueTree song ("PitchViewer");
        for (auto group : groups)
            song.appendChild (group, nullptr);
        pitch.restoreFromSong (song);
    }

    void useStems (std::initializer_list<juce::ValueTree> tracks)
    {
        juce::ValueTree song (IDs::Stems);
        for (auto track : tracks)
            song.appendChild (track, nullptr);
        stems.setTracksFromValueTree (song);
    }

    lyrevale::test::TestAppContext context;
    PitchDataModel pitch;
    StemsDataModel stems;
    DspDataModel dsp;
    // Declared before groups, so the row is destroyed while its parent still exists. It plays the
    // part of the scrolled content, whose width the row sets.
    juce::Component content;
    PitchViewerGroups groups { pitch, stems, dsp };
};
} // namespace

TEST_F (GroupsTest, OnePanelPerGroupInModelOrderAndThePreferredWidthFollowsThem)
{
    // 1 x 139 + 5 = 144: with no panels the width is counted as for one.
    EXPECT_EQ (groups.getPreferredWidth(), 144) << "one slot even without a panel";
    content.addAndMakeVisible (groups);

    restore ({});
    ASSERT_EQ (groups.getNumPanels(), 1);
    EXPECT_TRUE (groups.isOnlyAllGroup());
    EXPECT_EQ (groups.getPreferredWidth(), 144);

    useStems ({ stemTrack ("vocals"), stemTrack ("bass"), stemTrack ("other", true) });
    // Four groups give three panels: other is dropped with its ignored stem, while Drums has no
    // stem at all and keeps its panel.
    restore ({ pitchGroup ("vocals", "general", true), pitchGroup ("bass", "guitar dist", false),
               pitchGroup ("Drums", "drums", true), pitchGroup ("other", "general", false) });
    ASSERT_EQ (groups.getNumPanels(), 3) << "the ignored stem gets no panel";
    EXPECT_FALSE (groups.isOnlyAllGroup());
    EXPECT_EQ (groups.getPreferredWidth(), 3 * 139 + 5);
    EXPECT_EQ (groups.getWidth(), 3 * 139 + 5);
    EXPECT_EQ (content.getWidth(), groups.getRight() + 2) << "the scrolled content follows";

    const juce::String names[] = { "vocals", "bass", "Drums" };
    for (int i = 0; i < 3; ++i)
    {
        auto* panel = groups.getPanel (i);
        EXPECT_EQ (panel->getGroupName(), names[i]);
        // Panels are 136 px wide at a step of 139, leaving gaps of 3. They start at 4, 143 and
        // 282, and the last ends at 418, 4 px short of the row's width of 422.
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (4 + 139 * i, 4, 136, 212));
    }
    EXPECT_EQ (groups.getPanel (0)->header.getButtonText(), "VOCALS") << "the stem's display name";
    EXPECT_FLOAT_EQ (groups.getPanel (0)->getAudioVolume(), 0.5f);
    EXPECT_TRUE (groups.getPanel (0)->knob.isVisible());
    EXPECT_FALSE (groups.getPanel (1)->knob.isVisible()) << "the MIDI layer is off";
    EXPECT_NEAR (groups.getPanel (0)->knob.getValue(), 0.45, 1.0e-6);

    pitch.restoreFromSong ({});
    EXPECT_TRUE (groups.isOnlyAllGroup()) << "a restore replaces every panel";
}

TEST_F (GroupsTest, TheKnobAndThePitchSwitchFollowTheAlgorithm)
{
    restore ({ pitchGroup ("guitar", "general", true) });
    auto& panel = *groups.getPanel (0);
    EXPECT_EQ (panel.algoBox.getNumItems(), 4);

    struct Case
    {
        const char* algorithm;
        double low, high, doubleClick;
        bool pitchShown;
    };
    // drums comes first, so the next case has to bring the knob back from the full range of 0 to 1
    // to the narrower 0.1 to 0.95, and show the pitch switch again.
    for (const auto& c : { Case { "drums", 0.0, 1.0, 0.5, false }, Case { "general", 0.1, 0.95, 0.6, true },
                           Case { "guitar dist", 0.1, 0.95, 0.3, true }, Case { "grand piano", 0.1, 0.95, 0.6, true } })
    {
        panel.applyAlgorithm (c.algorithm);
        EXPECT_DOUBLE_EQ (panel.knob.getMinimum(), c.low) << c.algorithm;
        EXPECT_DOUBLE_EQ (panel.knob.getMaximum(), c.high) << c.algorithm;
        EXPECT_DOUBLE_EQ (panel.knob.getDoubleClickReturnValue(), c.doubleClick) << c.algorithm;
        EXPECT_EQ (panel.pitchButton.isVisible(), c.pitchShown) << c.algorithm;
    }

    // These panels are built directly, without a model, so what they show comes from the
    // constructor alone.
    InstrumentUiGroup drums ("Drums", "Drums", juce::Colours::orange);
    ASSERT_EQ (drums.algoBox.getNumItems(), 1);
    EXPECT_EQ (drums.algoBox.getItemText (0), "drums");
    EXPECT_DOUBLE_EQ (drums.knob.getMaximum(), 1.0) << "a drum group starts with the drum range";
    InstrumentUiGroup all ("All", "All", juce::Colours::orange);
    EXPECT_EQ (all.algoBox.getNumItems(), 3) << "no drums for the whole song";
    EXPECT_FALSE (all.soloButton.isVisible());
}

TEST_F (GroupsTest, AudioVolumeAndPanAreLimitedBeforeTheyReachTheStemOrTheSong)
{
    useStems ({ stemTrack ("vocals"), stemTrack ("bass") });
    restore ({ pitchGroup ("All", "general", true), pitchGroup ("vocals", "general", true) });

    struct Case
    {
        float reported, stored;
    };
    // The volume range is 0 to 2. Each ordering comparison with NaN is false, so a plain range
    // limit would let it through; it has to be caught separately and becomes 0. The case 0.7 comes
    // last, and the check for the unknown group below relies on it.
    for (const auto& c : { Case { 3.5f, 2.0f }, Case { -0.2f, 0.0f }, Case { std::nanf (""), 0.0f }, Case { 0.7f, 0.7f } })
    {
        groups.audioVolumeChanged ("vocals", c.reported);
        EXPECT_FLOAT_EQ (stems.getTrackVolume (0), c.stored) << c.reported;
        groups.audioVolumeChanged ("All", c.reported);
        EXPECT_FLOAT_EQ (dsp.songVolume.get(), c.stored) << c.reported;
    }
    groups.audioPanChanged ("All", -4.0f);
    EXPECT_FLOAT_EQ (dsp.isoPan.get(), -1.0f);

    groups.audioVolumeChanged ("nobody", 0.3f);
    EXPECT_FLOAT_EQ (dsp.songVolume.get(), 0.7f) << "a group the model does not know changes nothing";
}

TEST_F (GroupsTest, MuteSoloAndSelectionGoToTheRightModel)
{
    useStems ({ stemTrack ("vocals"), stemTrack ("bass") });
    restore ({ pitchGroup ("All", "general", true), pitchGroup ("vocals", "general", true),
               pitchGroup ("bass", "general", false) });
    auto& all = *groups.findPanel ("All");
    auto& vocals = *groups.findPanel ("vocals");

    groups.soloChanged ("All", true);
    EXPECT_EQ (stems.getSoloTrack(), -1) << "solo on the whole song does nothing";
    groups.muteChanged ("All", true);
    EXPECT_TRUE (dsp.songMuted.get()) << "mute on the whole song mutes the song";
    EXPECT_TRUE (all.muteButton.getToggleState()) << "the panel follows the DSP model";
    groups.soloChanged ("vocals", true);
    // The stems and the groups count differently: vocals is track 0 but group 1, as All has no
    // stem and takes group index 0. Calls on stems need the first number, calls on pitch the
    // second.
    EXPECT_EQ (stems.getSoloTrack(), 0);
    EXPECT_TRUE (vocals.soloButton.getToggleState()) << "the panel follows the stem model";
    groups.muteChanged ("bass", true);
    EXPECT_TRUE (stems.getTrackMute (1));

    // The header selects a group with its MIDI layer shown; the selected one stays selected and
    // reports nothing. (A header click toggles the button before its handler runs.)
    const auto clickHeader = [] (InstrumentUiGroup& panel)
    {
        panel.header.setToggleState (!panel.header.getToggleState(), juce::dontSendNotification);
        panel.header.onClick();
    };
    clickHeader (vocals);
    EXPECT_EQ (pitch.getEditingInstrument(), "vocals");
    EXPECT_TRUE (vocals.isSelected());
    EXPECT_TRUE (vocals.header.isShowingIcon());
    EXPECT_FALSE (all.isSelected());
    // The helper has already switched the button off, as a real click would, so the handler must
    // switch it on again.
    clickHeader (vocals);
    EXPECT_TRUE (vocals.header.getToggleState()) << "clicking the selected header keeps it selected";
    EXPECT_EQ (pitch.getEditingInstrument(), "vocals");
    auto& bass = *groups.findPanel ("bass");
    // Here the handler has to undo the switch to on, because bass was restored with its MIDI layer
    // hidden.
    clickHeader (bass);
    EXPECT_EQ (pitch.getEditingInstrument(), "vocals") << "a group without its MIDI layer is not selected";
    EXPECT_FALSE (bass.header.getToggleState()) << "nor does its header look selected";
    EXPECT_FALSE (bass.isSelected());
    EXPECT_TRUE (vocals.header.getToggleState());

    // Hiding the MIDI layer from the viewer hides the knob.
    pitch.setLayerVisible (1, 2, false);
    // Group 1 is vocals; its layer 2 holds the notes, and layer 0, used below, the spectrogram.
    EXPECT_FALSE (vocals.knob.isVisible());
    EXPECT_FALSE (vocals.midiButton.getToggleState());
    // triggerClick posts the click, so the model changes only once messages are pumped; the wait
    // ends as soon as it has.
    vocals.specButton.triggerClick();
    lyrevale::test::pumpMessagesUntil ([&] { return !pitch.hasGroupData (1, 0); }, 2000);
    EXPECT_FALSE (pitch.hasGroupData (1, 0)) << "the Spec switch hides the group's spectrogram";
}

TEST_F (GroupsTest, ThePanelsMidiSwitchMovesTheEditedGroup)
{
    restore ({ pitchGroup ("vocals", "general", true), pitchGroup ("bass", "general", false),
               pitchGroup ("keys", "general", false) });
    auto& vocals = *groups.findPanel ("vocals");
    auto& bass = *groups.findPanel ("bass");
    const auto clickMidi = [] (InstrumentUiGroup& panel)
    {
        panel.midiButton.setToggleState (!panel.midiButton.getToggleState(), juce::dontSendNotification);
        panel.midiButton.onClick();
    };

    // Showing a group's notes makes it the edited group; hiding the edited group's notes passes the
    // editing on to the first group still showing its notes, or to none.
    struct Step
    {
        InstrumentUiGroup* panel;
        const char* edited;
    };
    // The steps build on each other. At first only vocals shows notes; bass is switched on and
    // becomes edited, is switched off and hands over to vocals, and with vocals off too no group
    // is left and the name is empty.
    for (const auto& step : { Step { &bass, "bass" }, Step { &bass, "vocals" }, Step { &vocals, "" } })
    {
        SCOPED_TRACE (step.panel->getGroupName() + " -> '" + step.edited + "'");
        clickMidi (*step.panel);
        EXPECT_EQ (pitch.getEditingInstrument(), juce::String (step.edited));
        for (int i = 0; i < groups.getNumPanels(); ++i)
            EXPECT_EQ (groups.getPanel (i)->isSelected(), groups.getPanel (i)->getGroupName() == step.edited)
                << groups.getPanel (i)->getGroupName();
    }

    // All MIDI layers are off by now. The click on bass makes it the edited group again, and then
    // the Spec handler of vocals, another group, runs and must not take the editing over.
    vocals.specButton.setToggleState (false, juce::dontSendNotification);
    clickMidi (bass);
    vocals.specButton.onClick();
    EXPECT_EQ (pitch.getEditingInstrument(), "bass") << "hiding a spectrogram keeps the edited group";
}

TEST_F (GroupsTest, APanelAddedOnItsOwnShowsSoloOnlyWhileTheStemMixerIsOn)
{
    // A MIDI file opened into the song adds its group's panel by itself, after the others were built.
    lyrevale::test::TemporaryFolder folder;
    // No stems are set, so there is no stem mixer, and the solo buttons stay hidden, that of the
    // imported group's panel included.
    restore ({ pitchGroup ("All", "general", true), pitchGroup ("vocals", "general", true) });
    const auto name = pitch.importMidiFile (lyrevale::test::writeMidiNotes (folder / "tune.mid", { { 60, 0.0, 0.5 } }));
    ASSERT_TRUE (name.isNotEmpty());
    ASSERT_NE (groups.findPanel (name), nullptr);

    ASSERT_FALSE (stems.hasStemMixer());
    for (int i = 0; i < groups.getNumPanels(); ++i)
        EXPECT_FALSE (groups.getPanel (i)->soloButton.isVisible()) << groups.getPanel (i)->getGroupName();
    EXPECT_TRUE (groups.findPanel (name)->muteButton.isVisible());
}

TEST_F (GroupsTest, AStemHiddenFromTheMixLosesItsPanelAndGetsItBackWhenShownAgain)
{
    useStems ({ stemTrack ("vocals"), stemTrack ("bass"), stemTrack ("keys") });
    restore ({ pitchGroup ("vocals", "general", true), pitchGroup ("bass", "general", true),
               pitchGroup ("keys", "general", false) });
    ASSERT_EQ (groups.getNumPanels(), 3);

    ASSERT_TRUE (stems.setTrackIgnored (1, true, nullptr, true));
    // The change in the stems model alone updates the row; no restore is called. keys moves up
    // into the free slot at index 1.
    EXPECT_EQ (groups.getNumPanels(), 2);
    EXPECT_EQ (groups.findPanel ("bass"), nullptr);
    EXPECT_EQ (groups.getPanel (1)->getGroupName(), "keys") << "the others keep their order";

    ASSERT_TRUE (stems.setTrackIgnored (1, false, nullptr, true));
    ASSERT_EQ (groups.getNumPanels(), 3);
    // bass returns to its place from the song, between the two others, and not to the end; keys
    // goes back to 4 + 2 x 139 = 282.
    EXPECT_EQ (groups.getPanel (1)->getGroupName(), "bass");
    EXPECT_EQ (groups.getPanel (1)->header.getButtonText(), "BASS");
    EXPECT_EQ (groups.getPanel (2)->getBounds().getX(), 4 + 2 * 139);
}

TEST_F (GroupsTest, TheWholeSongsMuteButtonShowsAMutedSongWhenItsPanelIsMade)
{
    // The song's mute is restored before its groups: the new panel reads it.
    for (const auto muted : { true, false })
    {
        dsp.songMuted = muted;
        restore ({ pitchGroup ("All", "general", true) });
        ASSERT_NE (groups.findPanel ("All"), nullptr);
        EXPECT_EQ (groups.findPanel ("All")->muteButton.getToggleState(), muted);
    }

    useStems ({ stemTrack ("vocals") });
    // The song is muted but the stem is not, so a button that read the song's mute would be on.
    dsp.songMuted = true;
    restore ({ pitchGroup ("vocals", "general", true) });
    EXPECT_FALSE (groups.findPanel ("vocals")->muteButton.getToggleState()) << "a stem shows its own mute";
}

TEST_F (GroupsTest, ASavedSongReopensWithTheGroupThatWasBeingEdited)
{
    useStems ({ stemTrack ("Drums"), stemTrack ("bass"), stemTrack ("vocals") });
    const auto reopen = [this] (juce::ValueTree song)
    {
        pitch.restoreFromSong (song);
        // Whatever the new panels announce later has been delivered once a message posted now has run.
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        lyrevale::test::pumpMessagesUntil ([&delivered] { return delivered; }, 5000);
    };
    juce::ValueTree song ("PitchViewer");
    for (auto group : { pitchGroup ("Drums", "drums", true), pitchGroup ("bass", "general", true),
                        pitchGroup ("vocals", "general", false) })
        song.appendChild (group, nullptr);

    // Two names are tried, the first group and a later one, so falling back to the first group
    // that shows notes would not pass for both.
    for (const auto* edited : { "Drums", "bass" })
    {
        SCOPED_TRACE (edited);
        song.setProperty (IDs::EditingInstrument, edited, nullptr);
        reopen (song);
        EXPECT_EQ (pitch.getEditingInstrument(), edited);
        EXPECT_TRUE (groups.findPanel (edited)->isSelected());
        EXPECT_FALSE (groups.findPanel ("vocals")->isSelected()) << "the last panel built is not chosen";

        // The saved state must carry the edited name itself, as reopening builds all panels again
        // from it.
        reopen (pitch.getStateForSong());
        EXPECT_EQ (pitch.getEditingInstrument(), edited) << "saved and opened again";
    }
}

TEST_F (GroupsTest, TheDiagnosticLineNamesTheGroupsAndStemsWhenNoPanelExists)
{
    juce::StringArray lines;
    groups.writeLog = [&] (const juce::String& line) { lines.add (line); };
    groups.logIfEmpty ("onNewContentInitialized");
    EXPECT_TRUE (lines.isEmpty()) << "no groups and no stems: nothing to say";

    // The only group's stem is hidden beside one in view, so no panel is built for it.
    useStems ({ stemTrack ("vocals", true), stemTrack ("bass") });
    restore ({ pitchGroup ("vocals", "general", false) });
    // logIfEmpty is not called here: the rebuild after the restore reports by itself, and once
    // only.
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "PitchViewerGroups has no instrument groups after onNewContentInitialized | pitchGroups=1 | "
                         "stems=2 | mixerEnabled=false | mixerOn=false | pitchGroup[0] name='vocals' display='vocals' "
                         "| stem[0] name='vocals' display='VOCALS' ignored=true "
                         "| stem[1] name='bass' display='BASS' ignored=false");
}

TEST_F (GroupsTest, APanelIsDrawnInItsGroupColourInPrismAndLights)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    restore ({ pitchGroup ("All", "general", true), pitchGroup ("Drums", "drums", true) });
    pitch.setEditingInstrument ("All");
    // Two panels: 2 x 139 + 5 = 283 px wide. The height of 220 leaves 4 px above and below panels
    // of 212.
    groups.setBounds (0, 0, groups.getPreferredWidth(), 220);

    for (const auto* themeName : { "Prism", "Lights" })
    {
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        groups.sendLookAndFeelChange();
        const auto image = groups.createComponentSnapshot (groups.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
        lyrevale::test::savePng (image, juce::String ("pitchviewer/Instrument groups - ") + themeName + ".png");

        const auto colour = pitch.getGroupColour (0);
        auto& all = *groups.getPanel (0);
        EXPECT_EQ (image.getPixelAt (all.getX() + 10, all.getY() + 4), colour)
            << themeName << ": the selected header in the group colour";
        const auto strip = image.getPixelAt (all.getX() + 60, all.getY() + 24);
        EXPECT_EQ (strip, colour.darker (0.4f)) << themeName << ": the 4-px strip under a selected header";
        // Both panels share one top edge, so the y of the first serves for the second. Row 25 lies
        // past a strip of 2 px.
        const auto unselectedStrip = image.getPixelAt (groups.getPanel (1)->getX() + 60, all.getY() + 25);
        EXPECT_NE (unselectedStrip, colour.darker (0.4f)) << themeName << ": only 2 px under the others";
        // getRight is one past the button's last column, so this is the first pixel of the gap.
        const auto gap = image.getPixelAt (all.getX() + all.specButton.getRight(), all.getY() + all.specButton.getY() + 5);
        EXPECT_EQ (gap, juce::Colours::black) << themeName << ": black between the layer switches";
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
/** The Pitches page over its own models and no job pool; tasks are reported to it directly. */
struct PageTest : ::testing::Test
{
    PageTest()
    {
        page.setBounds (0, 0, 900, 240);
        page.setVisible (true);
    }

    static std::shared_ptr<ProgressMonitorTask> task (const char* name)
    {
        return std::make_shared<ProgressMonitorTask> (name);
    }

    lyrevale::test::TestAppContext context;
    PitchDataModel pitch;
    StemsDataModel stems;
    DspDataModel dsp;
    // The page takes ownership of the plain component, which fills the export slot.
    PitchesViewPanel page { pitch, stems, dsp, nullptr, std::make_unique<juce::Component>() };
};
} // namespace

TEST_F (PageTest, NoteAndSpectrogramJobsOnlyDarkenThePageUntilTheLastEnds)
{
    EXPECT_FALSE (page.isBlanked());
    // The page picks its reaction from a task's name, so these strings have to keep matching the
    // patterns it looks for.
    const auto first = task ("Extracting notes vocals"), second = task ("Extracting notes bass"),
               spectrogram = task ("Computing Spectrogram All");
    page.taskAdded (first);
    page.taskAdded (second);
    page.taskAdded (spectrogram);
    EXPECT_TRUE (page.isBlanked());
    EXPECT_EQ (page.getBlanking().getBounds(), page.getLocalBounds());
    EXPECT_EQ (page.getGauge(), nullptr) << "no gauge for these";
    // The tasks end in another order than they began, so the page must keep track of those still
    // running and not watch just the last one added.
    page.taskRemoved (first);
    page.taskRemoved (spectrogram);
    EXPECT_TRUE (page.isBlanked()) << "one job still runs";
    page.taskRemoved (second);
    EXPECT_FALSE (page.isBlanked());
    EXPECT_EQ (page.getBlanking().getParentComponent(), nullptr);

    page.taskAdded (task ("Something else"));
    EXPECT_FALSE (page.isBlanked()) << "a task of no pattern is ignored";
}

TEST_F (PageTest, StemSeparationShowsACentredGaugeWithItsAbortButton)
{
    const auto separation = task ("Separate Tracks");
    page.taskAdded (separation);
    ASSERT_NE (page.getGauge(), nullptr);
    EXPECT_TRUE (page.getGauge()->isVisible());
    EXPECT_TRUE (page.getGauge()->getAbortButton().isVisible());
    EXPECT_EQ (page.getGauge()->getTitleLabel().getText(), "Separating Tracks");
    // Centred in 900 x 240: (900 - 400) / 2 = 250 and (240 - 30) / 2 = 105.
    EXPECT_EQ (page.getGauge()->getBounds(), juce::Rectangle<int> (250, 105, 400, 30));
    EXPECT_TRUE (page.isBlanked());

    page.taskAdded (separation);
    EXPECT_EQ (page.getTaskGauges().size(), 1u) << "a task reported twice keeps its first gauge";

    page.setScaleFactor (0.8f);
    // 900 / 0.8 = 1125 for the viewport. For the gauge, 250 / 0.8 = 312.5 is cut to 312, less 40
    // is 272, and 75 / 0.8 = 93.75 is cut to 93. The top is reckoned from 75 here, not from the
    // 105 of the unscaled gauge.
    EXPECT_EQ (page.getViewport().getWidth(), (int) (900 / 0.8f));
    EXPECT_EQ (page.getGauge()->getBounds().getPosition(), juce::Point<int> ((int) (250 / 0.8f) - 40, (int) (75 / 0.8f)));

    page.taskRemoved (separation);
    EXPECT_EQ (page.getGauge(), nullptr);
    EXPECT_FALSE (page.isBlanked());
}

TEST_F (PageTest, AStoppedSeparationEndingLateLeavesTheGaugeAndTheCoverOfTheNextOne)
{
    // A separation the user stopped is still ending when the next one starts.
    const auto stopped = task ("Separate Tracks"), next = task ("Separate Tracks");
    page.taskAdded (stopped);
    page.taskAdded (next);
    ASSERT_NE (page.getGauge(), nullptr);
    // The later separation takes over the gauge, so there is one entry for two running tasks.
    EXPECT_EQ (page.getGauge()->getTask(), next) << "the gauge shows the separation the user waits for";
    EXPECT_EQ (page.getTaskGauges().size(), 1u);

    // Both tasks have the same name, so the removal must be matched by the task object. Matching
    // by name would take away the gauge of the running one.
    page.taskRemoved (stopped);
    ASSERT_NE (page.getGauge(), nullptr) << "the next separation still runs";
    EXPECT_EQ (page.getGauge()->getTask(), next);
    EXPECT_EQ (page.getGauge()->getParentComponent(), &page);
    EXPECT_TRUE (page.getGauge()->getAbortButton().isVisible());
    EXPECT_TRUE (page.isBlanked());

    page.taskRemoved (next);
    EXPECT_EQ (page.getGauge(), nullptr);
    EXPECT_TRUE (page.getTaskGauges().empty());
    EXPECT_FALSE (page.isBlanked());
}

TEST_F (PageTest, StemLoadingDarkensWithoutAGaugeAndItsLoadingStateShowsOneWithoutTheCover)
{
    const auto loading = task ("Loading Stems of song");
    page.taskAdded (loading);
    EXPECT_TRUE (page.isBlanked());
    EXPECT_EQ (page.getGauge(), nullptr) << "the loading task's gauge is kept but not shown";
    page.taskRemoved (loading);
    EXPECT_FALSE (page.isBlanked());

    // State 0 starts the display and state 1 ends it. No task is reported here, so the gauge
    // offers no abort button and the cover stays away.
    page.stemLoadStateChanged (0);
    ASSERT_NE (page.getGauge(), nullptr);
    EXPECT_EQ (page.getGauge(), page.getStemLoadingGauge());
    EXPECT_EQ (page.getGauge()->getTitleLabel().getText(), "Loading Stems");
    EXPECT_FALSE (page.getGauge()->getAbortButton().isVisible());
    EXPECT_FALSE (page.isBlanked()) << "the loading state does not touch the cover";
    // Both getters must answer null, so the page may keep no pointer to a gauge it has dropped.
    page.stemLoadStateChanged (1);
    EXPECT_EQ (page.getGauge(), nullptr);
    EXPECT_EQ (page.getStemLoadingGauge(), nullptr);
}

TEST_F (PageTest, TheExportSlotAndTheGroupsShareOneScrollingRow)
{
    // An invalid tree gives the single group All, whose panel makes the row 144 px wide.
    pitch.restoreFromSong ({});
    // The page's size has not changed since the constructor, so JUCE would not call this by
    // itself.
    page.resized();
    auto* exportPanel = page.getExportPanel();
    ASSERT_NE (exportPanel, nullptr);
    EXPECT_EQ (exportPanel->getWidth(), PitchesViewPanel::exportPanelWidth);
    EXPECT_EQ (page.getGroups().getWidth(), 144);
    EXPECT_LT (exportPanel->getRight(), page.getGroups().getX());
    // A common parent makes the two scroll together.
    EXPECT_EQ (exportPanel->getParentComponent(), page.getGroups().getParentComponent());
    // 20 px less than the page's 240, and the full height of a panel with its margins: 4 + 212 + 4
    // = 220.
    EXPECT_EQ (page.getViewport().getHeight(), 220);
    EXPECT_EQ (page.getContent().getWidth(), page.getGroups().getRight() + 2);
}
