/*
 * Exercises the stems page, the dialog that chooses which stems to generate, and the path between
 * the song's stem models and the mixer strips. Simple cases drive a bare panel with status codes
 * and a recording listener. Cases about real songs build a rig in which the audio and stems models
 * feed a controller, and the controller feeds the panel. Colours, legibility and positions are
 * measured on snapshots taken under a dark and a light theme. Button clicks reach their handlers
 * through the message queue, so it is drained before their effect is checked. A look-and-feel,
 * command manager or label set that a test lends out is handed back before the test ends.
 */
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "ui/controls/GenerateStemsDialog.h"
#include "ui/controls/MixPanel.h"
#include "ui/controls/MixerComponent.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include "audio/AudioStemController.h"
#include "audio/DspDataModel.h"
#include "document/AudioDataModel.h"
#include "document/MarkerLabelSets.h"
#include "models/MetronomeDataModel.h"
#include "models/PianoBarDataModel.h"
#include "stems/StemsDataModel.h"
#include "support/TestStemMixers.h"
#include "ui/controls/TrackMixComponent.h"
#include "jobs/ProgressMonitorTask.h"
#include "ui/widgets/ProgressGaugeGuiAttachment.h"

#include <gtest/gtest.h>

namespace
{
// Keeps the last generate request and counts the saves, so a test can tell "not called" (empty
// names, count 0) from "called with this choice".
struct RecordingListener : MixPanel::Listener
{
    int saves = 0;
    std::vector<std::string> generated;
    int generatedCount = 0;
    void generateStems (const std::vector<std::string>& names, int count) override
    {
        generated = names;
        generatedCount = count;
    }
    void saveStems() override { ++saves; }
};

/** A stems page over the models a song's stems go through, registered in the context's store
    before the controller and the page look for them.
*/
struct StemsPanelRig
{
    // The context is only referenced, so it has to be declared before the rig in a test and
    // outlive it.
    explicit StemsPanelRig (lyrevale::test::TestAppContext& contextToUse) : context (contextToUse) {}

    lyrevale::test::TestAppContext& context;
    AudioDataModel audio;
    StemsDataModel stems;
    DspDataModel dsp;
    MetronomeDataModel metronome;
    PianoBarDataModel pianoBar;
    // Members are initialised in the order they are declared. This comma expression therefore runs
    // after the three models exist and before the controller below is built; moving it under the
    // controller would leave the store empty when the controller is constructed. The bool exists
    // just to give the calls a place in that order. The metronome and piano bar models are not put
    // in the store but go straight to the controller.
    const bool registered = (context.store.add (audio), context.store.add (stems), context.store.add (dsp), true);
    AudioStemController controller { stems, dsp, metronome, pianoBar };
    // Declared last, so it is destroyed first, while the controller it points to still exists.
    MixPanel panel { &controller };
};

/** A stem track of a song, as a song file keeps it. */
juce::ValueTree makeStemTrack (const char* name, double volume, double pan)
{
    // The null undo manager in each call means that building the tree leaves nothing to undo.
    juce::ValueTree track (IDs::StemTrack);
    track.setProperty (IDs::StemName, name, nullptr);
    track.setProperty (IDs::StemVolume, volume, nullptr);
    track.setProperty (IDs::StemPan, pan, nullptr);
    track.setProperty (IDs::StemMute, false, nullptr);
    return track;
}
} // namespace

