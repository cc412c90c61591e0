/*
 * Checks the arithmetic behind the chord features against values worked out by hand. The tests
 * call free functions on short vectors and share no state. They cover vector norms, band weights,
 * smoothing and semitone sums, and then background subtraction, which takes its kernel from the
 * Hamming window tested before it.
 */
#include "analysis/chords/ChordFeatureMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

TEST (ChordFeatureMath, NormalizeVectorByType)
{
    struct Case
    {
        std::vector<float> values;
        int type;
        float threshold;
        bool uniform;
        float fallback;
        std::vector<float> expected;
    };
    // Type 1 divides by the sum of absolute values, 2 by the Euclidean length, 3 maps the range to
    // 0 .. 1, 4 moves the lowest value to 0 before scaling, and 0 changes nothing. A norm below
    // the threshold gives the fallback, or equal values of norm 1 when uniform is set: four values
    // of type 2 become 1 / sqrt (4) = 0.5.
    const Case cases[] = {
        { { 3, 1, 5 }, 3, 0.001f, false, 0, { 0.5f, 0, 1 } },
        { { 3, 1, 5 }, 4, 0.001f, false, 0, { 0.4f, 0, 0.8f } },
        { { -2, 1, 0 }, 4, 0.001f, false, 0, { 0, 1.5f, 1 } }, // max (|lo|, hi) = 2 after moving by lo
        { { 0, 0, 0 }, 2, 0.001f, false, 0, { 0, 0, 0 } },
        { { 0, 0, 0, 0 }, 2, 0.001f, true, 0, { 0.5f, 0.5f, 0.5f, 0.5f } },
        { { 0.004f, 0.004f }, 1, 0.01f, false, 1e-13f, { 1e-13f, 1e-13f } },
        { { 0.004f, 0.004f }, 1, 0.01f, true, 7, { 0.5f, 0.5f } },
        { { 1, -3 }, 1, 0.01f, false, 0, { 0.25f, -0.75f } },
        { { 3, 4 }, 2, 0.001f, false, 0, { 0.6f, 0.8f } },
        { { 3, 4 }, 0, 0.001f, false, 0, { 3, 4 } },
        { { 3, 4 }, 9, 0.001f, false, 0, { 0, 0 } },
        { { 2, 2, 2 }, 3, 0.001f, false, 0, { 0, 0, 0 } },      // no spread to scale by
        { { 0, 0 }, 1, -1.0f, false, 0.25f, { 0.25f, 0.25f } }, // a zero norm never divides
    };
    for (const auto& c : cases)
    {
        auto values = c.values;
        normalizeVector (values.data(), (int) values.size(), c.type, c.threshold, c.uniform, c.fallback);
        ASSERT_EQ (values.size(), c.expected.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_FLOAT_EQ (values[i], c.expected[i]) << "type " << c.type << " value " << i;
    }
}

TEST (ChordFeatureMath, BandWeightsCentreGaussiansEvenlyOverTheRange)
{
    struct Case
    {
        int bands, width;
        std::vector<int> centres;
    };
    // The centres fit 24 + 72 (b + 1) / (bands + 1), rounded: four bands give 38.4, 52.8, 67.2 and
    // 81.6, hence 38, 53, 67 and 82.
    const Case cases[] = {
        { 2, 10, { 48, 72 } },
        { 3, 8, { 42, 60, 78 } },
        { 4, 6, { 38, 53, 67, 82 } },
        { 5, 5, { 36, 48, 60, 72, 84 } },
        { 6, 4, { 34, 45, 55, 65, 75, 86 } },
    };
    for (const auto& c : cases)
    {
        const auto weights = chordBandWeights (c.bands, 24, 108);
        ASSERT_EQ ((int) weights.size(), c.bands);
        for (int b = 0; b < c.bands; ++b)
        {
            const auto& w = weights[(size_t) b];
            ASSERT_EQ (w.size(), 84u);
            // Index 0 stands for MIDI 24 and the upper limit 108 is left out, which makes 84
            // weights. The value exp (-0.5) at a distance of width means that width is the
            // standard deviation in semitones.
            const int centre = c.centres[(size_t) b] - 24;
            EXPECT_EQ (std::max_element (w.begin(), w.end()) - w.begin(), centre) << c.bands << " bands, band " << b;
            EXPECT_FLOAT_EQ (w[(size_t) centre], 1.0f);
            EXPECT_FLOAT_EQ (w[(size_t) (centre + c.width)], std::exp (-0.5f)) << c.bands << " bands, band " << b;
        }
    }

    const auto one = chordBandWeights (1, 24, 108);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0], std::vector<float> (84, 1.0f));
    EXPECT_TRUE (chordBandWeights (0, 24, 108).empty());

    // The upper limit of a band is exclusive: 26 to 29 marks the notes 26, 27 and 28. A band that
    // starts below the range is cut at its edge.
    EXPECT_EQ (bandMask (26, 29, 24, 31), (std::vector<float> { 0, 0, 1, 1, 1, 0, 0 }));
    EXPECT_EQ (bandMask (20, 26, 24, 28), (std::vector<float> { 1, 1, 0, 0 }));
}

TEST (ChordFeatureMath, HammingWindowIsNormalisedAndSymmetric)
{
    for (int n : { 31, 7, 2 })
    {
        const auto w = hammingWindow (n);
        ASSERT_EQ ((int) w.size(), n);
        EXPECT_NEAR (std::accumulate (w.begin(), w.end(), 0.0), 1.0, 1e-6);
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ (w[(size_t) i], w[(size_t) (n - 1 - i)]);
        // The ends of a Hamming window are 0.54 - 0.46 = 0.08 of its centre. With two values both
        // are ends, so their ratio is 1.
        EXPECT_NEAR (w[0] / w[(size_t) n / 2], n % 2 == 1 ? 0.08 : 1.0, 1e-6);
    }
    EXPECT_EQ (hammingWindow (1), std::vector<float> { 1.0f });
    EXPECT_TRUE (hammingWindow (0).empty());
}

