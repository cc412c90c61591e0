/*
 * Holds the fixed description of the commands and combines it with the changing state of the
 * application. makeRows() builds the rows once, getRowsById() keeps them in a map for the life of
 * the program, and findRow() is the lookup that fillCommandInfo() relies on. Three ID lists say
 * which target offers which commands and in what order. The song sheet zoom commands are generated
 * from one array, and the two zoom functions at the end read the same array, so their IDs,
 * percentages and ticks stay in step.
 */
#include "app/CommandTable.h"

#include "app/CommandIDs.h"
#include "app/CommandState.h"
#include "document/Identifiers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace CommandTableDetail
{
using Enable = CommandEnable;
using Kind = CommandTick::Kind;

// The category names are shared constants, so commands of one category carry exactly the same
// text. fillCommandInfo() passes them on as they stand, even for rows whose name and description
// are translated. Grouping by category therefore does not change with the language.
const char* const general = "General";
// The longer constant name is needed because export is a reserved word in C++; the import constant
// follows the same pattern.
const char* const exportCategory = "Export";
const char* const importCategory = "Import";
const char* const editing = "Editing";
const char* const view = "View";
const char* const transport = "Transport";
// Rows use this bare name for the category, while the rule and the tick of the same name are
// written Enable::looping and Kind::looping. The qualifier is what tells them apart within a row.
const char* const looping = "Looping";
const char* const tools = "Tools";
const char* const playlist = "Playlist";
const char* const analyzers = "Analyzers";

// The percentages of the song sheet zoom commands. The position in this array is part of a
// command's identity: index 0 belongs to firstSongSheetZoom and means 150, index 2 means 100 and
// index 11 means 10. Reordering or inserting values gives existing IDs another zoom, which also
// changes what any stored reference to such an ID does. The values have to stay distinct and run
// from large to small, because getNearestSongSheetZoom() settles ties by that order. Changing the
// length changes how many IDs after the first one are taken.
constexpr std::array<int, 12> songSheetZoomLevels { 150, 120, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10 };

// Builds the default keys for the rows. The modifiers are part of the key, so one letter can serve
// several commands. C alone goes to the next bar, Ctrl+C is Copy, Alt+C toggles the chord track,
// Shift+C expands the loop end and Ctrl+Shift+C reduces it. Letters are written as capitals in the
// rows whether or not Shift is meant; Shift counts only when it is given as a modifier.
juce::KeyPress key (int keyCode, int modifiers = 0)
{
    // The last argument is the text character. Zero leaves it open, so JUCE matches the key press
    // by key code and modifiers and ignores which character the keyboard layout produced.
    return juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0);
}

// commandModifier is the platform's main shortcut key: Ctrl on Windows and Linux, Command on
// macOS. Rows that use this helper follow the platform without a case of their own, which a plain
// ctrlModifier would not do on macOS.
juce::KeyPress ctrl (int keyCode)
{
    return key (keyCode, juce::ModifierKeys::commandModifier);
}

