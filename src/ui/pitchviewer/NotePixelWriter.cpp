/*
 * Blends rectangles, rounded boxes, outlines and glyphs straight into the image a software
 * renderer is drawing on, at levels meant to match the renderer's own. forContext makes a writer
 * only for a context it can handle, and each drawing call then runs refresh to read the renderer's
 * present clip, origin and colour. A call returns true when the shape is dealt with, even if it is
 * wholly clipped away, and false before touching a pixel, so the caller can hand the shape to the
 * framework. Rounded corners and glyph masks are computed on first use and kept in a Cache the
 * caller owns, which must outlive the writer.
 */
#include "ui/pitchviewer/NotePixelWriter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <typeinfo>

namespace
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleListClip = SoftwareState::RectangleListRegionType;

/** The renderer keeps its current state (image, clip, origin, fill) to itself; a pointer to that
    member, named through a class derived from the renderer, reads it without copying anything. */
struct RendererAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    // The state may be replaced when the renderer saves or restores, so the pointer is fetched
    // anew in each call and not kept.
    static SoftwareState* currentState (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return (renderer.*(&RendererAccess::stack)).operator->();
    }
};

// Atomic so that one thread may switch it while another reads it.
std::atomic<bool> writerEnabled { true };

// Must stay equal to the 2.5 px radius NoteLayer uses when it builds these shapes as paths, or the
// two ways of drawing would differ.
constexpr float cornerRadius = 2.5f;
constexpr int cornerShift = 6;
constexpr int cornerSteps = 1 << cornerShift; // sub-pixel places of a corner
constexpr int blockSize = 5;      // pixels a side of a corner's block: all a curve of either shape touches
constexpr int kinds = 3;          // a filled box, outlines 1 and 2 px thick
static_assert (blockSize * blockSize == 25, "the cache's blocks hold 5 x 5 pixels");

/** Whether a rectangle's edges fit the fixed-point arithmetic here (in 1/256 px, with room for the
    image's offset); a note reaching far past that is left to the framework. */
bool fitsFixedPoint (juce::Rectangle<float> r)
{
    // 2^20 px is 2^28 in 1/256 px, and a right edge at most 2^29, which leaves an int room to
    // spare. A coordinate that is not a number fails the comparison too.
    constexpr float limit = 1 << 20;
    return std::abs (r.getX()) < limit && std::abs (r.getY()) < limit && r.getWidth() < limit && r.getHeight() < limit;
}

/** A rectangle's edges in 1/256 pixel, rounded as the renderer rounds a rectangle's. */
struct Edges
{
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    Edges() = default;
    explicit Edges (juce::Rectangle<float> r)
        : x1 (juce::roundToInt (256.0f * r.getX())), x2 (juce::roundToInt (256.0f * r.getRight())),
          y1 (juce::roundToInt (256.0f * r.getY())), y2 (juce::roundToInt (256.0f * r.getBottom()))
    {
        // An empty or reversed rectangle becomes all zeros, for which the functions below give
        // level 0 everywhere.
        if (x2 <= x1 || y2 <= y1)
            x1 = x2 = y1 = y2 = 0;
    }

    bool isEmpty() const { return x2 <= x1; }

    /** The level (0 to 255) of a pixel row wholly across the rectangle. */
    int rowLevel (int y) const
    {
        if (isEmpty())
            return 0;
        const auto top = y1 >> 8, bottom = y2 >> 8;
        if (y < top || y > bottom)
            return 0;
        // Both edges lie in the same pixel row, so the difference stays below 256.
        if (top == bottom)
            return y2 - y1;
        // For y from 10.25 to 12.5 the edges are 2624 and 3200: row 10 gets 255 - 64 = 191, row 11
        // gets 255 and row 12 gets 128.
        if (y == top)
            return 255 - (y1 & 255);
        if (y == bottom)
            return y2 & 255;
        return 255;
    }

    /** How much of a pixel column lies across the rectangle, in 1/256. */
    int columnShare (int x) const
    {
        // For x from 10.25 to 12.5, column 10 has 192, column 11 has 256 and column 12 has 128.
        const auto from = std::max (x1, x << 8), to = std::min (x2, (x + 1) << 8);
        return to > from ? to - from : 0;
    }

    // Takes the row's level ready-made so it can be reused along the row. A share of 192 on a row
    // of 191 gives 143; a full share of 256 on 255 gives 255.
    int levelAt (int x, int rowLevelOfY) const { return (columnShare (x) * rowLevelOfY) >> 8; }

