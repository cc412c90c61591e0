/*
 * Turns beat timings into x positions and alphas for a lane's grid lines. Both layouts emit a bar
 * line first and then the lines inside that bar, and both choose the thinning once, from the first
 * bar they lay out, so that it stays the same across the view. The exact grid is asked for the
 * time of each inner line, while the bar list knows only where its entries start and divides the
 * pixels between two of them evenly.
 */
#include "ui/workspace/BarLineLayout.h"

#include "models/BeatsDataModel.h"
#include "ui/workspace/VisibleBarIterator.h"

#include <algorithm>
#include <cmath>

SnappingValue BarLineLayout::getEffectiveResolution (SnappingValue resolution, SnappingValue defaultResolution,
                                                     bool showGrid)
{
    if (!showGrid)
        return SnappingValue::Bar;

    return resolution == SnappingValue::Auto ? defaultResolution : resolution;
}

std::vector<BarLineLayout::Line> BarLineLayout::layoutExactGrid (const ExactBeatGrid& grid,
                                                                 const BeatsDataModel& beats,
                                                                 SnappingValue resolution,
                                                                 const TimelineMapping& mapping)
{
    std::vector<Line> lines;

    if (resolution == SnappingValue::CurrentSetting)
        resolution = beats.resolveSnapping (resolution);
    else if (resolution == SnappingValue::DefaultBeat)
        resolution = SnappingValue::Beat;

    // e is a step in quarter notes; 0.25 * beatUnit * e converts it to beats of a bar's metre, so
    // e = 1 is one beat in 4/4 but two in 6/8.
    auto e = getSnapFraction (resolution);
    const auto p = mapping.getPixelsPerSecond();
    const auto end = mapping.getVisibleEnd();
    const VisibleBarIterator bars (grid, mapping.visibleStart, end, p, mapping.width);
    const auto numBars = (int) grid.getNumBars();
    const auto everyBar = bars.getStep() == 1;

    if (everyBar && e > 0.0 && bars.getStop() > 0)
    {
        // Coarsen the subdivision by powers of two on the first visible bar until its lines are
        // 12 px apart, but never beyond one line per bar.
        const auto bar = (size_t) std::clamp (bars.getFirst(), 0, numBars - 1);
        const auto& metre = grid.barInfos[bar];
        const auto beatPixels = grid.getBeatPeriod (bar) * p;

        // With 20 px per beat in 4/4 and e = 0.25 the lines would be 5 px apart; e doubles to 0.5
        // (10 px) and then to 1 (20 px), where it stops.
        while (beatPixels * 0.25 * metre.beatUnit * e < minLineSpacing && 0.25 * metre.beatUnit * e < metre.numerator)
            e *= 2.0;
    }

    const auto x = [&] (double t) { return (float) ((t - mapping.visibleStart) * p); };

    for (auto a = bars.getFirst(); a < bars.getStop() && grid.getBarLineTime ((size_t) a) < end; a = bars.next (a))
    {
        lines.push_back ({ x (grid.getBarLineTime ((size_t) a)), barAlpha });

        // The bar line at index numBars closes the last bar and has no bar of its own to
        // subdivide, so barInfos is not read for it.
        if (e <= 0.0 || !everyBar || a >= numBars)
            continue;

        const auto& metre = grid.barInfos[(size_t) a];
        const auto d = metre.beatUnit * e * 0.25;
        const auto g = (double) metre.firstBeatOffset + grid.getBeatsInBar ((size_t) a);

        // Starts at the first multiple of d strictly after the bar's own start, which already has
        // its bar line. A bar with offset 2 and two beats ends at g = 4, so d = 1 gives the single
        // position 3.
        for (auto k = std::floor (metre.firstBeatOffset / d) + 1.0; k * d < g; k += 1.0)
        {
            const auto position = k * d;
            const auto t = grid.timeAt ((size_t) a, position);

            if (t < mapping.visibleStart || t >= end)
                continue;

            // The tolerance lets a position that misses a whole beat only by rounding still count
            // as on the beat.
            const auto onBeat = d >= 1.0 || std::abs (position - std::round (position)) < 1.0e-9;
            lines.push_back ({ x (t), onBeat ? beatAlpha : subBeatAlpha });
        }
    }

    return lines;
}

