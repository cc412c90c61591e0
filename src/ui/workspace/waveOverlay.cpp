/*
 * Turns song times into pixels and paints the markers that span every lane, repainting as little
 * as each change allows. Two x scales are in use: absoluteX counts from time 0 and suits what
 * paint draws under its scroll shift, while relativeX counts from the visible start. The playhead
 * line is stored on the first scale and the drag guide on the second, so their rectangles must not
 * be mixed. Listener callbacks keep the cached values current, and paint reads those together with
 * the live transport regions.
 */
#include "ui/workspace/waveOverlay.h"

#include "models/BeatsDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <cmath>

waveOverlay::waveOverlay (BarTrack& ruler, ViewAreaDataModel& view, TransportModel& transportModel)
    : barRuler (ruler), viewArea (view), transport (transportModel)
{
    setName ("waveOverlay");
    setInterceptsMouseClicks (false, false);
    // Both cached values are read once here because the callbacks that maintain them report only
    // later changes.
    looping = transport.isLooping.get();
    lastStartTime = transport.lastPlayheadStartTime.get();

    viewArea.addListener (this);
    transport.addListener (this);
    barRuler.addListener (this);
    barRuler.addComponentListener (this);
}

waveOverlay::~waveOverlay()
{
    barRuler.removeComponentListener (this);
    barRuler.removeListener (this);
    viewArea.removeListener (this);
    transport.removeListener (this);
}

//==============================================================================
double waveOverlay::absoluteX (double time) const
{
    const auto width = (double) getWidth();
    const auto length = viewArea.visibleLength;

    if (width <= 0.0 || length <= 0.0)
        return 0.0;

    const auto x = time * width / length;
    // A tiny visible length can push the quotient past the range of a double, and an infinite x
    // would spoil the rectangles built from it.
    return std::isfinite (x) ? x : 0.0;
}

// With the view starting at 10 s and the same 1000 pixels for 10 s, 12.5 s gives 250. Times
// outside the view give values below 0 or beyond the width.
double waveOverlay::relativeX (double time) const
{
    const auto length = viewArea.visibleLength;
    return length > 0.0 ? (time - viewArea.visibleRange.get().getStart()) * getWidth() / length : 0.0;
}

// Inverse of relativeX. The x is not clamped, so a pixel left of the overlay gives a time before
// the visible start.
double waveOverlay::xToTime (int x) const
{
    if (getWidth() <= 0)
        return 0.0;

    return (double) x * viewArea.visibleLength / getWidth() + viewArea.visibleRange.get().getStart();
}

int waveOverlay::getRulerHeight() const
{
    // A ruler that has not been laid out reports 0, so the scaled default height stands in for it.
    const auto height = barRuler.getHeight();
    return height != 0 ? height : (int) (35.0f * AppLookAndFeel::getMarkerTracksScale());
}

// Widens the line to cover its dark border and rounding. A line at 1250.25 with a shift of 1000
// gives a strip from 247 to 255.
juce::Rectangle<int> waveOverlay::getRepaintArea (const Line& line) const
{
    const auto shift = absoluteX (viewArea.visibleRange.get().getStart());
    const auto x = (double) line.rect.getX() - shift;

    return { juce::roundToInt (x - 0.5) - 3, juce::roundToInt (line.rect.getY()) - 1,
             juce::jmax (0, juce::roundToInt (line.rect.getWidth()) + 6),
             juce::jmax (0, juce::roundToInt (line.rect.getHeight()) + 2) };
}

// Must enclose the two-pixel dashed line that paint draws from x to x + 2. For x = 250.4 the strip
// runs from 248 to 253.
juce::Rectangle<int> waveOverlay::getStartLineStrip (double time) const
{
    return { (int) std::floor (relativeX (time)) - 2, -1, 5, getHeight() + 2 };
}

//==============================================================================
void waveOverlay::moveLine (Line& line, double x, bool relative)
{
    // Compared with the stored double, since the rectangle holds x only as a rounded float.
    if (x == line.lastX)
        return;

    const auto areaOf = [this, relative] (const Line& l) {
        return relative ? l.rect.expanded (1.0f).getSmallestIntegerContainer() : getRepaintArea (l);
    };

    // The old place has to be invalidated before the rectangle moves. Its area is computed with
    // the current scroll position, so after a scroll this strip alone would not erase the old
    // line.
    repaint (areaOf (line));
    line.rect.setX ((float) x);
    repaint (areaOf (line));
    line.lastX = x;
}

