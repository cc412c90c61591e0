#include "analysis/dsp/SignalHelpers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

extern "C"
{
#include <libavutil/tx.h>
}

namespace signalhelpers_detail
{
// The mel scale without HTK: 200/3 Hz per mel below 1000 Hz, 27 mels per factor 6.4 above.
constexpr double melBreak = 14.999999999999998;  // 1000 / (200 / 3) in double precision
constexpr double melLogStep = 14.54507850578556; // 27 / ln (6.4)
constexpr double melLogStepInverse = 0.06875177742094912;

/** A double-precision transform of real signals of one length through FFmpeg's complex transform
    (its real-input transform of this release miscomputes lengths that are not multiples of 4).
    Forward: n samples to bins 0 .. n / 2; backward: those bins (Hermitian) to n samples; unscaled.
*/
class RealTransform
{
public:
    RealTransform (int n, bool inverse)
        : length (n)
        , buffer ((size_t) n)
        , result ((size_t) n)
    {
        const double scale = 1.0;
        if (av_tx_init (&context, &function, AV_TX_DOUBLE_FFT, inverse ? 1 : 0, n, &scale, AV_TX_UNALIGNED) < 0)
            context = nullptr;
    }

    ~RealTransform() { av_tx_uninit (&context); }

    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    bool isValid() const noexcept { return context != nullptr; }

    void forward (const double* samples, std::complex<double>* bins)
    {
        for (int i = 0; i < length; ++i)
            buffer[(size_t) i] = { samples[i], 0.0 };
        function (context, result.data(), buffer.data(), (ptrdiff_t) sizeof (AVComplexDouble));
        for (int k = 0; k <= length / 2; ++k)
            bins[k] = { result[(size_t) k].re, result[(size_t) k].im };
    }

    void backward (const std::complex<double>* bins, double* samples)
    {
        for (int k = 0; k <= length / 2; ++k)
            buffer[(size_t) k] = { bins[k].real(), bins[k].imag() };
        for (int k = length / 2 + 1; k < length; ++k)
            buffer[(size_t) k] = { bins[length - k].real(), -bins[length - k].imag() };
        function (context, result.data(), buffer.data(), (ptrdiff_t) sizeof (AVComplexDouble));
        for (int i = 0; i < length; ++i)
            samples[i] = result[(size_t) i].re;
    }

private:
    int length = 0;
    std::vector<AVComplexDouble> buffer, result;
    AVTXContext* context = nullptr;
    av_tx_fn function = nullptr;
};
} // namespace signalhelpers_detail

double hz_to_octaves (double hz)
{
    return std::log (hz * 0.03636363636363636) * 1.4426950408889634;
}

bool hz_to_octaves (const double* hz, double* octaves, int count)
{
    for (int i = 0; i < count; ++i)
        octaves[i] = hz_to_octaves (hz[i]);
    return true;
}

double hz_to_octaves (double hz, double a4)
{
    return std::log2 (16.0 * hz / a4);
}

bool hz_to_octaves (const double* hz, double* octaves, int count, double a4)
{
    for (int i = 0; i < count; ++i)
        octaves[i] = std::log2 (hz[i] / (a4 * 0.0625));
    return true;
}

double octaves_to_hz (double octaves)
{
    return 27.5 * std::exp2 (octaves);
}

bool octaves_to_hz (const double* octaves, double* hz, int count)
{
    for (int i = 0; i < count; ++i)
        hz[i] = octaves_to_hz (octaves[i]);
    return true;
}

double octaves_to_hz (double octaves, double a4)
{
    return std::exp2 (octaves) * (a4 * 0.0625);
}

bool octaves_to_hz (const double* octaves, double* hz, int count, double a4)
{
    for (int i = 0; i < count; ++i)
        hz[i] = octaves_to_hz (octaves[i], a4);
    return true;
}

double hz_to_mel (double hz, bool htk)
{
    using namespace signalhelpers_detail;
    if (htk)
        return 2595.0 * std::log10 (1.0 + hz * 0.0014285714285714286);
    if (hz >= 1000.0)
        return melBreak + std::log (hz * 0.001) * melLogStep;
    return hz * 0.015;
}

