/*
 * Turns mouse gestures, the marker dialog and undo steps on the time-signature lane into calls on
 * `edits`, which holds the rules and the drag state, while MarkerTrack does the general marker
 * work. A gesture spans mouseDown to mouseUp, and the beats model's snapping is swapped for that
 * time. Deleting forks on the grid: with exact beats the beats model deletes the marker, otherwise
 * its bar line is released and the base class removes it. Markers that come or go in an undo or
 * redo reach newObjectAdded and objectRemoved, which bring the bar lines back in step.
 */
#include "ui/markers/TimeSigMarkerTrack.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "models/BeatsDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerTree.h"
#include "ui/markers/TimeSigEditor.h"
#include "ui/markers/TimeSigMarker.h"

namespace TimeSigMarkerTrackDetail
{
MarkerLabelSet::Ptr findTimeSigLabelSet()
{
    // Without a context or its label sets the lane gets a null set, so users of labelSet test it
    // first.
    auto* context = AppContext::getInstance();
    auto* sets = context != nullptr ? context->getMarkerLabelSets() : nullptr;
    return sets != nullptr ? sets->getTimeSigLabelSet() : nullptr;
}
} // namespace TimeSigMarkerTrackDetail

TimeSigMarkerTrack::TimeSigMarkerTrack (ViewAreaDataModel* view, BeatsDataModel& beatsModel,
                                        TimeSignatureDataModel& signatures)
    : MarkerTrack (signatures.getTree(), "Time Signature", view, &beatsModel, makeMarkerFactory(),
                   AppLookAndFeel::timeSignatureLaneColourIds, "Time Signature", false, "TimeSig", "TimeSig")
    , timeSignatures (&signatures)
    , edits (beatsModel, signatures)
{
    setMultipleSelection (false);
    timeSignatures->addListener (this);
    setLabelSet (TimeSigMarkerTrackDetail::findTimeSigLabelSet());
    setLaneSnapValue ((int) SnappingValue::Beat);
}

TimeSigMarkerTrack::~TimeSigMarkerTrack()
{
    // Pairs with addListener in the constructor; a model that outlives the lane would otherwise
    // call a destroyed object.
    timeSignatures->removeListener (this);
}

// The factory is handed to the base constructor before this class's own members exist, so it
// captures nothing and takes the lane as an argument.
MarkerTrack::MarkerFactory TimeSigMarkerTrack::makeMarkerFactory()
{
    return [] (const juce::ValueTree& tree, MarkerTrack* lane)
    {
        auto marker =
            std::make_unique<TimeSigMarker> (tree, lane, lane != nullptr ? lane->getUndoManager() : nullptr);
        marker->lineThickness = 1.0f;
        marker->widthFromText = true;
        marker->roundedCorners = false;
        // The marker of bar 0 stays where it is. A tree without a bar number reads as 0 and is
        // fixed too. This is decided once, when the marker object is made.
        marker->movable = (int) tree[IDs::barNumber] != 0;
        return std::unique_ptr<GenericMarker> (std::move (marker));
    };
}

void TimeSigMarkerTrack::timeSignaturesChanged (juce::ValueTree& tree, juce::UndoManager* undo)
{
    // A new list is a new song, edited through that song's undo manager; the lane's own list keeps
    // the lane's undo manager (changing it would close an open editor).
    if (undo == nullptr && tree != getListTree())
        if (auto* context = AppContext::getInstance())
            undo = context->getShownSongUndoManager();

    setMarkersTree (tree, undo);
}

bool TimeSigMarkerTrack::isUndoingOrRedoing() const
{
    // While the model restores a snapshot, bars and markers come back together, so that phase is
    // left out: inserting or removing bar lines for it would change the restored grid again.
    return undoManager != nullptr && undoManager->isPerformingUndoRedo() && !timeSignatures->isRestoring();
}

//==============================================================================
void TimeSigMarkerTrack::insertMarkerTree (juce::ValueTree tree)
{
    // A newly inserted marker owns no bar line, so deleting it later takes none away.
    tree.setProperty (IDs::addedBar, false, nullptr);
    MarkerTrack::insertMarkerTree (tree);
}

