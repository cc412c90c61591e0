#include "analysis/beats/HpaBeatEstimator.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hpa_tests
{
double distanceToNearestClick (double time, double bpm, double firstClick)
{
    const auto period = 60.0 / bpm;
    const auto index = std::max (0.0, std::round ((time - firstClick) / period));
    return std::abs (time - (firstClick + index * period));
}
} // namespace hpa_tests

TEST (HpaBeatEstimator, FindsTheTempoAndPlacesBeatsOnTheClicks)
{
    struct Case
    {
        double bpm;
        int sampleRate;
    };
    const Case cases[] = { { 120.0, 11025 }, { 100.0, 11025 }, { 120.0, 44100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM at " << c.sampleRate << " Hz");
        constexpr double firstClick = 3.0, seconds = 30.0;
        const auto clicks = lyrevale::test::makeClickTrack (c.bpm, c.sampleRate, seconds, firstClick);

        HpaFrameParams params;
        setHpaFrameParams (params, c.sampleRate, (int) std::ceil (c.sampleRate * 1024.0 / 44100.0));
        std::vector<double> beats;
        ASSERT_TRUE (runHpaBeatEstimate (params, clicks, beats, {}));

        EXPECT_NEAR (bpmFromBeatTimes (beats), c.bpm, 1.0);
        ASSERT_GT (beats.size(), 40u);
        EXPECT_TRUE (std::is_sorted (beats.begin(), beats.end()));

        // The silent lead-in stays below 1 % of the strongest onsets, so no beat is placed in it.
        EXPECT_GT (beats.front(), firstClick - 0.1);
        for (const auto beat : beats)
            ASSERT_LT (hpa_tests::distanceToNearestClick (beat, c.bpm, firstClick), 0.03) << "beat at " << beat;
    }
}

TEST (HpaBeatEstimator, AClickWithinHalfABeatOfTheStartIsTheFirstBeat)
{
    // Such a click has no earlier beat to link to; it is still a beat, not part of a quiet lead-in.
    for (const auto firstClick : { 0.05, 0.1, 0.2 })
    {
        SCOPED_TRACE (testing::Message() << "first click at " << firstClick << " s");
        const auto clicks = lyrevale::test::makeClickTrack (120.0, 11025, 10.0, firstClick);
        HpaFrameParams params;
        std::vector<double> beats;
        ASSERT_TRUE (runHpaBeatEstimate (params, clicks, beats, {}));
        ASSERT_FALSE (beats.empty());
        EXPECT_NEAR (beats.front(), firstClick, 0.03);
        EXPECT_NEAR (beats[1] - beats[0], 0.5, 0.03);
    }
}

TEST (HpaBeatEstimator, SilenceAndTooShortSignalsGiveNoBeats)
{
    // Without any periodicity there is no tempo peak; the estimator must give up instead of working with a
    // beat period of 0.
    const std::vector<double> silence (11025 * 10, 0.0);
    const std::vector<double> tooShort (319, 0.5);
    HpaFrameParams params;

    for (const auto* signal : { &silence, &tooShort })
    {
        std::vector<double> beats { 42.0 };
        EXPECT_FALSE (runHpaBeatEstimate (params, *signal, beats, {}));
        EXPECT_EQ (beats, std::vector<double> { 42.0 });
    }

    std::vector<double> smoothed;
    int period = -1;
    const std::vector<double> flatEnvelope (2000, 0.0);
    EXPECT_FALSE (
        estimateBeatPeriod (flatEnvelope.data(), (int) flatEnvelope.size(), 120.0, 11025, 32, smoothed, period));
    EXPECT_EQ (period, 0);
    EXPECT_TRUE (beatestimate (flatEnvelope.data(), (int) flatEnvelope.size(), 11025, 32).empty());
}

TEST (HpaBeatEstimator, ProgressCallbackCanStopAfterTheEnvelopeOrAfterTheBeats)
{
    const auto clicks = lyrevale::test::makeClickTrack (120.0, 11025, 12.0);
    HpaFrameParams params;

    std::vector<int> reported;
    std::vector<double> beats { 42.0 };
    EXPECT_FALSE (runHpaBeatEstimate (params, clicks, beats,
                                      [&] (int percent)
                                      {
                                          reported.push_back (percent);
                                          return true;
                                      }));
    EXPECT_EQ (reported, std::vector<int> { 30 });
    EXPECT_EQ (beats, std::vector<double> { 42.0 });

    reported.clear();
    EXPECT_FALSE (runHpaBeatEstimate (params, clicks, beats,
                                      [&] (int percent)
                                      {
                                          reported.push_back (percent);
                                          return percent == 90;
                                      }));
    EXPECT_EQ (reported, (std::vector<int> { 30, 90 }));
    EXPECT_GT (beats.size(), 10u) << "stopping at 90 % leaves the beats already found";
}

TEST (HpaBeatEstimator, FastPeriodIsDoubledBeforeTheCandidatesAreWeighed)
{
    // At 11025 Hz and a hop of 32 the envelope runs at 344.53125 frames per second. Five onsets 100 frames
    // apart (206.7 BPM) make lag 100 the strongest peak; it is doubled to 200 (103.4 BPM), and none of the
    // candidates 66, 100, 400 and 600 lies between 60 and 180 BPM and within the 4-second lag range.
    std::vector<double> envelope (500, 0.0);
    for (size_t i = 0; i < envelope.size(); i += 100)
        envelope[i] = 1.0;

    std::vector<double> smoothed;
    int period = 0;
    ASSERT_TRUE (estimateBeatPeriod (envelope.data(), (int) envelope.size(), 120.0, 11025, 32, smoothed, period));
    EXPECT_EQ (period, 200);
    ASSERT_EQ (smoothed.size(), envelope.size());

    // The smoothing kernel is read from one frame past its centre: the onset at frame 100 peaks at frame 99.
    EXPECT_EQ (std::max_element (smoothed.begin() + 50, smoothed.begin() + 150) - smoothed.begin(), 99);
}

TEST (HpaBeatEstimator, SmallHelpers)
{
    std::vector<double> out;
    const double values[] = { 1, 5, 2, 8 };
    movingMaximum (values, 4, 3, out);
    EXPECT_EQ (out, (std::vector<double> { 1, 5, 8, 8 }));

    // Wider windows take the queue-based path; compare with the plain definition.
    const double wave[] = { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9 };
    constexpr int n = 15;
    for (const auto width : { 1, 5, 7 })
    {
        movingMaximum (wave, n, width, out);
        ASSERT_EQ (out.size(), (size_t) n);
        const auto half = width / 2;
        for (int k = 0; k < n; ++k)
        {
            auto expected = k < half ? wave[0] : (k >= n - half ? wave[n - 1] : wave[k]);
            if (k >= half && k < n - half)
                for (int j = k - half; j <= k + half; ++j)
                    expected = std::max (expected, wave[j]);
            EXPECT_EQ (out[(size_t) k], expected) << "width " << width << " at " << k;
        }
    }

    const double ties[] = { 2, 7, 7, 1 };
    EXPECT_EQ (maxWithIndex (ties, 4), std::make_pair (7.0, 1));

    EXPECT_DOUBLE_EQ (bpmFromBeatTimes ({ 0.0, 0.5, 1.0, 1.6, 2.1 }), 120.0);
    EXPECT_DOUBLE_EQ (bpmFromBeatTimes ({ 0.0, 0.5, 1.1, 1.7 }), 60.0 / 0.6);
    EXPECT_EQ (bpmFromBeatTimes ({ 3.0 }), 0.0);
}

TEST (HpaBeatEstimator, MelStrengthHasFortyBandsPerFrameAndPutsASineInItsBand)
{
    constexpr int rate = 11025;
    const auto sine = lyrevale::test::makeSine (1000.0, rate, 1.0);
    int frames = 0, bands = 0;
    const auto mel = calculate_beat_strength (sine.data(), rate, (int) sine.size(), 256, 32, frames, bands);

    EXPECT_EQ (frames, ((int) sine.size() - 256) / 32 + 1);
    EXPECT_EQ (bands, 40);
    ASSERT_EQ (mel.size(), (size_t) frames * 40);

    // Band j peaks at mel edge j + 1; 1000 Hz (15 mels) sits at edge 15 × 41 / hz_to_mel (5512.5) ≈ 15.4,
    // between the centres of bands 14 and 15, nearer to band 14.
    const auto* row = mel.data() + (size_t) (frames / 2) * 40;
    const auto strongest = std::max_element (row, row + 40) - row;
    EXPECT_EQ (strongest, 14);
    EXPECT_LT (row[39], 0.01 * row[strongest]);

    testing::internal::CaptureStderr();
    int untouchedFrames = -7, untouchedBands = -7;
    EXPECT_TRUE (calculate_beat_strength (sine.data(), rate, 255, 256, 32, untouchedFrames, untouchedBands).empty());
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "Error in function calculate_beat_strength: spectrogram error.\n");
    EXPECT_EQ (untouchedFrames, -7);
    EXPECT_EQ (untouchedBands, -7);
}

TEST (HpaBeatEstimator, FluxEnvelopeAlsoCarriesTheClickTempo)
{
    const auto clicks = lyrevale::test::makeClickTrack (120.0, 11025, 20.0);
    std::vector<double> envelope;
    ASSERT_TRUE (computeFluxEnvelope (clicks.data(), (int) clicks.size(), 11025, 256, 32, envelope));
    EXPECT_EQ (envelope.size(), (clicks.size() - 256) / 32);

    const auto beats = beatestimate (envelope.data(), (int) envelope.size(), 11025, 32);
    EXPECT_NEAR (bpmFromBeatTimes (beats), 120.0, 1.0);
}