    juce::Rectangle<int> pixelBounds() const
    {
        if (isEmpty())
            return {};
        // Rounds the far edges up to an exclusive bound: 12.5 gives 13, while exactly 12.0 gives
        // 12 and does not touch column 12.
        return juce::Rectangle<int>::leftTopRightBottom (x1 >> 8, y1 >> 8, ((x2 - 1) >> 8) + 1, ((y2 - 1) >> 8) + 1);
    }
};

/** The outer and inner rectangle of a kind of rounded shape around a note's box. */
struct RoundedShape
{
    juce::Rectangle<float> outer, inner;
    bool hasInner = false;

    // For an outline the kind is also its thickness in pixels: kind 2 grows and shrinks the box by
    // 1 px, kind 1 by half a pixel.
    RoundedShape (juce::Rectangle<float> area, int kind)
    {
        if (kind == 0)
        {
            outer = area;
            return;
        }
        const auto half = (float) kind * 0.5f;
        outer = area.expanded (half);
        inner = area.reduced (half);
        hasInner = true;
    }

    /** The path the framework would fill for this shape. */
    static juce::Path pathOf (juce::Rectangle<float> area, int kind)
    {
        juce::Path path;
        if (kind == 0)
        {
            path.addRoundedRectangle (area, cornerRadius);
            return path;
        }
        const auto half = (float) kind * 0.5f;
        // Even-odd filling turns the inner rectangle into a hole. The radii, 3.5 and 1.5 for kind
        // 2, are those of NoteLayer::drawNoteOutline.
        path.setUsingNonZeroWinding (false);
        path.addRoundedRectangle (area.expanded (half), cornerRadius + half);
        path.addRoundedRectangle (area.reduced (half), std::max (0.0f, cornerRadius - half));
        return path;
    }
};

/** Collects the levels an edge table gives each pixel of an area. */
struct LevelCollector
{
    // The buffer must hold one level for each pixel of this area, and the table must stay inside
    // it: the handlers do not check.
    juce::Rectangle<int> area;
    std::vector<std::uint8_t>& levels;
    std::uint8_t* line = nullptr;

    // Shifted back by the area's left edge so that the handlers can index with the table's own x.
    // For an area at x = 7, y = 3, 10 wide, row 5 starts at data + 20, which is line[7].
    void setEdgeTableYPos (int y) { line = levels.data() + (size_t) ((y - area.getY()) * area.getWidth()) - area.getX(); }
    void handleEdgeTablePixel (int x, int level) { line[x] = (std::uint8_t) level; }
    void handleEdgeTablePixelFull (int x) { line[x] = 255; }
    void handleEdgeTableLine (int x, int width, int level) { std::fill (line + x, line + x + width, (std::uint8_t) level); }
    void handleEdgeTableLineFull (int x, int width) { std::fill (line + x, line + x + width, (std::uint8_t) 255); }
};

template <typename Pixel>
struct Blender
{
    juce::PixelARGB colour;
    // Must be true only for a colour of full alpha, because a full level then overwrites the pixel
    // instead of blending.
    bool opaque;

    void pixel (Pixel* p, int level) const
    {
        if (level <= 0)
            return;
        if (level >= 255)
            opaque ? p->set (colour) : p->blend (colour);
        else
            p->blend (colour, (juce::uint32) level);
    }

    // Colours a run of pixels at one level: the level goes into the colour once, and a result that
    // is still opaque is simply stored. The stride is in bytes.
    void span (std::uint8_t* from, int count, int stride, int level) const
    {
        if (level <= 0 || count <= 0)
            return;
        auto c = colour;
        if (level < 255)
            c.multiplyAlpha (level);
        if (c.getAlpha() >= 255)
            for (int i = 0; i < count; ++i, from += stride)
                reinterpret_cast<Pixel*> (from)->set (c);
        else
            for (int i = 0; i < count; ++i, from += stride)
                reinterpret_cast<Pixel*> (from)->blend (c);
    }
};
} // namespace

NotePixelWriter::Cache::Cache() = default;
NotePixelWriter::Cache::~Cache() = default;

