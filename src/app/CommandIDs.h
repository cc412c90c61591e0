/*
 * Gives each command one compile-time number, so that command tables, key mappings and handlers
 * can name it and use it as a case label, as BarCommands::perform does. The struct holds no state
 * and needs no instance. The sections below follow the subject of a command, while the numbers
 * follow blocks that several sections share, so a numeric range seldom equals a section. Two
 * constants with one number would be one command to JUCE's command manager, and the compiler
 * reports that only where both label the same switch. Search the whole list before you take a
 * number for a new command.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's command ids. Menus, key mappings and the MIDI and OSC mappings store these
    numbers, so they never change. The upper bits group them: 0x1000xx file, export and import;
    0x2000xx and 0x2001xx view; 0x30xxxx transport, looping, markers, chords, speed, stems and
    playlists; 0x39xxxx window sizes. The standard editing commands keep the framework's ids.
*/
struct CommandIDs
{
    // Standard editing commands
    static constexpr juce::CommandID del = juce::StandardApplicationCommandIDs::del;
    // The ids taken from JUCE lie far below 0x100000 and the application's own start at 0x100001,
    // so the two sets cannot collide.
    static constexpr juce::CommandID cut = juce::StandardApplicationCommandIDs::cut;
    static constexpr juce::CommandID copy = juce::StandardApplicationCommandIDs::copy;
    static constexpr juce::CommandID paste = juce::StandardApplicationCommandIDs::paste;
    static constexpr juce::CommandID selectAll = juce::StandardApplicationCommandIDs::selectAll;
    static constexpr juce::CommandID undo = juce::StandardApplicationCommandIDs::undo;
    static constexpr juce::CommandID redo = juce::StandardApplicationCommandIDs::redo;
    static constexpr juce::CommandID deselectAll = juce::StandardApplicationCommandIDs::deselectAll;
    // JUCEApplication lists and answers this id itself by calling systemRequestedQuit. A number of
    // the application's own would not reach that built-in handling.
    static constexpr juce::CommandID quit = juce::StandardApplicationCommandIDs::quit;

    // File, export and import
    static constexpr juce::CommandID openSongFile = 0x100001;
    static constexpr juce::CommandID openMediaFile = 0x100002;
    static constexpr juce::CommandID save = 0x100003;
    static constexpr juce::CommandID saveCopyTo = 0x100004;
    // The numbers are set one by one and do not count positions in the list: saveCopyTo is
    // 0x100004 and this is 0x100007. Inserting or sorting lines here changes no id.
    static constexpr juce::CommandID clearRecentFiles = 0x100007;
    static constexpr juce::CommandID exportAudio = 0x100020;
    static constexpr juce::CommandID exportLyricLrc = 0x100021;
    static constexpr juce::CommandID exportLyricText = 0x100022;
    static constexpr juce::CommandID exportSongSheetPdf = 0x100023;
    static constexpr juce::CommandID exportSongText = 0x100024;
    static constexpr juce::CommandID exportMusicXml = 0x100025;
    // Exports end at 0x100025 and this block starts at 0x100030, which leaves 0x100026 to 0x10002f
    // without a command. downloadLyrics shares the import block as 0x100032.
    static constexpr juce::CommandID importLyricLrc = 0x100030;
    static constexpr juce::CommandID importLyricText = 0x100031;
    static constexpr juce::CommandID downloadLyrics = 0x100032;
    static constexpr juce::CommandID showSongInFileManager = 0x100050;
    static constexpr juce::CommandID showAudioInFileManager = 0x100051;
    static constexpr juce::CommandID replaceAudio = 0x100052;

    // Application windows, help and settings
    static constexpr juce::CommandID audioSettings = 0x200000;
    static constexpr juce::CommandID about = 0x200001;
    static constexpr juce::CommandID settings = 0x200003;
    // The ids jump from 0x200003 to 0x20000c because sidePanel to extControlTrack in the View
    // section hold 0x200004 to 0x20000b. Both sections draw on the same block, so check both
    // before adding to either.
    static constexpr juce::CommandID checkForNewVersion = 0x20000c;
    static constexpr juce::CommandID documentation = 0x20000f;
    static constexpr juce::CommandID externalConnections = 0x200010;
    static constexpr juce::CommandID keyboardHelp = 0x200011;
    static constexpr juce::CommandID karaokeWindow = 0x200013;
    static constexpr juce::CommandID videoTutorials = 0x200019;

