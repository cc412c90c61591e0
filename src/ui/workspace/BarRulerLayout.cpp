/*
 * Computes the boxes, texts and lines of the ruler above the lanes without painting them. The two
 * time scales share one routine and differ in the base of their step and in their label format.
 * Bars come either from an exact grid, where VisibleBarIterator picks the labelled bars and beat
 * times are known, or from a bar list, where the label step is derived here from the average bar
 * width and beats are spaced evenly. Both bar layouts also return the first labelled bar and the
 * step.
 */
#include "ui/workspace/BarRulerLayout.h"

#include "models/BeatsDataModel.h"
#include "ui/workspace/VisibleBarIterator.h"

#include <algorithm>
#include <cmath>

namespace BarRulerLayoutDetail
{
// Labels of the time scales want at least 40 px: a fortieth of the width per label.
constexpr double labelWidthFraction = 0.025;

// Rounds the seconds that fill 40 px up to a power of base, never below 1 s. For 60 s across 800
// px that is 3 s, giving a step of 10 with base 10 and 4 with base 2. An unusable width or length
// returns 0, which layoutTimeScale takes as nothing to lay out.
double rulerStep (double visibleLength, double width, double base)
{
    if (width < 1.0 || !(visibleLength > 0.0) || !std::isfinite (visibleLength))
        return 0.0;

    const auto ratio = visibleLength / (labelWidthFraction * width);
    const auto n = std::ceil (std::log (ratio) / std::log (base));
    return std::pow (base, std::max (n, 0.0));
}

BarRulerMarks layoutTimeScale (const TimelineMapping& mapping, int height, int splitLine, double step,
                               bool minutesAndSeconds)
{
    BarRulerMarks marks;

    if (step <= 0.0 || !std::isfinite (step))
        return marks;

    const auto offset = mapping.absoluteX (mapping.visibleStart);
    const auto end = mapping.getVisibleEnd();
    const auto lineBottom = minutesAndSeconds ? height : height - 2;
    const auto s = (float) splitLine;

    // Starts at the mark at or before the left edge, so a label that begins outside the view still
    // shows its visible part. Multiplying k by the step avoids the drift of adding it up
    // repeatedly.
    for (auto k = std::floor (mapping.visibleStart / step); k * step < end; k += 1.0)
    {
        const auto t = k * step;
        const auto x = mapping.width >= 1.0 ? mapping.absoluteX (t) : 0.0;
        // Rounding happens before the offset is subtracted, so left itself is fractional whenever
        // the offset is.
        const auto left = (float) (std::rint (x) - offset);
        const auto right = (float) (std::rint (x + 40.0) - offset);

        BarRulerMarks::Label label;
        label.box = { left + 3.0f, s, right - left - 3.0f, (float) height - s };
        label.text = minutesAndSeconds ? BarRulerLayout::formatMinutesSeconds (t) : juce::String ((int) std::rint (t));
        label.justification = juce::Justification::centredLeft;
        marks.labels.push_back (std::move (label));
        marks.barLines.push_back ({ left, s + 2.0f, 1.0f, (float) lineBottom - (s + 2.0f) });
    }

    return marks;
}

// Both ends are included, and a negative lo means that no bar is highlighted.
bool isHighlighted (int bar, int lo, int hi) { return lo >= 0 && bar >= lo && bar <= hi; }

void addBar (BarRulerMarks& marks, int bar, float x, int height, int splitLine, bool highlighted)
{
    const auto s = (float) splitLine;
    BarRulerMarks::Label label;
    label.box = { x + 3.0f, s - 2.0f, 27.0f, (float) (height - splitLine - 3) };
    label.text = juce::String (bar);
    marks.labels.push_back (std::move (label));
    marks.barLines.push_back ({ x, s + 2.0f, highlighted ? 2.0f : 1.0f, (float) (height - splitLine - 2) });
}

float tickTop (int height, int splitLine) { return (float) (splitLine + (height - splitLine) / 2 + 2); }
} // namespace BarRulerLayoutDetail

