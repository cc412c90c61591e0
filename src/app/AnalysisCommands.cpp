/*
 * Decides whether each analysis, bar ruler and stem command can run now, and runs it. Models, the
 * shown song and the work area are looked up afresh on each call and not kept, so a command
 * follows whatever song and window exist at that moment. perform asks canPerform first and then
 * uses the looked-up pointers without testing them again, so the two switches must stay in step.
 * Section, beat and chord analyses go to the flows object, which reaches the work area's reference
 * lanes through a small adapter; the remaining commands act directly on a model, the song or the
 * bar track.
 */
#include "app/AnalysisCommands.h"

#include "app/CommandIDs.h"
#include "document/AudioDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "jobs/Analyzers.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "settings/AppSettings.h"
#include "stems/StemsDataModel.h"
#include "ui/controls/AnalyzersPanel.h"
#include "ui/workspace/BarTrack.h"
#include "ui/workspace/TimelineCommands.h"
#include "ui/workspace/WaveformWorkArea.h"

#include <algorithm>

// The panel and the lanes name the analysis commands by number; they must be the table's.
static_assert (AnalyzersPanel::Commands::rerunAllAlgorithms == CommandIDs::rerunAllAlgorithms);
// A number that differs between the two classes stops the build here. Only the names listed are
// compared, so a command added to the panel or the lanes needs its own line.
static_assert (AnalyzersPanel::Commands::reanalyseSections == CommandIDs::reanalyseSections);
static_assert (AnalyzersPanel::Commands::reanalyseBeats == CommandIDs::reanalyseBeats);
static_assert (AnalyzersPanel::Commands::reanalyseChords == CommandIDs::reanalyseChords);
static_assert (AnalyzersPanel::Commands::reanalyseKey == CommandIDs::reanalyseKey);
static_assert (AnalyzersPanel::Commands::halveBpm == CommandIDs::halveBpm);
static_assert (AnalyzersPanel::Commands::doubleBpm == CommandIDs::doubleBpm);
static_assert (AnalyzersPanel::Commands::shiftBeatsLeft == CommandIDs::shiftBeatsLeft);
static_assert (AnalyzersPanel::Commands::shiftBeatsRight == CommandIDs::shiftBeatsRight);
static_assert (AnalyzersPanel::Commands::tidySectionMarkers == CommandIDs::tidySectionMarkers);
static_assert (AnalyzersPanel::Commands::deleteAllSections == CommandIDs::deleteAllSections);
static_assert (AnalyzersPanel::Commands::tidyChordMarkers == CommandIDs::tidyChordMarkers);
static_assert (AnalyzersPanel::Commands::deleteAllChords == CommandIDs::deleteAllChords);
static_assert (AnalyzersPanel::Commands::simplifyChords == CommandIDs::simplifyChords);
static_assert (TimelineCommands::halveBpm == CommandIDs::halveBpm);
static_assert (TimelineCommands::doubleBpm == CommandIDs::doubleBpm);
static_assert (TimelineCommands::shiftBeatsLeft == CommandIDs::shiftBeatsLeft);
static_assert (TimelineCommands::shiftBeatsRight == CommandIDs::shiftBeatsRight);
static_assert (TimelineCommands::editBarTimes == CommandIDs::editBarTimes);
static_assert (TimelineCommands::editAsFixedBpm == CommandIDs::editAsFixedBpm);
static_assert (TimelineCommands::modifyBarsInLoop == CommandIDs::modifyBarsInLoop);