    // View
    static constexpr juce::CommandID sidePanel = 0x200004;
    static constexpr juce::CommandID dockSidePanel = 0x200005;
    static constexpr juce::CommandID bottomPanel = 0x200006;
    static constexpr juce::CommandID timeSignatureTrack = 0x200007;
    static constexpr juce::CommandID sectionTrack = 0x200008;
    static constexpr juce::CommandID chordTrack = 0x200009;
    static constexpr juce::CommandID noteTrack = 0x20000a;
    static constexpr juce::CommandID extControlTrack = 0x20000b;
    // Lies between keyboardHelp (0x200011) and karaokeWindow (0x200013), so the track commands are
    // not one run of numbers. Code that treats all of them alike has to name them one by one.
    static constexpr juce::CommandID subSectionTrack = 0x200012;
    static constexpr juce::CommandID showWaveform = 0x200014;
    static constexpr juce::CommandID showStems = 0x200015;
    static constexpr juce::CommandID showPitches = 0x200016;
    static constexpr juce::CommandID showToolsPanel = 0x200017;
    static constexpr juce::CommandID showAnalyzersPanel = 0x200018;
    static constexpr juce::CommandID lyricTrack = 0x20001a;
    static constexpr juce::CommandID showSongSheet = 0x20001b;
    static constexpr juce::CommandID toggleOnscreenPiano = 0x20001c;
    static constexpr juce::CommandID songSheetOptions = 0x20001d;
    static constexpr juce::CommandID minimumViewScrolling = 0x20001e;
    // The three scrolling ids are consecutive although the digits seem to jump: 0x20001e,
    // 0x20001f, then 0x200020, since the last hex digit carries after f.
    static constexpr juce::CommandID continuousViewScrolling = 0x20001f;
    static constexpr juce::CommandID noViewScrolling = 0x200020;
    static constexpr juce::CommandID mainWindowToFront = 0x200021;
    static constexpr juce::CommandID showVideoWindow = 0x200080;
    static constexpr juce::CommandID songInfo = 0x200100;
    static constexpr juce::CommandID expandAllSections = 0x200101;
    static constexpr juce::CommandID collapseAllSections = 0x200102;
    static constexpr juce::CommandID autoExpandSections = 0x200103;
    /** The song-sheet zoom levels 150, 120, 100, 90, 80, 70, 60, 50, 40, 30, 20 and 10 percent. */
    static constexpr juce::CommandID firstSongSheetZoom = 0x200110;
    // Inclusive end of the zoom range: 0x20011b - 0x200110 + 1 = 12 ids, one for each level in the
    // order listed above. The offset from the first id is the index of the level, not a
    // percentage: 0x200112 has offset 2 and means 100 percent. Another level needs this bound and
    // the list of levels changed together.
    static constexpr juce::CommandID lastSongSheetZoom = 0x20011b;
    // From here on the View section uses 0x30xxxx numbers, so a test of the upper digits alone
    // does not find every view command.
    static constexpr juce::CommandID zoomIn = 0x300071;
    static constexpr juce::CommandID zoomOut = 0x300072;
    static constexpr juce::CommandID zoomReset = 0x300073;
    static constexpr juce::CommandID scrollLeft = 0x300074;
    static constexpr juce::CommandID scrollRight = 0x300075;
    static constexpr juce::CommandID zoomToFitSection = 0x300076;
    static constexpr juce::CommandID zoomToFitNotes = 0x300077;
    static constexpr juce::CommandID zoomToFitLoop = 0x300078;
    // The four track display commands use 0x305026 to 0x30502a without 0x305028, which has no
    // command in this list.
    static constexpr juce::CommandID resetTrackHeights = 0x305026;
    static constexpr juce::CommandID resetTrackOrdering = 0x305027;
    static constexpr juce::CommandID showStereoAsMono = 0x305029;
    static constexpr juce::CommandID showColourBackground = 0x30502a;

