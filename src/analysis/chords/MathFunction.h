#pragma once

/** Small numeric routines over plain arrays of doubles shared by the analyses: peak marking, reversal, a
    direct-form recursive filter and selection-based medians. All are re-entrant; bad arguments are reported on the
    standard error stream.
*/
namespace math_function
{
/** flags[i] = 1 where v[i] rises strictly above its left neighbour and is not below its right one, else 0;
    the first and last flags are always 0, so of several equal peak values only the first is marked. */
bool markLocalMaxima (const double* v, char* flags, int n);

/** Reverses the n values in place; a null array or n of 0 is reported and changes nothing. */
void reverse (double* v, int n);

/** Direct-form recursive filter: y[k] = sum b[j] x[k-j] - sum_{j>=1} a[j] y[k-j], all divided by a[0]
    at the end when a[0] is not 1. Writes n outputs, or nothing (with a message) on bad arguments. */
void filter (const double* b, int nb, const double* a, int na, const double* x, int n, double* y);

/** Lomuto partition of v[lo..hi] around the value at pivotIndex; returns the pivot's final index. */
int partitionAround (double* v, int lo, int hi, int pivotIndex);

/** The k-th smallest value (k counted from 1) of v[lo..hi], reordering the range; minus infinity when the
    pass limit runs out before the rank is found. */
double quickSelect (double* v, int lo, int hi, int k, int passes);

/** Median of v[lo..hi] (the mean of the two middle values for an even count), reordering the range. */
double medianOfRange (double* v, int lo, int hi, int passes);
} // namespace math_function
