/*
 * Paints one layer's notes: boxes or drum marks, velocity bars, pitch-bend curves, name labels and
 * the selection rectangle. paintNotes works out the values shared by a whole pass, finds the notes
 * in view by binary search on their start times and hands them one at a time to drawNote. Boxes,
 * outlines and label glyphs are offered first to the pixel writer held in labelCache, and go
 * through the framework when there is no writer or it declines. paintNotes creates labelCache and
 * sets its writer for the length of the pass, so drawNote and the helpers it calls depend on
 * running inside it.
 */
#include "ui/pitchviewer/NoteLayer.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "ui/pitchviewer/NotePixelWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

/** The note names' glyphs, laid out once per name and font. The framework would lay out each label
    anew (its own cache is keyed by the label's place, which differs for every note); drawn from
    here, a label is placed and drawn glyph by glyph exactly as the framework's centred text is.
    Also what the painting keeps for writing notes straight into an image's pixels, and the writer
    of the paint under way (none when the context is not an image the writer can draw into).
*/
struct NoteLayer::LabelCache
{
    // Outlives the writers, which are made anew for each paint and keep a reference to it.
    NotePixelWriter::Cache pixelCache;
    // Not owned: paintNotes holds the writer and sets this back to null on the way out.
    NotePixelWriter* writer = nullptr;

    // A glyph's place within its label, measured from a label laid out at (0, 0); drawLabel adds
    // the shift that centres it.
    struct Glyph
    {
        int number;
        // The left edge and the baseline, not the top.
        float x, y;
        bool whitespace;
    };

    // One curtailed form of a name. The bounds leave out whitespace and serve to centre the
    // glyphs.
    struct Layout
    {
        std::vector<Glyph> glyphs;
        juce::Rectangle<float> bounds;
    };

    struct Name
    {
        juce::String text;
        juce::Array<int> glyphs;
        // Has one more entry than glyphs: offsets[i + 1] is where glyph i ends.
        juce::Array<float> offsets;
        std::map<int, Layout> layouts; // by the number of glyphs that fit
    };

    // The font the stored names were measured with; another font empties them.
    juce::Font font;
    std::unordered_map<int, Name> names; // by note and spelling row
};

// What is the same for all notes of one pass, worked out once so that drawNote need not ask the
// host for it again.
struct NoteLayer::Geometry
{
    // Song time in seconds; a note's own times are compared with it only after noteTimeOffset is
    // added.
    juce::Range<double> view;
    // Half the pixel height of a nine-unit row, and the scale of a drum mark.
    float half = 0.0f;
    float thickness = 1.0f;
    // The units at the view's upper and lower edge. Units grow downwards, so the top is the
    // smaller number.
    double unitsTop = 0.0, unitsBottom = 0.0;
    bool velocityView = false;
    juce::Colour labelColour;
};

namespace
{
constexpr float minimumDrumHalf = 5.0f;
}

