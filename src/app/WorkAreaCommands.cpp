/*
 * Maps command IDs to lane kinds or display actions, tells whether each command can act on the
 * work area at the moment, and carries it out. Three lookups turn an ID into a lane kind or -1,
 * and the check, the execution and the handled-ID test consult them in the same order before
 * turning to the zoom, stem and track header commands. A separate step copies the work area's
 * present state into the structure that the command rules read. The class holds no state: lanes,
 * zoom and stem display belong to the work area passed in.
 */
#include "app/WorkAreaCommands.h"

#include "app/CommandIDs.h"
#include "app/CommandState.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/TransportModel.h"
#include "ui/markers/ChordMarkerTrack.h"
#include "ui/workspace/AudioTrackHeader.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkAreaLane.h"

// Callers take any result of 0 or more as a match, so -1 has to stay outside the range of lane
// kinds.
int WorkAreaCommands::getLaneKind (juce::CommandID id) noexcept
{
    using ID = CommandIDs;

    switch (id)
    {
        case ID::timeSignatureTrack: return WorkAreaLayout::timeSignatureLane;
        case ID::sectionTrack: return WorkAreaLayout::sectionLane;
        case ID::chordTrack: return WorkAreaLayout::chordLane;
        case ID::noteTrack: return WorkAreaLayout::noteLane;
        case ID::extControlTrack: return WorkAreaLayout::controllerLane;
        case ID::subSectionTrack: return WorkAreaLayout::subSectionLane;
        case ID::lyricTrack: return WorkAreaLayout::lyricLane;
        default: return -1;
    }
}

// The same lane can be reached from two lookups: sectionTrack and tidySectionMarkers both give
// sectionLane. The kind alone therefore does not say what to do; the lookup that matched does.
int WorkAreaCommands::getTidiedLaneKind (juce::CommandID id) noexcept
{
    using ID = CommandIDs;

    switch (id)
    {
        case ID::tidySectionMarkers: return WorkAreaLayout::sectionLane;
        case ID::tidySubSectionMarkers: return WorkAreaLayout::subSectionLane;
        case ID::tidyChordMarkers: return WorkAreaLayout::chordLane;
        default: return -1;
    }
}

// perform tells these IDs apart with a single test for simplifyAllChords, so a further ID added
// here would run the note insertion until that branch is extended.
int WorkAreaCommands::getEditedLaneKind (juce::CommandID id) noexcept
{
    using ID = CommandIDs;

    switch (id)
    {
        case ID::simplifyAllChords: return WorkAreaLayout::chordLane;
        case ID::insertNoteMarker: return WorkAreaLayout::noteLane;
        default: return -1;
    }
}

bool WorkAreaCommands::handles (juce::CommandID id)
{
    using ID = CommandIDs;
    // The IDs named one by one are the cases of the last switch in perform. Keep the two in step:
    // an ID added only to the switch would be refused by canCarryOut.
    return getLaneKind (id) >= 0 || getTidiedLaneKind (id) >= 0 || getEditedLaneKind (id) >= 0 || id == ID::zoomIn
           || id == ID::zoomOut || id == ID::zoomReset || id == ID::showStereoAsMono || id == ID::showColourBackground
           || id == ID::resetTrackHeights || id == ID::resetTrackOrdering;
}

bool WorkAreaCommands::canCarryOut (const WaveformWorkArea* workArea, juce::CommandID id)
{
    if (workArea == nullptr || !handles (id))
        return false;

    if (const auto kind = getLaneKind (id); kind >= 0)
        return workArea->getLane (kind) != nullptr;

    if (const auto kind = getTidiedLaneKind (id); kind >= 0)
        return workArea->getLane (kind) != nullptr;

    // The cast gives null both for a lane that is not installed and for one that is not a
    // MarkerTrack, so one test covers both.
    if (const auto kind = getEditedLaneKind (id); kind >= 0)
        return dynamic_cast<MarkerTrack*> (workArea->getLane (kind)) != nullptr;

    // What remains are the zoom, stem display and track header commands, which need nothing beyond
    // the work area itself.
    return true;
}

