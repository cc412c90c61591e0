/*
 * Turns a block of samples into a band-by-frame magnitude matrix, optionally moved up or down by
 * whole bands, and prints the bands' frequencies. The constructor fixes the matrix size, and each
 * compute call refills the same coefficients and matrix, so a new call replaces the previous
 * result. Row 0 is the highest band, so moving up means moving towards row 0.
 */
#include "analysis/dsp/GaborConstQSpectrogram.h"

#include "analysis/chords/vocabulary/NoteNaming.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>

// The initialisers build on each other: the analyzer reads the parameters member, the coefficients
// need the analyzer's band count, and hop needs the clamped hopExponent. The member declarations
// must therefore keep this order.
GaborConstQSpectrogram::GaborConstQSpectrogram (const ConstQParameters& parametersToUse, int hopExponentToUse,
                                                double sampleRateToUse, int sampleCount)
    : parameters (parametersToUse)
    , analyzer (parameters)
    , coefficients (0, analyzer.getNumBands(), std::max (0, hopExponentToUse))
    , sampleRate (sampleRateToUse)
    , hopExponent (std::max (0, hopExponentToUse))
    , hop ((int) std::pow (2.0f, (float) hopExponent))
{
    // The shift drops an incomplete last hop: 1000 samples at exponent 8 give 3 columns.
    spectrogram.resize (analyzer.getNumBands(), std::max (0, sampleCount) >> hopExponent);
}

void GaborConstQSpectrogram::compute (const std::vector<double>& samples, float shiftSemitones)
{
    const std::vector<float> floats (samples.begin(), samples.end());
    analyzer.analyze (floats.data(), (int64_t) floats.size(), coefficients);

    const int rows = spectrogram.rows;
    const int64_t columns = spectrogram.cols;
    const size_t stride = (size_t) columns;
    // Kept fractional so that only the final band count is rounded: with 30 bands per octave, a
    // shift of 1 semitone is 2.5 bands and rounds to 3.
    const double bandsPerSemitone = getBandsPerOctave() / 12.0;
    float* matrix = spectrogram.data.data();

    if (shiftSemitones > 0.0f)
    {
        // Up by g bands: row r shows band r + g, and the g lowest rows have no band left.
        const int g = std::min (rows, (int) std::round (shiftSemitones * bandsPerSemitone));
        // The render below covers only rows - g rows, so without this fill the lowest rows would
        // keep values from an earlier call.
        std::fill (matrix + (size_t) (rows - g) * stride, matrix + (size_t) rows * stride, 0.0f);
        coefficients.renderMagnitudes (g, rows - g, hopExponent, matrix, columns, stride);
    }
    else if (shiftSemitones < 0.0f)
    {
        // Down by c bands: row c + r shows band r, and the c top rows stay empty.
        const int c = std::min (rows, (int) std::round (-shiftSemitones * bandsPerSemitone));
        std::fill (matrix, matrix + (size_t) c * stride, 0.0f);
        coefficients.renderMagnitudes (0, rows - c, hopExponent, matrix + (size_t) c * stride, columns, stride);
    }
    else
    {
        coefficients.renderMagnitudes (0, rows, hopExponent, matrix, columns, stride);
    }
}

std::vector<float> GaborConstQSpectrogram::bandFrequencies() const
{
    std::vector<float> frequencies ((size_t) getNumBands());
    for (int band = 0; band < getNumBands(); ++band)
        frequencies[(size_t) band] = (float) (analyzer.getBandFrequency (band) * sampleRate);
    return frequencies;
}

void printFrequencyBands (const GaborConstQSpectrogram& spectrogram, std::ostream& out)
{
    const auto frequencies = spectrogram.bandFrequencies();
    const double reference = spectrogram.getParameters().scale.getReferenceFrequency() * spectrogram.getSampleRate();

    out << "Frequency bands:" << std::endl;
    out << std::setw (5) << "bin" << std::setw (10) << "freq" << std::setw (5) << "midi" << std::endl;
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const double f = frequencies[i];
        // The reference frequency maps to 69 and an octave to 12, so with a reference of 440 Hz a
        // band at 220 Hz prints 57.
        const int midi = (int) std::round (12.0 * (std::log2 (f) - std::log2 (reference)) + 69.0);
        // The width applies to one field only and is set each time, while fixed and the precision
        // remain set on the caller's stream afterwards.
        out << std::setw (5) << i << std::setw (10) << std::fixed << std::setprecision (2) << f << std::setw (5) << midi
            << std::setw (6) << frequencyNoteName ((float) f, 440.0f) << std::endl;
    }
}

void printFrequencyBands (const GaborConstQSpectrogram& spectrogram)
{
    printFrequencyBands (spectrogram, std::cout);
}
