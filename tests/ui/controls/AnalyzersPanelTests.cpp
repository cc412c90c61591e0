/*
 * Drives the analyzers panel through a real command manager and real song models, and looks at
 * both the controls and the data they change. The fixture puts the models and the manager into the
 * app context, and each test then builds its own panel on them. Which buttons may be used depends
 * on the commands the fake target claims to handle, which a test sets through handle(). Clicks and
 * command updates arrive as posted messages, so they are drained before their effect is checked.
 * The tests that change section trees check at once instead.
 */
#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "audio/DspDataModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "settings/AppSettings.h"
#include "support/SectionTestTrees.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/controls/AnalyzersPanel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
/** A command target that handles the given commands; "Section track" is ticked while `sectionLaneShown`. */
struct CommandsTarget : juce::ApplicationCommandTarget
{
    // Set by handle(). A command missing from this list has no handler, which is what greys its
    // button.
    juce::Array<juce::CommandID> handled;
    bool sectionLaneShown = true;
    // Collects each command that was performed, so a test can tell that a click reached the
    // target.
    juce::Array<juce::CommandID> invoked;

    // Ends the chain here, so no other target can take up a command that this one leaves out.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.addArray (handled); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // The name carries the ID in hex, such as "command 301001", which lets a test recognise it
        // in a tooltip.
        info.setInfo ("command " + juce::String::toHexString (id), {}, "Test", 0);
        if (id == AnalyzersPanel::Commands::sectionTrack || id == AnalyzersPanel::Commands::subSectionTrack)
            info.setTicked (sectionLaneShown);
    }
    bool perform (const InvocationInfo& info) override
    {
        invoked.add (info.commandID);
        return true;
    }
};

// Shared setup for the panel tests. It makes no panel itself, because settings, options and
// handled commands often have to be in place before one is built.
struct AnalyzersPanelTest : ::testing::Test
{
    AnalyzersPanelTest()
    {
        context.store.add (beats);
        context.store.add (sections);
        context.store.add (dsp);
        context.store.add (viewArea);
        context.store.add (chords);
        context.commandManager = &commands;
        commands.setFirstCommandTarget (&target);
    }

    // The target is destroyed before the manager, being declared after it, so the manager must let
    // go of it first.
    ~AnalyzersPanelTest() override { commands.setFirstCommandTarget (nullptr); }

    // Replaces the set of handled commands. Registering makes the IDs known to the manager but
    // does not forget earlier ones; those stay registered and merely lose their handler. The
    // status change is announced asynchronously, so the messages are drained before returning and
    // a panel that already exists is up to date afterwards.
    void handle (std::initializer_list<juce::CommandID> ids)
    {
        target.handled.clear();
        for (auto id : ids)
            target.handled.add (id);
        commands.registerAllCommandsForTarget (&target);
        commands.commandStatusChanged();
        lyrevale::test::drainPostedMessages();
    }

    lyrevale::test::TestAppContext context;
    BeatsDataModel beats;
    SectionsDataModel sections;
    DspDataModel dsp;
    ViewAreaDataModel viewArea { juce::ValueTree (IDs::WaveView) };
    ChordsDataModel chords;
    juce::ApplicationCommandManager commands;
    CommandsTarget target;
};
} // namespace