// Draws the layer's notes, then, when it is editable, the selected ones again on top, so that a
// highlight is not hidden by overlapping neighbours. Without notes, a host or a view width it
// draws nothing.
void NoteLayer::paintNotes (juce::Graphics& g, int noteNameRow, int transposition, bool dim)
{
    if (notes == nullptr || host == nullptr || host->getViewWidth() <= 0)
        return;

    Geometry geometry;
    geometry.view = host->getVisibleTimeRange();
    // A note's row is nine units high. If nine units span 12 px, half is 6; if they span 4 px,
    // half is 2, which a drum layer raises to 5.
    const auto semitone = (float) (host->yOfUnits (9.0) - host->yOfUnits (0.0));
    geometry.half = std::abs (semitone) * 0.5f;
    if (drumLayer)
        // Rows are only a few pixels high when many octaves are shown: a hit's mark keeps a size that
        // shows on every theme's background.
        geometry.half = std::max (geometry.half, minimumDrumHalf);
    geometry.thickness = strokeThicknessFor (semitone);
    geometry.unitsTop = host->unitsAtY (0.0);
    geometry.unitsBottom = host->unitsAtY (host->getViewHeight());
    geometry.velocityView = host->isVelocityEditing();
    geometry.labelColour = colour.contrasting (1.0f);

    if (labelCache == nullptr)
        labelCache = std::make_shared<LabelCache>();
    // Null when the context cannot be written to directly; everything is then drawn by the
    // framework.
    const auto writer = NotePixelWriter::forContext (g, labelCache->pixelCache);
    // Declared after the writer and so destroyed before it: the cache's pointer is cleared while
    // the writer still exists, on whichever path the function is left.
    struct WriterInUse
    {
        LabelCache& cache;
        ~WriterInUse() { cache.writer = nullptr; }
    } writerInUse { *labelCache };
    labelCache->writer = writer.get();

    // The ring is the glyph at two sizes in one even-odd path, which leaves only the band between
    // them: half 6 gives scales of 6 and 4. It is rebuilt only when the size changes.
    if (geometry.half != drumHalf)
    {
        drumHalf = geometry.half;
        drumRing.clear();
        drumRing.addPath (drumGlyph, juce::AffineTransform::scale (drumHalf));
        // At a half of 2 or less there is no inner copy and the path fills solid.
        if (drumHalf - 2.0f > 0.0f)
            drumRing.addPath (drumGlyph, juce::AffineTransform::scale (drumHalf - 2.0f));
        drumRing.setUsingNonZeroWinding (false);
    }

    const auto off = (double) noteTimeOffset;
    const auto secondsPerPixel = geometry.view.getLength() / std::max (1, host->getViewWidth());
    // Events are ordered by start, so a long note may begin well before the view and still reach
    // into it. With the view at 10 s, an offset of 0.5 s and a longest note of 4 s, the search
    // begins at 5.5 s. A drum mark has no length on screen, so only its half width, turned into
    // seconds, is added.
    const auto from = drumLayer ? geometry.view.getStart() - off - geometry.half * secondsPerPixel
                                : geometry.view.getStart() - off - notes->getMaxDuration();
    const auto to = drumLayer ? geometry.view.getEnd() - off + geometry.half * secondsPerPixel
                              : geometry.view.getEnd() - off;

    // Needs a list sorted by start time. The getter lets the same code walk both the owning list
    // and the selection's plain pointers.
    const auto drawRange = [&] (const auto& list, auto getter, bool selected)
    {
        auto it = std::lower_bound (list.begin(), list.end(), from,
                                    [&] (const auto& e, double t) { return getter (e)->startTime < t; });
        for (; it != list.end(); ++it)
        {
            const auto* note = getter (*it);
            // Starts only grow from here, so no later note can be in view.
            if (note->startTime > to)
                break;
            // Going back by the longest duration also finds shorter notes that ended before the
            // view; they are dropped here.
            if (!drumLayer && note->endTime + off < geometry.view.getStart())
                continue;
            drawNote (g, *note, geometry, transposition, selected, dim, noteNameRow);
        }
    };

    {
        // The audio thread only reads the list; the message thread is its only writer.
        drawRange (notes->events, [] (const std::unique_ptr<NoteEvent>& e) { return e.get(); }, false);
    }

    if (!editable)
        return;

    // During a drag the selected notes skip the search and go straight to drawNote, which drops
    // those outside the view by pitch and, except for drums, by time.
    if (dragging)
    {
        // Moved notes are re-sorted only when the drag ends.
        for (auto* note : selectedNotes)
            drawNote (g, *note, geometry, transposition, true, dim, noteNameRow);
    }
    else
    {
        drawRange (selectedNotes, [] (NoteEvent* e) { return e; }, true);
    }

    // Comes last so that the rectangle lies over the notes.
    if (rectangleActive && !selectionRect.isEmpty())
    {
        const auto area = selectionRect.toFloat();
        g.setColour (colour.withAlpha (0.1f));
        g.fillRect (area);
        g.setColour (colour.brighter (0.4f));
        g.drawRect (area, 1.0f);
        if (selectionRect.getWidth() > 30 && selectionRect.getHeight() > 14)
            g.drawText ("Select", selectionRect.reduced (4, 2), juce::Justification::topLeft, false);
    }
}

