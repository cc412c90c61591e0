/*
 * Turns a property tree's times, text and colour into a rectangle and a painted label on the
 * owner's track. A change in the tree arrives at valueTreePropertyChanged and goes through
 * refresh, which flags the owner's layout as dirty. updateBounds then converts the times to pixels
 * and measures the text. Hit-testing and drawing work purely from the stored bounds and textWidth,
 * so they show the state of the last updateBounds. A null owner is allowed: layout and refresh
 * then do nothing, and outlines fall back to grey.
 */
#include "ui/markers/GenericMarker.h"

#include "document/Identifiers.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/MarkerTrack.h"

GenericMarker::GenericMarker (const juce::ValueTree& markerTree, MarkerTrack* ownerTrack, juce::UndoManager* undo)
    : state (markerTree)
    , owner (ownerTrack)
    , undoManager (undo)
{
    bindCachedValues();
    state.addListener (this);
}

GenericMarker::GenericMarker (const GenericMarker& other)
    : state (IDs::Marker)
    , fontScale (other.fontScale)
    , owner (other.owner)
    , bounds (other.bounds)
    , textAlignment (other.textAlignment)
    , fillStyle (other.fillStyle)
    , fillAlpha (other.fillAlpha)
    , lineThickness (other.lineThickness)
    , roundedCorners (other.roundedCorners)
    , visible (other.visible)
    , movable (other.movable)
    , widthFromText (other.widthFromText)
    , keepLabelVisible (other.keepLabelVisible)
    , undoManager (other.undoManager)
{
    bindCachedValues();
    // The values are written without an undo manager so that making a copy is not an undoable
    // step, and before the listener is added so that they cause no refresh. The measured text is
    // not copied: textWidthValid starts false, and the copy measures at its first updateBounds
    // with texts set.
    startTime.setValue (other.startTime.get(), nullptr);
    endTime.setValue (other.endTime.get(), nullptr);
    markerText.setValue (other.markerText.get(), nullptr);
    markerColor.setValue (other.markerColor.get(), nullptr);
    state.addListener (this);
}

GenericMarker::GenericMarker (MarkerTrack* ownerTrack)
    : state (IDs::Marker)
    , owner (ownerTrack)
{
    bindCachedValues();
    state.addListener (this);
}

GenericMarker::~GenericMarker()
{
    state.removeListener (this);
}

void GenericMarker::bindCachedValues()
{
    // A tree lacking these properties reads as time 0 and white. The values keep the undo manager
    // passed here, so undoManager must be set before this runs; when it is null, writes through
    // them are not undoable.
    startTime.referTo (state, IDs::startTime, undoManager, 0.0f);
    endTime.referTo (state, IDs::endTime, undoManager, 0.0f);
    markerText.referTo (state, IDs::markerText, undoManager);
    markerColor.referTo (state, IDs::markerColor, undoManager, juce::Colours::white);
}

//==============================================================================
void GenericMarker::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // A ValueTree listener also hears about changes in child trees, so the comparison lets through
    // just this marker's own node.
    if (tree == state)
        refresh();
}

void GenericMarker::setText (const juce::String& text, juce::UndoManager* undo)
{
    state.setProperty (IDs::markerText, text, undo);
    // A changed text already reaches refresh through the listener. The direct call covers an equal
    // text, for which the tree sends no notification.
    refresh();

    if (owner != nullptr)
        owner->setLayoutDirty (false, true);
}

juce::String GenericMarker::getDisplayText() const
{
    return markerText.get();
}

void GenericMarker::setTextAlignment (int alignment)
{
    textAlignment = alignment;
}

MarkerHit GenericMarker::hitTestMarker (juce::Point<int> point)
{
    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    // The edge zones shrink with narrow markers: width 30 gives 5 pixels, width 8 gives 4, width 1
    // gives 1.
    const auto tolerance = w > 10.0f ? 5.0f : (float) juce::jmax (1, (int) w / 2);
    const auto px = (float) point.x;
    const auto py = (float) point.y;

    // The right and bottom borders are excluded, so two markers that touch do not both claim the
    // shared pixel.
    if (!visible || !(x <= px && px < x + w && y <= py && py < y + h))
        return {};

    auto part = MarkerHitPart::body;

    // The start edge is tested first and wins where the zones meet. With x 100 and width 30, up to
    // 105 is the start, from 125 the end, and between them the body.
    if (px <= x + tolerance)
        part = MarkerHitPart::startEdge;
    else if (px >= x + w - tolerance)
        part = MarkerHitPart::endEdge;

    return { this, part, nullptr };
}

