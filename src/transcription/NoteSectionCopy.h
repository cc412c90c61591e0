#pragma once

#include "transcription/NoteEventList.h"

#include <vector>

/** Copying the notes of one song section into another: the notes are carried bar by bar onto the
    target's beat grid, so a section of another tempo gets the same musical positions. The note
    editor's section commands and the section lanes' menus run their copies and pastes through these
    functions; the edits themselves (undoable removals and additions) are the caller's.
*/
namespace NoteSections
{
/** A time range in song seconds. */
struct TimeRange
{
    double start = 0.0, end = 0.0;
};

/** The bars of a beat grid: the time of every beat, the index of each bar's first beat among them
    (ascending), and whether the beats are the song's exact grid (positions then carry over in beats
    rather than in seconds).
*/
struct BarGrid
{
    std::vector<double> beatTimes;
    std::vector<int> barFirstBeats;
    bool exact = false;

    /** The bar that holds the time (from its first beat to the next bar's), -1 outside every bar. */
    int barAt (double time) const;

    /** Start and end of a bar; the end is the next bar's first beat. */
    double barStart (int bar) const;
    double barEnd (int bar) const;
};

/** Where a time of the source range falls in the destination range: in the same bar and position of
    the bar (counted from the ranges' starts), else linearly. The range ends map onto each other.
*/
double mapTimeBetweenRanges (const BarGrid& grid, double x, TimeRange source, TimeRange destination);

/** The notes of a range, in the list's own time base (song time = note time + timeOffset). Melodic
    notes that overlap the range are cut to it and kept when longer than snapTolerance; drum hits are
    taken when they start in it. The caller holds the list's lock or owns the list.
*/
std::vector<NoteEvent> copyNotesInRange (const NoteEventList& list, double timeOffset, TimeRange range, bool drums,
                                         double snapTolerance);

/** What a paste into a range changes: the notes to remove (those in the range) and the notes to add. */
struct PastePlan
{
    std::vector<NoteEvent*> toRemove;
    std::vector<NoteEvent> toAdd;
};

/** The paste of clipboard notes into the target range. With `copiedRange` (the notes came from a
    section of the same kind) each note is carried bar by bar from that range; otherwise the notes
    are shifted so that the first one lands on the target's start. Melodic notes are cut to the
    target and dropped when not longer than snapTolerance; drum hits keep their length and are
    dropped unless they start in the target. The caller holds the list's lock or owns the list.
*/
PastePlan planPaste (const NoteEventList& list, const std::vector<NoteEvent>& clipboard, double timeOffset,
                     TimeRange target, const TimeRange* copiedRange, const BarGrid& grid, bool drums,
                     double snapTolerance);
/** A section marker as the lanes hold it: its label and range. */
struct NamedRange
{
    juce::String label;
    TimeRange range;
};

/** The ranges a copy to every section of the label goes to, in lane order: those labelled exactly
    so (case counts) whose range differs from the source's by 0.0001 s or more at either end.
*/
std::vector<TimeRange> rangesNamedLike (const std::vector<NamedRange>& sections, const juce::String& label,
                                        TimeRange source);
} // namespace NoteSections
