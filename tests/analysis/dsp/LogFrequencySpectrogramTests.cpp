/*
 * Feeds sines of known pitch and level, silence, too-short input and damaged samples to the
 * log-frequency spectrogram and checks which cell reads what. The file-local helpers make float
 * test signals and find the strongest column of a frame. Most expectations rest on one layout: the
 * spectrogram has a row per hop and columns rising in pitch, while the band block behind it is
 * turned the other way. Hops pass through the power-of-two rounding, so the expected row counts
 * use the rounded hop, not the one asked for.
 */
#include "analysis/dsp/LogFrequencySpectrogram.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace logfreq_test_detail
{
// The shared generator works in double, so each sample is narrowed to the float that the
// spectrogram takes.
std::vector<float> sine (double hz, double rate, double seconds, double amplitude)
{
    const auto values = lyrevale::test::makeSine (hz, rate, seconds, amplitude);
    return { values.begin(), values.end() };
}

int loudestColumn (const Block2d<float>& block, int row)
{
    // On a tie max_element keeps the first maximum, so the lowest column wins.
    const float* values = block.getRow (row);
    return (int) (std::max_element (values, values + block.cols) - values);
}
} // namespace logfreq_test_detail

using namespace logfreq_test_detail;

TEST (LogFrequencySpectrogram, FloorPowerOfTwo)
{
    // Rounds down, never up: 1000 and 768 both give 512. Zero and negative values give 0 instead
    // of a power of two.
    const int cases[][2] { { 512, 512 }, { 1000, 512 }, { 1, 1 }, { 768, 512 }, { 1024, 1024 }, { 0, 0 }, { -4, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (floorPowerOfTwo (c[0]), c[1]) << c[0];
}

TEST (LogFrequencySpectrogram, BeatNetworkGridIsTheSameAtEveryRate)
{
    // Column j is MIDI note 22 + j (29.135 Hz up to 2959.96 Hz) at 86.13 frames per second.
    struct Case
    {
        double rate;
        int nominalHop;
    };
    for (const auto& c : { Case { 11025.0, 128 }, Case { 22050.0, 256 }, Case { 44100.0, 512 } })
    {
        // The three nominal hops are already powers of two and pass through unchanged. Rate and
        // hop double together, so 11025 / 128, 22050 / 256 and 44100 / 512 are all 86.1328125
        // frames per second.
        const int hop = floorPowerOfTwo (c.nominalHop);
        EXPECT_DOUBLE_EQ (c.rate / hop, 86.1328125);

        // Notes 22 and 102 fall on the first and last of the 81 columns (102 - 22 = 80), so an
        // offset of one column shows at either edge.
        for (int midi : { 22, 34, 69, 102 })
        {
            const double hz = lyrevale::test::midiNoteToHz (midi, 440.0);
            const auto signal = sine (hz, c.rate, 3.0, 0.5);
            const auto block =
                logFrequencySpectrogram (signal.data(), (int) signal.size(), c.rate, hop, 12, 440.0, 30.0, 81, false);
            ASSERT_EQ (block->cols, 81);
            ASSERT_EQ (block->rows, (int) signal.size() / hop);
            // The middle frame lies about 1.5 s from both ends of the 3 s sine, where the onset
            // and the end don't disturb the reading.
            const int middle = block->rows / 2;
            EXPECT_EQ (loudestColumn (*block, middle), midi - 22) << c.rate << " Hz, MIDI " << midi;
            EXPECT_NEAR (block->at (middle, midi - 22), 0.5f, 1e-3f) << "a sine reads its amplitude";
        }
    }
}

TEST (LogFrequencySpectrogram, KeepsTheLowestBandsAndCompresses)
{
    const double rate = 11025.0;
    const auto signal = sine (440.0, rate, 2.0, 0.25);
    const int n = (int) signal.size();

    // This block has bands as rows and frames as columns, highest band first. Row 90 of the 91 is
    // therefore the lowest note.
    const auto bands = computeLogFrequencyBands (signal.data(), n, rate, 128, 12, 440.0, 30.0);
    EXPECT_EQ (bands->rows, 91);
    EXPECT_EQ (bands->cols, n / 128);

    // A limit of 0 means no limit, and one above the 91 available bands adds no empty columns.
    for (int maxBands : { 0, 91, 500 })
    {
        const auto all = logFrequencySpectrogram (signal.data(), n, rate, 128, 12, 440.0, 30.0, maxBands, false);
        EXPECT_EQ (all->cols, 91) << maxBands;
    }

    const auto raw = logFrequencySpectrogram (signal.data(), n, rate, 128, 12, 440.0, 30.0, 81, false);
    const auto compressed = logFrequencySpectrogram (signal.data(), n, rate, 128, 12, 440.0, 30.0, 81, true);
    ASSERT_EQ (raw->cols, 81);
    for (int t = 0; t < raw->rows; t += 37)
    {
        for (int j = 0; j < 81; ++j)
        {
            // The 81 lowest bands are the last 81 rows of the band-major block, turned round.
            EXPECT_NEAR (raw->at (t, j), bands->at (90 - j, t), 1e-6f);
            // Compression is log10 (100 v + 1): a value of 0.25 becomes log10 (26), about 1.415,
            // and 0 stays 0.
            EXPECT_NEAR (compressed->at (t, j), std::log10 (raw->at (t, j) * 100.0f + 1.0f), 1e-6f);
        }
    }

    const std::vector<float> silence (4096, 0.0f);
    const auto quiet = logFrequencySpectrogram (silence.data(), 4096, rate, 128, 12, 440.0, 30.0, 81, true);
    // Exact zeros are expected, since log10 (0 * 100 + 1) is 0 with no rounding.
    EXPECT_TRUE (std::all_of (quiet->data.begin(), quiet->data.end(), [] (float v) { return v == 0.0f; }));
}

TEST (LogFrequencySpectrogram, HopsAndShortSignals)
{
    const double rate = 44100.0;
    const auto signal = sine (1000.0, rate, 1.0, 0.5);
    const int n = (int) signal.size();

    const auto a = logFrequencySpectrogram (signal.data(), n, rate, 768, 12, 440.0, 30.0, 81, true);
    const auto b = logFrequencySpectrogram (signal.data(), n, rate, 512, 12, 440.0, 30.0, 81, true);
    EXPECT_EQ (a->rows, n / 512);
    EXPECT_EQ (a->data, b->data) << "a hop of 768 works as 512";

    // 511 samples are one short of a hop, so 511 / 512 leaves no row, yet the column count still
    // holds.
    const auto tooShort = logFrequencySpectrogram (signal.data(), 511, rate, 512, 12, 440.0, 30.0, 81, true);
    EXPECT_EQ (tooShort->rows, 0);
    EXPECT_EQ (tooShort->cols, 81);
    const auto empty = logFrequencySpectrogram (signal.data(), 0, rate, 512, 12, 440.0, 30.0, 81, true);
    EXPECT_EQ (empty->rows, 0);

    EXPECT_THROW (logFrequencySpectrogram (signal.data(), n, rate, 0, 12, 440.0, 30.0, 81, true),
                  std::invalid_argument);
    EXPECT_THROW (computeLogFrequencyBands (signal.data(), n, 0.0, 512, 12, 440.0, 30.0), std::invalid_argument);
}

TEST (LogFrequencySpectrogram, ADamagedSampleIsSilenceNotABlankStretchOfTheSong)
{
    // A float file can hold samples that are no number or infinite. Each must count as one silent
    // sample: the frames around it, and the rest of the song, read as they would with a zero there.
    const double rate = 11025.0;
    auto damaged = sine (440.0, rate, 10.0, 0.5);
    auto zeroed = damaged;
    // The two infinities sit next to each other with opposite signs, a pair whose plain sum would
    // be NaN.
    const size_t at[] { (size_t) rate * 2, (size_t) rate * 6, (size_t) rate * 6 + 1 };
    damaged[at[0]] = std::numeric_limits<float>::quiet_NaN();
    damaged[at[1]] = std::numeric_limits<float>::infinity();
    damaged[at[2]] = -std::numeric_limits<float>::infinity();
    for (const auto i : at)
        zeroed[i] = 0.0f;

    const int n = (int) damaged.size();
    const auto expected = logFrequencySpectrogram (zeroed.data(), n, rate, 128, 12, 440.0, 30.0, 81, true);
    const auto spectrogram = logFrequencySpectrogram (damaged.data(), n, rate, 128, 12, 440.0, 30.0, 81, true);
    const auto& values = spectrogram->data;
    // Checked apart from the equality below, which would also accept an infinity present in both
    // results.
    EXPECT_TRUE (std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); }));
    EXPECT_EQ (spectrogram->data, expected->data);
}
