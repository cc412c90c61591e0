/*
 * Turns audio into a constant-Q magnitude block and passes it through harmonic/percussive
 * separation, returning the harmonic output. computeHarmonicCqt analyses the signal, has
 * renderBandMagnitudes lay the bands out as one row per frame, merges the bands below C1 into one
 * column, and runs the mask step. It reports progress between stages, and a true answer from the
 * callback ends the work with a null pointer. toDecibels is a separate in-place conversion that
 * this path does not use.
 */
#include "HarmonicConstQ.h"

#include "analysis/dsp/ConstQAnalyzer.h"
#include "analysis/sections/MfccFeatures.h"
#include "analysis/sections/files/TaggedFeatureFiles.h"
#include "stems/HarmonicPercussiveMasks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace harmonic_cqt_detail
{
constexpr int bandsPerOctave = 36;
constexpr int keptBands = 252;

bool report (const std::function<bool (int)>& progress, int& counter, int step)
{
    // The counter belongs to the caller and advances even without a callback. A true result asks
    // the caller to stop.
    counter += step;
    return progress != nullptr && progress (counter);
}

int log2Of (int hop)
{
    // Rounds down to a whole exponent: 512 gives 9, 700 also gives 9, and anything below 2 gives
    // 0.
    int exponent = 0;
    while ((1 << (exponent + 1)) <= hop)
        ++exponent;
    return exponent;
}
} // namespace harmonic_cqt_detail

int sectionFeatureHop (int sampleRate)
{
    return sampleRate == 11025 ? 256 : 512;
}

std::shared_ptr<Block2d<float>> renderBandMagnitudes (const ConstQAnalyzer& analysis,
                                                      const ConstQCoefficients& coefficients, int hop, int count,
                                                      bool transpose, int bandLimit)
{
    // The time step is a power of two, so a hop that is not one is effectively rounded down, and
    // the shift drops an incomplete last frame.
    const int exponent = harmonic_cqt_detail::log2Of (std::max (hop, 1));
    const int frames = std::max (count, 0) >> exponent;
    const int firstBand = coefficients.getFirstBand();
    const int bands = std::min (coefficients.getEndBand(), analysis.getNumBands()) - firstBand;

    auto bandMajor = std::make_shared<Block2d<float>> (std::max (bands, 0), frames);
    // An empty band range returns here with zero rows, whether or not transposing was asked for.
    if (bands <= 0)
        return bandMajor;
    coefficients.renderMagnitudes (firstBand, bands, exponent, bandMajor->data.data(), frames, (size_t) frames);
    if (!transpose)
        return bandMajor;

    const int kept = bandLimit > 0 ? std::min (bandLimit, bands) : bands;
    auto result = std::make_shared<Block2d<float>> (frames, kept);
    for (int c = 0; c < kept; ++c)
    {
        // Columns run through the bands in reverse, and bandLimit therefore keeps the bands with
        // the highest indices.
        const float* row = bandMajor->getRow (bands - 1 - c);
        for (int t = 0; t < frames; ++t)
            result->at (t, c) = row[t];
    }
    return result;
}

void toDecibels (float* values, size_t count, bool normalise)
{
    float top = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < count; ++i)
    {
        // The small offset keeps the logarithm finite: a value of 0 becomes -100 dB and a value of
        // 1 becomes 0 dB.
        const float squared = values[i] * values[i];
        values[i] = (float) (10.0 * std::log10 ((double) squared + 1e-10));
        top = std::max (top, values[i]);
    }

    // Subtracting the maximum puts the loudest value at 0 dB: inputs 10 and 1 give 20 and 0, then
    // 0 and -20.
    if (normalise && count > 0)
        for (size_t i = 0; i < count; ++i)
            values[i] -= top;
}

std::shared_ptr<Block2d<float>> computeHarmonicCqt (const float* samples, int count, int sampleRate,
                                                    const std::string& debugFolder,
                                                    const std::function<bool (int)>& progress, int& counter)
{
    using namespace harmonic_cqt_detail;

    const double lowest = midiToHz (24, 440.0);
    const int hop = sectionFeatureHop (sampleRate);

    // The analysis starts an octave below C1: those bands together make the low-pass band.
    const ConstQAnalyzer analyzer (ConstQParameters (
        LogFrequencyScale (bandsPerOctave, lowest * 0.5 / sampleRate, 440.0 / sampleRate), 0.7, 1e-5));
    const int numBands = analyzer.getNumBands();
    int belowC1 = 0;
    // The threshold lies half a band below C1, so rounding in the band frequencies cannot push C1
    // itself into the low-pass group.
    for (int band = 0; band < numBands; ++band)
        if (analyzer.getBandFrequency (band) * sampleRate < lowest * std::exp2 (-0.5 / bandsPerOctave))
            ++belowC1;
    // One of the 252 columns is reserved for the low-pass band, hence the - 1. A low sample rate
    // may offer fewer bands, and the block is then narrower.
    const int analysed = std::min (numBands, belowC1 + keptBands - 1);

    ConstQCoefficients coefficients (numBands - analysed, numBands, log2Of (hop));
    analyzer.analyze (samples, std::max (count, 0), coefficients);

    if (report (progress, counter, 10))
        return {};

    const auto bands = renderBandMagnitudes (analyzer, coefficients, hop, count, true, 0);
    const int columns = 1 + analysed - belowC1;
    Block2d<float> power (bands->rows, columns);
    for (int t = 0; t < bands->rows; ++t)
    {
        const float* row = bands->getRow (t);
        double lowPass = 0.0;
        // Energies are added and the root taken afterwards, so column 0 is a magnitude like the
        // columns beside it.
        for (int c = 0; c < belowC1; ++c)
            lowPass += (double) row[c] * row[c];
        float* out = power.getRow (t);
        out[0] = (float) std::sqrt (lowPass);
        std::copy (row + belowC1, row + analysed, out + 1);
    }

    if (!debugFolder.empty())
        writeBlockMatrixFile (debugFolder + "/power.mat", power);

    if (report (progress, counter, 10))
        return {};

    // The block is allocated first because the mask step writes through the reference; its
    // percussive counterpart is discarded on return.
    auto harmonic = std::make_shared<Block2d<float>>();
    Block2d<float> percussive;
    computeHarmonicPercussiveMasks (power, false, true, 9, 41, 8.0f, 1.0f, false, *harmonic, percussive, debugFolder);

    // A stop request at this point still discards the finished result, so a null pointer
    // consistently means cancelled.
    if (report (progress, counter, 20))
        return {};
    return harmonic;
}