TEST (MixPanel, StatusTextAndButtonsFollowTheStemsState)
{
    lyrevale::test::TestAppContext context;
    // Built without a controller or listener, so the state checked next is the panel's own
    // starting state.
    MixPanel panel;
    EXPECT_EQ (panel.getStatusLabel().getText(), "No stems");
    EXPECT_FALSE (panel.getSaveButton().isEnabled());
    EXPECT_FALSE (panel.getShowButton().isEnabled());
    EXPECT_TRUE (panel.getGenerateButton().isEnabled());

    // Each row gives the three inputs and the look they must produce. Files on disk enable the
    // show button and turn status 0 from "No stems" into "Stems saved". Saving needs both stems
    // that are loaded and permission to save: status 1 enables it with canSave and not without,
    // while status 0 leaves it off even with canSave set. Status 3 is the one that switches
    // generating off.
    const struct
    {
        int status;
        bool canSave, hasFiles;
        const char* text;
        bool green, saveEnabled;
        const char* generateText;
    } cases[] = {
        { 0, true, false, "No stems", false, false, "Generate Stems" },
        { 0, true, true, "Stems saved", true, false, "Re-Generate Stems" },
        { 1, true, false, "Stems loaded", true, true, "Generate Stems" },
        { 1, false, false, "Stems loaded", true, false, "Generate Stems" },
        { 2, true, false, "Stems loaded", true, true, "Re-Generate Stems" },
        { 3, true, true, "External Stems Loaded", true, false, "Re-Generate Stems" },
    };
    for (const auto& c : cases)
    {
        // One panel goes through the rows in turn, so a row also proves that the previous state
        // was undone. The third row, for example, enables saving and the fourth has to disable it
        // again.
        panel.updateStemsStatus (c.status, c.canSave, c.hasFiles);
        // Names the row in a failure message; the second row reads "0 save files".
        const auto label = juce::String (c.status) + (c.canSave ? " save" : "") + (c.hasFiles ? " files" : "");
        EXPECT_EQ (panel.getStatusLabel().getText(), c.text) << label;
        // A colour counts as specified only when it was set on the label itself. Without one, the
        // label falls back to the look-and-feel's text colour, so this tells the green state from
        // the neutral one without naming a shade.
        EXPECT_EQ (panel.getStatusLabel().isColourSpecified (juce::Label::textColourId), c.green) << label;
        EXPECT_EQ (panel.getSaveButton().isEnabled(), c.saveEnabled) << label;
        EXPECT_EQ (panel.getShowButton().isEnabled(), c.hasFiles) << label;
        EXPECT_EQ (panel.getGenerateButton().getButtonText(), c.generateText) << label;
        EXPECT_EQ (panel.getGenerateButton().isEnabled(), c.status != 3) << label;
    }

    // The stem controller's own status codes read the same.
    panel.updateStemsStatus (MixPanelInterface::StemsStatus::externalStems, true, false);
    EXPECT_EQ (panel.getStatusLabel().getText(), "External Stems Loaded");

    RecordingListener listener;
    // Saving has to be enabled first, because JUCE drops a triggered click on a disabled button
    // and the counts below would then prove nothing.
    panel.updateStemsStatus (1, true, false);
    panel.getSaveButton().triggerClick();
    // triggerClick only posts a message; the click handler runs when the queue is drained.
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (listener.saves, 0) << "no listener yet";
    panel.setPanelListener (&listener);
    panel.getSaveButton().triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (listener.saves, 1);
}

