#include "analysis/dsp/ConstQAnalyzer.h"

#include "analysis/dsp/FftSetup.h"
#include "audio/FiniteSamples.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <numbers>
#include <vector>

namespace constqanalyzer_detail
{
int64_t nextPowerOfTwo (int64_t n)
{
    int64_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

/** How far, in periods of its centre frequency, the impulse response of a band reaches before its
    magnitude stays below maxError of its peak. Every band is the same filter scaled in frequency,
    so this is measured once on a prototype centred on frequency 1.
*/
double measureSupportCycles (double sigma, double reach, double maxError)
{
    const double low = std::exp2 (-reach), high = std::exp2 (reach);
    const int steps = 2048;
    const double df = (high - low) / steps;

    std::vector<double> gains (steps + 1);
    for (int i = 0; i <= steps; ++i)
    {
        const double u = std::log2 (low + i * df);
        gains[(size_t) i] = std::exp (-u * u / (2.0 * sigma * sigma)) * ((i == 0 || i == steps) ? 0.5 : 1.0);
    }

    auto magnitudeAt = [&] (double t)
    {
        // Sum of gain x exp (2 pi i f t) with the exponential advanced by rotation.
        const std::complex<double> step = std::polar (1.0, 2.0 * std::numbers::pi * df * t);
        std::complex<double> phase = std::polar (1.0, 2.0 * std::numbers::pi * low * t), sum = 0.0;
        for (double g : gains)
        {
            sum += g * phase;
            phase *= step;
        }
        return std::abs (sum);
    };

    // The envelope changes on a scale of 1 / bandwidth; look well past a Gaussian's reach.
    const double dt = 1.0 / (8.0 * (high - low));
    const double sigmaT = 1.0 / (2.0 * std::numbers::pi * std::log (2.0) * sigma);
    const double limit = 12.0 * sigmaT;
    const double peak = magnitudeAt (0.0);
    double last = 0.0;
    for (double t = dt; t < limit; t += dt)
        if (magnitudeAt (t) > maxError * peak)
            last = t;
    return last + dt;
}

/** z with erfc (z / sqrt 2) / 2 = e: how many standard deviations a smooth step needs to get
    within e of its ends.
*/
double stepHalfWidth (double e)
{
    double low = 0.0, high = 40.0;
    for (int i = 0; i < 100; ++i)
    {
        const double mid = 0.5 * (low + high);
        (0.5 * std::erfc (mid / std::numbers::sqrt2) > e ? low : high) = mid;
    }
    return high;
}

/** The part of the spectrum that a band takes, on the bins of one block length. */
struct BandFilter
{
    int firstBin = 0;
    std::vector<float> weights;
};
} // namespace constqanalyzer_detail

ConstQAnalyzer::ConstQAnalyzer (const ConstQParameters& parametersToUse)
    : parameters (parametersToUse)
{
    using namespace constqanalyzer_detail;
    const int bandsPerOctave = std::max (1, parameters.scale.getBandsPerOctave());
    const double maxError = std::clamp (parameters.maxError, 1e-12, 0.5);
    octaveSigma = std::max (1e-3, parameters.overlap) / bandsPerOctave;
    octaveReach = octaveSigma * std::sqrt (2.0 * std::log (1.0 / maxError));
    supportCycles = measureSupportCycles (octaveSigma, octaveReach, maxError);

    // A response still well above zero at half the rate would end there with a step (the bins above
    // are negative frequencies), and a step rings for a long time. A smooth erfc roll-off as wide as
    // half a band's reach ends every response before it, and adds only a short Gaussian spread.
    const double z = stepHalfWidth (maxError);
    rollOffWidth = 0.5 * (1.0 - std::exp2 (-octaveReach)) / (2.0 * z);
    rollOffCentre = 0.5 - z * rollOffWidth;
    rollOffStart = rollOffCentre - z * rollOffWidth;
    rollOffSupport = std::sqrt (2.0 * std::log (1.0 / maxError)) / (2.0 * std::numbers::pi * rollOffWidth) + 1.0;
}

double ConstQAnalyzer::getBandResponse (int band, double frequency) const noexcept
{
    const double centre = getBandFrequency (band);
    if (!(frequency > centre * std::exp2 (-octaveReach)) || frequency > centre * std::exp2 (octaveReach) ||
        frequency > 0.5)
        return 0.0;

    const double u = std::log2 (frequency / centre);
    const double gaussian = std::exp (-u * u / (2.0 * octaveSigma * octaveSigma));
    const double rollOff = 0.5 * std::erfc ((frequency - rollOffCentre) / (std::numbers::sqrt2 * rollOffWidth));
    return 2.0 * gaussian * rollOff;
}

double ConstQAnalyzer::getTimeSupport (int band) const noexcept
{
    const double centre = getBandFrequency (band);
    const bool reachesRollOff = centre * std::exp2 (octaveReach) > rollOffStart;
    return supportCycles / centre + (reachesRollOff ? rollOffSupport : 0.0);
}

bool ConstQAnalyzer::analyze (const float* samples, int64_t count, ConstQCoefficients& coefficients,
                              const std::function<bool()>& shouldStop) const
{
    using namespace constqanalyzer_detail;
    coefficients.prepare (count);
    const int firstBand = coefficients.getFirstBand();
    const int endBand = std::min (coefficients.getEndBand(), getNumBands());
    if (count <= 0 || firstBand >= endBand)
        return true;

    // Blocks overlap by the support of the lowest band on both sides, rounded to whole time steps.
    const int64_t step = (int64_t) 1 << coefficients.getTimeStepExponent();
    double longest = 0.0;
    for (int band = firstBand; band < endBand; ++band)
        longest = std::max (longest, getTimeSupport (band));
    const int64_t support = ((int64_t) std::ceil (longest) + step) / step * step;
    const int64_t smallest = nextPowerOfTwo (std::max ({ 2 * support + step, 16 * step, (int64_t) 64 }));
    const int64_t preferred = nextPowerOfTwo (std::max (8 * support, (int64_t) 1 << 14));
    const int64_t whole = nextPowerOfTwo (count + 2 * support);
    const int64_t blockLength = std::max (smallest, std::min (preferred, whole));
    if (blockLength > ((int64_t) 1 << 28))
        throw std::bad_alloc(); // the filters are longer than any block the transform can take

    const int n = (int) blockLength;
    const int m = (int) (blockLength / step); // points per band and block on the coefficient grid
    const int64_t valid = blockLength - 2 * support;

    FftSetupPtr realSetup (newFftSetup (n, fftKindReal)), bandSetup (newFftSetup (m, fftKindComplex));
    auto block = makeAlignedFloatBuffer ((size_t) n), spectrum = makeAlignedFloatBuffer ((size_t) n),
         work = makeAlignedFloatBuffer ((size_t) n), folded = makeAlignedFloatBuffer (2 * (size_t) m),
         bandWork = makeAlignedFloatBuffer (2 * (size_t) m);
    if (realSetup == nullptr || bandSetup == nullptr || block == nullptr || spectrum == nullptr || work == nullptr ||
        folded == nullptr || bandWork == nullptr)
        throw std::bad_alloc();

    // The responses on this block's bins, with the inverse transform's 1 / n.
    std::vector<BandFilter> filters ((size_t) (endBand - firstBand));
    for (int band = firstBand; band < endBand; ++band)
    {
        const double centre = getBandFrequency (band) * n;
        const int lo = std::max (1, (int) std::ceil (centre * std::exp2 (-octaveReach)));
        const int hi = std::min (n / 2, (int) std::floor (centre * std::exp2 (octaveReach)));
        auto& filter = filters[(size_t) (band - firstBand)];
        filter.firstBin = lo;
        for (int bin = lo; bin <= hi; ++bin)
            filter.weights.push_back ((float) (getBandResponse (band, (double) bin / n) / n));
    }

    const int64_t numFrames = coefficients.getNumFrames();
    const int64_t framesPerBlock = valid / step, firstLocalFrame = support / step;
    for (int64_t start = -support, firstFrame = 0; firstFrame < numFrames; start += valid, firstFrame += framesPerBlock)
    {
        if (shouldStop && shouldStop())
            return false;

        // A sample that is no number or infinite (a damaged float file) would spread through the
        // block's transform and blank every frame of it: it is taken as silence.
        for (int i = 0; i < n; ++i)
        {
            const int64_t index = start + i;
            const float value = (index >= 0 && index < count) ? samples[index] : 0.0f;
            block[(size_t) i] = finiteOrSilence (value);
        }
        fftTransformOrdered (realSetup.get(), block.get(), spectrum.get(), work.get(), fftForward);

        const int64_t frames = std::min (framesPerBlock, numFrames - firstFrame);
        for (int band = firstBand; band < endBand; ++band)
        {
            // Bin b lands on b mod m: the coefficients at multiples of the time step only see the
            // spectrum folded that way, exactly.
            const auto& filter = filters[(size_t) (band - firstBand)];
            std::fill (folded.get(), folded.get() + 2 * (size_t) m, 0.0f);
            int slot = filter.firstBin % m;
            for (size_t i = 0; i < filter.weights.size(); ++i)
            {
                const int bin = filter.firstBin + (int) i;
                const float w = filter.weights[i];
                const float re = bin == n / 2 ? spectrum[1] : spectrum[2 * (size_t) bin];
                const float im = bin == n / 2 ? 0.0f : spectrum[2 * (size_t) bin + 1];
                folded[2 * (size_t) slot] += re * w;
                folded[2 * (size_t) slot + 1] += im * w;
                if (++slot == m)
                    slot = 0;
            }
            fftTransformOrdered (bandSetup.get(), folded.get(), folded.get(), bandWork.get(), fftBackward);

            auto* out = coefficients.getBand (band) + firstFrame;
            const float* in = folded.get() + 2 * firstLocalFrame;
            for (int64_t f = 0; f < frames; ++f)
                out[f] = { in[2 * f], in[2 * f + 1] };
        }
    }
    return true;
}
