#include "stems/ShortTimeTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
std::vector<float> testSignal (int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (0.031 * i) + 0.25 * std::sin (0.47 * i + 1.0) + 0.001 * (i % 17));
    return x;
}
} // namespace

TEST (ShortTimeTransforms, WindowsByName)
{
    struct Case
    {
        const char* name;
        std::vector<float> expected;
    };
    const Case cases[] = {
        { "hann", { 0.0f, 0.5f, 1.0f, 0.5f } },
        { "hamming", { 0.08f, 0.54f, 1.0f, 0.54f } },
        { "bartlett", { 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 2.0f / 3.0f } },
        { "rectangle", { 1.0f, 1.0f, 1.0f, 1.0f } },
        { "kaiser", { 0.0f, 0.0f, 0.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        const auto w = makeWindow (4, c.name);
        ASSERT_EQ (w.size(), 4u) << c.name;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (w[i], c.expected[i], 1e-6f) << c.name << " " << i;
    }
    EXPECT_TRUE (makeWindow (0, "hann").empty());
}

TEST (ShortTimeTransforms, FrameCountsAndLayout)
{
    const auto x = testSignal (1000);
    const auto one = stft (x.data(), 1000, 4096, 1024, true, "reflect", 0, 0);
    EXPECT_EQ (one.numFrames, 1);
    EXPECT_EQ (one.numBins, 2048);
    EXPECT_EQ (one.values.size(), 2048u);

    // Uncentred, shorter than one frame: nothing; with margins it reaches one frame.
    EXPECT_EQ (stft (x.data(), 1000, 1024, 256, false, "constant", 0, 0).numFrames, 0);
    EXPECT_EQ (stft (x.data(), 1000, 1024, 256, false, "constant", 12, 12).numFrames, 1);

    // A constant signal without padding: all energy in bin 0 (element 0's real part), bin N / 2 in
    // element 0's imaginary part is zero.
    const std::vector<float> ones (1024, 1.0f);
    const auto dc = stft (ones.data(), 1024, 1024, 1024, false, "constant", 0, 0);
    ASSERT_EQ (dc.numFrames, 1);
    EXPECT_NEAR (dc.values[0].real(), 512.0f, 1e-3f); // sum of the periodic Hann window
    EXPECT_NEAR (dc.values[0].imag(), 0.0f, 1e-3f);
    EXPECT_NEAR (std::abs (dc.values[1]), 256.0f, 1e-3f);
    EXPECT_NEAR (std::abs (dc.values[5]), 0.0f, 1e-3f);

    EXPECT_THROW (stft (x.data(), 1000, 100, 10, true, "reflect", 0, 0), std::invalid_argument);
    EXPECT_THROW (stft (x.data(), 1000, 1024, 0, true, "reflect", 0, 0), std::invalid_argument);
}

TEST (ShortTimeTransforms, ReflectPaddingMirrorsIncludingTheEdgeAndFoldsOverShortSignals)
{
    // With a rectangle the first frame's DC bin would be the plain sum; with Hann it is the
    // window-weighted sum, which this computes from the expected padded signal.
    const std::vector<float> x { 1.0f, 2.0f, 3.0f };
    const int N = 32;
    // Centre padding of 16 on each side over a 3-sample signal folds back and forth: the sample
    // before the start is x[0], then x[1], x[2], x[2], x[1], x[0], x[0], ...
    std::vector<float> padded;
    const auto at = [&x] (long long p)
    {
        const long long period = 6;
        long long q = ((p % period) + period) % period;
        return x[(size_t) (q < 3 ? q : period - 1 - q)];
    };
    for (long long p = -16; p < 3 + 16; ++p)
        padded.push_back (at (p));

    const auto window = makeWindow (N, "hann");
    const auto s = stft (x.data(), 3, N, 8, true, "reflect", 0, 0);
    ASSERT_EQ (s.numFrames, (3 + N - N) / 8 + 1);
    double dc = 0.0;
    for (int k = 0; k < N; ++k)
        dc += padded[(size_t) k] * window[(size_t) k];
    EXPECT_NEAR (s.values[0].real(), dc, 1e-4);

    // Zero padding in any other mode.
    const auto zeros = stft (x.data(), 3, N, 8, true, "constant", 0, 0);
    EXPECT_NEAR (zeros.values[0].real(), window[16] * 1.0f + window[17] * 2.0f + window[18] * 3.0f, 1e-4);
}

TEST (ShortTimeTransforms, InverseReproducesTheSignalAwayFromTheEnds)
{
    const int N = 1024, hop = N / 4, length = 20000;
    const auto x = testSignal (length);
    const auto s = stft (x.data(), length, N, hop, true, "reflect", 0, 0);

    const auto free = istft (s, N, hop, true, "hann", -1, 0, 0);
    EXPECT_EQ ((int) free.size(), (s.numFrames - 1) * hop);

    const auto y = istft (s, N, hop, true, "ignored", length, 0, 0);
    ASSERT_EQ ((int) y.size(), length);
    double worst = 0.0;
    for (int i = hop; i < length - hop; ++i)
        worst = std::max (worst, (double) std::abs (y[(size_t) i] - x[(size_t) i]));
    EXPECT_LT (worst, 1e-4);

    // Extra margins on both sides come off again.
    const auto padded = stft (x.data(), length, N, hop, true, "reflect", 300, 500);
    const auto z = istft (padded, N, hop, true, "hann", length, 300, 500);
    ASSERT_EQ ((int) z.size(), length);
    for (int i = hop; i < length - hop; i += 97)
        EXPECT_NEAR (z[(size_t) i], x[(size_t) i], 1e-4) << i;

    // An uncentred call with margins below N keeps its buffer and drops what runs past it.
    const auto tight = stft (x.data(), 4096, N, hop, false, "constant", 0, 0);
    const auto cut = istft (tight, N, hop, false, "hann", -1, 0, 0);
    EXPECT_EQ ((int) cut.size(), hop * (tight.numFrames - 1));
}