TEST_F (AnalyzersPanelTest, ButtonsCarryTheAnalysisCommandsAndAreGreyWhileTheirCommandHasNoHandler)
{
    handle ({ AnalyzersPanel::Commands::reanalyseBeats, AnalyzersPanel::Commands::halveBpm });
    AnalyzersPanel panel;
    // The panel was made after handle(), so its own pending updates have to run before the buttons
    // are read.
    lyrevale::test::drainPostedMessages();

    const std::map<juce::String, juce::CommandID> expected {
        { "Re-run All Algorithms", 0x301004 }, { "Analyze Sections", 0x301000 }, { "Analyze Beats", 0x301001 },
        { "Analyze Chords", 0x301002 },        { "Analyze Key", 0x301003 },      { "Tidy Markers", 0x301300 },
        { "Tidy Chords", 0x301400 },           { "Simplify Chords...", 0x301406 }, { "Halve Bpm", 0x301020 },
        { "Double Bpm", 0x301021 },            { "Shift left", 0x301022 },       { "Shift right", 0x301023 },
    };
    // Two buttons share the text "Delete All", so the map keyed by text cannot hold them. They are
    // checked by ID and counted instead.
    int deleteAlls = 0;
    for (auto& [button, command] : panel.getCommandButtons())
    {
        EXPECT_EQ (button->getCommandID(), command);
        if (button->getButtonText() == "Delete All")
        {
            EXPECT_TRUE (command == 0x301301 || command == 0x301401);
            ++deleteAlls;
            continue;
        }
        ASSERT_TRUE (expected.count (button->getButtonText())) << button->getButtonText();
        EXPECT_EQ (command, expected.at (button->getButtonText())) << button->getButtonText();
        // These are the IDs of the two commands passed to handle() above, Analyze Beats and Halve
        // Bpm.
        const auto handled = command == 0x301001 || command == 0x301020;
        EXPECT_EQ (button->isEnabled(), handled) << button->getButtonText();
    }
    EXPECT_EQ (deleteAlls, 2);
    EXPECT_EQ (panel.getAnalyzeBeatsButton().getTooltip(), "command 301001") << "the command's own name";

    // Without its section analysis the level boxes are grey too, and come back with it.
    EXPECT_FALSE (panel.getMainLevelBox().isEnabled());
    EXPECT_FALSE (panel.getSubLevelBox().isEnabled());
    handle ({ AnalyzersPanel::Commands::reanalyseSections });
    EXPECT_TRUE (panel.getAnalyzeSectionsButton().isEnabled());
    EXPECT_TRUE (panel.getMainLevelBox().isEnabled());
}

TEST_F (AnalyzersPanelTest, AutoTidyFollowsTheSettingWhenTheChordsMenuChangesIt)
{
    ASSERT_NE (context.settings, nullptr);
    // Starts with the setting on, so that the first pass of the loop below is already a change.
    context.settings->setAutoTidyChords (true);
    AnalyzersPanel panel;
    lyrevale::test::drainPostedMessages();
    ASSERT_TRUE (panel.getAutoTidyToggle().getToggleState());

    // "Auto Tidy Chords when Analyzed" of the Chords menu (or a remote control) changes the setting
    // through its command, after which the command states are asked for again.
    for (const bool tidy : { false, true })
    {
        // Changes the setting without touching the panel; the toggle is read only after the
        // command status has been announced and the messages have run.
        context.settings->setAutoTidyChords (tidy);
        commands.commandStatusChanged();
        lyrevale::test::drainPostedMessages();
        EXPECT_EQ (panel.getAutoTidyToggle().getToggleState(), tidy);
    }
}