// Combines the two modifier bits into one set, so both keys have to be held. In the looping rows
// this combination shrinks the loop. It is also used outside that group, for Redo and Settings, so
// a letter that looks free among the looping rows may be taken elsewhere in the table.
juce::KeyPress ctrlShift (int keyCode)
{
    return key (keyCode, juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
}

// Used mostly for showing and hiding panels, tracks and windows. That leaves the bare letters to
// transport and loop commands: N inserts a note marker, while Alt+N toggles the note track.
juce::KeyPress alt (int keyCode)
{
    return key (keyCode, juce::ModifierKeys::altModifier);
}

// The looping rows build on the navigation keys with this helper. E goes to the next section,
// Shift+E moves the loop end to the next section, and Ctrl+Shift+E moves the loop start there. Q
// does the same towards the previous section, with start and end exchanged. A changed navigation
// key usually means changing its two loop partners as well.
juce::KeyPress shift (int keyCode)
{
    return key (keyCode, juce::ModifierKeys::shiftModifier);
}

// Makes a tick for the kinds that do not look at a named flag. The value matters for laneShown,
// mainViewer, autoScroll, notation and songSheetZoom, where CommandState::isTicked() compares it
// with the state or uses it as an index. The other kinds ignore it, so their rows leave it at 0.
// Zero is also a real value for some kinds: tick (Kind::mainViewer, 0) is the waveform viewer and
// tick (Kind::notation, 0) is traditional notation.
CommandTick tick (Kind kind, int value = 0)
{
    // The flag pointer stays null here, which isTicked() reads as not ticked if such a tick is
    // ever given the flag kind.
    return { kind, value, nullptr };
}

// Makes a tick that follows a boolean in CommandState::flags. Only the address of the identifier
// is kept, so the identifier has to outlive the table, which lasts until the program ends. The
// constants in IDs serve this purpose. A string literal would compile too, because
// juce::Identifier converts from it, but the pointer would then refer to a temporary that is gone
// after the call.
CommandTick flag (const juce::Identifier& name)
{
    return { Kind::flag, 0, &name };
}

// A default tick for commands without a check mark. row() takes its tick by value, so the rows
// hold copies and do not refer to this object.
const CommandTick none;

// Gives the rows below a compact form and supplies the default for translated. With translated
// left at true, the name and description are passed through juce::translate when the command is
// shown; false keeps them as written. The text pointers are stored without copying the characters,
// so callers have to pass string literals or other text that lasts as long as the table. The keys
// are taken by value, which lets a row give none, one or several in braces.
CommandRow row (juce::CommandID id, const char* name, const char* description, const char* category,
                std::vector<juce::KeyPress> keys, CommandEnable enable, CommandTick tick, bool translated = true)
{
    // The values are matched by position, so this order has to follow the members of CommandRow.
    // Name, description and category have the same type, and the compiler would not notice if two
    // of them were exchanged. Moving the key list spares a copy of the vector.
    return { id, name, description, category, std::move (keys), enable, tick, translated };
}

// The rows of every command that has one, in no particular order; the targets' lists below give
// the order in which each lists its commands.
std::vector<CommandRow> makeRows()
{
    using K = juce::KeyPress;
    using ID = CommandIDs;

    // A row fixes what does not change about a command: its texts, default keys, enable rule and
    // tick. To add a command, give it an ID that no other row uses, add the row here and put the
    // ID in the list of the target that answers it; without the list entry the target does not
    // offer it. The sections are only for the reader, and the category argument decides where a
    // command is grouped. Toggle Stem activation, for example, stands among the analysis rows but
    // has the Tools category. Default keys are not compared with each other, so look for a free
    // one.
    std::vector<CommandRow> rows {
        // General
        row (ID::save, "Save", "Saves the current song to its file", general, { ctrl ('S') }, Enable::document, none),
        row (ID::saveCopyTo, "Save Copy To...", "Saves the current song to a new location", general, {},
             Enable::document, none),
        row (ID::showSongInFileManager, "Show Song in Explorer...", "Open up Explorer to show the current song.",
             general, {}, Enable::document, none),
        row (ID::showAudioInFileManager, "Show audio/video in Explorer...",
             "Open up Explorer to show the current audio or source video file.", general, {}, Enable::document, none),
        row (ID::replaceAudio, "Replace Audio/Video...", "Replace the source audio or video file.", general, {},
             Enable::document, none),
        row (ID::insertNoteMarker, "Insert Note marker", "Insert a Note marker at the playhead time", general,
             { key ('N') }, Enable::song, none),

        // Export
        row (ID::exportAudio, "Export Audio...", "Export audio with applied tempo, pitch, etc.", exportCategory, {},
             Enable::song, none),
        row (ID::exportLyricLrc, "Export Lyric to LRC...", "Export Lyrics to an .LRC file", exportCategory, {},
             Enable::song, none),
        row (ID::exportLyricText, "Export Lyric to Text...", "Export Lyrics to text", exportCategory, {}, Enable::song,
             none),
        row (ID::exportSongSheetPdf, "Export Song Sheet as pdf...", "Export the current song sheet to pdf.",
             exportCategory, {}, Enable::analysedSong, none),
        row (ID::exportSongText, "Export Song as Text...", "Export Song to a text file.", exportCategory, {},
             Enable::analysedSong, none),
        row (ID::exportMusicXml, "Export Song as MusicXml...", "Export the current song to a MusicXml file.",
             exportCategory, {}, Enable::songWithChords, none),

        // Import
        row (ID::importLyricLrc, "Import Lyric LRC...", "Import Lyrics from an .LRC file", importCategory, {},
             Enable::song, none),
        row (ID::importLyricText, "Import Lyric Text...", "Import Lyrics from text", importCategory, {}, Enable::song,
             none),
        row (ID::downloadLyrics, "Download Lyrics", "Attempt to find and download lyrics", importCategory, {},
             Enable::song, none),

        // Editing
        row (ID::del, "Delete", "", editing, {}, Enable::never, none),
        row (ID::cut, "Cut", "", editing, { ctrl ('X') }, Enable::never, none),
        row (ID::copy, "Copy", "", editing, { ctrl ('C') }, Enable::never, none),
        row (ID::paste, "Paste", "", editing, { ctrl ('V') }, Enable::never, none),
        row (ID::selectAll, "Select All", "", editing, {}, Enable::never, none),
        row (ID::undo, "Undo ", "Undo", editing, { ctrl ('Z') }, Enable::undo, none),
        row (ID::redo, "Redo ", "Redo", editing, { ctrlShift ('Z') }, Enable::redo, none),
        row (ID::songInfo, "Song Info...", "Modify Song Information (i.e. title, album, artist)", editing, {},
             Enable::songAndWorkArea, none),
        row (ID::tidySectionMarkers, "Tidy Section Markers", "Align section markers with the start of the nearest bar",
             editing, {}, Enable::sectionsIdle, none),
        row (ID::deleteAllSections, "Delete All", "Delete all section markers", editing, {}, Enable::sectionsIdle,
             none),
        row (ID::tidySubSectionMarkers, "Tidy Sub-section Markers",
             "Align section markers with the start of the nearest bar", editing, {}, Enable::sectionsIdle, none),
        row (ID::deleteAllSubSections, "Delete All", "Delete all sub-section markers", editing, {},
             Enable::sectionsIdle, none),
        row (ID::tidyChordMarkers, "Tidy Chord Markers", "Align chord markers with the nearest beat", editing, {},
             Enable::song, none),
        row (ID::deleteAllChords, "Delete All", "Delete all chord markers", editing, {}, Enable::song, none),
        row (ID::simplifyAllChords, "Simplify ALL Chords", "Simplify chords using current options", editing, {},
             Enable::song, none),
        row (ID::simplifyChords, "Simplify Chords...", "Control the simplification of chord names", editing, {},
             Enable::song, none),
        row (ID::traditionalNotation, "Use Traditional Notation", "Use traditional chord notation", editing, {},
             Enable::song, tick (Kind::notation, 0)),
        row (ID::romanNotation, "Use Roman Notation", "Notate chords using Roman notation", editing, {}, Enable::song,
             tick (Kind::notation, 2)),
        row (ID::nashvilleNotation, "Use Nashville Notation", "Notate chords using Nashville notation", editing, {},
             Enable::song, tick (Kind::notation, 1)),

        // View
        row (ID::sidePanel, "Side panel", "Show the side panel", view, { alt ('P') }, Enable::workspace,
             tick (Kind::sidePanelDocked)),
        row (ID::dockSidePanel, "Dock the Side Panel", "Dock the Side Panel", view, {}, Enable::workspace,
             tick (Kind::sidePanelDocked)),
        row (ID::bottomPanel, "Bottom panel", "Show the bottom panel", view, { alt ('B') }, Enable::workspace,
             tick (Kind::bottomPanelShown)),
        row (ID::timeSignatureTrack, "Time Signature track", "Show Time Signature track", view, { alt ('T') },
             Enable::workArea, tick (Kind::laneShown, 0)),
        row (ID::sectionTrack, "Section track", "Show/hide the Section track", view, { alt ('S') }, Enable::workArea,
             tick (Kind::laneShown, 1)),
        row (ID::chordTrack, "Chord track", "Show/hide the Chord track", view, { alt ('C') }, Enable::workArea,
             tick (Kind::laneShown, 2)),
        row (ID::noteTrack, "Note track", "Show/hide the Note track", view, { alt ('N') }, Enable::workArea,
             tick (Kind::laneShown, 3)),
        row (ID::extControlTrack, "Ext Control track", "Show/hide the External Controller track", view, { alt ('X') },
             Enable::workArea, tick (Kind::laneShown, 4)),
        row (ID::subSectionTrack, "Sub-section track", "Show/hide the Sub-section track", view, { alt ('A') },
             Enable::workArea, tick (Kind::laneShown, 5)),
        row (ID::showWaveform, "Show Waveform", "Show the Waveform Viewer", view, { key (K::F1Key) }, Enable::workArea,
             tick (Kind::mainViewer, 0)),
        row (ID::showStems, "Show Stems", "Show the Stems", view, { key (K::F2Key) }, Enable::workArea,
             tick (Kind::mainViewer, 1)),
        row (ID::showPitches, "Show Pitches", "Show the Pitch Viewer", view, { key (K::F3Key) }, Enable::workArea,
             tick (Kind::mainViewer, 2)),
        row (ID::showToolsPanel, "Show Tools Panel", "Show the Tools Panel", view, { key (K::F5Key) }, Enable::always,
             none),
        row (ID::showAnalyzersPanel, "Show Analyzers Panel", "Show the Analyzers Panel", view, {}, Enable::always,
             none),
        row (ID::lyricTrack, "Lyric track", "Show/hide the Lyric track", view, { alt ('Y') }, Enable::workArea,
             tick (Kind::laneShown, 6)),
        row (ID::showSongSheet, "Show Song Sheet", "Show the Song Sheet Viewer", view, { key (K::F4Key) },
             Enable::workArea, tick (Kind::mainViewer, 3)),
        row (ID::toggleOnscreenPiano, "Toggle Onscreen Piano", "Toggle showing onscreen piano", view, { key ('P') },
             Enable::workspace, tick (Kind::pianoBarShown)),
        row (ID::songSheetOptions, "Song Sheet Options...", "Show the options dialog for the Song Sheet Viewer", view,
             {}, Enable::workArea, none),
        row (ID::minimumViewScrolling, "Minimum view scrolling",
             "The main view will only scroll when the playhead is about to go out of view", view, { alt ('1') },
             Enable::workArea, tick (Kind::autoScroll, 1)),
        row (ID::continuousViewScrolling, "Continuously scroll view",
             "The main view will keep the playhead centered in the view", view, { alt ('2') }, Enable::workArea,
             tick (Kind::autoScroll, 2)),
        row (ID::noViewScrolling, "Do not scroll", "The main view will not automatically scroll to show playhead", view,
             {}, Enable::workArea, tick (Kind::autoScroll, 0)),
        row (ID::mainWindowToFront, "Main Window to front",
             "Attempt to make Lyrevale the top window (assign to midi control)", view, {}, Enable::always, none),
        row (ID::showVideoWindow, "Show Video Window", "Toggles the video window for the current song", view,
             { alt ('V') }, Enable::videoSong, tick (Kind::videoWindowShowing)),
        row (ID::expandAllSections, "Expand all sections", "Expand any sections that are collapsed", view, {},
             Enable::songAndWorkArea, none),
        row (ID::collapseAllSections, "Collapse all sections", "Collapse all sections", view, {},
             Enable::songAndWorkArea, none),
        row (ID::autoExpandSections, "Auto expand when playhead enters section",
             "Expand the section when the playhead enters", view, {}, Enable::songAndWorkArea, flag (IDs::AutoExpand)),
        row (ID::zoomIn, "Zoom in", "Zoom in on the song", view, { key (K::upKey) }, Enable::songSheetNotShown, none),
        // Both zoom commands carry the name "Zoom in".
        row (ID::zoomOut, "Zoom in", "Zoom out on the song", view, { key (K::downKey) }, Enable::songSheetNotShown,
             none),
        row (ID::zoomReset, "Zoom reset", "Reset zoom to default", view, {}, Enable::song, none),
        row (ID::scrollLeft, "Scroll left", "Scroll song to the left", view, { key (K::leftKey) },
             Enable::songSheetNotShown, none),
        row (ID::scrollRight, "Scroll right", "scroll song to the right", view, { key (K::rightKey) },
             Enable::songSheetNotShown, none),
        // Zooming shows nothing before the work area exists.
        row (ID::zoomToFitSection, "Zoom to fit Section", "Zoom into the current Section", view, {},
             Enable::songAndWorkArea, none),
        row (ID::zoomToFitNotes, "Zoom to fit Notes", "Zoom to the area between current Note markers", view, {},
             Enable::songAndNoteLane, none),
        row (ID::zoomToFitLoop, "Zoom to fit Loop", "Zoom to the Loop region", view, {}, Enable::loopingInWorkArea,
             none),
        row (ID::resetTrackHeights, "Reset track heights", "Reset the height of all the stem tracks", view, {},
             Enable::stemMode, none),
        row (ID::resetTrackOrdering, "Reset track ordering", "Reset the ordering of stem tracks", view, {},
             Enable::stemMode, none),
        row (ID::showStereoAsMono, "Show Stereo As Mono", "Display Stereo Stem tracks as Mono", view, {},
             Enable::stemMode, tick (Kind::stemsAsMono)),
        row (ID::showColourBackground, "Show Color BG", "Show stem tracks with colored BG", view, {}, Enable::stemMode,
             tick (Kind::stemsColourBackground)),

        // Transport
        row (ID::playResume, "Play/Resume Audio", "Toggle Playing state between playing and paused", transport,
             { key (K::spaceKey), key (K::playKey) }, Enable::song, tick (Kind::notPaused)),
        row (ID::playFromLast, "Play from Last", "Play starting from the last start position", transport, { key (',') },
             Enable::song, none),
        row (ID::pausePlaying, "Pause playing", "Pause play the song", transport, { key (K::stopKey) },
             Enable::songWithDevice, none),
        row (ID::gotoStart, "Goto the beginning of track or loop", "Goto beginning of track or loop", transport,
             { key (K::homeKey) }, Enable::song, none),
        row (ID::setLastPlayFrom, "Set last play from", "Set the last play from marker", transport, { key ('.') },
             Enable::song, none),
        row (ID::gotoNextBar, "Goto next bar", "Goto the next bar", transport, { key ('C'), key (K::fastForwardKey) },
             Enable::song, none),
        row (ID::gotoPreviousBar, "Goto previous bar", "Goto the previous bar", transport,
             { key ('Z'), key (K::rewindKey) }, Enable::song, none),
        row (ID::gotoNextSection, "Goto next Section", "Goto the start of the next section", transport, { key ('E') },
             Enable::song, none),
        row (ID::gotoPreviousSection, "Goto previous Section", "Goto the start of the previous section", transport,
             { key ('Q') }, Enable::song, none),
        row (ID::gotoEnd, "Goto the end of track", "Goto end of track", transport, { key (K::endKey) }, Enable::song,
             none),
        row (ID::gotoPreviousNoteOrSubSection, "Goto previous Note/Sub-section",
             "Goto the start of the previous note or sub-section", transport, { key ('A') }, Enable::song, none),
        row (ID::gotoNextNoteOrSubSection, "Goto next Note/Sub-section",
             "Goto the start of the next note or sub-section", transport, { key ('D') }, Enable::song, none),
        row (ID::gotoPreviousNote, "Goto previous Note", "Goto the previous Note marker", transport, {}, Enable::song,
             none),
        row (ID::gotoNextNote, "Goto next Note", "Goto the next Note marker", transport, {}, Enable::song, none),
        row (ID::gotoPreviousSubSection, "Goto previous Sub-section", "Goto the start of the previous sub-section",
             transport, {}, Enable::song, none),
        row (ID::gotoNextSubSection, "Goto next Sub-section", "Goto the start of the next sub-section", transport, {},
             Enable::song, none),
        row (ID::asdKeysNavigateNotes, "A,S,D keys navigate Note markers",
             "Toggle the 'Note' keys (A,S,D) between moving among Notes or Sub-Section markers", transport,
             { key ('R') }, Enable::song, flag (IDs::ASD_KeysControlNotes)),
        row (ID::spacebarAction, "Spacebar action",
             "Toggle Spacebar action between play from current position and play from last position", transport, {},
             Enable::song, flag (IDs::SpacebarPlaysFromLast)),
        row (ID::gotoPreviousBeat, "Goto previous beat", "Goto the previous beat", transport, {}, Enable::song, none),
        row (ID::gotoNextBeat, "Goto next beat", "Goto the next beat", transport, {}, Enable::song, none),
        row (ID::nudgeBackward, "Nudge playhead backward", "Move the playhead just a bit to the left", transport,
             { key ('V') }, Enable::song, none),
        row (ID::nudgeForward, "Nudge playhead forward", "Move the playhead just a bit to the right", transport,
             { key ('B') }, Enable::song, none),
        row (ID::startPlaying, "Start Playing", "Start playing audio", transport, {}, Enable::playingOrPaused, none),

        // Looping
        row (ID::toggleLoop, "Toggle Loop", "Toggle looping audio over the selected time", looping, { key ('L') },
             Enable::song, tick (Kind::looping)),
        row (ID::loopBar, "Loop Bar", "Set loop to cover the current bar", looping, { key ('X') }, Enable::song, none),
        row (ID::loopSection, "Loop Section", "Set loop to cover the current section", looping, { key ('W') },
             Enable::song, none),
        row (ID::loopBetweenNotes, "Loop between Notes", "Set loop to cover time between nearest note markers", looping,
             {}, Enable::songAndNoteLane, none),
        row (ID::loopSubSection, "Loop Sub-Section", "Set loop to cover the current sub-section", looping, {},
             Enable::song, none),
        row (ID::loopNoteOrSubSection, "Loop Note or Sub-Section", "Set loop to cover the current note or sub-section",
             looping, { key ('S') }, Enable::song, none),
        row (ID::toggleGrid, "Toggle grid", "Toggle showing the snapping grid", looping, {}, Enable::grid,
             tick (Kind::gridShown)),
        row (ID::moveLoopLeftByAtEnd, "Move loop left by 'At End' setting",
             "Move the loop to the Left according to the selected 'At end move' action (if 'stop' is selected then '% "
             "of "
             "loop' will be used).",
             looping, {}, Enable::loopAfterStart, none),
        row (ID::moveLoopRightByAtEnd, "Move loop right by 'At End' setting",
             "Move the loop to the Right according to the selected 'At end move' action (if 'stop' is selected then '% "
             "of loop' will be used).",
             looping, {}, Enable::loopBeforeEnd, none),
        row (ID::moveLoopOneBarLeft, "Move loop one bar left", "Move the loop one bar to the left", looping,
             { key ('F') }, Enable::loopAfterStart, none),
        row (ID::moveLoopOneBarRight, "Move loop one bar right", "Move the loop one bar to the right", looping,
             { key ('G') }, Enable::loopBeforeEnd, none),
        row (ID::expandLoopEndToNextSection, "Expand loop end to next section",
             "Move loop end to the start of the next section", looping, { shift ('E') }, Enable::songLooping, none),
        row (ID::expandLoopStartToPreviousSection, "Expand loop start to previous section",
             "Move loop start to the start of the previous section", looping, { shift ('Q') }, Enable::songLooping,
             none),
        row (ID::expandLoopStartToPreviousNoteOrSubSection, "Expand loop start to previous note/sub-section",
             "Move loop start to the start of the previous note or sub-section", looping, { shift ('A') },
             Enable::songLooping, none),
        row (ID::expandLoopEndToNextNoteOrSubSection, "Expand loop end to next note/sub-section",
             "Move loop end to the start of the previous note or sub-section", looping, { shift ('D') },
             Enable::songLooping, none),
        row (ID::expandLoopEndToNextBar, "Expand loop end to next bar", "Move loop end to the next bar", looping,
             { shift ('C') }, Enable::songLooping, none),
        row (ID::expandLoopStartToPreviousBar, "Expand loop start to previous bar",
             "Move loop start to the previous bar", looping, { shift ('Z') }, Enable::songLooping, none),
        row (ID::expandLoopEndBitForward, "Expand loop end a bit forward", "Move loop end a bit forward", looping,
             { shift ('B') }, Enable::songLooping, none),
        row (ID::expandLoopStartBitBackward, "Expand loop start a bit backward", "Move loop start a bit backward",
             looping, { shift ('V') }, Enable::songLooping, none),
        row (ID::reduceLoopStartToNextSection, "Reduce loop start to next section",
             "Move loop start to the start of the next section", looping, { ctrlShift ('E') }, Enable::songLooping,
             none),
        row (ID::reduceLoopEndToPreviousSection, "Reduce loop end to previous section",
             "Move loop end to previous section", looping, { ctrlShift ('Q') }, Enable::songLooping, none),
        row (ID::reduceLoopStartToNextNoteOrSubSection, "Reduce loop start to next Note/Sub-section",
             "Move loop start to the next Note or Sub-section marker", looping, { ctrlShift ('A') },
             Enable::songLooping, none),
        row (ID::reduceLoopEndToPreviousNoteOrSubSection, "Reduce loop end to previous Note/Sub-section",
             "Move loop end to the previous Note or Sub-section marker", looping, { ctrlShift ('D') },
             Enable::songLooping, none),
        row (ID::reduceLoopEndToPreviousBar, "Reduce loop end to prev bar", "Move loop end to the prev bar", looping,
             { ctrlShift ('C') }, Enable::songLooping, none),
        // Ctrl+Shift+Z is Redo, so this one has no key of its own.
        row (ID::reduceLoopStartToNextBar, "Reduce loop start to next bar", "Move loop start to the next bar", looping,
             {}, Enable::songLooping, none),
        row (ID::reduceLoopEndBitBackward, "Reduce loop end a bit backward", "Move loop end a bit backward", looping,
             { ctrlShift ('B') }, Enable::songLooping, none),
        row (ID::reduceLoopStartBitForward, "Reduce loop start a bit forward", "Move loop start a bit forward", looping,
             { ctrlShift ('V') }, Enable::songLooping, none),
        row (ID::expandLoopStartToPreviousNote, "Expand loop start to previous Note",
             "Move loop start to the previous Note marker", looping, {}, Enable::songLooping, none),
        row (ID::expandLoopEndToNextNote, "Expand loop end to next Note", "Move loop end to the next Note marker",
             looping, {}, Enable::songLooping, none),
        row (ID::reduceLoopStartToNextNote, "Reduce loop start to next Note", "Move loop start to the next Note marker",
             looping, {}, Enable::songLooping, none),
        row (ID::reduceLoopEndToPreviousNote, "Reduce loop end to previous Note",
             "Move loop end to the previous Note marker", looping, {}, Enable::songLooping, none),
        row (ID::expandLoopEndToNextSubSection, "Expand loop end to next sub-section",
             "Move loop end to the start of the next sub-section", looping, {}, Enable::songLooping, none),
        row (ID::expandLoopStartToPreviousSubSection, "Expand loop start to previous sub-section",
             "Move loop start to the start of the previous sub-section", looping, {}, Enable::songLooping, none),
        row (ID::reduceLoopEndToPreviousSubSection, "Reduce loop end to previous sub-section",
             "Move loop end to the previous sub-section", looping, {}, Enable::songLooping, none),
        row (ID::reduceLoopStartToNextSubSection, "Reduce loop start to next sub-section",
             "Move loop start to next sub-section", looping, {}, Enable::songLooping, none),

        // Tools
        row (ID::playChordWhenClicked, "Play chord when clicked",
             "Play a chord on the Piano bar when clicked in Chord Track", tools, {}, Enable::song,
             flag (IDs::ClickPlaysChords)),
        row (ID::autoPlayChords, "Auto Play Chords", "Play chords on Piano Bar when playing song", tools, { alt ('O') },
             Enable::song, flag (IDs::AutoPlayChords)),
        row (ID::autoTidyChords, "Auto Tidy Chords when Analyzed",
             "When chords are analyzed, tidy them to nearest beat", tools, {}, Enable::song,
             flag (IDs::AutoTidyChords)),
        row (ID::setSpeed100, "Set speed = 1.0", "Change the playback speed", tools, { key ('1'), key (K::numberPad0) },
             Enable::speedChange, none),
        row (ID::setSpeed75, "Set speed = 0.75", "Change the playback speed", tools, { key ('2') }, Enable::speedChange,
             none),
        row (ID::setSpeed50, "Set speed = 0.5", "Change the playback speed", tools, { key ('3'), key (K::numberPad5) },
             Enable::speedChange, none),
        row (ID::setSpeed25, "Set speed = 0.25", "Change the playback speed", tools, { key ('4') }, Enable::speedChange,
             none),
        row (ID::setSpeed90, "Set speed = 0.9", "Change the playback speed", tools, { key (K::numberPad9) },
             Enable::speedChange, none),
        row (ID::setSpeed80, "Set speed = 0.8", "Change the playback speed", tools, { key (K::numberPad8) },
             Enable::speedChange, none),
        row (ID::setSpeed70, "Set speed = 0.7", "Change the playback speed", tools, { key (K::numberPad7) },
             Enable::speedChange, none),
        row (ID::setSpeed60, "Set speed = 0.6", "Change the playback speed", tools, { key (K::numberPad6) },
             Enable::speedChange, none),
        row (ID::setSpeed40, "Set speed = 0.4", "Change the playback speed", tools, { key (K::numberPad4) },
             Enable::speedChange, none),
        row (ID::setSpeed30, "Set speed = 0.3", "Change the playback speed", tools, { key (K::numberPad3) },
             Enable::speedChange, none),
        row (ID::setSpeed20, "Set speed = 0.2", "Change the playback speed", tools, { key (K::numberPad2) },
             Enable::speedChange, none),
        row (ID::setSpeed10, "Set speed = 0.1", "Change the playback speed", tools, { key (K::numberPad1) },
             Enable::speedChange, none),
        row (ID::speedUp1Bpm, "Increment speed by 1 bpm", "Increase speed by 1 bpm", tools, {}, Enable::speedChange,
             none),
        row (ID::speedUp5Bpm, "Increment speed by 5 bpm", "Increase speed by 5 bpm", tools, {}, Enable::speedChange,
             none),
        row (ID::speedDown1Bpm, "Decrement speed by 1 bpm", "Decrease speed by 1 bpm", tools, {}, Enable::speedChange,
             none),
        row (ID::speedDown5Bpm, "Decrement speed by 5 bpm", "Decrease speed by 5 bpm", tools, {}, Enable::speedChange,
             none),

        // The analysis command set, answered by the application.
        row (ID::rerunAllAlgorithms, "Re-run all algorithms", "", analyzers, {}, Enable::allAnalysesIdle, none),
        row (ID::reanalyseSections, "Re-Analyze Sections", "", analyzers, {}, Enable::sectionsIdle, none),
        row (ID::reanalyseBeats, "Re-Analyze beats", "", analyzers, {}, Enable::beatsIdle, none),
        row (ID::reanalyseChords, "Re-Analyze Chords", "", analyzers, {}, Enable::chordsIdle, none),
        row (ID::reanalyseKey, "Re-Analyze Key", "", analyzers, {}, Enable::keyIdle, none),
        row (ID::editBarTimes, "Edit bar times", "Enter bar edit mode where individual bar lines may be repositioned",
             analyzers, {}, Enable::beatsIdle, none),
        row (ID::editAsFixedBpm, "Edit as fixed bpm",
             "Enter mode where all bars can be interactively modified to a designated length", analyzers, {},
             Enable::beatsIdle, none),
        row (ID::toggleStemActivation, "Toggle Stem activation", "", tools, {}, Enable::song, none),
        row (ID::generateStems, "Generate Stems", "", analyzers, {}, Enable::song, none),
        row (ID::saveStems, "Save Stems", "", analyzers, {}, Enable::song, none),
        row (ID::openStemsFolder, "Open Folder Containing Stems", "", analyzers, {}, Enable::song, none),

        // The grid edits of the Bars menu, answered by the application.
        row (ID::halveBpm, "Halve BPM", "Cut in half the current bpm rate", analyzers, {}, Enable::halveBpm, none),
        row (ID::doubleBpm, "Double BPM", "Double the current bpm rate", analyzers, {}, Enable::doubleBpm, none),
        row (ID::shiftBeatsLeft, "Shift Beats Left", "Bump the calculated beats one beat to the left (earlier in time)",
             analyzers, {}, Enable::shiftBeatsLeft, none),
        row (ID::shiftBeatsRight, "Shift Beats Right",
             "Bump the calculated beats one beat to the right (later in time)", analyzers, {}, Enable::shiftBeatsRight,
             none),
        row (ID::modifyBarsInLoop, "Modify bars in loop region",
             "Display the dialog to change the number of bars in a loop region", analyzers, {},
             Enable::modifyBarsInLoop, none),

        // Playlist
        row (ID::playPreviousSong, "Play previous song", "Play the previous song in the playlist", playlist, {},
             Enable::playlistPrevious, none),
        row (ID::playNextSong, "Play next song", "Play the next song in the playlist", playlist, {},
             Enable::playlistNext, none),
        row (ID::toggleRandomPlay, "Toggle Random Play", "Randomly play songs in the playlist", playlist, {},
             Enable::workArea, flag (IDs::PLRandomize)),
        row (ID::playFromTop, "Play from top", "Play the playlist from the top", playlist, {}, Enable::playlistSongs,
             none),
        row (ID::showPlaylist, "Show playlist", "Show the playlist in the side panel", playlist, {}, Enable::workArea,
             none),
        row (ID::toggleAutoAdvance, "Toggle Auto Advance",
             "Automatically play the next song when playlist playback reaches the end", playlist, {}, Enable::workArea,
             flag (IDs::PLAutoAdvance)),

        // The application's own commands: only the karaoke row is translated.
        row (ID::openMediaFile, "Open audio/video file...", "Open an audio or video file for analysis", general, {},
             Enable::always, none, false),
        row (ID::openSongFile, "Open song file...", "Open a song file", general, { ctrl ('O') }, Enable::always, none,
             false),
        row (ID::karaokeWindow, "Karaoke Lyrics Window", "Toggle showing the karaoke lyrics windows", view,
             { alt ('K') }, Enable::always, tick (Kind::karaokeOpen), true),
        row (ID::keyboardHelp, "Show keyboard help", "", general, {}, Enable::always, none, false),
        row (ID::documentation, "Documentation", "", general, {}, Enable::always, none, false),
        row (ID::videoTutorials, "Video tutorials", "", general, {}, Enable::always, none, false),
        row (ID::checkForNewVersion, "Check for new version", "", general, {}, Enable::always, none, false),
        row (ID::about, "About Lyrevale Pro", "", general, {}, Enable::always, none, false),
        row (ID::audioSettings, "Change the audio device settings", "", general, {}, Enable::always, none, false),
        row (ID::settings, "Settings...", "Show the application settings dialog", general, { ctrlShift ('S') },
             Enable::always, none, false),
        row (ID::externalConnections, "External Connections...", "Show the external connections editor", editing,
             { alt ('D') }, Enable::always, none, false),
        row (ID::clearRecentFiles, "Clear Recent Files", "Clears all recent files from the menu", general, {},
             Enable::recentFiles, none, false),
        row (ID::toggleMetronome, "Toggle Metronome", "Toggle whether the metronome plays", tools, { key ('M') },
             Enable::grid, flag (IDs::MetronomeEnabled), false),
        row (ID::toggleCountIn, "Toggle Count-in", "Toggle whether a count-in timer is displayed when played", tools,
             { key ('K') }, Enable::grid, flag (IDs::CountIn), false),
        row (ID::metronomeOptions, "Metronome Options...", "Edit metronome options", tools, {}, Enable::grid, none,
             false),
        row (ID::metronomeOnPlay, "Enable Metronome on play", "Enable metronome when playing", tools, {}, Enable::grid,
             flag (IDs::MetronomeAutoOnPlay), false),
        row (ID::togglePhraseTrainer, "Toggle Phrase Trainer",
             "Toggle whether the Phrase Trainer is enabled (Note: a Loop must be active before Trainer can be enabled)",
             tools, {}, Enable::looping, none, false),
        row (ID::toggleKeyTrainer, "Toggle Key Trainer",
             "Toggle whether the Key Trainer is enabled (Note: a Loop must be active before Trainer can be enabled)",
             tools, {}, Enable::looping, none, false),
        row (ID::phraseTrainerPreviousTempo, "Phrase Trainer Previous Tempo",
             "Phrase Trainer: Go to the previous Tempo", tools, {}, Enable::phraseTrainerLooping, none, false),
        row (ID::phraseTrainerNextTempo, "Phrase Trainer Next Tempo", "Phrase Trainer: Go to the next Tempo", tools, {},
             Enable::phraseTrainerLooping, none, false),
        row (ID::keyTrainerPreviousKey, "Key Trainer Previous Key", "Key Trainer: Go to the previous Key", tools, {},
             Enable::keyTrainerLooping, none, false),
        row (ID::keyTrainerNextKey, "Key Trainer Next Key", "Key Trainer: Go to the next Key", tools, {},
             Enable::keyTrainerLooping, none, false),
        row (ID::window1200x768, "Set Window 1200x768", "", view, {}, Enable::always, none, false),
        row (ID::window1920x1080, "Set Window 1920x1080", "", view, {}, Enable::always, none, false),
        row (ID::window1366x768, "Set Window 1366x768", "", view, {}, Enable::always, none, false),
        row (ID::window1280x720, "Set Window 1280x720", "", view, {}, Enable::always, none, false),
    };

    // Adds one row per zoom level, with consecutive IDs. For i = 3 the ID is firstSongSheetZoom +
    // 3 and the tick value is 90, so that command is ticked while 90 is the level nearest to the
    // current zoom. The IDs from firstSongSheetZoom up to the array's size minus one have to be
    // kept free of other commands. The rows share one name and description, and the percentage is
    // carried by the tick value alone. They are enabled only while the song sheet is the main
    // viewer.
    for (size_t i = 0; i < songSheetZoomLevels.size(); ++i)
        rows.push_back (row (ID::firstSongSheetZoom + (juce::CommandID) i, "Set Song Sheet Zoom",
                             "Zoom in/out in the Song Sheet viewer", view, {}, Enable::songSheetShown,
                             tick (Kind::songSheetZoom, songSheetZoomLevels[i])));

    return rows;
}

// Gives access to the rows by ID and is the one place that calls makeRows(). The table is built on
// the first call and is constant from then on, so later calls cost no more than a check and a
// reference. Nothing may depend on the order of the map, since an unordered map promises none; the
// ID lists further down carry the order.
const std::unordered_map<juce::CommandID, CommandRow>& getRowsById()
{
    // The lambda runs once, when control first reaches this line, and C++ guarantees that this
    // holds even if several threads arrive together. Filling a local map inside it lets the
    // finished table be const.
    static const auto rows = []
    {
        std::unordered_map<juce::CommandID, CommandRow> map;
        // The loop keeps the temporary vector alive until its end. The rows are taken by non-const
        // reference so that they can be moved out of it instead of copied with their key lists.
        for (auto& row : makeRows())
        {
            // Two rows with the same ID are a mistake in the table, and debug builds stop here.
            // The check also catches a command whose ID falls into the range of the generated zoom
            // rows. In release builds the assertion does nothing, and emplace then keeps the
            // earlier row and drops the later one.
            jassert (map.find (row.id) == map.end());
            // The ID is both the map's key and a member of the row. The move takes over the row's
            // key list but leaves the integer ID unchanged, so reading it in the same call is
            // fine.
            map.emplace (row.id, std::move (row));
        }
        return map;
    }();

    return rows;
}
} // namespace CommandTableDetail

