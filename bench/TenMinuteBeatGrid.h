#pragma once

#include "models/ExactBeatGrid.h"

#include <cmath>
#include <vector>

/** The exact beat grid of a 10-minute song for the benchmarks: 300 bars of 4/4 whose tempo drifts
    slightly around 120 BPM, with 16 extrapolated beats on either side.
*/
inline ExactBeatGrid::Ptr makeTenMinuteBeatGrid()
{
    constexpr int beatsPerBar = 4, numBars = 300, pad = 16;
    std::vector<double> times;
    double t = -pad * 0.5;

    for (int k = 0; k < numBars * beatsPerBar + 2 * pad + 1; ++k)
    {
        times.push_back (t);
        t += 0.5 + 0.004 * std::sin (k * 0.05);
    }

    std::vector<uint32_t> lines;

    for (int bar = 0; bar <= numBars; ++bar)
        lines.push_back ((uint32_t) (pad + bar * beatsPerBar));

    auto beatTimes = ExactBeatTimes::create (std::move (times), pad, pad + numBars * beatsPerBar);
    return ExactBeatGrid::create (std::move (beatTimes), std::move (lines),
                                  std::vector<BarInfo> (numBars, BarInfo { 4, 4, 0 }));
}
