#include "ui/markers/MarkerLanes.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/MarkerLabelSets.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "remote/ControllersDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/ControllerMarkerTrack.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/workspace/WaveformWorkArea.h"

namespace detail
{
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

juce::UndoManager* findShownSongUndoManager()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getShownSongUndoManager() : nullptr;
}
} // namespace detail

void MarkerLanes::install (WaveformWorkArea& workArea)
{
    auto& store = getDataModelStore();
    auto* viewArea = &store.get<ViewAreaDataModel>();
    auto* beats = &store.get<BeatsDataModel>();
    auto& sections = store.get<SectionsDataModel>();
    auto& chords = store.get<ChordsDataModel>();
    auto& notes = store.get<NotesDataModel>();
    const auto factory = MarkerTrack::makeGenericMarkerFactory();
    using C = AppLookAndFeel::ColourIds;

    // Plain lanes until the lane kinds have their own classes; each line below is replaced by the
    // lane class of its kind. Time signatures, lyrics and controller messages need their own class.
    auto sectionLane = std::make_unique<MarkerTrack> (sections.getSectionTimings(), "Structure", viewArea, beats,
                                                      factory, C::sectionLaneColourIds, "Section", true);
    sectionLane->setLaneSnapValue ((int) SnappingValue::Bar);
    installLane (workArea, WorkAreaLayout::sectionLane, std::move (sectionLane));

    auto subSectionLane = std::make_unique<MarkerTrack> (sections.getSubSectionTimings(), "Sub-structure", viewArea,
                                                         beats, factory, C::sectionLaneColourIds, "Sub-section", true);
    subSectionLane->setLaneSnapValue ((int) SnappingValue::Bar);
    installLane (workArea, WorkAreaLayout::subSectionLane, std::move (subSectionLane));

    auto chordLane = std::make_unique<MarkerTrack> (chords.chords, "Chords", viewArea, beats, factory,
                                                    C::chordLaneColourIds, "Chord", true);
    chordLane->setLaneSnapValue ((int) SnappingValue::DefaultBeat);
    installLane (workArea, WorkAreaLayout::chordLane, std::move (chordLane));

    auto noteLane = std::make_unique<MarkerTrack> (notes.getState(), "Notes", viewArea, beats, factory,
                                                   C::notesLaneColourIds, "Note", false);
    noteLane->setLaneSnapValue ((int) SnappingValue::Beat);
    installLane (workArea, WorkAreaLayout::noteLane, std::move (noteLane));

    if (auto* controllers = store.tryGet<ControllersDataModel>())
        installLane (workArea, WorkAreaLayout::controllerLane,
                     std::make_unique<ControllerMarkerTrack> (controllers->getTree(), viewArea, beats));

    // The edit popups' "..." opens the label-colour scheme editor on their lane's scheme.
    MarkerEditControl::showLabelSetEditor = [] (const juce::String& title, std::shared_ptr<MarkerLabelSet> labelSet,
                                                MarkerTrack* track, juce::Component& centreOn)
    { MarkerLabelSetEditor::showLabelSetEditor (title, std::move (labelSet), track, &centreOn, {}, {}, {}); };
}

void MarkerLanes::installLane (WaveformWorkArea& workArea, int kind, std::unique_ptr<MarkerTrack> lane)
{
    if (lane == nullptr)
        return;

    lane->setLaneKind (kind);

    if (lane->getLabelSet() == nullptr)
        lane->setLabelSet (detail::findLabelSetOfLane (kind));

    // The lane edits through the shown song's undo manager until the work area hands it a new list.
    lane->setMarkersTree (lane->getListTree(), detail::findShownSongUndoManager());
    lane->rebuildFromTree();
    workArea.installLane (kind, std::move (lane));
}
