#pragma once

#include "document/Identifiers.h"
#include "models/ChordsDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class DspDataModel;

/** The key trainer: a looped passage practised in a sequence of keys.

    While it is on, the playback pitch (the DSP model's semitones) is transposed to the current key
    of the sequence. Each loop repeat (after "KeyTrainerRepeatKey" repeats per key) moves to the
    next key; after the last key the sequence starts again, "KeyTrainerRepeatSequence" times.

    The sequence is a text of key names relative to a reference key, the song's real key as the
    chords model announces it ("C" until a song with a known key is loaded; empty while the song
    has no key). Each key becomes the nearest transposition to it, -5..+6 semitones.

    The settings live in a "Trainers" tree of the model's own; a song's "KeyTrainer" child is copied
    in by loadState and back at every save. The application owns one instance, registered as
    "KeyTrainer". Message thread only.
*/
class KeyTrainerDataModel : public juce::ValueTree::Listener, public ChordsDataModel::Listener
{
public:
    static constexpr const char* storeName = "KeyTrainer";

    /** Observers of the key trainer; every callback has an empty default body. */
    struct Listener
    {
        virtual ~Listener() = default;

        virtual void keyTrainerEnabledChanged (bool enabled) {}

        /** Every property change of the settings tree, "KeyTrainerEnabled" included. */
        virtual void keyTrainerPropertyChanged (juce::ValueTree& settings, const juce::Identifier& property) {}

        /** The reference key changed (empty while the song has no key). */
        virtual void keyTrainerKeyChanged (const juce::String& referenceKey) {}
    };

    /** The message of a sequence text without any key. */
    static constexpr const char* emptySequenceMessage = "Must enter at least ONE Key";

    explicit KeyTrainerDataModel (juce::ValueTree settingsTree = juce::ValueTree (IDs::Trainers));
    ~KeyTrainerDataModel() override;

    /** Finds the "Dsp" and "Chords" models in the store (throws the store's error when one is
        missing) and follows the song key from then on.
    */
    void connectModels();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Switching on remembers the playback semitones and builds the transpositions (the pitch
        moves with restartSequence); switching off brings the remembered semitones back. While the
        song's key is not known there are no keys to train in, and the trainer stays off.
    */
    void setEnabled (bool shouldBeEnabled);

    /** The reference key is a key name, so the sequence has keys to transpose to. */
    bool knowsSongKey() const;

    /** Copies a song's "KeyTrainer" settings in (limited to their ranges), falls back to the
        predefined sequence when the stored text is empty or invalid, puts the pitch on the first
        key when the trainer is on (it loads off while the song's key is not known), and lets every
        listener hear every setting.
    */
    void loadState (const juce::ValueTree& songKeyTrainer);

    /** Takes a new sequence text when it differs and parses; an invalid text is ignored. */
    void setSequence (const juce::String& text);

    /** Empty when the text is a valid sequence; else the first field that is not a key name, or
        emptySequenceMessage for a text without fields. An empty reference means the current one.
    */
    juce::String parseKeySequence (const juce::String& text, const juce::String& reference) const;

    /** The text of a predefined sequence (1 to 6; any other value gives the circle of fifths) from
        a reference key (empty: the current one), each name followed by a space.
    */
    juce::String buildPredefinedSequence (int value, const juce::String& reference) const;

    /** Back to the first key of the first pass, and the pitch with it. */
    void restartSequence();

    /** A loop repeat (step 0) or the "Next Key" (+1) or "Prev Key" (-1) button. True when the last
        pass has just ended (the caller stops playback); the pitch is then back on the first key.
    */
    bool advanceOnLoop (int step);

    /** The shift of every key of a text from the reference root, 0..11. */
    static std::vector<int> computeTranspositions (const juce::String& text, const juce::String& reference);

    /** Semitone offsets from the reference root as key names in the reference's major spelling,
        each followed by a space.
    */
    static juce::String formatKeySequence (const std::vector<int>& offsets, const juce::String& reference);

    /** The names the settings dialog shows for the predefined sequences 1 to 6; empty otherwise. */
    static juce::String getPredefinedSequenceName (int value);

    //==============================================================================
    juce::ValueTree tree;

    juce::CachedValue<int> repeatKey;
    juce::CachedValue<int> repeatSequence;
    juce::CachedValue<int> preSemitones;
    juce::CachedValue<int> predefinedSequence;
    juce::CachedValue<bool> enabled;
    juce::CachedValue<juce::String> sequence;

    DspDataModel* dsp = nullptr;

    juce::String referenceKey { "C" };
    int position = 0;

    /** The shift of each key of the sequence, -5..+6 semitones. */
    std::vector<int> transpositions;

    /** Loop repeats done in the current key and passes through the sequence, counting from 1. */
    int keyRepeat = 1;
    int sequenceRepeat = 1;

    bool finished = false;

private:
    void rebuildTranspositions();
    void applyCurrentTransposition();
    void applyTransposition (int semitones);
    void resetCounters();
    void takeTranspositionsOf (const juce::String& text);

    void keyChanged (const juce::String& realKey, int totalTranspose, const juce::String& shownKey) override;
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;

    juce::WeakReference<ChordsDataModel> chordsModel;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyTrainerDataModel)
};