TEST (MixPanel, IsDrawnOnTheThemesSurfaceWithTheMixerBesideItsGroup)
{
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    // Components without a look-and-feel of their own or from a parent use the default one. The
    // theme and panels live in the inner block so that they are gone before the default is reset
    // and this local object is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            MixPanel panel;
            panel.setSize (900, 230);
            // Status 0 with files is the "Stems saved" state, whose green text is counted in the
            // picture below.
            panel.updateStemsStatus (0, false, true);
            lyrevale::test::drainPostedMessages();

            // Together with the next check this allows a gap of 1 to 30 pixels: the mixer must
            // neither touch the group nor drift away from it.
            EXPECT_LT (panel.getMixer().getRight(), panel.getGroup().getX());
            EXPECT_LE (panel.getGroup().getX() - panel.getMixer().getRight(), 30);

            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
            lyrevale::test::savePng (image, "Stems Panel - " + juce::String (themeName) + ".png");
            const auto surface = ThemeColours::findCurrent (ThemeColours::surface0);
            // Row 226 of 230 at column 2 lies in the page's bottom left corner, where the bare
            // surface should show.
            EXPECT_EQ (image.getPixelAt (2, 226), surface) << themeName;

            // "Stems saved" is written in green, legible on the group's surface in a light theme too.
            const auto status = panel.getStatusLabel().getBounds() + panel.getGroup().getPosition();
            // The label's bounds are relative to the group, so the group's position was added to
            // find the text in the panel's picture.
            int green = 0;
            for (int x = status.getX(); x < status.getRight(); ++x)
                for (int y = status.getY(); y < status.getBottom(); ++y)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    // A pixel is green when its green channel beats both red and blue by more than
                    // 40. (60, 140, 70) counts; a grey (120, 120, 120) or a faint edge pixel does
                    // not.
                    green += pixel.getGreen() > pixel.getRed() + 40 && pixel.getGreen() > pixel.getBlue() + 40 ? 1 : 0;
                }
            EXPECT_GT (green, 10) << themeName;
            // Sampled just inside the label's top right corner, which the text is expected to
            // leave free, so this is the colour the text really stands on and not the one a theme
            // entry promises.
            const auto background = image.getPixelAt (status.getRight() - 2, status.getY() + 1);
            EXPECT_GE (ThemeColours::getContrastRatio (panel.getStatusLabel().findColour (juce::Label::textColourId),
                                                       background),
                       3.0f)
                << themeName;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (MixPanel, StripValuesStayLegibleWhenTheThemeChanges)
{
    // The balance and level boxes of the strips take the colours of the theme shown: after "Prism"
    // their light text stayed on the light strips of "Lights".
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        // The same panel is kept for both themes, in contrast to the previous test. A colour
        // copied into a child when "Prism" was loaded would still be there under "Lights" and be
        // caught.
        MixPanel panel;
        panel.setSize (900, 230);
        panel.updateStemsStatus (0, false, true);

        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            // JUCE passes this on to the children, which gives the slider boxes their chance to
            // take the new colours.
            panel.sendLookAndFeelChange();
            lyrevale::test::drainPostedMessages();
            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());

            // The lambda calls itself through the captured name, which needs a std::function; an
            // auto variable cannot be used in its own initialiser.
            std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
            {
                for (auto* child : component.getChildren())
                {
                    auto* box = dynamic_cast<juce::Label*> (child);

                    // A JUCE slider shows its value in a child label. Requiring a slider as the
                    // parent picks out those boxes and leaves the strips' name labels aside.
                    if (box != nullptr && dynamic_cast<juce::Slider*> (&component) != nullptr && box->isVisible())
                    {
                        // The picture was taken of the whole panel, so the box's area has to be in
                        // the panel's coordinates before its pixels are read.
                        const auto area = panel.getLocalArea (box, box->getLocalBounds());
                        // One pixel in from the box's corner, clear of the digits, stands for the
                        // background.
                        const auto background = image.getPixelAt (area.getX() + 1, area.getY() + 1);
                        auto marked = 0;

                        // Each comparison adds 1 when true. Pixels of the background itself have a
                        // contrast ratio of 1 and so never count.
                        for (auto y = area.getY(); y < area.getBottom(); ++y)
                            for (auto x = area.getX(); x < area.getRight(); ++x)
                                marked += ThemeColours::getContrastRatio (image.getPixelAt (x, y), background) > 3.0f;

                        EXPECT_GT (marked, 15) << themeName << ": a box showing " << box->getText();
                    }

                    visit (*child);
                }
            };
            // Starting at the mixer limits the walk to the strips' own sliders.
            visit (panel.getMixer());
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (MixPanel, TheDialogsChoiceIsRememberedAndGeneratedUnlessNothingIsTicked)
{
    lyrevale::test::TestAppContext context;
    auto& settings = context.settings->appSettings;
    MixPanel panel;
    RecordingListener listener;
    panel.setPanelListener (&listener);

    // An empty choice must stop the call before it reaches either the listener or the settings.
    panel.generateChosenStems ({}, 1, 6);
    EXPECT_TRUE (listener.generated.empty());
    // Asks whether the property exists, because a missing one would read as 0 and look like a
    // stored value.
    EXPECT_FALSE (settings.hasProperty (IDs::StemModelId)) << "a cancelled dialog stores nothing";

    // The quality 5 lies beyond the highest choice and is stored as 1. The stem count 4 goes to
    // the listener and is also what StemModelId keeps.
    panel.generateChosenStems ({ "Drums", "the rest" }, 5, 4);
    EXPECT_EQ (listener.generated, (std::vector<std::string> { "Drums", "the rest" }));
    EXPECT_EQ (listener.generatedCount, 4);
    EXPECT_EQ (context.settings->getLastGeneratedStems(), (juce::StringArray { "Drums", "the rest" }));
    EXPECT_EQ ((int) settings[IDs::StemQuality], 1);
    EXPECT_EQ ((int) settings[IDs::StemModelId], 4);
}

