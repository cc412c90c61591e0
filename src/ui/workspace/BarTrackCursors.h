#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The bar ruler's four mouse cursors, 32 x 32 with the hot spot in the middle, drawn in white
    with a black outline: move all bars (two boxes with arrows), move the following bars (a dashed
    box and a solid one with arrows), move one bar line (arrows either side of a line) and range
    selection (a downward handle with arrows).
*/
struct BarTrackCursors
{
    BarTrackCursors();

    static constexpr int size = 32;

    juce::Image moveAllBarsImage, moveFollowingBarsImage, moveOneBarImage, rangeSelectImage;
    juce::MouseCursor moveAllBars, moveFollowingBars, moveOneBar, rangeSelect;
};
