/*
 * Checks the two-dimensional block and the signal helpers built on plain arrays: mel and octave
 * scales, the power spectrogram and cross-correlation by transforms. Expected values come from
 * closed formulas or from slow direct sums written out in the tests, so they don't depend on the
 * fast code. The array helpers write to buffers that the caller sizes, and they report refused
 * arguments by returning false, whereas the block throws.
 */
#include "analysis/dsp/Block2d.h"
#include "analysis/dsp/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

TEST (Block2d, ResizeKeepsFlatPositionsAndZeroFillsTheRest)
{
    Block2d<float> block (2, 3);
    for (int i = 0; i < 6; ++i)
        block.data[(size_t) i] = (float) (i + 1);

    // Values are stored row by row. With the column count still 3, element (1, 2) stays at flat
    // position 1 * 3 + 2 = 5 and keeps its 6.
    block.resize (3, 3);
    EXPECT_EQ (block.rows, 3);
    EXPECT_EQ (block.cols, 3);
    const std::vector<float> expected { 1, 2, 3, 4, 5, 6, 0, 0, 0 };
    EXPECT_EQ (block.data, expected);
    EXPECT_EQ (block.at (1, 2), 6.0f);

    // Changing the column count moves values to other coordinates: the 4 was at (1, 0) with three
    // columns and is at (1, 1) with two.
    block.resize (2, 2);
    const std::vector<float> shrunk { 1, 2, 3, 4 };
    EXPECT_EQ (block.data, shrunk) << "shrinking keeps the first values where they were";

    block.resize (0, 5);
    EXPECT_TRUE (block.data.empty());
    EXPECT_EQ (block.cols, 5);

    Block2d<int> integers;
    // The signs must be checked before the product, as -2 * -3 = 6 looks like a valid size. 70000
    // * 70000 is 4.9 billion, more than a 32-bit int can hold.
    EXPECT_THROW (integers.resize (-2, 3), std::length_error);
    EXPECT_THROW (integers.resize (-2, -3), std::length_error) << "two negative sizes are no valid block either";
    EXPECT_THROW (integers.resize (70000, 70000), std::length_error);
}

TEST (SignalHelpers, FrequencyScaleConversions)
{
    // Compared exactly, so the last bit counts: 1000 Hz reads just under 15 and must map back to
    // exactly 1000. Below that point the scale is linear, which puts 500 Hz at 7.5.
    EXPECT_EQ (hz_to_mel (1000.0, false), 14.999999999999998);
    EXPECT_EQ (mel_to_hz (14.999999999999998, false), 1000.0);
    EXPECT_DOUBLE_EQ (hz_to_mel (500.0, false), 7.5);
    EXPECT_DOUBLE_EQ (mel_to_hz (7.5, false), 500.0);
    // With the flag set the scale is 2595 * log10 (1 + f / 700), and at 700 Hz the logarithm is
    // that of 2.
    EXPECT_NEAR (hz_to_mel (700.0, true), 2595.0 * std::log10 (2.0), 1e-9);
    EXPECT_NEAR (mel_to_hz (2595.0 * std::log10 (2.0), true), 700.0, 1e-9);
    EXPECT_NEAR (hz_to_mel (6400.0, false) - hz_to_mel (1000.0, false), 27.0, 1e-9) << "27 mels per factor 6.4";

    // Octave 0 lies four octaves below the tuning note: 440 / 16 = 27.5 Hz. A tuning of 432 moves
    // the whole scale, so 432 Hz then reads 4.
    EXPECT_NEAR (hz_to_octaves (440.0), 4.0, 1e-12);
    EXPECT_DOUBLE_EQ (octaves_to_hz (0.0), 27.5);
    EXPECT_NEAR (hz_to_octaves (432.0, 432.0), 4.0, 1e-12);
    EXPECT_NEAR (octaves_to_hz (4.0, 446.0), 446.0, 1e-9);

    // Array forms agree with the scalar ones, and each pair of conversions are inverses.
    const std::vector<double> hz { 20.0, 27.5, 440.0, 999.0, 1000.0, 1001.0, 5512.5, 11025.0 };
    const int n = (int) hz.size();
    std::vector<double> a (hz.size()), b (hz.size());
    // The inputs include 999, 1000 and 1001 Hz, on both sides of the change from linear to
    // logarithmic.
    for (bool htk : { false, true })
    {
        ASSERT_TRUE (hz_to_mel (hz.data(), a.data(), n, htk));
        ASSERT_TRUE (mel_to_hz (a.data(), b.data(), n, htk));
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (a[(size_t) i], hz_to_mel (hz[(size_t) i], htk));
            EXPECT_NEAR (b[(size_t) i], hz[(size_t) i], 1e-9 * hz[(size_t) i]);
        }
    }
    ASSERT_TRUE (hz_to_octaves (hz.data(), a.data(), n));
    ASSERT_TRUE (octaves_to_hz (a.data(), b.data(), n));
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (b[(size_t) i], hz[(size_t) i], 1e-9 * hz[(size_t) i]);
    // Both directions need the same tuning, or the round trip would come back scaled by the ratio
    // of the two.
    ASSERT_TRUE (hz_to_octaves (hz.data(), a.data(), n, 446.0));
    ASSERT_TRUE (octaves_to_hz (a.data(), b.data(), n, 446.0));
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (b[(size_t) i], hz[(size_t) i], 1e-9 * hz[(size_t) i]);
}