void TimeSigMarkerTrack::removeMarker (GenericMarker* marker)
{
    if (marker == nullptr || !edits.hasExactGrid())
    {
        // Read before the base class removes the marker, since afterwards it can no longer be
        // found in the list.
        const auto wasListed = marker != nullptr && indexOfMarker (marker) >= 0;
        MarkerTrack::removeMarker (marker);

        // canDeleteMarker announced the change while the marker was still listed: the beats
        // model and the metronome hear once more of the list without it.
        if (wasListed)
            timeSignatures->notifyChanged (nullptr);

        return;
    }

    // A drag of this very marker is dropped first, so that neither the lane nor `edits` goes on
    // with a marker whose tree is leaving the list.
    if (getDragHit().marker == marker)
    {
        forgetDraggedMarker (marker);
        edits.forgetDrag();
    }

    beats->deleteTimeSignature (marker->state, undoManager);
    commandStatusChanged();
}

void TimeSigMarkerTrack::deleteAllMarkers()
{
    MarkerTrack::deleteAllMarkers();
    setLayoutDirty (true, true);
}

bool TimeSigMarkerTrack::canDeleteMarker (GenericMarker* marker)
{
    // The first time signature cannot be deleted: the lane needs one in force from its beginning.
    if (marker == nullptr || marker->state == parent.getChild (0))
        return false;

    // For a listed marker on an exact grid, removeMarker leaves the bars to the beats model. A
    // marker already taken out by an undo goes on to the release below, which then only keeps the
    // list from being empty and notifies.
    if (edits.hasExactGrid() && marker->state.getParent() == parent)
        return true;

    // Saying yes changes the grid, so this must be asked only when the deletion follows or has
    // just happened.
    edits.releaseBarLineOf (marker->state);
    return true;
}

bool TimeSigMarkerTrack::canPlaceMarkerAt (GenericMarker* marker, double seconds)
{
    return edits.canPlaceMarkerAt (marker != nullptr ? marker->state : juce::ValueTree(), seconds);
}

void TimeSigMarkerTrack::initNewMarkerTree (juce::ValueTree& tree, float seconds)
{
    // The base class goes first because the colour it may set is the fallback when the label set
    // offers none.
    MarkerTrack::initNewMarkerTree (tree, seconds);

    juce::String name, colourText;

    if (labelSet != nullptr)
        labelSet->getDefaultColour (name, colourText);

    edits.initNewMarkerTree (tree, seconds, colourText.isNotEmpty() ? colourText : tree[IDs::markerColor].toString());
}

void TimeSigMarkerTrack::markerTimesChanged (juce::ValueTree& markerTree, float oldStart, float newStart,
                                             juce::UndoManager* undo)
{
    edits.markerTimesChanged (markerTree, oldStart, newStart, undo);
}

//==============================================================================
GenericMarker* TimeSigMarkerTrack::addMarker (float seconds, int labelIndex, int, GenericMarker* source)
{
    // The unsnapped time is tested as well, so a click too close to an existing marker is refused
    // instead of being snapped away to a free beat.
    if (!canPlaceMarkerAt (nullptr, seconds))
        return nullptr;

    const auto s = beats->snapTime (seconds, (SnappingValue) getLaneSnapValue(), getMinimumLength());

    // Snapped to its beat, a time signature may land on another one's start: two on one bar. From
    // the song's end on it would start a bar that is never played, out of reach of the lane.
    if (!canPlaceMarkerAt (nullptr, s) || (totalRange.getEnd() > 0.0 && s >= totalRange.getEnd()))
        return nullptr;

    juce::ValueTree tree (IDs::Marker);
    initNewMarkerTree (tree, s);

    if (source != nullptr)
    {
        tree.setProperty (IDs::markerText, source->state[IDs::markerText], nullptr);
        tree.setProperty (IDs::markerColor,
                          source->state.hasProperty (IDs::markerColor) ? source->state[IDs::markerColor]
                                                                       : juce::var ("0xFFFFFFFF"),
                          nullptr);
    }
    else if (labelIndex >= 0 && labelSet != nullptr)
    {
        juce::String name, colourText;
        labelSet->getLabelText (labelIndex, name, colourText);

        // A default label carries no signature of its own, so the text stays the one in force at
        // this time.
        if (!MarkerLabelSet::isDefaultLabel (name))
            tree.setProperty (IDs::markerText, name, nullptr);

        tree.setProperty (IDs::markerColor, colourText, nullptr);
    }

    tree.setProperty (IDs::startTime, s, nullptr);
    // The end is a provisional 30 pixels at the present zoom. The box does not depend on it, as
    // its width comes from the label.
    tree.setProperty (IDs::endTime, (float) (s + widthToDuration (30)), nullptr);

    // The transaction stays open while the editor shows the marker: Ok records the time signature
    // in its place, Cancel undoes it.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("add " + getUndoKindName() + " marker");

    insertMarkerTree (tree);
    rippleMarkers (undoManager);

    // The marker object is made during the insertion, so it is looked up through its tree.
    auto* added = getMarker (indexOf (tree));
    deselectAllMarkers();
    selectMarker (added);
    commandStatusChanged();

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);

    // The dialog opens only when the new marker is the one selected; if the lookup found nothing,
    // there is nothing to edit.
    if (selection.size() == 1)
        editMarkerInDialog (selection, newMarkerEditFlags);

    return added;
}