namespace
{
/** The corners of a shape whose box's top-left corner lies (qx, qy) / 64 px past a pixel's corner;
    the box is 16 px square, so its right and bottom edges lie as far past theirs. */
void makeCorners (NotePixelWriter::Cache::Corners& corners, int kind, int qx, int qy)
{
    // The box starts 8 px in, so an outline reaching 1 px outwards stays on the canvas: its far
    // edge is below 26 of 40.
    const juce::Rectangle<float> area (8.0f + (float) qx / cornerSteps, 8.0f + (float) qy / cornerSteps, 16.0f, 16.0f);
    const juce::Rectangle<int> canvas (0, 0, 40, 40);
    std::vector<std::uint8_t> drawn ((size_t) canvas.getWidth() * (size_t) canvas.getHeight());
    LevelCollector collector { canvas, drawn };
    // The framework's own edge table supplies the levels to be matched.
    juce::EdgeTable (canvas, RoundedShape::pathOf (area, kind), {}).iterate (collector);

    const RoundedShape shape (area, kind);
    const Edges outer (shape.outer), inner (shape.hasInner ? Edges (shape.inner) : Edges());
    // The blocks begin one pixel before the left or top corner's pixel, 8 - 1 = 7, and three
    // before the right or bottom one, 24 - 3 = 21. blendRounded places them with the same offsets,
    // so the two must change together.
    const int anchors[4][2] = { { 7, 7 }, { 21, 7 }, { 7, 21 }, { 21, 21 } };
    for (int corner = 0; corner < 4; ++corner)
        for (int by = 0; by < blockSize; ++by)
            for (int bx = 0; bx < blockSize; ++bx)
            {
                const auto x = anchors[corner][0] + bx, y = anchors[corner][1] + by;
                // The level the shape would have with square corners. The correction is what must
                // be taken off it: square 255 and drawn 90 store 165. It can be negative and as
                // large as 255 either way, hence 16 bits.
                const auto square = outer.levelAt (x, outer.rowLevel (y)) - inner.levelAt (x, inner.rowLevel (y));
                const auto correction = square - drawn[(size_t) (y * canvas.getWidth() + x)];
                corners.blocks[(size_t) corner][(size_t) (by * blockSize + bx)] = (std::int16_t) correction;
                // Records how far into each block row corrections go, so that blendRounded can
                // start its uniform run sooner. Column 2 counts as 3 in a left block, and also as
                // 5 - 2 = 3 in a right one.
                if (correction != 0)
                {
                    // Left blocks count from their first column, right ones from their last.
                    const auto reach = (corner % 2 == 0) ? bx + 1 : blockSize - bx;
                    auto& row = corners.reach[(size_t) corner][(size_t) by];
                    row = (std::int8_t) std::max ((int) row, reach);
                }
            }
}
} // namespace

// Takes effect the next time forContext is asked; a writer already made goes on working.
void NotePixelWriter::setEnabled (bool shouldBeEnabled)
{
    writerEnabled = shouldBeEnabled;
}

bool NotePixelWriter::isEnabled()
{
    return writerEnabled;
}

// Returns null when the writer is switched off, the context is not the software renderer, or its
// image is not RGB or ARGB.
std::unique_ptr<NotePixelWriter> NotePixelWriter::forContext (juce::Graphics& g, Cache& cache)
{
    if (!writerEnabled)
        return {};
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return {};
    auto* state = RendererAccess::currentState (*renderer);
    if (state == nullptr || !state->image.isValid())
        return {};
    const auto format = state->image.getFormat();
    if (format != juce::Image::RGB && format != juce::Image::ARGB)
        return {};

    std::unique_ptr<NotePixelWriter> writer (new NotePixelWriter (*renderer, cache));
    // Copies of an image share their pixels, so this one keeps the memory alive for the BitmapData
    // made from it next. That stays open for the writer's life instead of being opened per shape.
    writer->image = state->image;
    writer->pixels = std::make_unique<juce::Image::BitmapData> (writer->image, juce::Image::BitmapData::readWrite);
    return writer;
}

NotePixelWriter::NotePixelWriter (juce::LowLevelGraphicsSoftwareRenderer& r, Cache& c) : renderer (r), cache (c)
{
    // Room for the 3 x 64 x 64 = 12288 keys blendRounded can form, so that adding corners does not
    // regrow the table.
    if (cache.corners.empty())
        cache.corners.reserve ((size_t) (kinds * cornerSteps * cornerSteps));
}

NotePixelWriter::~NotePixelWriter() = default;

