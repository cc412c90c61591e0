/*
 * Answers which commands the main content component offers, how each one looks now and what an
 * invocation does. An ID goes to the first command group whose static test claims it. Some groups
 * are members built once with the context, while the others are static functions that get the
 * context, workspace or work area with the call. The workspace and its work area are asked of the
 * owner each time they are needed, so their absence shows as an inactive command or a false
 * result. The overrides further down are the way back: the transport and editing groups call them
 * for the audio device, the count-in and the dialogs.
 */
#include "app/MainComponentCommands.h"

#include "app/AudioSettingsDialog.h"
#include "app/CommandIDs.h"
#include "app/CommandStateReader.h"
#include "app/CommandTable.h"
#include "app/LyricCommands.h"
#include "app/PlaylistCommands.h"
#include "app/SongSheetCommands.h"
#include "audio/AudioEngine.h"
#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/MetronomeDataModel.h"
#include "ui/dialogs/SimplifyChordOptions.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkAreaLane.h"
#include "ui/workspace/WorkAreaLayout.h"
#include "ui/workspace/WorkspaceComponent.h"
#include "ui/workspace/waveOverlay.h"

namespace MainComponentCommandsDetail
{
// Runs once, from the constructor's initialiser list, so the store must already hold the transport
// and beats models when a MainComponentCommands is built. The other three are looked up with
// tryGet and may be missing.
TransportCommands::Models findModels (AppContext& context)
{
    auto& store = context.getDataModelStore();
    return { store.get<TransportModel>(), store.get<BeatsDataModel>(), store.tryGet<NotesDataModel>(),
             store.tryGet<SectionsDataModel>(), store.tryGet<DspDataModel>() };
}
} // namespace MainComponentCommandsDetail

// The transport and editing groups receive this object as their host while it is still being
// constructed, so the host calls are meant for later, once the constructor is done. The cast picks
// the editing group's host base.
MainComponentCommands::MainComponentCommands (Owner& commandOwner, AppContext& appContext)
    : owner (commandOwner)
    , context (appContext)
    , transportCommands (MainComponentCommandsDetail::findModels (appContext), *this)
    , viewCommands (appContext)
    , editingCommands (static_cast<EditingCommands::Host&> (*this), appContext)
    , fileCommands (appContext)
{
}

MainComponentCommands::~MainComponentCommands() = default;

bool MainComponentCommands::runsWithoutSong (juce::CommandID id)
{
    using ID = CommandIDs;
    // The ranges rely on the numeric order of CommandIDs: an ID added or moved between two range
    // ends is carried out without a song too, and one moved out of them needs a shown song again.
    return id == ID::sidePanel || (id >= ID::bottomPanel && id <= ID::extControlTrack) || id == ID::subSectionTrack ||
           (id >= ID::showWaveform && id <= ID::showAnalyzersPanel) ||
           (id >= ID::lyricTrack && id <= ID::mainWindowToFront) ||
           (id >= ID::playPreviousSong && id <= ID::toggleAutoAdvance);
}

bool MainComponentCommands::handles (juce::CommandID commandID)
{
    // A new command group has to be added here as well as in perform. If it were missing here,
    // canCarryOut would answer false and its commands would stay greyed although perform could run
    // them.
    return TransportCommands::handles (commandID) || ViewCommands::handles (commandID) ||
           EditingCommands::handles (commandID) || FileCommands::handles (commandID) ||
           WorkspaceCommands::handles (commandID) || WorkAreaCommands::handles (commandID) ||
           PlaylistCommands::handles (commandID) || LyricCommands::handles (commandID)
           || SongSheetCommands::handles (commandID);
}

// Groups that depend on a dialog, the workspace, the work area or the song sheet answer for
// themselves. Whatever is left, such as transport, file or playlist commands, counts as possible
// as soon as some group handles it.
bool MainComponentCommands::canCarryOut (juce::CommandID commandID)
{
    if (EditingCommands::handles (commandID))
        return editingCommands.isAvailable (commandID);

    if (WorkspaceCommands::handles (commandID))
        return WorkspaceCommands::canCarryOut (owner.getWorkspace(), commandID);

    if (WorkAreaCommands::handles (commandID))
        return WorkAreaCommands::canCarryOut (findWorkArea(), commandID);

    if (SongSheetCommands::handles (commandID))
        return SongSheetCommands::canCarryOut (context, owner.getWorkspace(), commandID);

    return handles (commandID);
}

