#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Pixels as a flat list of byte triples in the order blue, green, red (the low three bytes of a
    32-bit ARGB value, least significant first).
*/
using PixelTriples = std::vector<juce::uint8>;

/** One colour found by quantizeColours: the average colour of a box of the colour cube and the number
    of pixels that fell into it (0 for a box that a cut left empty).
*/
struct QuantizedColour
{
    juce::uint8 blue = 0, green = 0, red = 0;
    int pixelCount = 0;

    juce::Colour toColour() const noexcept { return juce::Colour (red, green, blue); }
};

/** Median-cut colour quantization over a histogram of 5 bits per component.

    The boxes are split first by pixel count up to three quarters of `maxColours`, then by pixel count
    times volume up to `maxColours`; the result lists the boxes in the order of the second phase
    (largest count × volume first), each with its average colour. Throws std::runtime_error with
    "Empty pixels when quantize" for an empty pixel list and "Wrong number of max colors when quantize."
    for a maximum outside 2..256.
*/
std::vector<QuantizedColour> quantizeColours (const PixelTriples& pixels, int maxColours);

/** The colours of a quantization as pixel triples, in result order, without the empty boxes. */
PixelTriples boxPalette (const std::vector<QuantizedColour>& boxes);
