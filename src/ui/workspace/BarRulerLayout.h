#pragma once

#include "models/BeatTimings.h"
#include "ui/workspace/TimelineMapping.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

class BeatsDataModel;

/** What the bar ruler draws for one paint, worked out without a display: the labels, bar lines,
    beat ticks and minor lines of the time ruler (minutes and seconds), the seconds ruler or the bar
    ruler, in the ruler's own coordinates, and the label state the lanes' line drawers follow.
*/
struct BarRulerMarks
{
    struct Label
    {
        juce::Rectangle<float> box;
        juce::String text;
        juce::Justification justification { juce::Justification::bottomLeft };
    };

    std::vector<Label> labels;
    std::vector<juce::Rectangle<float>> barLines; ///< in the bar line colour
    std::vector<juce::Rectangle<float>> beatTicks; ///< in the tick colour
    std::vector<juce::Rectangle<float>> minorLines; ///< bar-list entries that are not downbeats, in the line colour

    /** The first labelled bar (bar index of the grid or bar number of the list) and bars per label. */
    int firstLabelledBar = 0;
    int labelStep = 1;
};

/** The bar ruler's scales and labels. H is the ruler's height and s its split line: labels and
    lines sit in the lower zone from s down.
*/
class BarRulerLayout
{
public:
    /** Seconds between two labels of the minutes-and-seconds ruler: a power of ten, at least 1, that
        keeps labels at least 40 px apart; 0 when nothing can be drawn.
    */
    static double getTimeRulerStep (double visibleLength, double width);

    /** The same in powers of two for the seconds ruler. */
    static double getSecondsRulerStep (double visibleLength, double width);

    /** A time as minutes and two-digit seconds ("0:05", "12:40"), both truncated. */
    static juce::String formatMinutesSeconds (double seconds);

    /** Bars per label of a bar list whose average bar is barPixels wide: the power of two that puts
        labels at least 30 px apart (1 for bars that wide or wider).
    */
    static int getBarListLabelStep (double barPixels);

    /** Whether a range selection made on the ruler becomes the loop: more than 29 whole pixels wide
        and longer than 0.01 s.
    */
    static bool isSelectionLongEnoughForLoop (int pixelWidth, double seconds);

    static BarRulerMarks layoutTimeRuler (const TimelineMapping& mapping, int height, int splitLine);
    static BarRulerMarks layoutSecondsRuler (const TimelineMapping& mapping, int height, int splitLine);

    /** The bar ruler of an exact grid; bars in [highlightLo, highlightHi] get a 2 px line. */
    static BarRulerMarks layoutExactBars (const ExactBeatGrid& grid, const TimelineMapping& mapping, int height,
                                         int splitLine, int highlightLo, int highlightHi);

    /** The bar ruler of a bar list; the beats model gives each bar's beats. */
    static BarRulerMarks layoutBarList (const BeatTimings& timings, const BeatsDataModel& beats,
                                        const TimelineMapping& mapping, int height, int splitLine, int highlightLo,
                                        int highlightHi);
};
