/*
 * Runs a mono signal through one Rubber Band stretcher twice, block by block: every block is
 * studied first, then the same blocks are processed and the output is collected after each. The
 * input is read until the last process call, so the result is gathered in a separate vector and
 * moved over the signal at the end.
 */
#include "audio/PitchShiftOffline.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace pitch_shift_offline_detail
{
constexpr size_t blockSize = 10240;
}

void pitchShiftOffline (std::vector<float>& signal, size_t sampleRate, int cents)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    using pitch_shift_offline_detail::blockSize;

    const auto n = signal.size();
    if (n == 0 || sampleRate == 0)
        return;

    // 1200 cents make an octave and the factor is 1/1200, so 1200 gives 2.0, -1200 gives 0.5 and 0
    // gives 1.0.
    const auto pitchScale = (double) std::pow (2.0f, (float) cents * 0.00083333335f);
    Stretcher stretcher (sampleRate,
                         1,
                         Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner | Stretcher::OptionPitchHighQuality
                             | Stretcher::OptionChannelsTogether,
                         1.0,
                         pitchScale);
    stretcher.setMaxProcessSize (blockSize);

    for (size_t start = 0; start < n; start += blockSize)
    {
        const float* block = signal.data() + start;
        const auto count = std::min (blockSize, n - start);
        // The last argument marks the final block: with n = 25000 the blocks are 10240, 10240 and
        // 4520, and only the third ends at n.
        stretcher.study (&block, count, start + count == n);
    }

    // Zero-filled at full length, so the tail stays silent if the stretcher delivers fewer than n
    // samples.
    std::vector<float> output (n, 0.0f);
    size_t written = 0;

    // Takes what the stretcher has ready, up to the input's length; anything it would offer beyond
    // that is left behind, so the loop also ends once the output is full.
    const auto retrieveAvailable = [&] {
        for (auto available = stretcher.available(); available > 0 && written < n; available = stretcher.available())
        {
            float* destination = output.data() + written;
            const auto wanted = std::min ((size_t) available, n - written);
            const auto got = stretcher.retrieve (&destination, wanted);
            if (got == 0)
                break;
            written += got;
        }
    };

    for (size_t start = 0; start < n; start += blockSize)
    {
        const float* block = signal.data() + start;
        const auto count = std::min (blockSize, n - start);
        stretcher.process (&block, count, start + count == n);
        retrieveAvailable();
    }

    signal = std::move (output);
}