namespace
{
/** Fills a path that lies inside `around`. The renderer sizes a path's coverage table to the clip
    region, so under the whole view's clip every small note would cost a table as tall as the view;
    clipped to the note's own box first, the same pixels come out of a table of a few lines.
*/
void fillSmallPath (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> around)
{
    // Puts the caller's clip back on return; otherwise the next note would be clipped to this
    // one's box.
    const juce::Graphics::ScopedSaveState saved (g);
    // The extra pixel keeps the soft edge of the path inside the clip.
    g.reduceClipRegion (around.getSmallestIntegerContainer().expanded (1));
    g.fillPath (path);
}

// For a path kept in its own coordinates: the clip box is taken from the transformed bounds, so
// the caller needs none.
void fillSmallPath (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1));
    g.fillPath (path, transform);
}
} // namespace

namespace
{
// The writer returns false before touching a pixel, so falling back here cannot blend a
// translucent colour twice. True also covers an area that is wholly clipped away.
void fillRectangle (juce::Graphics& g, NotePixelWriter* writer, juce::Rectangle<float> area)
{
    if (writer == nullptr || !writer->fillRect (area))
        g.fillRect (area);
}

void drawRectangle (juce::Graphics& g, NotePixelWriter* writer, juce::Rectangle<float> area, float thickness)
{
    if (writer == nullptr || !writer->drawRect (area, thickness))
        g.drawRect (area, thickness);
}
} // namespace

// Fills with the context's current colour. The shared scratchPath keeps its storage from note to
// note, so its contents last only until the next use.
void NoteLayer::fillRoundedNote (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (auto* writer = labelCache->writer; writer != nullptr && writer->fillRoundedBox (area))
        return;
    scratchPath.clear();
    // Set anew because drawNoteOutline leaves the same path on the even-odd rule.
    scratchPath.setUsingNonZeroWinding (true);
    scratchPath.addRoundedRectangle (area, 2.5f);
    fillSmallPath (g, scratchPath, area);
}

// The outline straddles the edge of the area, half the thickness outside and half inside.
void NoteLayer::drawNoteOutline (juce::Graphics& g, juce::Rectangle<float> area, float thickness)
{
    // Below 6 px a box has no room for rounded corners and gets a square frame. Growing it by half
    // the thickness keeps the band in the same place: 2 px around an edge at x = 10 covers 9 to
    // 11.
    if (area.getWidth() < 6.0f || area.getHeight() < 6.0f)
    {
        const auto grown = area.expanded (thickness * 0.5f);
        drawRectangle (g, labelCache->writer,
                       grown.withSize (std::max (0.0f, grown.getWidth()), std::max (0.0f, grown.getHeight())), thickness);
        return;
    }
    if (auto* writer = labelCache->writer; writer != nullptr && writer->drawRoundedOutline (area, thickness))
        return;
    // The band a stroke of the rounded outline covers, filled as the space between two rounded
    // rectangles: the same shape as the stroke without the cost of stroking a path per note.
    const auto half = thickness * 0.5f;
    scratchPath.clear();
    scratchPath.setUsingNonZeroWinding (false);
    // Radii that differ by the thickness keep the band equally wide round the corner: 3.5 and 1.5
    // for 2 px, 3 and 2 for 1 px.
    scratchPath.addRoundedRectangle (area.expanded (half), 2.5f + half);
    scratchPath.addRoundedRectangle (area.reduced (half), std::max (0.0f, 2.5f - half));
    fillSmallPath (g, scratchPath, area.expanded (half));
}

