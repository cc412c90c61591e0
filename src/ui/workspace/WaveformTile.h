#pragma once

#include <juce_graphics/juce_graphics.h>

/** One pre-rendered piece of the waveform strip: the image of pixels [pixelStart, pixelEnd) of the
    whole song at the current zoom (one column more than the tile step, so neighbours overlap by a
    column), and the times those pixels show. Owned by the WaveformTileCache.
*/
struct WaveformTile
{
    /** (pixelStart, 0, pixelEnd - pixelStart, tile height) in the strip's absolute pixels. */
    juce::Rectangle<int> bounds;

    /** ARGB, image width x tile height; drawn 1:1 once rendered. */
    juce::Image image;

    double startTime = 0.0;
    double endTime = 0.0;
    int pixelStart = 0;
    int pixelEnd = 0;

    /** Wall-clock milliseconds of the last use. */
    juce::int64 lastUsed = 0;

    /** The tile's index in the strip; -1 while the tile is free. */
    int index = -1;

    /** Whether the image holds the tile's waveform; the view renders it at its first draw otherwise. */
    bool rendered = false;
};
