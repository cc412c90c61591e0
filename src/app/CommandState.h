#pragma once

#include "app/CommandTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

/** What the command rules ask about the application: a snapshot of the song, the transport, the
    grid, the views and the settings, taken when the command manager asks for a command's state.

    Whatever belongs to a part of the application that is not there reads as absent (no workspace,
    no playlist, flags off), so commands that need it stay disabled.
*/
struct CommandState
{
    // The song and its document
    int playState = 0; ///< the transport's: 0 no song audio, 1 playing, 2 paused, 3 no usable device
    bool documentOpen = false;
    bool analysisActive = false; ///< the song's analysis controller reports activity
    bool canUndo = false;
    bool canRedo = false;
    juce::String undoDescription;
    juce::String redoDescription;
    bool videoSong = false;
    bool hasVideoController = false;
    bool videoWindowShowing = false;

    // Grid, markers and loop
    int numBeatEntries = 0;
    int numChords = 0;
    int numNoteMarkers = 0;
    bool looping = false;
    juce::Range<float> loopInnerRegion;
    double songLength = 0.0;
    bool gridShown = false;
    float averageBpm = 0.0f; ///< the grid's "AvgBpm"
    int numTimeSignatures = 0;
    bool canShiftBeatsLeft = false;
    bool canShiftBeatsRight = false;
    bool canDoubleBpm = false; ///< BeatsDataModel::canDoubleBpm

    // Analyses and practice tools
    bool analysisIdle = false;
    bool beatAnalysisRunning = false;
    bool sectionAnalysisRunning = false;
    bool chordAnalysisRunning = false;
    bool keyAnalysisRunning = false;
    bool phraseTrainerEnabled = false;
    bool keyTrainerEnabled = false;
    bool countInRunning = false;

    // Files and playlists
    bool hasRecentFiles = false;
    bool canPlayPrevious = false;
    bool canPlayNext = false;
    bool playlistHasSongs = false;

    // The workspace and its views
    bool workspaceExists = false;
    bool workAreaExists = false;
    int mainViewer = 0; ///< 0 waveform, 1 stems, 2 pitches, 3 song sheet
    bool sidePanelDocked = false;
    bool bottomPanelShown = false;
    std::array<bool, 7> lanesShown {};
    bool stemMode = false;
    bool stemsAsMono = false;
    bool stemsColourBackground = false;
    double songSheetZoom = 1.0;
    int autoScrollMode = 0;
    int notationFormat = 0;
    bool karaokeOpen = false;

    /** The boolean settings and model properties that tick rules name ("ASD_KeysControlNotes",
        "MetronomeEnabled", ...); a missing name reads as false.
    */
    juce::NamedValueSet flags;

    bool hasSong() const noexcept { return playState != 0; }

    /** A song whose analyses are idle and whose beats are not being analysed: its grid may be edited. */
    bool isGridReadyForEdits() const noexcept { return hasSong() && analysisIdle && !beatAnalysisRunning; }

    bool isEnabled (CommandEnable rule) const;
    bool isTicked (const CommandTick& tick) const;
};
