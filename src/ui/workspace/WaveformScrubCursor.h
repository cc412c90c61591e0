#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The waveform view's cursor over its selection zone: a 32 x 32 horizontal double arrow with a
    marker in the middle, white on a black outline, its hot spot at (16, 16).
*/
struct WaveformScrubCursor
{
    static constexpr int size = 32;

    static juce::Image createImage();
    static juce::MouseCursor create();
};
