#pragma once

#include "analysis/dsp/Block2d.h"

#include <functional>
#include <memory>
#include <string>

class ConstQAnalyzer;
class ConstQCoefficients;

/** The harmonic constant-Q front end of the Laplacian section analysis.

    Frames x 252 magnitudes, one frame every hop (256 samples at 11025 Hz, 512 at other rates):
    column 0 is a low-pass band (what lies below C1, 32.7032 Hz: the octave of bands below it
    combined by their root sum of squares), columns 1 to 251 the bands of 36 per octave from C1 up
    (about 4 kHz at column 251), kept by the soft harmonic mask of a median-filter
    harmonic/percussive separation. Fewer columns when the rate leaves fewer bands below half of it.

    progress receives counter + 10 after the analysis, + 10 after rendering and + 20 after the
    separation (counter rises with each); a true answer stops the stage and an empty pointer is
    returned. Debug files go to debugFolder when it is not empty. Throws std::bad_alloc when
    memory runs out.
*/
std::shared_ptr<Block2d<float>> computeHarmonicCqt (const float* samples, int count, int sampleRate,
                                                    const std::string& debugFolder,
                                                    const std::function<bool (int)>& progress, int& counter);

/** The magnitudes of the analysed bands of coefficients on a grid of one column every hop samples
    (a power of two), floor (count / hop) columns, band-major in the analyser's order (highest band
    first); with transpose, frames x min (bandLimit, bands) with the lowest band first (bandLimit 0:
    all analysed bands).
*/
std::shared_ptr<Block2d<float>> renderBandMagnitudes (const ConstQAnalyzer& analysis,
                                                      const ConstQCoefficients& coefficients, int hop, int count,
                                                      bool transpose, int bandLimit);

/** x becomes 10 log10 (x^2 + 1e-10) over count values; with normalise the largest result is then
    subtracted from every value, so the maximum is 0 dB.
*/
void toDecibels (float* values, size_t count, bool normalise);

/** The hop of the section features at a sample rate: 256 samples at 11025 Hz, 512 otherwise. */
int sectionFeatureHop (int sampleRate);
