/*
 * Drives the whole Tools panel over a real set of models and checks its layout, its drawing and
 * its two-way link to those models. The fixture loads a song, sets a loop, creates the theme and
 * then builds the panel inside a plain component that stands for the tab. Drawing tests go through
 * snapshot, which applies theme, size and scale before rendering, and then count pixels that stand
 * out from a background colour. Behaviour tests change a model or a control and read the other
 * side, draining the message queue where a click is delivered later.
 */
#include "ui/tools/ToolsPanel.h"

#include "ui/controls/VolumeFader.h"

#include "../workspace/TimelineRig.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

namespace
{
// The Tools tab over a 4/4 song at 120 BPM with a loop, drawn in the application's themes.
struct ToolsPanelFixture : ::testing::Test
{
    ToolsPanelFixture()
    {
        // A bar of four beats at 120 BPM lasts 2 seconds, so the 41 bar lines run from 0 to 80,
        // which matches the length passed below. The loop from 4 to 8 therefore covers two whole
        // bars.
        std::vector<double> bars;
        for (int i = 0; i <= 40; ++i)
            bars.push_back (i * 2.0);
        rig.loadBarList (bars, 80.0);
        models.transport.audioDeviceAvailable = true;
        models.transport.setLoopInnerRegion ({ 4.0f, 8.0f }, nullptr);
        models.transport.setLoopRegion ({ 4.0f, 8.0f }, nullptr);
        models.transport.setLooping (true, nullptr);
        theme = std::make_unique<AppTheme> (true);
        panel = std::make_unique<ToolsPanel> (models.dsp, models.metronome, models.transport, models.phraseTrainer,
                                              models.keyTrainer, models.chords);
        tab.addAndMakeVisible (*panel);
    }

    // The panel goes first, while the tab, the theme and the models it was given still exist.
    ~ToolsPanelFixture() override { panel.reset(); }

    // The defaults of a song that never set them are what the controls show and keep.
    void expectModelDefaults()
    {
        EXPECT_FLOAT_EQ (models.dsp.speed.get(), 1.0f);
        EXPECT_FLOAT_EQ (models.dsp.songVolume.get(), 1.0f);
        EXPECT_FLOAT_EQ (models.metronome.metronomeVolume.get(), 1.0f);
        EXPECT_FLOAT_EQ (models.pianoBar.volume.get(), 1.0f);
        EXPECT_FLOAT_EQ (models.dsp.isoPan.get(), 0.0f);
    }

    // The page as the bottom panel shows it: given the tab's size, scaled by the panel's factor.
    juce::Image snapshot (const juce::String& themeName, float scale, int width)
    {
        // EXPECT is used here because a fatal ASSERT needs a function that returns void. After a
        // failed load the picture is still made and saved.
        EXPECT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
        tab.setBounds (0, 0, width, 230);
        panel->setUiScale (scale);
        panel->setBounds (tab.getLocalBounds());
        // The theme may have changed since the last picture, so the components are told to take
        // their colours again. Updates that were posted have to run before the image is taken, or
        // it could show the old state.
        tab.sendLookAndFeelChange();
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
        // At a factor of 1 one image pixel is one unit of the tab. The panel's own scale is
        // already in the picture, so callers multiply group bounds by it to find them.
        auto image = tab.createComponentSnapshot (tab.getLocalBounds(), false, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("tools").createDirectory();
        lyrevale::test::savePng (image, "tools/ToolsPanel - " + themeName + " x" + juce::String (scale) + ".png");
        return image;
    }

    static float distance (juce::Colour a, juce::Colour b)
    {
        // The sum of the three channel differences runs from 0 for equal colours to 3 for black
        // against white. Alpha is left out.
        return std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen())
             + std::abs (a.getFloatBlue() - b.getFloatBlue());
    }