void MainComponentCommands::getAllCommands (juce::Array<juce::CommandID>& commands) const
{
    for (const auto id : CommandTable::getMainComponentCommands())
        commands.add (id);
}

void MainComponentCommands::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // The order matters: the state is read afresh, the describe calls complete it with what the
    // workspace, work area and playlist know, and only then does the table turn it into the
    // command's info.
    auto state = CommandStateReader::read (context);
    WorkspaceCommands::describe (owner.getWorkspace(), state);
    WorkAreaCommands::describe (findWorkArea(), state);
    PlaylistCommands::describe (context, state);
    CommandTable::fillCommandInfo (commandID, state, true, result);

    // This changes the finished info, so it follows the table. The two tests below come last and
    // can only switch a command off, which gives them the final word.
    if (LyricCommands::handles (commandID))
        LyricCommands::adjustInfo (context, commandID, result);

    // A command nothing here can carry out never looks available.
    if (!canCarryOut (commandID))
        result.setActive (false);

    // No command can be triggered while a count-in is on screen.
    if (state.countInRunning)
        result.setActive (false);
}

bool MainComponentCommands::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!runsWithoutSong (info.commandID) && (context.isShuttingDown() || context.getMainWindowComponent() == nullptr ||
                                              context.getShownSongDocument() == nullptr))
        return false;

    // Stays empty for an ordinary invocation. For an explicit one the key-down flag carries the
    // wanted state, so a false flag gives an optional that holds false, which is not the same as
    // an empty one.
    std::optional<bool> explicitState;

    if ((int) info.invocationMethod == CommandIDs::explicitStateInvocation)
        explicitState = info.isKeyDown;

    const auto id = info.commandID;

    if (TransportCommands::handles (id))
        return transportCommands.perform (id, explicitState);

    // The view group knows nothing of lanes, so it is told whether a section zoom should go by the
    // sub-sections.
    if (ViewCommands::handles (id))
        return viewCommands.perform (id, explicitState, isSubSectionLaneCurrent());

    if (EditingCommands::handles (id))
        return editingCommands.perform (id, explicitState);

    if (WorkspaceCommands::handles (id))
    {
        // Without a workspace the command counts as not handled, and the null test keeps the
        // dereference from being reached.
        auto* workspace = owner.getWorkspace();
        return workspace != nullptr && WorkspaceCommands::perform (*workspace, context, id, explicitState);
    }

    if (SongSheetCommands::handles (id))
        return SongSheetCommands::perform (context, owner.getWorkspace(), id);

    if (PlaylistCommands::handles (id))
        return PlaylistCommands::perform (context, owner.getWorkspace(), id, explicitState);

    if (LyricCommands::handles (id))
        return LyricCommands::perform (context, id);

    if (WorkAreaCommands::handles (id))
    {
        auto* workArea = findWorkArea();
        return workArea != nullptr && WorkAreaCommands::perform (*workArea, id, explicitState);
    }

    // Reached without a test of its own, so an ID that no group above claimed also ends here and
    // gets the file commands' answer.
    return fileCommands.perform (id);
}

WaveformWorkArea* MainComponentCommands::findWorkArea()
{
    auto* workspace = owner.getWorkspace();
    return workspace != nullptr ? &workspace->getMainPanels().getWorkArea() : nullptr;
}

bool MainComponentCommands::isSubSectionLaneCurrent()
{
    // Without a work area no lane is current, so sections are fitted by their main list.
    auto* workArea = findWorkArea();
    // The lane can be missing even when the work area exists. Focus is compared by address with
    // the lane's component.
    auto* lane = workArea != nullptr ? workArea->getLane (WorkAreaLayout::subSectionLane) : nullptr;
    return lane != nullptr && workArea->getFocusedTrack() == &lane->getComponent();
}

