#pragma once

#include <cstddef>
#include <memory>
#include <vector>

/** Every beat time of a song in double precision, padded with extrapolated beats before the first
    and after the last analysed beat.

    Immutable once made: shared as `Ptr` and replaced whole. Several grids may share one object.
    Safe to read from any thread that holds a pointer.
*/
class ExactBeatTimes
{
    struct CreateKey
    {
        explicit CreateKey() = default;
    };

public:
    using Ptr = std::shared_ptr<const ExactBeatTimes>;

    /** Makes a beat list, or returns nothing unless the times are not empty, fewer than 2^32,
        all finite and strictly increasing, and first <= end <= number of times.
    */
    static Ptr create (std::vector<double> times, size_t firstAnalysedIndex, size_t endAnalysedIndex);

    ExactBeatTimes (CreateKey, std::vector<double>&& times, size_t firstAnalysed, size_t endAnalysed);

    size_t size() const noexcept { return times.size(); }
    double operator[] (size_t index) const noexcept { return times[index]; }

    /** Index of the last beat at or before the time, a time just short of a beat (GridTolerance)
        counting as on it; 0 before the first beat or for no beats.
    */
    size_t beatIndexAt (double time) const noexcept;

    /** Index of the beat nearest to the time; ties go to the later beat. */
    size_t nearestBeatIndex (double time) const noexcept;

    /** Seconds, strictly increasing and finite; may start below 0. */
    const std::vector<double> times;

    /** Index of the first beat that came from the analysis. */
    const size_t firstAnalysedIndex;

    /** One past the last beat that came from the analysis. */
    const size_t endAnalysedIndex;
};
