#pragma once

#include "analysis/dsp/Block2d.h"

#include <string>

/** Score matrices on disk: one tagged "blok" record of version 1 with element type 51 (64-bit
    doubles): the tag, a 16-bit version, the type byte, rows, columns and the columns again as
    32-bit integers, then the values row by row, all little-endian. The chord classifier dumps its
    scores in it and the chord HMM reads a transition matrix from it.
*/

/** Writes the block as a score-matrix file (created or truncated). No report on failure. */
void writeScoreMatrix (const std::string& path, const Block2d<double>& block);

/** Reads a score-matrix file into `block`. False when the file cannot be opened, its tag is not
    "blok", its sizes are negative or its values do not all fit in the file (the block is left
    as it was); throws std::runtime_error ("data in file is not same as for block!") when its
    elements are not doubles. The version is not checked. */
bool readScoreMatrix (const std::string& path, Block2d<double>& block);