void MainComponentCommands::applyViewScrolling (juce::CommandID commandID, double time)
{
    // Uses the same lane test as perform, so a zoom asked for by the timeline fits the same
    // sections as the menu command.
    viewCommands.applyViewScrolling (commandID, time, isSubSectionLaneCurrent());
}

void MainComponentCommands::startPlaying()
{
    transportCommands.startPlaying();
}

//==============================================================================
bool MainComponentCommands::hasAudioDevice()
{
    return context.getCurrentAudioDevice() != nullptr;
}

bool MainComponentCommands::isPlayerAtEnd()
{
    return context.isSongPlayerAtEnd();
}

bool MainComponentCommands::restoreAudioDevice()
{
    auto* engine = context.getAudioEngine();
    return engine != nullptr && engine->restoreAudioDevice();
}

void MainComponentCommands::showAudioSettings (const juce::String& title)
{
    // The application's device settings, under the title that says why they opened.
    AudioSettingsDialog::show (context, title);
}

std::optional<CountInSettings> MainComponentCommands::getCountInSettings()
{
    // Without a count-in overlay to click the song in, playback always starts at once.
    auto* metronome = context.getDataModelStore().tryGet<MetronomeDataModel>();
    // Any one of these three is enough to play without count-in. Below, bars and subdivisions are
    // raised to at least 1, so a stored 0 bars counts in one bar.
    if (metronome == nullptr || ! metronome->countInEnabled || ! owner.canShowCountIn())
        return std::nullopt;

    return CountInSettings { juce::jmax (1, metronome->countInNumBars), juce::jmax (1, metronome->subdivisions) };
}

// Both paths leave the metronome off, but only the second starts the song here. With an overlay
// the playback start belongs to the overlay, so the early return must stay ahead of setPlayState.
void MainComponentCommands::startCountIn (const CountInRequest& request)
{
    if (owner.canShowCountIn())
    {
        // The overlay remembers whether the metronome was on, to put it back on when the song
        // starts; it is switched off after that, so the count-in's clicks start afresh.
        owner.showCountIn (request);
        if (auto* metronome = context.getDataModelStore().tryGet<MetronomeDataModel>())
            metronome->setEnabled (false);
        return;
    }

    // Without an overlay the song plays at once, as without count-in.
    if (auto* metronome = context.getDataModelStore().tryGet<MetronomeDataModel>())
        metronome->setEnabled (false);

    context.getDataModelStore().get<TransportModel>().setPlayState ((int) PlayState::playing);
}

bool MainComponentCommands::doesSongNeedAnalysis()
{
    auto* song = context.getShownSongDocument();
    return song != nullptr && song->needsAnalysis();
}

double MainComponentCommands::getPixelDuration()
{
    // The seconds one pixel of the timeline spans; without a work area there is no pixel to measure by.
    auto* workArea = findWorkArea();
    if (workArea == nullptr)
        return 0.0;

    const auto& overlay = workArea->getOverlay();
    // Measured between the first two pixels: if pixel 0 lies at 12.00 s and pixel 1 at 12.02 s,
    // the result is 0.02. The result is never negative but can be 0.0, so callers must not take it
    // as a divisor unchecked.
    return juce::jmax (0.0, overlay.xToTime (1) - overlay.xToTime (0));
}

bool MainComponentCommands::doAsdKeysControlNotes()
{
    return owner.doAsdKeysControlNotes();
}

void MainComponentCommands::invokeLater (juce::CommandID commandID)
{
    owner.invokeLater (commandID);
}

//==============================================================================
bool MainComponentCommands::hasWorkspace()
{
    return owner.getWorkspace() != nullptr;
}

bool MainComponentCommands::canShowSimplifyChordsDialog()
{
    // The dialog sets the chord model's level.
    return context.getDataModelStore().tryGet<ChordsDataModel>() != nullptr;
}

void MainComponentCommands::showSimplifyChordsDialog (int level, bool showBass,
                                                      std::function<void (int, int, bool)> onChoice)
{
    SimplifyChordOptions::showDialog (level, showBass, std::move (onChoice));
}
