#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

struct CommandState;

/** When a command can be triggered. "Song" means that a song's audio is loaded (play state not 0). */
enum class CommandEnable
{
    always,               ///< always
    never,                ///< never by this target (another target, such as the note editor, may answer it)
    song,                 ///< a song
    document,             ///< a song document is open in the main window
    undo,                 ///< a document whose undo manager can undo, with no analysis running
    redo,                 ///< the same with redo
    analysedSong,         ///< a document, a song and no analysis running
    songWithChords,       ///< as analysedSong, with at least 2 chords
    workspace,            ///< the workspace exists
    workArea,             ///< the workspace's waveform work area exists
    songAndWorkArea,      ///< a song and the work area
    songSheetShown,       ///< a song, with the song sheet as the main viewer
    songSheetNotShown,    ///< a song, with another main viewer
    notes,                ///< at least one note marker
    songAndNoteLane,      ///< a song, the work area and at least one note marker
    looping,              ///< looping is on
    songLooping,          ///< a song and looping
    loopingInWorkArea,    ///< looping, with the work area
    loopAfterStart,       ///< looping, with the inner loop starting after 0 s
    loopBeforeEnd,        ///< looping, with the inner loop ending before the song ends
    grid,                 ///< a song with at least one beat entry
    stemMode,             ///< the audio lane's header is in stem mode
    videoSong,            ///< an open video song with a video controller
    songWithDevice,       ///< a song and a usable audio device (play state not 3)
    playingOrPaused,      ///< play state 1 or 2
    speedChange,          ///< the work area, and the phrase trainer off or looping off
    sectionsIdle,         ///< a song, the automatic analyses idle and no section analysis running
    playlistPrevious,     ///< the playlist can play a previous song
    playlistNext,         ///< the playlist can play a next song
    playlistSongs,        ///< the playlist has songs
    recentFiles,          ///< the recent-files list is not empty
    phraseTrainerLooping, ///< looping with the phrase trainer on
    keyTrainerLooping,    ///< looping with the key trainer on
    halveBpm,             ///< a grid ready for edits at 40 BPM or more, with one time signature
    doubleBpm,            ///< a grid ready for edits below 200 BPM
    shiftBeatsLeft,       ///< a grid ready for edits whose bar lines can move one beat earlier
    shiftBeatsRight,      ///< the same, one beat later
    modifyBarsInLoop,     ///< a grid ready for edits while looping
    allAnalysesIdle,      ///< a song, the automatic analyses idle and no beat, section, chord or key analysis running
    beatsIdle,            ///< a song, the automatic analyses idle and no beat analysis running
    chordsIdle,           ///< the same for the chord analysis
    keyIdle               ///< the same for the key analysis
};

/** When a command shows a tick. */
struct CommandTick
{
    enum class Kind
    {
        none,
        sidePanelDocked,
        bottomPanelShown,
        laneShown,     ///< value: 0 time signature, 1 section, 2 chord, 3 note, 4 controller, 5 sub-section, 6 lyric
        mainViewer,    ///< value: 0 waveform, 1 stems, 2 pitches, 3 song sheet
        autoScroll,    ///< value: 0 none, 1 when the playhead leaves the view, 2 centred
        notation,      ///< value: 0 traditional, 1 Nashville, 2 Roman
        flag,          ///< the boolean setting or model property named by `flag`
        songSheetZoom, ///< value: the zoom level in percent, ticked when nearest to the sheet's zoom
        notPaused,
        looping,
        gridShown,
        stemsAsMono,
        stemsColourBackground,
        videoWindowShowing,
        karaokeOpen,
        pianoBarShown ///< the on-screen piano is shown, which needs the workspace
    };

    Kind kind = Kind::none;
    int value = 0;
    const juce::Identifier* flag = nullptr;
};

/** One command: what the menus, the key-mapping editor and the remote-control mappings show of it. */
struct CommandRow
{
    juce::CommandID id = 0;
    const char* name = "";
    const char* description = "";
    const char* category = "";
    std::vector<juce::KeyPress> defaultKeys;
    CommandEnable enable = CommandEnable::always;
    CommandTick tick;

    /** Name and description pass through the translation lookup. */
    bool translated = true;
};

/** The application's command vocabulary: every command's id, name, description, category, default
    keys and its enabling and tick rules, and the order in which each command target lists its
    commands. Constant data; the rules are evaluated against a CommandState.
*/
class CommandTable
{
public:
    /** The row of a command, or nullptr for an id without one. */
    static const CommandRow* findRow (juce::CommandID id);

    /** The commands of the main content component, in the order its getAllCommands lists them. */
    static const std::vector<juce::CommandID>& getMainComponentCommands();

    /** Save, Save Copy To... and Show Video Window: the main window's own commands. */
    static const std::vector<juce::CommandID>& getMainWindowCommands();

    /** The application object's own commands, in their order. */
    static const std::vector<juce::CommandID>& getApplicationCommands();

    /** Fills the command info from the command's row: name (Undo and Redo carry the undo manager's
        descriptions), description, category, default keys, then active and ticked from the rules.
        With lockDuringCountIn the command is inactive while a count-in is shown. False, leaving the
        info untouched, for an id without a row.
    */
    static bool fillCommandInfo (juce::CommandID id, const CommandState& state, bool lockDuringCountIn,
                                 juce::ApplicationCommandInfo& info);

    /** The zoom level (in percent) of song-sheet zoom command `id`, or 0 for another id. */
    static int getSongSheetZoomPercent (juce::CommandID id);

    /** The zoom level (in percent) nearest to a zoom factor (1 = 100 %), the factor taken to the
        nearest whole percent; on equal distance the larger level.
    */
    static int getNearestSongSheetZoom (double zoomFactor);
};
