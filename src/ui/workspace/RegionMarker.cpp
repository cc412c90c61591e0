/*
 * Maps the view area's visible range to the lens on the overview strip, and drags of the lens back
 * to a visible range. A press stores the range and mouse position, and drag steps are computed
 * from those stored values, so rounding does not add up. The new range goes to the view area,
 * whose change callback places the lens and repaints. The first drag step also switches
 * auto-scroll off and remembers its mode, which returns once the playhead is inside the visible
 * range or the play state changes.
 */
#include "ui/workspace/RegionMarker.h"

#include <cmath>

RegionMarker::RegionMarker (ViewAreaDataModel& view, BeatsDataModel& beatModel, TransportModel& transportModel,
                            juce::Colour colour, juce::UndoManager* undo)
    : viewArea (view), beats (beatModel), transport (transportModel), lens (colour, *this), handleColour (colour),
      undoManager (undo)
{
    juce::ignoreUnused (beats);
    // The strip itself lets clicks through to what lies below, while its child, the lens, still
    // receives them.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (lens);
    viewArea.addListener (this);
    transport.addListener (this);
}

RegionMarker::~RegionMarker()
{
    // Both models are held by reference and must outlive this object.
    viewArea.removeListener (this);
    transport.removeListener (this);
}

double RegionMarker::getTotalLength() const
{
    return viewArea.totalRange.get().getLength();
}

// Converts times to pixels with T * time / L + 8. With a 216 px strip (T = 200), a 100 s song and
// 25 to 50 s visible, b is 58, a is 108 and d is 50. A song length of 0 leaves both at 0, which
// collapses the lens at the left edge.
void RegionMarker::placeLens()
{
    const auto visible = viewArea.visibleRange.get();
    const auto T = (float) trackWidth;
    const auto L = (float) getTotalLength();
    auto a = 0.0f, b = 0.0f;

    if (L != 0.0f)
    {
        a = T * (float) visible.getEnd() / L + handleInset;
        b = T * (float) visible.getStart() / L + handleInset;
    }

    const auto c = getHeight() - 1;
    const auto d = juce::roundToInt (a - b);

    auto& left = lens.getLeftHandle();
    auto& centre = lens.getCentre();
    auto& right = lens.getRightHandle();

    if (left.getWidth() == 0)
        left.setSize (8, c);

    left.setBounds (0, 0, left.getWidth(), c);
    // Neighbouring parts overlap: with an 8 px left handle and d = 50 the centre covers 6 to 57
    // and the right handle starts at 56. The translation by b - 7 then puts that handle at x =
    // 107, one pixel before a.
    centre.setBounds (left.getRight() - 2, 0, d + 1, c);
    right.setBounds (centre.getRight() - 1, 0, right.getWidth(), c);

    lens.setBounds (0, 0, right.getRight(), c);
    lens.setTransform (juce::AffineTransform::translation (b - (float) left.getWidth() + 1.0f, 1.0f));
}

// Works from its arguments alone. The examples below use T = 200, a song of 0 to 100 s and 25 to
// 50 s visible at the press, so one pixel is 0.5 s.
juce::Range<double> RegionMarker::computeDragRange (const DragInput& in, Handle handle, double mouseX, bool symmetric)
{
    const auto T = in.trackWidth;
    const auto S0 = in.totalStart;
    const auto E0 = in.totalEnd;
    const auto L = E0 - S0;

    if (T <= 0.0 || L <= 0.0)
        return in.atPress;

    const auto inset = (double) handleInset;
    const auto s0 = in.atPress.getStart();
    const auto e0 = in.atPress.getEnd();
    // The mouse time is limited to the song, so dragging past the strip's edge adds nothing more.
    const auto t = juce::jlimit (S0, E0, (mouseX - inset) * L / T);
    const auto dt = t - (in.xAtPress - inset) * L / T;
    const auto pixel = [T, L] (double time) { return juce::roundToInt (T * time / L); };

    auto start = s0, end = e0;

    // Leaves a range one pixel wide around the middle of the pressed range: 25 to 50 s becomes
    // 37.25 to 37.75 s.
    const auto collapseAroundMiddle = [&] {
        const auto v = T * ((s0 + e0) / 2.0) / L + inset;
        start = (v - inset - 0.5) * L / T;
        end = (v - inset + 0.5) * L / T;
    };

    switch (handle)
    {
        case Handle::centre:
            start = s0 + dt;
            end = e0 + dt;

            // Shifts the range back instead of cutting it, so scrolling keeps the zoom: a move by
            // -37.5 s gives -12.5 to 12.5 s, which becomes 0 to 25 s.
            if (start < 0.0)
            {
                end = juce::jmax (0.0, end - start);
                start = 0.0;
            }

            if (end > E0)
            {
                start = E0 - (end - start);
                end = juce::jmax (E0, start);
            }
            break;

        case Handle::left:
            // The dragged end jumps to the mouse time, while the opposite end moves by the
            // distance since the press: from x = 58 to 38, the start becomes 15 s and the end 60
            // s.
            start = t;
            end = symmetric ? juce::jlimit (S0, E0, e0 - dt) : e0;

            // Compared in whole pixels, so the ends stay at least one pixel apart: with the end at
            // 50 s (pixel 100) the start stops at 49.5 s.
            if (pixel (start) >= pixel (end))
            {
                if (symmetric)
                    collapseAroundMiddle();
                else
                    start = (pixel (end) - 1) * L / T;
            }
            break;

        case Handle::right:
            end = t;
            start = symmetric ? juce::jlimit (S0, E0, s0 - dt) : s0;

            if (pixel (end) <= pixel (start))
            {
                if (symmetric)
                    collapseAroundMiddle();
                else
                    end = (pixel (start) + 1) * L / T;
            }
            break;
    }

    return { start, juce::jmax (end, start) };
}

