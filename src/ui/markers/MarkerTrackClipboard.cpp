#include "ui/markers/MarkerTrack.h"

#include "document/Identifiers.h"
#include "models/BarPositions.h"
#include "models/BeatsDataModel.h"
#include "ui/markers/MarkerTree.h"

namespace detail
{
juce::Range<double> markerRangeToDouble (juce::Range<float> range)
{
    return { (double) range.getStart(), (double) range.getEnd() };
}
} // namespace detail

void MarkerTrack::copySelectedMarkers()
{
    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);

    if (selection.empty())
        return;

    markerClipboard.removeAllChildren (nullptr);
    clipboardKeepsRange = clipboardHasSourceRange = false;
    clipboardRange = clipboardSourceRange = {};

    for (auto* marker : selection)
        markerClipboard.appendChild (marker->state.createCopy(), nullptr);
}

int MarkerTrack::copyMarkersInRange (juce::Range<float> range, bool keepRange)
{
    deselectAllMarkers();
    markerClipboard.removeAllChildren (nullptr);
    clipboardKeepsRange = clipboardHasSourceRange = false;
    clipboardRange = clipboardSourceRange = {};

    auto copied = 0;

    for (auto* marker : objects)
    {
        const auto times = marker->getTimeRange();

        if (contiguous)
        {
            if (times.getStart() < range.getEnd() && times.getEnd() > range.getStart())
            {
                const auto clipped = times.getIntersectionWith (range);

                // Slivers at the range's edges are rounding, not markers.
                if (clipped.getLength() > 0.01f)
                {
                    auto copy = marker->state.createCopy();
                    MarkerTree::setTimeRange (copy, clipped.getStart(), clipped.getEnd(), nullptr);
                    markerClipboard.appendChild (copy, nullptr);
                    ++copied;
                }
            }

            if (times.getEnd() > range.getEnd())
                break;
        }
        else
        {
            if (times.getStart() > range.getEnd())
                break;

            if (times.getStart() >= range.getStart() && times.getStart() < range.getEnd())
            {
                markerClipboard.appendChild (marker->state.createCopy(), nullptr);
                ++copied;
            }
        }
    }

    if (copied > 0)
    {
        clipboardHasSourceRange = true;
        clipboardSourceRange = range;

        if (keepRange)
        {
            clipboardKeepsRange = true;
            clipboardRange = range;
        }
    }

    return copied;
}

void MarkerTrack::pasteMarkers (float seconds, bool overwrite, const juce::String& transactionName, float endLimit,
                                bool useKeptRange, bool snap, bool mapByBars)
{
    if (isClipboardEmpty())
        return;

    const auto ownTransaction = undoManager != nullptr && transactionName.isNotEmpty();

    if (ownTransaction)
        undoManager->beginNewTransaction (transactionName);

    GenericMarker* follower = nullptr;

    if (contiguous)
    {
        pasteMarkersContiguous (seconds, overwrite, endLimit, useKeptRange, snap, mapByBars);

        // The marker after the pasted ones is tidied with them.
        std::vector<GenericMarker*> selection;
        getSelectedMarkers (selection);

        if (!selection.empty())
            if (auto* next = getNeighbour (selection.back(), false); next != nullptr && !next->selected)
            {
                follower = next;
                selectMarker (follower);
            }
    }
    else
    {
        pasteMarkersFree (seconds, overwrite, endLimit, useKeptRange, snap, mapByBars);
    }

    // The pasted markers are tidied, and only they: tidying fewer than two selected markers would
    // tidy the whole lane. A single one already starts at the snapped paste time.
    if (snap && getSnapResolution() != (int) SnappingValue::None)
    {
        std::vector<GenericMarker*> pasted;
        getSelectedMarkers (pasted);

        if (pasted.size() >= 2)
        {
            tidyUpTimings (getSnapResolution(), false);

            // Tidied copies may have passed other markers: the list is put back in time order as
            // part of the paste, as the layout would do it later without the undo manager, so that
            // undoing the paste removes the copies and not the markers now at their indices.
            if (!contiguous)
                MarkerTree::sortByStartTime (parent, undoManager);
        }
    }

    if (follower != nullptr && indexOfMarker (follower) >= 0)
        deselectMarker (follower);

    if (ownTransaction)
        undoManager->beginNewTransaction();
}