double BarRulerLayout::getTimeRulerStep (double visibleLength, double width)
{
    return BarRulerLayoutDetail::rulerStep (visibleLength, width, 10.0);
}

double BarRulerLayout::getSecondsRulerStep (double visibleLength, double width)
{
    return BarRulerLayoutDetail::rulerStep (visibleLength, width, 2.0);
}

// Fractions are cut off, not rounded, and minutes do not roll over into hours: 125.9 s reads 2:05
// and 3725 s reads 62:05.
juce::String BarRulerLayout::formatMinutesSeconds (double seconds)
{
    const auto minutes = (int) (seconds / 60.0);
    const auto rest = (int) (seconds - 60.0 * minutes);
    return juce::String (minutes) + ":" + juce::String (rest).paddedLeft ('0', 2);
}

// Doubles the step until labels are at least minLabelSpacing apart. Bars a fifth of that wide need
// log2(5) = 2.32, rounded up to 3, so a label every 8 bars. The cap of 2^30 keeps the cast within
// int, and a width that is zero, negative or not a number gives 1.
int BarRulerLayout::getBarListLabelStep (double barPixels)
{
    if (!(barPixels > 0.0))
        return 1;

    const auto n = std::max (0.0, std::ceil (std::log2 (VisibleBarIterator::minLabelSpacing / barPixels)));
    return std::max (1, (int) std::min (std::pow (2.0, n), 1073741824.0));
}

bool BarRulerLayout::isSelectionLongEnoughForLoop (int pixelWidth, double seconds)
{
    return pixelWidth > 29 && seconds > 0.01;
}

BarRulerMarks BarRulerLayout::layoutTimeRuler (const TimelineMapping& mapping, int height, int splitLine)
{
    return BarRulerLayoutDetail::layoutTimeScale (mapping, height, splitLine,
                                                  getTimeRulerStep (mapping.visibleLength, mapping.width), true);
}

BarRulerMarks BarRulerLayout::layoutSecondsRuler (const TimelineMapping& mapping, int height, int splitLine)
{
    return BarRulerLayoutDetail::layoutTimeScale (mapping, height, splitLine,
                                                  getSecondsRulerStep (mapping.visibleLength, mapping.width), false);
}

BarRulerMarks BarRulerLayout::layoutExactBars (const ExactBeatGrid& grid, const TimelineMapping& mapping, int height,
                                               int splitLine, int highlightLo, int highlightHi)
{
    using namespace BarRulerLayoutDetail;
    BarRulerMarks marks;
    const auto p = mapping.getPixelsPerSecond();
    const auto end = mapping.getVisibleEnd();
    const VisibleBarIterator bars (grid, mapping.visibleStart, end, p, mapping.width);
    marks.firstLabelledBar = bars.getFirst();
    marks.labelStep = bars.getStep();

    const auto numBars = (int) grid.getNumBars();
    const auto& times = grid.getTimes();
    const auto yt = tickTop (height, splitLine);

    for (auto a = bars.getFirst(); a < bars.getStop() && grid.getBarLineTime ((size_t) a) < end; a = bars.next (a))
    {
        const auto x = (float) ((grid.getBarLineTime ((size_t) a) - mapping.visibleStart) * p);
        addBar (marks, a, x, height, splitLine, isHighlighted (a, highlightLo, highlightHi));

        if (!bars.wantsBeatTicks() || a >= numBars)
            continue;

        // The bar's first beat is skipped because the bar line stands there. Reading the entry at
        // a + 1 is why the closing bar line has to be left out above.
        for (auto beat = grid.barFirstBeat[(size_t) a] + 1; beat < grid.barFirstBeat[(size_t) a + 1]; ++beat)
        {
            const auto t = times[beat];

            if (t >= mapping.visibleStart && t < end)
                marks.beatTicks.push_back ({ (float) ((t - mapping.visibleStart) * p), yt, 1.0f, (float) height - yt });
        }
    }

    return marks;
}

