#pragma once

class ExactBeatGrid;

/** Which bars of an exact grid the timeline labels: the bar ruler numbers them and the lanes draw
    their bar lines at them. Labelled bars are 1, 1 + step, 1 + 2 step ... (bar 0 only when every
    bar is labelled) with a power-of-two step that keeps labels at least 30 px apart and at most
    about width / 30 of them on screen. Bar indices count the grid's bar lines, the closing one
    included. A plain value computed once per paint.
*/
class VisibleBarIterator
{
public:
    /** Least pixels between two labelled bars. */
    static constexpr double minLabelSpacing = 30.0;

    /** Least pixels per beat for beat ticks (a quarter of the ruler's tick spacing of 45). */
    static constexpr double minBeatTickSpacing = 11.25;

    /** pixelsPerSecond is width / visible length (0 when that length is not positive). */
    VisibleBarIterator (const ExactBeatGrid& grid, double visibleStart, double visibleEnd, double pixelsPerSecond,
                        double width);

    /** The first labelled bar; bars that start left of the visible range may be included. */
    int getFirst() const noexcept { return first; }

    /** One past the last bar line that may be visible; 0 when nothing is drawn. */
    int getStop() const noexcept { return stop; }

    /** Bars per label, a power of two. */
    int getStep() const noexcept { return step; }

    /** True when every bar is labelled and some visible bar has beats at least 11.25 px apart. */
    bool wantsBeatTicks() const noexcept { return beatTicks; }

    /** The labelled bar after `bar`: bar 0 is followed by bar 1, any other by bar + step. */
    int next (int bar) const noexcept { return bar == 0 ? 1 : bar + step; }

private:
    int first = 0;
    int stop = 0;
    int step = 1;
    bool beatTicks = false;
};
