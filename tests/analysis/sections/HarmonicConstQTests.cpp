/*
 * Feeds pure tones to computeHarmonicCqt and checks where their energy lands, how many frames come
 * out and how the progress counter moves. The same calls are then repeated with a callback that
 * asks to stop, with a debug folder and with no samples. The counter is passed by reference and
 * moved on by the call, so it is set back to 10 before a further run. toDecibels is tested by
 * itself on small arrays.
 */
#include "analysis/sections/HarmonicConstQ.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
std::vector<float> sine (double hz, int rate, double seconds)
{
    // Rounding keeps a product that falls just under a whole number from losing a sample; 11025 Hz
    // for 3 seconds gives 33075.
    std::vector<float> x ((size_t) std::llround (rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * hz * (double) i / rate));
    return x;
}

// Returns the first column on a tie, since max_element keeps the earliest maximum.
int loudestColumn (const Block2d<float>& block, int frame)
{
    const float* row = block.getRow (frame);
    return (int) (std::max_element (row, row + block.cols) - row);
}
} // namespace

TEST (HarmonicConstQ, FramesBandsAndTheLowPassColumn)
{
    // C1 and C2 are an octave apart and 36 columns apart, so a semitone spans three columns; the
    // 22050 Hz case shows that the column follows the pitch and not the sample rate.
    struct Case
    {
        double hz;
        int rate;
        int expectedColumn;
    };
    // C1 is column 1 and C2 column 37; 20 Hz lies below C1, in the low-pass column.
    const Case cases[] { { 32.7032, 11025, 1 }, { 65.4064, 11025, 37 }, { 20.0, 11025, 0 }, { 65.4064, 22050, 37 } };
    for (const auto& c : cases)
    {
        const auto x = sine (c.hz, c.rate, 3.0);
        int counter = 10;
        const auto block = computeHarmonicCqt (x.data(), (int) x.size(), c.rate, {}, {}, counter);
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (counter, 50);
        // Both rates give 129 frames for 3 seconds: 33075 / 256 and 66150 / 512, each rounded
        // down.
        EXPECT_EQ (block->rows, (int) x.size() / sectionFeatureHop (c.rate)) << c.rate;
        EXPECT_EQ (block->cols, 252);
        // The middle frame is used because it lies far from the abrupt start and end of the tone.
        EXPECT_EQ (loudestColumn (*block, block->rows / 2), c.expectedColumn) << c.hz << " Hz at " << c.rate;
    }

    EXPECT_EQ (sectionFeatureHop (11025), 256);
    EXPECT_EQ (sectionFeatureHop (22050), 512);
    EXPECT_EQ (sectionFeatureHop (44100), 512);
}

TEST (HarmonicConstQ, ReportsStopsAndDebugFiles)
{
    const auto x = sine (220.0, 11025, 2.0);
    const lyrevale::test::TemporaryFolder folder;
    const auto path = folder.getFile().getFullPathName().toStdString();

    // Returning true from the callback asks for a stop. Even at 50, the value the counter ends on
    // in a full run, the result is dropped and null is returned.
    for (const int stopAt : { 20, 30, 50 })
    {
        std::vector<int> reports;
        int counter = 10;
        const auto block = computeHarmonicCqt (x.data(), (int) x.size(), 11025, {},
                                               [&] (int p)
                                               {
                                                   reports.push_back (p);
                                                   return p == stopAt;
                                               },
                                               counter);
        EXPECT_EQ (block, nullptr) << stopAt;
        // The stopping value is the last one seen, so no further progress is reported after a
        // stop.
        EXPECT_EQ (reports.back(), stopAt);
    }

    // A stop at 20 comes before any rendering: nothing is written.
    int counter = 10;
    computeHarmonicCqt (x.data(), (int) x.size(), 11025, path, [] (int p) { return p == 20; }, counter);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 0);

    counter = 10;
    ASSERT_NE (computeHarmonicCqt (x.data(), (int) x.size(), 11025, path, {}, counter), nullptr);
    for (const auto* name : { "power.mat", "origPower.mat", "harmMask.mat", "percMask.mat", "harmMag.mat", "percMag.mat" })
        EXPECT_TRUE ((folder / name).existsAsFile()) << name;

    // Nothing to analyse: no frames, no crash.
    counter = 10;
    // The pointer is still valid and only the length is zero; the result is a block without rows,
    // not the null that means stopped.
    const auto empty = computeHarmonicCqt (x.data(), 0, 11025, {}, {}, counter);
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->rows, 0);
}

TEST (HarmonicConstQ, DecibelsNormalisedToTheLoudest)
{
    // These are amplitudes, so a tenth is 20 * log10 (0.1) = -20 dB; zero has no logarithm and
    // ends at -100 dB, the level of 1e-5.
    std::vector<float> values { 1.0f, 0.1f, 0.0f };
    toDecibels (values.data(), values.size(), false);
    EXPECT_NEAR (values[0], 0.0f, 1e-6f);
    EXPECT_NEAR (values[1], -20.0f, 1e-5f);
    EXPECT_NEAR (values[2], -100.0f, 1e-5f);

    // With the flag set, levels are relative to the largest value: 10 becomes 0 dB and 1, a tenth
    // of it, becomes -20 dB.
    std::vector<float> scaled { 10.0f, 1.0f };
    toDecibels (scaled.data(), scaled.size(), true);
    EXPECT_NEAR (scaled[0], 0.0f, 1e-6f);
    EXPECT_NEAR (scaled[1], -20.0f, 1e-5f);
}
