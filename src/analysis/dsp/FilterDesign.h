#pragma once

#include <vector>

/** Modified Bessel function of the first kind, order zero, by its power series (at most 25 terms). */
double bessel_i0 (double x);

/** Kaiser window of odd length n with shape parameter beta; the centre value is 1. */
std::vector<double> kaiser_window (int n, double beta);

/** Linear-phase least-squares FIR design over two bands with unit weights.

    order must be even (the filter has order + 1 taps). edges are four band edges in units of half the
    sampling rate (0 … 1), amplitudes the desired gain at each edge; gain varies linearly inside a band.
*/
std::vector<double> fir_least_squares (int order, const double (&edges)[4], const double (&amplitudes)[4]);