// Reads what may have changed since the last shape. False means the writer cannot draw here; true
// with a null clip means nothing is visible; otherwise clip, origin and colour are ready.
bool NotePixelWriter::refresh()
{
    auto* state = RendererAccess::currentState (renderer);
    if (state == nullptr || state->clip == nullptr)
    {
        clip = nullptr;
        return state != nullptr;
    }
    // Only a plain shift and a single colour are handled. The image must also still be the one
    // opened at the start, as a transparency layer, for one, draws into another.
    if (!state->transform.isOnlyTranslated || !state->fillType.isColour()
        || state->image.getPixelData() != image.getPixelData())
        return false;
    auto* region = state->clip.get();
    // The exact type is needed because the region is cast next; a clip with curved edges is not a
    // list of rectangles.
    if (typeid (*region) != typeid (RectangleListClip))
        return false;
    // Points into the renderer's region without copying it, so it holds only until the clip
    // changes.
    clip = &static_cast<RectangleListClip*> (region)->clip;
    origin = state->transform.offset;
    fill = state->fillType.colour;
    // The pixel form has its alpha already multiplied in, as blending expects.
    colour = fill.getPixelARGB();
    return true;
}

// Asks levelAt for a level at each pixel in the clip. The rectangles of a RectangleList do not
// overlap, so a translucent colour is blended once per pixel.
template <typename Pixel, typename Levels>
void NotePixelWriter::blendEach (juce::Rectangle<int> bounds, Levels&& levelAt)
{
    const Blender<Pixel> blender { colour, colour.getAlpha() >= 255 };
    const auto stride = pixels->pixelStride;
    for (const auto& part : *clip)
    {
        const auto area = part.getIntersection (bounds);
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto* p = pixels->getPixelPointer (area.getX(), y);
            for (int x = area.getX(); x < area.getRight(); ++x, p += stride)
                blender.pixel (reinterpret_cast<Pixel*> (p), levelAt (x, y));
        }
    }
}

// Cuts the bounds to the image, which keeps the pixel pointers inside its memory, then picks the
// pixel type once for the whole shape.
template <typename Levels>
void NotePixelWriter::blend (juce::Rectangle<int> bounds, Levels&& levelAt)
{
    bounds = bounds.getIntersection ({ 0, 0, image.getWidth(), image.getHeight() });
    if (bounds.isEmpty())
        return;
    if (pixels->pixelFormat == juce::Image::RGB)
        blendEach<juce::PixelRGB> (bounds, levelAt);
    else
        blendEach<juce::PixelARGB> (bounds, levelAt);
}

// Draws a ready-made mask, stored row by row with the full width of `at` even where part of it is
// cut off.
template <typename Pixel>
void NotePixelWriter::blendMask (const std::uint8_t* levels, juce::Rectangle<int> at)
{
    const Blender<Pixel> blender { colour, colour.getAlpha() >= 255 };
    const auto stride = pixels->pixelStride;
    const auto bounds = at.getIntersection ({ 0, 0, image.getWidth(), image.getHeight() });
    for (const auto& part : *clip)
    {
        const auto area = part.getIntersection (bounds);
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            // Skips the cut-off part of the mask: for `at` at (100, 50), 8 wide, and a visible
            // area from (102, 51), it starts at 1 * 8 + 2 = 10.
            const auto* level = levels + (y - at.getY()) * at.getWidth() + (area.getX() - at.getX());
            auto* p = pixels->getPixelPointer (area.getX(), y);
            for (int x = area.getX(); x < area.getRight(); ++x, p += stride, ++level)
                if (*level != 0)
                    blender.pixel (reinterpret_cast<Pixel*> (p), *level);
        }
    }
}

bool NotePixelWriter::fillRect (juce::Rectangle<float> area)
{
    if (!fitsFixedPoint (area))
        return false;
    if (!refresh())
        return false;
    if (clip == nullptr)
        return true;
    // The clip and the pixels are in image coordinates, so the origin is added before the edges
    // are rounded.
    const Edges edges (area + origin.toFloat());
    blend (edges.pixelBounds(), [&] (int x, int y) { return edges.levelAt (x, edges.rowLevel (y)); });
    return true;
}