void MarkerTrack::pasteAtRange (juce::Range<float> target, const juce::String& transactionName)
{
    auto endLimit = target.getEnd();
    auto mapByBars = false;

    if (contiguous && clipboardHasSourceRange)
    {
        const auto source = detail::markerRangeToDouble (clipboardSourceRange);
        endLimit = beats != nullptr ? (float) BarPositions::mapSpanEndByBars (*beats->getBeatTimings(), source,
                                                                              detail::markerRangeToDouble (target))
                                    : juce::jlimit (target.getStart(), target.getEnd(),
                                                    target.getStart() + (float) source.getLength());
        mapByBars = true;
    }

    pasteMarkers (target.getStart(), true, transactionName, endLimit, true, false, mapByBars);
}

bool MarkerTrack::isAtBarLine (double seconds) const
{
    if (beats == nullptr)
        return false;

    const auto line = BarPositions::nearestBarLine (*beats->getBeatTimings(), seconds);
    return line.has_value() && std::abs (*line - seconds) <= sameStartTolerance;
}

double MarkerTrack::placePastedStart (double copiedStart, double reference, double pasteTime, bool barMapped) const
{
    if (barMapped && beats != nullptr)
    {
        const auto timings = beats->getBeatTimings();
        const auto from = BarPositions::barPositionAt (*timings, reference);
        const auto to = BarPositions::barPositionAt (*timings, pasteTime);
        const auto position = BarPositions::barPositionAt (*timings, copiedStart);

        // The reference and the paste time lie on bar lines: their positions are whole bars.
        if (from && to && position)
            if (const auto mapped =
                    BarPositions::timeAtBarPosition (*timings, std::round (*to) + *position - std::round (*from)))
                return *mapped;
    }

    return copiedStart + (pasteTime - reference);
}

std::vector<juce::ValueTree> MarkerTrack::insertPastedCopies (double pasteTime, double reference, bool barMapped,
                                                              int index, double limit, double laterLimit)
{
    std::vector<juce::ValueTree> inserted;

    for (const auto& child : markerClipboard)
    {
        const auto start = placePastedStart (MarkerTree::getStartTime (child), reference, pasteTime, barMapped);

        if (start >= limit || (!inserted.empty() && start >= laterLimit))
            break;

        auto copy = child.createCopy();
        const auto length = MarkerTree::getTimeRange (child).getLength();
        MarkerTree::setTimeRange (copy, (float) start, (float) start + length, nullptr);
        parent.addChild (copy, index < 0 ? insertionIndexAt (start) : index++, undoManager);
        inserted.push_back (copy);
    }

    for (const auto& tree : inserted)
        selectMarker (getMarker (indexOf (tree)));

    return inserted;
}

void MarkerTrack::pasteMarkersFree (float seconds, bool, float endLimit, bool useKeptRange, bool snap, bool)
{
    if (isClipboardEmpty())
        return;

    auto t = (double) seconds;

    if (snap)
        t = snapTime (t, getSnapResolution());

    auto limit = (double) endLimit;
    if (endLimit < 0.0f)
        limit = totalRange.getEnd() > 0.0 ? totalRange.getEnd() : std::numeric_limits<double>::infinity();

    const auto reference = useKeptRange && clipboardKeepsRange
                               ? (double) clipboardRange.getStart()
                               : (double) MarkerTree::getStartTime (markerClipboard.getChild (0));
    const auto barMapped = isAtBarLine (reference) && isAtBarLine (t);

    // Each copy goes to its place in time among the lane's markers. Put after one another, copies
    // that other markers lie between would be re-sorted later without the undo manager, and undoing
    // the paste, which removes children by index, would then take away those other markers.
    deselectAllMarkers();
    insertPastedCopies (t, reference, barMapped, -1, limit, limit);
    rippleMarkers (undoManager);
    commandStatusChanged();
}

