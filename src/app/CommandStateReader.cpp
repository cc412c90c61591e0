/*
 * Collects one CommandState by asking the running application's parts in turn: the shown song, the
 * models in the data-model store, the analysis status and the settings. The parameterless read()
 * finds the context and hands over to the overload that does the work. The song, the models and
 * the settings are fetched as pointers and skipped when null, which leaves the defaults of
 * CommandState in place. The result is returned by value, so it does not follow later changes and
 * has to be read again to be current.
 */
#include "app/CommandStateReader.h"

#include "app/MainWindow.h"
#include "video/SongVideoController.h"

#include "songsheet/SongSheetDataModel.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "jobs/Analyzers.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "models/PianoBarDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "settings/AppSettings.h"

CommandState CommandStateReader::read()
{
    auto* context = AppContext::getInstance();
    // The default state still lets commands with the always rule through, such as opening a file,
    // while rules that need a song or a document fail.
    return context != nullptr ? read (*context) : CommandState {};
}

CommandState CommandStateReader::read (AppContext& context)
{
    JUCE_ASSERT_MESSAGE_THREAD
    CommandState state;
    auto& store = context.getDataModelStore();

    if (auto* song = context.getShownSongDocument())
    {
        auto& undo = song->getUndoManager();
        state.documentOpen = true;
        state.analysisActive = song->hasActiveAlgoController();
        state.canUndo = undo.canUndo();
        state.canRedo = undo.canRedo();
        state.undoDescription = undo.getUndoDescription();
        state.redoDescription = undo.getRedoDescription();
        state.videoSong = song->isVideoSong();
        // The cast gives null when the main component is missing or of another type, and both
        // video fields then stay false. hasVideoController is true even while the window is
        // hidden, so the command that toggles the window can bring it back.
        if (auto* window = dynamic_cast<MainWindow*> (context.getMainWindowComponent()))
            if (auto* video = window->getVideoController())
            {
                state.hasVideoController = true;
                state.videoWindowShowing = video->isWindowShowing();
            }
    }

    if (auto* transport = store.tryGet<TransportModel>())
    {
        // The rules compare this number with the literals 0 to 3, so the transport's values must
        // keep their meaning.
        state.playState = (int) transport->playState.get();
        state.looping = transport->isLooping.get();
        state.loopInnerRegion = transport->loopInnerRegion.get();
        state.flags.set (IDs::SpacebarPlaysFromLast, transport->spacebarPlaysFromLast);
    }

    if (auto* beats = store.tryGet<BeatsDataModel>())
    {
        state.numBeatEntries = (int) beats->getBeatTimings()->bars.size();
        state.songLength = beats->audioLength.get();
        state.gridShown = beats->getShowGrid();
        state.averageBpm = beats->avgBpm.get();
        state.canDoubleBpm = beats->canDoubleBpm();

        // A shift needs bar lines to move.
        if (state.numBeatEntries >= 2)
        {
            state.canShiftBeatsLeft = beats->canShiftBeatsBy (-1);
            state.canShiftBeatsRight = beats->canShiftBeatsBy (1);
        }
    }

    if (auto* timeSignatures = store.tryGet<TimeSignatureDataModel>())
        state.numTimeSignatures = (int) timeSignatures->getTimeSignatures().size();

    if (auto* chords = store.tryGet<ChordsDataModel>())
    {
        state.numChords = chords->chords.getNumChildren();
        state.notationFormat = chords->notationFormat.get();
    }

    if (auto* notes = store.tryGet<NotesDataModel>())
        state.numNoteMarkers = notes->getState().getNumChildren();

    if (auto* sections = store.tryGet<SectionsDataModel>())
        state.flags.set (IDs::AutoExpand, sections->autoExpand.get() != 0);

    // The model counts in percent and the state in factors: 70 becomes 0.7, which
    // getNearestSongSheetZoom turns back into 70.
    if (auto* songSheet = store.tryGet<SongSheetDataModel>())
        state.songSheetZoom = songSheet->getZoomLevel() * 0.01;

    if (auto* viewArea = store.tryGet<ViewAreaDataModel>())
        state.autoScrollMode = (int) viewArea->autoScrollType.get();

    if (auto* keyTrainer = store.tryGet<KeyTrainerDataModel>())
        state.keyTrainerEnabled = keyTrainer->enabled.get();

    if (auto* phraseTrainer = store.tryGet<PhraseTrainerDataModel>())
        state.phraseTrainerEnabled = phraseTrainer->enabled.get();

    if (auto* metronome = store.tryGet<MetronomeDataModel>())
    {
        // These two differ: countInRunning means a count-in is in progress and can lock commands,
        // while the CountIn flag is the setting that ticks Toggle Count-in.
        state.countInRunning = metronome->countInRunning;
        state.flags.set (IDs::MetronomeEnabled, metronome->metronomeEnabled.get());
        state.flags.set (IDs::MetronomeAutoOnPlay, metronome->metronomeAutoOnPlay.get());
        state.flags.set (IDs::CountIn, metronome->countInEnabled);
    }

    if (auto* pianoBar = store.tryGet<PianoBarDataModel>())
        state.flags.set (IDs::PB_Shown, pianoBar->shown.get());

    // This is read whether or not a song is shown; the rules that use these five fields also test
    // hasSong().
    state.analysisIdle = Analyzers::isAnalysisIdle();
    state.beatAnalysisRunning = Analyzers::isAnalysisRunning (Analyzers::AnalysisKind::beats);
    state.sectionAnalysisRunning = Analyzers::isAnalysisRunning (Analyzers::AnalysisKind::sections);
    state.chordAnalysisRunning = Analyzers::isAnalysisRunning (Analyzers::AnalysisKind::chords);
    state.keyAnalysisRunning = Analyzers::isAnalysisRunning (Analyzers::AnalysisKind::key);

    if (auto* settings = context.getAppSettings())
    {
        state.hasRecentFiles = settings->recentFiles.getNumFiles() > 0;
        // A flag has to be stored under the same identifier that the command's row passes to
        // flag(), or its tick reads as off.
        state.flags.set (IDs::ASD_KeysControlNotes, settings->getKeysControlNotes());
        state.flags.set (IDs::ClickPlaysChords, settings->getClickPlaysChords());
        state.flags.set (IDs::AutoPlayChords, settings->getAutoPlayChords());
        state.flags.set (IDs::AutoTidyChords, settings->getAutoTidyChords());
    }

    return state;
}