TEST (ChordFeatureMath, SameConvolutionCentresTheKernelAndRepeatsTheEdges)
{
    const std::vector<float> x { 1, 2, 3, 4, 5, 6 };
    // y(i - 1) = 3 x(i) + 2 x(i - 1) + x(i - 2); the first and last values repeat their neighbours.
    const auto y = sameConvolution (x, { 3, 2, 1 });
    EXPECT_EQ (y, (std::vector<float> { 14, 14, 20, 26, 32, 32 }));

    EXPECT_EQ (sameConvolution ({ 1, 2 }, { 1, 1, 1 }), (std::vector<float> { 0, 0 }));
    EXPECT_EQ (sameConvolution ({ 1, 2, 3 }, { 1, 1, 1 }), (std::vector<float> { 6, 6, 6 }));
}

TEST (ChordFeatureMath, SemitoneSumsReadKernelWindowsFromTheLowestBin)
{
    const std::vector<float> kernel { 1.0f / 3, 2.0f / 3, 1, 2.0f / 3, 1.0f / 3 };

    // Bins from the lowest: a peak on bin 0 (first semitone), on bin 5 (second) and on bin 11 (one off
    // the third semitone's centre, bin 10).
    std::vector<float> fromLowest (15, 0.0f);
    fromLowest[0] = 3;
    fromLowest[5] = 3;
    fromLowest[11] = 3;
    std::vector<float> column (fromLowest.rbegin(), fromLowest.rend()); // highest first, as stored

    std::vector<float> out;
    // The windows are centred on bins 0, 5 and 10, so half of the first lies below the column and
    // is left out. The peak on bin 11 meets the weight 2/3 and gives 3 * 2/3 = 2.
    sumSemitoneBins (column, true, 10, 5, kernel, std::nullopt, out);
    ASSERT_EQ (out.size(), 3u); // the fourth window (bins 13 .. 17) would leave the column
    EXPECT_FLOAT_EQ (out[0], 3);
    EXPECT_FLOAT_EQ (out[1], 3);
    EXPECT_FLOAT_EQ (out[2], 2);

    sumSemitoneBins (fromLowest, false, 2, 5, kernel, std::nullopt, out);
    EXPECT_EQ (out.size(), 2u);
    EXPECT_FLOAT_EQ (out[1], 3);

    // The threshold of 2.5 lies between the sums 2 and 3, so the third semitone drops to the floor
    // value while the others stay.
    sumSemitoneBins (column, true, 10, 5, kernel, 2.5f, out);
    EXPECT_FLOAT_EQ (out[0], 3);
    EXPECT_FLOAT_EQ (out[2], 1e-13f);

    // One bin per semitone: each value is its bin.
    sumSemitoneBins ({ 4, 3, 2, 1 }, true, 10, 1, { 1.0f }, std::nullopt, out);
    EXPECT_EQ (out, (std::vector<float> { 1, 2, 3, 4 }));
    sumSemitoneBins ({ 1, 2 }, true, 10, 5, kernel, std::nullopt, out);
    EXPECT_TRUE (out.empty());
}

TEST (ChordFeatureMath, BackgroundSubtractionKeepsOnlyWhatRisesAboveTheLocalMean)
{
    std::vector<float> x (21, 0.1f);
    x[10] = 1.0f;
    // Seven values reach three places to each side, so the peak at index 10 raises the local mean
    // at index 8 and leaves index 0 untouched.
    const auto kernel = hammingWindow (7);
    auto plain = x;
    subtractBackground (plain, kernel, false, 5e-5f, 1e-8f, 1e-13f);
    EXPECT_GT (plain[10], 0.5f);
    EXPECT_EQ (plain[0], 1e-13f); // no variance far from the peak
    EXPECT_EQ (plain[8], 0.0f);   // below its mean beside the peak

    auto scaled = x;
    subtractBackground (scaled, kernel, true, 5e-5f, 1e-8f, 1e-13f);
    EXPECT_GT (scaled[10], plain[10]); // divided by a deviation below 1

    std::vector<float> values { 0, 0.001f, 1 };
    logCompress (values, 1000);
    // The expected values follow log10 (1 + 1000 x), which keeps 0 at 0.
    EXPECT_FLOAT_EQ (values[0], 0);
    EXPECT_FLOAT_EQ (values[1], std::log10 (2.0f));
    EXPECT_FLOAT_EQ (values[2], std::log10 (1001.0f));
}

TEST (ChordFeatureMath, NamesAndNotes)
{
    EXPECT_EQ (baseNameOf ("/songs/a.b/song.wav", true), "song");
    EXPECT_EQ (baseNameOf ("/songs/song.wav", false), "song.wav");
    EXPECT_EQ (baseNameOf ("C:\\songs\\song.wav", true), "song");
    EXPECT_EQ (baseNameOf ("song", true), "song");

    EXPECT_EQ (chordFeatureMidi (32.7032f), 24);
    EXPECT_EQ (chordFeatureMidi (4186.009f), 108);
    EXPECT_EQ (chordFeatureMidi (440.0f), 69);
    // 5512.5 Hz lies at about 112.76 and 100 Hz at about 43.35, so the pitch is rounded to the
    // nearest note, not cut off.
    EXPECT_EQ (chordFeatureMidi (5512.5f), 113);
    EXPECT_EQ (chordFeatureMidi (100.0f), 43);
}
