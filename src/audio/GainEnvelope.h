#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The per-sample gain that the DSP processor gave the song during one device callback: 1.0 where
    the song played unshaped, 0 where it was silenced, ramps where it faded. The player shapes the
    note-track output with it, so notes fall silent and fade together with the song.

    Each processor pull appends one segment. Song gain, balance, mute and master gain are not
    recorded. A callback that pulls more than the envelope holds makes it invalid, and the notes are
    then silenced for that callback. Sized on prepare (message thread); used on the audio thread.
*/
class GainEnvelope
{
public:
    /** Room for 2 × blockSize + 64 samples (reallocates only when that changes). */
    void prepare (int blockSize);

    /** Start of a device callback: recording on from position 0. */
    void beginBlock() noexcept;

    /** End of a device callback: recording off. */
    void endBlock() noexcept;

    /** A pull of numSamples begins: its segment starts at the write position and, while recording,
        is filled with 1.0 (or the envelope becomes invalid when it would not fit).
    */
    void beginSegment (int numSamples) noexcept;

    /** The pull is done: the write position moves past its segment (while recording). */
    void endSegment() noexcept;

    /** Samples [from, to) of the current segment were silenced. */
    void recordSilence (int from, int to) noexcept;

    /** Samples [from, to) of the current segment were multiplied by a ramp from g0 to g1. */
    void recordRamp (int from, int to, float g0, float g1) noexcept;

    /** True when the note output must be shaped: something was recorded this callback and it is
        not plain 1.0 (or the envelope overflowed).
    */
    bool hasGainEnvelope() const noexcept;

    /** Multiplies samples [start, start + count) of every channel by the recorded envelope
        (stretched to count when its length differs), or clears them when the envelope is invalid
        or empty. A range outside the buffer is ignored.
    */
    void applyGainEnvelope (juce::AudioBuffer<float>& buffer, int start, int count) const noexcept;

    int getWritePosition() const noexcept { return writePosition; }
    bool isRecording() const noexcept { return recording; }
    bool isValid() const noexcept { return valid; }
    float getSample (int index) const noexcept { return envelope.getSample (0, index); }

private:
    bool canWrite (int from, int to) const noexcept;

    juce::AudioBuffer<float> envelope;
    int writePosition = 0;
    int segmentStart = 0;
    int segmentLength = 0;
    bool recording = false;
    bool valid = false;
    bool written = false;
};
