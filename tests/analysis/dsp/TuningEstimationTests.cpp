/*
 * Synthesises tones of known tuning and checks that the estimator finds it again, at each of the
 * levels it can be called at. ifgram gives an instantaneous frequency per bin, ifptrack returns a
 * signal's spectral peaks, estimate_tuning gives a raw offset in semitones, and estimateTuning
 * gives that offset as an optional. Failure is a special value from the raw call and an empty
 * optional from the other. Diagnostics go to standard error, so calls expected to print run inside
 * a gtest capture, and captures must not nest.
 */
#include "analysis/dsp/TuningEstimation.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tuning_tests
{
using lyrevale::test::makeTone;
using lyrevale::test::midiNoteToHz;
using lyrevale::test::Partial;

constexpr int analysisRate = 11025;

// Twelve semitones make one doubling of frequency, so an A4 of 446 Hz gives about +0.234 and one
// of 432 Hz about -0.318.
double semitonesFrom440 (double a4Hz)
{
    return 12.0 * std::log2 (a4Hz / 440.0);
}

// Runs the raw estimator with the default parameters and passes on what it printed if the caller
// asks. It opens its own capture, and gtest aborts on a second capturer of the same stream, so do
// not call it between CaptureStderr and GetCapturedStderr.
double estimateWithDefaults (const std::vector<double>& samples, std::string* diagnostics = nullptr)
{
    const TuningEstimateParams params;
    testing::internal::CaptureStderr();
    const auto result =
        estimate_tuning (samples.data(), (std::int64_t) samples.size(), analysisRate, params.fftLength,
                         params.lowRampStartHz, params.lowRampEndHz, params.highRampStartHz, params.highRampEndHz);
    const auto text = testing::internal::GetCapturedStderr();
    if (diagnostics != nullptr)
        *diagnostics = text;
    return result;
}

// A major triad (A3, C#4, E4), each note with six harmonics, tuned to the given A4.
std::vector<double> makeChord (double a4Hz, double seconds)
{
    std::vector<Partial> partials;
    // This makes 18 partials. Even with exact fundamentals the third harmonics lie about 0.02
    // semitone above the grid and the fifth about 0.14 below it, so the estimate has to hold
    // against partials that disagree.
    for (const auto note : { 57, 61, 64 })
        for (const auto& p : lyrevale::test::makeHarmonicNote (midiNoteToHz (note, a4Hz), 6, 0.3))
            partials.push_back (p);
    return makeTone (partials, analysisRate, seconds);
}
} // namespace tuning_tests

using namespace tuning_tests;

TEST (TuningEstimation, SinesAndChordsComeOutWithinTwoCentsOfTheirTuning)
{
    for (const auto a4 : { 440.0, 446.0, 432.0 })
    {
        SCOPED_TRACE (testing::Message() << "A4 = " << a4 << " Hz");
        const auto expected = semitonesFrom440 (a4);

        for (const auto note : { 57, 64, 69, 72 })
        {
            const auto sine = lyrevale::test::makeSine (midiNoteToHz (note, a4), analysisRate, 4.0);
            EXPECT_NEAR (estimateWithDefaults (sine), expected, 0.02) << "sine of MIDI note " << note;
        }

        const auto chord = makeChord (a4, 6.0);
        const auto estimate = estimateTuning (chord.data(), (std::int64_t) chord.size(), analysisRate, {});
        // An assertion that ends the test, because the next lines dereference the optional.
        ASSERT_TRUE (estimate.has_value());
        EXPECT_NEAR (*estimate, expected, 0.02) << "chord";
        // The same two cents expressed in hertz: for an A4 of 440 the tolerance is 440 *
        // (2^(0.02/12) - 1), about 0.51 Hz.
        EXPECT_NEAR (tuningOffsetToReferenceHz (*estimate), a4, a4 * (std::pow (2.0, 0.02 / 12.0) - 1.0));
    }
}

TEST (TuningEstimation, ResultIsTheCentreOfTheFullestHundredthOfASemitone)
{
    struct Case
    {
        double offsetSemitones, expected;
    };
    // On the grid gives exactly 0; 0.3 sharp gives the centre of its bin; deviations just below +0.5 land in
    // the open top bin (+0.501) while those just above -0.5 stay in the closed bottom bin (-0.5).
    const Case cases[] = {
        { 0.0, 0.0 }, { 0.3, 0.30000000000000004 }, { -0.2, -0.2 }, { 0.497, 0.501 }, { -0.497, -0.5 }
    };

    for (const auto& c : cases)
    {
        const auto a4 = 440.0 * std::pow (2.0, c.offsetSemitones / 12.0);
        // Harmonics 1, 2 and 4 are octaves apart and so share one deviation from the grid, while
        // the third lies about 0.02 semitone higher, which is two bins away.
        const auto tone = makeTone (lyrevale::test::makeHarmonicNote (midiNoteToHz (64, a4), 4), analysisRate, 4.0);
        // The tolerance is far below the bin width of 0.01, so an average of the deviations would
        // fail here: a tone 0.497 sharp must give 0.501, not 0.497.
        EXPECT_NEAR (estimateWithDefaults (tone), c.expected, 1e-12) << "tone " << c.offsetSemitones << " sharp";
    }

    EXPECT_DOUBLE_EQ (tuningOffsetToReferenceHz (0.0), 440.0);
    EXPECT_NEAR (tuningOffsetToReferenceHz (0.5), 452.89, 0.005);
}

