#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

/** Draws note boxes and label glyphs straight into the pixels of an image that a Graphics draws into
    through the framework's software renderer, with the same coverage the renderer gives them.

    A note is a small axis-aligned box: its coverage is the product of its row and column overlaps
    except in its four rounded corners, whose difference from a square corner is taken once from the
    renderer's own rasterisation (per kind of corner and sub-pixel place) and kept in a `Cache`. A
    glyph is rasterised once per sub-pixel phase from the renderer's own glyph shape and copied from
    there. Everything else (a path-clipped, scaled or rotated context, a printer or PDF, a gradient
    fill) is left to the caller, which then draws with the usual calls.

    Message thread only, like the painting that uses it.
*/
class NotePixelWriter
{
public:
    /** What the writer keeps between paints: corner corrections and glyph masks. */
    class Cache
    {
    public:
        Cache();
        ~Cache();

        /** What one kind of rounded shape takes from a square one near each of its corners, for a
            corner at one sub-pixel place: top-left, top-right, bottom-left, bottom-right. */
        struct Corners
        {
            std::array<std::array<std::int16_t, 25>, 4> blocks {};
            /** Per block row, how many of its columns, counted from the box's side, correct anything. */
            std::array<std::array<std::int8_t, 5>, 4> reach {};
        };

        /** One glyph's levels at one sub-pixel phase. */
        struct Mask
        {
            juce::Rectangle<int> bounds;
            std::vector<std::uint8_t> levels;
        };

    private:
        friend class NotePixelWriter;
        std::unordered_map<int, Corners> corners;
        std::unordered_map<std::uint64_t, Mask> masks;
        juce::Font maskFont;
    };

    /** A writer for the context of `g`, or nothing when the context is not one it can draw into. */
    static std::unique_ptr<NotePixelWriter> forContext (juce::Graphics& g, Cache& cache);

    /** Off makes `forContext` give nothing, so that every note is drawn with the framework's calls
        (tests compare the two). On by default. */
    static void setEnabled (bool shouldBeEnabled);
    static bool isEnabled();

    ~NotePixelWriter();

    // Each draws in the context's current colour and coordinates, and returns false without drawing
    // when the context's state no longer suits (the caller then draws it the usual way).

    /** A box with corners rounded by 2.5 px, as Path::addRoundedRectangle (area, 2.5) filled. */
    bool fillRoundedBox (juce::Rectangle<float> area);

    /** The band between `area` grown and shrunk by half of `thickness`, its corners rounded by 2.5 px
        at its middle: a rounded outline of the box. */
    bool drawRoundedOutline (juce::Rectangle<float> area, float thickness);

    /** As Graphics::fillRect and Graphics::drawRect with float rectangles. */
    bool fillRect (juce::Rectangle<float> area);
    bool drawRect (juce::Rectangle<float> area, float thickness);

    /** One glyph of the context's current font with its baseline's left end at (x, y). */
    bool drawGlyph (int glyphNumber, float x, float y);

private:
    NotePixelWriter (juce::LowLevelGraphicsSoftwareRenderer& renderer, Cache& cache);

    template <typename Pixel, typename Levels>
    void blendEach (juce::Rectangle<int> bounds, Levels&& levelAt);
    template <typename Levels>
    void blend (juce::Rectangle<int> bounds, Levels&& levelAt);
    template <typename Pixel>
    void blendMask (const std::uint8_t* levels, juce::Rectangle<int> at);
    template <typename Pixel>
    void blendRounded (juce::Rectangle<float> area, int kind);
    bool roundedShape (juce::Rectangle<float> area, int kind);

    bool refresh();

    juce::LowLevelGraphicsSoftwareRenderer& renderer;
    Cache& cache;
    juce::Image image;
    std::unique_ptr<juce::Image::BitmapData> pixels;
    juce::PixelARGB colour;
    juce::Colour fill;
    juce::Point<int> origin;
    const juce::RectangleList<int>* clip = nullptr;
};
