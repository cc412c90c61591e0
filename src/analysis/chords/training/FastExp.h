#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

/** Array exponentials of the training package: each replaces values[0 .. count) by their exponentials.

    The approximations reduce x to r = x - n ln 2 and return P(r) 2^n. The floor-reduction members fit P on
    [0, ln 2), the nearest-reduction members on [-ln 2 / 2, ln 2 / 2]; the digit in a name is the degree
    of P. The `expSimd` members clamp x to [-708.3964185322641, 709.782712893384] and work on four values
    per step, so they rewrite ceil (count / 4) x 4 elements: size their arrays to that. The other members
    rewrite exactly `count` elements and need inputs inside that range themselves.
*/
using ExpFunction = void (*) (double* values, int count);

void expSimd5 (double* values, int count);
void expSimd7 (double* values, int count);
void expSimd9 (double* values, int count);
void expSimd11 (double* values, int count);

void expScalar5 (double* values, int count);
void expScalar7 (double* values, int count);
void expScalar9 (double* values, int count);
void expScalar11 (double* values, int count);
void expScalar13 (double* values, int count);

void expNearest5 (double* values, int count);
void expNearest7 (double* values, int count);
void expNearest9 (double* values, int count);
void expNearest11 (double* values, int count);
void expNearest13 (double* values, int count);

void expTaylor5 (double* values, int count);
void expTaylor7 (double* values, int count);
void expTaylor9 (double* values, int count);
void expTaylor11 (double* values, int count);
void expTaylor13 (double* values, int count);

/** Cephes-style rational approximation with nearest reduction. */
void expRational (double* values, int count);

/** The C library's exponential. */
void expExact (double* values, int count);

/** One entry of the speed and accuracy harness. */
struct ExpVariant
{
    ExpFunction function = nullptr; // nullptr ends a table
    double maxError = 0.0;          // largest relative error against the first entry
    double rmsError = 0.0;          // root mean square of the relative errors
    int32_t ticks = 0;              // processor clock ticks spent in the call
    std::vector<double> buffer;     // the entry's own copy of the input, then its results
};

/** Runs every entry (up to the end or the first without a function) over its own copy of the input and
    measures its relative errors against the first entry, the reference. */
void benchmarkExpVariants (std::vector<ExpVariant>& table, const double* input, int count);

/** One value per line (parsed as `atof` does); count receives the number of lines read. */
std::vector<double> readValues (std::FILE* stream, int& count);
