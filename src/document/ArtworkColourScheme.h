#pragma once

#include "document/ColourQuantizer.h"

#include <juce_graphics/juce_graphics.h>

/** Five colours to paint a panel after a song's cover: a background taken from the cover's edge and
    four text colours that stand out against it.
*/
struct ColourScheme
{
    juce::Colour background { 0xffffffff };
    juce::Colour primary { 0xff000000 };
    juce::Colour secondary { 0x00000000 };
    juce::Colour detail { 0x00000000 };
    juce::Colour accent { 0x00000000 };

    bool operator== (const ColourScheme&) const = default;
};

/** The dominant colours of an image (pixels with alpha 124 or less are left out), at most `maxColours`,
    as pixel triples; empty for an invalid image. Throws the quantizer's std::runtime_error when no
    pixel is opaque enough or the maximum is outside 2..256.
*/
PixelTriples extractDominantColours (const juce::Image& image, int maxColours);

/** The scheme of a cover: the background from the chosen edges (the first edge colour that is neither
    near-white nor near-black, else the first edge colour) and text colours from the whole image that
    contrast with it. An invalid image, or one narrower (for the left or right edge) or lower (for the
    top or bottom edge) than three pixels, gives a white background with black text. Throws the
    quantizer's std::runtime_error when a sampled area has no pixel with alpha 128 or more.
*/
ColourScheme computeArtworkColourScheme (const juce::Image& image, bool left = true, bool top = false,
                                         bool right = false, bool bottom = false);

/** A scheme for a single colour: it as the background, black or white text over it. */
ColourScheme defaultSchemeFromColour (juce::Colour colour);

/** 0.2126 red + 0.7152 green + 0.0722 blue, components from 0 to 1. */
float relativeLuminance (juce::Colour colour);
