#pragma once

#include "audio/DspDataModel.h"
#include "document/Identifiers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>

class ChordRecognizer;

/** What the song knows about its harmony, all in the song's "Tonal" tree: the chord track (the
    "Chords" child, one "Marker" per chord, labels stored untransposed), the song key in two forms,
    the tuning estimate, the transposition of the chord and key display and the display options.

    "RealKey" is the key of the recording; "Key" is the key as shown, "RealKey" transposed by the
    total transposition: "UserTranspose" plus, while "PitchChangesTranspose" is on,
    "PitchTranspose". "PitchTranspose" and "OctaveTranspose" follow the playback pitch of the DSP
    model, so that chords and key follow a pitch change of the audio. "Key" is derived state: the
    model writes it (never through an undo manager) whenever the real key or the transposition
    changes, also when an undo or redo changes them.

    The application owns one instance, registered as "Chords", and rebinds it to each loaded
    song's "Tonal" tree; reference lanes of imported chords build their own over new trees.
    Message thread only.
*/
class ChordsDataModel : public juce::ValueTree::Listener, public DspDataModel::Listener
{
public:
    static constexpr const char* storeName = "Chords";

    /** Observers of the harmony; every callback has an empty default body. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The chord track was replaced or a song was loaded; `undo` is the manager of the change. */
        virtual void chordsChanged (juce::ValueTree& chords, juce::UndoManager* undo) {}

        /** "Key" or "RealKey" changed, or a song was loaded. */
        virtual void keyChanged (const juce::String& realKey, int totalTranspose, const juce::String& key) {}

        virtual void tuningChanged (float estimatedTuning, float estimatedCentsOff) {}
        virtual void transposeChanged (int pitchTranspose, int userTranspose, int octaveTranspose,
                                       bool pitchChangesTranspose)
        {
        }

        /** On every call of setNotationFormat, also with an unchanged format. */
        virtual void notationFormatChanged (int format) {}
    };

    /** Over a new "Tonal" tree. */
    ChordsDataModel();

    /** Over the given "Tonal" tree, which gets a "Chords" child (without undo) when it has none. */
    explicit ChordsDataModel (juce::ValueTree tonal);

    ~ChordsDataModel() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Rebinds the model to a loaded song's "Tonal" tree: every value follows the song (values the
        song lacks read as their defaults; the notation format defaults to the application setting
        and a song without chords takes its simplification from the setting "SimplifyChords"), the
        chord times are normalised, "RealKey" is derived again from "Key", and every observer hears
        chords, key, tuning and transposition once. The first call also registers the model with
        the store's "Dsp" model (throws the store's error when it is missing).
    */
    void loadState (juce::ValueTree tonal, juce::UndoManager* undo);

    /** Replaces the chord track (after normalising its times); undo puts the old one back. */
    void setChords (juce::ValueTree newChords, juce::UndoManager* undo);

    /** Replaces the chord track by one chord "A" over the whole song. */
    void deleteAllChords (juce::UndoManager* undo);

    /** Sets the song key.

        With changeAudioPitch the playback follows: a change of mode moves "RealKey" to its
        relative key, and the rest of the distance becomes "PitchTranspose". Otherwise the key is
        taken as the shown key (keyIsShown) or as the real key, and the other form is derived by
        the total transposition. With an undo manager the edit is one transaction ("Change Key"
        unless it already has a name).
    */
    void changeKey (const juce::String& key, bool keyIsShown, bool changeAudioPitch, juce::UndoManager* undo);

    /** Key index of "Key" (0..11 major, 12..23 minor, -1 none). */
    int getKeyRootIndex() const;

    /** 0 traditional symbols, 1 Nashville numbers, 2 Roman numerals (not undoable). */
    void setNotationFormat (int format);

    /** 0 major-minor, 1 triads, 2 sevenths, 3 all (not undoable, not announced). */
    void setSimplifyTo (int level);

    int getActivePitchTranspose() const;
    int getUserTranspose() const { return userTranspose.get(); }
    int getTotalTranspose() const { return getActivePitchTranspose() + getUserTranspose(); }
    int getOctaveTranspose() const { return octaveTranspose.get(); }

    /** Sets "PitchTranspose" and re-derives "Key"; nothing happens when it already has that value. */
    void setPitchTranspose (int semitones, juce::UndoManager* undo);

    /** Sets "UserTranspose" and re-derives "Key"; announced also when unchanged. */
    void setUserTranspose (int semitones, juce::UndoManager* undo);

    /** Sets "OctaveTranspose"; nothing happens when it already has that value. */
    void setOctaveTranspose (int octaves, juce::UndoManager* undo);

    void setPitchChangesTranspose (bool shouldChange, juce::UndoManager* undo);

    /** Takes the transposition from the DSP model's playback pitch: semitones + cents / 100 to
        the nearest whole semitone (halves to even), and its octaves.
    */
    void syncTransposeFromDsp();

    /** The transposition the DSP model's playback pitch reads as, rounded as syncTransposeFromDsp
        rounds it.
    */
    int getDspPitchTranspose();

    /** Chord times made to span the song: the first chord starts at 0, the last ends at the song
        length (the view area's total range, 1 s when that is 0). An invalid tree becomes a new,
        empty "Chords" tree. Not undoable.
    */
    void normaliseChordTimes (juce::ValueTree& chordTrack) const;

    //==============================================================================
    bool needsDspRegistration = true;

    juce::ValueTree tree;

    /** The current chord track; detached from `tree` after loading a song without chords. */
    juce::ValueTree chords;

    juce::CachedValue<float> estimatedTuning;
    juce::CachedValue<float> estimatedCentsOff;
    juce::CachedValue<juce::String> key;
    juce::CachedValue<juce::String> realKey;
    juce::CachedValue<int> pitchTranspose;
    juce::CachedValue<int> userTranspose;
    juce::CachedValue<int> octaveTranspose;
    juce::CachedValue<bool> pitchChangesTranspose;

    /** The chord analysis options "Restrict chords to beats" and "Analyze bass with chord". */
    juce::CachedValue<bool> beatSync;
    juce::CachedValue<bool> analyzeBassRoot;

    juce::CachedValue<int> notationFormat;
    juce::CachedValue<int> simplifyTo;

    /** Start values of the chord analysis panel's tuning knobs, kept here while the program runs;
        not saved and not used by the model.
    */
    std::array<double, 6> analysisTuningValues { 1.0, 1.0, 1.0, 1.0, 1.0, 0.96 };

    /** The chord analysis panel's "new Track" toggle: results go to a reference lane. */
    bool analyseToNewTrack = false;

    /** The recogniser of the last successful chord analysis, with its models and features, kept for
        later use; replaced on the message thread when a chord analysis of the shown song succeeds.
    */
    std::shared_ptr<ChordRecognizer> recognizer;

private:
    void bindValues (int notationFormatDefault, int simplifyToDefault);
    /** Writes "Key" as "RealKey" transposed by the total transposition (never recorded for undo);
        true when it changed.
    */
    bool deriveShownKey();
    void notifyTransposeChanged();
    double getSongLength() const;
    DspDataModel& getDsp();

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void dspPropertyChanged (juce::ValueTree& dspTree, const juce::Identifier& property) override;

    juce::WeakReference<DspDataModel> dsp;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChordsDataModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordsDataModel)
};
