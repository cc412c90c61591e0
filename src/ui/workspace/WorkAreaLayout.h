#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The row and pane arithmetic of the timeline work area, free of components: which rectangle each
    lane, header, the scrollbar, the overlay and the main view take, the pane limits the main panels
    ask for, and the zoom steps. Rows stack from the top; each takes min(remaining height, its own
    height), so a short work area gives its last rows no height at all.
*/
struct WorkAreaLayout
{
    /** Lane kinds as the View commands and the settings number them. */
    enum LaneKind
    {
        timeSignatureLane = 0,
        sectionLane = 1,
        chordLane = 2,
        noteLane = 3,
        controllerLane = 4,
        subSectionLane = 5,
        lyricLane = 6
    };

    static constexpr int numLaneKinds = 7;

    /** The marker lanes in the order their rows stack under the bar ruler. */
    static constexpr std::array<int, numLaneKinds> rowOrder { timeSignatureLane, sectionLane,    subSectionLane, chordLane,
                                                             controllerLane,    noteLane,       lyricLane };

    static constexpr int barRulerRowHeight = 35;
    static constexpr int referenceRowHeight = 30;
    static constexpr int maxHeaderWidth = 100;
    static constexpr int scrollbarHeight = 14;

    /** The height of a lane kind's row before scaling (the note lane brings its own height). */
    static int getBaseRowHeight (int kind) noexcept;

    /** A row height of the form n x scale, to the nearest pixel. */
    static int scaled (int height, float scale) noexcept;

    /** The note lane's height for a number of text lines: lines x truncate(16 x scale) + 8. */
    static int getNoteLaneHeight (int numTextLines, float scale) noexcept;

    struct Input
    {
        juce::Rectangle<int> bounds;
        float scale = 1.0f;
        bool barRulerShown = true;
        std::array<bool, numLaneKinds> laneShown {}; ///< by lane kind; a lane that does not exist is not shown
        int noteLaneHeight = 0;
        int numReferenceLanes = 0;
    };

    struct Row
    {
        juce::Rectangle<int> header, lane;
    };

    juce::Rectangle<int> headerColumn, laneColumn, overlay, scrollbar;
    Row barRuler;
    std::array<Row, numLaneKinds> lanes {}; ///< by lane kind; empty for a lane that is not shown
    std::vector<Row> referenceLanes;
    Row mainView; ///< the audio (or pitch viewer) header and the main view

    static WorkAreaLayout compute (const Input& input);

    struct PaneLimits
    {
        int minimum = 0, maximum = 0, preferred = 0;
    };

    /** The main panels' limits of the work area's height. Lanes count whether shown or not; an
        absent bar ruler or time-signature lane takes its row off. Only the note lane's height scales.
    */
    static PaneLimits getPaneLimits (bool hasBarRuler, bool hasTimeSignatureLane, int noteLaneHeight,
                                     int numReferenceLanes) noexcept;

    /** The zoom factors (visible / total length) of the three zoom commands; 1 when the total
        length is not positive.
    */
    static double getZoomInFactor (double visibleLength, double totalLength) noexcept;
    static double getZoomOutFactor (double visibleLength, double totalLength) noexcept;
};