    // Transport
    static constexpr juce::CommandID playResume = 0x300030;
    static constexpr juce::CommandID playFromLast = 0x300031;
    static constexpr juce::CommandID pausePlaying = 0x300034;
    static constexpr juce::CommandID gotoStart = 0x300035;
    static constexpr juce::CommandID setLastPlayFrom = 0x300036;
    static constexpr juce::CommandID gotoNextBar = 0x300038;
    static constexpr juce::CommandID gotoPreviousBar = 0x300039;
    // The numbers are hexadecimal, so 0x300039 is not followed directly by 0x300040: the six
    // values 0x30003a to 0x30003f lie between them and name nothing here.
    static constexpr juce::CommandID gotoNextSection = 0x300040;
    static constexpr juce::CommandID gotoPreviousSection = 0x300041;
    static constexpr juce::CommandID gotoEnd = 0x300042;
    static constexpr juce::CommandID gotoPreviousNoteOrSubSection = 0x300043;
    static constexpr juce::CommandID gotoNextNoteOrSubSection = 0x300044;
    static constexpr juce::CommandID gotoPreviousNote = 0x300045;
    static constexpr juce::CommandID gotoNextNote = 0x300046;
    static constexpr juce::CommandID gotoPreviousSubSection = 0x300047;
    static constexpr juce::CommandID gotoNextSubSection = 0x300048;
    // Directly follows the loop commands 0x300054 to 0x300058 in number, though it is not one of
    // them. A range check for those has to stop at 0x300058.
    static constexpr juce::CommandID asdKeysNavigateNotes = 0x300059;
    // The 0x3019xx block is shared by three sections. Speed presets hold 0x301900 to 0x301903,
    // this and the next five ids belong to transport, and the loop edits begin at 0x30190a.
    static constexpr juce::CommandID spacebarAction = 0x301904;
    static constexpr juce::CommandID gotoPreviousBeat = 0x301905;
    static constexpr juce::CommandID gotoNextBeat = 0x301906;
    static constexpr juce::CommandID nudgeBackward = 0x301907;
    static constexpr juce::CommandID nudgeForward = 0x301908;
    static constexpr juce::CommandID startPlaying = 0x301909;

    // Looping
    static constexpr juce::CommandID toggleLoop = 0x300050;
    static constexpr juce::CommandID loopBar = 0x300054;
    static constexpr juce::CommandID loopSection = 0x300055;
    static constexpr juce::CommandID loopBetweenNotes = 0x300056;
    static constexpr juce::CommandID loopSubSection = 0x300057;
    static constexpr juce::CommandID loopNoteOrSubSection = 0x300058;
    // Sits in the 0x3001xx block with the practice tools, whose last id is 0x300109, and not with
    // the other loop commands.
    static constexpr juce::CommandID toggleGrid = 0x300110;
    static constexpr juce::CommandID moveLoopLeftByAtEnd = 0x301800;
    static constexpr juce::CommandID moveLoopRightByAtEnd = 0x301801;
    static constexpr juce::CommandID moveLoopOneBarLeft = 0x301802;
    static constexpr juce::CommandID moveLoopOneBarRight = 0x301803;
    // The lowest bit of an id does not tell which end of the loop moves: 0x30190a moves the end,
    // while 0x30190c moves the start. Handlers must compare whole ids.
    static constexpr juce::CommandID expandLoopEndToNextSection = 0x30190a;
    static constexpr juce::CommandID expandLoopStartToPreviousSection = 0x30190b;
    static constexpr juce::CommandID expandLoopStartToPreviousNoteOrSubSection = 0x30190c;
    static constexpr juce::CommandID expandLoopEndToNextNoteOrSubSection = 0x30190d;
    static constexpr juce::CommandID expandLoopEndToNextBar = 0x30190e;
    static constexpr juce::CommandID expandLoopStartToPreviousBar = 0x30190f;
    // 0x301910 and 0x301911 have no command in this list, so the expanding edits do not form an
    // unbroken run.
    static constexpr juce::CommandID expandLoopEndBitForward = 0x301912;
    static constexpr juce::CommandID expandLoopStartBitBackward = 0x301913;
    static constexpr juce::CommandID reduceLoopStartToNextSection = 0x301914;
    static constexpr juce::CommandID reduceLoopEndToPreviousSection = 0x301915;
    static constexpr juce::CommandID reduceLoopStartToNextNoteOrSubSection = 0x301916;
    static constexpr juce::CommandID reduceLoopEndToPreviousNoteOrSubSection = 0x301917;
    static constexpr juce::CommandID reduceLoopEndToPreviousBar = 0x301918;
    static constexpr juce::CommandID reduceLoopStartToNextBar = 0x301919;
    static constexpr juce::CommandID reduceLoopEndBitBackward = 0x30191c;
    static constexpr juce::CommandID reduceLoopStartBitForward = 0x30191d;
    // The edits by note have ids of their own beside those by note or sub-section. A mapping
    // stored for 0x30190c therefore does not trigger 0x30191e, although both move the loop start
    // back.
    static constexpr juce::CommandID expandLoopStartToPreviousNote = 0x30191e;
    static constexpr juce::CommandID expandLoopEndToNextNote = 0x30191f;
    static constexpr juce::CommandID reduceLoopStartToNextNote = 0x301920;
    static constexpr juce::CommandID reduceLoopEndToPreviousNote = 0x301921;
    static constexpr juce::CommandID expandLoopEndToNextSubSection = 0x301922;
    static constexpr juce::CommandID expandLoopStartToPreviousSubSection = 0x301923;
    static constexpr juce::CommandID reduceLoopEndToPreviousSubSection = 0x301924;
    // The last loop edit: the next number, 0x301926, is already the speed preset setSpeed90, so
    // this run cannot grow upwards.
    static constexpr juce::CommandID reduceLoopStartToNextSubSection = 0x301925;