TEST (TuningEstimation, SilenceAndShortSignalsMeasureAsInTune)
{
    const std::vector<double> silence ((size_t) analysisRate * 3, 0.0);
    // 2000 samples are fewer than the 2048 of one analysis window.
    const auto shortTone = lyrevale::test::makeSine (440.0, analysisRate, 2000.0 / analysisRate);

    for (const auto* signal : { &silence, &shortTone })
    {
        std::string diagnostics;
        EXPECT_EQ (estimateWithDefaults (*signal, &diagnostics), 0.0);
        EXPECT_EQ (diagnostics, "Estimate tuning didn't find any pitches!\n");

        testing::internal::CaptureStderr();
        // An optional equals 0.0 only when it holds a value, so this also checks that silence
        // counts as a measurement and not as a failure.
        EXPECT_EQ (estimateTuning (signal->data(), (std::int64_t) signal->size(), analysisRate, {}), 0.0);
        testing::internal::GetCapturedStderr();
    }
}

TEST (TuningEstimation, NothingToCountIsNoEstimateRatherThanFiftyCentsFlat)
{
    // An empty buffer fails in the peak tracker; a single frame of a lone sine gives a single peak, which is
    // not above its own median. Both give the failure value, which must never reach a retune.
    const std::vector<double> empty;
    // Exactly 2048 samples, which gives (2048 - 2048) / 1024 + 1 = 1 frame.
    const auto oneFrame = lyrevale::test::makeSine (midiNoteToHz (69, 440.0), analysisRate, 2048.0 / analysisRate);

    std::string diagnostics;
    EXPECT_EQ (estimateWithDefaults (empty, &diagnostics), failedTuningEstimate);
    EXPECT_EQ (diagnostics, "Error in ifptrack: the signal size is 0.\n");
    EXPECT_EQ (estimateWithDefaults (oneFrame), failedTuningEstimate);

    // One capture spans the three calls, which go straight to estimateTuning because
    // estimateWithDefaults would open a second one.
    testing::internal::CaptureStderr();
    EXPECT_FALSE (estimateTuning (empty.data(), 0, analysisRate, {}).has_value());
    EXPECT_FALSE (estimateTuning (nullptr, 1000, analysisRate, {}).has_value());
    EXPECT_FALSE (estimateTuning (oneFrame.data(), (std::int64_t) oneFrame.size(), analysisRate, {}).has_value());
    testing::internal::GetCapturedStderr();
}

TEST (TuningEstimation, PeakTrackerKeepsPartialsInsideTheRampsOnly)
{
    // 150 Hz sits half-way up the low ramp, 1200 Hz half-way down the high one, 90 Hz and 1700 Hz outside.
    const auto tone = makeTone ({ { 90.0, 1.0 }, { 150.0, 1.0 }, { 440.0, 1.0 }, { 1200.0, 1.0 }, { 1700.0, 1.0 } },
                                analysisRate, 1.0);
    // The result is a flat list of frequency and magnitude in turn, hence the even size checked
    // below and the loop's step of two.
    const auto peaks = ifptrack (tone.data(), (std::int64_t) tone.size(), 4096, analysisRate, 100, 200, 800, 1600);
    ASSERT_FALSE (peaks.empty());
    ASSERT_EQ (peaks.size() % 2, 0u);

    // A window of 2048 samples moves on by 1024, so one second of 11025 samples gives 8977 / 1024
    // + 1 = 9 frames, with the division rounding down.
    const auto frames = ((std::int64_t) tone.size() - 2048) / 1024 + 1;
    int near150 = 0, near440 = 0, near1200 = 0;
    double magnitude150 = 0, magnitude440 = 0, magnitude1200 = 0;

    for (size_t i = 0; i < peaks.size(); i += 2)
    {
        const auto f = peaks[i], m = peaks[i + 1];
        ASSERT_GE (f, 100.0);
        ASSERT_LE (f, 1600.0);

        // Bins are 11025 / 4096, about 2.69 Hz, apart, and the one nearest 440 Hz is centred at
        // 438.74 Hz. Bin centres would therefore miss this 1 Hz band; the tracker has to report
        // the refined frequency.
        if (std::abs (f - 150.0) < 1.0)
            ++near150, magnitude150 += m;
        else if (std::abs (f - 440.0) < 1.0)
            ++near440, magnitude440 += m;
        else if (std::abs (f - 1200.0) < 1.0)
            ++near1200, magnitude1200 += m;
    }

    EXPECT_EQ (near150, frames);
    EXPECT_EQ (near440, frames);
    EXPECT_EQ (near1200, frames);
    // Equal input amplitudes make the ratio the ramp's weight: (150 - 100) / (200 - 100) = 0.5
    // here and (1600 - 1200) / (1600 - 800) = 0.5 below. The sums compare fairly because the
    // counts above are equal.
    EXPECT_NEAR (magnitude150 / magnitude440, 0.5, 0.05);
    EXPECT_NEAR (magnitude1200 / magnitude440, 0.5, 0.05);
}

