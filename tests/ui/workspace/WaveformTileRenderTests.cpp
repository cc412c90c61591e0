#include "document/ViewAreaDataModel.h"
#include "document/WaveformDisplay.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/workspace/WaveformTileCache.h"

#include <gtest/gtest.h>

namespace
{
/** A stereo song of 4 s: the left channel loud for its first two seconds, the right one from its
    second second on; silence elsewhere. Shown 4 s across 1000 pixels, so one 1001 x 300 tile holds it.
*/
struct WaveformTileRender : ::testing::TestWithParam<const char*>
{
    WaveformTileRender()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        constexpr int rate = 44100;
        juce::AudioBuffer<float> audio (2, 4 * rate);
        audio.clear();
        juce::Random random (51);
        for (int i = 0; i < 2 * rate; ++i)
            audio.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * 0.8f);
        for (int i = rate; i < 4 * rate; ++i)
            audio.setSample (1, i, (float) std::sin (i * 0.05) * (0.3f + 0.6f * (float) (i % rate) / rate));
        display.addAudioBlock (audio, 0, audio.getNumSamples());

        viewArea.visibleLength = 4.0;
        tiles.setTotalRange (0.0, 4.0);
        tiles.setVisibleDuration (4.0);
    }

    ~WaveformTileRender() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    /** Renders the tile as the waveform view does: the background, then each channel's envelope in
        its row, filled with the theme's vertical gradient.
    */
    void render (WaveformTile& tile)
    {
        const auto background = lookAndFeel.findColour (ThemeColours::audioWaveformBg);
        const auto waveform = lookAndFeel.findColour (ThemeColours::audioWaveform);
        const auto upper = waveform.darker (0.3f).withRotatedHue (-0.08f);
        const auto lower = waveform.brighter (0.3f).withRotatedHue (0.08f);

        juce::Graphics g (tile.image);
        g.fillAll (background);

        const auto bounds = tile.image.getBounds();
        const auto rowHeight = bounds.getHeight() / 2;
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto row = bounds.withY (channel * rowHeight).withHeight (rowHeight);
            g.setGradientFill (
                juce::ColourGradient::vertical (upper, (float) row.getY(), lower, (float) row.getBottom()));
            display.drawChannel (g, row, tile.startTime, tile.endTime, channel, 1.0f);
        }
        tile.rendered = true;
    }

    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    ViewAreaDataModel viewArea;
    const bool registered = (context.store.add (viewArea), true); // before the tile cache looks it up
    WaveformDisplay display { 1024, 4 * 44100, 44100.0, 2, false };
    WaveformTileCache tiles { 8 };
};

TEST_P (WaveformTileRender, DrawsTheEnvelopeWhereTheSongIsLoudAndOnlyTheBackgroundWhereSilent)
{
    AppTheme theme (false);
    ASSERT_TRUE (theme.loadThemeFile (juce::String (GetParam()) + ".theme")) << theme.getLastError();
    const auto background = lookAndFeel.findColour (ThemeColours::audioWaveformBg);

    ASSERT_EQ (tiles.updateLayout ({ 0.0, 4.0 }, { 0, 0, 1000, 300 }), juce::Range<int> (0, 2));
    auto& tile = tiles.getTile (0);
    render (tile);
    ASSERT_EQ (tile.image.getBounds(), juce::Rectangle<int> (0, 0, 1001, 300));
    lyrevale::test::savePng (tile.image, juce::String ("WaveformTile-") + GetParam() + ".png");

    // x = 250 pixels per second; the left channel in rows 0..150 (middle 75), the right in 150..300.
    struct Probe
    {
        int x, y;
        bool waveform;
    };
    for (const auto& p : { Probe { 250, 20, true }, Probe { 250, 130, true }, Probe { 750, 20, false },
                           Probe { 750, 130, false }, Probe { 100, 170, false }, Probe { 100, 280, false },
                           Probe { 900, 190, true }, Probe { 900, 260, true }, Probe { 300, 225, true } })
        EXPECT_EQ (tile.image.getPixelAt (p.x, p.y) != background, p.waveform) << p.x << ", " << p.y;

    // Silence is a thin line in the waveform's colours at the middle, not nothing.
    EXPECT_NE (tile.image.getPixelAt (750, 75), background);
    // The right channel's level grows during each second: taller at its end than at its start.
    const auto heightAt = [&] (int x)
    {
        int lit = 0;
        for (int y = 150; y < 300; ++y)
            lit += tile.image.getPixelAt (x, y) != background ? 1 : 0;
        return lit;
    };
    EXPECT_GT (heightAt (495), heightAt (255) + 40);
}

INSTANTIATE_TEST_SUITE_P (Themes, WaveformTileRender, ::testing::Values ("Prism", "Lights"));
} // namespace