//==============================================================================
void RegionMarker::paint (juce::Graphics& g)
{
    const auto visible = viewArea.visibleRange.get();
    const auto L = getTotalLength();
    const auto T = (double) trackWidth;
    auto xs = -1.0, xe = 0.0;

    // Without a song length the initial values shade nothing on the left and the strip from x = 1
    // on the right.
    if (L != 0.0)
    {
        xs = T * visible.getStart() / L + handleInset - 1.0;
        xe = T * visible.getEnd() / L + handleInset;
    }

    const auto x = 0.0;
    const auto y = 0.0;
    const auto h = getHeight() < 3 ? 0.0 : (double) getHeight() - 2.0;

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRect (juce::Rectangle<double> (juce::jmin (x, xs), y + 1.0, juce::jmax (0.0, xs - x), h).toFloat());
    g.fillRect (juce::Rectangle<double> (xe + 1.0, y + 1.0, juce::jmax (0.0, getWidth() + x - (xe + 1.0)), h).toFloat());
}

void RegionMarker::resized()
{
    // Leaves 8 px at either side for the end handles, so 216 px give a track of 200.
    trackWidth = getWidth() > 16 ? getWidth() - 16 : 0;
    placeLens();
}

//==============================================================================
RegionMarker::Handle RegionMarker::whichHandle (const BaseMarker& handle) const
{
    if (&handle == &lens.getCentre())
        return Handle::centre;

    // The cast requires that a handle other than the centre is a RegionPointMarker.
    return static_cast<const RegionPointMarker&> (handle).isLeftHandle() ? Handle::left : Handle::right;
}

void RegionMarker::handleMouseDown (BaseMarker&, const juce::MouseEvent& event)
{
    // Measured against the strip, because the handle itself moves during the drag.
    xAtPress = event.getEventRelativeTo (this).position.x;
    rangeAtPress = viewArea.visibleRange.get();

    // Groups the range changes of one drag into a single undo step.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

void RegionMarker::handleDrag (BaseMarker& handle, const juce::MouseEvent& event)
{
    if (!dragging)
    {
        dragging = true;

        // Auto-scroll may still be off from an earlier drag that left the playhead out of view.
        // Saving again would then store "none" as the mode to restore.
        if (!autoScrollSuspended)
        {
            savedAutoScrollMode = (int) viewArea.autoScrollType.get();
            autoScrollSuspended = true;
            const juce::ScopedValueSetter<bool> ownChange (switchingAutoScroll, true);
            viewArea.setAutoScrollMode ((int) AutoScrollType::none);
        }
    }

    const auto total = viewArea.totalRange.get();
    const DragInput input { (double) trackWidth, total.getStart(), total.getEnd(), rangeAtPress, (double) xAtPress };
    // Asks the saved mode, since the active one is "none" during a drag.
    const auto symmetric = savedAutoScrollMode == (int) AutoScrollType::continuous;
    const auto range = computeDragRange (input, whichHandle (handle),
                                         (double) event.getEventRelativeTo (this).position.x, symmetric);

    viewArea.setVisibleRange (range, undoManager);
}

void RegionMarker::handleMouseUp (BaseMarker& handle, const juce::MouseEvent&)
{
    if (&handle == &lens.getCentre())
        handle.setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    if (!dragging)
        return;

    dragging = false;
    const auto visible = viewArea.visibleRange.get();
    const auto playhead = transport.playheadTime.get();

    // With the playhead outside the range, auto-scroll stays off; otherwise the view could jump
    // away from the place just chosen.
    if (autoScrollSuspended && visible.getStart() <= playhead && playhead < visible.getEnd())
        restoreAutoScroll();
}

void RegionMarker::restoreAutoScroll()
{
    autoScrollSuspended = false;
    viewArea.setAutoScrollMode (savedAutoScrollMode);
}

//==============================================================================
void RegionMarker::totalRangeChanged (juce::Range<double>)
{
    placeLens();
    repaint();
}

void RegionMarker::visibleRangeChanged (juce::Range<double>)
{
    placeLens();
    repaint();
}

void RegionMarker::autoScrollTypeChanged (AutoScrollType newType)
{
    // Only a change made by someone else while the lens holds auto-scroll off replaces the mode to restore.
    if (autoScrollSuspended && !switchingAutoScroll)
        savedAutoScrollMode = (int) newType;
}

// Ends the suspension when playback or a seek brings the playhead into view, but not in the middle
// of a drag.
void RegionMarker::playheadTimeChanged (double time)
{
    if (!autoScrollSuspended || dragging)
        return;

    const auto visible = viewArea.visibleRange.get();

    if (visible.getStart() <= time && time < visible.getEnd())
        restoreAutoScroll();
}

// Restores the mode for any play state, wherever the playhead is.
void RegionMarker::playStateChanged (int)
{
    if (autoScrollSuspended && !dragging)
        restoreAutoScroll();
}