std::vector<BarLineLayout::Line> BarLineLayout::layoutBarList (const BeatTimings& timings,
                                                               const BeatsDataModel& beats,
                                                               SnappingValue resolution, bool showGrid,
                                                               RulerLabels labels, const TimelineMapping& mapping)
{
    std::vector<Line> lines;
    const auto& list = timings.bars;
    const auto end = mapping.getVisibleEnd();

    if (labels.firstBar < 0 || (size_t) labels.firstBar >= list.size() ||
        (double) list[(size_t) labels.firstBar].time >= end || mapping.visibleLength <= 0.0)
        return lines;

    const auto stopIt = findBarAtTime (timings, end);
    const auto stop = stopIt == list.end() ? list.size() : (size_t) (stopIt - list.begin()) + 1;
    const auto first = (size_t) labels.firstBar;
    const auto offset = mapping.absoluteX (mapping.visibleStart);
    const auto x = [&] (size_t index) { return mapping.absoluteX ((double) list[index].time) - offset; };

    // The grid lines per bar of the first entry's metre and the thinning that keeps them 12 px apart.
    const auto signature = beats.getTimeSignatureAt (list[first].time);
    const auto barQuarters = signature.denominator > 0 ? 4.0 * signature.numerator / signature.denominator : 0.0;
    const auto halfNotes = resolution == SnappingValue::HalfNote;
    auto thinning = 1;

    if (showGrid && first + 1 < list.size())
    {
        const auto firstWidth = x (first + 1) - x (first);
        // The 0.0001 keeps the next bar line out of the count: a 4/4 bar gives floor(1.99995) + 1
        // = 2 half-note steps, not 3.
        auto n = halfNotes ? (int) std::floor ((barQuarters - 0.0001) * 0.5) + 1
                           : beats.getSnapStepsPerBar (signature.numerator, resolution);

        if (n > 1)
        {
            // A 100 px bar with 16 steps has 6.25 px per step, so thinning becomes 2 and n becomes
            // 8, at 12.5 px. From n = 3 or less one last doubling ends the loop, which also stops
            // it for a bar of zero width.
            while (firstWidth / n < minLineSpacing)
            {
                thinning *= 2;

                if (n <= 3)
                    break;

                n /= 2;
            }
        }
    }

    const auto subdivide = labels.step == 1 && (int) resolution > 1 && showGrid;
    // Starting at the step itself makes the first bar pass the modulo test; with step 4 the next
    // one drawn is the fifth.
    auto counter = labels.step;

    for (auto i = first; i < list.size() && i < stop && (double) list[i].time < end; ++i, ++counter)
    {
        if (labels.step != 0 && counter % labels.step != 0)
            continue;

        const auto xi = x (i);
        lines.push_back ({ (float) xi, barAlpha });

        // The last entry has no successor to measure a width against, so it gets a bar line only.
        if (!subdivide || i + 1 >= list.size())
            continue;

        const auto diff = x (i + 1) - xi;

        if (halfNotes)
        {
            auto index = 0;

            for (auto half = 2; half < barQuarters - 0.0001; half += 2, ++index)
                if (index % thinning == 0)
                    lines.push_back ({ (float) (xi + diff * half / barQuarters + 0.25), beatAlpha });

            continue;
        }

        // The metre is looked up for each bar, so bars after a signature change get their own
        // number of lines.
        const auto numerator = beats.getBeatsPerBarAt (list[i].time);
        const auto n = beats.getSnapStepsPerBar (numerator, resolution) / thinning;

        if (n <= 1)
            continue;

        // In 4/4 with n = 8, perBeat is 2, so k = 2, 4 and 6 get the beat alpha and the odd ones
        // the sub-beat alpha. With no more lines than beats, all count as beats.
        const auto perBeat = n / std::max (1, numerator);

        for (auto k = 1; k < n; ++k)
        {
            const auto onBeat = n <= numerator || (perBeat >= 1 && k % perBeat == 0);
            lines.push_back ({ (float) (xi + k * diff / n + 0.25), onBeat ? beatAlpha : subBeatAlpha });
        }
    }

    return lines;
}
