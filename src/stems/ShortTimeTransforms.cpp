/*
 * Builds analysis windows and carries a signal to a short-time spectrum and back. stft() pads the
 * signal, then windows and transforms one frame per hop; istft() transforms each frame back,
 * windows it again and sums the overlaps in a buffer that still has the margins, which it cuts off
 * last. Both get their FFT setup first, from one helper that rejects unusable arguments. A round
 * trip needs the same N, hop, center and extra margins in both calls.
 */
#include "stems/ShortTimeTransforms.h"

#include "analysis/dsp/FftSetup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace detail::spectral
{
FftSetupPtr makeRealSetup (int N, int hop)
{
    // Both directions pass through here, so a hop of 0 never reaches the frame-count division in
    // stft().
    if (hop <= 0)
        throw std::invalid_argument ("short-time transform: the hop must be positive");

    FftSetupPtr setup (N > 0 ? newFftSetup (N, fftKindReal) : nullptr);
    if (setup == nullptr)
        throw std::invalid_argument ("short-time transform: no FFT of length " + std::to_string (N));
    return setup;
}
/** The signal with margins: mirrored about its edge samples themselves (repeating them), folding
    back and forth over the signal when a margin is longer than it, or zeros.
*/
std::vector<float> padSamples (const float* signal, int length, int before, int after, bool mirror)
{
    std::vector<float> out ((size_t) before + (size_t) length + (size_t) after, 0.0f);
    std::copy (signal, signal + length, out.begin() + before);
    // An empty signal has nothing to mirror, and its period of 0 would make the remainder below
    // undefined.
    if (!mirror || length == 0)
        return out;

    // One period is the signal followed by its mirror image, so positions p and period - 1 - p
    // read the same sample. With 3 samples the period is 6: position -1 wraps to 5 and reads
    // sample 0, position 3 reads sample 2. The 64-bit type keeps 2 * length from overflowing.
    const long long period = 2LL * length;
    const auto folded = [&] (long long position)
    {
        long long p = position % period;
        if (p < 0)
            p += period;
        return signal[p < length ? p : period - 1 - p];
    };
    for (int i = 0; i < before; ++i)
        out[(size_t) i] = folded ((long long) i - before);
    for (int i = 0; i < after; ++i)
        out[(size_t) before + (size_t) length + (size_t) i] = folded ((long long) length + i);
    return out;
}
} // namespace detail::spectral

std::vector<float> makeWindow (int N, const std::string& name)
{
    if (N <= 0)
        return {};

    std::vector<float> window ((size_t) N, 0.0f);
    const double twoPi = 6.283185307179586;
    const double half = N / 2.0;

    for (int n = 0; n < N; ++n)
    {
        const double angle = twoPi * (double) (float) n / N;
        if (name == "hann")
            window[(size_t) n] = (float) (0.5 * (1.0 - std::cos (angle)));
        else if (name == "hamming")
            window[(size_t) n] = (float) (0.54 - 0.46 * std::cos (angle));
        else if (name == "bartlett")
            window[(size_t) n] = (float) ((half + 1.0 - std::abs (n - half)) * 2.0 / (N + 2.0));
        else if (name == "rectangle")
            window[(size_t) n] = 1.0f;
    }
    return window;
}

