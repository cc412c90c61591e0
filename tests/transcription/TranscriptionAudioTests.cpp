/*
 * Tests how a song's buffer becomes model input: the drum path averages channels at the song's
 * rate, and the note path mixes to mono, resamples and puts latency zeros in front, after which a
 * separate step gates, scales and optionally shifts the samples. Expected values come from short
 * hand-made buffers or from sines whose resampled form can be calculated. The last test sends
 * damaged samples through both paths and compares the note path with an undamaged copy.
 */
#include "transcription/LevelGate.h"
#include "transcription/TranscriptionAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The first channel sets the length of the buffer, so there must be at least one and the others
// must be as long. A single empty channel gives a buffer of zero samples.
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
    // The averages are (1 + 0) / 2, (0.5 + 0.5) / 2 and (-1 + 1) / 2. All are exact in float, so
    // the vectors can be compared for equality.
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

    // One second at 44100 Hz becomes 16000 samples behind the 768 zeros. The tolerance of 2 allows
    // for rounding at the end of the resampled audio.
    ASSERT_NEAR ((double) samples.size(), 768 + 16000, 2);
    EXPECT_TRUE (std::all_of (samples.begin(), samples.begin() + 768, [] (float s) { return s == 0.0f; }));

    // Still a 440 Hz sine of amplitude 0.5 at 16 kHz.
    double worst = 0.0;
    // Leaves out both ends, where a resampling filter reaches past the signal. The limit of 0.01
    // also catches a wrong delay: one sample of shift would give an error of up to 0.5 * 2 * pi *
    // 440 / 16000, about 0.086.
    for (int i = 2000; i < 14000; ++i)
        worst = std::max (worst, std::abs (samples[(size_t) (768 + i)]
                                           - 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 16000.0)));
    EXPECT_LT (worst, 0.01);

    // An empty song still yields the latency zeros and nothing after them.
    const auto empty = makeBuffer (44100.0, { {} });
    EXPECT_EQ (renderMonoForTranscription (*empty, 16000.0, 768).size(), 768u);
}

TEST (TranscriptionAudio, NoteSamplesAreGatedScaledAndShiftedOnlyWhenAsked)
{
    auto tone = sine (16000, 16000.0, 440.0, 0.3f);
    std::fill (tone.begin(), tone.begin() + 4000, 0.0001f); // quiet: gated away

    // Repeats the expected steps in their order: gate, find the peak, scale. The comparison below
    // is exact, so the gain has to be rounded to float just as it is here.
    auto expected = tone;
    applyBlockLevelGate (expected.data(), (int64_t) expected.size(), 384, 0.0032f);
    float peak = 0.0f;
    for (const auto s : expected)
        peak = std::max (peak, std::abs (s));
    // Brings the peak to 1 / 1.05, about 0.952; a peak of 0.3 gives a gain of about 3.17.
    for (auto& s : expected)
        s *= (float) ((1.0 / 1.05) / peak);

    auto unshifted = tone;
    prepareNoteSamples (unshifted, 384, 0, 16000.0);
    EXPECT_EQ (unshifted, expected) << "0 cents: no pitch shifter touches the samples";
    EXPECT_EQ (unshifted[100], 0.0f);

    // 100 cents are one semitone. The length must not change, or note times would no longer fit
    // the song.
    auto shifted = tone;
    prepareNoteSamples (shifted, 384, 100, 16000.0);
    EXPECT_EQ (shifted.size(), tone.size());
    EXPECT_NE (shifted, expected);

    // The peak is 0 here, so dividing by it has to be avoided.
    std::vector<float> silence (5000, 0.0f);
    prepareNoteSamples (silence, 384, 0, 16000.0);
    EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float s) { return s == 0.0f; }))
        << "silence is not scaled into numbers that are not numbers";
}

// A damaged float file may hold samples that are no numbers or infinite: each is silence to the
// transcriptions, so that it neither spreads through the resampler over the notes around it nor
// makes the drum transcription refuse the whole song.
TEST (TranscriptionAudio, SamplesThatAreNoNumbersAreSilence)
{
    auto left = sine (44100, 44100.0, 440.0, 0.5f);
    auto right = left;
    // The buffer gets its own copy of the samples, so the damage done to the vectors below does
    // not reach it.
    const auto clean = makeBuffer (44100.0, { left, right });
    left[20000] = std::numeric_limits<float>::quiet_NaN();
    // With the right channel at zero, the average at 20000 must be exactly 0. The two infinities
    // lie in different channels, so each leaves a good sample on the other side.
    right[20000] = 0.0f;
    right[30000] = std::numeric_limits<float>::infinity();
    left[30001] = -std::numeric_limits<float>::infinity();
    const auto damaged = makeBuffer (44100.0, { left, right });

    const auto notes = renderMonoForTranscription (*damaged, 16000.0, 768);
    const auto cleanNotes = renderMonoForTranscription (*clean, 16000.0, 768);
    ASSERT_EQ (notes.size(), cleanNotes.size());
    double worst = 0.0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (notes[i])) << "sample " << i;
        worst = std::max (worst, (double) std::abs (notes[i] - cleanNotes[i]));
    }
    EXPECT_LT (worst, 0.5) << "the damaged samples are a dip, not a burst";

    const auto drums = mixDrumSource (*damaged);
    ASSERT_EQ (drums.size(), 44100u);
    EXPECT_TRUE (std::all_of (drums.begin(), drums.end(), [] (float s) { return std::isfinite (s); }));
    EXPECT_EQ (drums[20000], 0.0f);
    // A damaged sample counts as 0 but its channel still counts in the average, so half of the
    // other channel remains.
    EXPECT_FLOAT_EQ (drums[30000], 0.5f * left[30000]);
    EXPECT_FLOAT_EQ (drums[30001], 0.5f * right[30001]);
    EXPECT_FLOAT_EQ (drums[100], 0.5f * (left[100] + right[100]));
}
