/*
 * Validates a beat list once, on creation, so both look-ups can binary-search it without checking
 * its order again.
 */
#include "models/ExactBeatTimes.h"
#include "models/GridTolerance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

ExactBeatTimes::Ptr ExactBeatTimes::create (std::vector<double> times, size_t firstAnalysed, size_t endAnalysed)
{
    if (times.empty() || (uint64_t) times.size() >= (uint64_t (1) << 32))
        return {};

    if (firstAnalysed > endAnalysed || endAnalysed > times.size())
        return {};

    for (size_t i = 0; i < times.size(); ++i)
    {
        if (!std::isfinite (times[i]))
            return {};

        if (i > 0 && !(times[i] > times[i - 1]))
            return {};
    }

    // make_shared needs a public constructor; the private CreateKey type keeps code outside the
    // class from calling it directly.
    return std::make_shared<const ExactBeatTimes> (CreateKey {}, std::move (times), firstAnalysed, endAnalysed);
}

ExactBeatTimes::ExactBeatTimes (CreateKey, std::vector<double>&& t, size_t firstAnalysed, size_t endAnalysed)
    : times (std::move (t))
    , firstAnalysedIndex (firstAnalysed)
    , endAnalysedIndex (endAnalysed)
{
}

size_t ExactBeatTimes::beatIndexAt (double time) const noexcept
{
    // With beats at 1.0 and 2.0, time 1.9995 is searched as 2.0005, which passes both beats and
    // gives index 1.
    const auto after = std::upper_bound (times.begin(), times.end(), time + GridTolerance::onLine);
    return after == times.begin() ? 0 : (size_t) (after - times.begin()) - 1;
}

size_t ExactBeatTimes::nearestBeatIndex (double time) const noexcept
{
    if (times.empty())
        return 0;

    const auto a = (size_t) (std::lower_bound (times.begin(), times.end(), time) - times.begin());

    if (a == 0)
        return 0;

    if (a == times.size())
        return times.size() - 1;

    // Here times[a - 1] < time <= times[a], so neither distance is negative; 1.5 between beats 1.0
    // and 2.0 compares 0.5 with 0.5 and takes a.
    return time - times[a - 1] >= times[a] - time ? a : a - 1;
}