// Draws a frame inside the rectangle as four strips whose levels are added up.
bool NotePixelWriter::drawRect (juce::Rectangle<float> r, float thickness)
{
    if (!fitsFixedPoint (r))
        return false;
    if (!refresh())
        return false;
    if (clip == nullptr)
        return true;
    r += origin.toFloat();
    // Taken first, because cutting off the strips shrinks r.
    const auto bounds = Edges (r).pixelBounds();
    // Braced initialisers run from left to right, so each strip is cut from what the last one left
    // and the corners are not counted twice. A 20 x 10 frame 2 px thick gives two strips of 20 x 2
    // and two of 2 x 6.
    const Edges strips[4] = { Edges (r.removeFromTop (thickness)), Edges (r.removeFromBottom (thickness)),
                              Edges (r.removeFromLeft (thickness)), Edges (r.removeFromRight (thickness)) };
    blend (bounds,
           [&] (int x, int y)
           {
               int level = 0;
               for (const auto& strip : strips)
                   level += strip.levelAt (x, strip.rowLevel (y));
               // Strips with fractional edges can share a pixel, and their rounded levels might
               // add up past full.
               return std::min (level, 255);
           });
    return true;
}

bool NotePixelWriter::fillRoundedBox (juce::Rectangle<float> area)
{
    return roundedShape (area, 0);
}

bool NotePixelWriter::drawRoundedOutline (juce::Rectangle<float> area, float thickness)
{
    const auto kind = juce::roundToInt (thickness);
    // Accepts exactly 1 or 2 px. A thickness of 1.5 rounds to 2, differs from it and is left to
    // the framework.
    if (kind < 1 || kind > 2 || (float) kind != thickness)
        return false;
    return roundedShape (area, kind);
}

// Shared by filled boxes and outlines. Boxes under 2 x 2.5 + 1 = 6 px either way are declined.
bool NotePixelWriter::roundedShape (juce::Rectangle<float> area, int kind)
{
    // A box narrower than two corners and the straight part between them has corners that meet.
    const auto minimum = 2.0f * cornerRadius + 1.0f;
    if (area.getWidth() < minimum || area.getHeight() < minimum || !fitsFixedPoint (area))
        return false;
    if (!refresh())
        return false;
    if (clip == nullptr)
        return true;
    if (pixels->pixelFormat == juce::Image::RGB)
        blendRounded<juce::PixelRGB> (area + origin.toFloat(), kind);
    else
        blendRounded<juce::PixelARGB> (area + origin.toFloat(), kind);
    return true;
}