bool TimeSigMarkerTrack::customizeMarkerEditor (MarkerEditControl* popup)
{
    if (popup == nullptr)
        return false;

    auto& editor = popup->getEditor();
    editor.getCaption().setText (TRANS ("Numerator:"), juce::dontSendNotification);
    // One character from 2 to 9 is accepted: 7 can be typed, while 1 and 12 cannot.
    editor.getTextEditor().setInputRestrictions (1, "23456789");
    const auto fieldBounds = editor.getTextEditor().getBounds();
    editor.getTextEditor().setBounds (fieldBounds.withWidth (60));
    return true;
}

MarkerEditControl* TimeSigMarkerTrack::CreateMarkerEditor (MarkerTrack* lane)
{
    auto* editor = new TimeSigEditor (labelSet, *beats, *timeSignatures);
    return new MarkerEditControl (lane, 1, false, true, false, labelSet, editor, true);
}

//==============================================================================
void TimeSigMarkerTrack::beginMarkerDrag (GenericMarker* marker)
{
    if (marker != nullptr)
        edits.beginDrag (marker->state, undoManager);
}

void TimeSigMarkerTrack::dragMarkerFree (juce::Point<int> position, juce::ModifierKeys modifiers,
                                         juce::UndoManager*)
{
    auto* marker = getDragHit().marker;

    if (marker == nullptr || !edits.isDragging())
        return;

    const auto snapOn = beats->getSnapping() != SnappingValue::None && !modifiers.isShiftDown();
    // The distance moved is added to the start at the press, so the marker does not jump to the
    // pointer: pressed at 10.2 s on a marker at 10.0 s and moved to 12.2 s, it goes to 12.0 s.
    // Shift leaves that time unsnapped.
    auto t = xToTime (position.x) - xToTime (mouseDownPosition.x) + dragStartTimes[0];

    if (snapOn)
        t = beats->snapTime (t, (SnappingValue) getSnapResolution(), getMinimumLength());

    // Nothing is recorded while the mouse moves: the release records the whole move as one step.
    const auto allowed = edits.dragTo (marker->state, t, dragAddsBar, nullptr);
    // The fill style also carries the verdict to endMarkerDrag, which reads it at the release.
    marker->fillStyle = allowed ? 1 : TimeSigMarker::refusedFillStyle;
    // The guide follows the marker's real start rather than `t`, because dragTo may have held it
    // at a limit or left it in place.
    setDragGuide (true, marker->startTime.get());
    setLayoutDirty (true, false);
    repaint();
}

void TimeSigMarkerTrack::endMarkerDrag (const juce::MouseEvent&)
{
    if (auto* marker = getDragHit().marker; marker != nullptr && edits.isDragging())
    {
        // The verdict is read before the style is reset.
        const auto shownAllowed = marker->fillStyle != TimeSigMarker::refusedFillStyle;
        marker->fillStyle = 0;
        // The lane lets go of the marker before endDrag, which may put the whole list back.
        forgetDraggedMarker (marker);
        edits.endDrag (marker->state, true, shownAllowed, dragAddsBar, undoManager);
    }

    dragStartIndex = -1;
    setLayoutDirty (true, false);
    repaint();
    commandStatusChanged();
}

