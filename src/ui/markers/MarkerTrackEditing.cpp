#include "ui/markers/MarkerTrack.h"

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "ui/markers/MarkerTree.h"

GenericMarker* MarkerTrack::addMarker (float seconds, int labelIndex, int, GenericMarker* source)
{
    if (!canPlaceMarkerAt (nullptr, seconds))
        return nullptr;

    juce::ValueTree tree (IDs::Marker);
    initNewMarkerTree (tree, seconds);

    if (source != nullptr)
        tree.copyPropertiesAndChildrenFrom (source->state, nullptr);

    if (contiguous)
    {
        auto* holder = getMarkerAtTime (seconds);

        if (holder != nullptr && !holder->getTimeRange().contains (seconds) &&
            std::abs (seconds - holder->getTimeRange().getEnd()) > sameStartTolerance)
            holder = nullptr;

        // A lane that has markers has no room at its last marker's end, where the new one would
        // have no length, nor outside its markers, where the new one would cover the whole lane
        // and push the others out of the song.
        if (!objects.isEmpty()
            && (holder == nullptr || seconds >= holder->getTimeRange().getEnd() - sameStartTolerance))
            return nullptr;

        if (holder != nullptr)
        {
            if (source != nullptr)
                tree.setProperty (IDs::endTime, holder->getTimeRange().getEnd(), nullptr);
            else
                tree.copyPropertiesFrom (holder->state, nullptr);

            tree.setProperty (IDs::startTime, seconds, nullptr);
        }
        else
        {
            const auto songEnd = totalRange.getEnd() > 0.0 ? totalRange.getEnd() : 100.0;
            tree.setProperty (IDs::startTime, 0.0f, nullptr);
            tree.setProperty (IDs::endTime, (float) (seconds + songEnd), nullptr);
        }
    }
    else
    {
        // From the song's end on a new marker could be neither seen nor reached, as a dragged one.
        if (totalRange.getEnd() > 0.0 && seconds >= totalRange.getEnd())
            return nullptr;

        // A new free marker is 30 pixels long at the lane's zoom.
        tree.setProperty (IDs::startTime, seconds, nullptr);
        tree.setProperty (IDs::endTime, (float) (seconds + widthToDuration (30)), nullptr);
    }

    if (labelIndex >= 0 && source == nullptr && labelSet != nullptr)
    {
        juce::String name, colourText;
        labelSet->getLabelText (labelIndex, name, colourText);

        if (!MarkerLabelSet::isDefaultLabel (name))
            tree.setProperty (IDs::markerText, name, nullptr);

        tree.setProperty (IDs::markerColor, colourText, nullptr);
    }

    if (undoManager != nullptr && !addsToOpenStep)
        undoManager->beginNewTransaction (addStepName.isNotEmpty() ? addStepName : "add " + undoKindName + " marker");

    insertMarkerTree (tree);
    rippleMarkers (undoManager);

    auto* result = getMarkerAtTime (MarkerTree::getStartTime (tree));
    if (result == nullptr || result->state != tree)
        result = getMarker (indexOf (tree));

    markerAdded (result, source == nullptr);
    if (result != nullptr && addText.isNotEmpty())
        result->setText (addText, undoManager);
    deselectAllMarkers();
    selectMarker (result);
    commandStatusChanged();

    if (undoManager != nullptr && !addsToOpenStep)
        undoManager->beginNewTransaction();

    return result;
}

GenericMarker* MarkerTrack::addMarkerAsStep (float seconds, const juce::String& stepName)
{
    const juce::ScopedValueSetter<juce::String> naming (addStepName, stepName);
    return addMarker (seconds, -1, -1, nullptr);
}

GenericMarker* MarkerTrack::addMarkerWithText (float seconds, const juce::String& text)
{
    const juce::ScopedValueSetter<juce::String> naming (addText, text);
    return addMarker (seconds, -1, -1, nullptr);
}