//==============================================================================
const CommandRow* CommandTable::findRow (juce::CommandID id)
{
    // Holding the map by reference matters: a copy would be destroyed on return, and the pointer
    // handed out below would refer into it.
    const auto& rows = CommandTableDetail::getRowsById();
    const auto found = rows.find (id);
    // The returned pointer stays valid as long as the table does, because the map is not changed
    // after it has been built. Callers do not own the row and must not delete it. Null means that
    // no row has this ID, which is an ordinary answer and not an error, so callers have to test
    // for it.
    return found != rows.end() ? &found->second : nullptr;
}

// The commands offered by the main component, in the order in which it lists them. The list is
// independent of the rows: an ID here without a row makes fillCommandInfo() return false, and a
// row whose ID is in none of the three lists is not offered by any target through them.
const std::vector<juce::CommandID>& CommandTable::getMainComponentCommands()
{
    // The IDs are written as numbers here, while the other two lists use the names from
    // CommandIDs. Changing a constant in CommandIDs therefore does not change this list, and the
    // number has to be updated by hand to keep the command reachable.
    static const std::vector<juce::CommandID> ids {
        0x300030, 0x301909, 0x300034, 0x300031, 0x300036, 0x300035, 0x300042, 0x300041, 0x300040, 0x300039, 0x300038,
        0x300045, 0x300046, 0x300047, 0x300048, 0x300043, 0x300044, 0x301905, 0x301906, 0x301907, 0x301908, 0x301914,
        0x301915, 0x301916, 0x301917, 0x301924, 0x301925, 0x301920, 0x301921, 0x301918, 0x301919, 0x30191c, 0x30191d,
        0x30190a, 0x30190b, 0x30190c, 0x30190d, 0x301922, 0x301923, 0x30191e, 0x30191f, 0x30190e, 0x30190f, 0x301912,
        0x301913, 0x300059, 0x300110, 0x300050, 0x301904, 0x301800, 0x301801, 0x301802, 0x301803, 0x300054, 0x300055,
        0x300056, 0x300057, 0x300058, 0x300071, 0x300072, 0x300073, 0x300074, 0x300075, 0x300076, 0x300078, 0x300077,
        0x200004, 0x200005, 0x200006, 0x301500, 0x200007, 0x200008, 0x200012, 0x200009, 0x20000a, 0x20001a, 0x20000b,
        0x200014, 0x200015, 0x200016, 0x20001b, 0x20001d, 0x200017, 0x200018, 0x20001c, 0x200021, 0x200100, 0x200101,
        0x200102, 0x200103, 0x200110, 0x200111, 0x200112, 0x200113, 0x200114, 0x200115, 0x200116, 0x200117, 0x200118,
        0x200119, 0x20001e, 0x20001f, 0x200020, 0x301300, 0x301301, 0x301302, 0x301303, 0x301400, 0x301401, 0x301405,
        0x301406, 0x301407, 0x301408, 0x301409, 0x30140a, 0x30140b, 0x30140c, 0x301900, 0x301901, 0x301902, 0x301903,
        0x301926, 0x301927, 0x301928, 0x301929, 0x30192a, 0x30192b, 0x30192c, 0x30192d, 0x302100, 0x302101, 0x302102,
        0x302103, 0x305026, 0x305027, 0x305029, 0x30502a, 0x306003, 0x306000, 0x306001, 0x306002, 0x306005, 0x306004,
        0x100020, 0x100023, 0x100024, 0x100025, 0x100021, 0x100022, 0x100030, 0x100031, 0x100032, 0x100050, 0x100051,
        0x100052, 0x1008,   0x1009,   0x1003,   0x1004,   0x1005
    };

    // Returning a reference to the static vector avoids a copy. A caller that wants to extend the
    // list has to copy it first.
    return ids;
}