void GenericMarker::draw (juce::Graphics& g, float visibleLeft, int visibleWidth, int colourIdBase)
{
    if (!visible)
        return;

    const auto fill = getFillColour();
    drawBody (g, fill, colourIdBase);
    drawLabel (g, fill, visibleLeft, visibleWidth);
}

void GenericMarker::drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                   juce::Justification justification)
{
    // The edges are rounded rather than the size, so the rectangle stays aligned with its
    // neighbours: 10.4 to 15.6 becomes 10 to 16.
    const auto left = juce::roundToInt (area.getX());
    const auto top = juce::roundToInt (area.getY());
    const auto right = juce::roundToInt (area.getRight());
    const auto bottom = juce::roundToInt (area.getBottom());
    g.drawFittedText (text, juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom), justification, 3,
                      0.2f);
}

void GenericMarker::refresh()
{
    if (owner != nullptr)
    {
        owner->setLayoutDirty (true, true);
        owner->repaint();
    }
}

void GenericMarker::updateBounds (juce::Rectangle<int> row, bool, bool texts)
{
    if (owner == nullptr)
        return;

    auto x = (float) owner->durationToWidth (startTime.get());
    bounds.setY ((float) row.getY());
    // The height must be stored before the text is measured, because getFontHeight reads it from
    // bounds: a row of 30 at scale 0.9 gives 27, while a row of 5 gives 4.5 and is raised to 10.
    bounds.setHeight ((float) row.getHeight());

    if (texts)
    {
        const auto font = owner->getMarkerFont ((int) getFontHeight());
        const auto text = getDisplayText();

        // Measuring glyphs is costly, so the width is kept until the font or the text differs.
        // Without the texts flag the previous textWidth stays in use.
        if (!textWidthValid || font != measuredFont || text != measuredText)
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, text, 0.0f, 0.0f);
            textWidth = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
            measuredFont = font;
            measuredText = text;
            textWidthValid = true;
        }
    }

    if (widthFromText)
    {
        // The end time plays no part here: a text 40 pixels wide gives a marker of 52, whatever
        // its duration.
        bounds.setX (x);
        bounds.setWidth ((float) juce::jmax (2, textWidth + 12));
        return;
    }

    const auto endX = (float) owner->durationToWidth (endTime.get());
    // Taking the smaller position keeps the width from going negative. A start at 120 with an end
    // at 100 gives x 100 and width 0.
    x = juce::jmin (x, endX);
    bounds.setX (x);
    bounds.setWidth (endX - x);
}

juce::Justification GenericMarker::getTextJustification() const
{
    return juce::Justification::centred;
}

float GenericMarker::getFontHeight() const
{
    return juce::jlimit (10.0f, 100.0f, bounds.getHeight() * fontScale);
}

//==============================================================================
juce::Range<float> GenericMarker::getTimeRange() const
{
    const auto start = startTime.get();
    return { start, juce::jmax (start, endTime.get()) };
}

void GenericMarker::setTimeRange (float a, float b, juce::UndoManager* undo)
{
    if (b < a)
        std::swap (a, b);

    // The properties must also exist before the write can be skipped: on a new tree both times
    // read as 0 by default, yet a range of 0 to 0 still has to be stored.
    if (a == startTime.get() && b == endTime.get() && state.hasProperty (IDs::startTime) &&
        state.hasProperty (IDs::endTime))
        return;

    refresh();
    // Listeners can run between the two writes and see the new start with the old end. Moving 1..2
    // to 5..6 passes through 5..2, which getTimeRange reports as 5..5.
    state.setProperty (IDs::startTime, a, undo);
    state.setProperty (IDs::endTime, b, undo);
}

void GenericMarker::setTimeRangeFrom (juce::Range<float> range, juce::UndoManager* undo)
{
    setTimeRange (range.getStart(), range.getEnd(), undo);
}

void GenericMarker::setVisible (bool shouldBeVisible)
{
    if (visible == shouldBeVisible)
        return;

    visible = shouldBeVisible;
    refresh();
}

void GenericMarker::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    refresh();
}

