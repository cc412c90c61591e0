/*
 * Shows the inner and outer loop regions as four edge handles and three bars over the timeline,
 * and turns drags on them into new regions. A press stores the regions and the time under the
 * mouse; each drag step computes new regions from these and writes them to the transport. The
 * handles are not moved by the drag itself: the transport's change callbacks place them. Callbacks
 * from the transport and the trainers also refresh the progress text on the inner bar.
 */
#include "ui/workspace/LoopPointsMarker.h"

#include "models/BeatsDataModel.h"
#include "ui/workspace/LoopLabelText.h"

#include <cmath>

namespace LoopPointsMarkerDetail
{
// Inner and outer edges this close are drawn as one: "B" or "E" steps down to show the "S" under it.
constexpr double sameEdgeTolerance = 0.00001;
// The number of pixels by which an inner handle moves down, which leaves the top of the outer
// handle visible above it.
constexpr int steppedEdgeTop = 5;
} // namespace LoopPointsMarkerDetail

LoopPointsMarker::LoopPointsMarker (TransportModel& transportModel, BeatsDataModel& beatsModel,
                                    juce::Colour innerColour, juce::Colour outerColour,
                                    ViewAreaDataModel& viewAreaModel, PhraseTrainerDataModel& phraseTrainerModel,
                                    KeyTrainerDataModel& keyTrainerModel, juce::UndoManager* undo)
    : transport (transportModel),
      beats (beatsModel),
      viewArea (viewAreaModel),
      phraseTrainer (phraseTrainerModel),
      keyTrainer (keyTrainerModel),
      undoManager (undo),
      innerStart ("B", innerColour),
      innerBar (innerColour),
      innerEnd ("E", innerColour),
      outerStart ("S", outerColour),
      leftOuterBar (outerColour),
      rightOuterBar (outerColour),
      outerEnd ("S", outerColour)
{
    using Handle = LoopRegionDrag::Handle;
    // The component itself lets clicks through and only its children take them, so whatever lies
    // beneath stays reachable between the handles.
    setInterceptsMouseClicks (false, true);

    wireHandle (innerStart, Handle::innerStart);
    wireHandle (innerEnd, Handle::innerEnd);
    wireHandle (outerStart, Handle::outerStart);
    wireHandle (outerEnd, Handle::outerEnd);
    wireHandle (innerBar, Handle::innerBar);
    // Both outer bars act as one handle kind, so dragging either does the same.
    wireHandle (leftOuterBar, Handle::outerBar);
    wireHandle (rightOuterBar, Handle::outerBar);

    // "B" and "E" go last, so they lie on top of the bars and the "S" handles.
    for (auto* child : std::initializer_list<juce::Component*> { &innerBar, &leftOuterBar, &rightOuterBar, &outerStart,
                                                                 &outerEnd, &innerStart, &innerEnd })
        addAndMakeVisible (child);

    transport.addListener (this);
    viewArea.addListener (this);
    keyTrainer.addListener (this);
    phraseTrainer.addListener (this);
}

LoopPointsMarker::~LoopPointsMarker()
{
    // A label refresh may still be pending from loopRepeated, and it must not run on a destroyed
    // object.
    cancelPendingUpdate();
    phraseTrainer.removeListener (this);
    keyTrainer.removeListener (this);
    viewArea.removeListener (this);
    transport.removeListener (this);
}

// Connects a marker's mouse callbacks to press and dragStep. The callbacks capture this, which is
// fine because the markers are members.
void LoopPointsMarker::wireHandle (BaseMarker& handle, LoopRegionDrag::Handle kind)
{
    using Handle = LoopRegionDrag::Handle;
    handle.onMouseDown = [this, kind] (BaseMarker&, const juce::MouseEvent& event) { press (kind, event); };
    handle.onDrag = [this] (BaseMarker&, const juce::MouseEvent& event) { dragStep (event); };

    // On the other handles the release runs one last step, so even a click without a drag applies
    // one. The inner bar goes without it and moves by drag events alone.
    if (kind != Handle::innerBar)
        handle.onMouseUp = [this] (BaseMarker&, const juce::MouseEvent& event) { dragStep (event); };
}

void LoopPointsMarker::setColours (juce::Colour innerColour, juce::Colour outerColour)
{
    for (auto* handle : { &innerStart, &innerEnd })
        handle->setFillColour (innerColour);

    for (auto* handle : { &outerStart, &outerEnd })
        handle->setFillColour (outerColour);

    innerBar.setFillColour (innerColour);
    leftOuterBar.setFillColour (outerColour);
    rightOuterBar.setFillColour (outerColour);
}

// Made afresh for each use, since the view area and the width can change between two calls, even
// during a drag.
TimelineMapping LoopPointsMarker::getMapping() const
{
    return { viewArea.visibleRange.get().getStart(), viewArea.visibleLength, (double) getWidth() };
}

