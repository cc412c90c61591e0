/*
 * Keeps two counters in step: placedFrames measures the timeline in native frames, writtenFrames
 * the output at 44.1 kHz. Blocks enter through pushBlock, which fills gaps or trims overlaps, and
 * pass through appendBlock, which copies or resamples them into one growing buffer. The
 * constructor fixes the frame limit that ensureCapacity enforces on each append. A call to finish
 * flushes the resampler, trims the buffer to the length derived from placedFrames and moves it
 * into the result, so it must be the last call.
 */
#include "video/ExtractionAccumulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace video
{
juce::String getDurationLimitError()
{
    return "The video exceeds Lyrevale's " + juce::String (30) + "-minute video duration limit";
}

ExtractionAccumulator::ExtractionAccumulator (double rate, double durationSeconds,
                                              const AudioExtractionLimits& limitsToUse)
    : nativeRate (rate)
    , limits (limitsToUse)
{
    // From the memory budget 16 MiB is set aside, and the rest is divided by 16 bytes per frame. A
    // stereo float frame takes 8 bytes, so this leaves room for the old and the new buffer while
    // the output grows. With the default limits, memory allows 133,169,152 frames and 1800 s
    // allows 79,380,000, so the duration decides.
    constexpr juce::uint64 reserve = 16u * 1024u * 1024u;
    const auto byDuration = (juce::int64) std::floor (limits.maxDurationSeconds * outputRate);
    const auto byMemory = limits.maxMemoryBytes > reserve ? (juce::int64) ((limits.maxMemoryBytes - reserve) / 16u) : 0;
    // The int bound is needed because AudioBuffer sizes and the offsets passed to copyFrom are
    // ints.
    maxFrames = std::min ({ byDuration, (juce::int64) std::numeric_limits<int>::max(), byMemory });

    if (!std::isfinite (nativeRate) || nativeRate <= 0.0)
    {
        status = juce::Result::fail ("The decoded audio sample rate is invalid");
        return;
    }

    if (std::isfinite (durationSeconds) && durationSeconds > 0.0)
    {
        // Ten seconds give 441,000 expected frames and a buffer of 473,768. A length of exactly
        // maxFrames is still accepted.
        const auto expected = (juce::int64) std::ceil (durationSeconds * outputRate);
        if (expected > maxFrames)
        {
            status = juce::Result::fail (getDurationLimitError());
            return;
        }
        // A little room beyond the known length takes the resampler's flush at the end without
        // doubling a buffer that may hold half an hour of sound.
        output.setSize (2, (int) std::min (expected + 4 * (juce::int64) pieceFrames, maxFrames));
        output.clear();
    }

    // At a matching rate the resampler stays uninitialised, and appendBlock and finish take that
    // as the sign to copy directly and skip the flush.
    if (std::abs (nativeRate - outputRate) > 0.01)
    {
        if (!resampler.init (2, nativeRate, outputRate, 4))
        {
            status = juce::Result::fail ("Speex could not resample the decoded video audio");
            return;
        }
        // Output frame 0 then lines up with input frame 0.
        resampler.skipZeros();
    }
}

juce::int64 ExtractionAccumulator::toOutputFrames (juce::int64 nativeFrames) const
{
    // Totals are converted in one step and rounded to the nearest frame, so rounding errors don't
    // add up over blocks. At 48 kHz, 1000 native frames give 918.75, hence 919.
    return (juce::int64) std::llround ((double) nativeFrames * outputRate / nativeRate);
}

juce::Result ExtractionAccumulator::pushBlock (const float* interleaved, int numFrames, juce::int64 start,
                                               int numChannels)
{
    if (status.failed())
        return status;
    if (numChannels != 1 && numChannels != 2)
        return juce::Result::fail ("The decoded audio must be mono or stereo PCM");
    // An empty block succeeds without setting blockPlaced, so a stream of nothing but empty blocks
    // still fails in finish.
    if (interleaved == nullptr || numFrames <= 0)
        return juce::Result::ok();

    if (!blockPlaced)
    {
        firstBlockFrame = std::max<juce::int64> (start, 0);
        blockPlaced = true;
    }

    // With 1000 frames placed and a block starting at 1500, 500 frames of silence go in first.
    // Silence before the first sound isn't counted as a gap, because placedFrames is still 0 then.
    // A start far beyond the limit fails in ensureCapacity once the silence reaches maxFrames.
    if (placedFrames < start)
    {
        const auto silence = start - placedFrames;
        if (placedFrames > 0)
            gapFramesNative += silence;
        if (const auto filled = pushSilence (silence); filled.failed())
            return filled;
        placedFrames = start;
    }

    // Blocks that overlap what is placed (or begin before time 0) lose their front.
    const auto skip = (int) std::min<juce::int64> (numFrames, std::max<juce::int64> (placedFrames - start, 0));
    overlapFramesNative += skip;
    const auto remaining = numFrames - skip;
    if (remaining <= 0)
        return juce::Result::ok();

    inputBlock.setSize (2, remaining, false, false, true);
    const auto* source = interleaved + (size_t) skip * (size_t) numChannels;
    auto* left = inputBlock.getWritePointer (0);
    auto* right = inputBlock.getWritePointer (1);
    for (int i = 0; i < remaining; ++i)
    {
        left[i] = source[i * numChannels];
        // For mono this index equals the left one, so the single channel goes to both sides; for
        // stereo it picks the second sample of the pair.
        right[i] = source[i * numChannels + numChannels - 1];
    }

    if (const auto appended = appendBlock (inputBlock, remaining); appended.failed())
        return appended;
    // Advanced only after the append succeeded, and by native frames, whatever number of output
    // frames the resampler gave back.
    placedFrames += remaining;
    return juce::Result::ok();
}

// Appends silence without moving placedFrames: pushBlock does that itself, while finish relies on
// it staying put during the flush. A run of 20,000 frames goes in as 8192, 8192 and 3616.
juce::Result ExtractionAccumulator::pushSilence (juce::int64 numFrames)
{
    if (silentBlock.getNumSamples() != pieceFrames)
    {
        silentBlock.setSize (2, pieceFrames);
        silentBlock.clear();
    }

    for (juce::int64 done = 0; done < numFrames;)
    {
        const auto piece = (int) std::min<juce::int64> (pieceFrames, numFrames - done);
        if (const auto appended = appendBlock (silentBlock, piece); appended.failed())
            return appended;
        done += piece;
    }
    return juce::Result::ok();
}

juce::Result ExtractionAccumulator::appendBlock (const juce::AudioBuffer<float>& block, int numFrames)
{
    if (!resampler.isInitialised())
    {
        if (!ensureCapacity (writtenFrames + numFrames))
            return juce::Result::fail (getDurationLimitError());
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, (int) writtenFrames, block, channel, 0, numFrames);
        writtenFrames += numFrames;
        return juce::Result::ok();
    }

    for (int offset = 0; offset < numFrames;)
    {
        const auto chunk = std::min (pieceFrames, numFrames - offset);
        // Room for what this chunk and the samples held in the filter can produce, with some
        // spare. Leaving latency aside, a full piece at 22,050 Hz needs 8200 * 2 + 32 = 16,432
        // frames.
        const auto capacity =
            (int) std::ceil ((resampler.getInputLatency() + chunk + 8) * outputRate / nativeRate) + 32;
        resampledBlock.setSize (2, capacity, false, false, true);

        std::uint32_t consumed[2], produced[2];
        for (int channel = 0; channel < 2; ++channel)
        {
            // Both counts go in as what is available and come back as what was used or made.
            consumed[channel] = (std::uint32_t) chunk;
            produced[channel] = (std::uint32_t) capacity;
            resampler.process (channel, block.getReadPointer (channel, offset), consumed[channel],
                               resampledBlock.getWritePointer (channel), produced[channel]);
        }

        // Zero consumed input would keep this loop running forever, and differing counts would
        // shift left against right.
        if (consumed[0] == 0 || consumed[0] != consumed[1] || produced[0] != produced[1])
            return juce::Result::fail ("Speex could not resample the decoded video audio");

        if (!ensureCapacity (writtenFrames + produced[0]))
            return juce::Result::fail (getDurationLimitError());
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, (int) writtenFrames, resampledBlock, channel, 0, (int) produced[0]);

        writtenFrames += produced[0];
        // Moves on by what was consumed, not by the chunk size, so input the resampler left over
        // is offered again.
        offset += (int) consumed[0];
    }
    return juce::Result::ok();
}

