/*
 * Keeps the notes lane's height in step with its texts and routes its menu commands. Changes to
 * the list tree arrive through the value tree callbacks, which recount the lines, store the result
 * on the list and ask the parent for a new layout; the parent then reads the height back from that
 * stored count. New notes get their text from NotesLaneText, bar conversion goes through
 * NoteBarConversion, and section commands are passed to the section lane.
 */
#include "ui/markers/NotesMarkerTrack.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/SnappingValue.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/NoteBarConversion.h"
#include "ui/markers/NoteMarker.h"
#include "ui/markers/NotesLaneText.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/workspace/WorkAreaLayout.h"

NotesMarkerTrack::NotesMarkerTrack (const juce::ValueTree& listTree, const juce::String& undoKind,
                                    ViewAreaDataModel* view, BeatsDataModel* beatModel, MarkerFactory factory,
                                    int laneColourId, const juce::String& kind, bool isContiguous)
    : MarkerTrack (listTree, undoKind, view, beatModel, std::move (factory), laneColourId, kind, isContiguous, "Notes",
                   "Notes")
{
    // Notes snap to beats, whereas the section lanes snap to whole bars.
    setLaneSnapValue ((int) SnappingValue::Beat);
}

NotesMarkerTrack::~NotesMarkerTrack() = default;

MarkerTrack::MarkerFactory NotesMarkerTrack::makeNoteMarkerFactory()
{
    return [] (const juce::ValueTree& tree, MarkerTrack* lane) { return std::make_unique<NoteMarker> (tree, lane); };
}

int NotesMarkerTrack::getNumTextLines() const
{
    // The count lives on the list tree rather than in the lane, so it changes together with the
    // bound list.
    return (int) parent.getProperty (IDs::NotesNumTextLines, 1);
}

int NotesMarkerTrack::getPreferredHeight() const
{
    return WorkAreaLayout::getNoteLaneHeight (getNumTextLines(), AppLookAndFeel::getMarkerTracksScale());
}

void NotesMarkerTrack::updateNumTextLines()
{
    const auto lines = NotesLaneText::getMaxLines (parent);

    // An unchanged count ends here, so ordinary text edits cause no new layout.
    if (lines == getNumTextLines())
        return;

    // The count is derived from the texts, so it stays out of the undo history; undoing a text
    // edit recounts it through the callbacks. It must be stored before the layout, because
    // getPreferredHeight reads it.
    parent.setProperty (IDs::NotesNumTextLines, lines, nullptr);
    layOutParent();
}

void NotesMarkerTrack::layOutParent()
{
    // The work area sizes the lane by getLaneHeight when it lays its rows out.
    if (auto* parentComponent = getParentComponent())
        parentComponent->resized();
}

void NotesMarkerTrack::setMarkersTree (juce::ValueTree list, juce::UndoManager* undo)
{
    // The new list has to be bound before the layout, which asks for the height from the count
    // stored on that list.
    MarkerTrack::setMarkersTree (list, undo);
    layOutParent();
}

juce::String NotesMarkerTrack::nextNoteText (double seconds) const
{
    // Exactly -1 stands for no time and becomes index -1, which skips the search and numbers the
    // note by the count of notes.
    return NotesLaneText::nextNoteText (parent, seconds == -1.0 ? -1 : indexOfMarkerAtTime (seconds));
}

void NotesMarkerTrack::convertSelectedMarkersToBars()
{
    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);

    std::vector<float> times;
    for (auto* marker : selection)
        times.push_back (marker->startTime.get());

    // With nothing selected, neither the beats model nor the undo manager is fetched.
    if (times.empty())
        return;

    auto* context = AppContext::getInstance();
    // Without an application context the conversion still runs, but cannot be undone.
    NoteBarConversion::convert (getDataModelStore().get<BeatsDataModel>(), times,
                                context != nullptr ? context->getShownSongUndoManager() : nullptr);
}

void NotesMarkerTrack::paint (juce::Graphics& g)
{
    MarkerTrack::paint (g);
    // The frame goes over the finished lane in a faint contrasting colour, at 20 % opacity.
    g.setColour (findColour (colourId).contrasting (1.0f).withAlpha (0.2f));
    g.drawRect (getLocalBounds(), 1);
}

MarkerEditControl* NotesMarkerTrack::CreateMarkerEditor (MarkerTrack* track)
{
    return new MarkerEditControl (track, getNumTextLines(), true, false, true, labelSet, nullptr, true);
}

bool NotesMarkerTrack::customizeMarkerEditor (MarkerEditControl* editor)
{
    if (editor == nullptr)
        return false;

    // The editor opens with the lane's current line count, so a lane of one-line notes would
    // otherwise offer a single line. The lane itself grows only once the longer text reaches the
    // tree.
    editor->getEditor().setNumLines (maxEditedLines);
    return true;
}

void NotesMarkerTrack::handleMenuResult (int itemId)
{
    using Ids = MarkerMenuIds;

    if (itemId == Ids::convertToBars)
    {
        convertSelectedMarkersToBars();
        return;
    }

    // Everything but the bar conversion and the three section commands belongs to the base lane.
    if (itemId != Ids::copyNotesInSection && itemId != Ids::copyNotesToNamedSections
        && itemId != Ids::pasteNotesToSection)
    {
        MarkerTrack::handleMenuResult (itemId);
        return;
    }

    // The section is looked up on the section lane at the time where the mouse was pressed on this
    // lane. No section lane, or no section at that time, leaves the command without effect.
    auto* sections = findWorkAreaLane (WorkAreaLayout::sectionLane);
    auto* section = sections != nullptr ? sections->getMarkerAtTime (xToTime (mouseDownPosition.x)) : nullptr;

    if (section == nullptr)
        return;

    if (itemId == Ids::copyNotesInSection)
        sections->copySectionNotes (section);
    else if (itemId == Ids::copyNotesToNamedSections)
        sections->copyNotesToAllNamedSections (section);
    else
        sections->pasteNotesToSection (section);
}

void NotesMarkerTrack::initNewMarkerTree (juce::ValueTree& tree, float seconds)
{
    // The base lane fills in the tree first, so the numbered text set afterwards is the one that
    // stays.
    MarkerTrack::initNewMarkerTree (tree, seconds);
    tree.setProperty (IDs::markerText, nextNoteText (seconds), nullptr);
}

void NotesMarkerTrack::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    MarkerTrack::valueTreePropertyChanged (tree, property);

    // Only a text change can alter the line count here. The count stored by updateNumTextLines is
    // a different property, so storing it does not start another recount.
    if (property == IDs::markerText)
        updateNumTextLines();
}

void NotesMarkerTrack::valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree& child)
{
    MarkerTrack::valueTreeChildAdded (parentTree, child);
    updateNumTextLines();
}

void NotesMarkerTrack::valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree& child, int index)
{
    MarkerTrack::valueTreeChildRemoved (parentTree, child, index);
    // Removing the longest note can lower the count, so the lane shrinks as well as grows.
    updateNumTextLines();
}
