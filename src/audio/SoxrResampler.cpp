#include "audio/SoxrResampler.h"

#include <soxr.h>

#include <cmath>

namespace soxr_resampler_detail
{
/** Passband end as a share of the lower Nyquist frequency: wider than libsoxr's high-quality default
    (about 91 %), so that the top of the audible band is kept as faithfully as the rest.
*/
constexpr double passbandEnd = 0.95;
} // namespace soxr_resampler_detail

SoxrResampler::SoxrResampler (int numChannels, double inputRate, double outputRate)
{
    if (numChannels < 1 || !std::isfinite (inputRate) || !std::isfinite (outputRate) || inputRate <= 0.0 ||
        outputRate <= 0.0)
        return;

    ratio = inputRate / outputRate;

    auto quality = soxr_quality_spec (SOXR_HQ, 0);
    quality.passband_end = soxr_resampler_detail::passbandEnd;
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);

    // One thread: the loads already run beside each other on the job pool, and libsoxr's own
    // worker threads would only wait for each other on a busy machine.
    const auto runtime = soxr_runtime_spec (1);

    soxr_error_t error = nullptr;
    converter = soxr_create (inputRate, outputRate, (unsigned) numChannels, &error, &io, &quality, &runtime);
    if (error != nullptr && converter != nullptr)
    {
        soxr_delete (converter);
        converter = nullptr;
    }
}

SoxrResampler::~SoxrResampler()
{
    if (converter != nullptr)
        soxr_delete (converter);
}

size_t SoxrResampler::process (const float* const* input, size_t inputCount, size_t& consumed, float* const* output,
                               size_t outputCount)
{
    consumed = 0;
    if (converter == nullptr || outputCount == 0)
        return 0;

    size_t produced = 0;
    const auto error = soxr_process (converter, input, input != nullptr ? inputCount : 0, &consumed,
                                     const_cast<float**> (output), outputCount, &produced);
    return error == nullptr ? produced : 0;
}