TEST (GenerateStemsDialog, EachModelKeepsItsTicksWhileTheUserSwitches)
{
    const std::vector<std::string> four { "Drums", "Bass", "the rest", "Vocals" };
    const std::vector<std::string> six { "Drums", "Bass", "the rest", "Vocals", "Guitar", "Piano" };
    // The last generation's stems come in an order other than the rows', to show that the ticks
    // are matched by name. The quality -3 lies below the first choice and is read back as 0.
    GenerateStemsDialog dialog (four, six, { "Vocals", "Bass" }, -3, 4);

    // Writes the visible rows as one string, with "+" after each ticked name. The loop ends at the
    // first null toggle, so getToggle must return null past the last row; rows that exist but are
    // hidden are skipped.
    const auto shown = [&dialog]
    {
        juce::StringArray names;
        for (int row = 0; dialog.getToggle (row) != nullptr; ++row)
            if (dialog.getToggle (row)->isVisible())
                names.add (dialog.getToggle (row)->getButtonText() + (dialog.getToggle (row)->getToggleState() ? "+" : ""));
        return names.joinIntoString (",");
    };

    // Four rows are visible, but the height already counts six: 6 * 25 + 119 = 269. Both models
    // therefore fit in the same dialog.
    EXPECT_EQ (dialog.getHeight(), 6 * 25 + 119);
    EXPECT_EQ (shown(), "Drums,Bass+,the rest,Vocals+");
    EXPECT_EQ (dialog.getQuality(), 0);
    EXPECT_EQ (dialog.getToggle (0)->getTooltip(), "Generate a track for Vocals");

    // Ticked without notifying listeners, so the dialog has to read the toggle's state itself when
    // the model changes.
    dialog.getToggle (0)->setToggleState (true, juce::dontSendNotification);
    // The box's item ids are the stem counts. The synchronous notification makes the dialog
    // rebuild its rows before the next line looks at them.
    dialog.getModelBox().setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getStemCount(), 6);
    // The 6-stem model has not been shown before, so it starts from Vocals and Bass. The Drums
    // tick just made belongs to the 4-stem model and must not come along.
    EXPECT_EQ (shown(), "Drums,Bass+,the rest,Vocals+,Guitar,Piano") << "the last generation's ticks";
    dialog.getToggle (4)->setToggleState (true, juce::dontSendNotification);

    dialog.getModelBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (shown(), "Drums+,Bass+,the rest,Vocals+") << "the 4-stem ticks, not the last generation's";
    // The names come back in row order, Bass before Vocals, although the dialog was given Vocals
    // first.
    EXPECT_EQ (dialog.getChosenNames(), (std::vector<std::string> { "Drums", "Bass", "Vocals" }));
    dialog.getModelBox().setSelectedId (6, juce::sendNotificationSync);
    // Guitar keeps the tick it got on the earlier visit, and Drums is still unticked here though
    // it is ticked for four stems.
    EXPECT_EQ (shown(), "Drums,Bass+,the rest,Vocals+,Guitar+,Piano");

    // Without 6-stem names, both models offer the 4-stem ones.
    GenerateStemsDialog onlyFour (four, {}, { "Drums" }, 5, 6);
    // A quality of 5 is brought down to 1, the counterpart of -3 becoming 0 above.
    EXPECT_EQ (onlyFour.getQuality(), 1);
    // The 6-stem model is selected, yet there is no fifth row, because the dialog has only four
    // names to offer.
    EXPECT_EQ (onlyFour.getToggle (4), nullptr);
    EXPECT_TRUE (onlyFour.getToggle (0)->getToggleState());
}

namespace
{
/** Handles "Generate Stems", enabled or not, and counts how often it runs. */
struct GenerateStemsTarget : juce::ApplicationCommandTarget
{
    // Read each time the command's info is requested, so a test can switch the command on and off
    // without registering it again.
    bool enabled = false;
    int performed = 0;

    // Ends the chain of targets here, so the command cannot be handled by anything further up.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override
    {
        commands.add (MixPanel::generateStemsCommand);
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Generate Stems", {}, "Analyzers", 0);
        // An inactive command is one the JUCE manager finds but refuses to invoke, so perform is
        // not reached.
        info.setActive (enabled && id == MixPanel::generateStemsCommand);
    }
    bool perform (const InvocationInfo&) override
    {
        // Only counts. As no dialog is opened here, any dialog that does appear must come from the
        // button itself.
        ++performed;
        return true;
    }
};
} // namespace

TEST (MixPanel, TheGenerateButtonRunsTheGenerateCommandAndNothingWhileTheCommandIsUnavailable)
{
    lyrevale::test::TestAppContext context;
    juce::ApplicationCommandManager commands;
    GenerateStemsTarget target;
    commands.registerAllCommandsForTarget (&target);
    // With the first target set, the manager does not search the focused component or active
    // window, which a test run may not have.
    commands.setFirstCommandTarget (&target);
    context.commandManager = &commands;

    {
        MixPanel panel;
        // The modal manager is shared by the whole process, which is why the test also closes what
        // may be left open at its end.
        auto& modal = *juce::ModalComponentManager::getInstance();

        // No song audio, or a separation or save running: the command is off and no dialog opens.
        panel.getGenerateButton().triggerClick();
        lyrevale::test::drainPostedMessages();
        EXPECT_EQ (modal.getNumModalComponents(), 0);
        EXPECT_EQ (target.performed, 0);

        // Otherwise the command runs; it is the one that opens the dialog.
        target.enabled = true;
        // The command is now enabled while the panel and the button are the same as before, so the
        // target's state alone makes the difference.
        panel.getGenerateButton().triggerClick();
        lyrevale::test::drainPostedMessages();
        EXPECT_EQ (target.performed, 1);
        // The target opens nothing, so a modal component here would mean that the button opened a
        // dialog besides running the command.
        EXPECT_EQ (modal.getNumModalComponents(), 0);

        // Closes a dialog that a failed expectation may have left open, so that it does not stay
        // modal for later tests. It counts down because closing one can shorten the list.
        for (int i = modal.getNumModalComponents(); --i >= 0;)
            if (auto* open = modal.getModalComponent (i))
                open->exitModalState (0);
        lyrevale::test::drainPostedMessages();
    }

    // The target and the manager are locals that end before the context, so both pointers are
    // cleared while what they point to still exists.
    commands.setFirstCommandTarget (nullptr);
    context.commandManager = nullptr;
}

