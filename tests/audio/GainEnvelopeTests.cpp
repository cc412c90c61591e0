/*
 * Checks that gains recorded segment by segment during a block are later multiplied into an audio
 * buffer. A block runs from beginBlock through segments holding ramps or silence to
 * applyGainEnvelope, and endBlock then clears the shaping. The second test records more than was
 * prepared for.
 */
#include "audio/GainEnvelope.h"

#include <gtest/gtest.h>

namespace
{
// With every input sample at 1.0, a sample read back after shaping equals the gain applied to it.
juce::AudioBuffer<float> ones (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, numSamples);
    return buffer;
}
} // namespace

TEST (GainEnvelope, PlainPullsNeedNoShapingAndShapedOnesAreAppliedSampleBySample)
{
    GainEnvelope envelope;
    envelope.prepare (64); // room for 192 samples

    envelope.beginBlock();
    envelope.beginSegment (64);
    envelope.endSegment();
    EXPECT_FALSE (envelope.hasGainEnvelope()) << "a song that played unshaped leaves the notes alone";

    envelope.beginSegment (64);
    // Offsets count from the segment's start, so the ramp covers envelope samples 64 to 95 and the
    // silence 96 to 127.
    envelope.recordRamp (0, 32, 1.0f, 0.0f);
    envelope.recordSilence (32, 64);
    envelope.endSegment();
    ASSERT_TRUE (envelope.hasGainEnvelope());

    auto buffer = ones (128);
    envelope.applyGainEnvelope (buffer, 0, 128);
    EXPECT_EQ (buffer.getSample (1, 10), 1.0f);
    // Eight samples into the 32-sample ramp the gain is 1 - 8 / 32 = 0.75.
    EXPECT_FLOAT_EQ (buffer.getSample (1, 64 + 8), 0.75f);
    EXPECT_EQ (buffer.getSample (0, 100), 0.0f);

    // A callback of another length reads the envelope stretched to it.
    auto shorter = ones (64);
    envelope.applyGainEnvelope (shorter, 0, 64);
    EXPECT_EQ (shorter.getSample (0, 31), 1.0f);
    EXPECT_FLOAT_EQ (shorter.getSample (0, 40), 0.5f); // envelope sample 80
    EXPECT_EQ (shorter.getSample (0, 63), 0.0f);

    envelope.endBlock();
    EXPECT_FALSE (envelope.hasGainEnvelope());
}

TEST (GainEnvelope, MorePullsThanItHoldsSilenceTheNotesAndBadRangesAreIgnored)
{
    GainEnvelope envelope;
    envelope.prepare (16); // room for 96 samples
    envelope.beginBlock();
    envelope.beginSegment (64);
    envelope.endSegment();
    // This segment brings the total to 128 samples, past the room for 96.
    envelope.beginSegment (64);
    envelope.recordRamp (0, 64, 0.0f, 1.0f);
    envelope.endSegment();

    EXPECT_FALSE (envelope.isValid());
    EXPECT_TRUE (envelope.hasGainEnvelope());

    auto buffer = ones (128);
    // A negative start, an empty range, and one ending at 100 + 29 = 129, a sample past the
    // buffer.
    for (const auto& [start, count] : { std::pair { -1, 10 }, { 0, 0 }, { 100, 29 } })
    {
        envelope.applyGainEnvelope (buffer, start, count);
        EXPECT_EQ (buffer.getSample (0, 127), 1.0f) << start << " " << count;
    }

    envelope.applyGainEnvelope (buffer, 0, 128);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
}
