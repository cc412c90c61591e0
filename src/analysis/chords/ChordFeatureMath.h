#pragma once

#include <optional>
#include <string>
#include <vector>

/** The vector routines of the chord features: windows and band weights over semitones, the
    weighted sums that turn constant-Q bins into semitones, background removal, compression and
    normalisation. Plain functions on caller-owned vectors, safe on any thread.
*/

/** The MIDI note of a frequency as the chord features round it: 12 (log2 f - 8.78136) + 69 to the
    nearest whole number, in single precision. C1 (32.7032 Hz) gives 24, C8 gives 108.
*/
int chordFeatureMidi (float hz);

/** A Hamming window of n points scaled so that its points sum to 1; a single point is 1. */
std::vector<float> hammingWindow (int n);

/** exp (-(m - centre)^2 / (2 width^2)) for every MIDI note m from firstMidi up to, not including,
    endMidi.
*/
std::vector<float> gaussianBandWeights (int centre, int width, int firstMidi, int endMidi);

/** endMidi - firstMidi zeros with ones for the notes from `from` up to, not including, `to`. */
std::vector<float> bandMask (int from, int to, int firstMidi, int endMidi);

/** The semitone weights of each of numBands sub-bands over [firstMidi, endMidi): all 1 for one band,
    otherwise Gaussians of a common width centred evenly between MIDI 24 and 96.
*/
std::vector<std::vector<float>> chordBandWeights (int numBands, int firstMidi, int endMidi);

/** The convolution of x with the kernel, cut to x's length and centred (the kernel's middle lands
    on each value); the half-kernel at either end repeats the nearest full value. A vector shorter
    than the kernel gives zeros.
*/
std::vector<float> sameConvolution (const std::vector<float>& x, const std::vector<float>& kernel);

/** Each value v becomes log10 (1 + gamma v). */
void logCompress (std::vector<float>& values, double gamma);

/** Normalises n values in place by type: 0 leaves them, 1 divides by the sum of magnitudes, 2 by the
    Euclidean length, 3 maps the smallest to 0 and the largest to 1, 4 divides by the larger of
    |smallest| and largest after subtracting the smallest; any other type zeroes them. A norm not
    above threshold sets every value to the fill: 1/n (type 1) or 1/sqrt n (type 2) with
    uniformFallback, else fallbackValue; 0 for types 3 and 4.
*/
void normalizeVector (float* values, int n, int type, float threshold, bool uniformFallback, float fallbackValue);

/** The weighted sums of constant-Q bins that make one semitone spectrum: at most maxValues values,
    the first centred on the first bin read with the upper half of the kernel, every further one a
    full kernel of k bins further on. Bins are read from the last entry of the column towards the
    first (fromLastRow) or from the first onwards; values stop early where a window would leave the
    column. With a threshold, every sum not above it becomes 1e-13.
*/
void sumSemitoneBins (const std::vector<float>& column, bool fromLastRow, int maxValues, int k,
                      const std::vector<float>& kernel, std::optional<float> threshold, std::vector<float>& out);

/** Removes a smoothed background from x in place: with mean and variance from the kernel, a value at
    or below its mean becomes 0 and one above it its excess (divided by the local deviation with
    divideByDeviation); where the mean or variance is below its floor the value becomes fillValue.
*/
void subtractBackground (std::vector<float>& x, const std::vector<float>& kernel, bool divideByDeviation,
                         float meanFloor, float varianceFloor, float fillValue);

/** The part of a path after its last "/" (or, without one, after its last backslash), cut before its
    last "." with stripExtension.
*/
std::string baseNameOf (const std::string& path, bool stripExtension);