juce::Colour GenericMarker::getFillColour() const
{
    // The alpha stored in the marker's colour is replaced in the visible styles, so opacity comes
    // from fillAlpha or the fixed 0.3.
    const auto colour = markerColor.get();

    switch (fillStyle)
    {
        case 0:
            return colour.withAlpha (fillAlpha);
        case 1:
            return colour.withAlpha (0.3f);
        case 2:
        {
            const auto factor = 1.0f / 1.4f;
            return juce::Colour::fromFloatRGBA (colour.getFloatRed() * factor, colour.getFloatGreen() * factor,
                                                colour.getFloatBlue() * factor, 0.3f);
        }
        default:
            return juce::Colours::transparentBlack;
    }
}

juce::Colour GenericMarker::getLabelTextColour (juce::Colour fill)
{
    // A translucent fill looks lighter than its own colour, so brightness is judged after
    // blending: black at alpha 0.3 over white shows as light grey and gets black text, while
    // opaque black gets white.
    const auto shown = juce::Colours::white.overlaidWith (fill);
    return shown.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
}

float GenericMarker::getScaledFontFactor() const
{
    return AppLookAndFeel::getMarkerTracksScale() * fontScale;
}

void GenericMarker::drawBody (juce::Graphics& g, juce::Colour fill, int colourIdBase)
{
    g.setColour (fill);
    // The extra pixel makes the body reach the first column of a marker that starts where this one
    // ends, and lets a marker of zero width still paint something.
    const juce::Rectangle<float> r (bounds.getX(), bounds.getY(), juce::jmax (0.0f, bounds.getWidth() + 1.0f),
                                    bounds.getHeight());

    if (roundedCorners)
        g.fillRoundedRectangle (r, 8.0f);
    else
        g.fillRect (r);

    const auto outlineId = colourIdBase + (selected ? 3 : 2);
    g.setColour (owner != nullptr ? owner->getTrackLookAndFeel().findColour (outlineId) : juce::Colours::grey);

    if (roundedCorners)
    {
        g.drawRoundedRectangle (r, 8.0f, lineThickness);
        return;
    }

    g.drawRect (r, selected ? 2.0f * lineThickness : 0.5f);

    if (!selected)
    {
        g.setColour (juce::Colours::black);
        // The start line is cut to a whole pixel so that it stays sharp when the marker begins at
        // a fraction.
        const auto x = (float) (int) bounds.getX();
        g.drawLine (x, bounds.getY(), x, bounds.getBottom());
    }
}

void GenericMarker::drawLabel (juce::Graphics& g, juce::Colour fill, float visibleLeft, int visibleWidth)
{
    const auto x = bounds.getX();
    const auto w = bounds.getWidth();

    if (w <= 4.0f)
        return;

    const auto text = getDisplayText();
    const auto top = bounds.getY() + 1.0f;
    const auto height = juce::jmax (bounds.getHeight() - 2.0f, 0.0f);
    // This is the label's space inside the borders. With x 100, width 50 and a text of 20, room is
    // 46 and left becomes 103, 114 or 127 for alignments 0, 1 and 2.
    const auto room = juce::jmax (w - 2.0f, 0.0f) - 2.0f;
    const auto width = (float) textWidth;

    auto left = 0.0f;
    switch (textAlignment)
    {
        case 0:
            left = x + 3.0f;
            break;
        case 1:
            left = x + 1.0f + (room - width) / 2.0f;
            break;
        case 2:
            left = x + 1.0f + room - width;
            break;
        default:
            left = 0.0f;
            break;
    }

    // A text wider than the room would otherwise begin before the marker when centred or
    // right-aligned.
    left = juce::jmax (left, x + 1.0f);

    if (keepLabelVisible)
    {
        // When the marker starts left of the visible part, the label slides along to stay in view,
        // and is dropped once fewer than 4 pixels of room remain.
        left = juce::jmax (left, visibleLeft + 1.0f);

        if (left > x + 1.0f + room - 4.0f)
            return;

        const auto visibleRight = visibleLeft + (float) visibleWidth;

        // A label running past the right of the view is pulled back, but not out of its marker.
        // With left 114, text width 20 and the view ending at 120, 99 would lie before the marker,
        // so x + 2 = 102 is used.
        if (left + width >= visibleRight - 1.0f)
            left = juce::jmax (visibleRight - width - 1.0f, x + 2.0f);
    }

    const auto labelWidth = juce::jmax (x + room + 1.0f - left, 0.0f);
    g.setColour (getLabelTextColour (fill));
    // The alignment is already contained in left, so the text itself is set from the left.
    drawLabelText (g, text, { left, top, labelWidth, height }, juce::Justification::centredLeft);
}