// Treats the shape as square-cornered, which needs only simple arithmetic, and subtracts the
// cached corrections near the corners. Each row is drawn as single pixels at the left, a run at
// one level and single pixels at the right.
template <typename Pixel>
void NotePixelWriter::blendRounded (juce::Rectangle<float> area, int kind)
{
    const RoundedShape shape (area, kind);
    const Edges outer (shape.outer), inner (shape.hasInner ? Edges (shape.inner) : Edges());
    const auto bounds = outer.pixelBounds().getIntersection ({ 0, 0, image.getWidth(), image.getHeight() });
    if (bounds.isEmpty())
        return;

    // The corners, each at its box corner's place rounded to a step of the cache.
    const auto x0 = juce::roundToInt (area.getX() * cornerSteps), x1 = juce::roundToInt (area.getRight() * cornerSteps);
    const auto y0 = juce::roundToInt (area.getY() * cornerSteps), y1 = juce::roundToInt (area.getBottom() * cornerSteps);
    const auto cornersAt = [&] (int x, int y) -> const Cache::Corners&
    {
        // Packs the kind and the two steps into one number; each step is below 64, so different
        // shapes cannot share a key.
        const auto index = (kind * cornerSteps + (x & (cornerSteps - 1))) * cornerSteps + (y & (cornerSteps - 1));
        auto found = cache.corners.find (index);
        if (found == cache.corners.end())
        {
            found = cache.corners.emplace (index, Cache::Corners()).first;
            makeCorners (found->second, kind, x & (cornerSteps - 1), y & (cornerSteps - 1));
        }
        return found->second;
    };
    const auto left = (x0 >> cornerShift) - 1, right = (x1 >> cornerShift) - 3;
    const auto top = (y0 >> cornerShift) - 1, bottom = (y1 >> cornerShift) - 3;
    // Top left, top right, bottom left, bottom right, the order of the anchors in makeCorners. The
    // box need not be whole pixels in size, so each corner is looked up by its own step.
    const Cache::Corners* corners[4] = { &cornersAt (x0, y0), &cornersAt (x1, y0), &cornersAt (x0, y1), &cornersAt (x1, y1) };
    const std::int16_t* blocks[4] = { corners[0]->blocks[0].data(), corners[1]->blocks[1].data(),
                                      corners[2]->blocks[2].data(), corners[3]->blocks[3].data() };

    const Blender<Pixel> blender { colour, colour.getAlpha() >= 255 };
    const auto stride = pixels->pixelStride;
    // The last column the shape touches; it may be only partly covered, so it is kept out of the
    // run.
    const auto lastOuter = (outer.x2 - 1) >> 8;

    // The columns' shares of the two rectangles are the same on every row: taken once for the
    // columns of the left and the right corners' blocks.
    int outerShares[2][blockSize], innerShares[2][blockSize];
    for (int i = 0; i < blockSize; ++i)
    {
        outerShares[0][i] = outer.columnShare (left + i);
        outerShares[1][i] = outer.columnShare (right + i);
        innerShares[0][i] = inner.columnShare (left + i);
        innerShares[1][i] = inner.columnShare (right + i);
    }
    // Stands in where a row has no corner, so the pixel loop can subtract without testing.
    static const std::int16_t noCorrection[blockSize] {};

    for (const auto& part : *clip)
    {
        const auto visible = part.getIntersection (bounds);
        if (visible.isEmpty())
            continue;
        for (int y = visible.getY(); y < visible.getBottom(); ++y)
        {
            const auto outerRow = outer.rowLevel (y), innerRow = inner.rowLevel (y);
            // Both can hold on a low box: if it is 6 px high and starts on a pixel, the fourth
            // pixel row inside it is the last of the top blocks and the first of the bottom ones.
            // Both corrections are then subtracted.
            const auto inTop = y >= top && y < top + blockSize, inBottom = y >= bottom && y < bottom + blockSize;

            // Pixels at the edges (and in the corners' blocks) one by one, the run between at one level.
            auto edgeEnd = (outer.x1 >> 8) + 1, runEnd = lastOuter;
            // An outline's side bands are drawn pixel by pixel too, so the run lies wholly within
            // the inner rectangle's columns.
            if (shape.hasInner)
            {
                edgeEnd = std::max (edgeEnd, (inner.x1 >> 8) + 1);
                runEnd = std::min (runEnd, inner.x2 >> 8);
            }
            if (inTop || inBottom)
            {
                // As far into the row as the corners on it correct anything.
                const auto reachOf = [&] (int corner, int blockTop)
                { return (int) corners[corner]->reach[(size_t) corner][(size_t) (y - blockTop)]; };
                const auto leftReach = std::max (inTop ? reachOf (0, top) : 0, inBottom ? reachOf (2, bottom) : 0);
                const auto rightReach = std::max (inTop ? reachOf (1, top) : 0, inBottom ? reachOf (3, bottom) : 0);
                edgeEnd = std::max (edgeEnd, left + leftReach);
                runEnd = std::min (runEnd, right + blockSize - rightReach);
            }
            // With no room for a run, both ends move to the right bound: the first eachPixel call
            // covers the row and the last has nothing left, so no pixel is blended twice.
            if (runEnd < edgeEnd)
                runEnd = edgeEnd = bounds.getRight();

            // Each side's block row: the corrections of its top and bottom corners on this row.
            const std::int16_t* corrections[2][2] = {
                { inTop ? blocks[0] + (y - top) * blockSize : noCorrection, inBottom ? blocks[2] + (y - bottom) * blockSize : noCorrection },
                { inTop ? blocks[1] + (y - top) * blockSize : noCorrection, inBottom ? blocks[3] + (y - bottom) * blockSize : noCorrection }
            };
            const auto eachPixel = [&] (int from, int to)
            {
                from = std::max (from, visible.getX());
                to = std::min (to, visible.getRight());
                if (from >= to)
                    return;
                auto* p = pixels->getPixelPointer (from, y);
                for (int x = from; x < to; ++x, p += stride)
                {
                    int level;
                    if (const auto i = x - left; i >= 0 && i < blockSize)
                        level = ((outerShares[0][i] * outerRow) >> 8) - ((innerShares[0][i] * innerRow) >> 8)
                                - corrections[0][0][i] - corrections[0][1][i];
                    else if (const auto j = x - right; j >= 0 && j < blockSize)
                        level = ((outerShares[1][j] * outerRow) >> 8) - ((innerShares[1][j] * innerRow) >> 8)
                                - corrections[1][0][j] - corrections[1][1][j];
                    else
                        level = outer.levelAt (x, outerRow) - inner.levelAt (x, innerRow);
                    // Corrections are rounded to 1/64 px and the edges to 1/256 px, so the
                    // difference can fall slightly outside the range.
                    blender.pixel (reinterpret_cast<Pixel*> (p), std::clamp (level, 0, 255));
                }
            };

            eachPixel (bounds.getX(), edgeEnd);
            const auto runFrom = std::max (edgeEnd, visible.getX()), runTo = std::min (runEnd, visible.getRight());
            // On rows inside an outline both levels are 255, so the run's level is 0 and span
            // returns at once: the hollow middle costs nothing.
            if (runTo > runFrom)
                blender.span (pixels->getPixelPointer (runFrom, y), runTo - runFrom, stride,
                              std::clamp (outerRow - innerRow, 0, 255));
            eachPixel (std::max (runEnd, edgeEnd), bounds.getRight());
        }
    }
}