// The few commands the main window answers itself. Save and Save Copy To need an open document,
// and Show Video Window also needs a video song with a video controller, as their rows state.
// Being listed here does not enable a command; it only makes the window a target for it.
const std::vector<juce::CommandID>& CommandTable::getMainWindowCommands()
{
    static const std::vector<juce::CommandID> ids { CommandIDs::save, CommandIDs::saveCopyTo,
                                                    CommandIDs::showVideoWindow };
    return ids;
}

// The commands answered by the application object. The first part, up to the window sizes, matches
// the group of the application's own rows, which are untranslated except for the karaoke window.
// The second part holds the analysis, grid edit and stem commands, whose rows are translated.
// Moving a command to another target means moving its ID between the lists; its row can stay as it
// is.
const std::vector<juce::CommandID>& CommandTable::getApplicationCommands()
{
    using ID = CommandIDs;
    // The entries are copied from the CommandIDs constants on the first call, so a renumbered
    // constant is picked up here without an edit.
    static const std::vector<juce::CommandID> ids { ID::openMediaFile,
                                                    ID::openSongFile,
                                                    ID::karaokeWindow,
                                                    ID::keyboardHelp,
                                                    ID::documentation,
                                                    ID::videoTutorials,
                                                    ID::checkForNewVersion,
                                                    ID::about,
                                                    ID::audioSettings,
                                                    ID::settings,
                                                    ID::externalConnections,
                                                    ID::clearRecentFiles,
                                                    ID::toggleMetronome,
                                                    ID::toggleCountIn,
                                                    ID::metronomeOptions,
                                                    ID::metronomeOnPlay,
                                                    ID::togglePhraseTrainer,
                                                    ID::toggleKeyTrainer,
                                                    ID::phraseTrainerPreviousTempo,
                                                    ID::phraseTrainerNextTempo,
                                                    ID::keyTrainerPreviousKey,
                                                    ID::keyTrainerNextKey,
                                                    ID::window1200x768,
                                                    ID::window1920x1080,
                                                    ID::window1366x768,
                                                    ID::window1280x720,
                                                    ID::rerunAllAlgorithms,
                                                    ID::reanalyseSections,
                                                    ID::reanalyseBeats,
                                                    ID::reanalyseChords,
                                                    ID::reanalyseKey,
                                                    ID::halveBpm,
                                                    ID::doubleBpm,
                                                    ID::shiftBeatsLeft,
                                                    ID::shiftBeatsRight,
                                                    ID::editBarTimes,
                                                    ID::editAsFixedBpm,
                                                    ID::modifyBarsInLoop,
                                                    ID::toggleStemActivation,
                                                    ID::generateStems,
                                                    ID::saveStems,
                                                    ID::openStemsFolder };
    return ids;
}

