/*
 * Checks the spectrogram that keeps constant-Q magnitudes in a matrix, and the chroma folded from
 * it. The parameters fix the bands, while the constructor's hop exponent and sample count fix the
 * number of columns; compute then fills the matrix, with an optional pitch shift in semitones. Row
 * 0 is the highest band, so a higher pitch means a smaller row number. foldToChroma reads the
 * finished magnitudes, so compute has to run first. Sines of known pitch show whether the rows,
 * the shifts and the pitch classes line up.
 */
#include "analysis/dsp/FoldedChroma.h"
#include "analysis/dsp/GaborConstQSpectrogram.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace gaborconstq_test_detail
{
// Takes frequencies in Hz and divides them by the rate, because the scale works in fractions of
// the sample rate.
ConstQParameters parametersFor (int bandsPerOctave, double minimumHz, double referenceHz, double rate)
{
    return ConstQParameters (LogFrequencyScale (bandsPerOctave, minimumHz / rate, referenceHz / rate), 0.7, 1e-5);
}

bool rowIsZero (const Block2d<float>& m, int row)
{
    return std::all_of (m.getRow (row), m.getRow (row) + m.cols, [] (float v) { return v == 0.0f; });
}

// Compares exactly, without a tolerance, and reads a.cols values from both rows, so b needs at
// least as many columns as a.
bool rowsEqual (const Block2d<float>& a, int rowA, const Block2d<float>& b, int rowB)
{
    return std::equal (a.getRow (rowA), a.getRow (rowA) + a.cols, b.getRow (rowB));
}

int loudestChromaRow (const FoldedChroma& chroma, int column)
{
    int best = 0;
    // The strict comparison keeps the lower row when two are equally loud, so a silent column
    // gives row 0.
    for (int r = 1; r < 12; ++r)
        if (chroma.values.at (r, column) > chroma.values.at (best, column))
            best = r;
    return best;
}
} // namespace gaborconstq_test_detail

using namespace gaborconstq_test_detail;

TEST (GaborConstQSpectrogram, DescribesItsConfiguration)
{
    const double rate = 11025.0;
    GaborConstQSpectrogram spectrogram (parametersFor (12, 30.0, 440.0, rate), 7, rate, 22050);

    EXPECT_EQ (spectrogram.getNumBands(), 91);
    // The division drops the rest: 91 / 12 gives 7.
    EXPECT_EQ (spectrogram.getNumBandsDividedBy12(), 7);
    EXPECT_EQ (spectrogram.getBandsPerOctave(), 12);
    EXPECT_EQ (spectrogram.getHop(), 128);
    EXPECT_EQ (spectrogram.getBandExponent(), 0);
    EXPECT_TRUE (spectrogram.isLogFrequency());
    EXPECT_DOUBLE_EQ (spectrogram.getSampleRate(), rate);
    EXPECT_DOUBLE_EQ (spectrogram.getNyquistFrequency(), 5512.5);
    EXPECT_DOUBLE_EQ (spectrogram.getMinimumFrequency(), 30.0 / rate) << "a fraction of the rate, not Hz";
    EXPECT_EQ (spectrogram.getTimeOrigin(), 0.0);
    EXPECT_EQ (spectrogram.getMagnitudes().rows, 91);
    // Rounds down, unlike the frame count of the coefficients: 22050 / 128 = 172.3 gives 172
    // columns, and the last partial hop gets none.
    EXPECT_EQ (spectrogram.getMagnitudes().cols, 22050 >> 7);

    const auto frequencies = spectrogram.bandFrequencies();
    ASSERT_EQ (frequencies.size(), 91u);
    EXPECT_NEAR (frequencies.front(), 5274.04f, 0.01f);
    EXPECT_NEAR (frequencies.back(), 29.1352f, 0.001f);
    // Row 43 is 43 semitones below the top band of 5274.04 Hz, which is exactly the reference.
    EXPECT_NEAR (frequencies[43], 440.0f, 1e-3f);
}