    // Markers and chords
    static constexpr juce::CommandID tidySectionMarkers = 0x301300;
    static constexpr juce::CommandID deleteAllSections = 0x301301;
    // Section and sub-section commands share one block: 0x301300 and 0x301301 act on sections,
    // 0x301302 and 0x301303 on sub-sections.
    static constexpr juce::CommandID tidySubSectionMarkers = 0x301302;
    static constexpr juce::CommandID deleteAllSubSections = 0x301303;
    static constexpr juce::CommandID tidyChordMarkers = 0x301400;
    static constexpr juce::CommandID deleteAllChords = 0x301401;
    static constexpr juce::CommandID simplifyAllChords = 0x301405;
    static constexpr juce::CommandID simplifyChords = 0x301406;
    static constexpr juce::CommandID traditionalNotation = 0x301407;
    static constexpr juce::CommandID romanNotation = 0x301408;
    static constexpr juce::CommandID nashvilleNotation = 0x301409;
    static constexpr juce::CommandID playChordWhenClicked = 0x30140a;
    static constexpr juce::CommandID autoPlayChords = 0x30140b;
    static constexpr juce::CommandID autoTidyChords = 0x30140c;
    static constexpr juce::CommandID insertNoteMarker = 0x301500;

    // Analysis commands (answered by the analysis command set; the Analyzers panel and the timeline
    // lanes name the same ids, which AnalysisCommands.cpp checks)
    static constexpr juce::CommandID reanalyseSections = 0x301000;
    // These numbers are named in other places too, so a change here must be made there as well or
    // the check mentioned above no longer holds.
    static constexpr juce::CommandID reanalyseBeats = 0x301001;
    static constexpr juce::CommandID reanalyseChords = 0x301002;
    static constexpr juce::CommandID reanalyseKey = 0x301003;
    static constexpr juce::CommandID rerunAllAlgorithms = 0x301004;
    static constexpr juce::CommandID toggleStemActivation = 0x301005;
    static constexpr juce::CommandID generateStems = 0x301006;
    static constexpr juce::CommandID saveStems = 0x301007;
    static constexpr juce::CommandID openStemsFolder = 0x301008;
    // This id and the next three are the ones BarCommands::handles accepts. It compares them one
    // by one, so a neighbouring number is not picked up by itself.
    static constexpr juce::CommandID halveBpm = 0x301020;
    static constexpr juce::CommandID doubleBpm = 0x301021;
    static constexpr juce::CommandID shiftBeatsLeft = 0x301022;
    static constexpr juce::CommandID shiftBeatsRight = 0x301023;
    // BarCommands turns away this id and the two after it, although they continue its numbers, so
    // they need a handler elsewhere.
    static constexpr juce::CommandID editBarTimes = 0x301024;
    static constexpr juce::CommandID editAsFixedBpm = 0x301025;
    static constexpr juce::CommandID modifyBarsInLoop = 0x301026;