namespace
{
/** The stems model's volume, pan and mute changes, one line each. */
struct StemMixChanges : StemsDataModel::Listener
{
    void stemTrackVolumeChanged (int track, float volume) override { add ("volume", track, volume); }
    void stemTrackPanChanged (int track, float pan) override { add ("pan", track, pan); }
    void stemTrackMuteChanged (int track, bool mute) override { add ("mute", track, mute ? 1.0f : 0.0f); }
    // Formats a change as in "volume 1 0.25". An empty list then proves that the model reported no
    // change at all.
    void add (const char* what, int track, float value)
    {
        lines.add (juce::String (what) + " " + juce::String (track) + " " + juce::String (value));
    }
    juce::StringArray lines;
};
} // namespace

// A reopened song's stems, shown in the panel's strips, are not changed by being shown: nothing
// is written back (which would mark the song as changed although the user did nothing).
TEST (MixPanel, ShowingTheStemsOfASongWritesNothingBackIntoTheSong)
{
    lyrevale::test::TestAppContext context;
    StemsPanelRig rig (context);

    // The song's mix is set before there is a mixer, as when a song file has been read but its
    // stems are not loaded yet.
    juce::ValueTree song (IDs::Stems);
    // The values are unlike a fresh strip's, and 0.123456 has more digits than the two a fader
    // shows. A strip that wrote back its default or its rounded text would be noticed.
    for (const auto& [name, volume, pan] : { std::tuple { "vocals", 0.5, 0.3 }, std::tuple { "drums", 1.0, 0.0 },
                                             std::tuple { "bass", 0.123456, -0.77 } })
        song.appendChild (makeStemTrack (name, volume, pan), nullptr);
    rig.stems.setTracksFromValueTree (song);

    // Added after the tracks were read, so that the reading itself is not recorded.
    StemMixChanges changes;
    rig.stems.addListener (&changes);
    rig.audio.memorySource = lyrevale::test::makeConstantSource (2, 44100, 0.0f);
    // The names match the song's tracks in the same order, so that the stored mix belongs to these
    // tracks.
    rig.audio.stemMixer = lyrevale::test::makeNamedStemMixer ({ "vocals", "drums", "bass" });
    rig.stems.setStemMixer (rig.audio.stemMixer, true);
    // Lets delayed updates from the strips arrive too; a write back into the song could come that
    // late.
    lyrevale::test::drainPostedMessages();

    EXPECT_EQ (changes.lines.joinIntoString (" | "), "");
    EXPECT_EQ (rig.stems.getTrackVolume (0), 0.5f);
    EXPECT_EQ (rig.stems.getTrackPan (2), -0.77f);
    // The level has to reach the mixer at full precision, not just remain in the model.
    EXPECT_EQ (rig.audio.stemMixer->getTrackGain (2), 0.123456f);

    // A move of a strip is a change, heard by the mixer.
    rig.controller.trackVolumeChanged (1, 0.25f);
    // Exactly one line: the strip that follows the change must not report it a second time.
    EXPECT_EQ (changes.lines.joinIntoString (" | "), "volume 1 0.25");
    EXPECT_EQ (rig.audio.stemMixer->getTrackGain (1), 0.25f);
    // The recorder is destroyed before the rig, so it has to leave the model's listener list
    // first.
    rig.stems.removeListener (&changes);
}

