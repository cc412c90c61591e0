#include "models/BeatPeriod.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace beat_period_detail
{
std::vector<double> differencesOf (const double* times, size_t count)
{
    std::vector<double> differences (count - 1);

    for (size_t i = 0; i + 1 < count; ++i)
        differences[i] = times[i + 1] - times[i];

    return differences;
}

double medianInPlace (std::vector<double>& values)
{
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());

    if (values.size() % 2 == 1)
        return *middle;

    return (*std::max_element (values.begin(), middle) + *middle) * 0.5;
}
} // namespace beat_period_detail

double medianBeatInterval (const double* times, size_t count)
{
    if (times == nullptr || count < 2)
        return 0.0;

    auto differences = beat_period_detail::differencesOf (times, count);
    return beat_period_detail::medianInPlace (differences);
}

double steadyBeatPeriod (const double* times, size_t count)
{
    if (times == nullptr || count < 2)
        return 0.0;

    const auto differences = beat_period_detail::differencesOf (times, count);
    auto sorted = differences;
    const auto median = beat_period_detail::medianInPlace (sorted);

    if (!(median > 0.0))
        return median;

    const auto band = steadyPeriodBand * median;
    double sum = 0.0;
    size_t kept = 0;

    for (auto d : differences)
    {
        if (std::abs (d - median) <= band)
        {
            sum += d;
            ++kept;
        }
    }

    // The median itself always lies in the band, unless it is the mean of two middle differences
    // that both lie outside it (two tempi in equal shares): then the median is the reading.
    return kept > 0 ? sum / (double) kept : median;
}
