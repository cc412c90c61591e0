/*
 * Splits a spectrogram into sustained and transient parts by comparing two median-smoothed copies
 * of it. The two output blocks double as working storage: they start as copies of the input, are
 * smoothed in place, become masks cell by cell and may finally be weighted by the input. The input
 * must therefore be a different object from either output, because the later steps still read it.
 */
#include "HarmonicPercussiveMasks.h"

#include "analysis/sections/RecurrenceAffinity.h"
#include "analysis/sections/files/TaggedFeatureFiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hpss_detail
{
// Frames are rows, so one bin's history is not contiguous: each column is gathered into a buffer,
// filtered in place and written back.
void medianAlongTime (Block2d<float>& block, int width)
{
    std::vector<float> column ((size_t) block.rows);
    for (int c = 0; c < block.cols; ++c)
    {
        for (int r = 0; r < block.rows; ++r)
            column[(size_t) r] = block.at (r, c);
        medianFilter1d (column.data(), block.rows, width, column.data(), 1);
        for (int r = 0; r < block.rows; ++r)
            block.at (r, c) = column[(size_t) r];
    }
}

void medianAlongFrequency (Block2d<float>& block, int width)
{
    for (int r = 0; r < block.rows; ++r)
        medianFilter1d (block.getRow (r), block.cols, width, block.getRow (r), 1);
}

void writeDebug (const std::string& folder, const char* name, const Block2d<float>& block)
{
    if (!folder.empty())
        writeBlockMatrixFile (folder + name, block);
}
} // namespace hpss_detail

bool computeHarmonicPercussiveMasks (const Block2d<float>& S, bool hardMasks, bool applyToInput, int harmonicWidth,
                                     int percussiveWidth, float harmonicMargin, float percussiveMargin,
                                     bool useSquareRoot, Block2d<float>& harmonicOut, Block2d<float>& percussiveOut,
                                     const std::string& debugFolder)
{
    using namespace hpss_detail;

    harmonicOut = S;
    percussiveOut = S;
    medianAlongTime (harmonicOut, harmonicWidth);
    medianAlongFrequency (percussiveOut, percussiveWidth);

    const bool withMargins = harmonicMargin != 1.0f || percussiveMargin != 1.0f;
    const double harmonicMargin2 = (double) harmonicMargin * harmonicMargin;
    const double percussiveMargin2 = (double) percussiveMargin * percussiveMargin;

    for (size_t i = 0; i < S.data.size(); ++i)
    {
        // Both medians are read before either cell is overwritten, since the masks replace them in
        // the same storage.
        const double h = harmonicOut.data[i], p = percussiveOut.data[i];
        if (hardMasks)
        {
            // A tie counts as harmonic, so a silent cell with h = p = 0 gives the masks 1 and 0.
            harmonicOut.data[i] = p <= h ? 1.0f : 0.0f;
            percussiveOut.data[i] = p <= h ? 0.0f : 1.0f;
        }
        else if (withMargins)
        {
            const bool audible = std::max (h, p) >= 1e-10;
            // With both margins at 2, h = 2 and p = 1 give about 4 / 8 = 0.5 and 1 / 17 = 0.06, so
            // these masks need not add up to one.
            harmonicOut.data[i] = audible ? (float) ((h * h + 5e-10) / (h * h + harmonicMargin2 * p * p + 1e-9)) : 0.0f;
            percussiveOut.data[i] =
                audible ? (float) ((p * p + 5e-10) / (p * p + percussiveMargin2 * h * h + 1e-9)) : 0.0f;
        }
        else
        {
            // Each numerator takes half of the 1e-9, so the masks add up to one apart from
            // rounding, and silence gives 0.5 for both.
            const double total = h * h + p * p + 1e-9;
            harmonicOut.data[i] = (float) ((h * h + 5e-10) / total);
            percussiveOut.data[i] = (float) ((p * p + 5e-10) / total);
        }
    }

    writeDebug (debugFolder, "/origPower.mat", S);
    writeDebug (debugFolder, "/harmMask.mat", harmonicOut);
    writeDebug (debugFolder, "/percMask.mat", percussiveOut);

    if (applyToInput)
    {
        for (size_t i = 0; i < S.data.size(); ++i)
        {
            const float weight = useSquareRoot ? std::sqrt (S.data[i]) : S.data[i];
            harmonicOut.data[i] *= weight;
            percussiveOut.data[i] *= weight;
        }
        writeDebug (debugFolder, "/harmMag.mat", harmonicOut);
        writeDebug (debugFolder, "/percMag.mat", percussiveOut);
    }
    return true;
}