TEST (GaborConstQSpectrogram, ASinePeaksInItsRowAndLaterColumnsStayEmpty)
{
    const double rate = 11025.0;
    const auto signal = lyrevale::test::makeSine (440.0, rate, 2.0, 0.5);
    // Room for four seconds: the columns past the two analysed seconds stay zero.
    GaborConstQSpectrogram spectrogram (parametersFor (12, 30.0, 440.0, rate), 7, rate, (int) signal.size() * 2);
    spectrogram.compute (signal, 0.0f);

    const auto& m = spectrogram.getMagnitudes();
    // The matrix spans four seconds, so a quarter of it is one second in, the middle of the sine
    // and far from both of its ends.
    const int column = m.cols / 4;
    int loudest = 0;
    for (int r = 1; r < m.rows; ++r)
        if (m.at (r, column) > m.at (loudest, column))
            loudest = r;
    EXPECT_EQ (loudest, 43);
    EXPECT_NEAR (m.at (43, column), 0.5f, 1e-3f);
    // Starts eight columns after the end of the signal, because the filters still ring for a short
    // time past its last sample.
    for (int c = (int) signal.size() / 128 + 8; c < m.cols; ++c)
        ASSERT_EQ (m.at (43, c), 0.0f) << c;
}

TEST (GaborConstQSpectrogram, ShiftMovesRowsByWholeBands)
{
    const double rate = 11025.0;
    const auto signal = lyrevale::test::makeNoise (22050, 4, 0.3);
    GaborConstQSpectrogram spectrogram (parametersFor (36, 100.0, 440.0, rate), 7, rate, (int) signal.size());
    const int rows = spectrogram.getNumBands();

    spectrogram.compute (signal, 0.0f);
    // This has to be a copy, as the calls to compute below write new magnitudes into the same
    // spectrogram.
    const Block2d<float> unshifted = spectrogram.getMagnitudes();
    for (int r = 0; r < rows; ++r)
        ASSERT_FALSE (rowIsZero (unshifted, r)) << "no row is emptied without a shift";

    // With 36 bands in an octave a semitone is three bands. Moving up brings row r + 3 to row r,
    // and the three lowest bands are left without a source, so they become zero.
    spectrogram.compute (signal, 1.0f); // up by 3 bands
    const auto& up = spectrogram.getMagnitudes();
    for (int r = 0; r < rows - 3; ++r)
        ASSERT_TRUE (rowsEqual (up, r, unshifted, r + 3)) << r;
    for (int r = rows - 3; r < rows; ++r)
        EXPECT_TRUE (rowIsZero (up, r)) << r;

    // Half a semitone is 1.5 bands, and only whole rows can move. Going down empties rows at the
    // top instead.
    spectrogram.compute (signal, -0.5f); // 1.5 bands round away from zero to 2
    const auto& down = spectrogram.getMagnitudes();
    EXPECT_TRUE (rowIsZero (down, 0));
    EXPECT_TRUE (rowIsZero (down, 1));
    for (int r = 2; r < rows; ++r)
        ASSERT_TRUE (rowsEqual (down, r, unshifted, r - 2)) << r;
}

TEST (GaborConstQSpectrogram, PrintsItsBandTable)
{
    const double rate = 8000.0;
    GaborConstQSpectrogram spectrogram (parametersFor (12, 2000.0, 440.0, rate), 5, rate, 1000);
    std::ostringstream out;
    printFrequencyBands (spectrogram, out);

    std::istringstream lines (out.str());
    std::string line;
    std::getline (lines, line);
    EXPECT_EQ (line, "Frequency bands:");
    std::getline (lines, line);
    EXPECT_EQ (line, "  bin      freq midi");
    std::getline (lines, line);
    // 3951.07 Hz is the highest step of the grid below half the rate of 8000 Hz. The columns are
    // band, frequency, MIDI note and note name.
    EXPECT_EQ (line, "    0   3951.07  107    B7");
    // Starts at 1 because the row of band 0 has been read already.
    int count = 1;
    std::string last;
    while (std::getline (lines, line))
    {
        last = line;
        ++count;
    }
    EXPECT_EQ (count, spectrogram.getNumBands());
    // The minimum of 2000 Hz falls between two bands, so the table goes on to the one below it.
    // That is an octave under band 0 and makes 13 rows.
    EXPECT_EQ (last, "   12   1975.53   95    B6");
}