//==============================================================================
void LoopPointsMarker::resized()
{
    const auto h = getHeight();

    // The handles stay at x 0 and get their place on the timeline from a transform. This also
    // resets their top edge, which placeRegions then steps down again where edges coincide.
    for (auto* handle : { &innerStart, &innerEnd, &outerStart, &outerEnd })
        handle->setBounds (0, 0, LoopPointMarker::handleWidth, h);

    for (auto* bar : { &innerBar, &leftOuterBar, &rightOuterBar })
        bar->setBounds (bar->getX(), 0, bar->getWidth(), h);

    placeRegions();
}

void LoopPointsMarker::visibilityChanged()
{
    // Range changes are skipped while hidden, so the positions have to be caught up when the
    // component is shown.
    if (isVisible())
        placeRegions();
}

void LoopPointsMarker::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The wheel is passed on with the event in the parent's coordinates, so the handles do not
    // block it.
    if (auto* parent = getParentComponent())
        parent->mouseWheelMove (event.getEventRelativeTo (parent), wheel);
}

void LoopPointsMarker::placeRegions()
{
    placeInnerRegion (transport.loopInnerRegion.get());
    placeOuterRegion (transport.loopRegion.get(), transport.loopInnerRegion.get());
    updateEdgeInsets();
}

void LoopPointsMarker::placeEdge (LoopPointMarker& handle, double time, const TimelineMapping& mapping)
{
    // Subtracting the position of the visible start makes x relative to this component. For x 100
    // the shift is 100 - 7 + 0.5 = 93.5, which puts the middle of the 14 px handle at 100.5, the
    // centre of that pixel.
    const auto x = mapping.absoluteX (time) - mapping.absoluteX (mapping.visibleStart);
    handle.setTransform (
        juce::AffineTransform::translation ((float) (x - LoopPointMarker::handleWidth / 2 + 0.5), 0.0f));
}

// Edges in reverse order collapse the bar instead of giving it a negative width: from 80 to 60
// gives x 60 and width 0.
void LoopPointsMarker::placeBar (LoopCenterMarker& bar, int from, int to)
{
    const auto x = std::min (from, to);
    bar.setBounds (x, bar.getY(), to - x, bar.getHeight());
}

void LoopPointsMarker::placeInnerRegion (juce::Range<float> inner)
{
    const auto mapping = getMapping();
    // Cuts to whole pixels, because the bars are placed by integer bounds, unlike the handles with
    // their fractional transform.
    const auto px = [&mapping] (double t)
    { return (int) (mapping.absoluteX (t) - mapping.absoluteX (mapping.visibleStart)); };

    placeEdge (innerStart, inner.getStart(), mapping);
    placeEdge (innerEnd, inner.getEnd(), mapping);
    placeBar (innerBar, px (inner.getStart()), px (inner.getEnd()));
}

void LoopPointsMarker::placeOuterRegion (juce::Range<float> outer, juce::Range<float> inner)
{
    const auto mapping = getMapping();
    const auto px = [&mapping] (double t)
    { return (int) (mapping.absoluteX (t) - mapping.absoluteX (mapping.visibleStart)); };

    placeEdge (outerStart, outer.getStart(), mapping);
    placeEdge (outerEnd, outer.getEnd(), mapping);
    // The outer bars fill the gaps on either side of the inner region, so they depend on both
    // regions and have to be placed again when either changes.
    placeBar (leftOuterBar, px (outer.getStart()), px (inner.getStart()));
    placeBar (rightOuterBar, px (inner.getEnd()), px (outer.getEnd()));
}

void LoopPointsMarker::updateEdgeInsets()
{
    using namespace LoopPointsMarkerDetail;
    const auto inner = transport.loopInnerRegion.get();
    const auto outer = transport.loopRegion.get();
    const auto h = getHeight();
    // Changes just the top and the height; the horizontal place is in the transform and survives.
    // At height 30 a stepped handle has top 5 and height 25.
    const auto step = [h] (LoopPointMarker& handle, bool coincide)
    {
        const auto top = coincide ? steppedEdgeTop : 0;
        handle.setBounds (handle.getX(), top, handle.getWidth(), std::max (0, h - top));
    };

    step (innerStart, std::abs ((double) inner.getStart() - outer.getStart()) < sameEdgeTolerance);
    step (innerEnd, std::abs ((double) inner.getEnd() - outer.getEnd()) < sameEdgeTolerance);
}

//==============================================================================
void LoopPointsMarker::press (LoopRegionDrag::Handle kind, const juce::MouseEvent& event)
{
    if (!event.mods.isLeftButtonDown())
        return;

    const auto mapping = getMapping();
    // The event comes in the coordinates of the handle, which itself moves during a drag, so it is
    // converted to this component before it becomes a time.
    const auto pressTime = mapping.xToTime (event.getEventRelativeTo (this).position.x);
    // Keeps both regions as they were at the press, for the steps to measure from. The value stays
    // after the release and the next press replaces it.
    drag.emplace (kind, transport.loopInnerRegion.get(), transport.loopRegion.get(), pressTime);

    // Opens one transaction per press, so the steps of a whole drag are undone together.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction (TRANS ("move looping region"));
}

