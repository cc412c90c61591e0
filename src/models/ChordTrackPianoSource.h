#pragma once

#include "models/ChordsDataModel.h"
#include "models/PianoBarChordSource.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <vector>

/** The song's chord track as the on-screen piano reads it: the chord at a time, its label and
    start, the chord model's total transposition and the notes that voice a label.

    The piano bar asks during playback on the message thread and during an audio export on the
    export thread, so the chords are kept as an immutable list that is replaced whole (on the
    message thread) whenever the chord track or its markers change; the look-ups read that list
    and an atomic transposition and never touch a tree.
*/
class ChordTrackPianoSource : public PianoBarChordSource,
                              private ChordsDataModel::Listener,
                              private juce::ValueTree::Listener
{
public:
    /** One chord of the track, in seconds. */
    struct Chord
    {
        double start = 0.0;
        double end = 0.0;
        juce::String label;
    };

    /** Follows the chord model (not owned; it must outlive this object). */
    explicit ChordTrackPianoSource (ChordsDataModel& chordsModel);
    ~ChordTrackPianoSource() override;

    /** The chords as the look-ups see them now, in time order. Any thread. */
    std::shared_ptr<const std::vector<Chord>> getChords() const { return chords.load(); }

    // PianoBarChordSource; any thread.
    int indexOfMarkerAtTime (double time, int hintIndex) override;
    bool getChordMarker (int index, juce::String& label, double& startTime) override;
    int getTransposition() override { return transposition.load(); }
    void getChordNotes (const juce::String& label, std::vector<int>& notes) override;

private:
    void followTrack (juce::ValueTree track);
    void rebuild();

    // ChordsDataModel::Listener
    void chordsChanged (juce::ValueTree& track, juce::UndoManager*) override;
    void keyChanged (const juce::String&, int, const juce::String&) override;
    void transposeChanged (int, int, int, bool) override;

    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { rebuild(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { rebuild(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { rebuild(); }

    ChordsDataModel& model;
    juce::ValueTree track;
    std::atomic<std::shared_ptr<const std::vector<Chord>>> chords;
    std::atomic<int> transposition { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordTrackPianoSource)
};
