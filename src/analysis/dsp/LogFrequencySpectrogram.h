#pragma once

#include "analysis/dsp/Block2d.h"

#include <memory>

/** The magnitude spectrograms on a musical band grid that the beat network and the section
    features read: a constant-Q analysis (ConstQAnalyzer, overlap 0.7, maximum error 1e-5) with
    bandsPerOctave bands per octave aligned to referenceHz, from the band at or just below
    minimumHz up to half the sample rate, sampled every power-of-two hop.
*/

/** (int) 2^(int) log2 (n): the largest power of two not above n, for n >= 1; 0 for n < 1. */
int floorPowerOfTwo (int n);

/** Band-major magnitudes: one row per band from the highest (row 0) to the lowest, one column per
    frame; column t is the time t x h samples with h = floorPowerOfTwo (hop), and there are n / h
    columns. Throws std::invalid_argument for a hop below 1 or a sample rate that is not positive,
    std::bad_alloc when memory runs out.
*/
std::shared_ptr<Block2d<float>> computeLogFrequencyBands (const float* samples, int n, double sampleRate, int hop,
                                                          int bandsPerOctave, double referenceHz, double minimumHz);

/** Frame-major magnitudes: one row per frame, one column per band from the lowest upwards, keeping
    the maxBands lowest bands (all of them for maxBands 0). With logCompress every value v becomes
    log10 (100 v + 1). Throws like computeLogFrequencyBands.
*/
std::shared_ptr<Block2d<float>> logFrequencySpectrogram (const float* samples, int n, double sampleRate, int hop,
                                                         int bandsPerOctave, double referenceHz, double minimumHz,
                                                         int maxBands, bool logCompress);
