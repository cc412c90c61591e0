/*
 * Checks the constant-Q analysis from its band grid to its coefficients. A LogFrequencyScale lays
 * out the bands with frequencies given as fractions of the sample rate, highest band first; the
 * analyzer is built on that scale and fills a ConstQCoefficients object, which fixes the bands and
 * the time step before the call. The results are compared with a sine of known size, with a filter
 * bank worked out directly, and with a delayed copy of the same signal. The last test covers a
 * part of the bands, a cancelled run and an empty signal.
 */
#include "analysis/dsp/ConstQAnalyzer.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace constq_test_detail
{
// The test signals are made in double precision, but the analyzer reads floats; the iterator
// constructor narrows each value.
std::vector<float> toFloats (const std::vector<double>& values)
{
    return { values.begin(), values.end() };
}

// Gives the scale for the error limits, since single-precision errors grow with the size of the
// data. The end band is exclusive, and the result is 0 when there are no bands or frames.
float largestMagnitude (const ConstQCoefficients& c)
{
    float largest = 0.0f;
    for (int band = c.getFirstBand(); band < c.getEndBand(); ++band)
        for (int64_t f = 0; f < c.getNumFrames(); ++f)
            largest = std::max (largest, std::abs (c.getBand (band)[f]));
    return largest;
}
} // namespace constq_test_detail

using namespace constq_test_detail;

TEST (LogFrequencyScale, BandGridFollowsTheReferenceAndTheMinimum)
{
    struct Case
    {
        double sampleRate;
        int bandsPerOctave;
        double minimumHz, referenceHz;
        int bands;
        double lowestHz, highestHz;
    };
    // The grid passes through the reference, and the lowest band is the first one at or below the
    // minimum. In the first case the top band is 43 semitones above 440 Hz and the lowest, 29.14
    // Hz, is 47 below it, which makes 43 + 47 + 1 = 91 bands.
    const Case cases[] = {
        { 11025.0, 12, 30.0, 440.0, 91, 29.1352, 5274.04 },
        { 22050.0, 12, 30.0, 440.0, 103, 29.1352, 10548.08 },
        { 44100.0, 12, 30.0, 440.0, 115, 29.1352, 21096.16 },
        { 11025.0, 36, 32.7032, 440.0, 267, 32.7032, 5481.10 }, // a minimum on the grid is the lowest band
        { 11025.0, 12, 27.5, 446.0, 93, 26.3105, 5345.96 },     // the grid moves with the reference
        { 8000.0, 12, 4000.0, 440.0, 1, 3951.07, 3951.07 },     // a minimum at half the rate: one band
    };

    for (const auto& c : cases)
    {
        const LogFrequencyScale scale (c.bandsPerOctave, c.minimumHz / c.sampleRate, c.referenceHz / c.sampleRate);
        ASSERT_EQ (scale.getNumBands(), c.bands) << c.sampleRate << " " << c.bandsPerOctave;
        const double lowest = scale.getBandFrequency (c.bands - 1) * c.sampleRate;
        const double highest = scale.getBandFrequency (0) * c.sampleRate;
        EXPECT_NEAR (lowest, c.lowestHz, 1e-3 * c.lowestHz);
        EXPECT_NEAR (highest, c.highestHz, 1e-3 * c.highestHz);
        EXPECT_LE (highest, c.sampleRate / 2.0);
        // Counts the steps from the top band down to the minimum, rounds up and adds the top band
        // itself: 12 x log2 (5274.04 / 30) = 89.5 gives 90 + 1 = 91. The small subtraction keeps
        // rounding noise from adding a band when the minimum lies on the grid, as in the case with
        // 267 bands.
        EXPECT_EQ (c.bands, (int) std::ceil (c.bandsPerOctave * std::log2 (highest / c.minimumHz) - 1e-9) + 1);
        if (c.bands > 1)
        {
            EXPECT_NEAR (scale.getBandFrequency (0) / scale.getBandFrequency (1), std::exp2 (1.0 / c.bandsPerOctave),
                         1e-12);
        }
    }

    // Without bands in an octave, or with a minimum of 0 that no falling series of bands can
    // reach, the scale is empty.
    EXPECT_EQ (LogFrequencyScale (0, 0.01, 0.04).getNumBands(), 0);
    EXPECT_EQ (LogFrequencyScale (12, 0.0, 0.04).getNumBands(), 0);
}