void MarkerTrack::deleteSelectedMarkers()
{
    if (dragPrepared || dragStarted)
        return;

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);

    if (!selection.empty())
        deleteMarkers (selection);
}

void MarkerTrack::deleteMarkers (const std::vector<GenericMarker*>& markers)
{
    if (markers.empty())
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Delete marker(s)");

    // Markers are looked up again by their trees: removing one may not delete another, but a
    // lane kind's removeMarker could.
    std::vector<juce::ValueTree> trees;
    for (auto* marker : markers)
        if (marker != nullptr)
            trees.push_back (marker->state);

    for (auto& tree : trees)
    {
        auto* marker = getMarker (indexOf (tree));

        if (marker == nullptr)
            continue;

        marker->selected = false;
        marker->refresh();

        if (marker == currentMarker)
            setCurrentMarker (nullptr);

        if (canDeleteMarker (marker))
            removeMarker (marker);
    }

    std::vector<GenericMarker*> remaining;
    getSelectedMarkers (remaining);
    commandStatusChanged();

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

void MarkerTrack::replaceTextOfSelected (int labelIndex)
{
    if (labelIndex < 0 || labelSet == nullptr)
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Replace text");

    juce::String name, colourText;
    labelSet->getLabelText (labelIndex, name, colourText);

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);

    for (auto* marker : selection)
        applyLabelToMarker (name, colourText, marker);

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

void MarkerTrack::tidyUpTimings (int snapValue, bool ownTransaction)
{
    if (objects.isEmpty() || beats == nullptr)
        return;

    if (snapValue == (int) SnappingValue::CurrentSetting)
        snapValue = (int) beats->getSnapping();

    if (ownTransaction && undoManager != nullptr)
        undoManager->beginNewTransaction ("Tidy up timings");

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);
    const auto selectedAllHere = selection.size() < 2;

    if (selectedAllHere)
    {
        setAllMarkersSelected (true);
        getSelectedMarkers (selection);
    }

    const auto value = snapValue == (int) SnappingValue::None || snapValue == (int) SnappingValue::Auto
                           ? SnappingValue::HalfNote
                           : snappingValueFromInt (snapValue);

    const auto all = (int) selection.size() == objects.size();
    std::vector<juce::ValueTree> trees;

    for (auto* marker : all ? std::vector<GenericMarker*> (objects.begin(), objects.end()) : selection)
        if (all || marker->movable)
            trees.push_back (marker->state);

    // A start snapped onto the song's end, or onto its start where the first marker begins, would
    // leave a contiguous lane's marker with no length there, where it could be neither seen nor
    // reached: such a start stays where it is.
    const auto firstStartsAtZero = !objects.isEmpty() && MarkerTree::getStartTime (objects.getFirst()->state) == 0.0f;

    if (contiguous && totalRange.getEnd() > 0.0)
        trees.erase (std::remove_if (trees.begin(), trees.end(),
                                     [this, value, firstStartsAtZero] (const juce::ValueTree& tree)
                                     {
                                         const auto start = MarkerTree::getStartTime (tree);
                                         if (start == 0.0f)
                                             return false;
                                         const auto snapped = beats->snapTime (start, value, 0.0);
                                         return snapped >= totalRange.getEnd() || (firstStartsAtZero && snapped <= 0.0);
                                     }),
                     trees.end());

    beats->snapMarkerTimesInList (trees, value, minimumLength, undoManager);

    // A selected free marker may have been snapped past one that is not selected: the list is put
    // back in time order as part of the step, as the layout would do it later without the undo
    // manager, and an undo of an earlier step, which adds or removes children by index, would then
    // take away another marker.
    if (contiguous)
        joinMarkerEnds (undoManager);
    else
        MarkerTree::sortByStartTime (parent, undoManager);

    setLayoutDirty (true, true);

    if (selectedAllHere)
        deselectAllMarkers();

    if (ownTransaction && undoManager != nullptr)
        undoManager->beginNewTransaction();

    repaint();
}
