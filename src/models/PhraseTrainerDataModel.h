#pragma once

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

class DspDataModel;
class TransportModel;

/** The phrase trainer: a looped passage plays again and again while its tempo rises step by step,
    each tempo a set number of passes, from a start to an end tempo (quarter-note BPM).

    Holds the trainer's per-song settings in its own "Trainers" tree (copied into and out of songs),
    the target tempo of the current step and the pass counter, and turns the target tempo into the
    DSP model's playback speed (target tempo / the song's average tempo). The transport's
    "LooperCurrentLoop" counts the steps taken since the start tempo. The practice controller
    switches it, calls advanceOnLoop at every loop repeat and stops playback when it is done.

    A song without a tempo (average 0) neither limits the tempos nor sets a speed. The application
    owns one instance, registered as "PhraseTrainer". Message thread only.
*/
class PhraseTrainerDataModel : public juce::ValueTree::Listener, public BeatsDataModel::Listener
{
public:
    static constexpr const char* storeName = "PhraseTrainer";

    /** Observers of the trainer; every callback has an empty default body. */
    struct Listener
    {
        virtual ~Listener() = default;

        virtual void phraseTrainerEnabledChanged (bool enabled) {}

        /** Every property change outside loadState, and every property at the end of loadState. */
        virtual void phraseTrainerPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) {}

        /** The practice controller handled a loop repeat or restarted the trainer. */
        virtual void phraseTrainerStepChanged() {}

        virtual void phraseTrainerRestored (PhraseTrainerDataModel& model) {}
    };

    explicit PhraseTrainerDataModel (juce::ValueTree stateTree = juce::ValueTree (IDs::Trainers));
    ~PhraseTrainerDataModel() override;

    /** Finds "Transport", "Dsp" and "Bars" (the store's error when one is missing), follows the
        beats model's average tempo. Once, after every model is registered.
    */
    void connectModels();

    /** Takes a song's "Trainers" child (an invalid tree reads as the defaults): the values clamped
        to their ranges, the tempos to twice the song's average, the counters reset. The playback
        speed is left alone.
    */
    void loadState (const juce::ValueTree& songTrainers);

    /** On: remembers the playback speed and resets the counters to the start tempo (the practice
        controller then restarts). Off: puts the remembered speed back.
    */
    void setEnabled (bool on);

    /** Back to the start tempo, pass 1, step 0, and its speed applied. */
    void restart();

    /** Values of 1 and above are held to twice the song's average tempo, lower ones become 1; the
        start becomes the smaller, the end the larger of the new start and the end.
    */
    void setStartAndEndBpm (float start, float end);

    /** Limited as by setStartAndEndBpm, then to at most the end tempo. */
    void setStartBpm (float start);

    /** Limited as by setStartAndEndBpm, then to at least the start tempo. */
    void setEndBpm (float end);

    void setIncBpm (float increment);

    /** Passes per tempo (0: the tempo rises only on request); the pass counter is held to it. */
    void setNumRepeats (int numRepeats);

    /** The number of tempos from start to end (1 when they are within 1 BPM or the step is not
        above 0.001; at most 999).
    */
    int getNumSteps() const;

    /** A loop repeat (direction 0) or a requested step (+1 up, -1 down). Returns true only when the
        end tempo has been played out.
    */
    bool advanceOnLoop (int direction);

    /** While on: the playback speed for the target tempo (within 1e-5 of 1 taken as exactly 1). */
    void applyTempo();

    void notifyStepChanged();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // BeatsDataModel::Listener
    void avgBpmChanged (float averageBpm) override { songAvgBpm = averageBpm; }

    //==============================================================================
    juce::ValueTree state;

    juce::CachedValue<float> startBpm;
    juce::CachedValue<float> endBpm;
    juce::CachedValue<float> numRepeats;
    juce::CachedValue<float> incBpm;
    juce::CachedValue<float> preTempo;
    juce::CachedValue<bool> enabled;

    DspDataModel* dsp = nullptr;
    BeatsDataModel* beats = nullptr;
    TransportModel* transport = nullptr;

    /** The target tempo of the current step. */
    double currentBpm = 0.0;

    /** Passes played at the current tempo, counting from 1. */
    int repeatCount = 0;

    /** The song's average tempo ("AvgBpm" of the beats model). */
    double songAvgBpm = 0.0;

    /** The end tempo has been played its last time. */
    bool finished = false;

    /** Set while loadState runs; property changes are not announced meanwhile. */
    bool loading = false;

private:
    float limitToSongTempo (float bpm) const;
    void setLooperStep (int step);
    void moveLooperStep (int steps);

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhraseTrainerDataModel)
};
