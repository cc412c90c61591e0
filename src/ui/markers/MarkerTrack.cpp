/*
 * Shows and edits one lane of markers kept as children of a list tree. Edits go into the tree; the
 * list base class then creates or removes marker objects and calls newObjectAdded or
 * objectRemoved, which keep selection, popup and drag state in step. Marker bounds are in song
 * pixels, counted from time zero, and are laid out lazily: changes set dirty flags, and paint does
 * the work. A contiguous lane keeps its markers end to end by adjusting neighbours, while other
 * lanes sort by start time. Selection lives in the markers' flags, from which selectedMarkers is
 * rebuilt.
 */
#include "ui/markers/MarkerTrack.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "document/ValueText.h"
#include "models/BeatsDataModel.h"
#include "songsheet/SongSheetDataModel.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerTree.h"
#include "ui/workspace/BarLineDrawer.h"
#include "ui/workspace/BarTrack.h"
#include "ui/workspace/TimelineCommands.h"
#include "ui/workspace/WaveformWorkArea.h"

namespace detail
{
// Called while the lane's base classes are being built, so it must not rely on any member of the
// lane. Null means that the lane has no job pool to watch.
ProgressMonitoredThreadPool* findMarkerLaneJobPool (const juce::String& taskName)
{
    // An empty task name would match every job's name.
    if (taskName.isEmpty())
        return nullptr;

    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getJobPool() : nullptr;
}

/** A 32 x 32 cursor drawn by a function, hot spot in the middle. */
juce::MouseCursor makeMarkerLaneCursor (const std::function<void (juce::Graphics&)>& drawer)
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        // The inner scope ends the drawing before the image is handed to the cursor.
        juce::Graphics g (image);
        drawer (g);
    }
    return juce::MouseCursor (image, 16, 16);
}

void drawMarkerCursorArrow (juce::Graphics& g, float fromX, float toX, float y)
{
    juce::Path arrow;
    arrow.addArrow ({ fromX, y, toX, y }, 2.0f, 8.0f, 6.0f);
    // The black outline goes first. The white fill then covers its inner half, leaving a rim of
    // about 1.5 pixels that keeps the arrow visible on light and dark lanes.
    g.setColour (juce::Colours::black);
    g.strokePath (arrow, juce::PathStrokeType (3.0f));
    g.setColour (juce::Colours::white);
    g.fillPath (arrow);
}
} // namespace detail

//==============================================================================
MarkerTrack::MarkerTrack (const juce::ValueTree& listTree, const juce::String& undoKind, ViewAreaDataModel* view,
                          BeatsDataModel* beatModel, MarkerFactory factory, int laneColourId, const juce::String& kind,
                          bool isContiguous, const juce::String& taskName, const juce::String& gaugeText)
    : drow::ValueTreeObjectList<GenericMarker> (listTree)
    , ProgressMonitorSite (taskName.toStdString(), gaugeText.toStdString(), this,
                           detail::findMarkerLaneJobPool (taskName))
    , viewArea (view)
    , beats (beatModel)
    , undoKindName (undoKind)
    , kindName (kind)
    , colourId (laneColourId)
    , markerFactory (std::move (factory))
    , contiguous (isContiguous)
    , markerClipboard (clipboardType)
{
    setName (kindName + " lane");

    if (viewArea != nullptr)
    {
        // The listener reports later changes, so the present ranges are copied here. No markers
        // are made in the constructor; that waits for rebuildFromTree or setMarkersTree, when the
        // whole object exists.
        viewArea->addListener (this);
        visibleRange = viewArea->visibleRange.get();
        totalRange = viewArea->totalRange.get();
    }

    boundaryCursor = detail::makeMarkerLaneCursor (
        [] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.drawRect (9, 6, 14, 20, 1);
            detail::drawMarkerCursorArrow (g, 13.0f, 1.0f, 16.0f);
            detail::drawMarkerCursorArrow (g, 19.0f, 31.0f, 16.0f);
        });
    groupMoveCursor = detail::makeMarkerLaneCursor (
        [] (juce::Graphics& g)
        {
            const float dashes[] = { 2.0f, 2.0f };
            juce::Path frame;
            frame.addRectangle (2.0f, 8.0f, 12.0f, 16.0f);
            juce::Path dashed;
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, frame, dashes, 2);
            g.setColour (juce::Colours::black);
            g.fillPath (dashed);
            g.setColour (juce::Colours::white);
            g.fillRect (18, 8, 12, 16);
            g.setColour (juce::Colours::black);
            g.drawRect (18, 8, 12, 16, 1);
            detail::drawMarkerCursorArrow (g, 10.0f, 3.0f, 16.0f);
            detail::drawMarkerCursorArrow (g, 21.0f, 28.0f, 16.0f);
        });
    splitCursor = detail::makeMarkerLaneCursor (
        [] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            g.fillRect (14, 2, 4, 28);
            g.setColour (juce::Colours::white);
            g.fillRect (15, 3, 2, 26);
            detail::drawMarkerCursorArrow (g, 12.0f, 2.0f, 16.0f);
            detail::drawMarkerCursorArrow (g, 20.0f, 30.0f, 16.0f);
        });
}

