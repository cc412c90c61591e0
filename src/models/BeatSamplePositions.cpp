/*
 * Converts exact beat times to whole sample positions at one rate, all or nothing: a single time
 * that cannot be converted discards the whole result.
 */
#include "models/BeatSamplePositions.h"

#include <cmath>

BeatSamplePositions::Ptr makeBeatSamplePositions (ExactBeatTimes::Ptr beatTimes, double sampleRate)
{
    if (beatTimes == nullptr || !(sampleRate > 0.0))
        return {};

    // 2^63: positions at or beyond it cannot be held, and llround would not report it.
    constexpr double limit = 9223372036854775808.0;

    auto result = std::make_shared<BeatSamplePositions>();
    result->sampleRate = sampleRate;
    result->positions.reserve (beatTimes->size());

    for (auto time : beatTimes->times)
    {
        const auto position = std::round (sampleRate * time);

        // Negated so that a NaN position, which compares false with everything, is refused too.
        if (!(std::abs (position) < limit))
            return {};

        result->positions.push_back ((int64_t) position);
    }

    result->beatTimes = std::move (beatTimes);
    return result;
}
