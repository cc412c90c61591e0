#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/ReferenceCountedBuffer.h"
#include "document/JuceWaveformRenderer.h"
#include "document/WaveformDisplay.h"
#include "document/WaveformPixelCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A source over a buffer that counts how often it is asked, and may hold fewer samples than the buffer. */
struct CountingSource : AudioMinMaxSupplier<float>
{
    explicit CountingSource (const juce::AudioBuffer<float>& b)
        : buffer (b)
        , available (b.getNumSamples())
    {
    }

    juce::int64 getAvailableLength() const override { return available; }

    juce::Range<float> getMinMax (int channel, int start, int count) const override
    {
        ++calls;
        count = juce::jmin (count, (int) available - start);
        if (channel >= buffer.getNumChannels() || count <= 0)
            return {};
        return juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel, start), count);
    }

    const juce::AudioBuffer<float>& buffer;
    juce::int64 available;
    mutable int calls = 0;
};

/** 32 samples at 8 Hz in points of 4 samples (2 points a second); point j holds the constant j / 10,
    so the points are (0, 1), (13, 14), (25, 26), (38, 39), (51, 52), (64, 65), (76, 77), (89, 90).
*/
juce::AudioBuffer<float> makeStaircase()
{
    juce::AudioBuffer<float> buffer (1, 32);
    for (int i = 0; i < 32; ++i)
        buffer.setSample (0, i, (float) (i / 4) * 0.1f);
    return buffer;
}

std::vector<juce::Range<int>> pixelsOf (const WaveformPixelCache& cache, int channel = 0)
{
    std::vector<juce::Range<int>> pixels;
    for (int i = 0; i < cache.getNumPixels(); ++i)
        pixels.push_back (cache.getPixel (channel, i));
    return pixels;
}

TEST (WaveformPixelCache, ReducesPointsToPixelsThatShareTheirBoundaryPoint)
{
    const auto audio = makeStaircase();
    WaveformDisplayData data (4, 32, 8, 1);
    data.addBlock (audio, 0, 32);

    using R = juce::Range<int>;
    struct Case
    {
        double start, end;
        int width;
        std::vector<R> expected;
    };
    const Case cases[] {
        { 0.0, 4.0, 4, { R (0, 26), R (25, 52), R (51, 77), R (76, 90) } },
        { 1.0, 3.0, 2, { R (25, 52), R (51, 77) } },
        { 3.0, 5.0, 2, { R (76, 90), R (89, 90) } }, // past the end: the last point only
    };

    for (const auto& c : cases)
    {
        WaveformPixelCache cache;
        ASSERT_TRUE (cache.refill (c.width, c.start, c.end, 8, 1, 4, nullptr, data));
        EXPECT_EQ (pixelsOf (cache), c.expected) << c.start << " to " << c.end;
    }
}

TEST (WaveformPixelCache, ZoomedInFollowsTheSamplesOfTheSourceOrFallsBackToThePoints)
{
    auto audio = makeStaircase();
    audio.setSample (0, 5, -0.5f); // inside point 1, hidden by no point boundary
    WaveformDisplayData data (4, 32, 8, 1);
    data.addBlock (audio, 0, 32);
    CountingSource source (audio);

    using R = juce::Range<int>;
    // Eight pixels over the first second: one sample each.
    WaveformPixelCache direct;
    ASSERT_TRUE (direct.refill (8, 0.0, 1.0, 8, 1, 4, &source, data));
    EXPECT_EQ (pixelsOf (direct), (std::vector<R> { R (0, 0), R (0, 0), R (0, 0), R (0, 0), R (13, 13), R (-64, -64),
                                                    R (13, 13), R (13, 13) }));

    // No source: each pixel shows the point around it.
    WaveformPixelCache fallback;
    ASSERT_TRUE (fallback.refill (8, 0.0, 1.0, 8, 1, 4, nullptr, data));
    EXPECT_EQ (fallback.getPixel (0, 0), R (0, 1));
    EXPECT_EQ (fallback.getPixel (0, 5), R (-64, 26));
    EXPECT_EQ (fallback.getPixel (0, 7), R (25, 26));

    // A source that has loaded only 6 samples: later pixels are empty.
    source.available = 6;
    WaveformPixelCache loading;
    ASSERT_TRUE (loading.refill (8, 0.0, 1.0, 8, 1, 4, &source, data));
    EXPECT_EQ (loading.getPixel (0, 5), R (-64, -64));
    EXPECT_EQ (loading.getPixel (0, 6), R (0, 0));

    // Nothing to draw: no width, no time span, no sample rate.
    const std::tuple<int, double, int> nothing[] { { 0, 1.0, 8 }, { 8, 0.0, 8 }, { 8, -1.0, 8 }, { 8, 1.0, 0 } };
    for (const auto& [width, end, rate] : nothing)
    {
        EXPECT_FALSE (loading.refill (width, 0.0, end, rate, 1, 4, &source, data));
        EXPECT_TRUE (loading.isRefillNeeded());
    }
}

