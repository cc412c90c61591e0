#include "analysis/dsp/Resampler.h"

#include "analysis/dsp/FilterDesign.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <iostream>

namespace resampler_detail
{
bool isPositiveWholeNumber (double value)
{
    return std::isfinite (value) && value >= 1.0 && value <= 1.0e8 && std::floor (value) == value;
}
} // namespace resampler_detail

int resamplerOutputCount (int count, double q, double p)
{
    return (int) std::ceil ((1.0 / q) * p * (double) count);
}

bool resampler (const double* input, int count, double q, double p, double* output)
{
    if (input == nullptr || count <= 0)
    {
        std::cerr << "Error in function resampler (FE_package): the size of the input signal is 0" << '\n';
        return false;
    }

    if (output == nullptr)
    {
        std::cerr << "Error in function resampler (FE_package): can not write the output space." << '\n';
        return false;
    }

    if (!resampler_detail::isPositiveWholeNumber (q) || !resampler_detail::isPositiveWholeNumber (p))
    {
        std::cerr << "Error in function resampler (FE_package): the factors must be positive whole numbers." << '\n';
        return false;
    }

    if (p == 1.0 && q == 1.0)
    {
        std::copy (input, input + count, output);
        return true;
    }

    const auto upRate = (int) p;
    const auto downRate = (int) q;

    // A windowed-sinc low-pass with its cut-off at the lower of the two Nyquist frequencies; the gain of p
    // makes up for the zeros that upsampling puts between the input samples.
    const auto m = std::max (q, p);
    const auto length = (int) (m * 20.0 + 1.0);
    const double edges[4] = { 0.0, 1.0 / m, 1.0 / m, 1.0 };
    const double amplitudes[4] = { 1.0, 1.0, 0.0, 0.0 };
    auto lowPass = fir_least_squares (length - 1, edges, amplitudes);
    const auto window = kaiser_window (length, 5.0);

    for (size_t i = 0; i < lowPass.size(); ++i)
        lowPass[i] = p * lowPass[i] * window[i];

    // Leading zeros put the filter's centre tap on an output sample, so the output lines up with the input
    // once the first `delay` outputs are dropped; trailing zeros make the filter long enough to reach the
    // last wanted output.
    const auto outputCount = resamplerOutputCount (count, q, p);
    const auto half = (length - 1) / 2;
    const auto leadingZeros = (int) std::floor (q - (double) (half % downRate));
    const auto shiftedHalf = half + leadingZeros;
    const auto delay = (std::int64_t) std::floor (std::ceil ((double) shiftedHalf) * (1.0 / q));
    const auto filteredLength = (std::int64_t) (count - 1) * upRate + length + leadingZeros;

    const auto reachesEnd = [&] (std::int64_t extra)
    { return (std::int64_t) std::ceil ((double) (filteredLength + extra) * (1.0 / q)) - delay >= outputCount; };

    std::int64_t trailingZeros = std::max<std::int64_t> (0, (outputCount + delay - 1) * downRate + 1 - filteredLength);
    while (trailingZeros > 0 && reachesEnd (trailingZeros - 1))
        --trailingZeros;
    while (!reachesEnd (trailingZeros))
        ++trailingZeros;

    std::vector<double> coefficients ((size_t) leadingZeros, 0.0);
    coefficients.insert (coefficients.end(), lowPass.begin(), lowPass.end());
    coefficients.resize (coefficients.size() + (size_t) trailingZeros, 0.0);

    Resampler<double, double, double> engine (upRate, downRate, coefficients.data(), (int) coefficients.size());

    // The zeros that flush the filter go in as a second block rather than a copy of the whole input with
    // zeros appended: the engine gives the same result either way.
    const std::vector<double> flush ((size_t) (engine.getCoefsPerPhase() - 1), 0.0);
    const auto firstCount = engine.outputCountFor (count);
    std::vector<double> result ((size_t) firstCount);
    auto written = engine.filter (input, count, result.data(), firstCount);

    const auto flushCount = engine.outputCountFor ((int) flush.size());
    result.resize ((size_t) written + (size_t) flushCount);
    written += engine.filter (flush.data(), (int) flush.size(), result.data() + written, flushCount);

    const auto available = std::clamp<std::int64_t> ((std::int64_t) written - delay, 0, outputCount);
    jassert (available == outputCount);

    if (available > 0)
        std::copy_n (result.begin() + delay, available, output);

    std::fill (output + available, output + outputCount, 0.0);
    return true;
}
