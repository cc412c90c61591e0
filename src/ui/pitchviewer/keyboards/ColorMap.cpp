/*
 * Stores a colour table as a one-row image, reads colours from it by scaled position, and keeps
 * two shared maps in static slots that are filled on demand.
 */
#include "ui/pitchviewer/keyboards/ColorMap.h"

#include "ui/pitchviewer/keyboards/ColorMapTables.h"

namespace detail
{
ColorMap::Ptr sharedColourMaps[2];
} // namespace detail

ColorMap::ColorMap() = default;

ColorMap::ColorMap (const float* table, int numFloats)
{
    setColors (table, numFloats);
}

ColorMap::~ColorMap() = default;

void ColorMap::setColors (const float* table, int numFloats)
{
    image.reset();
    // Integer division drops an incomplete last triple: 28 floats give 9 entries. Without one
    // whole triple the map stays empty, as the old image is already gone.
    const int entries = table != nullptr ? numFloats / 3 : 0;
    if (entries <= 0)
        return;

    image = std::make_unique<juce::Image> (juce::Image::ARGB, entries, 1, false);
    for (int x = 0; x < entries; ++x)
        image->setPixelAt (x, 0, juce::Colour::fromFloatRGBA (table[3 * x], table[3 * x + 1], table[3 * x + 2], 1.0f));
}

juce::Colour ColorMap::lookUp (double value, double maxValue) const
{
    if (image == nullptr)
        return juce::Colours::transparentBlack;
    // With the nine-entry ramp, half of the maximum gives x = 8 × 0.5 = 4. The lower bound on the
    // maximum avoids a division by zero.
    const auto x = (int) ((image->getWidth() - 1) * value / juce::jmax (maxValue, 0.00001));
    return image->getPixelAt (x, 0);
}

ColorMap::Ptr ColorMap::getSharedMap (int index)
{
    jassert (index == 0 || index == 1);
    // The assertion acts only in debug builds; the clamp keeps the array access in range in the
    // others.
    index = juce::jlimit (0, 1, index);
    auto& slot = detail::sharedColourMaps[index];
    if (slot == nullptr)
        slot = index == 0 ? new ColorMap (colour_map_tables::ramp, 27) : new ColorMap (colour_map_tables::plasma, 768);
    return slot;
}

void ColorMap::releaseSharedMaps()
{
    // The next getSharedMap call finds the slot empty and builds a new map.
    for (auto& slot : detail::sharedColourMaps)
        slot = nullptr;
}
