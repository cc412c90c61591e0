#pragma once

#include "analysis/dsp/Block2d.h"

#include <vector>

/** The building blocks of the beat-by-beat affinities of the Laplacian section analysis: nearest-
    neighbour recurrence, running medians and the weight that balances recurrence against the path
    of successive beats. Plain functions on the caller's buffers.
*/

/** The number of nearest neighbours that a rule gives for n beats and a diagonal width w: the rule
    itself when it is 0 or more, ceil (2 log2 n) + 1 for -2, 2 ceil (sqrt (n - 2w + 1)) for -1 (2 when
    n <= 2w + 1), 2 for any other negative rule; never more than n - 1 nor less than 0.
*/
int neighbourCount (int rule, int n, int diagonalWidth);

/** Running median of a row: output i is the value at position width / 2 of the sorted window of
    width values starting at padded position i, the row padded with width / 2 values in front and
    (width - 1) / 2 behind (padMode 1: the row mirrored with its edge values repeated; 0: zeros).
    A row shorter than its padding mirrors as far as it goes and repeats its outer value beyond.
    output may be input. A width below 2 copies the row.
*/
void medianFilter1d (const float* input, int length, int width, float* output, int padMode);

/** The k-nearest-neighbour affinity of a square distance matrix. Entries within width of the
    diagonal are first set to the largest distance (distances is changed), every row keeps the
    entries up to its k-th smallest (ties included), links within width of the diagonal are dropped,
    only links that both beats kept survive, and every kept distance e becomes exp (-e / sigma), with
    sigma the median k-th distance when bandwidth is -1, else bandwidth. Everything else is 0.
    Distances that are not numbers are never neighbours; with sigma 0 a distance of 0 weighs 1.
    k below 1 gives an all-zero affinity.
*/
void knnRecurrence (Block2d<float>& distances, int k, int width, float bandwidth, Block2d<float>& out);

/** The weight mu of the recurrence against the path that balances their degrees: with deg_R the
    row sums of R, deg_P(i) = path (i) + path (i - 1) and s = deg_P + deg_R, mu = (deg_P . s) / (s . s).
    0.5 when both have no degree at all.
*/
float computePathWeight (const Block2d<float>& recurrence, const std::vector<float>& path);

/** The value at position index of the sorted values (values not numbers sort last); values is reordered. */
float selectNth (std::vector<float>& values, size_t index);
