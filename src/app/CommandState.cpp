/*
 * Turns a CommandState snapshot into the two answers a command needs for display: whether it can
 * be used now and whether it carries a check mark. Both methods are const and decide from the
 * snapshot's own fields, so an answer is only as fresh as the snapshot.
 * CommandTable::fillCommandInfo calls them with the rule and the tick stored in a command's row.
 * The two answers are independent: a disabled command can still be ticked.
 */
#include "app/CommandState.h"

#include "document/Identifiers.h"

bool CommandState::isEnabled (CommandEnable rule) const
{
    // Undo, redo and the two export rules share this condition. A document can be open while the
    // transport has no song audio, since these are separate fields, so the export rules test
    // hasSong() as well.
    const auto idleDocument = documentOpen && !analysisActive;

    switch (rule)
    {
        case CommandEnable::always:
            return true;
        case CommandEnable::never:
            return false;
        // hasSong() holds for play states 1, 2 and 3, so these commands stay available when the
        // song has no usable device; songWithDevice is the rule that drops state 3.
        case CommandEnable::song:
            return hasSong();
        case CommandEnable::document:
            return documentOpen;
        case CommandEnable::undo:
            return idleDocument && canUndo;
        case CommandEnable::redo:
            return idleDocument && canRedo;
        case CommandEnable::analysedSong:
            return idleDocument && hasSong();
        case CommandEnable::songWithChords:
            return idleDocument && hasSong() && numChords >= 2;
        case CommandEnable::workspace:
            return workspaceExists;
        case CommandEnable::workArea:
            return workAreaExists;
        case CommandEnable::songAndWorkArea:
            return hasSong() && workAreaExists;
        case CommandEnable::songSheetShown:
            return hasSong() && mainViewer == 3;
        case CommandEnable::songSheetNotShown:
            return hasSong() && mainViewer != 3;
        case CommandEnable::notes:
            return numNoteMarkers > 0;
        case CommandEnable::songAndNoteLane:
            return hasSong() && workAreaExists && numNoteMarkers > 0;
        case CommandEnable::looping:
            return looping;
        case CommandEnable::songLooping:
            return hasSong() && looping;
        case CommandEnable::loopingInWorkArea:
            return looping && workAreaExists;
        case CommandEnable::loopAfterStart:
            return looping && loopInnerRegion.getStart() > 0.0f;
        // The comparison is strict: with a song length of 180, a loop ending at 176 may move right
        // and one ending at 180 may not.
        case CommandEnable::loopBeforeEnd:
            return looping && (double) loopInnerRegion.getEnd() < songLength;
        case CommandEnable::grid:
            return hasSong() && numBeatEntries > 0;
        case CommandEnable::stemMode:
            return stemMode;
        case CommandEnable::videoSong:
            return documentOpen && videoSong && hasVideoController;
        case CommandEnable::songWithDevice:
            return hasSong() && playState != 3;
        case CommandEnable::playingOrPaused:
            return playState == 1 || playState == 2;
        case CommandEnable::speedChange:
            return workAreaExists && (!phraseTrainerEnabled || !looping);
        case CommandEnable::sectionsIdle:
            return hasSong() && analysisIdle && !sectionAnalysisRunning;
        case CommandEnable::playlistPrevious:
            return canPlayPrevious;
        case CommandEnable::playlistNext:
            return canPlayNext;
        case CommandEnable::playlistSongs:
            return playlistHasSongs;
        case CommandEnable::recentFiles:
            return hasRecentFiles;
        case CommandEnable::phraseTrainerLooping:
            return looping && phraseTrainerEnabled;
        case CommandEnable::keyTrainerLooping:
            return looping && keyTrainerEnabled;
        // The lowest average accepted here, 40, halves to 20. Exactly one time signature is
        // required, so a count of zero disables the command too.
        case CommandEnable::halveBpm:
            return isGridReadyForEdits() && averageBpm >= 40.0f && numTimeSignatures == 1;
        case CommandEnable::doubleBpm:
            return isGridReadyForEdits() && averageBpm < 200.0f && canDoubleBpm;
        case CommandEnable::shiftBeatsLeft:
            return isGridReadyForEdits() && canShiftBeatsLeft;
        case CommandEnable::shiftBeatsRight:
            return isGridReadyForEdits() && canShiftBeatsRight;
        case CommandEnable::modifyBarsInLoop:
            return isGridReadyForEdits() && looping;
        case CommandEnable::allAnalysesIdle:
            return hasSong() && analysisIdle && !beatAnalysisRunning && !sectionAnalysisRunning &&
                   !chordAnalysisRunning && !keyAnalysisRunning;
        case CommandEnable::beatsIdle:
            return isGridReadyForEdits();
        case CommandEnable::chordsIdle:
            return hasSong() && analysisIdle && !chordAnalysisRunning;
        case CommandEnable::keyIdle:
            return hasSong() && analysisIdle && !keyAnalysisRunning;
    }

    // The switch has no default case, so a compiler can warn when a new CommandEnable value has no
    // rule; at run time such a value counts as disabled.
    return false;
}

bool CommandState::isTicked (const CommandTick& tick) const
{
    using Kind = CommandTick::Kind;

    switch (tick.kind)
    {
        case Kind::none:
            return false;
        case Kind::sidePanelDocked:
            return sidePanelDocked;
        case Kind::bottomPanelShown:
            return bottomPanelShown;
        // tick.value is a lane index from 0 to 6. The range check comes first, so an index outside
        // the array reads as not shown.
        case Kind::laneShown:
            return juce::isPositiveAndBelow (tick.value, (int) lanesShown.size()) && lanesShown[(size_t) tick.value];
        case Kind::mainViewer:
            // No viewer is on screen before the work area exists.
            return workAreaExists && mainViewer == tick.value;
        case Kind::autoScroll:
            return autoScrollMode == tick.value;
        case Kind::notation:
            return notationFormat == tick.value;
        // The null test must come before the dereference, because ticks built by tick() carry no
        // name. A name that is not in the set yields a void var, which converts to false.
        case Kind::flag:
            return tick.flag != nullptr && (bool) flags[*tick.flag];
        // A zoom between two levels ticks the nearest one: 0.84 becomes 84 percent, which is 4
        // from 80 and 6 from 90, so the 80 command is ticked.
        case Kind::songSheetZoom:
            return CommandTable::getNearestSongSheetZoom (songSheetZoom) == tick.value;
        case Kind::notPaused:
            return playState != 2;
        case Kind::looping:
            return looping;
        case Kind::gridShown:
            return gridShown;
        case Kind::stemsAsMono:
            return stemsAsMono;
        case Kind::stemsColourBackground:
            return stemsColourBackground;
        case Kind::videoWindowShowing:
            return videoWindowShowing;
        case Kind::karaokeOpen:
            return karaokeOpen;
        case Kind::pianoBarShown:
            return workspaceExists && (bool) flags[IDs::PB_Shown];
    }

    return false;
}