bool ExtractionAccumulator::ensureCapacity (juce::int64 numFrames)
{
    const auto current = (juce::int64) output.getNumSamples();
    if (numFrames >= 0 && numFrames <= current)
        return true;
    if (numFrames < 0 || numFrames > maxFrames)
        return false;

    // Doubling keeps the number of reallocations low when the duration is unknown. A full buffer
    // of 8192 frames asked for 9000 grows to 16,384; near the limit, growth stops at maxFrames.
    // The frames already written must be kept, hence the first true.
    const auto grown = current <= 4096 ? (juce::int64) pieceFrames : current * 2;
    const auto size = std::min (std::max (numFrames, grown), maxFrames);
    output.setSize (2, (int) size, true, true, false);
    return true;
}

AudioMemoryExtractionResult ExtractionAccumulator::finish (AudioMemoryExtractionResult partial)
{
    const auto failure = [] (const juce::String& text)
    {
        AudioMemoryExtractionResult failed;
        failed.result = juce::Result::fail (text);
        return failed;
    };

    if (status.failed())
        return failure (status.getErrorMessage());
    if (!blockPlaced || placedFrames < 1)
        return failure ("The video did not produce any decoded audio samples");

    // The target length comes from the timeline, not from writtenFrames, which lags behind by the
    // filter delay before the flush and may run past it afterwards.
    const auto expected = toOutputFrames (placedFrames);

    // The filter still holds the end of the timeline; silence pushes it out.
    if (resampler.isInitialised() && writtenFrames < expected)
        if (const auto drained = pushSilence (std::max (resampler.getInputLatency() + 32, 256)); drained.failed())
            return failure (drained.getErrorMessage());

    if (writtenFrames < expected)
        return failure ("Speex did not flush the complete decoded video timeline");

    // Cuts off surplus flushed silence and unused room. The last argument avoids a reallocation,
    // so a long soundtrack isn't copied again.
    output.setSize (2, (int) expected, true, false, true);

    partial.result = juce::Result::ok();
    partial.noDecodableAudio = false;
    partial.sourceSampleRate = nativeRate;
    partial.sampleRate = outputRate;
    partial.numChannels = 2;
    partial.durationSeconds = (double) expected / outputRate;
    partial.leadingOffsetFrames = toOutputFrames (firstBlockFrame);
    partial.gapFrames = toOutputFrames (gapFramesNative);
    partial.overlapFrames = toOutputFrames (overlapFramesNative);
    partial.audio = std::make_shared<juce::AudioBuffer<float>> (std::move (output));
    return partial;
}
} // namespace video