void LoopPointsMarker::dragStep (const juce::MouseEvent& event)
{
    // Drops steps without a press before them, as after a press with another button.
    if (!drag.has_value() || !event.mods.isLeftButtonDown())
        return;

    const auto mapping = getMapping();
    const auto t = mapping.xToTime (event.getEventRelativeTo (this).position.x);
    // Holding Shift suspends snapping, and since it is read at each step it can change in the
    // middle of a drag.
    const auto snapping = beats.getSnapping() != SnappingValue::None && !event.mods.isShiftDown();

    if (drag->getHandle() == LoopRegionDrag::Handle::innerBar)
    {
        // Keeps the distance between the mouse and the region's start: a region starting at 10,
        // pressed at 12 and dragged to 15, starts at 13.
        const auto start = (double) drag->getInnerAtPress().getStart() + t - drag->getPressTime();
        transport.moveLoopRegion ((float) start, -1.0f, snapping, undoManager != nullptr);
        return;
    }

    // With snapping off the time passes through unchanged, so the drag logic needs no case of its
    // own for it.
    const auto snap = [this, snapping] (double time)
    { return snapping ? (double) beats.snapTime (time, SnappingValue::CurrentSetting, 0.0) : time; };
    const auto result = drag->step (t, mapping, snap);
    // True for both inner handles, the start as well as the end; it tells inner edges from the
    // outer handles and bars.
    const auto startEdge = drag->getHandle() == LoopRegionDrag::Handle::innerStart ||
                           drag->getHandle() == LoopRegionDrag::Handle::innerEnd;

    // The edge that was dragged is written first, so the other one follows it.
    if (startEdge)
    {
        if (result.innerChanged)
            transport.setLoopInnerRegion (result.inner, undoManager);
        if (result.outerChanged)
            transport.setLoopRegion (result.outer, undoManager);
    }
    else
    {
        if (result.outerChanged)
            transport.setLoopRegion (result.outer, undoManager);
        if (result.innerChanged)
            transport.setLoopInnerRegion (result.inner, undoManager);
    }
}

//==============================================================================
void LoopPointsMarker::updateLoopLabel()
{
    // Reads all models again at each call, so the callbacks below can ignore their arguments and a
    // change in any one source gives the right text.
    const auto state = LoopLabelText::read (transport, &phraseTrainer, &keyTrainer);
    innerBar.setLabelShown (LoopLabelText::isShown (state));
    innerBar.setLabelText (LoopLabelText::makeText (state));
}

void LoopPointsMarker::loopInnerRegionChanged (const juce::Range<float>& region)
{
    placeInnerRegion (region);
    // The outer bars end at the inner edges, so a new inner region moves them too.
    placeOuterRegion (transport.loopRegion.get(), region);
    updateEdgeInsets();
    repaint();
}

void LoopPointsMarker::loopRegionChanged (const juce::Range<float>& region)
{
    // The inner handles and bar keep their horizontal place here, but their edges may now coincide
    // with the outer ones or have come apart, hence the new insets.
    placeOuterRegion (region, transport.loopInnerRegion.get());
    updateEdgeInsets();
    repaint();
}

void LoopPointsMarker::loopingChanged (bool) { repaint(); }
void LoopPointsMarker::looperNumRepeatsChanged (int) { updateLoopLabel(); }
void LoopPointsMarker::looperCurrentLoopChanged (int) { updateLoopLabel(); }
// Defers the refresh to the message loop; several repeats before it runs give a single update.
void LoopPointsMarker::loopRepeated() { triggerAsyncUpdate(); }
void LoopPointsMarker::handleAsyncUpdate() { updateLoopLabel(); }

void LoopPointsMarker::visibleRangeChanged (juce::Range<double>)
{
    // Saves the work while hidden; visibilityChanged makes up for it.
    if (isVisible())
        placeRegions();
}

void LoopPointsMarker::keyTrainerEnabledChanged (bool) { updateLoopLabel(); }
void LoopPointsMarker::keyTrainerPropertyChanged (juce::ValueTree&, const juce::Identifier&) { updateLoopLabel(); }
void LoopPointsMarker::keyTrainerKeyChanged (const juce::String&) { updateLoopLabel(); }
void LoopPointsMarker::phraseTrainerEnabledChanged (bool) { updateLoopLabel(); }
void LoopPointsMarker::phraseTrainerPropertyChanged (juce::ValueTree&, const juce::Identifier&) { updateLoopLabel(); }
void LoopPointsMarker::phraseTrainerStepChanged() { updateLoopLabel(); }
void LoopPointsMarker::phraseTrainerRestored (PhraseTrainerDataModel&) { updateLoopLabel(); }
