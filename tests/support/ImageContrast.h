#pragma once

#include "ui/lookandfeel/ThemeColours.h"

#include <juce_graphics/juce_graphics.h>

namespace lyrevale::test
{
/** The strongest contrast ratio (1 to 21) of a pixel of the area against the colour: how well the
    drawing in that area (text, an icon) stands out from a background of that colour.
*/
inline float strongestContrastAgainst (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    float strongest = 1.0f;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = juce::jmax (strongest, ThemeColours::getContrastRatio (image.getPixelAt (x, y), colour));
    return strongest;
}
} // namespace lyrevale::test
