#pragma once

#include "document/Identifiers.h"

#include <juce_data_structures/juce_data_structures.h>

/** The song's playback settings: speed, pitch, tuning, volumes, mute and balance, and the isolator
    settings, as cached properties of one "DspData" tree that the playback chain follows.

    The pitch is kept in two forms in step: "pitch_scale" (the frequency ratio the processor uses)
    and the three whole numbers "tuning_octaves", "tuning_semitones" and "tuning_cents" (what the
    controls show, cents within -50..50). Writing either side, also directly through the cached
    values or the tree, recomputes the other. Every property change of the tree reaches the
    listeners, the recomputed ones included. The speed stays within minimumSpeed..maximumSpeed
    whoever writes it.

    The application owns one instance, registered as "Dsp"; a song's "DspData" child is copied in by
    restoreFromSong. Message thread only.
*/
class DspDataModel : private juce::ValueTree::Listener
{
public:
    static constexpr const char* storeName = "Dsp";

    /** The speed range of the playback: the audio thread needs a positive speed to move on. */
    static constexpr float minimumSpeed = 0.1f;
    static constexpr float maximumSpeed = 2.0f;

    struct Listener
    {
        virtual ~Listener() = default;

        /** After every property change of the DSP tree. */
        virtual void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) {}
    };

    explicit DspDataModel (juce::ValueTree tree = juce::ValueTree (IDs::DspData));
    ~DspDataModel() override;

    /** Adding a listener twice keeps one entry. */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Playback speed, limited to 0.1..2.0 (a lower value, or one that is not a number, gives 0.1):
        the player could never move on at a speed of 0, below 0 or NaN. Written only when it
        differs or is missing.
    */
    void setSpeed (float newSpeed, juce::UndoManager* undo);

    /** Song gain, limited to 0..2; written only when it differs or is missing. */
    void setSongVolume (float volume, juce::UndoManager* undo);

    /** Balance, limited to -1 (left) .. +1 (right); written only when it differs or is missing. */
    void setIsoPan (float pan, juce::UndoManager* undo);

    /** Sets the pitch offset; cents beyond +-50 are carried into the semitones once. Stores the
        three numbers and the ratio 2^((1200 octaves + 100 semitones + cents) / 1200).
    */
    void setPitch (int octaves, int semitones, int cents);

    /** Sets the pitch from a frequency ratio: log2 (ratio) * 1200 to the nearest whole cent, split
        into octaves (only upwards), semitones and cents within -50..50. A ratio that is not
        positive and finite counts as 1.
    */
    void setTuningFromPitchScale (float ratio);

    /** Takes the values of a song's "DspData" child in a fixed order, each missing one at its
        default (centre frequency 440 Hz); a value is written when it differs or is missing here.
    */
    void restoreFromSong (const juce::ValueTree& songDsp);

    /** The tuning that a pitch ratio amounts to; what setTuningFromPitchScale stores. */
    struct Tuning
    {
        int octaves = 0;
        int semitones = 0;
        int cents = 0;

        bool operator== (const Tuning&) const = default;
    };
    static Tuning tuningFromPitchScale (double ratio);

    /** The frequency ratio of a tuning, as stored in "pitch_scale". */
    static float pitchScaleFromTuning (int octaves, int semitones, int cents);

    //==============================================================================
    juce::ValueTree state;

    juce::CachedValue<float> speed;
    juce::CachedValue<float> pitchScale;
    juce::CachedValue<int> tuningSemitones;
    juce::CachedValue<int> tuningCents;
    juce::CachedValue<int> tuningOctaves;
    juce::CachedValue<float> songVolume;
    juce::CachedValue<bool> songMuted;
    juce::CachedValue<float> masterVolume;
    juce::CachedValue<float> isoPan;
    juce::CachedValue<float> isoEQ;
    juce::CachedValue<bool> isoEnabled;
    juce::CachedValue<double> centreFrequencyHz;

    /** Set while the model derives one form of the pitch from the other, so that the derived
        writes are announced but not derived back.
    */
    bool updating = false;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void refreshCachedValue (const juce::Identifier& property);
    static float limitSpeed (float value) noexcept;

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspDataModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspDataModel)
};
