#pragma once

#include "analysis/dsp/ConstQAnalyzer.h"
#include "analysis/dsp/ConstQSpectrogramBase.h"

#include <iosfwd>

/** The constant-Q spectrogram of one signal: a Gaussian constant-Q filter bank (ConstQAnalyzer)
    for one parameter set, sampled every 2^hopExponent samples into an embedded band-by-frame
    matrix. Used by one thread at a time.
*/
class GaborConstQSpectrogram : public ConstQSpectrogramBase
{
public:
    /** A zero matrix of (band count) rows and (sampleCount >> hopExponent) columns. */
    GaborConstQSpectrogram (const ConstQParameters& parameters, int hopExponent, double sampleRate, int sampleCount);

    /** Analyses all samples and renders the matrix's columns (those past the analysed samples stay
        zero). Throws std::bad_alloc when memory runs out.
    */
    void compute (const std::vector<double>& samples, float shiftSemitones) override;

    bool isLogFrequency() const override { return true; }
    double getSampleRate() const override { return sampleRate; }
    int getBandsPerOctave() const override { return parameters.scale.getBandsPerOctave(); }
    int getNumBandsDividedBy12() const override { return getNumBands() / 12; }
    int getNumBands() const override { return analyzer.getNumBands(); }
    int getHop() const override { return hop; }
    int getBandExponent() const override { return bandExponent; }
    double getNyquistFrequency() const override { return sampleRate * 0.5; }
    double getMinimumFrequency() const override { return parameters.scale.getMinimumFrequency(); }
    double getTimeOrigin() const override { return 0.0; }
    const Block2d<float>& getMagnitudes() const override { return spectrogram; }

    /** Centre frequency of every band in Hz, in row order (highest first). */
    std::vector<float> bandFrequencies() const;

    const ConstQParameters& getParameters() const noexcept { return parameters; }

private:
    Block2d<float> spectrogram;
    ConstQParameters parameters;
    ConstQAnalyzer analyzer;
    ConstQCoefficients coefficients;
    double sampleRate = 0.0;
    int hopExponent = 0;
    int bandExponent = 0;
    int hop = 1;
};

/** Writes the band table to the stream: a title line, a header ("bin", "freq", "midi") and per
    band its row, its frequency in Hz with two decimals, its MIDI note relative to the scale's
    reference frequency and its note name relative to 440 Hz.
*/
void printFrequencyBands (const GaborConstQSpectrogram& spectrogram, std::ostream& out);

/** printFrequencyBands to standard output. */
void printFrequencyBands (const GaborConstQSpectrogram& spectrogram);
