/*
 * Records one gain value per sample while the song is processed and then multiplies another buffer
 * by that record. Between beginBlock and endBlock, every pull opens a segment at writePosition,
 * the record methods shape it with offsets relative to its start, and endSegment moves past it.
 * hasGainEnvelope and applyGainEnvelope must run before endBlock, which resets the position and
 * validity they read.
 */
#include "audio/GainEnvelope.h"

void GainEnvelope::prepare (int blockSize)
{
    // A block size of 512 gives 1088 samples; a negative one counts as 0 and gives 64.
    const auto length = 2 * juce::jmax (0, blockSize) + 64;
    if (envelope.getNumChannels() != 1 || envelope.getNumSamples() != length)
        envelope.setSize (1, length);
    envelope.clear();
}

void GainEnvelope::beginBlock() noexcept
{
    recording = true;
    writePosition = 0;
    segmentStart = 0;
    segmentLength = 0;
    valid = envelope.getNumSamples() > 0;
    written = false;
}

void GainEnvelope::endBlock() noexcept
{
    recording = false;
    valid = false;
    written = false;
    writePosition = 0;
    segmentStart = 0;
    segmentLength = 0;
}

void GainEnvelope::beginSegment (int numSamples) noexcept
{
    segmentStart = writePosition;
    segmentLength = juce::jmax (numSamples, 0);

    if (!recording || !valid || segmentLength == 0)
        return;

    // Once a segment does not fit, valid stays false until the next beginBlock, so later, smaller
    // segments are not recorded either.
    if (segmentStart + segmentLength > envelope.getNumSamples())
        valid = false;
    else
        juce::FloatVectorOperations::fill (envelope.getWritePointer (0, segmentStart), 1.0f, segmentLength);
}

void GainEnvelope::endSegment() noexcept
{
    // The position advances even past an overflow, so hasGainEnvelope still sees that something
    // was pulled.
    if (recording)
        writePosition += segmentLength;
}

bool GainEnvelope::canWrite (int from, int to) const noexcept
{
    return recording && valid && from >= 0 && from < to && to <= segmentLength;
}

void GainEnvelope::recordSilence (int from, int to) noexcept
{
    if (!canWrite (from, to))
        return;

    juce::FloatVectorOperations::clear (envelope.getWritePointer (0, segmentStart + from), to - from);
    written = true;
}

void GainEnvelope::recordRamp (int from, int to, float g0, float g1) noexcept
{
    if (!canWrite (from, to))
        return;

    // The same walk as the audio's gain ramp, so the notes follow the song sample for sample.
    auto* samples = envelope.getWritePointer (0, segmentStart + from);
    const auto count = to - from;
    // canWrite guarantees from < to, so count is at least 1. From 1 to 0 over 4 samples the gains
    // are 1, 0.75, 0.5 and 0.25: g1 itself is not reached.
    const auto step = (g1 - g0) / (float) count;
    auto gain = g0;
    for (int i = 0; i < count; ++i)
    {
        // Multiplying lets overlapping ramps compound and keeps silenced samples at 0.
        samples[i] *= gain;
        gain += step;
    }
    written = true;
}

bool GainEnvelope::hasGainEnvelope() const noexcept
{
    return recording && writePosition > 0 && (written || !valid);
}

void GainEnvelope::applyGainEnvelope (juce::AudioBuffer<float>& buffer, int start, int count) const noexcept
{
    if (start < 0 || count <= 0 || start + count > buffer.getNumSamples())
        return;

    const auto recorded = juce::jmin (writePosition, envelope.getNumSamples());
    if (!valid || recorded <= 0)
    {
        buffer.clear (start, count);
        return;
    }

    const auto* gains = envelope.getReadPointer (0);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel, start);
        if (recorded == count)
        {
            juce::FloatVectorOperations::multiply (samples, gains, count);
            continue;
        }

        // Picks the nearest earlier gain without interpolating: 3 recorded gains over 6 samples
        // use indices 0, 0, 1, 1, 2, 2. The product is 64-bit so that it cannot overflow an int.
        for (int j = 0; j < count; ++j)
            samples[j] *= gains[juce::jlimit (0, recorded - 1, (int) ((juce::int64) j * recorded / count))];
    }
}
