/*
 * Tests the chain from samples to cepstral coefficients one stage at a time: padding, short-time
 * transform, mel bands, decibels and cosine transform. Each stage is held against a direct formula
 * or a known property. computeMfccFrames then runs the whole chain and is compared with values
 * read from a fixture file, and with silence, very short signals and NaN samples.
 */
#include "analysis/sections/MfccFeatures.h"

#include "support/MfccReferenceSignal.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace
{
using lyrevale::test::mfccReferenceSignal;

// One block of the fixture: the parameters of a run and the expected coefficients, with one inner
// vector for each frame.
struct ReferenceCase
{
    int rate = 0, nfft = 0, hop = 0, mels = 0, coefficients = 0, frames = 0;
    double seconds = 0.0;
    std::vector<std::vector<double>> values;
};

// Reads a text file in which a line starting with "case" opens a new case and the number lines
// after it are its frames. Blank lines and lines starting with # are skipped. A file that cannot
// be opened yields no cases, which the count check in the comparing test reports.
std::vector<ReferenceCase> readReference()
{
    std::ifstream file (lyrevale::test::getFixtureDir().getChildFile ("sections/mfcc_reference.txt").getFullPathName().toStdString());
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        std::string word;
        fields >> word;
        if (word == "case")
        {
            ReferenceCase c;
            fields >> c.rate >> c.nfft >> c.hop >> c.mels >> c.coefficients >> c.seconds >> c.frames;
            cases.push_back (c);
            continue;
        }
        // The first word has already been taken from the stream to look for "case", so it is
        // converted here and starts the row.
        std::vector<double> row { std::stod (word) };
        double v;
        while (fields >> v)
            row.push_back (v);
        // Rows belong to the case opened last, so a case line must come before the first row.
        cases.back().values.push_back (row);
    }
    return cases;
}
} // namespace

TEST (MfccFeatures, PadModesMirrorRepeatOrFill)
{
    const std::vector<float> x { 1, 2, 3, 4 };
    struct Case
    {
        const char* mode;
        std::vector<float> expected;
    };
    // Reflect mirrors around the edge sample without repeating it, symmetric repeats it. The
    // capitalised "Reflect" is not recognised and falls back to the fill value, so mode names are
    // case-sensitive.
    const Case cases[] {
        { "reflect", { 3, 2, 1, 2, 3, 4, 3, 2 } },
        { "symmetric", { 2, 1, 1, 2, 3, 4, 4, 3 } },
        { "edge", { 1, 1, 1, 2, 3, 4, 4, 4 } },
        { "constant", { 9, 9, 1, 2, 3, 4, 9, 9 } },
        { "Reflect", { 9, 9, 1, 2, 3, 4, 9, 9 } },
    };
    // The modes that copy samples get a fill of 0, which occurs in none of their expected results,
    // so a margin left unfilled would show.
    for (const auto& c : cases)
        EXPECT_EQ (padSignal (x, 2, 2, c.mode, c.mode[0] == 'r' || c.mode[0] == 's' || c.mode[0] == 'e' ? 0.0f : 9.0f),
                   c.expected)
            << c.mode;

    // Margins wider than the signal fold back and forth; an empty signal keeps the fill value.
    EXPECT_EQ (padSignal ({ 1, 2 }, 3, 3, "reflect"), (std::vector<float> { 2, 1, 2, 1, 2, 1, 2, 1 }));
    // A single sample has no neighbour to mirror, so it is repeated.
    EXPECT_EQ (padSignal ({ 5 }, 2, 1, "reflect"), (std::vector<float> { 5, 5, 5, 5 }));
    EXPECT_EQ (padSignal ({}, 1, 1, "reflect", 0.5f), (std::vector<float> { 0.5f, 0.5f }));
}

