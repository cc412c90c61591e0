/*
 * Computes the rectangles of the work area by cutting rows off the top of two parallel columns,
 * one for headers and one for lanes. The bar ruler comes first, then the shown lanes in rowOrder,
 * then the reference lanes; the scrollbar is cut from the bottom of what is left, and the main
 * view gets the rest. Nothing is kept between calls.
 */
#include "ui/workspace/WorkAreaLayout.h"

#include <cmath>

// The note lane falls to the default and yields 0, because its height depends on its text.
int WorkAreaLayout::getBaseRowHeight (int kind) noexcept
{
    switch (kind)
    {
        case timeSignatureLane: return 25;
        case sectionLane: return 30;
        case subSectionLane: return 25;
        case chordLane: return 40;
        case controllerLane: return 25;
        case lyricLane: return 40;
        default: return 0;
    }
}

int WorkAreaLayout::scaled (int height, float scale) noexcept
{
    return juce::roundToInt ((float) height * scale);
}

// Each line is cut to whole pixels before multiplying, and the 8 pixels are not scaled. Three
// lines at scale 1.3 give 3 x 20 + 8 = 68.
int WorkAreaLayout::getNoteLaneHeight (int numTextLines, float scale) noexcept
{
    return numTextLines * (int) (16.0f * scale) + 8;
}

WorkAreaLayout WorkAreaLayout::compute (const Input& input)
{
    WorkAreaLayout layout;

    auto area = input.bounds.reduced (1);
    layout.headerColumn = area.removeFromLeft (juce::jmin (maxHeaderWidth, input.bounds.getWidth()));
    layout.laneColumn = area;

    layout.overlay = layout.laneColumn.withTrimmedBottom (juce::jmin (input.bounds.getHeight(), scrollbarHeight));

    auto headers = layout.headerColumn;
    auto lanes = layout.laneColumn;

    // Shortens both columns by the same height, so a header stays level with its lane. The order
    // of the calls is the order of the rows.
    const auto takeRow = [&headers, &lanes] (int height) {
        Row row;
        row.header = headers.removeFromTop (juce::jmin (headers.getHeight(), height));
        row.lane = lanes.removeFromTop (juce::jmin (lanes.getHeight(), height));
        return row;
    };

    if (input.barRulerShown)
        layout.barRuler = takeRow (scaled (barRulerRowHeight, input.scale));

    for (const auto kind : rowOrder)
        if (input.laneShown[(size_t) kind])
            layout.lanes[(size_t) kind] = takeRow (kind == noteLane ? input.noteLaneHeight
                                                                    : scaled (getBaseRowHeight (kind), input.scale));

    for (int i = 0; i < input.numReferenceLanes; ++i)
        layout.referenceLanes.push_back (takeRow (scaled (referenceRowHeight, input.scale)));

    // Taken after the rows, so in a short area the rows use up the space first. The full 14 pixels
    // are removed, but the bar itself is 2 pixels smaller on each side.
    layout.scrollbar = lanes.removeFromBottom (juce::jmin (lanes.getHeight(), scrollbarHeight)).reduced (2);

    // The header column runs down to the bottom: it is not shortened by the scrollbar.
    layout.mainView = { headers, lanes };
    return layout;
}

WorkAreaLayout::PaneLimits WorkAreaLayout::getPaneLimits (bool hasBarRuler, bool hasTimeSignatureLane,
                                                          int noteLaneHeight, int numReferenceLanes) noexcept
{
    // 62 holds the ruler's and the time-signature lane's rows with the 1-pixel frame.
    auto d = 62 - (hasBarRuler ? 0 : barRulerRowHeight) - (hasTimeSignatureLane ? 0 : 25);
    d += 30 + 25 + 40 + 25; // sections, sub-sections, chords, controller messages
    d += noteLaneHeight;
    d += 40;                // lyrics
    d += 150;               // the main view
    d += scrollbarHeight;
    d += referenceRowHeight * numReferenceLanes;

    // With both optional rows, no note height and no reference lanes, d is 386, giving limits of
    // 246 and 10386.
    return { d - 140, d + 10000, d };
}

// With 10 of 100 seconds visible this gives 0.08, and getZoomOutFactor gives 0.12. Neither result
// is clamped: zooming out from the full length yields 1.2.
double WorkAreaLayout::getZoomInFactor (double visibleLength, double totalLength) noexcept
{
    return totalLength > 0.0 ? visibleLength * 0.8 / totalLength : 1.0;
}

double WorkAreaLayout::getZoomOutFactor (double visibleLength, double totalLength) noexcept
{
    return totalLength > 0.0 ? visibleLength * 1.2 / totalLength : 1.0;
}