MarkerTrack::~MarkerTrack()
{
    // The work area may hold this lane as its focused track and must drop the pointer while the
    // lane still exists.
    if (auto* area = findParentComponentOfClass<WaveformWorkArea>())
        area->forgetFocusedTrack (this);

    // Ends a suspension left open when the lane goes away in the middle of a drag; otherwise this
    // does nothing.
    setSongSheetSuspended (false);

    if (viewArea != nullptr)
        viewArea->removeListener (this);

    // Pointers to markers are cleared before freeObjects deletes what they point at. freeObjects
    // has to run in this destructor, because the deleteObject override is out of reach once the
    // base class destructor runs.
    dragHit = {};
    currentMarker = movedMarker = swapTarget = nullptr;
    selectedMarkers.clear();
    floatingMarker.reset();
    freeObjects();
    barLineDrawer.reset();
    editorWindow.reset();
}

// The undo manager is read when a marker is made, not when the factory is, so markers built after
// a change of manager get the new one.
MarkerTrack::MarkerFactory MarkerTrack::makeGenericMarkerFactory()
{
    return [] (const juce::ValueTree& tree, MarkerTrack* lane)
    { return std::make_unique<GenericMarker> (tree, lane, lane != nullptr ? lane->getUndoManager() : nullptr); };
}

void MarkerTrack::rebuildFromTree()
{
    sortMarkersTree();

    // Existing markers are kept, so a second call does not make them twice. The sort above lets
    // new objects be created in time order.
    if (objects.isEmpty())
        rebuildObjects();

    sortMarkersTree();
    setWantsKeyboardFocus (true);

    if (auto* manager = TimelineCommands::getCommandManager())
        manager->registerAllCommandsForTarget (this);

    setLayoutDirty (true, true);
    repaint();
}

//==============================================================================
double MarkerTrack::timeToX (double seconds) const
{
    // Gives lane pixels. With 10 s to 20 s visible on 500 pixels, 12 s lies at (12 - 10) * 500 /
    // 10 = 100. An empty visible range gives 0 instead of a division by zero.
    const auto length = visibleRange.getLength();
    return length > 0.0 ? (seconds - visibleRange.getStart()) * getWidth() / length : 0.0;
}

double MarkerTrack::xToTime (int x) const
{
    // The inverse of timeToX: x = 100 gives 100 * 10 / 500 + 10 = 12 s. A lane without width gives
    // 0.
    return getWidth() > 0 ? x * visibleRange.getLength() / getWidth() + visibleRange.getStart() : 0.0;
}

// Scales without subtracting the visible start, so applied to a time it gives song pixels: at 50
// pixels per second, 12 s becomes 600 wherever the view is scrolled. Infinite or NaN input gives
// 0, which keeps it out of the marker bounds.
double MarkerTrack::durationToWidth (double seconds) const
{
    const auto length = visibleRange.getLength();

    if (getWidth() <= 0 || length <= 0.0 || !std::isfinite (seconds) || !std::isfinite (length))
        return 0.0;

    return getWidth() * seconds / length;
}

double MarkerTrack::widthToDuration (int pixels) const
{
    return getWidth() > 0 ? pixels * visibleRange.getLength() / getWidth() : 0.0;
}

juce::Font MarkerTrack::getTrackFont()
{
    // paint sets this font from the lane height when there are markers; before that it still has
    // its initial value.
    return laneFont;
}

void MarkerTrack::setLayoutDirty (bool positions, bool texts)
{
    // Flags are only added here, so a request for positions alone does not cancel a pending text
    // layout. updateMarkerLayout clears them.
    positionsDirty = positionsDirty || positions;
    textsDirty = textsDirty || texts;
}

