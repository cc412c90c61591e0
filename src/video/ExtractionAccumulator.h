#pragma once

#include "audio/ResamplerState.h"
#include "video/AudioMemoryExtractionResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace video
{
/** The bounds of one soundtrack extraction. */
struct AudioExtractionLimits
{
    double maxDurationSeconds = 1800.0;        ///< longest video accepted, seconds
    juce::uint64 maxMemoryBytes = 0x80000000u; ///< budget of the output buffer, bytes
};

/** The failure text of a video longer than the import allows (the number is always 30). */
juce::String getDurationLimitError();

/** Lays decoded blocks of a soundtrack on a timeline that starts at the video's time 0 and turns
    it into 44.1 kHz stereo: silence before the first block and in gaps, overlapping frames dropped,
    other rates resampled (speexdsp, quality 4).

    Owned by one extraction on one thread; never shared.
*/
class ExtractionAccumulator
{
public:
    static constexpr double outputRate = 44100.0;
    static constexpr int pieceFrames = 8192;

    /** A duration above 0 sizes the output at once; 0 means unknown. A failure found here (invalid
        rate, a duration beyond the limits) is reported by the first pushBlock or by finish. */
    ExtractionAccumulator (double nativeRate, double durationSeconds, const AudioExtractionLimits& limits);

    /** Places interleaved float frames (1 or 2 channels) starting at `start`, in native frames. */
    juce::Result pushBlock (const float* interleaved, int numFrames, juce::int64 start, int numChannels);

    /** The result: the 44.1 kHz stereo timeline with its counts, or the failure. `partial` carries
        the fields the caller knows (the first block's time). */
    AudioMemoryExtractionResult finish (AudioMemoryExtractionResult partial);

    /** The largest number of output frames the limits allow. */
    juce::int64 getMaxFrames() const noexcept { return maxFrames; }

    /** The native frames of the timeline filled so far. */
    juce::int64 getPlacedFrames() const noexcept { return placedFrames; }

private:
    juce::Result pushSilence (juce::int64 numFrames);
    juce::Result appendBlock (const juce::AudioBuffer<float>& block, int numFrames);
    bool ensureCapacity (juce::int64 numFrames);
    juce::int64 toOutputFrames (juce::int64 nativeFrames) const;

    const double nativeRate;
    const AudioExtractionLimits limits;
    juce::Result status = juce::Result::ok();

    juce::AudioBuffer<float> output;
    juce::int64 writtenFrames = 0;
    juce::AudioBuffer<float> inputBlock, resampledBlock, silentBlock;
    ResamplerState resampler;

    juce::int64 maxFrames = 0;
    juce::int64 placedFrames = 0;
    juce::int64 firstBlockFrame = 0;
    juce::int64 gapFramesNative = 0;
    juce::int64 overlapFramesNative = 0;
    bool blockPlaced = false;

    JUCE_DECLARE_NON_COPYABLE (ExtractionAccumulator)
};
} // namespace video
