#pragma once

#include "transcription/NoteEventList.h"

#include <juce_core/juce_core.h>

/** Reads a standard MIDI file into a new, refreshed note list: one note per note-on of every
    track, from its time to the time of its matching note-off, velocity / 127. A note-on that is
    never released lasts to the end of its track.

    With detectDrums, a file whose every note-on is on MIDI channel 10 counts as drums: each hit
    lasts at least a sixteenth note at the tempo in force where it starts (0.125 s at 120 BPM).

    Returns an empty pointer when the file is no regular file (a pipe is not opened), cannot be
    opened or is not a standard MIDI file.
*/
NoteEventList::Ptr loadNoteEventListFromMidiFile (const juce::File& file, bool detectDrums);