//==============================================================================
void MarkerTrack::setMarkersTree (juce::ValueTree list, juce::UndoManager* undo)
{
    // A null manager means "keep the present one" and so does not count as a change.
    const auto undoChanged = undo != nullptr && undo != undoManager;

    if (undo != nullptr)
        undoManager = undo;

    // Markers write through the undo manager they were made with, so a new one rebuilds them too.
    if (list != parent || undoChanged)
    {
        // The popup, the selection and the drag state all point at markers, so they are let go
        // before freeObjects deletes the markers and the new list is bound.
        closeMarkerEditor();
        deselectAllMarkers();
        dragHit = {};
        dragPrepared = dragStarted = false;
        movedMarker = swapTarget = nullptr;
        floatingMarker.reset();
        freeObjects();
        bindToParent (list);
        sortMarkersTree();

        // Joined without undo, so that binding a list adds nothing for the user to undo.
        if (contiguous)
            joinMarkerEnds (nullptr);
    }

    setLayoutDirty (true, true);
    repaint();
}

// Adds a marker and, on a contiguous lane, makes room for it inside the marker p that covers its
// start. With p at 4 to 10 and a new marker at 6, p shrinks to 4 to 6 and the new one gets 6 to
// 10. A time before the first marker gives index -1 and thus position 0.
void MarkerTrack::insertMarkerTree (juce::ValueTree tree)
{
    const auto t = MarkerTree::getStartTime (tree);
    const auto index = indexOfMarkerAtTime (t);
    auto position = index + 1;

    if (contiguous && index >= 0)
    {
        auto* p = objects.getUnchecked (index);
        const auto range = p->getTimeRange();

        // Past the end of p, which can happen after the last marker, there is nothing to split and
        // the new marker keeps its own end.
        if (t >= range.getStart() - sameStartTolerance && t <= range.getEnd())
        {
            if (std::abs (t - range.getStart()) >= sameStartTolerance)
            {
                p->setTimeRange (juce::jmin (range.getStart(), t), t, undoManager);
                tree.setProperty (IDs::endTime, range.getEnd(), undoManager);
            }
            else
            {
                // Same start: the new marker goes in front and p gives up its beginning. With p at
                // 4 to 10 and a new marker from 4 to 7, p becomes 7 to 10. If the new one ended at
                // 12, its end would be cut to 10 - minimumLength, so p keeps at least that length.
                const auto newEnd = (float) juce::jmin ((double) juce::jmax (MarkerTree::getEndTime (tree), t),
                                                        range.getEnd() - minimumLength);
                tree.setProperty (IDs::endTime, newEnd, nullptr);
                p->setTimeRange (newEnd, range.getEnd(), undoManager);

                // The new marker now comes first: after p, the lane would no longer be in time order.
                position = index;
            }
        }
    }

    if (!contiguous)
        sortMarkersTree();

    // The base class reacts to the added child by creating the marker object, so newObjectAdded
    // runs within this call.
    parent.addChild (tree, position, undoManager);
    commandStatusChanged();
}

// On a contiguous lane a neighbour fills the gap. With A 0 to 4, B 4 to 9 and C 9 to 12, removing
// B stretches A to 0 to 9, while removing A makes B start at 0. This happens before the child is
// removed, because afterwards the marker has no index and no neighbours.
void MarkerTrack::removeMarker (GenericMarker* marker)
{
    if (marker == nullptr || indexOfMarker (marker) < 0)
        return;

    if (contiguous)
    {
        const auto range = marker->getTimeRange();

        if (auto* previous = getNeighbour (marker, true))
            previous->setTimeRange (previous->startTime.get(), range.getEnd(), undoManager);
        else if (auto* next = getNeighbour (marker, false))
            next->setTimeRange (range.getStart(), next->getTimeRange().getEnd(), undoManager);
    }

    forgetDraggedMarker (marker);
    // The marker object is deleted in the course of this call, so the pointer must not be used
    // after it.
    parent.removeChild (marker->state, undoManager);
    commandStatusChanged();
}

