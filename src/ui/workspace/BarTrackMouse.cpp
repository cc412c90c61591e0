/*
 * Turns mouse and key events on the ruler into range selections, playhead moves and bar-line
 * edits. The press picks the gesture, and the state it leaves (the selecting flag, the hovered
 * line, the highlighted bars) steers the drags and the release. While a grid edit is in progress,
 * a drag only stores a target time that an asynchronous update applies; otherwise each drag step
 * changes the bars directly, and the release restores the kept snapshot before making the whole
 * move one undo step. Looping is off during a bar-line drag and returns to its earlier state
 * afterwards.
 */
#include "ui/workspace/BarTrack.h"

#include "models/TimeSignatureDataModel.h"
#include "ui/workspace/TimelineCommands.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/WaveformWorkArea.h"

#include <algorithm>
#include <cmath>

// The ruler's mouse gestures and keys: range selection, playhead moves and bar-line drags.

bool BarTrack::isPanCombination (const juce::ModifierKeys& modifiers)
{
    // The press, drag and release handlers all ignore these combinations, so a pan starts no
    // selection or edit here.
    return (modifiers.isLeftButtonDown() && modifiers.isShiftDown() && modifiers.isCommandDown() &&
            !modifiers.isAltDown()) ||
           modifiers.isMiddleButtonDown();
}

double BarTrack::clampBeforeSongEnd (double time) const
{
    // Only the upper end is limited; a time before zero passes through unchanged.
    return std::min (time, beats.audioLength.get() - songEndMargin);
}

void BarTrack::takeSelection (const BeatsDataModel::BarSelection& selection)
{
    // Reads back the selection that was handed to repositionSelectedBars, so the highlight follows
    // whatever range that call leaves in it.
    highlightLo = selection.firstBar;
    highlightHi = selection.lastBar;
}

//==============================================================================
void BarTrack::mouseDown (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;

    if (isEnabled() && mods.isRightButtonDown() && !mods.isAltDown() && !mods.isShiftDown())
    {
        showContextMenu (event.getPosition());
        return;
    }

    // A right press that did not open the menu, for example with Alt or Shift held, ends here and
    // moves nothing.
    if (isPanCombination (mods) || mods.isRightButtonDown())
        return;

    if (isInUpperZone (event.y))
    {
        startRangeSelection (event);
        return;
    }

    // The view may have moved under a resting pointer since it last moved (the wheel, playback
    // following the playhead): the press takes the bar line that lies under it now.
    if (editBarTimes || editAsFixedBpm)
        hovered = findBarLineAt (event.x);

    // A disabled ruler skips both edit branches, so the press falls through to the playhead move.
    if (isEnabled() && hovered.has_value() && editBarTimes)
    {
        pressBarLineForTimes (event);
        return;
    }

    if (isEnabled() && hovered.has_value() && editAsFixedBpm)
    {
        pressBarLineForFixedBpm (event);
        return;
    }

    movePlayheadTo (xToTime ((float) event.x), transport.playState.get() != PlayState::playing && !mods.isShiftDown(),
                    true);
}

void BarTrack::startRangeSelection (const juce::MouseEvent& event)
{
    // Clears an Escape from the previous selection, which would otherwise make dragRangeSelection
    // ignore this one.
    selectionCancelled = false;
    selecting = true;
    selectionAnchorX = event.x;
    const auto t = beats.snapTime (xToTime ((float) event.x), SnappingValue::CurrentSetting, 0.0);
    selectedRange = { t, t };
    transport.setSelectedRange (selectedRange, nullptr);
    repaint();
}

