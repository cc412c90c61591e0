#pragma once

#include "transcription/NoteGroupMidiExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PitchDataModel;
class SongSheetDataModel;
class UserDialogs;

/** The pitch model's MIDI export as the "Save MIDI" and "Drag MIDI" of the MIDI export panel run
    it: the song's meta data from the song sheet, the range of the chosen region, the target asked
    for when none is given, and the file that a drag hands out. Message thread only.
*/
namespace PitchMidiExport
{
/** What an export reads beside the pitch model; defaultServices() fills the parts left empty from
    the running application (the song sheet, the view area, the transport, the user dialogs).
*/
struct Services
{
    UserDialogs* dialogs = nullptr;
    std::function<MidiExportSongData()> songData;
    std::function<double()> songLength;
    std::function<juce::Range<double>()> visibleRange;

    /** The loop the user chose; empty while no loop is active. */
    std::function<juce::Range<double>()> activeLoop;

    /** The per-user folder of the files handed out by drags. */
    std::function<juce::File()> dragFolder;

    /** The folder the save dialog opens in: the one the last MIDI file was saved to. */
    std::function<juce::File()> saveFolder;

    /** Keeps the folder of a file the user chose, for the next save. */
    std::function<void (const juce::File&)> rememberSaveFolder;

    /** The path of the song's audio file, whose name begins the suggested file name. */
    std::function<juce::String()> songAudioFile;
};

Services withDefaults (Services services);

/** The meta data of an export from the song sheet's records: the tempo of every bar, the time
    signatures, bar starts, chords, sections, lyric and note lines and the key.
*/
MidiExportSongData songDataFrom (const SongSheetDataModel& sheet);

/** The time range of a region: 0 the whole song, 1 the visible range, 2 the loop. */
juce::Range<double> regionRange (int region, double songLength, juce::Range<double> visible,
                                 juce::Range<double> loop);

/** Whether the export may run: a "Loop" region needs an active loop, else the user is told
    "No Loop is active" and false comes back.
*/
bool checkLoop (const PitchDataModel& model, const Services& services);

/** Writes the export of the group (empty: no note track) with or without meta data over the
    model's region. An empty file asks the user for one first. Asking for meta data without any
    option chosen says so and writes nothing; a failed write says so. True when the file was written.
*/
bool exportMidiFile (PitchDataModel& model, juce::File file, bool withMetaData, const juce::String& groupName,
                     const Services& services);

/** Writes the export into a new file of its own in the drag folder (made with an exclusive create
    under a name no other file has) and returns it; nothing when the loop check fails, the folder or
    the file cannot be made, or nothing was written (the new file is removed again). Of the earlier
    drag files in the folder the three newest stay (a drop target may still be reading them); the
    others are removed.
*/
juce::File writeDragFile (PitchDataModel& model, bool withMetaData, const juce::String& groupName,
                          const Services& services);
} // namespace PitchMidiExport
