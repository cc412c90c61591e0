#pragma once

#include <vector>

/** Statistics over lists of floats shared by the section analyses and the beat tracker. */

/** The mean, summed in double precision; 0 for an empty list. */
float meanOf (const std::vector<float>& values);

/** The sum of squared differences from meanOf divided by n - 1; 0 for fewer than two values. */
double computeSampleVariance (const std::vector<float>& values);

/** Every value becomes (x - mean) / s, s being the square root of the sample variance. Values
    without spread (a constant list, or fewer than two values) all become 0.
*/
void standardize (std::vector<float>& values);

/** Maps the smallest value to 0 and the largest to 1. A list without spread becomes all 0. */
void normalizeMinMax (float* values, int count);