/** A two-channel display of 6400 samples in points of 64 at 6400 Hz: channel 0 loud (a square wave of
    0.9) for the first half second and silent after; channel 1 loud only in its second half, and only
    below zero (-0.9 and 0 in turn).
*/
struct WaveformDrawing : ::testing::Test
{
    WaveformDrawing()
    {
        audio.clear();
        for (int i = 0; i < 3200; ++i)
            audio.setSample (0, i, (i % 2) == 0 ? 0.9f : -0.9f);
        for (int i = 3200; i < 6400; i += 2)
            audio.setSample (1, i, -0.9f);
        display.addAudioBlock (audio, 0, 6400);
        image.clear (image.getBounds(), juce::Colours::black);
    }

    /** How white a pixel is, 0 to 255. */
    int whiteAt (int x, int y) const { return image.getPixelAt (x, y).getGreen(); }

    void draw (const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        paint (g);
    }

    juce::AudioBuffer<float> audio { 2, 6400 };
    WaveformDisplay display { 64, 6400, 6400.0, 2, false };
    juce::Image image { juce::Image::RGB, 200, 100, true };
};

TEST_F (WaveformDrawing, FillsTheEnvelopeWhereTheAudioIsLoudAndALineWhereSilent)
{
    // 200 pixels over the whole second: 32 samples a pixel, so from the points.
    draw ([this] (auto& g) { display.drawChannels (g, image.getBounds(), 0.0, 1.0, 1.0f); });

    // Channel 0 in the upper band (0..50, middle 25), channel 1 in the lower one (50..100, middle 75).
    struct Probe
    {
        int x, y;
        bool filled;
    };
    for (const auto& p : { Probe { 50, 8, true }, Probe { 50, 42, true }, Probe { 150, 8, false },
                           Probe { 150, 42, false }, Probe { 50, 58, false }, Probe { 50, 92, false },
                           Probe { 150, 58, false }, Probe { 150, 90, true }, Probe { 150, 72, false } })
        EXPECT_EQ (whiteAt (p.x, p.y) > 200, p.filled) << p.x << ", " << p.y;

    // Silence still draws a thin line at the middle.
    EXPECT_GT (whiteAt (150, 24) + whiteAt (150, 25), 60);
    EXPECT_LT (whiteAt (150, 24) + whiteAt (150, 25), 400);
}

TEST_F (WaveformDrawing, APairOfChannelsDrawsTheirMergedEnvelope)
{
    draw ([this] (auto& g) { display.drawChannelPair (g, image.getBounds(), 0.0, 1.0, 0, 1, 1.0f); });

    EXPECT_GT (whiteAt (50, 10), 200); // channel 0 reaches up
    EXPECT_GT (whiteAt (50, 90), 200); // and down
    EXPECT_LT (whiteAt (150, 10), 50); // channel 1 is negative only
    EXPECT_GT (whiteAt (150, 90), 200);
}

TEST_F (WaveformDrawing, ZoomedInTheEnvelopeFollowsTheSourcesSamples)
{
    // +0.9 for 100 samples, then -0.9 for 100: the point of samples 64..127 spans both.
    juce::AudioBuffer<float> step (1, 6400);
    step.clear();
    juce::FloatVectorOperations::fill (step.getWritePointer (0), 0.9f, 100);
    juce::FloatVectorOperations::fill (step.getWritePointer (0, 100), -0.9f, 100);
    // A pixel per sample: the source shows sample 60 alone, a thin line near the top; without a
    // source the pixel shows its whole point.
    CountingSource source (step);
    for (const auto withSource : { true, false })
    {
        WaveformDisplay stepDisplay { 64, 6400, 6400.0, 1, false };
        stepDisplay.addAudioBlock (step, 0, 6400);
        stepDisplay.setSource (withSource ? &source : nullptr);
        image.clear (image.getBounds(), juce::Colours::black);
        draw ([&] (auto& g) { stepDisplay.drawChannel (g, image.getBounds(), 0.0, 200.0 / 6400.0, 0, 1.0f); });

        EXPECT_EQ (whiteAt (60, 50) > 200, !withSource) << withSource;
        EXPECT_LT (whiteAt (150, 50), 50) << withSource; // the constant -0.9: a line near the bottom
    }
    EXPECT_EQ (source.calls, 200);
}