    // Note editing (answered by the pitch viewer's note editor)
    static constexpr juce::CommandID quantizeNotes = 0x302200;
    static constexpr juce::CommandID quantizeStarts = 0x302201;
    static constexpr juce::CommandID quantizeDurations = 0x302202;
    static constexpr juce::CommandID joinNotes = 0x302205;
    static constexpr juce::CommandID removeOverlapMono = 0x302207;
    static constexpr juce::CommandID velocityEditing = 0x302208;
    static constexpr juce::CommandID noteEditing = 0x302209;
    static constexpr juce::CommandID removeOverlapNotes = 0x302211;
    static constexpr juce::CommandID smartTool = 0x302213;
    static constexpr juce::CommandID splitTool = 0x302214;
    static constexpr juce::CommandID deleteTool = 0x302215;
    static constexpr juce::CommandID chordifyNotes = 0x302224;

    // Speed
    static constexpr juce::CommandID setSpeed100 = 0x301900;
    static constexpr juce::CommandID setSpeed75 = 0x301901;
    static constexpr juce::CommandID setSpeed50 = 0x301902;
    static constexpr juce::CommandID setSpeed25 = 0x301903;
    // The presets in steps of ten skip 50, which has its own id 0x301902. Counting down from 90
    // thus works only as far as 60 (0x301929): 0x30192a would give 50 but stands for 40. Map each
    // id to its speed explicitly.
    static constexpr juce::CommandID setSpeed90 = 0x301926;
    static constexpr juce::CommandID setSpeed80 = 0x301927;
    static constexpr juce::CommandID setSpeed70 = 0x301928;
    static constexpr juce::CommandID setSpeed60 = 0x301929;
    static constexpr juce::CommandID setSpeed40 = 0x30192a;
    static constexpr juce::CommandID setSpeed30 = 0x30192b;
    static constexpr juce::CommandID setSpeed20 = 0x30192c;
    // A range from setSpeed100 to this id would also take in the transport and loop commands from
    // 0x301904 to 0x301925.
    static constexpr juce::CommandID setSpeed10 = 0x30192d;
    static constexpr juce::CommandID speedUp1Bpm = 0x302100;
    static constexpr juce::CommandID speedUp5Bpm = 0x302101;
    static constexpr juce::CommandID speedDown1Bpm = 0x302102;
    static constexpr juce::CommandID speedDown5Bpm = 0x302103;

    // Practice tools
    static constexpr juce::CommandID toggleMetronome = 0x300100;
    // Remote control can ask a toggle for a definite state instead of a flip, through
    // explicitStateInvocation below. A repeated "on" message then need not switch the tool off
    // again.
    static constexpr juce::CommandID togglePhraseTrainer = 0x300101;
    static constexpr juce::CommandID toggleKeyTrainer = 0x300102;
    static constexpr juce::CommandID toggleCountIn = 0x300103;
    static constexpr juce::CommandID metronomeOnPlay = 0x300104;
    static constexpr juce::CommandID metronomeOptions = 0x300105;
    // The trainer steps act on the Tools page that ApplicationCommands::Host::findToolsPanel
    // returns, and are not available while it returns null.
    static constexpr juce::CommandID phraseTrainerPreviousTempo = 0x300106;
    static constexpr juce::CommandID phraseTrainerNextTempo = 0x300107;
    static constexpr juce::CommandID keyTrainerPreviousKey = 0x300108;
    static constexpr juce::CommandID keyTrainerNextKey = 0x300109;

    // Playlist
    static constexpr juce::CommandID playPreviousSong = 0x306000;
    static constexpr juce::CommandID playNextSong = 0x306001;
    static constexpr juce::CommandID toggleRandomPlay = 0x306002;
    static constexpr juce::CommandID playFromTop = 0x306003;
    static constexpr juce::CommandID showPlaylist = 0x306004;
    static constexpr juce::CommandID toggleAutoAdvance = 0x306005;

    // Main window sizes
    static constexpr juce::CommandID window1200x768 = 0x390000;
    // The last digit is no order of size: 0x390001 is 1920x1080 and 0x390003 is 1280x720. Width
    // and height appear only in the names, so the handler must state them for each id.
    static constexpr juce::CommandID window1920x1080 = 0x390001;
    static constexpr juce::CommandID window1366x768 = 0x390002;
    static constexpr juce::CommandID window1280x720 = 0x390003;

    /** The invocation method of remote control (not one of the framework's): the invocation's
        isKeyDown flag then carries the state a toggle command is to take.
    */
    static constexpr int explicitStateInvocation = 99;
};
