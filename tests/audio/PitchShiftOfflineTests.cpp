/*
 * Feeds generated sine tones to pitchShiftOffline, which changes the vector in place, and measures
 * how much of a given frequency the result holds. The tests ask for the new tone, the loss of the
 * old one and an unchanged sample count, down to a signal with no samples at all.
 */
#include "audio/PitchShiftOffline.h"

#include "support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
std::vector<float> sine (double frequency, double rate, size_t length, float amplitude = 0.5f)
{
    std::vector<float> samples (length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * frequency * (double) i / rate);
    return samples;
}

/** The tone's amplitude over a stretch in the middle, away from the stretcher's edges. */
double middleTone (const std::vector<float>& samples, double frequency, double rate)
{
    // For 33333 samples the span is 16666 and starts at 8333, so a quarter of the signal is left
    // out at each end.
    const auto span = (int) samples.size() / 2;
    return lyrevale::test::measureToneAmplitude (samples.data() + span / 2, span, frequency, rate);
}
} // namespace

TEST (PitchShiftOffline, ShiftsByCentsAtTheSameLength)
{
    constexpr double rate = 11025.0;

    struct Case
    {
        int cents;
        double expected;
    };
    // Lengths that are not a multiple of the stretcher's block size, and one shorter than a block.
    for (const auto [cents, expected] : { Case { 1200, 440.0 }, Case { -1200, 110.0 }, Case { 700, 220.0 * std::pow (2.0, 7.0 / 12.0) } })
    {
        SCOPED_TRACE (testing::Message() << cents << " cents");
        auto signal = sine (220.0, rate, 33333);
        pitchShiftOffline (signal, (size_t) rate, cents);

        ASSERT_EQ (signal.size(), 33333u);
        // The tone goes in at amplitude 0.5. An octave up must give more than 0.3 at 440 Hz and
        // leave under 0.05 at 220 Hz, so a mere mix of both tones fails.
        EXPECT_GT (middleTone (signal, expected, rate), 0.3);
        EXPECT_LT (middleTone (signal, 220.0, rate), 0.05);
    }
}

TEST (PitchShiftOffline, ZeroCentsKeepsTheToneAndShortOrEmptySignalsKeepTheirLength)
{
    constexpr double rate = 11025.0;
    auto signal = sine (330.0, rate, 22050);
    pitchShiftOffline (signal, (size_t) rate, 0);
    ASSERT_EQ (signal.size(), 22050u);
    EXPECT_GT (middleTone (signal, 330.0, rate), 0.4);

    auto shortSignal = sine (330.0, rate, 500);
    pitchShiftOffline (shortSignal, (size_t) rate, 1200);
    EXPECT_EQ (shortSignal.size(), 500u);

    std::vector<float> empty;
    pitchShiftOffline (empty, (size_t) rate, 1200);
    EXPECT_TRUE (empty.empty());
}