TEST (TuningEstimation, ALongSignalIsTrackedFrameByFrameAcrossTheSpectrogramsSlices)
{
    // A minute has about 640 frames: more than one of the slices the tracker holds at a time.
    const auto tone = lyrevale::test::makeSine (440.0, analysisRate, 60.0);
    const auto peaks = ifptrack (tone.data(), (std::int64_t) tone.size(), 4096, analysisRate, 100, 200, 800, 1600);

    const auto frames = ((std::int64_t) tone.size() - 2048) / 1024 + 1;
    // Guards the test itself: with fewer frames the signal might fit in one slice and the boundary
    // would go untested.
    ASSERT_GT (frames, 512);
    std::int64_t near440 = 0;
    for (size_t i = 0; i < peaks.size(); i += 2)
        if (std::abs (peaks[i] - 440.0) < 1.0)
            ++near440;
    EXPECT_EQ (near440, frames) << "one peak of the tone in every frame, none lost or doubled";

    EXPECT_NEAR (estimateWithDefaults (tone), 0.0, 0.02);
}

TEST (TuningEstimation, InstantaneousFrequencyFindsASineBetweenBinsAndRefusesBadArguments)
{
    const auto frequency = 441.37;
    const auto sine = lyrevale::test::makeSine (frequency, analysisRate, 1.0);
    // K is the number of bins kept per frame, counted from bin 0, so F and D are frames by K
    // tables stored row by row, and bin b of frame h sits at h * K + b.
    constexpr int N = 4096, W = 2048, H = 1024, K = 594;
    const auto frames = ((int) sine.size() - W) / H + 1;

    std::vector<double> F ((size_t) (frames * K));
    std::vector<std::complex<double>> D ((size_t) (frames * K));
    ASSERT_TRUE (ifgram (sine.data(), (std::int64_t) sine.size(), N, W, H, analysisRate, K, F.data(), D.data()));

    // 441.37 * 4096 / 11025 is 163.98, so bin 164 is read. Its centre is 441.43 Hz, about 0.06 Hz
    // off, so the tolerance of 1e-3 accepts only the refined frequency.
    const auto nearestBin = (int) std::lround (frequency * N / analysisRate);
    for (int h = 0; h < frames; ++h)
    {
        EXPECT_NEAR (F[(size_t) (h * K + nearestBin)], frequency, 1e-3);
        // The normalised spectrum of a unit sine peaks near amplitude 1.
        EXPECT_NEAR (std::abs (D[(size_t) (h * K + nearestBin)]), 1.0, 0.1);
    }

    // The refused calls get the same buffers as the good one, and the comparison afterwards shows
    // that none of them wrote to F. One capture holds the four messages, so their order is checked
    // too.
    std::vector<double> untouched (F);
    testing::internal::CaptureStderr();
    EXPECT_FALSE (ifgram (sine.data(), 0, N, W, H, analysisRate, K, F.data(), D.data()));
    EXPECT_FALSE (ifgram (sine.data(), (std::int64_t) sine.size(), N, W, 0, analysisRate, K, F.data(), D.data()));
    // Asking for N bins is refused; the buffers have room for 594 per frame, not 4096.
    EXPECT_FALSE (ifgram (sine.data(), (std::int64_t) sine.size(), N, W, H, analysisRate, N, F.data(), D.data()));
    EXPECT_FALSE (ifgram (sine.data(), (std::int64_t) sine.size(), N, W, H, analysisRate, K, nullptr, D.data()));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "Error in ifgram: the signal size is 0.\n"
                                                       "Error in ifgram: the parameters are not correct.\n"
                                                       "Error in ifgram: the parameters are not correct.\n"
                                                       "Error in ifgram: can not write the output data.\n");
    EXPECT_EQ (F, untouched);

    // A transform length that is not a power of two is raised to the next one, with a warning.
    testing::internal::CaptureStderr();
    // 3000 is raised to 4096. With 400 bins per frame the result fits the buffers sized for 594.
    // It overwrites F, so it has to follow the comparison with the copy.
    EXPECT_TRUE (ifgram (sine.data(), (std::int64_t) sine.size(), 3000, W, H, analysisRate, 400, F.data(), D.data()));
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "Warning in function ifgram: the fft length is not 2^{K}, pad slience at the end!");

    // Bad parameters give one marker pair, not an empty list, so testing for emptiness alone does
    // not detect this failure.
    testing::internal::CaptureStderr();
    EXPECT_EQ (ifptrack (sine.data(), (std::int64_t) sine.size(), 2, analysisRate, 100, 200, 800, 1600),
               (std::vector<double> { 0.0, -99999.0 }));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "Error in ifptrack: the parameters are not correct.\n");
}
