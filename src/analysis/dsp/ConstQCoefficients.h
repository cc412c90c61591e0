#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

/** The complex coefficients of a constant-Q analysis (ConstQAnalyzer::analyze), sampled for every
    analysed band at one power-of-two time step: frame f of a band is its coefficient at sample
    f x 2^timeStepExponent.

    Only a range of bands may be analysed ([firstBand, endBand), band 0 being the highest); the
    others read as zero.
*/
class ConstQCoefficients
{
public:
    /** An empty set for the given bands and time step. */
    ConstQCoefficients (int firstBand, int endBand, int timeStepExponent);

    int getFirstBand() const noexcept { return firstBand; }
    int getEndBand() const noexcept { return endBand; }
    int getTimeStepExponent() const noexcept { return timeStepExponent; }

    /** Frames per band (frame f at sample f x 2^timeStepExponent, covering the analysed samples). */
    int64_t getNumFrames() const noexcept { return numFrames; }

    bool hasBand (int band) const noexcept { return band >= firstBand && band < endBand; }

    /** The frames of an analysed band. */
    const std::complex<float>* getBand (int band) const noexcept;
    std::complex<float>* getBand (int band) noexcept;

    /** Sizes the store for the frames of sampleCount samples, all zero. */
    void prepare (int64_t sampleCount);

    /** Coefficient magnitudes on a grid: row r is band firstRow + r, column c the time
        c x 2^gridStepExponent samples (gridStepExponent not below this set's step). Rows of bands
        that were not analysed and columns past the analysed frames are written as zero.
    */
    void renderMagnitudes (int firstRow, int numRows, int gridStepExponent, float* out, int64_t numColumns,
                           size_t rowStride) const;

private:
    int firstBand = 0, endBand = 0, timeStepExponent = 0;
    int64_t numFrames = 0;
    std::vector<std::vector<std::complex<float>>> bands;
};