// The stem strips wear the colours of the stems' label-colour scheme, as the stem lanes do: a strip
// named after a scheme entry is drawn in it, a name the scheme does not know keeps the strip's colour.
TEST (MixPanel, StemStripsWearTheColoursOfTheStemsScheme)
{
    lyrevale::test::TestAppContext context;
    // Declared outside the theme loop, so one scheme serves both rounds and an edit made in one
    // would carry over into the next.
    MarkerLabelSets labelSets;
    ASSERT_TRUE (labelSets.createLabelSets (MarkerLabelSets::getBuiltInDefaults()));
    context.markerLabelSets = &labelSets;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            // A new rig for each theme gives strips that have not shown anything yet.
            StemsPanelRig rig (context);
            rig.panel.setSize (900, 230);

            rig.audio.memorySource = lyrevale::test::makeConstantSource (2, 44100, 0.0f);
            rig.audio.stemMixer = lyrevale::test::makeNamedStemMixer ({ "vocals", "drums", "other" });
            rig.stems.setStemMixer (rig.audio.stemMixer, true);
            lyrevale::test::drainPostedMessages();

            auto& mixer = rig.panel.getMixer();
            ASSERT_TRUE (mixer.areStemsShown());
            // The expected colours are read from the scheme, not written out, so a change to the
            // built-in defaults does not break the test. A matched entry is worn at 80 % opacity.
            const auto scheme = labelSets.getWaveformLabelSet();
            const auto vocals = scheme->getLabelColour (scheme->findMatchingLabel ("vocals")).withAlpha (0.8f);
            const auto drums = scheme->getLabelColour (scheme->findMatchingLabel ("drums")).withAlpha (0.8f);
            // What a strip wears when no entry matches, as with "other" here.
            const auto unknown = juce::Colours::limegreen.withAlpha (0.4f);
            EXPECT_EQ (mixer.getStrip (0)->getStripColour(), vocals);
            EXPECT_EQ (mixer.getStrip (1)->getStripColour(), drums);
            EXPECT_EQ (mixer.getStrip (2)->getStripColour(), unknown);

            const auto image = rig.panel.createComponentSnapshot (rig.panel.getLocalBounds());
            lyrevale::test::savePng (image, "Stems Panel Strip Colours - " + juce::String (themeName) + ".png");

            // The name band's corner, away from the name: the strip colour over the strip's face.
            auto bandPixel = [&] (int strip)
            {
                // Two pixels in from the strip's corner, converted to the panel's coordinates
                // because the picture shows the panel.
                const auto corner = rig.panel.getLocalPoint (mixer.getStrip (strip), juce::Point<int> (2, 2));
                return image.getPixelAt (corner.x, corner.y);
            };
            // The sum of the three channel differences: (10, 20, 30) and (20, 20, 0) are 10 + 0 +
            // 30 = 40 apart. Alpha plays no part.
            auto distance = [] (juce::Colour a, juce::Colour b)
            {
                return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                       + std::abs (a.getBlue() - b.getBlue());
            };
            // Listed in strip order, so the index of the nearest candidate should equal the
            // strip's number. The fallback colour stands last as a wrong answer that a strip
            // without its scheme colour would give.
            const juce::Colour candidates[] { vocals.withAlpha (1.0f), drums.withAlpha (1.0f), unknown.withAlpha (1.0f) };
            for (int strip = 0; strip < 2; ++strip)
            {
                // The strip colour is translucent and blends with the face under it, so the pixel
                // cannot equal a candidate exactly and is matched to the nearest.
                const auto pixel = bandPixel (strip);
                int nearest = 0;
                for (int c = 1; c < 3; ++c)
                    if (distance (pixel, candidates[c]) < distance (pixel, candidates[nearest]))
                        nearest = c;
                EXPECT_EQ (nearest, strip) << "strip " << strip << " band " << pixel.toDisplayString (true);
            }

            // A stem renamed to an entry of the scheme takes that entry's colour.
            rig.stems.setTrackDisplayName (2, "bass");
            // No messages are drained after the renaming, so the strip must take the colour within
            // the call itself.
            EXPECT_EQ (mixer.getStrip (2)->getStripColour(),
                       scheme->getLabelColour (scheme->findMatchingLabel ("bass")).withAlpha (0.8f));

            // The scheme edited in its editor: the strips take the new colours when the editor is done.
            const auto vocalsEntry = scheme->findMatchingLabel ("vocals");
            const auto vocalsBefore = scheme->getLabelColour (vocalsEntry);
            scheme->setLabelColour (vocalsEntry, juce::Colours::orange);
            // Changing the entry is a step of its own; this notification is what tells the strips
            // to read the scheme again.
            scheme->notifyChanged();
            EXPECT_EQ (mixer.getStrip (0)->getStripColour(), juce::Colours::orange.withAlpha (0.8f));
            // Put back because the next theme's round uses the same label set.
            scheme->setLabelColour (vocalsEntry, vocalsBefore);
            scheme->notifyChanged();

            // The song's stems make way for a set of stem files the scheme does not know: their strips
            // are plain, not in the colours of the stems they showed before.
            auto files = lyrevale::test::makeNamedStemMixer ({ "left", "right", "click" });
            // Without the song's audio in memory, and with false passed below, the new mixer
            // stands for files of the user's own.
            rig.audio.memorySource = nullptr;
            rig.audio.stemMixer = files;
            rig.stems.setStemMixer (files, false);
            lyrevale::test::drainPostedMessages();
            // Makes sure that the strips have moved on to the new files; otherwise the colours
            // below would be those of the old stems.
            ASSERT_EQ (mixer.getStrip (0)->getLabelText(), "left");
            for (int strip = 0; strip < 3; ++strip)
                EXPECT_EQ (mixer.getStrip (strip)->getStripColour(), unknown) << "strip " << strip;

        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // The label set is destroyed before the context, which must not keep a pointer to it.
    context.markerLabelSets = nullptr;
}