// Fills info for one command from its row and the given state. It returns false, with info
// untouched, when the ID has no row, so a target can go on to handle the command in another way.
// True means that the row was found and says nothing about whether the command is enabled. Default
// keys are added to those already in info, so pass a fresh object for each call. The state is only
// read; the caller decides how recent it is and whether the count-in lock applies to its commands.
bool CommandTable::fillCommandInfo (juce::CommandID id, const CommandState& state, bool lockDuringCountIn,
                                    juce::ApplicationCommandInfo& info)
{
    const auto* row = findRow (id);

    // This test has to come before the texts are built, since everything below reads the row.
    if (row == nullptr)
        return false;

    // The translation is looked up on each call and not stored in the table, so a change of
    // language shows the next time the information is requested. The row's English text is the
    // lookup key, which means that editing a name or description also requires editing its entry
    // in the translations. Text without an entry comes back unchanged. Keep the literals to plain
    // ASCII, as juce::String expects from a const char pointer.
    auto text = [row] (const char* s) { return row->translated ? juce::translate (s) : juce::String (s); };
    auto name = text (row->name);

    // The two names end in a space so that the description can follow directly: "Undo " and a
    // description of "Move marker" give "Undo Move marker". The space is part of the translation
    // key, and a translation has to keep it for the words to stay apart. The description itself
    // comes from the undo manager and is not translated here. The appended text goes into the
    // local string, so the shared row does not change. With nothing to undo the name is used
    // alone.
    if (id == CommandIDs::undo)
        name << state.undoDescription;
    else if (id == CommandIDs::redo)
        name << state.redoDescription;

    // The final 0 resets the command flags, which include the bits for disabled and ticked.
    // setInfo() therefore has to run before setActive() and setTicked() below; in the opposite
    // order it would wipe out both results and leave the command enabled and unticked.
    info.setInfo (name, text (row->description), row->category, 0);

    // A command may have several default keys, and they are all added: Set speed = 0.5 gets both 3
    // and number pad 5. A row with an empty key list adds nothing. Only the key code and the
    // modifiers are handed over, which loses nothing because key() leaves the text character at 0.
    for (const auto& keyPress : row->defaultKeys)
        info.addDefaultKeypress (keyPress.getKeyCode(), keyPress.getModifiers());

    // The lock needs both parts: a caller that asks for it and a count-in in progress. Toggle Loop
    // with a song loaded is active when only one of them is true and inactive when both are. The
    // lock can switch a command off but does not switch one on, since the row's rule has to hold
    // as well.
    info.setActive (state.isEnabled (row->enable) && !(lockDuringCountIn && state.countInRunning));
    // The tick is set without regard to the rule or the lock, so a setting keeps showing its value
    // while its command is disabled.
    info.setTicked (state.isTicked (row->tick));
    return true;
}

