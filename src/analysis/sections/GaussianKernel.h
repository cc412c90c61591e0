#pragma once

#include "analysis/dsp/Block2d.h"

#include <vector>

/** A symmetric smoothing kernel whose taps follow a Gaussian and add up to 1.

    The caller sets `length` (odd in every use) and zeroes `taps` to that many values before
    build() fills them.
*/
struct GaussianKernel
{
    /** Fills the taps of a kernel whose length is already set; spread is the number of standard
        deviations at which the outermost tap lies from the centre. A kernel of length 1 is the
        single tap 1; a length below 1 leaves nothing to fill.
    */
    static void build (GaussianKernel& kernel, float spread);

    int length = 0;
    std::vector<float> taps;
};

/** Filters every row of the block with the kernel, in place. Each row is extended by half the kernel
    at both ends with its own values mirrored (the edge value appears twice); a row shorter than half
    the kernel mirrors as far as it goes and repeats its outermost value beyond that.
*/
void convolveRowsMirrored (Block2d<float>& block, const GaussianKernel& kernel);
