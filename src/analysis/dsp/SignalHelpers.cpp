/*
 * Converts between hertz, octaves and mels, and computes power spectrograms and cross-correlations
 * through RealFft. The scalar conversions hold the formulas, and most array forms loop over them.
 * Both transform routines check their sizes first, then obtain a transform from makeRealFft and
 * return false if it comes back null. Nothing is kept between calls: windows, padded inputs and
 * spectra live in local vectors, and results go straight into the caller's buffer.
 */
#include "analysis/dsp/SignalHelpers.h"

#include "analysis/dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace signalhelpers_detail
{
// The mel scale without HTK: 200/3 Hz per mel below 1000 Hz, 27 mels per factor 6.4 above.
constexpr double melBreak = 14.999999999999998;  // 1000 / (200 / 3) in double precision
constexpr double melLogStep = 14.54507850578556; // 27 / ln (6.4)
constexpr double melLogStepInverse = 0.06875177742094912;

/** A transform of the given length, or nothing when RealFft cannot do that length. */
std::unique_ptr<RealFft> makeRealFft (int length)
{
    // A length that RealFft rejects surfaces as an exception; turning it into a null pointer lets
    // the callers report it through their bool result.
    try
    {
        return std::make_unique<RealFft> (length);
    }
    catch (const std::exception&)
    {
        return {};
    }
}
} // namespace signalhelpers_detail

double hz_to_octaves (double hz)
{
    // The factors are 1 / 27.5 and 1 / ln 2, so 440 Hz gives ln (16) / ln (2) = 4 octaves.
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
    // Both branches meet at 1000 Hz, where each gives 15 mels up to rounding; 6400 Hz gives 15 +
    // 27 = 42.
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
    // The branch point must match the one in hz_to_mel, or values near 15 mels would not convert
    // back to the frequency they came from.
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

    // Clearing comes before the transform is created, so rows without a frame, and the whole block
    // when the length is refused, read as zero.
    std::fill (out, out + (size_t) frameCount * (size_t) binCount, 0.0);

    std::vector<double> window ((size_t) fftLength, 0.0);
    if (windowLength == 0)
    {
        std::fill (window.begin(), window.end(), 1.0);
    }
    else
    {
        // An odd window length is rounded down to even. For fftLength 8 and windowLength 4, half
        // is 2 and centre is 4: entry 4 becomes 1, entries 3 and 5 become 0.5, and the rest stay
        // 0. The bound by centre keeps both mirrored indices inside the window.
        const int half = (windowLength - (windowLength % 2)) / 2;
        const int centre = fftLength / 2;
        for (int i = 0; i < std::min (half, centre); ++i)
        {
            const double w = 0.5 + 0.5 * std::cos (std::numbers::pi * i / half);
            window[(size_t) (centre + i)] = w;
            window[(size_t) (centre - i)] = w;
        }
    }

    auto transform = makeRealFft (fftLength);
    if (transform == nullptr)
        return false;

    const int bins = std::min (binCount, fftLength / 2 + 1);
    std::vector<double> frame ((size_t) fftLength), re ((size_t) fftLength / 2 + 1), im (re.size());
    int f = 0;
    // The 64-bit start keeps start + fftLength from overflowing near the end of a very long
    // signal.
    for (int64_t start = 0; start + fftLength <= length && f < frameCount; start += hop, ++f)
    {
        for (int i = 0; i < fftLength; ++i)
            frame[(size_t) i] = signal[start + i] * window[(size_t) i];
        transform->forward (frame.data(), re.data(), im.data());

        double* row = out + (size_t) f * (size_t) binCount;
        for (int k = 0; k < bins; ++k)
            row[k] = re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k];
    }
    return true;
}

bool fft_xcorr (const double* x, int xLength, const double* y, int yLength, double* out, int maxLag)
{
    using namespace signalhelpers_detail;
    if (xLength <= 0 || yLength <= 0 || maxLag < 0)
        return false;

    // The power of two of at least xLength + yLength - 1 points, and at least the shortest transform.
    const int64_t needed = (int64_t) xLength + yLength - 1;
    int64_t m = 4;
    while (m < needed)
        m *= 2;
    // The upper bound keeps m within int for the cast below; a maxLag of m or more would index
    // outside the transform's output.
    if (maxLag >= m || m > (int64_t) 1 << 30)
        return false;

    const int n = (int) m;
    auto transform = makeRealFft (n);
    if (transform == nullptr)
        return false;

    const size_t bins = (size_t) n / 2 + 1;
    std::vector<double> padded ((size_t) n, 0.0), xr (bins), xi (bins), yr (bins), yi (bins);
    std::copy (x, x + xLength, padded.begin());
    transform->forward (padded.data(), xr.data(), xi.data());
    std::fill (padded.begin(), padded.end(), 0.0);
    std::copy (y, y + yLength, padded.begin());
    transform->forward (padded.data(), yr.data(), yi.data());

    // X times the conjugate of Y.
    for (size_t k = 0; k < bins; ++k)
    {
        const double re = xr[k] * yr[k] + xi[k] * yi[k];
        // This needs the old xr[k], so the new real part waits in re until the imaginary part is
        // stored.
        xi[k] = yr[k] * xi[k] - xr[k] * yi[k];
        xr[k] = re;
    }
    transform->backward (xr.data(), xi.data(), padded.data());

    const double scale = 1.0 / n;
    // The circular result holds negative lags at its end. With n = 8 and maxLag = 2, out[0] and
    // out[1] come from positions 6 and 7 (lags -2 and -1), and out[2] to out[4] from positions 0
    // to 2.
    for (int i = 0; i < maxLag; ++i)
        out[i] = padded[(size_t) (n - maxLag + i)] * scale;
    for (int j = 0; j <= maxLag; ++j)
        out[maxLag + j] = padded[(size_t) j] * scale;
    return true;
}