// Writes a note's name centred in the area, in the context's current font and colour, cut to the
// glyphs that fit.
void NoteLayer::drawLabel (juce::Graphics& g, int note, int noteNameRow, juce::Rectangle<float> area)
{
    auto& context = g.getInternalContext();
    if (!context.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    auto& cache = *labelCache;
    const auto font = g.getCurrentFont();
    // Glyph numbers and widths belong to a font, so nothing stored for the old one can be reused.
    if (font != cache.font)
    {
        cache.names.clear();
        cache.font = font;
    }

    // Each note owns a block of numSpellingRows keys; limiting the row keeps a key from landing in
    // a neighbour's block.
    auto& name = cache.names[note * numSpellingRows + juce::jlimit (0, numSpellingRows - 1, noteNameRow)];
    // An empty text marks an entry the lookup has just created.
    if (name.text.isEmpty())
    {
        name.text = noteNameWithOctave (note, noteNameRow);
        font.getGlyphPositions (name.text, name.glyphs, name.offsets);
    }

    // As many glyphs as the framework keeps of a line curtailed to the width.
    int kept = 0;
    // A glyph stays if it ends no more than a pixel past the width. With ends at 8, 15 and 22 and
    // a width of 15, the first two stay.
    while (kept < name.glyphs.size() && !(name.offsets[kept + 1] > area.getWidth() + 1.0f))
        ++kept;
    if (kept == 0)
        return;

    // Keyed by the count and not the width: widths that keep the same glyphs share a layout, so
    // zooming does not lay the name out again for each width.
    auto found = name.layouts.find (kept);
    if (found == name.layouts.end())
    {
        juce::GlyphArrangement arrangement;
        arrangement.addCurtailedLineOfText (font, name.text, 0.0f, 0.0f, area.getWidth(), false);
        LabelCache::Layout layout;
        // Numbers come from the name and places from the arrangement, so the loop stops at the
        // shorter of the two.
        for (int i = 0; i < arrangement.getNumGlyphs() && i < name.glyphs.size(); ++i)
        {
            const auto& glyph = arrangement.getGlyph (i);
            layout.glyphs.push_back ({ name.glyphs[i], glyph.getLeft(), glyph.getBaselineY(), glyph.isWhitespace() });
        }
        layout.bounds = arrangement.getBoundingBox (0, arrangement.getNumGlyphs(), false);
        found = name.layouts.emplace (kept, std::move (layout)).first;
    }

    // Centred in the area, as the framework centres a line.
    const auto& bounds = found->second.bounds;
    // For an area at x = 100, 40 wide, and bounds at 0, 20 wide, the shift is 100 + 10 - 0 = 110.
    auto deltaX = area.getX(), deltaY = area.getY();
    deltaX += (area.getWidth() - bounds.getWidth()) * 0.5f - bounds.getX();
    deltaY += (area.getHeight() - bounds.getHeight()) * 0.5f - bounds.getY();
    for (const auto& glyph : found->second.glyphs)
    {
        if (glyph.whitespace)
            continue;
        auto x = glyph.x, y = glyph.y;
        x += deltaX;
        y += deltaY;
        // The choice is made glyph by glyph; the renderer draws at the same place when the writer
        // declines.
        if (cache.writer == nullptr || !cache.writer->drawGlyph (glyph.number, x, y))
            context.drawGlyph (glyph.number, juce::AffineTransform::translation (x, y).followedBy ({}));
    }
}

// Draws one note in layers: fill, outline, velocity bar, bend curve, label, later ones on top. It
// changes the context's colour and does not restore it.
void NoteLayer::drawNote (juce::Graphics& g, const NoteEvent& note, const Geometry& geometry, int transposition,
                          bool selected, bool dim, int noteNameRow)
{
    const auto off = (double) noteTimeOffset;
    const auto start = note.startTime + off, end = note.endTime + off;
    // Drum hits are exempt: paintNotes widens its range for them so that a mark centred just
    // outside the view still shows its visible part.
    if (!drumLayer && (end < geometry.view.getStart() || start > geometry.view.getEnd()))
        return;
    const auto units = (double) unitsOfPitch (note.pitch, transposition);
    // The row covers units to units + 9. With the view's top at 90, a row at 81 is kept and one at
    // 80 is dropped.
    if (units > geometry.unitsBottom || units + 9.0 < geometry.unitsTop)
        return;

    const auto x1 = (float) xOfTime (start), x2 = (float) xOfTime (end);
    const auto y1 = (float) host->yOfUnits (units), y2 = (float) host->yOfUnits (units + 9.0);
    const auto w = x2 - x1, h = y2 - y1;
    const auto velocityView = geometry.velocityView;
    const auto amplitude = juce::jlimit (0.0f, 1.0f, note.velocity);

    // Velocity colour comes before selection, and selection before dimming, so a highlighted note
    // is not darkened.
    const auto fillColour = [&]
    {
        if (velocityView)
        {
            // Runs from blue at velocity 0 to red at 1; dimming then mixes in 65 percent black.
            auto c = juce::Colour (0xff0000ff).interpolatedWith (juce::Colour (0xffff0000), amplitude);
            return dim ? c.interpolatedWith (juce::Colours::black, 0.65f) : c;
        }
        if (selected)
            return highlightColour;
        return dim ? colour.withBrightness (0.12f) : colour;
    };

    // A drum hit is a mark centred on its start time. Its end plays no part, and it returns before
    // the bend and label steps.
    if (drumLayer)
    {
        const auto centre = (y1 + y2) * 0.5f;
        const auto at = juce::AffineTransform::translation (x1, centre);
        if (fillNotes || velocityView)
        {
            g.setColour (juce::Colours::black);
            fillSmallPath (g, drumGlyph, juce::AffineTransform::scale (geometry.half).followedBy (at));
            g.setColour (fillColour());
            // The smaller coloured glyph leaves a black rim: half 6 gives an inner scale of 5. The
            // rim takes at most half of a tiny mark.
            const auto inner = geometry.half - std::min (geometry.half * 0.5f, 1.0f);
            fillSmallPath (g, drumGlyph, juce::AffineTransform::scale (inner).followedBy (at));
            if (velocityView && selected)
            {
                g.setColour (highlightColour);
                g.strokePath (drumGlyph, juce::PathStrokeType (2.0f),
                              juce::AffineTransform::scale (geometry.half).followedBy (at));
            }
            // While a selected hit's velocity is dragged, its value is shown in a small box beside
            // it.
            if (velocityView && selected && dragging && pressZone == velocityZone)
            {
                auto bx = x1 + geometry.half + 4.0f;
                // Too close to the right edge, the box moves to the left with the same 4 px gap.
                // With x1 = 770, half = 6 and a view 800 wide, 780 would end at 818, so it goes to
                // 722 and ends at 760.
                if (bx + 38.0f > (float) host->getViewWidth())
                    bx = x1 - geometry.half - 42.0f;
                auto by = centre - 9.0f;
                by = by < 0.0f ? 0.0f : std::min (by, (float) host->getViewHeight() - 18.0f);
                const juce::Rectangle<float> box (bx, by, 38.0f, 18.0f);
                g.setColour (juce::Colours::black.withAlpha (0.8f));
                g.fillRoundedRectangle (box, 3.0f);
                g.setColour (juce::Colours::white);
                g.drawText (juce::String (juce::roundToInt (note.velocity * 127.0f)), box, juce::Justification::centred, false);
            }
        }
        else
        {
            // drumRing is already scaled to the current size, so it is only moved into place.
            g.setColour (selected ? highlightColour : contrastColour);
            fillSmallPath (g, drumRing, at);
        }
        return;
    }

    // A note that ends at or before its start becomes an empty box, not one of negative size.
    const juce::Rectangle<float> area (x1, y1, std::max (0.0f, w), std::max (0.0f, h));
    const auto large = w >= 6.0f && h >= 6.0f;
    // Outline style applies only outside the velocity view, which needs a fill to show its
    // colours.
    if (!fillNotes && !velocityView)
    {
        g.setColour (selected ? highlightColour : contrastColour);
        if (large)
            drawNoteOutline (g, area, 2.0f);
        else
        {
            // The same frame drawNoteOutline gives small boxes: a 3 x 8 box gets a 5 x 10 frame, 2
            // px thick.
            drawRectangle (g, labelCache->writer, area.expanded (1.0f), 2.0f);
        }
    }
    else
    {
        // Must come before the shape: the writer takes its colour from the context at each call.
        g.setColour (fillColour());
        if (large)
            fillRoundedNote (g, area);
        else
            fillRectangle (g, labelCache->writer, area);
        g.setColour (juce::Colours::black);
        drawNoteOutline (g, area, 1.0f);
        // The fill shows velocity here, so the selection is marked by a thicker outline over the
        // black one.
        if (velocityView && selected)
        {
            g.setColour (highlightColour);
            drawNoteOutline (g, area, 2.0f);
        }
        if (velocityView && h > 10.0f && w > 6.0f)
        {
            const auto inset = selected ? 5.0f : 3.0f;
            // The bar's length is the velocity's share of the inner width: 46 px wide, inset 3 and
            // amplitude 0.5 give 20 px.
            const auto length = std::max (w - 2.0f * inset, 0.0f) * amplitude;
            const auto yc = y1 + 1.0f + std::max (h - 2.0f, 0.0f) * 0.5f;
            g.setColour (selected ? colour : highlightColour);
            fillRectangle (g, labelCache->writer, { x1 + inset, yc - 1.0f, length, 2.0f });
            g.setColour (juce::Colours::black);
            fillRectangle (g, labelCache->writer, { x1 + inset, yc + 2.0f, length, 1.0f });
        }
    }

    // The frame test also guards the division by frames and the index frames - 1 below.
    if (showPitchBends && !note.pitchBends.empty() && note.endFrame > note.startFrame)
    {
        // Frames spread evenly over the note's span.
        const auto frames = note.endFrame - note.startFrame;
        const auto xOfFrame = [&] (int frame) { return x1 + w * (float) (frame - note.startFrame) / (float) frames; };
        // Bends are drawn from near the middle of the row, three units up per step, so a bend of 3
        // rises by a whole row.
        const auto base = units + 4.0;
        const auto yOf = [&] (int bend) { return (float) host->yOfUnits (base - 3.0 * bend); };
        juce::Path bend;
        bend.startNewSubPath (xOfFrame (note.startFrame), yOf (note.pitchBends.front()));
        int frame = note.startFrame;
        // Adds points only where the value changes: along the old level, then straight up or down.
        // Bends beyond the note's last frame are ignored.
        for (size_t i = 1; i < note.pitchBends.size() && frame + 1 < note.endFrame; ++i)
        {
            ++frame;
            if (note.pitchBends[i] != note.pitchBends[i - 1])
            {
                bend.lineTo (xOfFrame (frame - 1), yOf (note.pitchBends[i - 1]));
                bend.lineTo (xOfFrame (frame - 1), yOf (note.pitchBends[i]));
            }
        }
        // Holds the last value to the note's end. For 10 frames, 4 bends end on index 3 and 12
        // bends on index 9.
        bend.lineTo (xOfFrame (note.endFrame), yOf (note.pitchBends[std::min (note.pitchBends.size(), (size_t) frames) - 1]));
        g.setColour ((fillNotes || velocityView) && colour.getBrightness() > 0.4f ? juce::Colour (0xff555555)
                                                                                   : juce::Colours::white);
        g.strokePath (bend, juce::PathStrokeType (geometry.thickness, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::butt));
    }

    // Left out in the velocity view, whose bar takes the middle of the box, and in boxes too small
    // to read.
    if (!velocityView && h > 8.0f && w > 6.0f)
    {
        g.setColour (geometry.labelColour);
        drawLabel (g, note.pitch + transposition, noteNameRow,
                   juce::Rectangle<float> (x1, y1 + 1.0f, w, std::max (h - 2.0f, 0.0f)));
    }
}
