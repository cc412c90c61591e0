#pragma once

#include <juce_graphics/juce_graphics.h>

/** The application's own 32 x 32 icon, drawn by tools/make_app_icon.py at build time and embedded
    as a PNG.
*/
struct AppIcon
{
    /** The decoded icon (ARGB, 32 x 32); decoded once and then shared through the image cache. */
    static juce::Image getImage();
};