void waveOverlay::updatePlayheadPosition()
{
    moveLine (playheadLine, absoluteX (transport.playheadTime.get()), false);
}

void waveOverlay::setPlayheadFromMouse (const juce::MouseEvent& event, bool snap)
{
    const auto& mods = event.mods;

    if (!mods.isLeftButtonDown() || mods.isCtrlDown() || transport.playState.get() == PlayState::noAudio)
        return;

    // The event may come from another component, so its position is converted to this overlay
    // first.
    const auto x = (int) event.getEventRelativeTo (this).position.x;
    auto time = getWidth() > 0 ? (double) x * viewArea.visibleLength / getWidth() + viewArea.visibleRange.get().getStart()
                               : 0.0;

    // Without a beats model the time stays unsnapped. The clamp to 0 comes after snapping, so it
    // covers the snapped result as well.
    if (snap)
        if (auto* beats = transport.beatsModel)
            time = (double) beats->snapTime (time, beats->getSnapping(), 0.0);

    transport.setPlayheadTime (juce::jmax (time, 0.0), nullptr, true);
}

//==============================================================================
void waveOverlay::resized()
{
    const auto bounds = getLocalBounds();
    // Leaves one pixel free at each end. A height of 400 with a ruler of 35 gives lines from 36 to
    // 399; in an overlay shorter than the ruler, top meets bottom and the lines have no height.
    const auto bottom = bounds.getY() + 1 + juce::jmax (bounds.getHeight() - 2, 0);
    const auto top = juce::jmin (bounds.getY() + 1 + getRulerHeight(), bottom);

    for (auto* line : { &playheadLine, &dragGuide })
        line->rect.setVerticalRange ({ (float) top, (float) bottom });

    // A new size moves every time's pixel; the whole overlay repaints anyway.
    playheadLine.lastX = absoluteX (transport.playheadTime.get());
    playheadLine.rect.setX ((float) playheadLine.lastX);
    repaint();
}

void waveOverlay::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The lines start under the ruler: a ruler of another height (the marker-lane scale of the
    // settings) moves their tops even when the overlay keeps its size, or was laid out before it.
    if (wasResized)
        resized();
}

void waveOverlay::paint (juce::Graphics& g)
{
    const auto h = getHeight();
    const auto shift = absoluteX (viewArea.visibleRange.get().getStart());

    {
        // Limits the scroll shift to this block, because the drag guide below is already in
        // overlay coordinates.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation ((float) -shift, 0.0f));

        const auto selected = transport.selectedRange.get();

        if (selected.getStart() != selected.getEnd())
        {
            const auto a = absoluteX (selected.getStart());
            const auto b = absoluteX (selected.getEnd());
            g.setColour (findColour (AppLookAndFeel::selectionColourId).withAlpha (0.5f));
            g.fillRect (juce::Rectangle<double> (juce::jmin (a, b), 2.0, std::abs (b - a), juce::jmax (h - 4, 0))
                            .toFloat());
        }

        if (looping)
            paintLoop (g, shift);

        // The stroke is centred on its x, so adding 1 makes it cover the strip that
        // getStartLineStrip repaints.
        const auto startX = (float) absoluteX (lastStartTime) + 1.0f;
        const float dashes[] = { 5.0f, 4.0f };
        g.setColour (ThemeColours::find (*this, ThemeColours::playhead).withAlpha (0.8f));
        g.drawDashedLine ({ startX, 0.0f, startX, (float) h }, dashes, 2, 2.0f);

        const auto& line = playheadLine.rect;
        // The dark bar is half a pixel wider than the line on both sides and must be drawn first
        // to remain as a border.
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillRect (line.getX() - 0.5f, line.getY(), 3.0f, line.getHeight());
        g.setColour (ThemeColours::find (*this, ThemeColours::playhead));
        g.fillRect (line);
    }

    if (dragGuideShown)
    {
        g.setColour (ThemeColours::find (*this, ThemeColours::dragReferenceLine));
        g.fillRect (dragGuide.rect);
    }
}