    // Pixels of an area that differ clearly from the panel's background.
    static int markedPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        // The limit of 0.3 ignores faint shading: a grey shifted by 25 of 255 levels gives 0.294
        // and is not counted, one shifted by 26 gives 0.306 and is. Keep the area inside the
        // image, since getPixelAt returns transparent black outside it, which would count as
        // marked on a light background.
        auto count = 0;
        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                if (distance (image.getPixelAt (x, y), background) > 0.3f)
                    ++count;
        return count;
    }

    lyrevale::test::TimelineRig rig;
    lyrevale::test::ApplicationModels& models = rig.models;
    std::unique_ptr<AppTheme> theme;
    juce::Component tab;
    std::unique_ptr<ToolsPanel> panel;
};

TEST_F (ToolsPanelFixture, LaysTheGroupsOutInOneRowAtEachScale)
{
    for (const auto scale : { 1.0f, 0.75f })
    {
        SCOPED_TRACE (scale);
        panel->setUiScale (scale);
        panel->setBounds (0, 0, 1200, 230);

        // Listed from left to right, since the loop below compares each group with the one before
        // it. A new group in the row belongs at its place in this list.
        const juce::Component* row[] = { &panel->getSpeedGroup(), &panel->getLoopControl(),
                                         &panel->getPhraseTrainerPanel(), &panel->getMetronomePanel(),
                                         &panel->getVolumeGroup() };
        for (size_t i = 1; i < std::size (row); ++i)
            EXPECT_GT (row[i]->getX(), row[i - 1]->getRight()) << "group " << i << " right of the one before";

        // Group positions are in units before scaling, so these numbers hold at both scales. The
        // gap under the speed group is the exception: 5 / scale gives 5 at full size, for a height
        // of 95, and 7 at 0.75, for a height of 93.
        EXPECT_EQ (panel->getPitchPanel().getY(), 100);
        EXPECT_EQ (panel->getPitchPanel().getX(), panel->getSpeedGroup().getX());
        EXPECT_EQ (panel->getKeyTrainerPanel().getY(), 147);
        EXPECT_EQ (panel->getVolumeGroup().getBottom(), 220);
        EXPECT_EQ (panel->getSpeedGroup().getHeight(), 100 - juce::roundToInt (5.0f / scale));
    }

    // Too narrow for the row: packed from the left, and the content scrolls.
    panel->setUiScale (1.0f);
    panel->setBounds (0, 0, 600, 230);
    EXPECT_EQ (panel->getSpeedGroup().getX(), 0);
    EXPECT_GT (panel->getContent().getWidth(), panel->getViewport().getWidth());
}

TEST_F (ToolsPanelFixture, SnapshotsShowEveryGroupInDarkAndLightThemes)
{
    for (const auto* themeName : { "Prism", "Lights" })
    {
        for (const auto scale : { 1.0f, 0.75f })
        {
            SCOPED_TRACE (juce::String (themeName) + " x" + juce::String (scale));
            const auto image = snapshot (themeName, scale, 1200);
            juce::Colour surface;
            ASSERT_TRUE (theme->getColourByName ("Surface 0", surface));
            // A point 5 units in from the right and bottom edges at full size, where no group is
            // drawn. At 0.75 it lands on pixel (896, 168).
            const auto corner = juce::Point<float> (1195.0f, 225.0f) * scale;
            EXPECT_LT (distance (image.getPixelAt ((int) corner.x, (int) corner.y), surface), 0.1f) << "the background";

            const juce::Component* groups[] = { &panel->getSpeedGroup(),  &panel->getPitchPanel(),
                                                &panel->getLoopControl(), &panel->getPhraseTrainerPanel(),
                                                &panel->getKeyTrainerPanel(), &panel->getMetronomePanel(),
                                                &panel->getVolumeGroup() };
            for (const auto* group : groups)
            {
                // Multiplying without an offset is right only while the panel's content starts at
                // the tab's origin and is not scrolled. Trimming 2 pixels leaves out the outer
                // edge, and asking for more marks than the area is wide means that a single
                // one-pixel line across is not enough.
                const auto area = (group->getBounds().toFloat() * scale).toNearestInt().reduced (2);
                EXPECT_GT (markedPixels (image, area, surface), area.getWidth()) << group->getName() << " is drawn";
            }

            // The metronome's large tempo digits.
            const auto digits = (panel->getMetronomePanel().getBounds().toFloat().withTrimmedTop (40.0f).withHeight (80.0f)
                                 * scale)
                                    .toNearestInt();
            EXPECT_GT (markedPixels (image, digits, surface), 200) << "tempo digits";
        }
    }
}

