/*
 * Turns mouse events on the work area into panning, dragging a loop boundary or moving the
 * playhead. A move records the boundary under the pointer in hoveredBoundary; the press then
 * chooses the gesture and stores it in panning, draggingBoundary and pressedInMainView; drags
 * follow those flags, and the release ends the gesture. Panning is tested first, then the
 * boundary, then the playhead. Events may come from child components, so positions are converted
 * to the component in question before they are compared.
 */
#include "ui/workspace/WaveformWorkArea.h"

#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "ui/pitchviewer/SpectrogramViewer.h"
#include "ui/workspace/BarTrack.h"
#include "ui/workspace/TimelineCommands.h"
#include "ui/workspace/TrackBaseComponent.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/waveOverlay.h"

namespace detail
{
// Alt must be up, so Ctrl+Shift+Alt remains free for other uses.
bool isPanChord (const juce::ModifierKeys& mods)
{
    return mods.isCtrlDown() && mods.isShiftDown() && !mods.isAltDown();
}
} // namespace detail

// A hidden or absent main view contains nothing, so callers need no null check of their own.
bool WaveformWorkArea::isInMainView (const juce::MouseEvent& event) const
{
    if (mainView == nullptr || !mainView->isVisible())
        return false;

    return mainView->getLocalBounds().contains (event.getEventRelativeTo (mainView).getPosition());
}

bool WaveformWorkArea::isPitchViewerInGesture() const
{
    return pitchViewer != nullptr && pitchViewer->isInDragGesture();
}

// The view mode is tested too, because the pitch viewer goes on existing while another view is
// shown.
bool WaveformWorkArea::isPitchViewerEditingNotes() const
{
    return viewMode == pitchesMode && pitchViewer != nullptr && pitchViewer->isNoteEditing();
}

// Looks at x alone, so a pan can also start over the lanes, which lie above the main view in the
// same column.
bool WaveformWorkArea::isOverMainViewHorizontally (const juce::MouseEvent& event) const
{
    if (mainView == nullptr || !mainView->isVisible())
        return false;

    const auto x = event.getEventRelativeTo (mainView).x;
    return x >= 0 && x < mainView->getWidth();
}

// Finds the loop boundary within 2 pixels of the pointer and leaves hoveredBoundary null if there
// is none. It is cleared first, so each early return also means no boundary.
void WaveformWorkArea::updateHoveredBoundary (const juce::MouseEvent& event)
{
    hoveredBoundary = nullptr;

    if (mainView == nullptr || !mainView->isVisible() || event.getEventRelativeTo (mainView).x < 0
        || !transport.isLooping.get())
        return;

    const auto inOverlay = event.getEventRelativeTo (overlay.get());
    const auto y = inOverlay.y;
    const auto rulerHeight = barTrack->getHeight();

    // Only the area below the middle of the ruler counts. With a ruler 35 pixels high the limit is
    // 18, so y has to be 19 or more.
    if (!(y < overlay->getHeight() && y > (int) (rulerHeight * 0.5 + 1.0)))
        return;

    const auto x = juce::roundToInt (inOverlay.position.x);
    const auto start = viewArea.visibleRange.get().getStart();
    const auto length = viewArea.visibleLength;
    // Maps a time to an overlay pixel. With 10 seconds visible from 20 on and an overlay 1000
    // pixels wide, 22.5 gives 250, so the pointer hits it from 248 to 252. The length check
    // prevents a division by zero.
    const auto pixel = [this, start, length] (double time) {
        return length > 0.0 ? juce::roundToInt ((time - start) * overlay->getWidth() / length) : 0;
    };

    auto& handles = barTrack->getLoopHandles();
    const auto inner = transport.loopInnerRegion.get();
    const auto outer = transport.loopRegion.get();
    // The first match wins, so where an inner and an outer boundary share a pixel the inner one is
    // taken, and a start goes before an end of the same region.
    const std::pair<double, LoopPointMarker*> candidates[] = {
        { inner.getStart(), &handles.getInnerStartHandle() },
        { inner.getEnd(), &handles.getInnerEndHandle() },
        { outer.getStart(), &handles.getOuterStartHandle() },
        { outer.getEnd(), &handles.getOuterEndHandle() },
    };

    for (const auto& [time, handle] : candidates)
        if (std::abs (pixel (time) - x) <= 2)
        {
            hoveredBoundary = handle;
            return;
        }
}