// A balance finer than the strips' hundredths (set by the Pitches groups' knobs, a remote control
// or a song saved with one) is shown in the strips without being rounded back into the song.
TEST (MixPanel, AFineBalanceShownInTheStripsIsNotRoundedBackIntoTheSong)
{
    lyrevale::test::TestAppContext context;
    StemsPanelRig rig (context);

    juce::ValueTree song (IDs::Stems);
    // Both balances are finer than 0.01. Rounded by a strip, 0.3456 would come back as 0.35.
    for (const auto& [name, pan] : { std::pair { "vocals", 0.3456 }, std::pair { "drums", -0.125 } })
        song.appendChild (makeStemTrack (name, 1.0, pan), nullptr);
    rig.stems.setTracksFromValueTree (song);

    StemMixChanges changes;
    rig.stems.addListener (&changes);
    rig.audio.memorySource = lyrevale::test::makeConstantSource (2, 44100, 0.0f);
    rig.audio.stemMixer = lyrevale::test::makeNamedStemMixer ({ "vocals", "drums" });
    rig.stems.setStemMixer (rig.audio.stemMixer, true);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (changes.lines.joinIntoString (" | "), "") << "showing the song's stems changes none of them";
    EXPECT_EQ (rig.stems.getTrackPan (0), 0.3456f);
    EXPECT_EQ (rig.stems.getTrackPan (1), -0.125f);

    // The Pitches groups set a stem's balance: the strip follows and leaves it as it was set.
    changes.lines.clear();
    rig.stems.setTrackPan (1, 0.1234f);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    // A strip that wrote its rounded value back would add a second line, "pan 1 0.12".
    EXPECT_EQ (changes.lines.joinIntoString (" | "), "pan 1 0.1234");
    EXPECT_EQ (rig.stems.getTrackPan (1), 0.1234f);
    EXPECT_EQ (rig.audio.stemMixer->getTrackPan (1), 0.1234f);

    // The same for the song's, the metronome's and the keyboard's balance.
    rig.dsp.setIsoPan (0.333f, nullptr);
    // These balances have more decimals than a strip can hold: -0.6666 would turn into -0.67, and
    // 0.0101 into 0.01. The comparisons below are exact for that reason.
    rig.metronome.setPan (-0.6666);
    rig.pianoBar.setPan (0.0101f);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (rig.dsp.isoPan.get(), 0.333f);
    EXPECT_EQ (rig.metronome.metronomePan.get(), -0.6666);
    EXPECT_EQ (rig.pianoBar.pan.get(), 0.0101f);

    // A balance the user moves in a strip still goes in in hundredths.
    auto& strip = *rig.panel.getMixer().getStrip (0);
    // The synchronous notification makes this count as a move by the user, in contrast to the
    // silent updates above. -0.5 is a whole number of hundredths and exact as a float, so it can
    // be compared directly.
    strip.getPanSlider().setValue (-0.5, juce::sendNotificationSync);
    EXPECT_EQ (rig.stems.getTrackPan (0), -0.5f);
    rig.stems.removeListener (&changes);
}

