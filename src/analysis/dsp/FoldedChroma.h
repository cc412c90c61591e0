#pragma once

#include "analysis/dsp/Block2d.h"

class ConstQSpectrogramBase;

/** Twelve pitch-class rows folded from a constant-Q spectrogram (foldToChroma), one column per
    frame, with the range and the band thinning they were made with.
*/
struct FoldedChroma
{
    Block2d<float> values;
    double minimumHz = 0.0;
    double maximumHz = 0.0;
    int droppedPerSemitone = 0;
};

/** Sums the spectrogram's bands into pitch-class rows (row c = pitch class c, 0 = C).

    Counting bands from the lowest: the first bandsPerOctave / 24 + 1 bands belong to the pitch class
    of minimumHz, and each following group of bandsPerOctave / 12 bands to the next class. Every band
    has weight 1, or with gaussianWeights a Gaussian over pitch centred on centreMidi with a standard
    deviation of widthSemitones semitones, for the (MIDI of maximumHz - MIDI of minimumHz) x
    bandsPerOctave / 12 lowest bands only. With droppedPerSemitone above 0 (and more than two bands per
    semitone) that many bands of each semitone group, starting with the second band, get weight 0.
*/
void foldToChroma (FoldedChroma& out, const ConstQSpectrogramBase& spectrogram, double minimumHz, double maximumHz,
                   bool gaussianWeights, int centreMidi, int widthSemitones, int droppedPerSemitone);

/** With norm 2 divides every column of m by its Euclidean length when that exceeds threshold, and
    otherwise fills the column with 1 / sqrt (rows) (useUniform) or fillValue. Other norms leave m
    as it is.
*/
void normalizeColumns (Block2d<float>& m, int norm, float threshold, bool useUniform, float fillValue);