BarRulerMarks BarRulerLayout::layoutBarList (const BeatTimings& timings, const BeatsDataModel& beats,
                                             const TimelineMapping& mapping, int height, int splitLine, int highlightLo,
                                             int highlightHi)
{
    using namespace BarRulerLayoutDetail;
    BarRulerMarks marks;
    const auto& list = timings.bars;

    if (list.empty() || mapping.width <= 0.0 || mapping.visibleLength <= 0.0)
        return marks;

    const auto end = mapping.getVisibleEnd();
    const auto lastIndex = list.size() - 1;
    auto first = (size_t) (findBarAtTime (timings, mapping.visibleStart) - list.begin());
    // last is the entry that ends the visible stretch, normally the first bar start after the
    // view, or the list's final entry when there is none.
    auto lastIt = findNextBarStart (list, findBarAtTime (timings, end));
    const auto last = lastIt == list.end() ? lastIndex : (size_t) (lastIt - list.begin());
    first = std::min (first, lastIndex);

    const auto& a = list[first];
    const auto& b = list[last];
    // Average length of the visible bars: bar 5 at 10 s and bar 9 at 18 s give 2 s. The fallback
    // of 1 s avoids dividing by zero when both ends carry the same bar number.
    const auto barSeconds = (first == last || b.bar == a.bar) ? 1.0 : ((double) b.time - a.time) / (b.bar - a.bar);
    const auto offset = mapping.absoluteX (mapping.visibleStart);
    const auto barPixels = mapping.absoluteX (mapping.visibleStart + barSeconds) - offset;
    const auto u = getBarListLabelStep (barPixels);

    // Steps back to a bar whose number is 1 plus a multiple of u, so labels stay on the same bars
    // while scrolling: with u = 4 a view starting in bar 7 begins at bar 5.
    while (first > 0 && (list[first].bar - 1) % u != 0)
        --first;

    marks.firstLabelledBar = list[first].bar;
    marks.labelStep = u;

    const auto x = [&] (size_t index) { return mapping.absoluteX ((double) list[index].time) - offset; };
    auto ticks = false;

    if (u == 1)
    {
        // One visible bar with enough room per beat turns the ticks on for the whole ruler, so
        // narrower bars get them too.
        for (auto i = first; i < lastIndex && (double) list[i].time < end && !ticks; ++i)
            if (list[i].beat == 1)
                ticks = (x (i + 1) - x (i)) / beats.getBeatsPerBarAt (list[i].time) >= VisibleBarIterator::minBeatTickSpacing;
    }

    const auto yt = tickTop (height, splitLine);

    for (auto i = first; i < last && (double) list[i].time < end;)
    {
        // Stopping at last gives the final step a right edge to measure to; last itself only
        // bounds the span and gets no mark in this loop.
        const auto next = std::min (i + (size_t) u, last);
        const auto xi = (float) x (i);

        if (list[i].beat == 1)
        {
            addBar (marks, list[i].bar, xi, height, splitLine, isHighlighted (list[i].bar, highlightLo, highlightHi));

            if (ticks)
            {
                const auto n = beats.getBeatsPerBarAt (list[i].time);
                const auto span = (float) x (next) - xi;

                // Only the bar's two ends are known, so ticks divide it evenly: 100 px with four
                // beats puts them at 25, 50 and 75.
                for (auto k = 1; k < n; ++k)
                    marks.beatTicks.push_back ({ xi + (float) k * span / (float) n, yt, 1.0f, (float) height - yt });
            }
        }
        else
        {
            // An entry that does not start on beat 1 gets an unnumbered line and no ticks.
            marks.minorLines.push_back ({ xi, (float) splitLine + 2.0f, 1.0f, (float) (height - 1 - splitLine - 2) });
        }

        i = next;
    }

    return marks;
}
