#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

struct SpeexResamplerState_;

/** Owns one speexdsp resampler: the converter behind the player's device rate, the analysis signal,
    stem writing and a video's soundtrack (files loaded from disk go through SoxrResampler).

    All channels share one state and run in step. Rates are handed to speexdsp as whole numbers (a
    fractional rate is truncated); the stored ratio keeps the exact value. Used by one thread at a
    time.
*/
struct ResamplerState
{
    ResamplerState() = default;
    ~ResamplerState();

    /** Creates the resampler (releasing an earlier one). False, with no resampler, when speexdsp
        refuses the arguments: a channel count below 1, a rate below 1 Hz once truncated or a
        quality outside 0..10.
    */
    bool init (int channels, double inputRate, double outputRate, int quality);

    /** Destroys the resampler, if there is one. */
    void release();

    /** Converts one channel. On entry the counts say how many input samples are offered and how
        many output samples fit; on return they hold the samples consumed and produced. Without a
        resampler (or for a channel it does not have) nothing is consumed or produced.
    */
    void process (int channel, const float* input, std::uint32_t& inputCount, float* output,
                  std::uint32_t& outputCount);

    /** Makes every channel skip the filter's leading silence (half the filter length). */
    void skipZeros();

    /** Clears every channel's history, as if no sample had been processed yet. */
    void resetMemory();

    /** Half the filter length, in input samples: how far the output lags the input. 0 without a resampler. */
    int getInputLatency() const;

    bool isInitialised() const noexcept { return state != nullptr; }

    /** Input rate ÷ output rate, exact. */
    double ratio = 1.0;
    int numChannels = 0;

private:
    SpeexResamplerState_* state = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ResamplerState)
};
