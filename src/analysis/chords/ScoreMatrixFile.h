#pragma once

#include "analysis/dsp/Block2d.h"

#include <string>
#include <vector>

// Score matrices of the chord classifiers (frames × labels, float64) as ".scoremat" files: a
// tagged "blok" record with element type 51. The same record carries a transition matrix for the
// chord HMM.

/** Writes the matrix through a temporary file; creates no folders and reports nothing (a path
    that cannot be written gives no file).
*/
void writeScoreMatrix (const std::string& path, const Block2d<double>& matrix);

/** Reads a score matrix into the block, which is assigned only when the whole record was read.
    False for a missing file, another tag, or a record that ends early or stores sizes its file
    cannot hold (reported on std::cerr). Throws std::runtime_error "data in file is not same as for
    block!" when the elements are not float64.
*/
bool readScoreMatrix (const std::string& path, Block2d<double>& matrix);

/** Writes rows of scores to basePath + ".scoremat" as a rows × (length of the first row) matrix;
    longer rows are cut to that length and shorter ones padded with 0.
*/
void writeScoreMatFile (const std::string& basePath, const std::vector<std::vector<double>>& rows);

/** The frames at which the label differs from the frame before (the first frame always), followed
    by the last frame's index. Empty for no frames.
*/
std::vector<int> labelChangeIndices (const std::vector<int>& frameLabels);

/** Each frame index times the period, in seconds. */
std::vector<double> frameIndicesToTimes (const std::vector<int>& frameIndices, double period);

/** One block row per input row, as many columns as the first row has (shorter rows padded with 0). */
Block2d<double> toScoreBlock (const std::vector<std::vector<double>>& rows);
