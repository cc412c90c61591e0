#pragma once

#include "models/ExactBeatTimes.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The exact beat times as sample positions, for the metronome on the audio side.

    Immutable once made; shared as `Ptr` and read on the audio thread without a lock.
*/
struct BeatSamplePositions
{
    using Ptr = std::shared_ptr<const BeatSamplePositions>;

    /** The sample rate of every grid the beats model holds. */
    static constexpr double standardSampleRate = 44100.0;

    /** The times the positions were made from. */
    ExactBeatTimes::Ptr beatTimes;

    double sampleRate = standardSampleRate;

    /** sampleRate * time of every beat, rounded to the nearest integer, halves away from zero. */
    std::vector<int64_t> positions;
};

/** Makes the positions of every beat, or nothing without times, with a rate that is not positive,
    or when a position would not fit in 64 bits.
*/
BeatSamplePositions::Ptr makeBeatSamplePositions (ExactBeatTimes::Ptr beatTimes, double sampleRate);