TEST_F (AnalyzersPanelTest, AutoTidyIsTheSettingAndTheRowIsDrawnOnTheThemesSurface)
{
    ASSERT_NE (context.settings, nullptr);
    context.settings->setAutoTidyChords (false);
    {
        AnalyzersPanel panel;
        EXPECT_FALSE (panel.getAutoTidyToggle().getToggleState());
        // triggerClick() posts the click, so the setting changes only once the messages are
        // drained.
        panel.getAutoTidyToggle().triggerClick();
        lyrevale::test::drainPostedMessages();
        EXPECT_TRUE (context.settings->getAutoTidyChords());
        EXPECT_EQ (panel.getAutoTidyToggle().getY(), 150) << "without developer mode";
    }

    AppLookAndFeel lookAndFeel;
    // Becomes the default look of the panels made below. They live in the inner block and are gone
    // before the default is reset and this object is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            // The theme is loaded before the panel is built and drawn, so the snapshot shows its
            // colours.
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            AnalyzersPanel panel;
            panel.setSize (1200, 230);
            lyrevale::test::drainPostedMessages();

            // The groups share the row: centred, 25 pixels apart at most, in their order.
            EXPECT_LT (panel.getRerunAllButton().getRight(), panel.getBeatsGroup().getX());
            EXPECT_LT (panel.getBeatsGroup().getRight(), panel.getSectionsGroup().getX());
            EXPECT_LT (panel.getSectionsGroup().getRight(), panel.getChordsGroup().getX());
            EXPECT_LT (panel.getChordsGroup().getRight(), panel.getKeyGroup().getX());
            // At a width of 1200 there is room for the full gap of 25 pixels.
            EXPECT_EQ (panel.getSectionsGroup().getX() - panel.getBeatsGroup().getRight(), 25);
            EXPECT_EQ (panel.getRerunAllButton().getHeight(), 50);

            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
            lyrevale::test::savePng (image, "Analyzers Panel - " + juce::String (themeName) + ".png");
            const auto surface = ThemeColours::findCurrent (ThemeColours::surface0);
            // A point near the lower left corner, outside the groups, shows the bare background.
            // The next check takes a point inside a button, which must differ from it.
            EXPECT_EQ (image.getPixelAt (2, 225), surface) << themeName;
            EXPECT_NE (image.getPixelAt (panel.getBeatsGroup().getX() + 15 + 20, 40 + 12), surface)
                << "the Analyze Beats button";

            // Scaling is done by transforming the whole component, which is why the transform is
            // what gets compared.
            panel.setUiScale (0.5f);
            EXPECT_EQ (panel.getTransform(), juce::AffineTransform::scale (0.5f));
        }
    }
    // Gives the toolkit its own default look back, so later tests do not depend on this one.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (AnalyzersPanelTest, DeveloperModeAddsTheAlgorithmChoicesTheNewTrackSwitchesAndTheChordTuning)
{
    handle ({ AnalyzersPanel::Commands::reanalyseSections, AnalyzersPanel::Commands::reanalyseKey,
              AnalyzersPanel::Commands::reanalyseBeats });

    // Both values differ from the plain defaults, so the test can see the first one being reset
    // and the second one being shown. The panels get a pointer to this object and write to it on
    // clicks, so it has to outlive them.
    ReanalysisFlows::Options options;
    options.beatsToNewTrack = true;
    options.keyAlgorithm = 1;
    {
        AnalyzersPanel panel (&options);
        EXPECT_FALSE (panel.isDevMode());
        EXPECT_EQ (panel.getSectionAlgorithmBox(), nullptr);
        EXPECT_EQ (panel.getKeyAlgorithmBox(), nullptr);
        EXPECT_EQ (panel.getTuningKnob (0), nullptr);

        // Even without developer mode a beat analysis from here replaces the song's grid.
        panel.getAnalyzeBeatsButton().triggerClick();
        lyrevale::test::drainPostedMessages();
        EXPECT_FALSE (options.beatsToNewTrack);
    }

    // Set before the next panel is built; the earlier one, made without it, ended with its block.
    context.settings->appSettings.setProperty (IDs::DevMode, 1, nullptr);
    AnalyzersPanel panel (&options);
    panel.setSize (1200, 230);
    lyrevale::test::drainPostedMessages();
    ASSERT_TRUE (panel.isDevMode());
    EXPECT_EQ (panel.getAutoTidyToggle().getY(), 232);

    // The algorithm boxes show the choice kept for the run and store the one made at the click.
    auto* sectionBox = panel.getSectionAlgorithmBox();
    auto* keyBox = panel.getKeyAlgorithmBox();
    ASSERT_NE (sectionBox, nullptr);
    ASSERT_NE (keyBox, nullptr);
    EXPECT_EQ (sectionBox->getNumItems(), 3);
    EXPECT_EQ (sectionBox->getItemText (2), "Lyrevale orig");
    // Box IDs count from 1 and the stored options from 0, so option 0 is shown as ID 1 and
    // keyAlgorithm 1 as the second item.
    EXPECT_EQ (sectionBox->getSelectedId(), 1);
    EXPECT_EQ (keyBox->getText(), "Algo 2") << "the last choice of the run";
    EXPECT_EQ (sectionBox->getParentComponent(), &panel.getSectionsGroup());
    EXPECT_EQ (keyBox->getParentComponent(), &panel.getKeyGroup());

    // Picks the third section algorithm and the first key algorithm, which should be stored as 2
    // and 0. Both differ from the values held so far, so a missing write would show.
    sectionBox->setSelectedId (3);
    keyBox->setSelectedId (1);
    EXPECT_EQ (options.sectionAlgorithm, 0) << "nothing is stored before the click";
    panel.getAnalyzeSectionsButton().triggerClick();
    panel.getAnalyzeKeyButton().triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (options.sectionAlgorithm, 2);
    EXPECT_EQ (options.keyAlgorithm, 0);
    EXPECT_TRUE (target.invoked.contains (AnalyzersPanel::Commands::reanalyseSections)) << "and the command runs";

    // The switches write where the analyses read them.
    panel.getSectionsNewTrackToggle()->triggerClick();
    panel.getChordsNewTrackToggle()->triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_TRUE (options.sectionsToNewTrack);
    EXPECT_TRUE (chords.analyseToNewTrack);

    ASSERT_NE (panel.getAnalyzeBassToggle(), nullptr);
    EXPECT_FALSE (panel.getAnalyzeBassToggle()->isVisible()) << "kept hidden";
    EXPECT_EQ (panel.getRestrictToBeatsToggle()->getToggleState(), chords.beatSync.get());
    // Kept from before the click, since the click inverts the value that it is compared with.
    const auto beatSync = chords.beatSync.get();
    panel.getRestrictToBeatsToggle()->triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (chords.beatSync.get(), !beatSync);
    // The cached value and the tree property are checked separately, because a change could reach
    // one without the other.
    EXPECT_EQ ((bool) chords.tree[IDs::BeatSync], !beatSync) << "written to the chord tree";

    // Knobs: five small ones for tuning values 1 to 5, the wide one for the sixth (0.96).
    ASSERT_NE (panel.getTuningKnob (5), nullptr);
    EXPECT_DOUBLE_EQ (panel.getTuningKnob (5)->getValue(), 0.96);
    EXPECT_EQ (panel.getTuningKnob (5)->getWidth(), 150);
    // The knob index is also the index into the tuning values. Index 0 is left alone and must keep
    // its 1.0, which shows that a knob writes only its own value.
    panel.getTuningKnob (2)->setValue (0.25);
    panel.getTuningKnob (5)->setValue (0.5);
    lyrevale::test::drainPostedMessages();
    EXPECT_DOUBLE_EQ (chords.analysisTuningValues[2], 0.25);
    EXPECT_DOUBLE_EQ (chords.analysisTuningValues[5], 0.5);
    EXPECT_DOUBLE_EQ (chords.analysisTuningValues[0], 1.0);
    // There are six knobs, 0 to 5; an index past the last one gives null.
    EXPECT_EQ (panel.getTuningKnob (6), nullptr);
}

