/*
 * Turns a cover's pixels into a background and four text colours. Pixels passing an alpha test are
 * gathered as triples, reduced by the quantizer to a small palette and turned back into colours.
 * The edge palette settles the background first, since the choice of text colours from the whole
 * image's palette depends on it. The functions share no state; the order of each palette decides
 * which colour wins.
 */
#include "document/ArtworkColourScheme.h"

#include <cmath>
#include <functional>

namespace detail
{
// 153 of 255 is an opacity of 0.6.
constexpr juce::uint8 schemeAlpha60 = 153;
constexpr int schemeEdgeDepth = 3;

// Stored as blue, green, red; toColours reads the triples back in the same order, so the two must
// change together.
void appendPixel (PixelTriples& pixels, juce::Colour colour)
{
    pixels.push_back (colour.getBlue());
    pixels.push_back (colour.getGreen());
    pixels.push_back (colour.getRed());
}

/** Every pixel of the area (row by row) whose alpha passes the test, as triples. */
void collectPixels (const juce::Image::BitmapData& data, juce::Rectangle<int> area, PixelTriples& pixels,
                    const std::function<bool (juce::uint8)>& alphaPasses)
{
    // Clipped because getPixelColour does no bounds check of its own.
    area = area.getIntersection ({ 0, 0, data.width, data.height });
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto colour = data.getPixelColour (x, y);
            if (alphaPasses (colour.getAlpha()))
                appendPixel (pixels, colour);
        }
    }
}

std::vector<juce::Colour> toColours (const PixelTriples& triples)
{
    std::vector<juce::Colour> colours;
    for (size_t i = 0; i + 2 < triples.size(); i += 3)
        colours.emplace_back (triples[i + 2], triples[i + 1], triples[i]);
    return colours;
}

// All three components must pass: in 8-bit values, each is 233 or more.
bool isNearWhite (juce::Colour c)
{
    return c.getFloatRed() > 0.91f && c.getFloatGreen() > 0.91f && c.getFloatBlue() > 0.91f;
}

bool isNearBlack (juce::Colour c)
{
    return c.getFloatRed() < 0.09f && c.getFloatGreen() < 0.09f && c.getFloatBlue() < 0.09f;
}

// The weights make green count most: pure red (0.2126) and pure blue (0.0722) are dark, pure green
// (0.7152) is not.
bool isDarkColour (juce::Colour c)
{
    return relativeLuminance (c) < 0.35f;
}

bool contrastsWith (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a);
    const auto lb = relativeLuminance (b);
    // The 0.05 keeps the division defined for black. Against white, a luminance of 0.6 just passes
    // (1.05 / 0.65 = 1.62), while 0.65 fails (1.05 / 0.70 = 1.5).
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f) > 1.6f;
}

bool isGreyColour (juce::Colour c)
{
    return std::abs (c.getFloatRed() - c.getFloatGreen()) < 0.03f &&
           std::abs (c.getFloatRed() - c.getFloatBlue()) < 0.03f;
}

bool isDistinctColour (juce::Colour a, juce::Colour b)
{
    const bool differs = std::abs (a.getFloatRed() - b.getFloatRed()) > 0.25f ||
                         std::abs (a.getFloatGreen() - b.getFloatGreen()) > 0.25f ||
                         std::abs (a.getFloatBlue() - b.getFloatBlue()) > 0.25f ||
                         std::abs (a.getFloatAlpha() - b.getFloatAlpha()) > 0.25f;
    // Two greys never count as distinct, not even black and white, so at most one grey gets into
    // the four text colours.
    return differs && !(isGreyColour (a) && isGreyColour (b));
}

