#include "VectorStatistics.h"

#include "analysis/chords/VrdnKeyFromChords.h"

#include <algorithm>
#include <cmath>

float meanOf (const std::vector<float>& values)
{
    return vectorMean (values.data(), (int) values.size());
}

double computeSampleVariance (const std::vector<float>& values)
{
    return sampleVariance (values.data(), (int) values.size(), meanOf (values));
}

void standardize (std::vector<float>& values)
{
    // The key estimate's standardisation lets a list without spread become not-a-number, which its
    // scores rely on; here such a list has no deviations from its mean at all.
    if (!(computeSampleVariance (values) > 0.0))
    {
        std::fill (values.begin(), values.end(), 0.0f);
        return;
    }

    standardiseVector (values.data(), (int) values.size());
}

void normalizeMinMax (float* values, int count)
{
    if (count < 1)
        return;

    const auto [lo, hi] = std::minmax_element (values, values + count);
    const float low = *lo;
    const float range = *hi - low;
    if (!(range > 0.0f) || !std::isfinite (range))
    {
        std::fill (values, values + count, 0.0f);
        return;
    }

    const double scale = 1.0 / (double) range;
    for (int i = 0; i < count; ++i)
        values[i] = (float) ((values[i] - low) * scale);
}
