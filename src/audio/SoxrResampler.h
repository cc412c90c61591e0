#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

struct soxr;

/** Converts a whole stream of planar float channels from one sample rate to another through libsoxr,
    as the loader brings song files to the working rate.

    The filter is libsoxr's high quality (20-bit) linear-phase low-pass with its passband widened to
    95 % of the lower Nyquist frequency: on a sweep its error against the exact signal at the new
    rate is below the real-time converter's at every frequency. The output is not delayed: output
    sample k lies at input time k × input rate ÷ output rate. Runs on the calling thread only; used
    by one thread at a time.
*/
class SoxrResampler
{
public:
    /** Rates in Hz; the converter is made at once. */
    SoxrResampler (int numChannels, double inputRate, double outputRate);
    ~SoxrResampler();

    /** False when libsoxr refused the arguments; nothing is converted then. */
    bool isValid() const noexcept { return converter != nullptr; }

    /** Offers up to inputCount frames (one pointer per channel) and writes up to outputCount frames
        (one pointer per channel); returns the frames written and sets `consumed` to the frames taken.
        Input not taken must be offered again. A null input tells the converter the stream has ended:
        from then on it only gives out what it still holds, 0 once it is empty.
    */
    size_t process (const float* const* input, size_t inputCount, size_t& consumed, float* const* output,
                    size_t outputCount);

    /** Input rate ÷ output rate. */
    double getRatio() const noexcept { return ratio; }

private:
    soxr* converter = nullptr;
    double ratio = 1.0;

    JUCE_DECLARE_NON_COPYABLE (SoxrResampler)
};