// Turns the ID of a song sheet zoom command back into its percentage, the reverse of the loop that
// creates those rows. With the current array, firstSongSheetZoom gives 150 and firstSongSheetZoom
// + 4 gives 80. Other IDs give 0, which is not one of the levels, so a caller can use the result
// both to recognise a zoom command and to learn its zoom. The result is a percentage, while
// CommandState::songSheetZoom is a factor.
int CommandTable::getSongSheetZoomPercent (juce::CommandID id)
{
    // For an ID below the first zoom command the difference is negative, and the range check below
    // rejects it before it can be used as an index.
    const auto index = id - CommandIDs::firstSongSheetZoom;
    // The size is cast to int so that the comparison is made between signed values. The index is
    // converted to size_t only after it is known to lie from 0 to 11.
    return juce::isPositiveAndBelow (index, (int) CommandTableDetail::songSheetZoomLevels.size())
               ? CommandTableDetail::songSheetZoomLevels[(size_t) index]
               : 0;
}

// Maps any zoom factor to one of the levels, so that exactly one zoom command is ticked even when
// the zoom was set to a value between them. A factor of 0.47 becomes 47, which is 3 from 50 and 7
// from 40, and gives 50. Factors beyond the ends give the end levels: 2.0 gives 150 and 0.0 gives
// 10. The function works on its argument alone and does not change the zoom.
int CommandTable::getNearestSongSheetZoom (double zoomFactor)
{
    // Rounding is needed because a factor such as 0.29 has no exact binary form: multiplied by 100
    // it comes out just under 29, and a plain cast would cut it to 28.
    const auto percent = (int) std::lround (zoomFactor * 100.0);
    const auto& levels = CommandTableDetail::songSheetZoomLevels;

    // Levels run from large to small, so the first of two equally near levels is the larger one.
    auto best = levels.front();
    // The strict comparison makes a later level win only when it is really nearer, which the tie
    // rule above depends on. For 110 percent the search starts at 150, a distance of 40, then
    // takes 120 at a distance of 10. 100 is also 10 away and does not replace it, so the result is
    // 120. With <= instead, the smaller level would win. The first pass compares the front level
    // with itself and changes nothing.
    for (const auto level : levels)
        if (std::abs (level - percent) < std::abs (best - percent))
            best = level;

    return best;
}