TEST (ConstQAnalyzer, ASineAtABandCentreReadsItsAmplitudeThere)
{
    const double rate = 8000.0;
    const ConstQAnalyzer analyzer (ConstQParameters (LogFrequencyScale (12, 100.0 / rate, 440.0 / rate)));
    const auto signal = toFloats (lyrevale::test::makeSine (440.0, rate, 3.0, 0.5));

    ConstQCoefficients coefficients (0, analyzer.getNumBands(), 5);
    ASSERT_TRUE (analyzer.analyze (signal.data(), (int64_t) signal.size(), coefficients));
    // The step exponent 5 means one frame for every 32 samples, rounded up so that a last partial
    // step still gets its frame.
    EXPECT_EQ (coefficients.getNumFrames(), (int64_t) (signal.size() + 31) / 32);

    // Finds the band by its frequency instead of a fixed index. It must be at least 1 because its
    // higher neighbour, band440 - 1, is read below.
    int band440 = -1;
    for (int band = 0; band < analyzer.getNumBands(); ++band)
        if (std::abs (analyzer.getBandFrequency (band) * rate - 440.0) < 1e-6)
            band440 = band;
    ASSERT_GE (band440, 1);

    // Neighbours one and two bands away see the Gaussian of 0.7 band steps.
    const double oneAway = 0.5 * std::exp (-1.0 / (2.0 * 0.49)), twoAway = 0.5 * std::exp (-4.0 / (2.0 * 0.49));
    // These frames lie at 1, 1.6 and 2 seconds of the three-second sine, far enough from both ends
    // for the full amplitude to show.
    for (int64_t frame : { (int64_t) 250, (int64_t) 400, (int64_t) 500 })
    {
        EXPECT_NEAR (std::abs (coefficients.getBand (band440)[frame]), 0.5, 1e-4) << frame;
        EXPECT_NEAR (std::abs (coefficients.getBand (band440 - 1)[frame]), oneAway, 1e-3);
        EXPECT_NEAR (std::abs (coefficients.getBand (band440 + 1)[frame]), oneAway, 1e-3);
        EXPECT_NEAR (std::abs (coefficients.getBand (band440 + 2)[frame]), twoAway, 1e-3);
    }

    // The coefficients turn at the sine's frequency: one time step advances the phase by 2 pi 440 x 32 / rate.
    const auto* c = coefficients.getBand (band440);
    const double turn = std::arg (c[401] / c[400]);
    // 440 x 32 / 8000 is 1.76 turns for each frame. std::arg can only report the part within half
    // a turn, so std::remainder folds the expected value the same way, to -0.24 turns or about
    // -1.51 radians.
    EXPECT_NEAR (turn, std::remainder (2.0 * std::numbers::pi * 440.0 * 32.0 / rate, 2.0 * std::numbers::pi), 1e-3);
}

TEST (ConstQAnalyzer, MatchesTheFilterBankAppliedDirectly)
{
    // Each coefficient is the signal filtered by the band's response, computed here by its definition:
    // c(t) = sum over n of x[n] h(t - n), with h the inverse transform of the band's response.
    const ConstQAnalyzer analyzer (ConstQParameters (LogFrequencyScale (12, 0.04, 0.055)));
    const auto signal = toFloats (lyrevale::test::makeNoise (3000, 5, 0.3));
    ConstQCoefficients coefficients (0, analyzer.getNumBands(), 3);
    ASSERT_TRUE (analyzer.analyze (signal.data(), (int64_t) signal.size(), coefficients));
    const float scale = largestMagnitude (coefficients);

    for (int band : { 0, 1, 5, analyzer.getNumBands() - 1 })
    {
        // Rounded up to whole samples, so that h reaches at least as far as the support the
        // analyzer reports on each side of its centre.
        const int support = (int) std::ceil (analyzer.getTimeSupport (band));
        const int steps = 20000;
        // Samples the response between 0 and half the sample rate. Only positive frequencies enter
        // the sum, so h is complex and its magnitude gives the envelope of the band.
        std::vector<double> response (steps);
        for (int i = 1; i < steps; ++i)
            response[(size_t) i] = analyzer.getBandResponse (band, 0.5 * i / steps);

        std::vector<std::complex<double>> h (2 * (size_t) support + 1);
        for (int m = -support; m <= support; ++m)
        {
            // Multiplying by this fixed turn moves the phase on by one frequency step, which
            // replaces a sine and cosine for every i. After i multiplications the phase is 2 pi m
            // x 0.5 i / steps.
            const auto turn = std::polar (1.0, 2.0 * std::numbers::pi * 0.5 / steps * m);
            std::complex<double> phase = 1.0, sum = 0.0;
            for (int i = 1; i < steps; ++i)
            {
                phase *= turn;
                sum += response[(size_t) i] * phase;
            }
            // The factor is the width of one frequency step, which turns the sum into the
            // integral. Index m + support puts the centre of h in the middle of the array.
            h[(size_t) (m + support)] = sum * (0.5 / steps);
        }

        // The first and last frames test the ends of the signal: 3000 samples at 8 to a frame give
        // 375 frames, so 374 is the last one.
        for (int64_t frame : { (int64_t) 0, (int64_t) 40, (int64_t) 200, (int64_t) 374 })
        {
            const int64_t t = frame * 8;
            std::complex<double> expected = 0.0;
            // The bounds keep n inside the signal, so whatever lies before or after it counts as
            // zero.
            for (int64_t n = std::max ((int64_t) 0, t - support); n <= std::min ((int64_t) 2999, t + support); ++n)
                expected += (double) signal[(size_t) n] * h[(size_t) (t - n + support)];

            const auto actual = coefficients.getBand (band)[frame];
            EXPECT_NEAR (actual.real(), expected.real(), 5e-6 * scale) << "band " << band << " frame " << frame;
            EXPECT_NEAR (actual.imag(), expected.imag(), 5e-6 * scale) << "band " << band << " frame " << frame;
        }
    }
}