void waveOverlay::paintLoop (juce::Graphics& g, double shift)
{
    const auto w = (double) getWidth();
    const auto h = getHeight();
    const auto rulerHeight = getRulerHeight();
    const auto top = (double) juce::jmin (rulerHeight - 1, h);
    const auto bandHeight = (double) h - top;

    const auto loop = transport.loopRegion.get();
    const auto inner = transport.loopInnerRegion.get();
    // Left edge of the view on the absolute scale; v + w is the right edge.
    const auto v = shift;
    const auto ls = absoluteX (loop.getStart());
    const auto le = absoluteX (loop.getEnd());
    const auto is = absoluteX (inner.getStart());
    const auto ie = absoluteX (inner.getEnd());

    const auto band = [&g, top, bandHeight] (double x, double width) {
        if (width > 0.0)
            g.fillRect (juce::Rectangle<double> (x, top, width, bandHeight).toFloat());
    };

    g.setColour (findColour (AppLookAndFeel::outsideLoopShadeColourId));
    // For a view from 1000 to 2000 and a loop from 1200 to 1700, this shades 1000 to 1200 and 1701
    // to 2000. The extra pixel keeps the loop's end line unshaded.
    band (juce::jmin (ls, v), juce::jmax (ls - v, 0.0));
    band (le + 1.0, juce::jmax (v + w - (le + 1.0), 0.0));

    g.setColour (findColour (AppLookAndFeel::loopColourId).darker (0.4f).withAlpha (0.4f));
    // Tints the gaps between the outer and inner regions. An inner region from 1250 to 1650 gives
    // bands from 1200 to 1250 and from 1651 to 1700.
    if (ls != is)
        band (ls, juce::jmax (juce::jmax (is, v) - ls, 0.0));
    if (le != ie)
        band (juce::jmin (ie + 1.0, le), juce::jmax (le - (ie + 1.0), 0.0));

    // The boundary lines begin inside the ruler, above the shading: a ruler of 35 gives 21. The
    // inner lines come last and cover outer ones at the same x.
    const auto y2 = (float) (int) (rulerHeight * 0.5 + 4.0);
    const auto lineHeight = (float) h - y2;

    if (lineHeight > 0.0f)
    {
        g.setColour (findColour (AppLookAndFeel::loopColourId));
        g.fillRect ((float) ls, y2, 1.0f, lineHeight);
        g.fillRect ((float) le, y2, 1.0f, lineHeight);
        g.setColour (findColour (AppLookAndFeel::innerLoopColourId));
        g.fillRect ((float) is, y2, 1.0f, lineHeight);
        g.fillRect ((float) ie, y2, 1.0f, lineHeight);
    }
}

//==============================================================================
void waveOverlay::playheadTimeChanged (double time)
{
    moveLine (playheadLine, absoluteX (time), false);
}

void waveOverlay::lastPlayheadStartTimeChanged (double time)
{
    // The old strip must be invalidated before the cached time is overwritten.
    repaint (getStartLineStrip (lastStartTime));
    lastStartTime = time;
    repaint (getStartLineStrip (lastStartTime));
}

void waveOverlay::loopInnerRegionChanged (const juce::Range<float>&)
{
    repaint();
}

void waveOverlay::loopRegionChanged (const juce::Range<float>&)
{
    repaint();
}

void waveOverlay::selectedRangeChanged (const juce::Range<float>&)
{
    repaint();
}

void waveOverlay::loopingChanged (bool isLooping)
{
    looping = isLooping;
    repaint();
}

void waveOverlay::visibleRangeChanged (juce::Range<double>)
{
    // Zooming changes the line's absolute x, but plain scrolling does not, and moveLine then
    // repaints nothing. The full repaint is therefore needed in both cases.
    updatePlayheadPosition();
    repaint();
}

void waveOverlay::zoomRefPointChanged (ZoomRefPoint)
{
    repaint();
}

void waveOverlay::dragGuideChanged (bool visible, double time)
{
    if (visible != dragGuideShown)
    {
        dragGuideShown = visible;
        // Showing or hiding the guide at an unchanged x would repaint nothing through moveLine, so
        // its present place is invalidated here.
        repaint (dragGuide.rect.expanded (1.0f).getSmallestIntegerContainer());
    }

    moveLine (dragGuide, relativeX (time), true);
}
