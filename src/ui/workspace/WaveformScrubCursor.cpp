/*
 * Draws the cursor image from one path of two arrowheads, a shaft and a centre bar, then wraps it
 * as a mouse cursor.
 */
#include "ui/workspace/WaveformScrubCursor.h"

juce::Image WaveformScrubCursor::createImage()
{
    constexpr auto middle = size / 2.0f;
    juce::Path path;
    path.addTriangle (1.0f, middle, 8.0f, middle - 6.0f, 8.0f, middle + 6.0f);
    path.addTriangle (31.0f, middle, 24.0f, middle - 6.0f, 24.0f, middle + 6.0f);
    path.addRectangle (8.0f, middle - 1.0f, 16.0f, 2.0f);
    path.addRectangle (middle - 1.0f, middle - 8.0f, 2.0f, 16.0f);

    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black);
    // Stroked before the fill, so the white covers the outline's inner half and only its outer
    // pixel stays black.
    g.strokePath (path, juce::PathStrokeType (2.0f));
    g.setColour (juce::Colours::white);
    g.fillPath (path);
    return image;
}

juce::MouseCursor WaveformScrubCursor::create()
{
    return juce::MouseCursor (createImage(), size / 2, size / 2);
}