void MarkerTrack::pasteMarkersContiguous (float seconds, bool, float endLimit, bool, bool snap, bool mapByBars)
{
    if (isClipboardEmpty())
        return;

    auto t = (double) seconds;

    if (snap)
    {
        const auto resolution = getSnapResolution();
        t = snapTime (t, resolution == (int) SnappingValue::None ? (int) SnappingValue::BarIfClose : resolution);
    }

    deselectAllMarkers();

    const auto songEnd = totalRange.getEnd() > 0.0 ? totalRange.getEnd() : std::numeric_limits<double>::infinity();

    // From the song's end on there is no room: the copies would shrink to nothing there.
    if (t >= songEnd)
        return;

    // The pasted span is the copied one, from the first start to the last end: markers copied with
    // others between them left out keep their places and lengths, the gaps going to the copy before.
    const auto firstStart = (double) MarkerTree::getStartTime (markerClipboard.getChild (0));
    auto lastEnd = firstStart;
    for (const auto& child : markerClipboard)
        lastEnd = juce::jmax (lastEnd, (double) MarkerTree::getTimeRange (child).getEnd());

    const auto total = lastEnd - firstStart;

    const auto hasLimit = endLimit >= 0.0f;
    auto spanEnd = t + total;

    if (!hasLimit)
        spanEnd = juce::jmin (t + total, songEnd);
    else if (mapByBars)
        spanEnd = t <= endLimit ? juce::jmin (songEnd, (double) endLimit) : t;
    else
        spanEnd = juce::jmin (t + total, (double) endLimit);

    const auto span = (hasLimit && !mapByBars ? (double) endLimit : spanEnd) - t;
    const auto tolerance = span > 0.1 ? 0.1 : 0.09;

    // Making room: the marker that holds t ends there (or goes when t is at its start), the markers
    // inside the span go, and the one that holds the span's end starts there.
    const auto holderIndex = indexOfMarkerAtTime (t);
    GenericMarker* before = nullptr;
    auto firstToRemove = juce::jmax (0, holderIndex);
    auto endIndex = indexOfMarkerAtTime (spanEnd);

    if (auto* holder = getMarker (holderIndex))
    {
        const auto times = detail::markerRangeToDouble (holder->getTimeRange());

        if (t - times.getStart() < tolerance)
        {
            before = getMarker (holderIndex - 1);
            firstToRemove = holderIndex;
        }
        else
        {
            before = holder;
            firstToRemove = holderIndex + 1;

            if (endIndex == holderIndex && times.getEnd() - spanEnd > tolerance)
            {
                // The paste lies inside one marker: its tail stays after the pasted span.
                auto tail = holder->state.createCopy();
                MarkerTree::setTimeRange (tail, (float) spanEnd, (float) times.getEnd(), nullptr);
                parent.addChild (tail, holderIndex + 1, undoManager);
                endIndex = holderIndex + 1;
            }
        }
    }

    auto lastToRemove = endIndex - 1;

    if (auto* endHolder = getMarker (endIndex); endHolder != nullptr && endHolder != before)
    {
        const auto times = detail::markerRangeToDouble (endHolder->getTimeRange());

        if (spanEnd - times.getStart() >= tolerance && times.getEnd() - spanEnd >= tolerance)
        {
            endHolder->setTimeRange ((float) spanEnd, (float) times.getEnd(), undoManager);
        }
        else if (times.getEnd() - spanEnd < tolerance && endIndex >= firstToRemove)
        {
            lastToRemove = endIndex;
            spanEnd = times.getEnd();
        }
    }

    const auto beforeTree = before != nullptr ? before->state : juce::ValueTree();

    for (int i = lastToRemove; i >= firstToRemove; --i)
        if (auto* marker = getMarker (i); marker != nullptr && marker != before)
            removeMarker (marker);

    before = getMarker (indexOf (beforeTree));

    if (before != nullptr)
    {
        const auto start = juce::jmin (before->startTime.get(), (float) t);
        before->setTimeRange (start, (float) t, undoManager);
    }

    // The copies, each keeping its length, from where the span starts.
    const auto reference = (double) MarkerTree::getStartTime (markerClipboard.getChild (0));
    const auto barMapped = isAtBarLine (reference) && isAtBarLine (t);
    const auto limit = hasLimit ? (double) endLimit : std::numeric_limits<double>::infinity();
    const auto index = before != nullptr ? indexOfMarker (before) + 1 : 0;
    const auto inserted = insertPastedCopies (t, reference, barMapped, index, limit, spanEnd);

    if (!inserted.empty())
    {
        if (auto* last = getMarker (indexOf (inserted.back())))
        {
            last->setTimeRange (juce::jmin (last->startTime.get(), (float) spanEnd), (float) spanEnd, undoManager);

            if (auto* next = getNeighbour (last, false))
                next->setTimeRange ((float) spanEnd, juce::jmax ((float) spanEnd, next->getTimeRange().getEnd()),
                                    undoManager);
        }
    }

    joinMarkerEnds (undoManager);
    setLayoutDirty (true, true);
    commandStatusChanged();
}
