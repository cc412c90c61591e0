/*
 * Picks the labelled bars once per construction: the view's two ends become bar indices, the
 * average bar length between them sets how many bars each label must span, and the step doubles
 * until it covers that. The first label is then aligned to the step. An early return leaves stop
 * at 0, so nothing is drawn.
 */
#include "ui/workspace/VisibleBarIterator.h"

#include "models/ExactBeatGrid.h"

#include <algorithm>
#include <cmath>

VisibleBarIterator::VisibleBarIterator (const ExactBeatGrid& grid, double visibleStart, double visibleEnd,
                                        double pixelsPerSecond, double width)
{
    if (visibleStart >= visibleEnd || width <= 0.0 || pixelsPerSecond <= 0.0)
        return;

    const auto numBarStarts = (int) grid.getNumBarLines();
    const auto numBars = (int) grid.getNumBars();
    const auto i = (int) grid.barIndexAt (visibleStart);
    const auto j = (int) grid.barIndexAt (visibleEnd);
    stop = std::min (numBarStarts, j + 1);

    const auto m = std::min (stop, numBars);
    auto averageBar = 0.0;

    if (i < m)
        averageBar = (grid.getBarLineTime ((size_t) m) - grid.getBarLineTime ((size_t) i)) / (double) (m - i);
    else
        averageBar = 4.0 * grid.getBeatPeriod ((size_t) i);

    auto wanted = (double) (stop - i) / std::max (width / minLabelSpacing, 1.0);
    const auto spacingLimit = averageBar > 0.0 ? minLabelSpacing / (averageBar * pixelsPerSecond) : 1.0;
    wanted = std::max (wanted, spacingLimit);

    if (wanted > 1.0)
        while (step < wanted && step < numBarStarts)
            step *= 2;

    // Steps back from i to the series 1, 1 + step, ..., so labels stay on the same bars while
    // scrolling: i = 7 with step 4 gives 7 - (6 % 4) = 5.
    first = i == 0 ? (step == 1 ? 0 : 1) : i - ((i - 1) % step);

    if (step != 1 || i >= stop)
        return;

    for (auto k = i; k < stop && k < numBars; ++k)
    {
        if (grid.getBeatPeriod ((size_t) k) * pixelsPerSecond >= minBeatTickSpacing)
        {
            beatTicks = true;
            break;
        }
    }
}
