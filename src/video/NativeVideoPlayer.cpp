/*
 * Draws a frame image onto a black area; an invalid image leaves the area plain black.
 */
#include "video/NativeVideoPlayer.h"

namespace video
{
void paintFrameImage (juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& image)
{
    g.setColour (juce::Colours::black);
    g.fillRect (area);
    if (image.isValid())
        g.drawImage (image, area.toFloat(), juce::RectanglePlacement::centred);
}
} // namespace video
