#include "transcription/LevelGate.h"
#include "transcription/TranscriptionAudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
ReferenceCountedBuffer::Ptr makeBuffer (double rate, std::vector<std::vector<float>> channels)
{
    juce::AudioBuffer<float> audio ((int) channels.size(), (int) channels[0].size());
    for (int c = 0; c < (int) channels.size(); ++c)
        audio.copyFrom (c, 0, channels[(size_t) c].data(), (int) channels[(size_t) c].size());
    return new ReferenceCountedBuffer ("test", rate, std::move (audio));
}

std::vector<float> sine (int count, double rate, double hz, float level)
{
    std::vector<float> samples ((size_t) count);
    for (int i = 0; i < count; ++i)
        samples[(size_t) i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return samples;
}
} // namespace

TEST (TranscriptionAudio, DrumSourceAveragesStereoAndCopiesMono)
{
    const auto stereo = makeBuffer (44100.0, { { 1.0f, 0.5f, -1.0f }, { 0.0f, 0.5f, 1.0f } });
    EXPECT_EQ (mixDrumSource (*stereo), (std::vector<float> { 0.5f, 0.5f, 0.0f }));

    const auto mono = makeBuffer (44100.0, { { 0.25f, -0.75f } });
    EXPECT_EQ (mixDrumSource (*mono), (std::vector<float> { 0.25f, -0.75f }));

    // Only the valid part counts; a count that makes no sense takes the whole buffer.
    auto partial = makeBuffer (44100.0, { { 0.1f, 0.2f, 0.3f, 0.4f } });
    partial->publishNumSamplesLoaded (2);
    EXPECT_EQ (mixDrumSource (*partial).size(), 2u);
    partial->numSamplesLoaded = 0;
    EXPECT_EQ (mixDrumSource (*partial).size(), 4u);
}

TEST (TranscriptionAudio, NoteAudioIsMonoAtTheModelRateAfterItsLatency)
{
    const auto song = makeBuffer (44100.0, { sine (44100, 44100.0, 440.0, 0.5f), sine (44100, 44100.0, 440.0, 0.5f) });
    const auto samples = renderMonoForTranscription (*song, 16000.0, 768);

    ASSERT_NEAR ((double) samples.size(), 768 + 16000, 2);
    EXPECT_TRUE (std::all_of (samples.begin(), samples.begin() + 768, [] (float s) { return s == 0.0f; }));

    // Still a 440 Hz sine of amplitude 0.5 at 16 kHz.
    double worst = 0.0;
    for (int i = 2000; i < 14000; ++i)
        worst = std::max (worst, std::abs (samples[(size_t) (768 + i)]
                                           - 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 16000.0)));
    EXPECT_LT (worst, 0.01);

    const auto empty = makeBuffer (44100.0, { {} });
    EXPECT_EQ (renderMonoForTranscription (*empty, 16000.0, 768).size(), 768u);
}

TEST (TranscriptionAudio, NoteSamplesAreGatedScaledAndShiftedOnlyWhenAsked)
{
    auto tone = sine (16000, 16000.0, 440.0, 0.3f);
    std::fill (tone.begin(), tone.begin() + 4000, 0.0001f); // quiet: gated away

    auto expected = tone;
    applyBlockLevelGate (expected.data(), (int64_t) expected.size(), 384, 0.0032f);
    float peak = 0.0f;
    for (const auto s : expected)
        peak = std::max (peak, std::abs (s));
    for (auto& s : expected)
        s *= (float) ((1.0 / 1.05) / peak);

    auto unshifted = tone;
    prepareNoteSamples (unshifted, 384, 0, 16000.0);
    EXPECT_EQ (unshifted, expected) << "0 cents: no pitch shifter touches the samples";
    EXPECT_EQ (unshifted[100], 0.0f);

    auto shifted = tone;
    prepareNoteSamples (shifted, 384, 100, 16000.0);
    EXPECT_EQ (shifted.size(), tone.size());
    EXPECT_NE (shifted, expected);

    std::vector<float> silence (5000, 0.0f);
    prepareNoteSamples (silence, 384, 0, 16000.0);
    EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float s) { return s == 0.0f; }))
        << "silence is not scaled into numbers that are not numbers";
}