namespace AnalysisCommandsDetail
{
using ID = CommandIDs;

// The list behind handles, and so the first gate of perform. A command added here also needs a
// case in both canPerform and perform; without one in canPerform it is never available. The tempo
// and beat shift commands compared above are not in it, so this class refuses them.
constexpr juce::CommandID handledCommands[] { ID::rerunAllAlgorithms, ID::reanalyseSections, ID::reanalyseBeats,
                                              ID::reanalyseChords,    ID::reanalyseKey,      ID::editBarTimes,
                                              ID::editAsFixedBpm,     ID::toggleStemActivation, ID::generateStems,
                                              ID::saveStems,          ID::openStemsFolder };

AppContext* findContext()
{
    return AppContext::getInstance();
}

// Gives nullptr when there is no context as well as when the store has no such model, so callers
// need a single test.
template<typename Model>
Model* findModel()
{
    auto* context = findContext();
    return context != nullptr ? context->getDataModelStore().tryGet<Model>() : nullptr;
}

/** The models every re-analysis reads and writes. */
bool hasAnalysisModels()
{
    // All five are required whichever analysis is asked for: a missing chords model also makes the
    // beat analysis unavailable.
    return findModel<AudioDataModel>() != nullptr && findModel<BeatsDataModel>() != nullptr &&
           findModel<ChordsDataModel>() != nullptr && findModel<SectionsDataModel>() != nullptr &&
           findModel<TimeSignatureDataModel>() != nullptr;
}

SongDocument* findShownSong()
{
    auto* context = findContext();
    return context != nullptr ? context->getShownSongDocument() : nullptr;
}
} // namespace AnalysisCommandsDetail

/** The work area as the flows' host of reference lanes, found when a lane comes or goes. */
struct AnalysisCommands::WorkAreaTracks : ReferenceTrackHost
{
    explicit WorkAreaTracks (std::function<WaveformWorkArea*()>& finder)
        : find (finder)
    {
    }

    void addReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track, const juce::String& title) override
    {
        // The track is moved on only when a work area is found; otherwise the call does nothing
        // with it.
        if (auto* workArea = find())
            workArea->addReferenceTrack (std::move (track), title);
    }

    void removeReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track) override
    {
        if (auto* workArea = find())
            workArea->removeReferenceTrack (std::move (track));
    }

    // Refers to the owner's findWorkArea member and does not copy it, so the owner must outlive
    // this object and stay at its address. The owner cannot be copied, and it declares the
    // function before this object, so the function is destroyed later.
    std::function<WaveformWorkArea*()>& find;
};

// Members are initialised in the order the class declares them: the finder, the adapter that
// refers to it, then the flows. The adapter must be given the member and not the parameter, which
// has been moved from by then.
AnalysisCommands::AnalysisCommands (std::function<WaveformWorkArea*()> workAreaFinder,
                                    ReanalysisFlows::JobLaunchers launchers)
    : findWorkArea (std::move (workAreaFinder))
    , workAreaTracks (std::make_unique<WorkAreaTracks> (findWorkArea))
    , flows (std::move (launchers))
{
    // The flows get a plain pointer. The adapter is declared before them and is therefore
    // destroyed after them, so the pointer stays valid for as long as they exist; reordering the
    // members would break that.
    flows.setReferenceTrackHost (workAreaTracks.get());
}

// Defined here because WorkAreaTracks is complete only in this file, and the unique_ptr needs the
// full type to delete it.
AnalysisCommands::~AnalysisCommands() = default;

ReferenceTrackHost& AnalysisCommands::getReferenceTracks() noexcept
{
    return *workAreaTracks;
}

bool AnalysisCommands::handles (juce::CommandID commandID)
{
    const auto& ids = AnalysisCommandsDetail::handledCommands;
    return std::find (std::begin (ids), std::end (ids), commandID) != std::end (ids);
}

// Tests only that the objects a command works on are there and, for the stem commands, that no
// stem job is in the way. A running analysis does not make a command unavailable here.
bool AnalysisCommands::canPerform (juce::CommandID commandID)
{
    using namespace AnalysisCommandsDetail;

    switch (commandID)
    {
        case ID::rerunAllAlgorithms:
            return findShownSong() != nullptr;
        case ID::reanalyseSections:
        case ID::reanalyseBeats:
        case ID::reanalyseChords:
        case ID::reanalyseKey:
            return hasAnalysisModels();
        case ID::editBarTimes:
        case ID::editAsFixedBpm:
            // Two different absences: no finder was supplied, or the finder has no work area to
            // give. The first test must come first, since calling an empty std::function throws.
            return findWorkArea != nullptr && findWorkArea() != nullptr;
        case ID::toggleStemActivation:
            return findModel<StemsDataModel>() != nullptr;
        case ID::generateStems:
        {
            auto* stems = findModel<StemsDataModel>();
            auto* audio = findModel<AudioDataModel>();
            // Generating and saving exclude each other and themselves: while either is under way,
            // both commands are unavailable.
            return stems != nullptr && audio != nullptr && audio->memorySource != nullptr &&
                   !stems->isGeneratingStems() && !stems->isSavingStems();
        }
        case ID::saveStems:
        {
            auto* stems = findModel<StemsDataModel>();
            return stems != nullptr && stems->hasStemMixer() && stems->hasOwnAudio() && !stems->isGeneratingStems() &&
                   !stems->isSavingStems();
        }
        case ID::openStemsFolder:
        {
            auto* stems = findModel<StemsDataModel>();
            return stems != nullptr && stems->canRevealStemsFolder();
        }
        default:
            return false;
    }
}

