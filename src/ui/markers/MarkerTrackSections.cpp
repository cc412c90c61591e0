/*
 * Carries chords or text notes from one section to others, with the section markers supplying just
 * a time range and a name. The content sits in two other lanes, which are looked up afresh through
 * the enclosing WaveformWorkArea on each call. Copy and paste are separate calls on that target
 * lane, and a paste is given no content, only a range, so a copy has to come first.
 */
#include "ui/markers/MarkerTrack.h"

#include "models/BeatsDataModel.h"
#include "ui/workspace/WaveformWorkArea.h"

// The operations of a lane that holds sections: bar tidying, and copying the chords or text notes
// of a section into another section or into every section of the same name.

namespace detail
{
constexpr auto copyChordsToAllNamedSectionsName = "Copy chords to all named sections";
constexpr auto copyNotesToAllNamedSectionsName = "Copy Notes to all named sections";
} // namespace detail

// Gives null when this lane is not inside a WaveformWorkArea or when the lane found is not a
// MarkerTrack, so callers must test the result.
MarkerTrack* MarkerTrack::findWorkAreaLane (int kind) const
{
    if (auto* area = findParentComponentOfClass<WaveformWorkArea>())
        return dynamic_cast<MarkerTrack*> (area->getLane (kind));

    return nullptr;
}

void MarkerTrack::tidyUpToBars()
{
    if (beats == nullptr)
        return;

    beats->snapMarkerTimes (parent, SnappingValue::Bar, minimumLength, nullptr);
    // Joining comes after snapping so that it works on the times the markers end up with.
    joinMarkerEnds (nullptr);
    setLayoutDirty (true, true);
}

void MarkerTrack::copySectionChords (GenericMarker* section)
{
    if (auto* chords = findWorkAreaLane (WorkAreaLayout::chordLane); chords != nullptr && section != nullptr)
        chords->copyMarkersInRange (section->getTimeRange(), false);
}

void MarkerTrack::pasteChordsToSection (GenericMarker* section)
{
    if (auto* chords = findWorkAreaLane (WorkAreaLayout::chordLane); chords != nullptr && section != nullptr)
        chords->pasteAtRange (section->getTimeRange(), "Paste Chords to Section");
}

void MarkerTrack::copyChordsToAllNamedSections (GenericMarker* section)
{
    copyToAllNamedSections (section, findWorkAreaLane (WorkAreaLayout::chordLane), false,
                            detail::copyChordsToAllNamedSectionsName);
}

void MarkerTrack::copySectionNotes (GenericMarker* section)
{
    if (auto* notes = findWorkAreaLane (WorkAreaLayout::noteLane); notes != nullptr && section != nullptr)
        notes->copyMarkersInRange (section->getTimeRange(), true);
}

void MarkerTrack::pasteNotesToSection (GenericMarker* section)
{
    auto* notes = findWorkAreaLane (WorkAreaLayout::noteLane);

    if (notes == nullptr || section == nullptr)
        return;

    // The transactions before and after the paste keep it apart from earlier and later edits in
    // the undo history.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Paste notes to section");

    notes->pasteAtRange (section->getTimeRange(), "Paste Notes to Section");

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

void MarkerTrack::copyNotesToAllNamedSections (GenericMarker* section)
{
    copyToAllNamedSections (section, findWorkAreaLane (WorkAreaLayout::noteLane), true,
                            detail::copyNotesToAllNamedSectionsName);
}

void MarkerTrack::copyToAllNamedSections (GenericMarker* section, MarkerTrack* target, bool keepRange,
                                          const juce::String& transactionName)
{
    if (section == nullptr || target == nullptr)
        return;

    // Opened once, ahead of the loop, and not per section.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction (transactionName);

    target->copyMarkersInRange (section->getTimeRange(), keepRange);
    target->deselectAllMarkers();

    // Pasting changes only the target lane, so this lane's markers stay as they are meanwhile.
    const auto name = section->markerText.get();

    for (auto* other : objects)
    {
        // The source is skipped by pointer, the rest by exact text. With sections Verse, Chorus,
        // Verse, Verse and the first as source, the third and fourth receive the paste.
        if (other == section || other->markerText.get() != name)
            continue;

        target->pasteAtRange (other->getTimeRange(), {});
        target->deselectAllMarkers();
    }

    // Later edits start their own undo step instead of joining this one.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}