void pickTextColours (const std::vector<juce::Colour>& imageColours, ColourScheme& scheme)
{
    const bool darkBackground = isDarkColour (scheme.background);
    const auto text = darkBackground ? juce::Colours::white : juce::Colours::black;
    scheme.primary = scheme.secondary = scheme.detail = scheme.accent = text;

    // `found` is the number of slots filled, in the order primary, secondary, detail, accent. Each
    // candidate is tried for the next free slot only and is not looked at again, so an earlier
    // palette colour takes precedence.
    int found = 0;
    for (const auto& colour : imageColours)
    {
        // Pale colours are judged dark or light as if their saturation were 0.1, which lowers the
        // luminance a little: a grey of 0.36 is tested as about 0.33 and counts as dark. The
        // contrast test and the scheme use the colour itself.
        const auto test =
            colour.getSaturation() < 0.1f ? juce::Colour (colour.getHue(), 0.1f, colour.getBrightness(), 1.0f) : colour;
        if (isDarkColour (test) == darkBackground || !contrastsWith (colour, scheme.background))
            continue;

        if (found == 0)
        {
            scheme.primary = colour;
            ++found;
        }
        else if (found == 1 && isDistinctColour (colour, scheme.primary))
        {
            scheme.secondary = colour;
            ++found;
        }
        else if (found == 2 && isDistinctColour (colour, scheme.primary) && isDistinctColour (colour, scheme.secondary))
        {
            scheme.detail = colour;
            ++found;
        }
        else if (found == 3 && isDistinctColour (colour, scheme.primary) &&
                 isDistinctColour (colour, scheme.secondary) && isDistinctColour (colour, scheme.detail))
        {
            scheme.accent = colour;
            ++found;
            break;
        }
    }

    // Empty slots get fainter copies of the filled ones. With two found, detail follows primary
    // and accent follows secondary; with one or none, secondary is still the plain black or white
    // set at the start.
    if (found < 3)
    {
        scheme.detail = scheme.primary.withAlpha (schemeAlpha60);
        scheme.accent = scheme.secondary.withAlpha (schemeAlpha60);
    }
    else if (found == 3)
    {
        scheme.accent = scheme.secondary.withAlpha (schemeAlpha60);
    }
}
} // namespace detail

float relativeLuminance (juce::Colour colour)
{
    return 0.2126f * colour.getFloatRed() + 0.7152f * colour.getFloatGreen() + 0.0722f * colour.getFloatBlue();
}

PixelTriples extractDominantColours (const juce::Image& image, int maxColours)
{
    if (!image.isValid())
        return {};

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    PixelTriples pixels;
    detail::collectPixels (data, { 0, 0, data.width, data.height }, pixels, [] (juce::uint8 a) { return a > 124; });
    return boxPalette (quantizeColours (pixels, maxColours));
}

ColourScheme computeArtworkColourScheme (const juce::Image& image, bool left, bool top, bool right, bool bottom)
{
    ColourScheme scheme;
    if (!image.isValid())
        return scheme;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto opaqueEnough = [] (juce::uint8 a) { return a >= 128; };
    const int w = data.width;
    const int h = data.height;
    const int depth = detail::schemeEdgeDepth;

    // An edge is sampled three pixels deep: a cover too small for that keeps the starting scheme.
    if (((left || right) && w < depth) || ((top || bottom) && h < depth))
        return scheme;

    // Where two chosen edges meet, the corner's 3 × 3 pixels are added twice and so weigh double
    // in the palette.
    PixelTriples edges;
    if (top)
        detail::collectPixels (data, { 0, 0, w, depth }, edges, opaqueEnough);
    if (bottom)
        detail::collectPixels (data, { 0, h - depth, w, depth }, edges, opaqueEnough);
    if (left)
        detail::collectPixels (data, { 0, 0, depth, h }, edges, opaqueEnough);
    if (right)
        detail::collectPixels (data, { w - depth, 0, depth, h }, edges, opaqueEnough);

    const auto edgeColours = detail::toColours (boxPalette (quantizeColours (edges, 4)));
    if (!edgeColours.empty())
    {
        // The fallback when the loop finds nothing better: a palette of white then navy gives
        // navy, one of only white and black keeps whichever comes first.
        scheme.background = edgeColours.front();
        for (const auto& colour : edgeColours)
        {
            if (!detail::isNearWhite (colour) && !detail::isNearBlack (colour))
            {
                scheme.background = colour;
                break;
            }
        }
    }

    PixelTriples all;
    detail::collectPixels (data, { 0, 0, w, h }, all, opaqueEnough);
    detail::pickTextColours (detail::toColours (boxPalette (quantizeColours (all, 10))), scheme);
    return scheme;
}

ColourScheme defaultSchemeFromColour (juce::Colour colour)
{
    const auto text = colour.contrasting (1.0f);
    ColourScheme scheme;
    scheme.background = colour;
    // 204 of 255 is an opacity of 0.8. The cast picks the 8-bit overload of withAlpha; a plain int
    // would be ambiguous with the float one.
    scheme.primary = text.withAlpha ((juce::uint8) 204);
    scheme.secondary = text.withAlpha ((juce::uint8) 204);
    scheme.detail = text.withAlpha (detail::schemeAlpha60);
    scheme.accent = text.withAlpha (detail::schemeAlpha60);
    return scheme;
}