TEST (MfccFeatures, StftFramesMatchADirectTransform)
{
    const auto x = mfccReferenceSignal (8000, 0.1);

    for (const int nfft : { 64, 50 }) // the vectorised transform and the general one
    {
        const int hop = 16;
        const auto stft = computeStft (x, nfft, hop, "hann", true, "reflect");
        // Centred frames start at each hop from sample 0 onwards: 800 samples with a hop of 16
        // would give 51.
        ASSERT_EQ (stft.rows(), (Eigen::Index) x.size() / hop + 1) << nfft;
        ASSERT_EQ (stft.cols(), nfft / 2 + 1);

        // Half a frame of padding on each side puts the middle of frame f at sample f * hop of the
        // signal, and its first sample at f * hop of the padded one.
        const auto padded = padSignal (x, nfft / 2, nfft / 2, "reflect");
        for (const int frame : { 0, 7, (int) stft.rows() - 1 })
            for (int k = 0; k <= nfft / 2; ++k)
            {
                std::complex<double> sum;
                for (int i = 0; i < nfft; ++i)
                {
                    // This is the periodic Hann window, divided by nfft; dividing by nfft - 1
                    // would give the symmetric one and miss the tolerance.
                    const double w = 0.5 * (1.0 - std::cos (2.0 * std::numbers::pi * i / nfft));
                    sum += w * padded[(size_t) (frame * hop + i)]
                           * std::polar (1.0, -2.0 * std::numbers::pi * k * i / nfft);
                }
                // Real and imaginary parts are compared separately, so a wrong phase or sign of
                // the exponent fails as well as a wrong magnitude.
                EXPECT_NEAR (stft (frame, k).real(), sum.real(), 1e-4) << nfft << " " << frame << " " << k;
                EXPECT_NEAR (stft (frame, k).imag(), sum.imag(), 1e-4) << nfft << " " << frame << " " << k;
            }
    }

    // Without centring the frames start at the signal; a signal shorter than a frame gives none.
    EXPECT_EQ (computeStft (x, 64, 16, "hann", false, "reflect").rows(), ((Eigen::Index) x.size() - 64) / 16 + 1);
    EXPECT_EQ (computeStft ({ 1, 2, 3 }, 64, 16, "hann", false, "reflect").rows(), 0);
    // A frame length of 0 gives no frames, even with centring on.
    EXPECT_EQ (computeStft (x, 0, 16, "hann", true, "reflect").rows(), 0);
}

TEST (MfccFeatures, MelBandsAreNonNegativeTrianglesOfEqualArea)
{
    const double rate = 11025.0;
    const int nfft = 1024;
    const auto bank = melFilterBank (rate, nfft, 128, 0.0, 5512.0);
    ASSERT_EQ (bank.rows(), 128);
    // A real signal's 1024-point transform has 1024 / 2 + 1 = 513 distinct bins.
    ASSERT_EQ (bank.cols(), 513);
    EXPECT_GE (bank.minCoeff(), 0.0f);

    for (int m = 0; m < 128; m += 9)
    {
        Eigen::Index peak = 0;
        // maxCoeff writes the column of the largest weight into peak, which splits the row into
        // its rising and falling side.
        bank.row (m).maxCoeff (&peak);
        // Rising up to the peak, falling after it.
        for (Eigen::Index k = 1; k <= peak; ++k)
            EXPECT_GE (bank (m, k), bank (m, k - 1)) << m;
        for (Eigen::Index k = peak + 1; k < bank.cols(); ++k)
            EXPECT_LE (bank (m, k), bank (m, k - 1)) << m;
    }

    // A band well inside the spectrum covers many bins: its weights integrate to about 1 over Hz.
    const double binHz = rate / nfft;
    EXPECT_NEAR (bank.row (100).sum() * binHz, 1.0, 0.02);
}

