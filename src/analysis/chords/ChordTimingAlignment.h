#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class BeatsDataModel;

/** One chord marker during a tidy-up of chord timings. */
struct ChordTimingEntry
{
    /** The chord marker; its "startTime" holds the start in seconds. */
    juce::ValueTree marker;

    /** Current start time in seconds. */
    double time = 0.0;

    /** Start time before the tidy-up. */
    double initialTime = 0.0;

    /** Bar of the grid position the chord was put on; -1 until set. */
    int bar = -1;

    /** Beat of that position within its bar, counted from 0 (0 = downbeat); -1 until set. */
    int beat = -1;
};

/** Undo name of the chord track's "Tidy up timings" command. */
inline constexpr const char* tidyUpTimingsName = "Tidy up timings";

/** Moves chord markers onto beats of the song's grid, keeps consecutive chords at least a step
    apart, pulls chords that the snap left one beat before or after a bar line onto the downbeat,
    and leaves the start times strictly increasing. Every change of a marker's "startTime" goes
    through the undo manager (which may be null). The entries must be in time order; they are
    updated with the new times and grid positions. Nothing happens for an empty list, nor on a
    song whose grid has no bars at all (the snap would pile every chord up at the start).

    minimumSpacing (seconds) is the least distance the caller wants between two chords, usually
    what a few pixels of the chord lane span. Message thread only.
*/
void alignChordsToBeats (std::vector<ChordTimingEntry>& chords, double minimumSpacing, juce::UndoManager* undoManager,
                         const BeatsDataModel& beats);

/** The downbeat pass of alignChordsToBeats for a target beat (counted from 0): in every bar that
    the chords span, a chord on the target beat stays, else the chord that the snap moved to the
    beat after it (later than it was) or to the beat before it (earlier than it was) is put on it.
*/
void attractChordsToDownbeats (std::vector<ChordTimingEntry>& chords, int targetBeat, juce::UndoManager* undoManager,
                               const BeatsDataModel& beats, double minimumSpacing);

/** What the downbeat pass finds for one bar among the chords from `first` on. */
struct ChordCandidates
{
    using Iterator = std::vector<ChordTimingEntry>::iterator;

    /** Where the scan of the next bar starts: the first chord past the bar's next beat, or the
        scan's own start when the chords ran out. */
    Iterator stop;

    /** The last chord on the previous bar's beat before the bar line, on the bar line exactly, and
        on the bar's beat after it; `last` when there is none. */
    Iterator previousBeat, onBarStart, nextBeat;
};

/** The candidate scan of the downbeat pass over [first, last) for bar `bar` that starts at
    barStart; previousBeat is a beat of bar - 1 and nextBeat one of the bar itself.
*/
ChordCandidates findChordCandidates (ChordCandidates::Iterator first, ChordCandidates::Iterator last, int previousBeat,
                                     int nextBeat, int bar, double barStart);

/** The step that separates two chords that would start together near a time: half the beat
    period there, but at least minimumSpacing (also the result where the grid has no bar).
*/
double minimumChordStep (const BeatsDataModel& beats, double time, double minimumSpacing);

/** The chord markers of a chord track ("Marker" children) as tidy-up entries, in time order. */
std::vector<ChordTimingEntry> makeChordTimingEntries (const juce::ValueTree& chordTrack);

/** The "Tidy up timings" command on a whole chord track: every chord aligned as alignChordsToBeats
    does, as one undo step of that name.
*/
void tidyUpChordTimings (const juce::ValueTree& chordTrack, double minimumSpacing, juce::UndoManager& undoManager,
                         const BeatsDataModel& beats);