bool hz_to_mel (const double* hz, double* mel, int count, bool htk)
{
    for (int i = 0; i < count; ++i)
        mel[i] = hz_to_mel (hz[i], htk);
    return true;
}

double mel_to_hz (double mel, bool htk)
{
    using namespace signalhelpers_detail;
    if (htk)
        return 700.0 * (std::pow (10.0, mel * 0.0003853564547206166) - 1.0);
    if (mel >= melBreak)
        return 1000.0 * std::exp ((mel - melBreak) * melLogStepInverse);
    return mel * 66.66666666666667;
}

bool mel_to_hz (const double* mel, double* hz, int count, bool htk)
{
    for (int i = 0; i < count; ++i)
        hz[i] = mel_to_hz (mel[i], htk);
    return true;
}

bool stft_power (const double* signal, int length, int fftLength, int windowLength, int hop, double* out,
                 int frameCount, int binCount)
{
    using namespace signalhelpers_detail;
    if (fftLength <= 0 || hop <= 0 || frameCount < 0 || binCount < 0 || windowLength < 0)
        return false;

    std::fill (out, out + (size_t) frameCount * (size_t) binCount, 0.0);

    std::vector<double> window ((size_t) fftLength, 0.0);
    if (windowLength == 0)
    {
        std::fill (window.begin(), window.end(), 1.0);
    }
    else
    {
        const int half = (windowLength - (windowLength % 2)) / 2;
        const int centre = fftLength / 2;
        for (int i = 0; i < std::min (half, centre); ++i)
        {
            const double w = 0.5 + 0.5 * std::cos (std::numbers::pi * i / half);
            window[(size_t) (centre + i)] = w;
            window[(size_t) (centre - i)] = w;
        }
    }

    RealTransform transform (fftLength, false);
    if (!transform.isValid())
        return false;

    const int bins = std::min (binCount, fftLength / 2 + 1);
    std::vector<double> frame ((size_t) fftLength);
    std::vector<std::complex<double>> spectrum ((size_t) fftLength / 2 + 1);
    int f = 0;
    for (int64_t start = 0; start + fftLength <= length && f < frameCount; start += hop, ++f)
    {
        for (int i = 0; i < fftLength; ++i)
            frame[(size_t) i] = signal[start + i] * window[(size_t) i];
        transform.forward (frame.data(), spectrum.data());

        double* row = out + (size_t) f * (size_t) binCount;
        for (int k = 0; k < bins; ++k)
            row[k] = std::norm (spectrum[(size_t) k]);
    }
    return true;
}

bool fft_xcorr (const double* x, int xLength, const double* y, int yLength, double* out, int maxLag)
{
    using namespace signalhelpers_detail;
    if (xLength <= 0 || yLength <= 0 || maxLag < 0)
        return false;

    const int64_t needed = (int64_t) xLength + yLength - 1;
    int64_t m = 1;
    while (m < needed)
        m *= 2;
    if (maxLag >= m || m > (int64_t) 1 << 30)
        return false;

    const int n = (int) m;
    RealTransform forward (n, false), backward (n, true);
    if (!forward.isValid() || !backward.isValid())
        return false;

    std::vector<double> padded ((size_t) n, 0.0);
    std::vector<std::complex<double>> X ((size_t) n / 2 + 1), Y ((size_t) n / 2 + 1);
    std::copy (x, x + xLength, padded.begin());
    forward.forward (padded.data(), X.data());
    std::fill (padded.begin(), padded.end(), 0.0);
    std::copy (y, y + yLength, padded.begin());
    forward.forward (padded.data(), Y.data());

    for (size_t k = 0; k < X.size(); ++k)
        X[k] *= std::conj (Y[k]);
    backward.backward (X.data(), padded.data());

    const double scale = 1.0 / n;
    for (int i = 0; i < maxLag; ++i)
        out[i] = padded[(size_t) (n - maxLag + i)] * scale;
    for (int j = 0; j <= maxLag; ++j)
        out[maxLag + j] = padded[(size_t) j] * scale;
    return true;
}
