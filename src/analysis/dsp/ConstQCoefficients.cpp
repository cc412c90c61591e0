/*
 * Keeps one vector of complex frames per analysed band and turns them into magnitude rows.
 * prepare() must run before frames are written through getBand(), since it sets the shared frame
 * count and clears the bands; renderMagnitudes() then only reads.
 */
#include "analysis/dsp/ConstQCoefficients.h"

#include <juce_core/juce_core.h>

#include <algorithm>

// endBand and bands are built from firstBand, so the members' declaration order matters; an end
// below the start gives no bands.
ConstQCoefficients::ConstQCoefficients (int first, int end, int stepExponent)
    : firstBand (std::max (0, first))
    , endBand (std::max (firstBand, end))
    , timeStepExponent (std::max (0, stepExponent))
    , bands ((size_t) (endBand - firstBand))
{
}

const std::complex<float>* ConstQCoefficients::getBand (int band) const noexcept
{
    jassert (hasBand (band));
    return bands[(size_t) (band - firstBand)].data();
}

std::complex<float>* ConstQCoefficients::getBand (int band) noexcept
{
    jassert (hasBand (band));
    return bands[(size_t) (band - firstBand)].data();
}

void ConstQCoefficients::prepare (int64_t sampleCount)
{
    const int64_t step = (int64_t) 1 << timeStepExponent;
    // Rounds up so that a last partial step still gets a frame: 1000 samples at step 256 give 4.
    numFrames = sampleCount > 0 ? (sampleCount + step - 1) / step : 0;
    for (auto& band : bands)
        band.assign ((size_t) numFrames, {});
}

void ConstQCoefficients::renderMagnitudes (int firstRow, int numRows, int gridStepExponent, float* out,
                                           int64_t numColumns, size_t rowStride) const
{
    jassert (gridStepExponent >= timeStepExponent);
    const int shift = std::max (0, gridStepExponent - timeStepExponent);

    for (int r = 0; r < numRows; ++r)
    {
        float* row = out + (size_t) r * rowStride;
        const int band = firstRow + r;
        if (!hasBand (band))
        {
            std::fill (row, row + numColumns, 0.0f);
            continue;
        }

        const auto& frames = bands[(size_t) (band - firstBand)];
        for (int64_t c = 0; c < numColumns; ++c)
        {
            // Picks single frames without averaging: with shift 2, column 3 shows frame 12.
            const int64_t frame = c << shift;
            row[c] = frame < numFrames ? std::abs (frames[(size_t) frame]) : 0.0f;
        }
    }
}