Stft stft (const float* signal, int length, int N, int hop, bool center, const std::string& padMode, int extraLeft,
           int extraRight)
{
    const auto setup = detail::spectral::makeRealSetup (N, hop);
    const auto window = makeWindow (N, "hann");

    const int centerPad = center ? N / 2 : 0;
    const auto padded = detail::spectral::padSamples (signal, std::max (length, 0), centerPad + std::max (extraLeft, 0),
                                                      centerPad + std::max (extraRight, 0), padMode == "reflect");

    Stft result;
    result.numBins = N / 2;
    if ((long long) padded.size() < N)
        return result;

    // Only whole frames count; samples after the last one are left out. A centred signal of 10240
    // samples with N 4096 and hop 1024 is padded to 14336, giving 10240 / 1024 + 1 = 11 frames.
    result.numFrames = (int) (((long long) padded.size() - N) / hop + 1);
    result.values.resize ((size_t) result.numFrames * (size_t) result.numBins);

    const auto frame = makeAlignedFloatBuffer ((size_t) N);
    const auto work = makeAlignedFloatBuffer ((size_t) N);
    if (frame == nullptr || work == nullptr)
        throw std::bad_alloc();

    for (int f = 0; f < result.numFrames; ++f)
    {
        const float* source = padded.data() + (size_t) f * (size_t) hop;
        for (int k = 0; k < N; ++k)
            frame[(size_t) k] = source[k] * window[(size_t) k];

        auto* destination = reinterpret_cast<float*> (result.values.data() + (size_t) f * (size_t) result.numBins);
        fftTransformOrdered (setup.get(), frame.get(), frame.get(), work.get(), fftForward);
        std::memcpy (destination, frame.get(), sizeof (float) * (size_t) N);
    }
    return result;
}

std::vector<float> istft (const Stft& spectrum, int N, int hop, bool center, const std::string&, int length,
                          int extraLeft, int extraRight)
{
    const auto setup = detail::spectral::makeRealSetup (N, hop);
    // The copy in the loop reads N floats per frame, so a spectrum of another size would be read
    // past its end.
    if (spectrum.numBins != N / 2 || spectrum.values.size() != (size_t) spectrum.numFrames * (size_t) spectrum.numBins)
        throw std::invalid_argument ("inverse short-time transform: the spectrum does not have N / 2 bins per frame");

    // Squared periodic Hann windows overlapping at a hop of N / 4 sum to 1.5, which 0.666667
    // brings back to 1, while 1 / N undoes the gain of the unscaled transform pair. Other hops
    // change the level: N / 8 doubles it.
    auto window = makeWindow (N, "hann");
    for (auto& w : window)
        w *= 0.666667f / (float) N;

    const int centerPad = center ? N / 2 : 0;
    const long long trimStart = (long long) std::max (extraLeft, 0) + centerPad;
    const long long trimEnd = (long long) std::max (extraRight, 0) + centerPad;
    // With center this matches the padded length the frames came from: 11 frames at hop 1024 with
    // N 4096 give 4096 + 10240 = 14336. Without frames only the margins remain, and nothing is
    // kept.
    const long long bufferLength = trimStart + trimEnd + (long long) hop * std::max (spectrum.numFrames - 1, 0);

    std::vector<float> output ((size_t) bufferLength, 0.0f);
    const auto frame = makeAlignedFloatBuffer ((size_t) N);
    const auto work = makeAlignedFloatBuffer ((size_t) N);
    if (frame == nullptr || work == nullptr)
        throw std::bad_alloc();

    for (int f = 0; f < spectrum.numFrames; ++f)
    {
        std::memcpy (frame.get(), spectrum.values.data() + (size_t) f * (size_t) spectrum.numBins,
                     sizeof (float) * (size_t) N);
        fftTransformOrdered (setup.get(), frame.get(), frame.get(), work.get(), fftBackward);

        const long long start = (long long) f * hop;
        const int count = (int) std::clamp (bufferLength - start, 0LL, (long long) N);
        for (int k = 0; k < count; ++k)
            output[(size_t) (start + k)] += window[(size_t) k] * frame[(size_t) k];
    }

    if (trimStart != 0 || trimEnd != 0)
    {
        const long long kept = std::max (bufferLength - trimStart - trimEnd, 0LL);
        output.erase (output.begin(), output.begin() + (std::ptrdiff_t) std::min (trimStart, bufferLength));
        output.resize ((size_t) kept);
    }
    // Any negative length other than -1 empties the result.
    if (length != -1)
        output.resize ((size_t) std::max (length, 0), 0.0f);
    return output;
}
