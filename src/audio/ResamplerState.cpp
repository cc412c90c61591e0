/*
 * Wraps a speexdsp resampler whose state pointer doubles as the sign that one exists. init
 * validates the arguments before creating it, and the other methods do nothing or report 0 while
 * the pointer is null.
 */
#include "audio/ResamplerState.h"

#include <speex/speex_resampler.h>

#include <cmath>

// process passes its std::uint32_t counts to speexdsp by address, so the two types must have the
// same size.
static_assert (sizeof (spx_uint32_t) == sizeof (std::uint32_t));

namespace resampler_state_detail
{
/** A rate as speexdsp takes it: the truncated whole number, or 0 for anything unusable. */
spx_uint32_t toSpeexRate (double rate)
{
    // The upper limit lies below 2^32, which keeps the cast in range; 44100.7 becomes 44100, and
    // 0.5 or NaN becomes 0.
    if (!std::isfinite (rate) || rate < 1.0 || rate > 4.0e9)
        return 0;

    return (spx_uint32_t) rate;
}
} // namespace resampler_state_detail

ResamplerState::~ResamplerState()
{
    release();
}

bool ResamplerState::init (int channels, double inputRate, double outputRate, int quality)
{
    // The old resampler goes before the arguments are checked, so a refused init leaves none.
    release();

    const auto inRate = resampler_state_detail::toSpeexRate (inputRate);
    const auto outRate = resampler_state_detail::toSpeexRate (outputRate);
    if (channels < 1 || inRate == 0 || outRate == 0 || quality < 0 || quality > 10)
        return false;

    ratio = inputRate / outputRate;
    numChannels = channels;

    int error = RESAMPLER_ERR_SUCCESS;
    state = speex_resampler_init ((spx_uint32_t) channels, inRate, outRate, quality, &error);
    if (error != RESAMPLER_ERR_SUCCESS && state != nullptr)
        release();

    return state != nullptr;
}

void ResamplerState::release()
{
    if (state != nullptr)
        speex_resampler_destroy (state);

    // Cleared so that a second release, such as the destructor's, destroys nothing twice.
    state = nullptr;
}

void ResamplerState::process (int channel, const float* input, std::uint32_t& inputCount, float* output,
                              std::uint32_t& outputCount)
{
    if (state == nullptr || channel < 0 || channel >= numChannels)
    {
        // Zeroed because the caller would otherwise take its own offered counts for samples
        // consumed and produced.
        inputCount = 0;
        outputCount = 0;
        return;
    }

    speex_resampler_process_float (state, (spx_uint32_t) channel, input, &inputCount, output, &outputCount);
}

void ResamplerState::skipZeros()
{
    if (state != nullptr)
        speex_resampler_skip_zeros (state);
}

void ResamplerState::resetMemory()
{
    if (state != nullptr)
        speex_resampler_reset_mem (state);
}

int ResamplerState::getInputLatency() const
{
    return state != nullptr ? speex_resampler_get_input_latency (state) : 0;
}
