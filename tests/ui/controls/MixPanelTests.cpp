#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/controls/MixPanel.h"
#include "ui/controls/MixerComponent.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
struct RecordingListener : MixPanel::Listener
{
    int saves = 0;
    void generateStems (const std::vector<std::string>&, int) override {}
    void saveStems() override { ++saves; }
};
} // namespace

TEST (MixPanel, StatusTextAndButtonsFollowTheStemsState)
{
    lyrevale::test::TestAppContext context;
    MixPanel panel;
    EXPECT_EQ (panel.getStatusLabel().getText(), "No stems");
    EXPECT_FALSE (panel.getSaveButton().isEnabled());
    EXPECT_FALSE (panel.getShowButton().isEnabled());
    EXPECT_FALSE (panel.getGenerateButton().isEnabled()) << "no stem separation in this build";
    EXPECT_TRUE (panel.getGenerateButton().getTooltip().contains ("stem separation"));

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
        panel.updateStemsStatus (c.status, c.canSave, c.hasFiles);
        const auto label = juce::String (c.status) + (c.canSave ? " save" : "") + (c.hasFiles ? " files" : "");
        EXPECT_EQ (panel.getStatusLabel().getText(), c.text) << label;
        EXPECT_EQ (panel.getStatusLabel().findColour (juce::Label::textColourId) == juce::Colours::lightgreen, c.green)
            << label;
        EXPECT_EQ (panel.getSaveButton().isEnabled(), c.saveEnabled) << label;
        EXPECT_EQ (panel.getShowButton().isEnabled(), c.hasFiles) << label;
        EXPECT_EQ (panel.getGenerateButton().getButtonText(), c.generateText) << label;
        EXPECT_FALSE (panel.getGenerateButton().isEnabled()) << label;
    }

    // The stem controller's own status codes read the same.
    panel.updateStemsStatus (MixPanelInterface::StemsStatus::externalStems, true, false);
    EXPECT_EQ (panel.getStatusLabel().getText(), "External Stems Loaded");

    RecordingListener listener;
    panel.updateStemsStatus (1, true, false);
    panel.getSaveButton().triggerClick();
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
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            MixPanel panel;
            panel.setSize (900, 230);
            panel.updateStemsStatus (0, false, true);
            lyrevale::test::drainPostedMessages();

            EXPECT_LT (panel.getMixer().getRight(), panel.getGroup().getX());
            EXPECT_LE (panel.getGroup().getX() - panel.getMixer().getRight(), 30);

            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
            lyrevale::test::savePng (image, "Stems Panel - " + juce::String (themeName) + ".png");
            const auto surface = ThemeColours::findCurrent (ThemeColours::surface0);
            EXPECT_EQ (image.getPixelAt (2, 226), surface) << themeName;

            // "Stems saved" is written in light green.
            const auto status = panel.getStatusLabel().getBounds() + panel.getGroup().getPosition();
            int green = 0;
            for (int x = status.getX(); x < status.getRight(); ++x)
                for (int y = status.getY(); y < status.getBottom(); ++y)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    green += pixel.getGreen() > 180 && pixel.getGreen() > pixel.getBlue() + 40 ? 1 : 0;
                }
            EXPECT_GT (green, 10) << themeName;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
