#pragma once

#include "models/BeatTimings.h"
#include "models/SnappingValue.h"
#include "ui/workspace/TimelineMapping.h"

#include <vector>

class BeatsDataModel;

/** The vertical grid lines a lane draws behind its content, worked out without a display: bar
    lines at the bars the ruler labels and, when every bar is labelled, beat and sub-beat lines at
    the lane's resolution, thinned so that lines stay at least 12 px apart (never beyond one line
    per bar).
*/
class BarLineLayout
{
public:
    /** Least pixels between two grid lines inside a bar. */
    static constexpr double minLineSpacing = 12.0;

    /** Alphas of the three kinds of line. */
    static constexpr float barAlpha = 1.0f;
    static constexpr float beatAlpha = 0.9f;
    static constexpr float subBeatAlpha = 0.5f;

    struct Line
    {
        float x = 0.0f;
        float alpha = barAlpha;
    };

    /** The bar ruler's labelling of a bar list (first labelled bar number and bars per label); a
        lane without a ruler draws every bar line (step 0).
    */
    struct RulerLabels
    {
        int firstBar = 0;
        int step = 0;
    };

    /** The resolution a lane draws at: Bar while the grid is hidden, the lane's default in place of
        Auto.
    */
    static SnappingValue getEffectiveResolution (SnappingValue resolution, SnappingValue defaultResolution,
                                                 bool showGrid);

    /** Lines of an exact grid; x counted from the lane's left edge. */
    static std::vector<Line> layoutExactGrid (const ExactBeatGrid& grid, const BeatsDataModel& beats,
                                              SnappingValue resolution, const TimelineMapping& mapping);

    /** Lines of a bar list. */
    static std::vector<Line> layoutBarList (const BeatTimings& timings, const BeatsDataModel& beats,
                                            SnappingValue resolution, bool showGrid, RulerLabels labels,
                                            const TimelineMapping& mapping);
};