TEST (ConstQAnalyzer, BlocksJoinWithoutSeams)
{
    // Long enough for many blocks; the delayed copy puts every block boundary somewhere else.
    const ConstQAnalyzer analyzer (ConstQParameters (LogFrequencyScale (24, 200.0 / 8000.0, 440.0 / 8000.0)));
    const auto signal = toFloats (lyrevale::test::makeNoise (200000, 9, 0.3));
    // The delay must be a whole number of frames. 7 << 4 is 112 samples, so frame f of the first
    // run matches frame f + 7 of the second; any other delay would compare different instants.
    const int delayFrames = 7, step = 4;
    std::vector<float> delayed ((size_t) (delayFrames << step), 0.0f);
    delayed.insert (delayed.end(), signal.begin(), signal.end());

    ConstQCoefficients a (0, analyzer.getNumBands(), step), b (0, analyzer.getNumBands(), step);
    ASSERT_TRUE (analyzer.analyze (signal.data(), (int64_t) signal.size(), a));
    ASSERT_TRUE (analyzer.analyze (delayed.data(), (int64_t) delayed.size(), b));
    const float scale = largestMagnitude (a);

    float worst = 0.0f;
    for (int band = 0; band < analyzer.getNumBands(); ++band)
        for (int64_t f = 0; f < a.getNumFrames(); ++f)
            worst = std::max (worst, std::abs (a.getBand (band)[f] - b.getBand (band)[f + delayFrames]));
    EXPECT_LT (worst, 5e-6f * scale) << worst / scale;
}

TEST (ConstQAnalyzer, AnalysesOnlyTheAskedBandsAndStopsWhenAsked)
{
    const double rate = 11025.0;
    const ConstQAnalyzer analyzer (ConstQParameters (LogFrequencyScale (12, 30.0 / rate, 440.0 / rate)));
    const auto signal = toFloats (lyrevale::test::makeSine (220.0, rate, 2.0, 0.25));

    // The second object holds bands 20 to 39 only, since its end is exclusive, yet it is indexed
    // by the same band numbers as the full one.
    ConstQCoefficients all (0, analyzer.getNumBands(), 7), some (20, 40, 7);
    ASSERT_TRUE (analyzer.analyze (signal.data(), (int64_t) signal.size(), all));
    ASSERT_TRUE (analyzer.analyze (signal.data(), (int64_t) signal.size(), some));
    for (int band = 20; band < 40; ++band)
        for (int64_t f = 0; f < all.getNumFrames(); ++f)
            ASSERT_NEAR (std::abs (some.getBand (band)[f] - all.getBand (band)[f]), 0.0f, 1e-6f);

    // Filled with -1 so that a cell the call leaves alone cannot pass for the zero expected in
    // bands outside the analysed range.
    std::vector<float> grid (3 * 10, -1.0f);
    some.renderMagnitudes (18, 3, 8, grid.data(), 10, 10);
    for (int c = 0; c < 10; ++c)
    {
        EXPECT_EQ (grid[(size_t) c], 0.0f) << "band 18 was not analysed";
        // Row 2 of the grid is band 20 and starts at cell 20. Exponent 8 against the stored 7
        // makes a step of two frames, so column c shows frame 2c.
        EXPECT_EQ (grid[(size_t) (20 + c)], std::abs (some.getBand (20)[2 * c]))
            << "a coarser grid takes every other frame";
    }

    ConstQCoefficients stopped (0, analyzer.getNumBands(), 7);
    // A false result means that the callback stopped the run; the empty signal below succeeds with
    // no frames, so the two can be told apart.
    EXPECT_FALSE (analyzer.analyze (signal.data(), (int64_t) signal.size(), stopped, [] { return true; }));

    ConstQCoefficients empty (0, analyzer.getNumBands(), 7);
    EXPECT_TRUE (analyzer.analyze (signal.data(), 0, empty));
    EXPECT_EQ (empty.getNumFrames(), 0);
}
