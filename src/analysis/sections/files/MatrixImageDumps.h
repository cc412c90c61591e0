#pragma once

#include "analysis/dsp/Block2d.h"

#include <cstdint>
#include <string>

// Inspection images of non-negative matrices (spectrograms, similarity and recurrence matrices):
// 8-bit grey, one image row per block row from the top. A value below 2^-16 (negative and NaN
// included) is black, 1 and above white, and the square root brightens the rest
// (grey = trunc(sqrt(min(v, 1)) × 255): 0.25 gives 127). Files are written through a temporary
// file; nothing is reported.

/** The grey level of one value. */
uint8_t matrixGreyLevel (float value);

/** An 8-bit greyscale PNG, cols wide and rows high. An empty block writes no file. */
void writeMatrixPng (const Block2d<float>& block, const std::string& path);

/** A binary PGM ("P5"), cols wide and rows high. */
void writeMatrixPgm (const char* path, const Block2d<float>& block);

/** A binary PGM of width × height doubles in memory order, each multiplied by 15 before the grey
    rule (so 1/15 and above is white). Returns true.
*/
bool writeDoublesPgm (const char* path, const double* values, int width, int height);
