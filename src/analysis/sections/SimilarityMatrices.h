#pragma once

#include "analysis/dsp/Block2d.h"
#include "analysis/sections/files/TaggedFeatureFiles.h"

/** Square matrices of distances between feature frames and the operations that post-process them,
    shared by both section analyses. Plain functions on the caller's buffers; safe on any thread.
*/

/** The value that stands in every entry of a distance matrix that is given no distance. */
constexpr float noDistance = 1e11f;

/** The n x n distance matrix of the n rows of features. embedding consecutive rows are joined
    into one vector (values below 1 count as 1); cosine selects cosineDissimilarity instead of the
    squared Euclidean distance. The diagonal and the first embedding - 1 rows and columns have no
    vectors of their own: the diagonal holds noDistance and those rows copy row `embedding`. With
    no more rows than the embedding every entry is noDistance.
*/
void selfDistanceMatrix (const Block2d<float>& features, int embedding, bool cosine, Block2d<float>& out);

/** 2 - cos(a, b), limited to 0 .. 2, so 1 for the same direction and 2 for orthogonal or opposite
    vectors. A vector of zeros has no direction: two of them give 1, one of them 2.
*/
float cosineDissimilarity (const float* a, const float* b, int count);

/** Square root of the sum of squares, in single precision. */
float vectorNorm (const float* values, int count);

/** Sum of the products, in single precision. */
float dotProduct (const float* a, const float* b, int count);

/** Rotates column i of a square matrix up by i places: new (j, i) = old ((j + i) mod n, i), so row j
    of a time-by-time matrix then holds every time's entry with the time j later (wrapping).
*/
void timeLagTransform (Block2d<float>& matrix);

/** The inverse of timeLagTransform: column t moves down by t places. */
void lagToRecurrence (Block2d<float>& matrix);

/** Zeroes both entries of every mirror pair of a square matrix that differ; equal pairs stay. */
void keepMutualEntries (Block2d<float>& matrix);

/** Divides every row by its Euclidean norm (single precision). A row of zeros, or one whose norm
    is not a finite number, is left as it is.
*/
void normalizeRows (float* data, int rows, int cols);
void normalizeRows (Block2d<float>& matrix);
void normalizeRows (RowMajorMatrixXf& matrix);

/** Sets every element to value. */
void fillBlock (Block2d<float>& block, float value);
