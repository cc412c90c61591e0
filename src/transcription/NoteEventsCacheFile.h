#pragma once

#include "transcription/AAudioToPitch.h"

#include <juce_core/juce_core.h>

// The ".notes" cache of a note group: the "anot" record with the visible and hidden note lists, the
// amplitude threshold and the drum flag. Version 3 is written; versions 1 to 3 are read:
//   1: ':', visible list, then optionally the hidden list and, only with it, the threshold
//   2: ':', visible list, hidden list, threshold, drum flag
//   3: drum flag, ':', visible list, then optionally the hidden list and, only with it, the threshold
// A list is the byte '9', an int64 count and 17 bytes per event (start and end time, the pitch's
// low byte, velocity, onset probability). Frames, pitch bends and edit flags are not kept.
// Failures go to the JUCE logger. The lists written are read without their lock: the caller owns
// them or holds their locks.

/** Writes version 3 through a temporary file that replaces the old file when complete, after
    creating a missing parent folder; false (logged) when that fails.
*/
bool WriteAllNoteEventsToFile (const juce::File& file, const AAudioToPitch::OutputResults& results);

/** ':', both lists and the threshold, as the file holds them after its header. */
bool writeAllNoteEvents (juce::OutputStream& stream, const AAudioToPitch::OutputResults& results);

/** One list; an absent list is written with count 0. */
bool writeNoteEventList (juce::OutputStream& stream, const NoteEventList* list);

/** Reads a note cache into the results, which change only when the whole record was read.

    False without a message for another tag, a short header or a version outside 1..3
    (newerVersion, when given, tells whether the file came from a later format); false with a
    logged line for a file that cannot be opened or that is cut short or corrupt. In versions 1
    and 3 only the record up to the visible notes must be whole: a hidden list (with the threshold
    after it) that is missing, cut short or damaged reads as no hidden notes, and the results'
    threshold stays. The lists read are new objects, in file order: the caller sorts them
    (NoteEventList::refreshSnapshot).
*/
bool readNoteEventsFile (const juce::File& file, AAudioToPitch::OutputResults& results, bool* newerVersion = nullptr);

/** Reads the part from the ':' on for the given version into the results (changed only on success). */
bool ReadAllNoteEvents (juce::InputStream& stream, AAudioToPitch::OutputResults& results, int version);

/** Appends one list's events to the list; nothing is appended when the list is cut short, its
    count does not fit in the stream or a note's start or end is not a finite number ("Error:
    readNoteEvents invalid note data." is logged).
*/
bool readNoteEvents (juce::InputStream& stream, NoteEventList& list);