void BarTrack::pressBarLineForTimes (const juce::MouseEvent& event)
{
    const auto timings = beats.getBeatTimings();
    const auto& bars = timings->bars;
    const auto& mods = event.mods;
    // Saved before looping is switched off; endBarLineDrag or the Escape key puts it back.
    loopingAtPress = transport.isLooping.get();
    transport.setLooping (false, nullptr);

    // No modifier moves the whole grid: the drag then holds the first bar line.
    if (!(mods.isShiftDown() || mods.isCommandDown() || mods.isAltDown()))
    {
        const auto first = beats.findNearestBeat (timings->hasExactGrid() ? timings->exactGrid->getBarLineTime (0)
                                                                          : (double) bars.front().time);
        hovered = BarLineHit { first != bars.end() ? *first : bars.front(), 0 };
    }

    // The modifiers decide which bars move. With 10 bars and bar index 4 under the mouse, no
    // modifier gives 0 to 9, Shift gives 4 to 4, and Command or Alt gives 4 to 9.
    const auto anchorIndex = mods.isShiftDown() || mods.isCommandDown() || mods.isAltDown() ? hovered->index : 0;
    highlightLo = anchorIndex;
    highlightHi = std::max (highlightLo, mods.isShiftDown() ? hovered->index : (int) bars.size() - 1);
    repaint();
    beats.beginGridEdit();
    pressX = event.x;
    dragAnchorTime = hovered->entry.time;

    if (const auto& grid = timings->exactGrid)
    {
        // An exact grid supplies the line's time itself; the index is capped at the grid's number
        // of bars.
        dragAnchorTime = grid->getBarLineTime ((size_t) std::min ((size_t) highlightLo, grid->getNumBars()));
    }
    else
    {
        // Keeps the line from jumping to the pointer: a line at x 200 pressed at 203 gives -3, so
        // a mouse at 213 puts it at 210.
        dragPixelOffset = (int) std::rint (timeToX (dragAnchorTime)) - event.x;

        // A bar list is re-laid at every step; the release goes back to exactly this list.
        keptGrid = timings;
        keptTimeSignatures = beats.getTimeSignatureModel() != nullptr ? beats.getTimeSignatureModel()->getSnapshot()
                                                                      : TimeSignatureEditSnapshot {};
        // The drag steps may alter the highlight through takeSelection, so the release needs the
        // selection as it was at the press.
        pressSelection = getSelection();
    }
}

void BarTrack::pressBarLineForFixedBpm (const juce::MouseEvent& event)
{
    const auto timings = beats.getBeatTimings();
    const auto& bars = timings->bars;
    loopingAtPress = transport.isLooping.get();
    transport.setLooping (false, nullptr);

    // The first bar line cannot be dragged: the second one is taken instead.
    if (hovered->index == 0 && bars.size() > 1)
        hovered = BarLineHit { bars[1], 1 };

    // From here the drag steps check isGridEditInProgress to choose between the asynchronous path
    // and direct changes.
    beats.beginGridEdit();
    pressX = event.x;
    dragAnchorTime = barBeatToTime (*timings, beats.getTimeSignatureModel(), hovered->index, 1);
    dragPixelOffset = (int) std::rint (timeToX (dragAnchorTime)) - event.x;
    highlightLo = hovered->index;
    highlightHi = std::max (highlightLo, (int) bars.size() - 1);
    repaint();
}

//==============================================================================
void BarTrack::mouseDrag (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;

    if ((mods.isRightButtonDown() && !mods.isAltDown() && !mods.isShiftDown()) || isPanCombination (mods))
        return;

    if (selecting)
    {
        dragRangeSelection (event);
        return;
    }

    // In an edit mode the drag belongs to the bar lines even when the press missed them:
    // dragBarLine then returns at once and the playhead stays where the press put it.
    if (isEnabled() && (editBarTimes || editAsFixedBpm))
    {
        dragBarLine (event);
        return;
    }

    if (mods.isLeftButtonDown() && !mods.isCommandDown() && !mods.isAltDown())
        movePlayheadTo (xToTime ((float) event.x),
                        transport.playState.get() != PlayState::playing && !mods.isShiftDown(), true);
}

