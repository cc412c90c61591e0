/*
 * Lays out the states in two passes: the first numbers the blocks and finds the total, which the
 * second needs for its per-state tables.
 */
#include "analysis/beats/TempoStateSpace.h"

#include <cmath>

TempoStateSpace::TempoStateSpace (double minInterval, double maxInterval)
{
    const auto first = (int32_t) std::round (minInterval);
    const auto last = (int32_t) std::round (maxInterval);

    // A reversed range gives no intervals, so both loops are skipped and numStates stays 0.
    numIntervals = last >= first ? last - first + 1 : 0;
    intervals = xt::xtensor<int32_t, 1>::from_shape ({ (size_t) numIntervals });
    firstStates = xt::xtensor<int32_t, 1>::from_shape ({ (size_t) numIntervals });
    lastStates = xt::xtensor<int32_t, 1>::from_shape ({ (size_t) numIntervals });

    numStates = 0;
    for (int32_t b = 0; b < numIntervals; ++b)
    {
        intervals (b) = first + b;
        // Blocks follow each other without gaps: intervals 3 and 4 take states 0 to 2 and 3 to 6,
        // and state 4 sits at position 0.25.
        firstStates (b) = numStates;
        numStates += intervals (b);
        lastStates (b) = numStates - 1;
    }

    statePositions = xt::xtensor<double, 1>::from_shape ({ (size_t) numStates });
    stateIntervals = xt::xtensor<int32_t, 1>::from_shape ({ (size_t) numStates });

    for (int32_t b = 0; b < numIntervals; ++b)
    {
        const auto interval = intervals (b);
        const double step = 1.0 / interval;
        for (int32_t k = 0; k < interval; ++k)
        {
            statePositions (firstStates (b) + k) = k * step;
            stateIntervals (firstStates (b) + k) = interval;
        }
    }
}