TEST (FoldedChroma, BandsFoldIntoThePitchClassesAboveTheMinimum)
{
    const double rate = 11025.0, c2 = lyrevale::test::midiNoteToHz (36, 440.0);
    struct Case
    {
        int bandsPerOctave, semitonesAboveC2, pitchClass;
    };
    // The minimum is C2, so chroma row 0 is C and tones above the first octave wrap: 13 semitones
    // fold to 1 and 19 to 7. With 36 bands in an octave, three neighbouring bands share one pitch
    // class.
    for (const auto& c : { Case { 12, 0, 0 }, Case { 12, 4, 4 }, Case { 12, 13, 1 }, Case { 36, 1, 1 },
                           Case { 36, 2, 2 }, Case { 36, 19, 7 } })
    {
        const auto signal = lyrevale::test::makeSine (c2 * std::exp2 (c.semitonesAboveC2 / 12.0), rate, 1.0, 0.5);
        GaborConstQSpectrogram spectrogram (parametersFor (c.bandsPerOctave, c2, 440.0, rate), 7, rate,
                                            (int) signal.size());
        spectrogram.compute (signal, 0.0f);

        FoldedChroma chroma;
        foldToChroma (chroma, spectrogram, c2, 2000.0, false, 60, 12, 0);
        ASSERT_EQ (chroma.values.rows, 12);
        ASSERT_EQ (chroma.values.cols, spectrogram.getMagnitudes().cols);
        EXPECT_EQ (loudestChromaRow (chroma, chroma.values.cols / 2), c.pitchClass)
            << c.bandsPerOctave << " bands per octave, " << c.semitonesAboveC2 << " semitones above C2";
    }
}

TEST (FoldedChroma, NormalisesColumns)
{
    Block2d<float> m (12, 3);
    for (int r = 0; r < 12; ++r)
    {
        m.at (r, 0) = (float) (r + 1);
        m.at (r, 2) = 1e-6f;
    }
    const Block2d<float> original = m;

    // Asking for the 1-norm leaves the matrix as it was, so the next call still starts from the
    // original values.
    normalizeColumns (m, 1, 1e-3f, true, 0.0f);
    EXPECT_EQ (m.data, original.data) << "only the 2-norm is applied";

    normalizeColumns (m, 2, 1e-3f, true, 0.0f);
    double length = 0.0;
    for (int r = 0; r < 12; ++r)
        length += (double) m.at (r, 0) * m.at (r, 0);
    EXPECT_NEAR (length, 1.0, 1e-6);
    for (int r = 0; r < 12; ++r)
    {
        // With the flag on, a column too quiet to scale gets twelve equal values of unit length, 1
        // / sqrt (12) = 0.288675.
        EXPECT_NEAR (m.at (r, 1), 0.288675f, 1e-6f) << "a silent column becomes uniform";
        // This column has a length of 1e-6 x sqrt (12), about 3.5e-6, far below the threshold of
        // 1e-3. Scaling it up would only magnify noise.
        EXPECT_NEAR (m.at (r, 2), 0.288675f, 1e-6f) << "so does one at or below the threshold";
    }

    Block2d<float> filled (4, 1);
    // With the flag off, the last argument fills the quiet column instead. The length 0 equals the
    // threshold 0 here, which shows that the limit itself still counts as quiet.
    normalizeColumns (filled, 2, 0.0f, false, -1.0f);
    EXPECT_EQ (filled.data, std::vector<float> (4, -1.0f));
}

TEST (FoldedChroma, GaussianWeightsFollowTheBandsTheyWereGiven)
{
    // 12 bands per octave from C2 and a range up to C4: 24 weights for the 24 lowest of 64 bands,
    // a narrow Gaussian around C3. A C3 keeps its weight of 1, a G2 (5 semitones off) nearly none.
    const double rate = 11025.0, c2 = lyrevale::test::midiNoteToHz (36, 440.0),
                 c4 = lyrevale::test::midiNoteToHz (60, 440.0);
    // Folds a single note with or without the weights and reads its own pitch class in the middle
    // column, so the two results differ only by the weight of that note's band.
    auto foldedPeak = [&] (int midi, bool gaussian)
    {
        const auto signal = lyrevale::test::makeSine (lyrevale::test::midiNoteToHz (midi, 440.0), rate, 1.0, 0.5);
        GaborConstQSpectrogram spectrogram (parametersFor (12, c2, 440.0, rate), 7, rate, (int) signal.size());
        spectrogram.compute (signal, 0.0f);
        FoldedChroma chroma;
        foldToChroma (chroma, spectrogram, c2, c4, gaussian, 48, 1, 0);
        return chroma.values.at (midi % 12, chroma.values.cols / 2);
    };

    // The two checks need each other: weights assigned to the wrong bands would weaken the C3,
    // while weights that were ignored would leave the G2 at full strength.
    EXPECT_NEAR (foldedPeak (48, true), foldedPeak (48, false), 1e-3f);
    EXPECT_LT (foldedPeak (43, true), 1e-3f * foldedPeak (43, false));
}
