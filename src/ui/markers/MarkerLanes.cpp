/*
 * Builds the timeline's marker lanes from the data models of the song and hands them to the work
 * area. install makes a lane for each kind and passes it to installLane, which sets the kind,
 * looks up a label-colour scheme, binds the list to the song's undo manager, builds the markers
 * and then gives the lane away. The models are fetched once and shared by the lanes as plain
 * pointers and references, so they have to outlive them. install also fills the static hook
 * through which a marker's edit popup opens the scheme editor.
 */
#include "ui/markers/MarkerLanes.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/MarkerLabelSets.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "library/LyricDataModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "remote/ControllersDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/ChordMarkerTrack.h"
#include "ui/markers/ControllerMarkerTrack.h"
#include "ui/markers/LyricMarkerTrack.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/markers/NotesMarkerTrack.h"
#include "ui/markers/SectionMarkerTrack.h"
#include "ui/markers/TimeSigMarkerTrack.h"
#include "ui/workspace/WaveformWorkArea.h"

namespace detail
{
// Gives null when the application context or its scheme collection does not exist yet, and for a
// kind without a case here. Sections and sub-sections share one scheme, so an edit of it concerns
// both lanes.
MarkerLabelSet::Ptr findLabelSetOfLane (int kind)
{
    auto* context = AppContext::getInstance();
    auto* sets = context != nullptr ? context->getMarkerLabelSets() : nullptr;

    if (sets == nullptr)
        return nullptr;

    switch (kind)
    {
        case WorkAreaLayout::timeSignatureLane:
            return sets->getTimeSigLabelSet();
        case WorkAreaLayout::sectionLane:
        case WorkAreaLayout::subSectionLane:
            return sets->getSectionLabelSet();
        case WorkAreaLayout::chordLane:
            return sets->getChordLabelSet();
        case WorkAreaLayout::noteLane:
            return sets->getNoteLabelSet();
        case WorkAreaLayout::controllerLane:
            return sets->getExtControllersLabelSet();
        case WorkAreaLayout::lyricLane:
            return sets->getLyricLabelSet();
        default:
            return nullptr;
    }
}

// The result may be null; setMarkersTree takes null as "keep the present undo manager", so it can
// be passed on unchecked.
juce::UndoManager* findMarkerLaneUndoManager()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getShownSongUndoManager() : nullptr;
}
} // namespace detail

void MarkerLanes::install (WaveformWorkArea& workArea)
{
    // get hands back a reference, so these models have to be registered before install runs.
    // Controllers and lyrics are asked for with tryGet further down, and their lanes are left out
    // when the model is absent.
    auto& store = getDataModelStore();
    auto* viewArea = &store.get<ViewAreaDataModel>();
    auto* beats = &store.get<BeatsDataModel>();
    auto& sections = store.get<SectionsDataModel>();
    auto& chords = store.get<ChordsDataModel>();
    auto& notes = store.get<NotesDataModel>();
    auto* transport = &store.get<TransportModel>();
    using C = AppLookAndFeel::ColourIds;

    // Every lane kind with a class of its own.
    installLane (workArea, WorkAreaLayout::sectionLane,
                 std::make_unique<SectionMarkerTrack> (sections.getSectionTimings(), "Structure", viewArea, beats,
                                                       transport, SectionMarkerTrack::makeSectionMarkerFactory(),
                                                       C::sectionLaneColourIds, "Section", true));
    installLane (workArea, WorkAreaLayout::subSectionLane,
                 std::make_unique<SectionMarkerTrack> (sections.getSubSectionTimings(), "Sub-structure", viewArea,
                                                       beats, transport, SectionMarkerTrack::makeSectionMarkerFactory(),
                                                       C::sectionLaneColourIds, "Sub-section", true));

    installLane (workArea, WorkAreaLayout::chordLane, ChordMarkerTrack::create (chords.chords, viewArea, beats));

    installLane (workArea, WorkAreaLayout::timeSignatureLane,
                 std::make_unique<TimeSigMarkerTrack> (viewArea, *beats, store.get<TimeSignatureDataModel>()));

    installLane (workArea, WorkAreaLayout::noteLane,
                 std::make_unique<NotesMarkerTrack> (notes.getState(), "Notes", viewArea, beats,
                                                     NotesMarkerTrack::makeNoteMarkerFactory(), C::notesLaneColourIds,
                                                     "Note", false));

    if (auto* controllers = store.tryGet<ControllersDataModel>())
        installLane (workArea, WorkAreaLayout::controllerLane,
                     std::make_unique<ControllerMarkerTrack> (controllers->getTree(), viewArea, beats));

    if (auto* lyrics = store.tryGet<LyricDataModel>())
        installLane (workArea, WorkAreaLayout::lyricLane,
                     std::make_unique<LyricMarkerTrack> (*lyrics, viewArea, beats, transport, C::notesLaneColourIds));

    // The edit popups' "..." opens the label-colour scheme editor on their lane's scheme.
    MarkerEditControl::showLabelSetEditor = [] (const juce::String& title, std::shared_ptr<MarkerLabelSet> labelSet,
                                                MarkerTrack* track, juce::Component& centreOn)
    { MarkerLabelSetEditor::showLabelSetEditor (title, std::move (labelSet), track, &centreOn, {}, {}, {}); };
}

// Takes ownership of the lane. A null lane is ignored, so a kind whose lane could not be made
// leaves the work area as it was.
void MarkerLanes::installLane (WaveformWorkArea& workArea, int kind, std::unique_ptr<MarkerTrack> lane)
{
    if (lane == nullptr)
        return;

    lane->setLaneKind (kind);

    // A scheme chosen by the lane itself wins. The lookup may also give null; the lane then works
    // without a scheme, and refreshColors does no more than repaint.
    if (lane->getLabelSet() == nullptr)
        lane->setLabelSet (detail::findLabelSetOfLane (kind));

    // The lane edits through the shown song's undo manager until the work area hands it a new list.
    lane->setMarkersTree (lane->getListTree(), detail::findMarkerLaneUndoManager());
    // The call above passes the lane its own list, so only the undo manager can differ; if it
    // does, the old markers are dropped because they hold the former manager. This call then makes
    // the markers if there are none.
    lane->rebuildFromTree();
    // Has to be the last step: the move leaves the local pointer empty.
    workArea.installLane (kind, std::move (lane));
}
