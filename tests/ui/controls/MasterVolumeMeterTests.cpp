/*
 * Checks the master volume slider and the level meter drawn in it, from the arithmetic up to the
 * pixels. The meter has no clock of its own in these tests: each call of tick() takes one reading
 * of an OutputLevels and moves the bars and the clip mark on by one step. The toolbar item around
 * it is tested for its layout, for the link between slider and volume property in both directions,
 * and for what it stores in the settings and in the shared drag state.
 */
#include "audio/DspDataModel.h"
#include "document/Identifiers.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/controls/MasterVolumeMeterSlider.h"
#include "ui/controls/SliderOscSender.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

using Meter = MasterVolumeMeterSlider::MeterSlider;

// The proportion is (48 + dB) / 48, held between 0 and 1. A level of 0.5 is -6.0206 dB and gives
// 41.9794 / 48, about 0.875. Levels above 1 stay at 1, while zero, negative and NaN levels give 0.
TEST (MasterVolumeMeter, LevelsMapLinearlyInDecibelsOverFortyEightDb)
{
    const std::pair<float, float> cases[] {
        { 1.0f, 1.0f },   { 2.0f, 1.0f },   { 0.5f, (48.0f - 6.0206f) / 48.0f },
        { 0.0f, 0.0f },   { -0.5f, 0.0f },  { 0.00398107f, 0.0f }, // -48 dB
        { 1.0e-9f, 0.0f }, { 0.0630957f, 0.5f },                   // -24 dB
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (auto [level, proportion] : cases)
        EXPECT_NEAR (Meter::levelToProportion (level), proportion, 1.0e-4f) << level;
}

TEST (MasterVolumeMeter, BarsRiseFastFallSlowlyAndTheClipMarkHoldsASecond)
{
    lyrevale::test::TestAppContext context;
    Meter meter;
    OutputLevels levels;

    // The peaks come first, left then right, followed by the RMS values in the same order, so left
    // is 1.0 against 0.5 and right 0.2 against 0.3.
    levels.set (1.0f, 0.2f, 0.5f, 0.3f);
    meter.tick (&levels);
    EXPECT_FLOAT_EQ (meter.getLevelLeft(), 0.65f) << "the peak, as it is above the RMS";
    EXPECT_FLOAT_EQ (meter.getLevelRight(), 0.3f * 0.65f) << "the RMS, as it is above the peak";
    // A rising bar covers 65 % of the remaining distance per tick: 0.65, then 0.65 + 0.35 * 0.65 =
    // 0.8775.
    meter.tick (&levels);
    EXPECT_FLOAT_EQ (meter.getLevelLeft(), 0.65f + 0.35f * 0.65f);

    levels.clear();
    const float start = meter.getLevelLeft();
    // A falling bar keeps 86 % of its value per tick, and 0.86 to the power of 30 is about 0.0108.
    for (int i = 0; i < 30; ++i)
        meter.tick (&levels);
    EXPECT_NEAR (meter.getLevelLeft() / start, std::pow (0.86f, 30.0f), 1.0e-5f) << "about 1 % after a second";
    EXPECT_LT (meter.getLevelLeft() / start, 0.011f);

    EXPECT_FALSE (meter.isClipShown());
    // A change of the count starts the hold, not a count above zero: it stays at 1 during the next
    // ten ticks and the hold still runs down from 30 to 20.
    levels.clipCount = 1;
    meter.tick (&levels);
    EXPECT_EQ (meter.getClipHoldTicks(), 30);
    for (int i = 0; i < 10; ++i)
        meter.tick (&levels);
    EXPECT_EQ (meter.getClipHoldTicks(), 20);
    levels.clipCount = 2;
    meter.tick (&levels);
    EXPECT_EQ (meter.getClipHoldTicks(), 30) << "another clip restarts the hold";
    for (int i = 0; i < 30; ++i)
        meter.tick (&levels);
    EXPECT_FALSE (meter.isClipShown());

    meter.tick (nullptr);
    EXPECT_FALSE (meter.isClipShown()) << "no player reads as silence without a clip";
}

// At height 34 the parts add up as 2 + 12 + 6 + 12 + 2, margins and gap included. Sliders too low
// for that get bars of height 0, never a negative one.
TEST (MasterVolumeMeter, BarsShareTheSliderHeight)
{
    struct Case
    {
        float height;
        juce::Rectangle<float> left, right;
    };
    const Case cases[] {
        { 34.0f, { 0.0f, 2.0f, 100.0f, 12.0f }, { 0.0f, 20.0f, 100.0f, 12.0f } },
        { 8.0f, { 0.0f, 2.0f, 100.0f, 1.0f }, { 0.0f, 6.0f, 100.0f, 0.0f } },
        { 3.0f, { 0.0f, 2.0f, 100.0f, 0.0f }, { 0.0f, 2.0f, 100.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        const auto [left, right] = Meter::getMeterBars ({ 0.0f, 0.0f, 100.0f, c.height });
        EXPECT_EQ (left, c.left) << c.height;
        EXPECT_EQ (right, c.right) << c.height;
    }
}

TEST (MasterVolumeMeter, ItemFollowsTheMasterVolumeAndRemembersTheMetersChoice)
{
    lyrevale::test::TestAppContext context;
    DspDataModel dsp;
    MasterVolumeMeterSlider item (18, dsp);

    int preferred = 0, minimum = 0, maximum = 0;
    ASSERT_TRUE (item.getToolbarItemSizes (46, false, preferred, minimum, maximum));
    EXPECT_EQ (std::tuple (preferred, minimum, maximum), std::tuple (200, 120, 220));
    // The second argument says whether the toolbar is vertical; the item refuses a place in such a
    // toolbar.
    EXPECT_FALSE (item.getToolbarItemSizes (46, true, preferred, minimum, maximum));

    item.contentAreaChanged ({ 0, 0, 200, 46 });
    // One pixel is left free at each side, and the 34 pixel slider is centred in the height: (46 -
    // 34) / 2 = 6.
    EXPECT_EQ (item.getSlider().getBounds(), juce::Rectangle<int> (1, 6, 198, 34));

    // The link is tried both ways: the property moves the slider, then the slider writes the
    // property.
    dsp.state.setProperty (IDs::masterVolume, 0.4f, nullptr);
    EXPECT_NEAR (item.getSlider().getValue(), 0.4, 1.0e-6);
    item.getSlider().setValue (0.7);
    EXPECT_NEAR ((float) dsp.state[IDs::masterVolume], 0.7f, 1.0e-6f);

    item.getSlider().setMetersEnabled (false);
    EXPECT_FALSE ((bool) context.settings->uiState[IDs::CB_MasterVolumeMetersEnabled]);
    // A second item built on the same settings stands for the next start of the program.
    MasterVolumeMeterSlider again (18, dsp);
    EXPECT_FALSE (again.getSlider().areMetersEnabled()) << "the choice survives a restart";

    item.getSlider().setBounds (0, 0, 200, 34);
    const auto centre = item.getSlider().getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                  juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &item.getSlider(), &item.getSlider(), now, centre, now, 1, false);
    item.getSlider().mouseDown (press);
    EXPECT_EQ (SliderOscSender::getParamBeingDragged(), "volume") << "remote volume messages wait for the drag";
    // The name of the dragged parameter is static state, so the release has to clear it, or it
    // would outlast this slider.
    item.getSlider().mouseUp (press.withNewPosition (centre));
    EXPECT_EQ (SliderOscSender::getParamBeingDragged(), "");
}

TEST (MasterVolumeMeter, DrawsLevelsAndTheClipMark)
{
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    {
        auto theme = std::make_unique<AppTheme> (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
            Meter meter;
            // Without a level source of its own, the meter shows just what the ticks below pass
            // in.
            meter.setLevelSource ({});
            meter.setBounds (0, 0, 202, 34);
            meter.setValue (0.5, juce::dontSendNotification);

            OutputLevels levels;
            levels.set (1.0f, 0.5f, 0.0f, 0.0f);
            for (int i = 0; i < 40; ++i)
                meter.tick (&levels); // settles close to full scale and half
            levels.clipCount = 1;
            // One tick is enough for the mark, which then holds for 30 ticks, well past the
            // snapshot.
            meter.tick (&levels);

            lyrevale::test::getOutputDir().getChildFile ("controls").createDirectory();
            const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
            lyrevale::test::savePng (image, "controls/Master Volume Meter - " + juce::String (themeName) + ".png");

            // Inner bars run from x 1 to 199; 0.5 of full scale is 87.5 % of it.
            const auto leftFill = image.getPixelAt (150, 4);
            EXPECT_GT (leftFill.getRed(), 150) << "the loud left bar is filled towards red";
            // The two probes lie on either side of the bar's end: x 169 and x 179, with the end
            // near 1 + 0.875 * 198 = 174. Row 26 is inside the right bar, which spans 20 to 32.
            const auto rightEnd = image.getPixelAt (1 + (int) (0.85f * 198), 26);
            const auto rightEmpty = image.getPixelAt (1 + (int) (0.90f * 198), 26);
            EXPECT_NE (rightEnd, rightEmpty) << "the half-level bar ends near 87.5 %";
            EXPECT_LT (rightEmpty.getBrightness(), 0.35f) << "beyond the level only the dark ground and hot zone";
            // x 200 is beyond the bars and row 16 is in the gap between them, so no bar can colour
            // this pixel.
            EXPECT_EQ (image.getPixelAt (200, 16), juce::Colours::red.brighter (0.25f)) << "the clip mark";
        }
    }

    // Reset before lookAndFeel goes out of scope, as the default is kept as a pointer; the theme
    // has already gone with the inner block.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
