#pragma once

#include "analysis/dsp/Block2d.h"

#include <vector>

/** The matrix steps of the labelled segmentation's boundary search, kept apart from it so that the
    section analyses can share one set: a distance matrix over embedded frames (squared Euclidean
    only), the mutual-entry filter, the time-lag transform and the Gaussian row smoothing.
    Plain functions on the caller's buffers; safe on any thread.
*/
namespace segmentation_steps
{
/** The value in every entry of a distance matrix that is given no distance. */
constexpr float noDistance = 1e11f;

/** The n x n squared Euclidean distances of the n rows of features, `embedding` consecutive rows
    (ending at the row) joined into one vector. The diagonal holds noDistance; rows and columns
    0 .. embedding - 2 copy row `embedding`. Needs more rows than the embedding.
*/
void selfDistanceMatrix (const Block2d<float>& features, int embedding, Block2d<float>& out);

/** Zeroes both entries of every mirror pair of a square matrix that differ. */
void keepMutualEntries (Block2d<float>& matrix);

/** Rotates column i of a square matrix up by i places: new (j, i) = old ((j + i) mod n, i). */
void timeLagTransform (Block2d<float>& matrix);

/** Taps of a Gaussian of odd `length` whose outermost tap lies `spread` standard deviations from
    the centre, adding up to 1.
*/
std::vector<float> gaussianKernel (int length, float spread);

/** Filters every row of the block with the kernel, each row extended at both ends by half the
    kernel with its own values mirrored (the edge value appears twice). Rows must hold at least half
    the kernel.
*/
void convolveRowsMirrored (Block2d<float>& block, const std::vector<float>& taps);

/** Scales the values to 0 .. 1; values that are all equal become 0. */
void normalizeMinMax (float* values, int count);
} // namespace segmentation_steps