bool WorkAreaCommands::perform (WaveformWorkArea& workArea, juce::CommandID id, std::optional<bool> explicitState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using ID = CommandIDs;

    // A lane kind settles the command here, so the switch at the end never sees these IDs.
    if (const auto kind = getLaneKind (id); kind >= 0)
    {
        const auto shown = workArea.isTrackVisible (kind);
        // With no explicit state a shown lane gives wanted = false and is hidden; an explicit true
        // gives wanted = shown, and the call below is skipped.
        const auto wanted = explicitState.value_or (!shown);

        if (wanted != shown)
            workArea.setTrackVisible (kind, wanted);

        return true;
    }

    // Tidying snaps every marker of the lane to its own resolution (sections to bars, chords to
    // beats) as one undo step.
    if (const auto kind = getTidiedLaneKind (id); kind >= 0)
    {
        if (auto* lane = workArea.getLane (kind))
        {
            // The section commands name their step, which the Edit menu's Undo item shows; the chord
            // lane's tidy keeps the name of its own.
            const char* stepName = id == ID::tidySectionMarkers      ? "tidy section markers"
                                   : id == ID::tidySubSectionMarkers ? "tidy sub-section markers"
                                                                     : nullptr;
            auto* context = AppContext::getInstance();
            // Null without an application context or an undo manager; the tidy then takes the
            // unnamed branch below.
            auto* undo = context != nullptr ? context->getShownSongUndoManager() : nullptr;

            if (stepName != nullptr && undo != nullptr)
            {
                // The named transaction must open before the markers move, so that their changes
                // fall into it. The unnamed one begun afterwards keeps later edits from joining
                // this undo step.
                undo->beginNewTransaction (stepName);
                lane->tidyUpTimings (lane->getSnapResolution(), false);
                undo->beginNewTransaction();
            }
            else
            {
                lane->tidyUpTimings (lane->getSnapResolution(), true);
            }
        }
        return true;
    }

    if (const auto kind = getEditedLaneKind (id); kind >= 0)
    {
        auto* lane = dynamic_cast<MarkerTrack*> (workArea.getLane (kind));
        // True means that the command belongs to this class, not that something changed.
        if (lane == nullptr)
            return true;

        if (id == ID::simplifyAllChords)
        {
            ChordMarkerTrack::simplifyChords (*lane, true, true);
        }
        else
        {
            auto* context = AppContext::getInstance();
            // Without a context or a transport model there is no playhead to place the marker at,
            // so none is added.
            if (auto* transport = context != nullptr ? context->getDataModelStore().tryGet<TransportModel>() : nullptr)
                lane->addMarkerAsStep ((float) transport->playheadTime.get(), "added note");
        }

        return true;
    }

    auto& view = workArea.getWaveformView();

    switch (id)
    {
        case ID::zoomIn: workArea.zoomIn(); return true;
        case ID::zoomOut: workArea.zoomOut(); return true;
        case ID::zoomReset: workArea.resetZoom(); return true;
        case ID::showStereoAsMono: view.setStemsAsMono (explicitState.value_or (!view.getStemsAsMono())); return true;
        case ID::showColourBackground:
            // The present state is read from the view, but the change goes through the work area.
            workArea.setStemsColorBackground (explicitState.value_or (!view.getStemsColorBg()));
            return true;
        case ID::resetTrackHeights: workArea.getAudioHeader().resetStemTrackHeights(); return true;
        case ID::resetTrackOrdering: workArea.getAudioHeader().refreshStemOrder(); return true;
        default: return false;
    }
}

void WorkAreaCommands::describe (const WaveformWorkArea* workArea, CommandState& state)
{
    // Written before the null test, so it is set in either case; without a work area the other
    // fields keep the values the caller gave them.
    state.workAreaExists = workArea != nullptr;

    if (workArea == nullptr)
        return;

    // The index into lanesShown is the lane kind itself, and the array's size sets how many kinds
    // are asked for.
    for (int kind = 0; kind < (int) state.lanesShown.size(); ++kind)
        state.lanesShown[(size_t) kind] = workArea->isTrackVisible (kind);

    // WorkspaceCommands::describe writes this field too, so when both fill one state the later
    // call decides.
    state.mainViewer = workArea->getViewMode();

    const auto& view = workArea->getWaveformView();
    state.stemMode = workArea->getAudioHeader().areStemsShown();
    state.stemsAsMono = view.getStemsAsMono();
    state.stemsColourBackground = view.getStemsColorBg();
}