TEST_F (AnalyzersPanelTest, ALevelChosenInItsBoxIsOneUndoStepAndUndoGoesBackThroughTheAnalysis)
{
    AudioDataModel audio;
    SongDocument song { audio };
    // Makes this song the shown one, so that the level choice below lands in its undo manager.
    context.shownSong = &song;
    viewArea.totalRange = juce::Range<double> (0.0, 64.0);

    // The song's one section, then an analysis installed as one step, as the analysis does it.
    sections.setTree (juce::ValueTree (IDs::Sections), nullptr);
    // No undo manager is passed, so the single section is the starting state and undo cannot go
    // back past it.
    sections.resetSections (true, nullptr);
    // A ValueTree is a reference to shared data. Without a deep copy, this would change along with
    // the analysis and the comparison after undo would prove nothing.
    const auto before = sections.getSectionsTree().createCopy();
    song.beginNewTransaction ("Analyze Sections");
    // The hierarchy and both indices go into the transaction just named, so that one undo takes
    // back all three.
    sections.replaceHierarchy (lyrevale::test::makeTwoLevelSectionHierarchy(), &song.getUndoManager());
    sections.setMainIndex (1, &song.getUndoManager());
    sections.setSubIndex (1, &song.getUndoManager());
    // Closes the analysis step. Without it, later changes could join that transaction and be
    // undone together with it.
    song.beginNewTransaction();
    const auto analysed = sections.getSectionsTree().createCopy();

    AnalyzersPanel panel;
    handle ({ AnalyzersPanel::Commands::reanalyseSections });
    ASSERT_TRUE (panel.getMainLevelBox().isEnabled());
    // The synchronous notification lets the panel react inside this call, so no messages need
    // draining. Level 0 has 4 sections, while the analysed level 1 has 8.
    panel.getMainLevelBox().setValue (0, juce::sendNotificationSync);
    ASSERT_EQ (sections.getMainIndex(), 0);
    ASSERT_EQ (sections.getSectionTimings().getNumChildren(), 4);
    EXPECT_EQ (song.getUndoManager().getUndoDescription(), "Section Level");

    // Undo takes back the choice, then the analysis, and leaves one hierarchy and the song's section.
    ASSERT_TRUE (song.getUndoManager().undo());
    // The first undo restores only the main index, from 0 back to 1, so the 8 sections of that
    // level return.
    EXPECT_EQ (sections.getSectionTimings().getNumChildren(), 8) << "the analysed level is shown again";
    ASSERT_TRUE (song.getUndoManager().undo());
    const auto& tree = sections.getSectionsTree();
    // Counts the hierarchies because a leftover second one would not show through
    // getChildWithName(), which returns the first match.
    int hierarchies = 0;
    for (const auto& child : tree)
        hierarchies += child.hasType (IDs::Hierarchy) ? 1 : 0;
    EXPECT_EQ (hierarchies, 1) << tree.toXmlString();
    EXPECT_EQ (sections.getSectionTimings().getNumChildren(), 1) << tree.toXmlString();
    // Tree equality means the same underlying object, so this shows that the timings belong to the
    // live tree and not to a detached one.
    EXPECT_EQ (sections.getSectionTimings().getParent(), tree);
    EXPECT_TRUE (tree.getChildWithName (IDs::Hierarchy).isEquivalentTo (before.getChildWithName (IDs::Hierarchy)))
        << tree.toXmlString();

    // One redo brings back the analysis but not the level choice after it, hence 8 sections and
    // not 4.
    ASSERT_TRUE (song.getUndoManager().redo());
    EXPECT_EQ (sections.getSectionTimings().getNumChildren(), 8);
    EXPECT_EQ (sections.getHierarchy().getNumChildren(), analysed.getChildWithName (IDs::Hierarchy).getNumChildren());
    // The context outlives the local song, so it must not keep pointing to it.
    context.shownSong = nullptr;
}

