#pragma once

#include "audio/MultiMixer.h"
#include "audio/ReferenceCountedBuffer.h"

#include <atomic>
#include <memory>
#include <vector>

/** Makes the signal the analyses read: the song mixed to mono (the mean of the first two channels),
    converted to 11025 Hz with speexdsp at quality 4, with stretches of near-silence set to zero and
    scaled to a peak of 0.99.

    The result has round (samples × 11025 / rate) + 4 values; those the resampler did not reach at the
    end stay 0. Silence stays all zero rather than being scaled by an undefined factor.
*/
class AnalysisSignalBuilder
{
public:
    static constexpr double analysisRate = 11025.0;
    static constexpr int blockSize = 32768;

    /** From a song buffer held at `sampleRate`: the length follows the whole buffer, and only its
        loaded samples are read (the buffer is not changed). A song of several minutes is converted
        in pieces on several threads at once, which give exactly the samples of one pass.
    */
    static std::shared_ptr<std::vector<double>> fromBuffer (const ReferenceCountedBuffer& buffer, double sampleRate);

    /** As fromBuffer, for a buffer that a load is still filling: each piece of the conversion reads
        the samples as the load publishes them, waiting for those it needs, so that the signal is
        done soon after the last block. Once `loadEnded` is set no more samples are waited for and
        what is loaded then is used, as fromBuffer would use it: a load that filled the buffer gives
        the same signal as fromBuffer on it, bit for bit. Once `stop` is set it gives up and returns
        null. Runs on the calling thread and threads of its own, never the message thread's.
    */
    static std::shared_ptr<std::vector<double>> followingLoad (const ReferenceCountedBuffer& buffer, double sampleRate,
                                                               const std::atomic<bool>& loadEnded,
                                                               const std::atomic<bool>& stop);

    /** From a stem mixer, mixed as it plays (gains, balances, mutes), read through an independent copy
        so that the mixer itself is neither moved nor prepared.
    */
    static std::shared_ptr<std::vector<double>> fromMixer (const MultiMixer& mixer, double sampleRate);

    /** Magnitude (of full scale 1) below which a block of the analysis signal counts as silence:
        -80 dB, a few steps of 16-bit audio.
    */
    static constexpr double silenceGateLevel = 1.0e-4;

    /** Length of the blocks the silence gate judges: about 46 ms at the analysis rate. */
    static constexpr int silenceGateBlock = 512;

    /** Sets every block whose peak magnitude stays below silenceGateLevel to exact zeros. */
    static void gateNearSilence (std::vector<double>& signal);

    /** Gates near-silence (on the level as it was recorded), then scales to a peak magnitude of
        0.99; leaves a signal without any non-zero sample as it is.
    */
    static void normalise (std::vector<double>& signal);

    /** The number of analysis samples for `numSamples` at `sampleRate` (0 for a rate that is not positive). */
    static int getAnalysisLength (juce::int64 numSamples, double sampleRate);
};