TEST (MfccFeatures, DecibelsHaveAnEightyDecibelFloorAndTheDctIsOrthonormal)
{
    MfccMatrix power (1, 4);
    // For powers, 1e-3 is 10 * log10 (1e-3) = -30 dB. The last two would lie lower, but are lifted
    // to 80 dB below the loudest value, which is 0 dB here.
    power << 1.0f, 1e-3f, 1e-12f, 0.0f;
    const auto db = powerToDb (power);
    EXPECT_FLOAT_EQ (db (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (db (0, 1), -30.0f);
    EXPECT_FLOAT_EQ (db (0, 2), -80.0f);
    EXPECT_FLOAT_EQ (db (0, 3), -80.0f);

    MfccMatrix silence = MfccMatrix::Zero (2, 3);
    // Zero power is first raised to 1e-10, or -100 dB. The 80 dB range hangs from the loudest
    // value, itself -100 here, so it lifts nothing.
    EXPECT_TRUE (powerToDb (silence).isApproxToConstant (-100.0f));

    // The orthonormal DCT keeps lengths; a constant row has only the first coefficient.
    MfccMatrix row (1, 8);
    row << 3, -1, 4, 1, -5, 9, 2, -6;
    const auto y = dctOrthonormal (row, true);
    EXPECT_NEAR (y.norm(), row.norm(), 1e-4f);
    const auto c = dctOrthonormal (MfccMatrix::Constant (1, 8, 2.0f), true);
    // The sum 16 is divided by sqrt (8), which equals 2 * sqrt (8), about 5.66.
    EXPECT_NEAR (c (0, 0), 2.0f * std::sqrt (8.0f), 1e-5f);
    EXPECT_NEAR (c.rightCols (7).cwiseAbs().maxCoeff(), 0.0f, 1e-5f);
    // Without the orthonormal scaling the first coefficient is twice the sum: 2 * 16 = 32.
    EXPECT_NEAR (dctOrthonormal (MfccMatrix::Constant (1, 8, 2.0f), false) (0, 0), 32.0f, 1e-4f);
}

TEST (MfccFeatures, MatchTheNumpyReference)
{
    const auto cases = readReference();
    ASSERT_EQ (cases.size(), 3u);

    for (const auto& c : cases)
    {
        // The rate is an integer, so half of 11025 is 5512, the same upper limit the other tests
        // pass.
        const auto frames = computeMfccFrames (mfccReferenceSignal (c.rate, c.seconds), c.rate, c.nfft, c.hop, "hann", true,
                                               "reflect", 2.0f, c.mels, 0.0, c.rate / 2, c.coefficients, true);
        ASSERT_EQ ((int) frames.size(), c.frames) << c.rate;
        ASSERT_EQ ((int) c.values.size(), c.frames);

        // Keeping just the largest deviation gives one message for a case instead of one for each
        // coefficient.
        double worst = 0.0;
        for (size_t f = 0; f < frames.size(); ++f)
        {
            ASSERT_EQ (frames[f].size(), (size_t) c.coefficients);
            for (size_t k = 0; k < frames[f].size(); ++k)
                worst = std::max (worst, std::abs (frames[f][k] - c.values[f][k]));
        }
        EXPECT_LT (worst, 1e-4) << c.rate << " Hz, " << c.nfft << "-point frames";
    }
}

TEST (MfccFeatures, FrameCountsSilenceAndDegenerateSignals)
{
    // A centred signal of n samples gives floor (n / hop) + 1 frames.
    for (const size_t n : { 1024u, 1025u, 2047u, 11025u })
    {
        const std::vector<float> x (n, 0.0f);
        EXPECT_EQ (computeMfccFrames (x, 11025, 1024, 256, "hann", true, "reflect", 2.0f, 128, 0, 5512, 13, true).size(),
                   n / 256 + 1)
            << n;
    }

    // Silence: -100 dB everywhere, so every frame is the same: only the first coefficient is set.
    const auto silent = computeMfccFrames (std::vector<float> (4000, 0.0f), 11025, 1024, 256, "hann", true, "reflect",
                                           2.0f, 128, 0, 5512, 13, true);
    for (const auto& frame : silent)
    {
        // The orthonormal transform of 128 equal values of -100 puts -100 * 128 / sqrt (128) =
        // -100 * sqrt (128), about -1131.4, into the first coefficient.
        EXPECT_NEAR (frame[0], -100.0f * std::sqrt (128.0f), 1e-2f);
        for (size_t k = 1; k < frame.size(); ++k)
            EXPECT_NEAR (frame[k], 0.0f, 1e-3f);
    }

    // Shorter than half a frame, a single sample, nothing (one frame of padding), a sample that is not a
    // number: defined results.
    EXPECT_EQ (computeMfccFrames (std::vector<float> (100, 0.5f), 11025, 1024, 256, "hann", true, "reflect", 2.0f, 128, 0,
                                  5512, 13, true)
                   .size(),
               1u);
    EXPECT_EQ (computeMfccFrames ({ 0.5f }, 11025, 1024, 256, "hann", true, "reflect", 2.0f, 128, 0, 5512, 13, true).size(),
               1u);
    EXPECT_EQ (computeMfccFrames ({}, 11025, 1024, 256, "hann", true, "reflect", 2.0f, 128, 0, 5512, 13, true).size(), 1u);

    auto withGap = mfccReferenceSignal (11025, 0.5);
    // With frames of 1024 centred every 256 samples, sample 3000 falls into frames 10 to 13 only;
    // the first and last frames must stay finite.
    withGap[3000] = std::numeric_limits<float>::quiet_NaN();
    const auto gapped = computeMfccFrames (withGap, 11025, 1024, 256, "hann", true, "reflect", 2.0f, 128, 0, 5512, 13, true);
    ASSERT_EQ (gapped.size(), withGap.size() / 256 + 1);
    EXPECT_TRUE (std::isfinite (gapped.front()[0]));
    EXPECT_TRUE (std::isfinite (gapped.back()[0]));
}

TEST (MfccFeatures, MidiNotesToHertz)
{
    EXPECT_FLOAT_EQ (midiToHz (69, 440.0), 440.0f);
    // Note 24 lies 45 semitones below 69: 440 * 2^(-45 / 12) is about 32.70 Hz.
    EXPECT_FLOAT_EQ (midiToHz (24, 440.0), 32.703197f);
    // Twelve semitones above 69 double the tuning pitch, here 442 and not 440.
    EXPECT_FLOAT_EQ (midiToHz (81, 442.0), 884.0f);
}
