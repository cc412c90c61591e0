#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What the piano bar needs of the chord lane and of the chord symbols: the chord marker at a
    time, its label and start, the lane's transposition, and the MIDI notes that voice a chord
    label. The chord lane provides it; without one the piano bar follows no chords and plays none.

    The piano bar asks it on the message thread, and during an audio export (while the piano bar's
    sound is detached from the device) on the export thread.
*/
class PianoBarChordSource
{
public:
    virtual ~PianoBarChordSource() = default;

    /** The index of the chord marker at the time (seconds), searching from `hintIndex`; -1 when none. */
    virtual int indexOfMarkerAtTime (double time, int hintIndex) = 0;

    /** The label and start time (seconds) of a marker; false when there is no marker at the index. */
    virtual bool getChordMarker (int index, juce::String& label, double& startTime) = 0;

    /** The lane's chord transposition in semitones. */
    virtual int getTransposition() = 0;

    /** Replaces `notes` with the MIDI notes of the chord's voicing, bass first; none for "N", "%"
        and labels without a readable root.
    */
    virtual void getChordNotes (const juce::String& label, std::vector<int>& notes) = 0;
};
