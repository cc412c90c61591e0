/*
 * Computes constant-Q magnitudes of a sample buffer on a musical band grid, in two layouts. Both
 * public functions build a temporary Analysis, which validates the input and rounds the hop down
 * to a power of two, and ask it for a range of bands. One returns that highest-first matrix
 * directly; the other asks for the lowest bands only, then transposes, reverses and optionally
 * compresses them.
 */
#include "analysis/dsp/LogFrequencySpectrogram.h"

#include "analysis/dsp/ConstQAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace logfrequencyspectrogram_detail
{
struct Analysis
{
    Analysis (double sampleRate, int hop, int bandsPerOctave, double referenceHz, double minimumHz)
        : analyzer (ConstQParameters (
              LogFrequencyScale (bandsPerOctave, minimumHz / sampleRate, referenceHz / sampleRate), 0.7, 1e-5))
    {
        // Runs after the analyzer has been built, because members are initialised before the body.
        // The negated comparison also rejects a NaN sample rate.
        if (hop < 1 || !(sampleRate > 0.0))
            throw std::invalid_argument ("log-frequency spectrogram: the hop and the sample rate must be positive");
        // Truncation rounds the hop down: 441 gives exponent 8, a step of 256 samples, the same
        // rounding as floorPowerOfTwo.
        stepExponent = (int) std::log2 ((double) hop);
    }

    /** Magnitudes of bands [firstBand, endBand) of n samples, band-major (highest band first). */
    std::shared_ptr<Block2d<float>> bandMagnitudes (const float* samples, int n, int firstBand, int endBand) const
    {
        const int frames = std::max (0, n) >> stepExponent;
        auto result = std::make_shared<Block2d<float>> (endBand - firstBand, frames);
        ConstQCoefficients coefficients (firstBand, endBand, stepExponent);
        analyzer.analyze (samples, std::max (0, n), coefficients);
        // Rows are packed without gaps, so the stride equals the frame count, and row 0 of the
        // result holds firstBand rather than band 0.
        coefficients.renderMagnitudes (firstBand, endBand - firstBand, stepExponent, result->data.data(), frames,
                                       (size_t) frames);
        return result;
    }

    ConstQAnalyzer analyzer;
    int stepExponent = 0;
};
} // namespace logfrequencyspectrogram_detail

int floorPowerOfTwo (int n)
{
    if (n < 1)
        return 0;
    // The inner cast must truncate before the power is taken: 1000 has a logarithm of about 9.97,
    // which becomes 9 and gives 512.
    return (int) std::pow (2.0f, (float) (int) std::log2 ((double) n));
}

std::shared_ptr<Block2d<float>> computeLogFrequencyBands (const float* samples, int n, double sampleRate, int hop,
                                                          int bandsPerOctave, double referenceHz, double minimumHz)
{
    const logfrequencyspectrogram_detail::Analysis analysis (sampleRate, hop, bandsPerOctave, referenceHz, minimumHz);
    return analysis.bandMagnitudes (samples, n, 0, analysis.analyzer.getNumBands());
}

std::shared_ptr<Block2d<float>> logFrequencySpectrogram (const float* samples, int n, double sampleRate, int hop,
                                                         int bandsPerOctave, double referenceHz, double minimumHz,
                                                         int maxBands, bool logCompress)
{
    // Only the kept (lowest) bands are analysed; the dropped ones would not change them.
    const logfrequencyspectrogram_detail::Analysis analysis (sampleRate, hop, bandsPerOctave, referenceHz, minimumHz);
    const int numBands = analysis.analyzer.getNumBands();
    const int kept = maxBands <= 0 ? numBands : std::min (numBands, maxBands);
    // Band numbers rise as frequency falls, so the lowest bands are at the end: with 100 bands and
    // maxBands 84 this asks for bands 16 to 99.
    const auto bands = analysis.bandMagnitudes (samples, n, numBands - kept, numBands);

    const int frames = bands->cols;
    auto result = std::make_shared<Block2d<float>> (frames, kept);
    for (int j = 0; j < kept; ++j)
    {
        // Reverses the band order: with 84 kept bands, column 0 reads row 83, the lowest band.
        const float* row = bands->getRow (kept - 1 - j);
        for (int t = 0; t < frames; ++t)
            result->at (t, j) = row[t];
    }

    // Zero stays zero under this mapping, and a magnitude of 0.99 becomes 2.
    if (logCompress)
        for (auto& v : result->data)
            v = (float) std::log10 (v * 100.0f + 1.0f);

    return result;
}