void MarkerTrack::deleteAllMarkers()
{
    // One undo step: the removals and, on a contiguous lane, the marker that takes their place.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction (TRANS ("Delete all markers"));

    deselectAllMarkers();

    // Runs backwards because each removal shortens the array. Markers that canDeleteMarker refuses
    // stay.
    for (int i = objects.size(); --i >= 0;)
        if (auto* marker = getMarker (i); marker != nullptr && canDeleteMarker (marker))
            removeMarker (marker);

    if (contiguous)
    {
        const juce::ScopedValueSetter<bool> inThisStep (addsToOpenStep, true);
        addMarker (0.0f, -1, -1, nullptr);
        setLayoutDirty (true, true);
    }

    // Closes the step, so that the next edit is not undone together with the deletion.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

std::unique_ptr<GenericMarker> MarkerTrack::createMarkerObject (GenericMarker* source)
{
    return source != nullptr ? std::make_unique<GenericMarker> (*source) : std::make_unique<GenericMarker> (this);
}

bool MarkerTrack::customizeMarkerEditor (MarkerEditControl*)
{
    return false;
}

bool MarkerTrack::canPlaceMarkerAt (GenericMarker*, double)
{
    return true;
}

void MarkerTrack::setCurrentMarker (GenericMarker* marker)
{
    currentMarker = marker;
}

void MarkerTrack::prepareMarkerTree() {}
void MarkerTrack::beginMarkerDrag (GenericMarker*) {}
void MarkerTrack::onMarkerDragEnd (GenericMarker*) {}
void MarkerTrack::markerAdded (GenericMarker*, bool) {}

bool MarkerTrack::canDeleteMarker (GenericMarker*)
{
    return true;
}

void MarkerTrack::markerTimesChanged (juce::ValueTree&, float, float, juce::UndoManager*) {}

// Closes gaps and overlaps while keeping each length; the first marker stays put. With lengths 5,
// 2 and 3 from time 0, the second becomes 5 to 7 and the third 7 to 10.
void MarkerTrack::rippleMarkers (juce::UndoManager* undo)
{
    if (!contiguous || objects.size() < 2)
        return;

    auto boundary = objects.getFirst()->getTimeRange().getEnd();

    for (int i = 1; i < objects.size(); ++i)
    {
        auto* marker = objects.getUnchecked (i);
        const auto duration = marker->getTimeRange().getLength();
        marker->setTimeRange (boundary, boundary + duration, undo);
        boundary += duration;
    }

    setLayoutDirty (true, true);
}

// Start times decide and ends follow: each marker ends where the next starts, and the last keeps
// its end. A marker at 5 followed by one at 4 becomes 4 to 4, so no range runs backwards.
void MarkerTrack::joinMarkerEnds (juce::UndoManager* undo)
{
    if (!contiguous)
        return;

    for (int i = 0; i + 1 < objects.size(); ++i)
    {
        auto* a = objects.getUnchecked (i);
        const auto nextStart = objects.getUnchecked (i + 1)->startTime.get();
        a->setTimeRange (juce::jmin (a->startTime.get(), nextStart), nextStart, undo);
    }

    setLayoutDirty (true, true);
}

void MarkerTrack::layoutMarker (GenericMarker* marker)
{
    if (marker != nullptr)
        marker->updateBounds (getLocalBounds(), true, true);
}

void MarkerTrack::updateMarkerLayout (bool positions, bool texts)
{
    if (!positions && !texts)
        return;

    // Joining (contiguous) or sorting (others) first, so the bounds are laid out from the final times.
    if (contiguous)
        joinMarkerEnds (nullptr);
    else
        sortMarkersTree();

    const auto row = getLocalBounds();

    for (auto* marker : objects)
        marker->updateBounds (row, positions, texts);

    // The floating marker is not among the objects, so the loop above does not reach it.
    if (contiguous && floatingMarker != nullptr)
        floatingMarker->updateBounds (row, positions, texts);

    // Clears both flags whatever was asked for, so a caller has to pass every pending kind, as
    // paint and resized do.
    positionsDirty = textsDirty = false;
}

void MarkerTrack::applyLabelToMarker (const juce::String& text, const juce::String& colourText, GenericMarker* marker)
{
    if (marker == nullptr)
        return;

    // A default label changes only the colour and leaves the marker's text alone.
    if (!MarkerLabelSet::isDefaultLabel (text))
        marker->state.setProperty (IDs::markerText, text, undoManager);

    marker->state.setProperty (IDs::markerColor, colourText, undoManager);
}

// Writes without undo because the tree is not in the list yet; adding it is the step to undo. The
// colour is the scheme's default, or white when there is no scheme or it names no colour.
void MarkerTrack::initNewMarkerTree (juce::ValueTree& tree, float)
{
    tree.setProperty (IDs::markerText, "A", nullptr);

    juce::String name, colourText;

    if (labelSet != nullptr)
        labelSet->getDefaultColour (name, colourText);

    tree.setProperty (IDs::markerColor,
                      colourText.isNotEmpty() ? colourText : ValueText::colourToText (juce::Colours::white), nullptr);
}

//==============================================================================
int MarkerTrack::indexOfMarkerAtTime (double seconds, int startIndex) const
{
    const auto count = objects.size();

    if (count == 0)
        return -1;

    auto first = 0;
    // The start index shortens the search only if the time is not before that marker; otherwise
    // the search begins at the first one.
    if (juce::isPositiveAndBelow (startIndex, count) && seconds >= objects.getUnchecked (startIndex)->startTime.get())
        first = startIndex;

    if (contiguous)
    {
        for (int i = first; i < count; ++i)
        {
            const auto start = (double) objects.getUnchecked (i)->startTime.get();

            // Tested before the comparison below, so a marker starting a hair after the time still
            // counts as starting there.
            if (std::abs (start - seconds) < sameStartTolerance)
                return i;

            if (start > seconds)
                return i - 1;
        }

        return count - 1;
    }

    // Goes on to the end of the list instead of stopping at the first later start. In a sorted
    // lane this finds the latest start not after the time, and of several equal starts the first.
    auto found = -1;
    auto latestStart = -std::numeric_limits<double>::infinity();

    for (int i = first; i < count; ++i)
    {
        const auto start = (double) objects.getUnchecked (i)->startTime.get();

        if (std::abs (start - seconds) < sameStartTolerance)
            return i;

        if (start <= seconds && start > latestStart)
            found = i;

        latestStart = juce::jmax (latestStart, start);
    }

    return found;
}

GenericMarker* MarkerTrack::getMarkerAtTime (double seconds) const
{
    return getMarker (indexOfMarkerAtTime (seconds));
}

GenericMarker* MarkerTrack::getMarker (int index) const
{
    // The array gives null for an index outside its range. Callers depend on this: hitTestAt asks
    // for i - 1 and i + 1, and a time before the first marker gives -1.
    return objects[index];
}

int MarkerTrack::indexOfMarker (const GenericMarker* marker) const
{
    return objects.indexOf (const_cast<GenericMarker*> (marker));
}

int MarkerTrack::insertionIndexAt (double seconds) const
{
    return indexOfMarkerAtTime (seconds) + 1;
}

GenericMarker* MarkerTrack::getNeighbour (const GenericMarker* marker, bool previous) const
{
    const auto index = indexOfMarker (marker);
    // Without the test, a marker that is not in the lane would have index -1, and its "next" would
    // be the first marker.
    return index < 0 ? nullptr : getMarker (previous ? index - 1 : index + 1);
}

juce::Point<int> MarkerTrack::toSongPixels (juce::Point<int> lanePoint) const
{
    // With the view starting at 10 s and 50 pixels per second, lane x 100 becomes 500 + 100 = 600,
    // the scale in which marker bounds are kept.
    return { (int) (durationToWidth (visibleRange.getStart()) + lanePoint.x), lanePoint.y };
}

MarkerHit MarkerTrack::hitTestAt (juce::Point<int> lanePoint) const
{
    const auto point = toSongPixels (lanePoint);

    // Searches from the last marker back, the reverse of the order in paint, so of two overlapping
    // markers the later one is found first.
    for (int i = objects.size(); --i >= 0;)
    {
        auto* marker = objects.getUnchecked (i);

        // The dragged marker is passed over, so the search finds what lies beneath it.
        if (marker == dragHit.marker)
            continue;

        auto hit = marker->hitTestMarker (point);

        if (hit.part == MarkerHitPart::none)
            continue;

        if (contiguous)
        {
            if (hit.part == MarkerHitPart::startEdge)
            {
                // Both sides of a shared edge give the same result: the left marker, boundary, and
                // the right marker as the other one. The outer edges of the lane have no
                // neighbour, so they report their marker with no part to drag.
                if (auto* previous = getMarker (i - 1))
                    return { previous, MarkerHitPart::boundary, marker };

                return { marker, MarkerHitPart::none, nullptr };
            }

            if (hit.part == MarkerHitPart::endEdge)
            {
                if (auto* next = getMarker (i + 1))
                    return { marker, MarkerHitPart::boundary, next };

                return { marker, MarkerHitPart::none, nullptr };
            }
        }

        return hit;
    }

    return {};
}

//==============================================================================
void MarkerTrack::selectMarker (GenericMarker* marker)
{
    if (marker == nullptr)
        return;

    if (!multipleSelection)
        deselectAllMarkers();

    setCurrentMarker (marker);
    marker->selected = true;
    marker->refresh();

    // An open popup follows the selection. It is handed the whole selection, in lane order, and
    // not just the marker added now.
    if (editorWindow != nullptr)
    {
        std::vector<GenericMarker*> selection;
        getSelectedMarkers (selection);
        editMarkerInDialog (selection, 0);
    }
}

void MarkerTrack::deselectMarker (GenericMarker* marker)
{
    if (marker == nullptr)
        return;

    if (marker == currentMarker)
        setCurrentMarker (nullptr);

    marker->selected = false;
    marker->refresh();

    if (editorWindow != nullptr)
    {
        std::vector<GenericMarker*> selection;
        getSelectedMarkers (selection);

        // An open popup must not go on editing a marker that is no longer selected, so it closes
        // with the last one or moves to those that remain.
        if (selection.empty())
            closeMarkerEditor();
        else
            editMarkerInDialog (selection, 0);
    }
}

void MarkerTrack::deselectAllMarkers()
{
    if (currentMarker == nullptr && selectedMarkers.empty())
    {
        // The flags may still be set by setAllMarkersSelected, which leaves no current marker.
        auto anySelected = false;
        for (auto* marker : objects)
            anySelected = anySelected || marker->selected;

        if (!anySelected)
            return;
    }

    setCurrentMarker (nullptr);
    selectedMarkers.clear();

    for (auto* marker : objects)
        if (marker->selected)
            marker->setSelected (false);
}

// A null marker just clears the selection, which is what selectMarkerAt does for a time before the
// first marker.
void MarkerTrack::selectOnlyMarker (GenericMarker* marker)
{
    deselectAllMarkers();
    selectMarker (marker);
}

void MarkerTrack::selectMarkerAt (double seconds)
{
    selectOnlyMarker (getMarkerAtTime (seconds));
}

void MarkerTrack::toggleMarkerSelected (GenericMarker* marker)
{
    if (marker == nullptr)
        return;

    if (marker->selected)
        deselectMarker (marker);
    else
        selectMarker (marker);
}

bool MarkerTrack::isMarkerSelected (const GenericMarker* marker) const
{
    return marker != nullptr && marker->selected;
}

void MarkerTrack::setAllMarkersSelected (bool shouldBeSelected)
{
    // Sets the flags without filling selectedMarkers or choosing a current marker;
    // getSelectedMarkers collects from the flags when asked.
    for (auto* marker : objects)
        marker->setSelected (shouldBeSelected);

    if (!shouldBeSelected)
        selectedMarkers.clear();
}

void MarkerTrack::setMultipleSelection (bool allowed)
{
    multipleSelection = allowed;

    if (!allowed)
        deselectAllMarkers();
}

// Rebuilds selectedMarkers from the flags, so the result is in lane order and not in the order of
// selection.
void MarkerTrack::getSelectedMarkers (std::vector<GenericMarker*>& result)
{
    selectedMarkers.clear();

    for (auto* marker : objects)
        if (marker->selected)
            selectedMarkers.push_back (marker);

    result = selectedMarkers;
}

//==============================================================================
void MarkerTrack::setLabelSet (MarkerLabelSet::Ptr set)
{
    labelSet = std::move (set);
}

void MarkerTrack::sortMarkersTree()
{
    // Sorted without undo: the order follows from the start times and is not an edit of its own.
    MarkerTree::sortByStartTime (parent, nullptr);
}

void MarkerTrack::attachBarTrack (BarTrack* ruler)
{
    barTrack = ruler;
    // The old drawer goes first, so if a model is missing the lane has no drawer and paint skips
    // the bar lines.
    barLineDrawer.reset();

    auto* transport = getDataModelStore().tryGet<TransportModel>();

    if (viewArea != nullptr && beats != nullptr && transport != nullptr)
        barLineDrawer =
            std::make_unique<BarLineDrawer> (*this, ruler, *viewArea, *transport, *beats, SnappingValue::Beat);
}

void MarkerTrack::scrollMarkerIntoView (GenericMarker* marker)
{
    if (marker == nullptr || viewArea == nullptr)
        return;

    if (auto* transport = getDataModelStore().tryGet<TransportModel>())
        if (transport->playState.get() == PlayState::playing)
            return;

    if (viewArea->interactionCount > 0)
        return;

    const auto start = (double) marker->startTime.get();
    const auto visible = viewArea->visibleRange.get();

    // The last tenth of the view counts as out of sight. With 10 s to 20 s visible, a marker at
    // 19.5 s scrolls the view and one at 18 s does not.
    if (start < visible.getStart() || start > visible.getStart() + 0.9 * visible.getLength())
        viewArea->scrollToTime (start);
}

int MarkerTrack::getSnapResolution() const
{
    if (beats == nullptr)
        return laneSnapValue;

    // Auto leaves the choice to the lane's own value; any other setting of the beat model applies
    // as it is.
    const auto value = beats->getSnapping();
    return value == SnappingValue::Auto ? laneSnapValue : (int) value;
}

float MarkerTrack::snapTime (double seconds, int snapValue) const
{
    if (beats == nullptr)
        return (float) seconds;

    return beats->snapTime (seconds, snappingValueFromInt (snapValue), minimumLength);
}

void MarkerTrack::setSongSheetSuspended (bool suspended)
{
    // The song sheet waits with its rebuilds while a marker is dragged; the flag keeps this lane's
    // begin and end paired.
    if (suspended == songSheetSuspended)
        return;
    songSheetSuspended = suspended;

    auto* context = AppContext::getInstance();
    if (auto* songSheet = context != nullptr ? context->getDataModelStore().tryGet<SongSheetDataModel>() : nullptr)
    {
        if (suspended)
            songSheet->beginSuspendUpdates();
        else
            songSheet->endSuspendUpdates();
    }
}

void MarkerTrack::logMarkers (const juce::String& title) const
{
    juce::Logger::writeToLog (title);

    for (auto* marker : objects)
        logMarker (marker);
}

void MarkerTrack::logMarker (const GenericMarker* marker) const
{
    if (marker != nullptr)
        juce::Logger::writeToLog ("Marker: " + marker->markerText.get() +
                                  " st=" + juce::String (marker->startTime.get()) +
                                  "  ed=" + juce::String (marker->endTime.get()));
}

void MarkerTrack::commandStatusChanged()
{
    if (auto* manager = TimelineCommands::getCommandManager())
        manager->commandStatusChanged();
}

void MarkerTrack::forgetDraggedMarker (const GenericMarker* marker)
{
    // Compares addresses only and clears the prepared flag together with the pointer, so no drag
    // stays prepared for a marker that is gone.
    if (marker != nullptr && dragHit.marker == marker)
    {
        dragHit.marker = nullptr;
        dragPrepared = false;
    }
}

//==============================================================================
void MarkerTrack::paint (juce::Graphics& g)
{
    const auto background = getTrackLookAndFeel().findColour (colourId);
    g.fillAll (background);

    if (objects.isEmpty())
    {
        g.setColour (background.contrasting (1.0f).withAlpha (0.2f));
        g.setFont (getMarkerFont ((int) (getHeight() * 0.9)));
        g.drawText (juce::translate ("No markers"), getLocalBounds(), juce::Justification::centred, false);
    }
    else
    {
        laneFont = getMarkerFont ((int) (getHeight() * 0.9));
        g.setFont (laneFont);

        // Layout waits until here, so several changes between two repaints cost one pass.
        if (positionsDirty || textsDirty)
            updateMarkerLayout (positionsDirty, textsDirty);

        // Marker bounds count from time zero, so drawing is shifted left by the visible start. At
        // 50 pixels per second and a view from 10 s the offset is 500, and a marker at 600 appears
        // at 100.
        const auto offset = (float) durationToWidth (visibleRange.getStart());
        const auto visibleEnd = (float) durationToWidth (visibleRange.getEnd()) + 1.0f;
        g.saveState();
        g.addTransform (juce::AffineTransform::translation (-offset, 0.0f));

        for (auto* marker : objects)
        {
            // Stopping at the first marker beyond the view relies on the objects being in time
            // order.
            if (marker->bounds.getX() > visibleEnd)
                break;

            if (marker == currentMarker || marker->bounds.getRight() < offset - 1.0f)
                continue;

            marker->draw (g, offset, getWidth(), colourId);
        }

        // Drawn after the others, so that the current marker lies on top where markers overlap.
        // The index test skips a current marker that is not in the list.
        if (currentMarker != nullptr && indexOfMarker (currentMarker) >= 0)
            currentMarker->draw (g, offset, getWidth(), colourId);

        if (contiguous && floatingMarker != nullptr)
            floatingMarker->draw (g, offset, getWidth(), colourId);

        // Undoes the shift before the bar lines are drawn, also on a lane without markers.
        g.restoreState();
    }

    if (barLineDrawer != nullptr)
        barLineDrawer->drawBarLines (g);
}

void MarkerTrack::resized()
{
    // The shortest marker length follows the zoom: with 10 s on 500 pixels, three pixels are 0.06
    // s.
    minimumLength = xToTime (3) - xToTime (0);
    updateMarkerLayout (true, true);
}

//==============================================================================
void MarkerTrack::totalRangeChanged (juce::Range<double> newRange)
{
    setLayoutDirty (true, true);
    totalRange = newRange;
    repaint();
}

void MarkerTrack::visibleRangeChanged (juce::Range<double> newRange)
{
    // A restored view announces its range without a zoom change: a new length re-lays out too.
    if (std::abs (newRange.getLength() - visibleRange.getLength()) > 1.0e-12)
        setLayoutDirty (true, false);

    // Scrolling alone needs no new layout, because song-pixel bounds depend on the zoom and not on
    // the visible start; a repaint with the new offset is enough.
    visibleRange = newRange;
    repaint();
    // Has to follow the assignment above, since xToTime reads visibleRange. Five pixels at 10 s on
    // 500 pixels are 0.1 s.
    minimumLength = 5.0 * (xToTime (1) - xToTime (0));
}

void MarkerTrack::visibleLengthChanged (double)
{
    setLayoutDirty (true, true);
}

//==============================================================================
bool MarkerTrack::isSuitableType (const juce::ValueTree& tree) const
{
    return MarkerTree::isMarker (tree);
}

GenericMarker* MarkerTrack::createNewObject (const juce::ValueTree& tree)
{
    auto marker =
        markerFactory ? markerFactory (tree, this) : std::make_unique<GenericMarker> (tree, this, undoManager);
    // Ownership passes to the object list, which gives the marker back through deleteObject.
    return marker.release();
}

void MarkerTrack::deleteObject (GenericMarker* marker)
{
    delete marker;
}

void MarkerTrack::newObjectAdded (GenericMarker* marker)
{
    // A marker brought back by undo or redo is selected to show what changed. In an ordinary
    // insertion the selection is left to the caller.
    if (undoManager != nullptr && undoManager->isPerformingUndoRedo())
        selectMarker (marker);

    setLayoutDirty (true, true);
    commandStatusChanged();
    repaint();
}

void MarkerTrack::objectRemoved (GenericMarker* marker)
{
    // Runs while the marker still exists, because deselectMarker writes its flag and refreshes it.
    // It also moves an open popup to the remaining selection or closes it.
    if (marker->selected || marker == currentMarker)
        deselectMarker (marker);

    // Nothing may keep pointing at the marker that is about to be deleted: the open popup may edit
    // it, or hold it among the markers of the same text, without its being selected.
    if (auto* editor = getMarkerEditor())
        editor->forgetMarker (marker);
    // Needed in addition to the deselection, which clears the flag but rebuilds this list only
    // while a popup is open.
    std::erase (selectedMarkers, marker);
    forgetDraggedMarker (marker);

    if (dragHit.other == marker)
        dragHit.other = nullptr;
    if (movedMarker == marker)
        movedMarker = nullptr;
    if (swapTarget == marker)
        swapTarget = nullptr;
    if (currentMarker == marker)
        currentMarker = nullptr;

    setLayoutDirty (true, true);
    repaint();
}

void MarkerTrack::objectOrderChanged() {}

void MarkerTrack::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Reacts to start times of the list's own children, and only during undo or redo. The parent
    // test matters because a tree listener also hears changes in deeper levels.
    if (property != IDs::startTime || tree.getParent() != parent || undoManager == nullptr ||
        !undoManager->isPerformingUndoRedo())
        return;

    const auto newStart = MarkerTree::getStartTime (tree);

    // Null is passed because JUCE's undo manager takes no new actions while it is undoing or
    // redoing.
    if (auto* marker = getMarkerAtTime (newStart))
        markerTimesChanged (marker->state, -1.0f, newStart, nullptr);
}

