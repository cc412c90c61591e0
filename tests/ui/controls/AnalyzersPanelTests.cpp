#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "models/BeatsDataModel.h"
#include "settings/AppSettings.h"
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
    juce::Array<juce::CommandID> handled;
    bool sectionLaneShown = true;
    juce::Array<juce::CommandID> invoked;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.addArray (handled); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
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

struct AnalyzersPanelTest : ::testing::Test
{
    AnalyzersPanelTest()
    {
        context.store.add (beats);
        context.store.add (sections);
        context.commandManager = &commands;
        commands.setFirstCommandTarget (&target);
    }

    ~AnalyzersPanelTest() override { commands.setFirstCommandTarget (nullptr); }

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
    juce::ApplicationCommandManager commands;
    CommandsTarget target;
};
} // namespace

TEST_F (AnalyzersPanelTest, ButtonsCarryTheAnalysisCommandsAndAreGreyWhileTheirCommandHasNoHandler)
{
    handle ({ AnalyzersPanel::Commands::reanalyseBeats, AnalyzersPanel::Commands::halveBpm });
    AnalyzersPanel panel;
    lyrevale::test::drainPostedMessages();

    const std::map<juce::String, juce::CommandID> expected {
        { "Re-run All Algorithms", 0x301004 }, { "Analyze Sections", 0x301000 }, { "Analyze Beats", 0x301001 },
        { "Analyze Chords", 0x301002 },        { "Analyze Key", 0x301003 },      { "Tidy Markers", 0x301300 },
        { "Tidy Chords", 0x301400 },           { "Simplify Chords...", 0x301406 }, { "Halve Bpm", 0x301020 },
        { "Double Bpm", 0x301021 },            { "Shift left", 0x301022 },       { "Shift right", 0x301023 },
    };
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

TEST_F (AnalyzersPanelTest, AutoTidyIsTheSettingAndTheRowIsDrawnOnTheThemesSurface)
{
    ASSERT_NE (context.settings, nullptr);
    context.settings->setAutoTidyChords (false);
    {
        AnalyzersPanel panel;
        EXPECT_FALSE (panel.getAutoTidyToggle().getToggleState());
        panel.getAutoTidyToggle().triggerClick();
        lyrevale::test::drainPostedMessages();
        EXPECT_TRUE (context.settings->getAutoTidyChords());
        EXPECT_EQ (panel.getAutoTidyToggle().getY(), 150) << "without developer mode";
    }

    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            AnalyzersPanel panel;
            panel.setSize (1200, 230);
            lyrevale::test::drainPostedMessages();

            // The groups share the row: centred, 25 pixels apart at most, in their order.
            EXPECT_LT (panel.getRerunAllButton().getRight(), panel.getBeatsGroup().getX());
            EXPECT_LT (panel.getBeatsGroup().getRight(), panel.getSectionsGroup().getX());
            EXPECT_LT (panel.getSectionsGroup().getRight(), panel.getChordsGroup().getX());
            EXPECT_LT (panel.getChordsGroup().getRight(), panel.getKeyGroup().getX());
            EXPECT_EQ (panel.getSectionsGroup().getX() - panel.getBeatsGroup().getRight(), 25);
            EXPECT_EQ (panel.getRerunAllButton().getHeight(), 50);

            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
            lyrevale::test::savePng (image, "Analyzers Panel - " + juce::String (themeName) + ".png");
            const auto surface = ThemeColours::findCurrent (ThemeColours::surface0);
            EXPECT_EQ (image.getPixelAt (2, 225), surface) << themeName;
            EXPECT_NE (image.getPixelAt (panel.getBeatsGroup().getX() + 15 + 20, 40 + 12), surface)
                << "the Analyze Beats button";

            panel.setUiScale (0.5f);
            EXPECT_EQ (panel.getTransform(), juce::AffineTransform::scale (0.5f));
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