TEST (SignalHelpers, PowerSpectrogramMatchesHannWindowedFrames)
{
    const int fftLength = 256, hop = 32, length = 1000;
    std::mt19937 random (3);
    std::normal_distribution<double> normal;
    std::vector<double> signal (length);
    for (auto& s : signal)
        s = normal (random);

    // Only whole frames count: (1000 - 256) / 32 + 1 = 24, and the last one covers samples 736 to
    // 991.
    const int frames = (length - fftLength) / hop + 1, bins = fftLength / 2 + 1;
    std::vector<double> out ((size_t) frames * bins, -1.0);
    ASSERT_TRUE (stft_power (signal.data(), length, fftLength, fftLength, hop, out.data(), frames, bins));

    for (int f : { 0, 7, frames - 1 })
    {
        for (int k : { 0, 1, 40, bins - 1 })
        {
            std::complex<double> sum = 0.0;
            for (int i = 0; i < fftLength; ++i)
            {
                // This Hann window is periodic: it divides by the frame length, not by the length
                // minus one. Frame f starts at sample f * hop, with no centring or padding.
                const double window = 0.5 * (1.0 - std::cos (2.0 * std::numbers::pi * i / fftLength));
                sum += signal[(size_t) (f * hop + i)] * window *
                       std::polar (1.0, -2.0 * std::numbers::pi * k * i / fftLength);
            }
            EXPECT_NEAR (out[(size_t) (f * bins + k)], std::norm (sum), 1e-9 * (1.0 + std::norm (sum)))
                << "frame " << f << " bin " << k;
        }
    }

    // Without a window a sine on bin 8 holds all its power there: (A N / 2)^2.
    for (int i = 0; i < length; ++i)
        signal[(size_t) i] = 0.5 * std::cos (2.0 * std::numbers::pi * 8.0 * i / fftLength);
    // A window length of 0 means no window. Eight whole cycles fit in a frame, so bin 8 holds (0.5
    // * 256 / 2)^2 = 4096 and bin 9 nothing.
    ASSERT_TRUE (stft_power (signal.data(), length, fftLength, 0, hop, out.data(), frames, bins));
    EXPECT_NEAR (out[(size_t) (3 * bins + 8)], std::pow (0.5 * fftLength / 2.0, 2.0), 1e-6);
    EXPECT_NEAR (out[(size_t) (3 * bins + 9)], 0.0, 1e-6);

    std::vector<double> shortOut ((size_t) bins * 2, -1.0);
    ASSERT_TRUE (stft_power (signal.data(), fftLength - 1, fftLength, fftLength, hop, shortOut.data(), 2, bins));
    for (double v : shortOut)
        EXPECT_EQ (v, 0.0) << "a signal shorter than one frame gives zeros";

    EXPECT_FALSE (stft_power (signal.data(), length, fftLength, fftLength, 0, out.data(), frames, bins))
        << "a hop of 0 would never end";
}

TEST (SignalHelpers, CrossCorrelationByTransforms)
{
    const double impulse[] { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    // Lag m is stored at index maxLag + m, so 15 cells hold lags -7 to 7 and lag 0 is at index 7.
    std::vector<double> out (15, -1.0);
    ASSERT_TRUE (fft_xcorr (impulse, 8, impulse, 8, out.data(), 7));
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR (out[(size_t) i], i == 7 ? 1.0 : 0.0, 1e-12) << "lag " << i - 7;
    // Lags beyond the overlap of the signals are allowed and read zero.
    ASSERT_TRUE (fft_xcorr (impulse, 1, impulse, 1, out.data(), 1));
    EXPECT_NEAR (out[0], 0.0, 1e-12);
    EXPECT_NEAR (out[1], 1.0, 1e-12);
    EXPECT_NEAR (out[2], 0.0, 1e-12);

    const double ramp[] { 1.0, 2.0, 3.0 };
    ASSERT_TRUE (fft_xcorr (ramp, 3, ramp, 3, out.data(), 2));
    // Lag 0 is 1 + 4 + 9 = 14, lag 1 is 1 * 2 + 2 * 3 = 8 and lag 2 is 1 * 3 = 3.
    const double expected[] { 3.0, 8.0, 14.0, 8.0, 3.0 };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (out[(size_t) i], expected[i], 1e-12) << "lag " << i - 2;

    // Two different sequences against the direct sum over every exact lag.
    std::mt19937 random (11);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> x (50), y (30);
    for (auto& v : x)
        v = uniform (random);
    for (auto& v : y)
        v = uniform (random);
    // At lag -29 only x[0] * y[29] still overlaps, so this is the furthest negative lag with a
    // nonzero sum.
    const int maxLag = 29;
    out.assign (2 * maxLag + 1, 0.0);
    ASSERT_TRUE (fft_xcorr (x.data(), 50, y.data(), 30, out.data(), maxLag));
    for (int m = -maxLag; m <= maxLag; ++m)
    {
        // A positive lag reads x later than y. The sum isn't divided by the number of overlapping
        // samples.
        double sum = 0.0;
        for (int n = 0; n < 30; ++n)
            if (n + m >= 0 && n + m < 50)
                sum += x[(size_t) (n + m)] * y[(size_t) n];
        EXPECT_NEAR (out[(size_t) (maxLag + m)], sum, 1e-12) << "lag " << m;
    }

    EXPECT_FALSE (fft_xcorr (x.data(), 50, y.data(), 30, out.data(), 128)) << "lags beyond the transform length";
    EXPECT_FALSE (fft_xcorr (x.data(), 0, y.data(), 30, out.data(), 1));
}