TEST_F (WaveformDrawing, ZoomedInWhileTheSongLoadsThePartNotYetLoadedIsOnlyALine)
{
    // The loader has written 100 samples of +0.9; what lies beyond is memory it has not written yet
    // (here left over from another song, also +0.9).
    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("loading", 6400.0, 1, 6400, 0);
    juce::FloatVectorOperations::fill (buffer->audio.getWritePointer (0), 0.9f, 6400);
    buffer->publishNumSamplesLoaded (100);
    ProgressableMemoryAudioSource source (buffer, 6400.0);

    WaveformDisplay loading { 64, 6400, 6400.0, 1, false };
    loading.addAudioBlock (buffer->audio, 0, 100);
    loading.setSource (&source);

    // A pixel per sample, so from the source.
    draw ([&] (auto& g) { loading.drawChannel (g, image.getBounds(), 0.0, 200.0 / 6400.0, 0, 1.0f); });

    const auto litAbove = [this] (int x)
    {
        auto lit = 0;
        for (int y = 0; y < 40; ++y)
            lit += whiteAt (x, y) > 60 ? 1 : 0;
        return lit;
    };
    EXPECT_GT (litAbove (50), 0);  // the loaded +0.9, near the top
    EXPECT_EQ (litAbove (150), 0); // not loaded: nothing but the line at the middle
    EXPECT_GT (whiteAt (150, 49) + whiteAt (150, 50), 60);
    EXPECT_EQ (source.getMinMax (0, 100, 200), juce::Range<float>());
    EXPECT_EQ (source.getMinMax (0, 90, 200), juce::Range<float> (0.9f, 0.9f));
}

TEST_F (WaveformDrawing, RepeatedDrawsReuseThePixelsUntilABlockArrives)
{
    CountingSource source (audio);
    display.setSource (&source);

    const auto drawZoomedIn = [this]
    { draw ([this] (auto& g) { display.drawChannel (g, image.getBounds(), 0.0, 0.02, 0, 1.0f); }); };

    drawZoomedIn();
    const auto firstCalls = source.calls;
    ASSERT_GT (firstCalls, 0);

    drawZoomedIn();
    EXPECT_EQ (source.calls, firstCalls);

    display.addAudioBlock (audio, 0, 64);
    drawZoomedIn();
    EXPECT_EQ (source.calls, 2 * firstCalls);

    // Another time range is another fill.
    draw ([this] (auto& g) { display.drawChannel (g, image.getBounds(), 0.01, 0.03, 0, 1.0f); });
    EXPECT_EQ (source.calls, 3 * firstCalls);
}

TEST_F (WaveformDrawing, DrawsNothingWithoutAreaTimeSpanRateOrChannel)
{
    WaveformDisplay noRate { 64, 6400, 0.0, 2, false };
    noRate.addAudioBlock (audio, 0, 6400);

    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> paint;
    };
    const Case cases[] {
        { "zero width",
          [this] (auto& g) {
              display.drawChannel (g, { 0, 0, 0, 100 }, 0.0, 1.0, 0, 1.0f);
          } },
        { "zero height",
          [this] (auto& g) {
              display.drawChannel (g, { 0, 0, 200, 0 }, 0.0, 1.0, 0, 1.0f);
          } },
        { "no time span", [this] (auto& g) { display.drawChannel (g, image.getBounds(), 0.5, 0.5, 0, 1.0f); } },
        { "reversed time", [this] (auto& g) { display.drawChannel (g, image.getBounds(), 0.5, 0.1, 0, 1.0f); } },
        { "channel beyond", [this] (auto& g) { display.drawChannel (g, image.getBounds(), 0.0, 1.0, 2, 1.0f); } },
        { "pair beyond", [this] (auto& g) { display.drawChannelPair (g, image.getBounds(), 0.0, 1.0, 0, 5, 1.0f); } },
        { "no sample rate", [&] (auto& g) { noRate.drawChannels (g, image.getBounds(), 0.0, 1.0, 1.0f); } },
        { "outside the clip",
          [this] (auto& g)
          {
              g.reduceClipRegion (0, 0, 200, 10);
              display.drawChannel (g, { 0, 50, 200, 50 }, 0.0, 1.0, 0, 1.0f);
          } },
    };

    for (const auto& c : cases)
    {
        draw (c.paint);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        auto lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += pixels.getPixelColour (x, y).getGreen() > 0 ? 1 : 0;
        EXPECT_EQ (lit, 0) << c.name;
    }
}
} // namespace