void BarTrack::dragRangeSelection (const juce::MouseEvent& event)
{
    if (selectionCancelled)
        return;

    auto t = (float) xToTime ((float) event.x);

    // Holding Shift switches snapping off for this step.
    if (beats.getSnapping() != SnappingValue::None && !event.mods.isShiftDown())
        t = beats.snapTime (t, SnappingValue::CurrentSetting, 0.0);

    // The side of the press point decides which end follows the mouse. From an empty range at 10
    // s, dragging right to 14 s gives 10 to 14, and dragging left to 7 s gives 7 to 10. The max
    // and min keep the end from falling before the start.
    if (event.x < selectionAnchorX)
        selectedRange = { t, std::max (selectedRange.getEnd(), t) };
    else
        selectedRange = { std::min (selectedRange.getStart(), t), t };

    transport.setSelectedRange (selectedRange, nullptr);
    repaint();
}

void BarTrack::dragBarLine (const juce::MouseEvent& event)
{
    // Escape clears both values, so the drag events that still arrive before the release do
    // nothing.
    if (!hovered.has_value() || highlightLo < 0)
        return;

    const auto mapping = getMapping();
    const auto distance = (double) event.getDistanceFromDragStartX();
    // With 20 s visible over 1000 pixels, a pixel is 0.02 s, so a 50-pixel drag moves a line by 1
    // s when editing bar times and by 0.25 s for a fixed BPM. A view without width gives no
    // movement.
    const auto secondsPerPixel = mapping.width > 0.0 ? mapping.visibleLength / mapping.width : 0.0;

    if (beats.isGridEditInProgress())
    {
        const auto speed = editBarTimes ? 1.0 : 0.25;
        // Measured from the press instead of the last event, so rounding does not add up. At zero
        // distance the anchor time is used exactly, without clamping.
        pendingDragTime =
            distance == 0.0 ? dragAnchorTime : clampBeforeSongEnd (dragAnchorTime + distance * speed * secondsPerPixel);
        // Several drags that arrive before the message is handled share one update, which uses the
        // latest time.
        triggerAsyncUpdate();
        return;
    }

    if (editBarTimes)
    {
        auto selection = getSelection();
        beats.repositionSelectedBars (selection, clampBeforeSongEnd (xToTime ((float) (event.x + dragPixelOffset))),
                                      true, nullptr, true);
        takeSelection (selection);
        return;
    }

    // The press for a fixed BPM keeps no snapshot, so the first direct step takes it; the null
    // check stops later steps from replacing it with an already changed grid.
    if (keptGrid == nullptr)
    {
        keptGrid = beats.getBeatTimings();

        if (auto* signatures = beats.getTimeSignatureModel())
            keptTimeSignatures = signatures->getSnapshot();
    }

    // The line follows the mouse at a quarter of its speed.
    const auto x = pressX + 0.25 * (event.x - pressX) + dragPixelOffset;
    dragFixedBpmLine (clampBeforeSongEnd (xToTime ((float) x)));
}

void BarTrack::dragFixedBpmLine (double time)
{
    if (highlightLo < 0 || !hovered.has_value())
        return;

    const auto timings = beats.getBeatTimings();
    const auto& bars = timings->bars;

    if (bars.empty())
        return;

    // The tempo comes from the gap to the line before the dragged one. With that line at 10 s, the
    // mouse at 12 s and four beats per bar, a beat lasts 0.5 s and the tempo is 120.
    const auto& previous = bars[(size_t) std::clamp (hovered->index - 1, 0, (int) bars.size() - 1)];
    const auto beatSeconds = std::abs (time - previous.time) / std::max (1, beats.getBeatsPerBarAt (previous.time));

    // A line dragged exactly onto the previous one has no tempo, and the division below needs a
    // positive length.
    if (beatSeconds <= 0.0)
        return;

    const auto tempo = std::rint (std::clamp (60.0 / beatSeconds, (double) beats.minBpm, (double) beats.maxBpm));
    beats.changeBpmWithConfirmation ((float) tempo, nullptr, previous.bar, highlightHi, false);

    const auto updated = beats.getBeatTimings();
    // The tempo change may leave a different number of bars, so the index is clamped before the
    // entry is refreshed.
    hovered->entry = updated->bars[(size_t) std::clamp (hovered->index, 0, (int) updated->bars.size() - 1)];
}