//==============================================================================
void MarkerTrack::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> newGauge)
{
    ProgressMonitorSite::attachGauge (std::move (newGauge));
    // Disabled for the time of the job, so the markers cannot be edited with the mouse while it
    // works on them.
    setEnabled (false);
}

void MarkerTrack::detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> oldGauge)
{
    // The lane stays disabled until the work area enables it again.
    ProgressMonitorSite::detachGauge (std::move (oldGauge));
}

void MarkerTrack::refreshColors (bool ownUndoStep)
{
    // The flag goes on to the scheme, which does the colouring; without a scheme the markers keep
    // their colours.
    if (labelSet != nullptr)
        labelSet->applyToTrack (*this, ownUndoStep);

    repaint();
}

juce::String MarkerTrack::getMarkerText (int index) const
{
    auto* marker = getMarker (index);
    return marker != nullptr ? marker->markerText.get() : juce::String();
}

void MarkerTrack::setMarkerColour (int index, juce::Colour colour, juce::UndoManager* undo)
{
    // An equal colour is not written, which avoids an empty undo step. A marker without the
    // property is written even so, since its colour is then just a default and not stored in the
    // tree.
    if (auto* marker = getMarker (index))
        if (marker->markerColor.get() != colour || !marker->state.hasProperty (IDs::markerColor))
            marker->state.setProperty (IDs::markerColor, ValueText::colourToText (colour), undo);
}