// Sets the cursor for what a press would do here. While the pan keys or the middle button are down
// it returns early, leaving hoveredBoundary as the last ordinary move set it.
void WaveformWorkArea::handleMouseMove (const juce::MouseEvent& event)
{
    auto* target = mainView != nullptr ? mainView : static_cast<juce::Component*> (this);

    if (detail::isPanChord (event.mods) || event.mods.isMiddleButtonDown())
    {
        target->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }

    // Read before the update overwrites it, so that leaving a boundary can be told from never
    // having been on one.
    const auto hadBoundary = hoveredBoundary != nullptr;
    updateHoveredBoundary (event);

    // The main view keeps its own cursors unless a loop boundary is (or just was) under the pointer.
    if (hoveredBoundary != nullptr)
        target->setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (hadBoundary)
        target->setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Makes the lane that was pressed the first target for commands and deselects the markers of the
// others. A press outside the lanes keeps the focused lane, unless it lands in the pitch viewer.
void WaveformWorkArea::applyFocus (juce::Component* pressed)
{
    // The lane is the pressed component or the lane that holds it (a ruler's handle, a marker).
    TrackBaseComponent* lane = nullptr;

    for (auto* c = pressed; c != nullptr && c != this; c = c->getParentComponent())
        if ((lane = dynamic_cast<TrackBaseComponent*> (c)) != nullptr)
            break;

    if (lane == nullptr)
    {
        // The pitch viewer's notes take the edit commands from the lane that had them.
        const auto inPitchViewer = pitchViewer != nullptr && pressed != nullptr
                                   && (pressed == pitchViewer.get() || pitchViewer->isParentOf (pressed));
        if (focusedLane != nullptr && inPitchViewer)
            forgetFocusedTrack (focusedLane);
        return;
    }

    // Pressing the focused lane again leaves the command target and the markers as they are.
    if (lane == focusedLane)
        return;

    focusedLane = lane;

    if (auto* manager = TimelineCommands::getCommandManager())
        manager->setFirstCommandTarget (lane);

    deselectMarkersExcept (lane);
}

void WaveformWorkArea::handleMouseDown (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;
    // The pitch viewer's right edge holds its vertical scrollbar, which a press there works.
    pressedInMainView = isInMainView (event)
                        && !(mainView == pitchViewer.get()
                             && event.getEventRelativeTo (mainView).x >= mainView->getWidth() - 10);
    applyFocus (event.eventComponent);
    draggingBoundary = false;

    // Counts the press before any of the returns below, because handleMouseUp takes it off again
    // whichever gesture was chosen.
    if (mods.isLeftButtonDown() || mods.isRightButtonDown() || mods.isMiddleButtonDown())
        ++viewArea.interactionCount;

    // A middle-button press pans as Ctrl+Shift with the left button does.
    if (!panning && isOverMainViewHorizontally (event)
        && ((mods.isLeftButtonDown() && detail::isPanChord (mods)) || mods.isMiddleButtonDown()))
    {
        // The range at the press is kept as the fixed origin that handleMouseDrag measures from.
        panning = true;
        panStartRange = viewArea.visibleRange.get();
        return;
    }

    if (!pressedInMainView || mods.isCtrlDown())
        return;

    if (hoveredBoundary != nullptr)
    {
        // The boundary is taken only if no child view has begun a drag of its own with this press.
        // Otherwise it is dropped and the press goes on to the playhead.
        if (!waveformView->isDragging() && !isPitchViewerInGesture())
        {
            if (hoveredBoundary->onMouseDown)
                hoveredBoundary->onMouseDown (*hoveredBoundary, event);
            draggingBoundary = true;
            return;
        }

        hoveredBoundary = nullptr;
    }

    // Over shown notes the pitch viewer places the playhead itself: a click on a note selects or
    // sounds it and leaves the playhead where it is.
    if (viewMode == pitchesMode && pitchViewer != nullptr && pitchViewer->getActiveNoteLayer() != nullptr)
        return;

    // With snapping set to None the playhead goes exactly where the click was. Auto snaps only in
    // the waveform's scrub zone, and any other setting snaps everywhere. During playback nothing
    // snaps.
    const auto snapping = beats.getSnapping();
    const auto snap = snapping != SnappingValue::None
                      && (waveformView->isInScrubZone (event.getEventRelativeTo (waveformView.get()))
                          || snapping != SnappingValue::Auto)
                      && transport.playState.get() != PlayState::playing;
    overlay->setPlayheadFromMouse (event, snap);
}

// Continues the gesture chosen by the press. A pan is handled before the main view test, so it
// carries on when the pointer leaves that view.
void WaveformWorkArea::handleMouseDrag (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;

    if (panning)
    {
        (mainView != nullptr ? mainView : static_cast<juce::Component*> (this))
            ->setMouseCursor (juce::MouseCursor::DraggingHandCursor);

        const auto here = event.getEventRelativeTo (this);
        const auto width = juce::jmax (1, getWidth());
        const auto length = viewArea.visibleRange.get().getLength();
        // Converts the distance from the press into time. With 20 seconds visible across 1000
        // pixels, 100 pixels to the right is 2 seconds, so the view starts 2 seconds earlier than
        // at the press. Working from panStartRange keeps rounding from adding up over many drags.
        // The width is at least 1 to avoid dividing by zero.
        const auto moved = (double) (here.x - here.getMouseDownX()) * length / width;
        viewArea.setVisibleStart (panStartRange.getStart() - moved);
        return;
    }

    if (mods.isCtrlDown() || !isInMainView (event))
        return;

    // Only the press that took the boundary drags it: the loop handles keep their last drag, which a
    // press in a lane or with Ctrl beside a boundary would otherwise replay.
    if (hoveredBoundary != nullptr)
    {
        if (draggingBoundary && hoveredBoundary->onDrag)
            hoveredBoundary->onDrag (*hoveredBoundary, event);
        return;
    }

    // The playhead follows only a press that began in the main view, and gives way while a child
    // view is dragging or notes are being edited.
    if (!pressedInMainView || waveformView->isDragging() || isPitchViewerInGesture() || isPitchViewerEditingNotes())
        return;

    // Holding Shift during the drag turns snapping off.
    const auto snap = !mods.isShiftDown()
                      && (waveformView->isInScrubZone (event.getEventRelativeTo (waveformView.get()))
                          || beats.getSnapping() != SnappingValue::Auto)
                      && transport.playState.get() != PlayState::playing;
    overlay->setPlayheadFromMouse (event, snap);
}

// JUCE still reports the released button as down in this event, which is why the button tests
// match those in handleMouseDown.
void WaveformWorkArea::handleMouseUp (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;
    pressedInMainView = false;

    // The check against 0 keeps a release without a counted press from making the count negative.
    if ((mods.isLeftButtonDown() || mods.isRightButtonDown() || mods.isMiddleButtonDown())
        && viewArea.interactionCount > 0)
        --viewArea.interactionCount;

    if (panning)
    {
        (mainView != nullptr ? mainView : static_cast<juce::Component*> (this))
            ->setMouseCursor (juce::MouseCursor::NormalCursor);
        panning = false;
    }
    else if (draggingBoundary && !mods.isCtrlDown() && isInMainView (event) && hoveredBoundary != nullptr
             && mods.isLeftButtonDown())
    {
        if (hoveredBoundary->onMouseUp)
            hoveredBoundary->onMouseUp (*hoveredBoundary, event);
    }

    // A scrub ends at the exact pointer position, without snapping.
    if (transport.scrubbing && mods.isLeftButtonDown() && !isPitchViewerEditingNotes())
        overlay->setPlayheadFromMouse (event, false);

    if (mods.isLeftButtonDown())
    {
        hoveredBoundary = nullptr;
        draggingBoundary = false;
    }
}
