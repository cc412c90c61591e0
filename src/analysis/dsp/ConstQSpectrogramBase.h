#pragma once

#include "analysis/dsp/Block2d.h"

#include <vector>

/** A constant-Q spectrogram: a band-by-frame magnitude matrix of one signal, with its configuration.

    Row 0 of the matrix is the highest band and every row below lies one band step lower; column t
    is the time t x hop samples.
*/
class ConstQSpectrogramBase
{
public:
    virtual ~ConstQSpectrogramBase() = default;

    /** Analyses the samples and fills the matrix, moved up (shift above 0) or down by the whole
        number of bands nearest to shiftSemitones semitones; rows left without a band are zero.
    */
    virtual void compute (const std::vector<double>& samples, float shiftSemitones) = 0;

    /** True when the bands are spaced evenly in log frequency. */
    virtual bool isLogFrequency() const = 0;

    virtual double getSampleRate() const = 0;
    virtual int getBandsPerOctave() const = 0;

    /** The band count divided by 12 (integer division). */
    virtual int getNumBandsDividedBy12() const = 0;

    virtual int getNumBands() const = 0;

    /** Samples between columns. */
    virtual int getHop() const = 0;

    /** log2 of the bands per output row (0: one row per band). */
    virtual int getBandExponent() const = 0;

    /** Half the sample rate, in Hz. */
    virtual double getNyquistFrequency() const = 0;

    /** The lowest frequency asked of the band grid, as a fraction of the sample rate. */
    virtual double getMinimumFrequency() const = 0;

    /** Time of column 0, in seconds. */
    virtual double getTimeOrigin() const = 0;

    /** The band-by-frame magnitudes of the last compute. */
    virtual const Block2d<float>& getMagnitudes() const = 0;
};