// A song without section levels greys the level boxes; the next song that has levels (opened, or
// brought back by undo) makes them usable again while its section analysis may run.
TEST_F (AnalyzersPanelTest, TheLevelBoxesComeBackForASongWithSectionLevels)
{
    handle ({ AnalyzersPanel::Commands::reanalyseSections });
    AnalyzersPanel panel;
    lyrevale::test::drainPostedMessages();
    // The analysis may run from here on, so missing levels are the only reason left for the boxes
    // to be grey.
    ASSERT_TRUE (panel.getAnalyzeSectionsButton().isEnabled());

    sections.setTree (juce::ValueTree (IDs::Sections), nullptr);
    // No messages are drained between setTree() and the checks, so the panel has to respond during
    // the call itself.
    EXPECT_FALSE (panel.getMainLevelBox().isEnabled()) << "no level to choose";
    EXPECT_FALSE (panel.getSubLevelBox().isEnabled());

    // The indices are set before the tree is handed over, so the model finds level 1 already
    // chosen and the main box must show it.
    juce::ValueTree analysed (IDs::Sections);
    analysed.setProperty (IDs::MainIndex, 1, nullptr);
    analysed.setProperty (IDs::SubIndex, 0, nullptr);
    analysed.appendChild (lyrevale::test::makeTwoLevelSectionHierarchy(), nullptr);
    sections.setTree (analysed, nullptr);
    ASSERT_EQ (sections.getMainIndex(), 1);
    EXPECT_TRUE (panel.getMainLevelBox().isEnabled());
    EXPECT_TRUE (panel.getSubLevelBox().isEnabled());
    EXPECT_EQ (panel.getMainLevelBox().getValue(), 1.0);

    // While no section analysis may run, a song with levels leaves them grey.
    sections.setTree (juce::ValueTree (IDs::Sections), nullptr);
    // An empty list takes the handler away from all commands. The levels arrive only afterwards,
    // so the boxes must weigh both conditions and not simply follow the latest tree.
    handle ({});
    ASSERT_FALSE (panel.getAnalyzeSectionsButton().isEnabled());
    // A copy is a new tree object with the same levels, so the model is given a tree other than
    // the one it held earlier.
    sections.setTree (analysed.createCopy(), nullptr);
    EXPECT_FALSE (panel.getMainLevelBox().isEnabled());
    EXPECT_FALSE (panel.getSubLevelBox().isEnabled());
}