// The song's stems let go of (another song is being opened, its audio is still loading or cannot
// be loaded): the page no longer says they are loaded nor offers to save them.
TEST (MixPanel, StemsLetGoOfLeaveTheStatusAndTheSaveButton)
{
    lyrevale::test::TestAppContext context;
    StemsPanelRig rig (context);

    rig.audio.memorySource = lyrevale::test::makeConstantSource (2, 44100, 0.0f);
    rig.audio.stemMixer = lyrevale::test::makeNamedStemMixer ({ "vocals", "drums" });
    rig.stems.setStemMixer (rig.audio.stemMixer, true);
    // Asserted, because the checks after the release mean something only if the page first said
    // that the stems were loaded.
    ASSERT_EQ (rig.panel.getStatusLabel().getText(), "Stems loaded");

    // The mixer is dropped at the audio model, not at the stems model. The controller and the page
    // have to follow from there, and at once, as no messages are drained.
    rig.audio.setStemMixer (nullptr, true);
    ASSERT_EQ (rig.controller.getMixer(), nullptr);
    EXPECT_EQ (rig.panel.getStatusLabel().getText(), "No stems");
    EXPECT_FALSE (rig.panel.getSaveButton().isEnabled());
    EXPECT_EQ (rig.panel.getGenerateButton().getButtonText(), "Generate Stems");
    EXPECT_FALSE (rig.panel.getMixer().areStemsShown());

    // Stems made of the song's own files let go of: generating is offered again.
    auto files = lyrevale::test::makeNamedStemMixer ({ "left", "right" });
    rig.audio.memorySource = nullptr;
    rig.audio.stemMixer = files;
    // The same call with false, and with no audio in memory, is what the page shows as external
    // stems.
    rig.stems.setStemMixer (files, false);
    ASSERT_EQ (rig.panel.getStatusLabel().getText(), "External Stems Loaded");
    ASSERT_FALSE (rig.panel.getGenerateButton().isEnabled());
    rig.audio.setStemMixer (nullptr, false);
    // Only the external wording is ruled out; which text replaces it is left open.
    EXPECT_NE (rig.panel.getStatusLabel().getText(), "External Stems Loaded");
    EXPECT_TRUE (rig.panel.getGenerateButton().isEnabled());
}

// The separation's gauge stands in the middle of the page as the user sees it, also when the
// bottom panel is drawn larger.
TEST (MixPanel, TheSeparationGaugeIsCentredOnTheScaledPage)
{
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            SCOPED_TRACE (themeName);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            for (const auto scale : { 1.0f, 1.5f })
            {
                SCOPED_TRACE (scale);
                // An unscaled parent stands in for the window, so positions measured in it are
                // those the user sees. It is declared before the panel, which therefore goes first
                // and takes itself off its parent.
                juce::Component page;
                page.setSize (1200, 330);
                MixPanel panel;
                page.addAndMakeVisible (panel);
                panel.setBounds (page.getLocalBounds());
                // Set after the bounds, so the panel has to fit the same page again at the new
                // scale.
                panel.setUiScale (scale);

                const auto task = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
                panel.attachGauge (std::make_shared<ProgressGaugeGuiAttachment> ("Separating Tracks", task, true, false));
                juce::Component* gauge = nullptr;
                // The gauge is looked up by type among the panel's direct children.
                for (auto* child : panel.getChildren())
                    if (dynamic_cast<ProgressGaugeGuiAttachment*> (child) != nullptr)
                        gauge = child;
                ASSERT_NE (gauge, nullptr);

                // getLocalArea takes component transforms into account, so this is the gauge's
                // area after scaling.
                const auto shown = page.getLocalArea (gauge, gauge->getLocalBounds());
                // The centre should be at 600, 165 of the 1200 by 330 page, whatever the scale; 2
                // pixels are allowed for rounding.
                EXPECT_NEAR (shown.getCentreX(), page.getWidth() / 2, 2) << shown.toString();
                EXPECT_NEAR (shown.getCentreY(), page.getHeight() / 2, 2) << shown.toString();
                EXPECT_TRUE (page.getLocalBounds().contains (shown)) << shown.toString();

                // In the picture, the gauge is what changes the middle of the blanked page.
                const auto image = page.createComponentSnapshot (page.getLocalBounds());
                lyrevale::test::savePng (image, "Stems Panel Separating x" + juce::String (scale, 1) + " - "
                                                    + juce::String (themeName) + ".png");
                // Hiding just the gauge leaves the rest of the page as it was, so a pixel that
                // differs between the two pictures belongs to the gauge.
                gauge->setVisible (false);
                const auto withoutGauge = page.createComponentSnapshot (page.getLocalBounds());
                int differing = 0;
                // Compares the middle row, y = 165, from x = 450 to 749. More than 200 of these
                // 300 pixels must change, which a gauge drawn elsewhere would not achieve.
                for (int x = page.getWidth() / 2 - 150; x < page.getWidth() / 2 + 150; ++x)
                    differing += image.getPixelAt (x, page.getHeight() / 2)
                                         != withoutGauge.getPixelAt (x, page.getHeight() / 2)
                                     ? 1
                                     : 0;
                EXPECT_GT (differing, 200) << "the gauge is drawn at the middle";
                panel.detachGauge (nullptr);
            }
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