TEST_F (ToolsPanelFixture, VolumeValuesStayLegibleWhenTheThemeChanges)
{
    // The faders' value boxes take the colours of the theme shown: after "Prism" the light value
    // text stayed on the white panel of "Lights", where it could not be read.
    for (const auto* themeName : { "Prism", "Lights", "Prism" })
    {
        SCOPED_TRACE (themeName);
        const auto image = snapshot (themeName, 1.0f, 1200);
        auto faders = 0;

        for (auto* child : panel->getVolumeGroup().getChildren())
        {
            if (dynamic_cast<VolumeFader*> (child) == nullptr)
                continue;

            ++faders;
            juce::Label* box = nullptr;
            for (auto* part : child->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (part))
                    box = label;

            ASSERT_NE (box, nullptr);
            const auto area = tab.getLocalArea (box, box->getLocalBounds());
            // The background is read from the box itself, just inside its corner, because a value
            // box need not have the panel's surface colour.
            const auto background = image.getPixelAt (area.getX() + 1, area.getY() + 1);
            EXPECT_GT (markedPixels (image, area, background), 20) << "the value " << box->getText();
        }

        // Without this count the test would pass without checking anything if no child were a
        // VolumeFader.
        EXPECT_EQ (faders, 3);
    }
}

TEST_F (ToolsPanelFixture, TrainerSwitchesTakeOverTheirControls)
{
    // The controls are checked straight after the switch with no messages drained, so the panel
    // has to react to the model synchronously.
    models.phraseTrainer.setEnabled (true);
    EXPECT_FALSE (panel->getSpeedSlider().isEnabled());
    EXPECT_FALSE (panel->getLoopControl().getNumTimesBox().isEnabled());

    models.keyTrainer.setEnabled (true);
    // The speed slider is free again although nobody switched the phrase trainer off: starting one
    // trainer ends the other's hold on its controls.
    EXPECT_TRUE (panel->getSpeedSlider().isEnabled());
    EXPECT_FALSE (panel->getPitchPanel().getSemitonesBox().isEnabled());

    models.keyTrainer.setEnabled (false);
    EXPECT_TRUE (panel->getPitchPanel().getSemitonesBox().isEnabled());
    EXPECT_TRUE (panel->getLoopControl().getNumTimesBox().isEnabled());
}

TEST_F (ToolsPanelFixture, LoopControlsEditTheTransport)
{
    auto& loop = panel->getLoopControl();
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (models.transport.looperBeatsToMove.get(), 8) << "the default survives binding the box";
    expectModelDefaults();
    EXPECT_DOUBLE_EQ (panel->getSpeedSlider().getValue(), 1.0);

    loop.getNumTimesBox().setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (models.transport.looperNumRepeats.get(), 4);
    // triggerClick only posts the click, so the model changes once the queue is drained. The
    // synchronous setValue above needs no such step.
    loop.getClearButton().triggerClick();
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (models.transport.looperNumRepeats.get(), 0);

    loop.getModeToggle (LoopMode::moveByPercent).triggerClick();
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (models.transport.loopMode.get(), LoopMode::moveByPercent);

    models.transport.loopMode = LoopMode::toNextSection;
    EXPECT_TRUE (loop.getModeToggle (LoopMode::toNextSection).getToggleState());
    // The raw property is written to get a number into the model that is none of the modes, as a
    // stored song might contain. The toggle chosen before has to stay on.
    models.transport.state.setProperty (IDs::loopMode, 9, nullptr);
    EXPECT_TRUE (loop.getModeToggle (LoopMode::toNextSection).getToggleState()) << "an unknown mode changes nothing";
}
} // namespace