void BarTrack::handleAsyncUpdate()
{
    // The message can arrive after the drag has ended or been cancelled; nothing may be applied
    // then.
    if (!hovered.has_value() || !beats.isGridEditInProgress())
        return;

    if (editAsFixedBpm)
    {
        beats.moveBarLine (hovered->index, pendingDragTime);
        return;
    }

    auto selection = getSelection();
    beats.repositionSelectedBars (selection, pendingDragTime, true, nullptr, true);
    takeSelection (selection);
}

//==============================================================================
void BarTrack::mouseUp (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;

    if (mods.isRightButtonDown() || isPanCombination (mods))
        return;

    setMouseCursor (juce::MouseCursor::NormalCursor);

    // Tested before the enabled state, so a selection under way is still closed if the ruler was
    // disabled meanwhile.
    if (selecting)
    {
        finishRangeSelection (event);
        return;
    }

    if (!isEnabled())
        return;

    if (editBarTimes)
        finishBarLineDrag (event, TRANS ("Moved Bar Markers"));
    else if (editAsFixedBpm)
        finishBarLineDrag (event, TRANS ("Change Fixed BPM"));
}

void BarTrack::finishRangeSelection (const juce::MouseEvent& event)
{
    // Takes in the release position first; after an Escape this call changes nothing.
    dragRangeSelection (event);
    selecting = false;

    if (!selectionCancelled)
    {
        // Both the width on screen and the length in seconds count, so the zoom level affects
        // whether a selection becomes a loop.
        const auto pixels = (int) timeToX (selectedRange.getEnd()) - (int) timeToX (selectedRange.getStart());

        if (BarRulerLayout::isSelectionLongEnoughForLoop (pixels, selectedRange.getLength()))
        {
            transport.setLoopRegion (selectedRange, nullptr);
            transport.setLoopInnerRegion (selectedRange, nullptr);
            transport.setLooping (true, nullptr);

            if (auto* manager = TimelineCommands::getCommandManager())
                manager->commandStatusChanged();
        }
    }

    // The selection collapses to its start in either case; a loop set above keeps its own region.
    selectedRange = { selectedRange.getStart(), selectedRange.getStart() };
    transport.setSelectedRange (selectedRange, nullptr);
}

void BarTrack::finishBarLineDrag (const juce::MouseEvent& event, const juce::String& undoName)
{
    if (hovered.has_value() && highlightLo >= 0)
    {
        if (beats.isGridEditInProgress())
        {
            // Stores the release position, drops the queued update and applies the step at once,
            // so the commit below includes the final position and no late update follows it.
            dragBarLine (event);
            cancelPendingUpdate();
            handleAsyncUpdate();

            if (event.getDistanceFromDragStartX() != 0 && undoManager != nullptr)
            {
                // A new transaction before and after keeps the move apart from neighbouring edits,
                // so one undo takes back exactly this drag.
                undoManager->beginNewTransaction (undoName);
                beats.commitBarTimings (undoManager);
                undoManager->beginNewTransaction();
            }
            else
            {
                beats.commitBarTimings (nullptr);
            }
        }
        else if (editBarTimes && keptGrid != nullptr)
        {
            // Put back the list the drag found (moving the bars back by the way they came would
            // gather rounding), then move them again as one step.
            const auto timings = beats.getBeatTimings();
            const auto& bars = timings->bars;
            // Copied before the restore below, because the dragged line's time is the target for
            // the repeated move.
            const auto moved = bars[(size_t) std::clamp (hovered->index, 0, (int) bars.size() - 1)];
            auto selection = pressSelection;
            beats.restoreGridSnapshot (keptGrid, keptTimeSignatures, true);

            // A press that did not move sideways leaves the bars where they were, as on an exact grid.
            if (undoManager != nullptr && event.getDistanceFromDragStartX() != 0)
            {
                undoManager->beginNewTransaction (undoName);
                beats.repositionSelectedBars (selection, moved.time, false, undoManager, true);
                undoManager->beginNewTransaction();
            }
        }
        else if (keptGrid != nullptr)
        {
            // The dragged result is fetched before the old grid goes back; setting it again
            // through the undo manager lets undo return to the grid from before the drag.
            const auto current = beats.getBeatTimings();
            beats.restoreGridSnapshot (keptGrid, keptTimeSignatures, true);

            if (undoManager != nullptr && event.getDistanceFromDragStartX() != 0)
            {
                undoManager->beginNewTransaction (undoName);
                beats.setBeatTimings (current, true, undoManager, true);
                undoManager->beginNewTransaction();
            }
        }
    }

    endBarLineDrag();
}