// Draws one glyph of the context's current font with its baseline at y, from a mask made on first
// use.
bool NotePixelWriter::drawGlyph (int glyphNumber, float x, float y)
{
    if (!refresh())
        return false;
    if (clip == nullptr)
        return true;
    auto* state = RendererAccess::currentState (renderer);
    const auto& font = state->font;
    // The key below does not include the font, so masks of another one must go.
    if (font != cache.maskFont)
    {
        cache.masks.clear();
        cache.maskFont = font;
    }
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return false;

    // Placed as the renderer places a cached glyph: x to 1/256 px, y to the pixel; bright colours
    // drawn with heavier levels.
    if (!fitsFixedPoint ({ x, y, 0.0f, 0.0f }))
        return false;
    auto deviceX = x + (float) origin.x;
    // Hinted shapes are fitted to the pixel grid and are placed on whole pixels.
    if (typeface->isHinted())
        deviceX = std::floor (deviceX + 0.5f);
    // 100.25 becomes 25664: pixel 100 and phase 64.
    const auto intX = (int) (deviceX * 256.0f);
    const auto deviceY = juce::roundToInt (y + (float) origin.y);
    const auto brightness = fill.getBrightness() - 0.5f;
    const auto amount = 1.0f + 1.6f * brightness;
    // Zero means the levels stay as they are, for colours of brightness 0.5 or less. Full
    // brightness gives an amount of 1.8 and a multiplier of 460.
    const auto multiplier = brightness > 0.0f ? (int) (amount * 256.0f) : 0;
    const auto phase = intX & 255;
    // The phase takes the low 8 bits, the multiplier the next 16 and the glyph number those above,
    // so the parts do not overlap.
    const auto key = ((std::uint64_t) (std::uint32_t) glyphNumber << 24) | ((std::uint64_t) multiplier << 8) | (std::uint64_t) phase;

    auto found = cache.masks.find (key);
    if (found == cache.masks.end())
    {
        Cache::Mask mask;
        const auto height = font.getHeight();
        std::unique_ptr<juce::EdgeTable> shape (typeface->getEdgeTableForGlyph (
            glyphNumber, juce::AffineTransform::scale (height * font.getHorizontalScale(), height), height));
        // A glyph without a shape, such as a space, leaves an empty mask that is stored all the
        // same, so it is not looked up in the typeface again.
        if (shape != nullptr)
        {
            // The fraction of a pixel is built into the mask, which can then be placed on whole
            // pixels.
            shape->translate ((float) phase / 256.0f, 0);
            if (multiplier > 0)
                shape->multiplyLevels (amount);
            // Measured from the glyph's origin on the baseline, so the top is usually negative
            // until the mask is moved into place.
            mask.bounds = shape->getMaximumBounds();
            mask.levels.assign ((size_t) (mask.bounds.getWidth() * mask.bounds.getHeight()), 0);
            LevelCollector collector { mask.bounds, mask.levels };
            shape->iterate (collector);
        }
        found = cache.masks.emplace (key, std::move (mask)).first;
    }

    const auto& mask = found->second;
    // Nothing to draw still counts as done; false would send the glyph to the renderer.
    if (mask.levels.empty())
        return true;
    const auto at = mask.bounds.translated (intX >> 8, deviceY);
    if (pixels->pixelFormat == juce::Image::RGB)
        blendMask<juce::PixelRGB> (mask.levels.data(), at);
    else
        blendMask<juce::PixelARGB> (mask.levels.data(), at);
    return true;
}