//==============================================================================
void TimeSigMarkerTrack::mouseDown (const juce::MouseEvent& event)
{
    const auto left = event.mods.isLeftButtonDown();

    if (left)
    {
        // The snapping is saved and replaced before the base class handles the press, so the whole
        // gesture runs under BarIfClose; mouseUp puts it back.
        savedSnapping = (int) beats->getSnapping();
        beats->setSnapping (SnappingValue::BarIfClose, nullptr);
    }

    MarkerTrack::mouseDown (event);

    // Tested after the base call, which finds the marker and starts the drag. beginDrag has then
    // copied the tree already, so the addedBar written below is not in the copy and endPress can
    // take it back.
    if (left && getDragHit().marker != nullptr && edits.isDragging())
    {
        // Ctrl held at the press makes the marker move without a bar line of its own. The choice
        // holds for the whole drag, even if the key is released.
        dragAddsBar = !event.mods.isCtrlDown();

        if (!edits.hasExactGrid())
            getDragHit().marker->state.setProperty (IDs::addedBar, dragAddsBar, nullptr);
    }
}

void TimeSigMarkerTrack::mouseUp (const juce::MouseEvent& event)
{
    // Both are read before the base class handles the release, which ends the drag and may clear
    // them.
    auto* pressed = getDragHit().marker;
    const auto dragged = isDragStarted();

    // The flag served the live drag only; the recorded move gets the choice through dragAddsBar.
    if (pressed != nullptr && dragged && edits.isDragging() && !edits.hasExactGrid())
        pressed->state.setProperty (IDs::addedBar, false, nullptr);

    MarkerTrack::mouseUp (event);

    // A press that never became a drag leaves the marker as it was.
    if (edits.isDragging())
    {
        if (pressed != nullptr && !dragged)
            edits.endPress (pressed->state);
        else
            edits.forgetDrag();
    }

    // A release still names the button it releases.
    if (event.mods.isLeftButtonDown())
        beats->setSnapping (snappingValueFromInt (savedSnapping), nullptr);
}

void TimeSigMarkerTrack::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;

    // Alt lifts the limits on buttons: without it a right double click does nothing, nor does a
    // left one with the middle button or with Shift and Ctrl together.
    if (!isEnabled() || !isShowing() || (mods.isRightButtonDown() && !mods.isAltDown()) ||
        (mods.isLeftButtonDown() && !mods.isAltDown() &&
         (mods.isMiddleButtonDown() || (mods.isShiftDown() && mods.isCtrlDown()))))
        return;

    mouseDownPosition = event.getPosition();
    const auto hit = hitTestAt (mouseDownPosition);

    if (hit.marker != nullptr && hit.part != MarkerHitPart::none && hit.part != MarkerHitPart::boundary)
    {
        std::vector<GenericMarker*> selection;
        getSelectedMarkers (selection);

        // An existing selection is edited even if the click hit another marker; the hit marker is
        // used only when nothing is selected.
        if (selection.empty())
            selection.push_back (hit.marker);

        editMarkerInDialog (selection, 0);
        return;
    }

    auto t = xToTime (event.x);
    const auto snapping = beats->getSnapping();

    // Other snapping settings pass the raw time on, and addMarker still snaps it to the lane's own
    // value. The label index -1 keeps the signature in force as the text.
    if (snapping == SnappingValue::Auto || snapping == SnappingValue::CurrentSetting)
        t = beats->snapTime (t, (SnappingValue) getLaneSnapValue(), getMinimumLength());

    addMarker ((float) t, -1, -1, nullptr);
}

//==============================================================================
void TimeSigMarkerTrack::newObjectAdded (GenericMarker* marker)
{
    MarkerTrack::newObjectAdded (marker);

    // Only a marker returning through undo or redo needs its bar line back; an ordinary insertion
    // leaves the bars alone.
    if (isUndoingOrRedoing())
        edits.restoreBarLineOf (marker->state);
}

void TimeSigMarkerTrack::objectRemoved (GenericMarker* marker)
{
    MarkerTrack::objectRemoved (marker);

    // Called for its effect, not its answer: the marker has already left the list, so its bar line
    // is released and an empty list gets a first marker again.
    if (isUndoingOrRedoing())
        canDeleteMarker (marker);
}

void TimeSigMarkerTrack::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // Start times change through the beats model, which keeps bars and markers in step itself.
}