void BarTrack::endBarLineDrag()
{
    // Without a held line, loopingAtPress may stem from an earlier press and must not change the
    // looping state.
    if (highlightLo >= 0)
        transport.setLooping (loopingAtPress, nullptr);

    hovered.reset();
    highlightLo = highlightHi = -1;
    keptGrid.reset();
    keptTimeSignatures = {};
    repaint();
}

//==============================================================================
void BarTrack::mouseMove (const juce::MouseEvent& event)
{
    if (!isInUpperZone (event.y) && (editBarTimes || editAsFixedBpm))
        hovered = findBarLineAt (event.x);

    updateMouseCursor (event.mods);
}

void BarTrack::modifierKeysChanged (const juce::ModifierKeys& modifiers) { updateMouseCursor (modifiers); }

void BarTrack::updateMouseCursor (const juce::ModifierKeys& mods)
{
    if (isPanCombination (mods))
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }

    // Asks for the pointer's current position because modifierKeysChanged brings no mouse event.
    if (isInUpperZone (getMouseXYRelative().y) && isMouseOver())
    {
        setMouseCursor (cursors.rangeSelect);
        return;
    }

    if (isEnabled() && hovered.has_value())
    {
        const auto shift = mods.isShiftDown(), other = mods.isCommandDown() || mods.isAltDown();

        if (editBarTimes)
        {
            // With no modifier or one kind, the cursor shows which bars pressBarLineForTimes would
            // take.
            if (!shift && !other)
                setMouseCursor (cursors.moveAllBars);
            else if (shift && !other)
                setMouseCursor (cursors.moveOneBar);
            else if (!shift && other)
                setMouseCursor (cursors.moveFollowingBars);
        }
        else if (editAsFixedBpm)
        {
            setMouseCursor (cursors.moveFollowingBars);
        }

        return;
    }

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void BarTrack::mouseDoubleClick (const juce::MouseEvent&) { TimelineCommands::invokeToggleLoop(); }

void BarTrack::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    auto* area = findParentComponentOfClass<WaveformWorkArea>();
    auto* view = area != nullptr ? &area->getWaveformView() : nullptr;

    // The position is converted to the view's coordinates. Without a visible view, the component's
    // default wheel handling takes over.
    if (view != nullptr && view->isShowing())
        view->forwardMouseWheel (event.getEventRelativeTo (view), wheel);
    else
        juce::Component::mouseWheelMove (event, wheel);
}

bool BarTrack::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;

    if (hovered.has_value() && beats.isGridEditInProgress())
    {
        // Drops the queued step before the edit is cancelled.
        cancelPendingUpdate();
        beats.cancelGridEdit();
        transport.setLooping (loopingAtPress, nullptr);
        // The negative highlight also tells endBarLineDrag, at the release, that looping has
        // already been restored.
        highlightLo = highlightHi = -1;
        hovered.reset();
        repaint();
        return true;
    }

    if (selecting)
    {
        // The selecting flag stays set until the release, where finishRangeSelection sees the
        // cancellation and sets no loop. The key is not consumed in this case.
        selectionCancelled = true;
        selectedRange = { selectedRange.getStart(), selectedRange.getStart() };
        transport.setSelectedRange (selectedRange, nullptr);
    }

    return false;
}