void AnalysisCommands::addTicks (juce::CommandID commandID, juce::ApplicationCommandInfo& info)
{
    // Other commands leave before the lookup, so their ticks stay as they were set. The same
    // happens to these two when there is no work area.
    if (commandID != CommandIDs::editBarTimes && commandID != CommandIDs::editAsFixedBpm)
        return;

    auto* workArea = findWorkArea != nullptr ? findWorkArea() : nullptr;
    if (workArea == nullptr)
        return;

    const auto& bars = workArea->getBarTrack();
    info.setTicked (commandID == CommandIDs::editBarTimes ? bars.isEditingBarTimes() : bars.isEditingAsFixedBpm());
}

// Returns true once a command was accepted, which does not promise that something was started.
// Only the stem switch looks at explicitState; the other commands ignore it.
bool AnalysisCommands::perform (juce::CommandID commandID, std::optional<bool> explicitState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace AnalysisCommandsDetail;

    // This check is what allows the cases below to use models, context and work area without
    // testing for nullptr.
    if (!handles (commandID) || !canPerform (commandID))
        return false;

    switch (commandID)
    {
        case ID::rerunAllAlgorithms:
        {
            auto* context = findContext();
            // While a sections analysis runs or the application is shutting down the command does
            // nothing, yet still counts as carried out. The context needs no test, because
            // canPerform found the shown song through it.
            if (!Analyzers::isAnalysisRunning (Analyzers::AnalysisKind::sections) && !context->isShuttingDown())
                findShownSong()->runAllAlgorithms (true);
            break;
        }
        case ID::reanalyseSections:
            flows.computeSections (true);
            break;
        case ID::reanalyseBeats:
            flows.computeBeats (flows.options.beatAnalysisOption, flows.options.beatsToNewTrack, true);
            break;
        case ID::reanalyseChords:
        {
            // The chord model falls back to "Best" in two cases: there are no settings, or the
            // settings have no such property.
            auto* settings = findContext()->getAppSettings();
            const auto model = settings != nullptr ? settings->appSettings.getProperty (IDs::ChordModel, "Best").toString()
                                                   : juce::String ("Best");
            flows.computeChords (flows.options.chordAnalysisOption, findModel<ChordsDataModel>()->analyseToNewTrack,
                                 model.toStdString(), true);
            break;
        }
        case ID::reanalyseKey:
            ReanalysisFlows::reanalyseKey();
            break;
        case ID::editBarTimes:
        {
            auto& bars = findWorkArea()->getBarTrack();
            // The new state is the opposite of what the bar track reports, the same source
            // addTicks reads, so tick and switch cannot disagree.
            bars.setEditBarTimes (!bars.isEditingBarTimes());
            break;
        }
        case ID::editAsFixedBpm:
        {
            auto& bars = findWorkArea()->getBarTrack();
            bars.setEditAsFixedBpm (!bars.isEditingAsFixedBpm());
            break;
        }
        case ID::toggleStemActivation:
        {
            auto* stems = findModel<StemsDataModel>();
            // A given state is taken as it is, so asking for "on" twice leaves the stems on;
            // without one the current state is flipped.
            stems->setStemsEnabled (explicitState.value_or (!stems->areStemsEnabled()), false, true);
            break;
        }
        case ID::generateStems:
            findModel<StemsDataModel>()->showGenerateStemsDialog();
            break;
        case ID::saveStems:
            findModel<StemsDataModel>()->exportStemsToChosenFolder();
            break;
        case ID::openStemsFolder:
            findModel<StemsDataModel>()->revealStemsFolder();
            break;
        default:
            return false;
    }

    return true;
}
