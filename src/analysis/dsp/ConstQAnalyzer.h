#pragma once

#include "analysis/dsp/ConstQCoefficients.h"
#include "analysis/dsp/LogFrequencyScale.h"

#include <cstdint>
#include <functional>

/** The settings of a constant-Q analysis: its band grid, how wide each band is and how closely the
    block-wise computation must follow the exact filter bank.
*/
struct ConstQParameters
{
    explicit ConstQParameters (const LogFrequencyScale& scaleToUse, double overlapToUse = 0.7,
                               double maxErrorToUse = 1e-5)
        : scale (scaleToUse)
        , overlap (overlapToUse)
        , maxError (maxErrorToUse)
    {
    }

    LogFrequencyScale scale;

    /** Standard deviation of each band's Gaussian, in band steps: 0.7 lets neighbouring bands
        overlap so that their responses add up to an almost flat total.
    */
    double overlap = 0.7;

    /** Filter responses are cut off, and blocks overlap, where a response has fallen to this
        fraction of its peak.
    */
    double maxError = 1e-5;
};

/** A constant-Q filter bank on the project's FFT: one Gaussian bandpass filter per band of the
    scale, Gaussian in log frequency (so every band has the same shape and the same Q), analytic
    (positive frequencies only) and scaled so that a sine of amplitude A at a band's centre gives
    coefficients of magnitude A in that band. Just below half the sample rate all responses roll
    off smoothly to zero, so that the bands near it stay short in time as well.

    analyze() filters the whole signal block by block: each block is transformed once, and every
    band takes its part of the spectrum, folded onto the coefficient time grid, through one short
    inverse transform. Blocks overlap by the filters' time support, so the result is that of the
    filter bank applied to the whole signal (zero before and after it), within maxError.

    An analyzer is immutable; one may serve several threads, each with its own coefficient set.
*/
class ConstQAnalyzer
{
public:
    explicit ConstQAnalyzer (const ConstQParameters& parameters);

    const ConstQParameters& getParameters() const noexcept { return parameters; }

    /** Number of bandpass bands (band 0 the highest). */
    int getNumBands() const noexcept { return parameters.scale.getNumBands(); }

    /** Centre frequency of a band as a fraction of the sample rate. */
    double getBandFrequency (int band) const noexcept { return parameters.scale.getBandFrequency (band); }

    /** The gain of a band's filter at a frequency (a fraction of the sample rate, 0 .. 0.5). */
    double getBandResponse (int band, double frequency) const noexcept;

    /** Samples on either side of a time that the band's coefficient at that time depends on. */
    double getTimeSupport (int band) const noexcept;

    /** Analyses count samples (time origin 0) into the coefficient set, whose band range and time
        step say what to compute. Samples that are no number or infinite count as zero.
        shouldStop, when given, is asked between blocks; the analysis then ends early and returns
        false. Throws std::bad_alloc when memory runs out.
    */
    bool analyze (const float* samples, int64_t count, ConstQCoefficients& coefficients,
                  const std::function<bool()>& shouldStop = {}) const;

private:
    ConstQParameters parameters;
    double octaveSigma = 0.0;   // standard deviation of a band's Gaussian, in octaves
    double octaveReach = 0.0;   // a band's frequency support reaches this many octaves either side
    double supportCycles = 0.0; // one-sided time support in periods of the band's centre frequency
    double rollOffCentre = 0.5, rollOffWidth = 0.0, rollOffStart = 0.5; // the roll-off below half the rate
    double rollOffSupport = 0.0; // samples by which the roll-off lengthens the bands it reaches
};
