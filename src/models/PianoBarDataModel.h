#pragma once

#include "audio/DspDataModel.h"
#include "audio/LvSynth.h"
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "models/PianoBarChordSource.h"
#include "models/PianoBarPitchSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

/** The model of the on-screen piano (the piano bar): whether it is shown, the mixer settings of its
    sound, the external MIDI keyboard that may play it, the keys lit with the notes of the shown
    instrument groups under the playhead, and chords played from the chord lane while the song
    plays (auto-play chords) or on request.

    It owns the piano's sound: three synthesisers (piano and drums played by the keyboard, one for
    chords) rendered straight to the audio device through two device callbacks of its own, beside
    the song player. The sound is attached to the device while the piano bar is shown or the
    external keyboard option is on. The audio thread reads only atomics (gains, mute, volumes) and
    the synthesisers' lock-free note queues.

    Its settings tree is the settings store's "PianoBar" tree (bound by connectModels); its song
    tree "Keyboard" (volume, pan, mute) is copied into and out of songs. The application owns one
    instance, registered as "PianoBar". Message thread only, except where a function says otherwise.
*/
class PianoBarDataModel : public juce::ValueTree::Listener,
                          public TransportModel::Listener,
                          public DspDataModel::Listener,
                          private juce::ChangeListener
{
public:
    static constexpr const char* storeName = "PianoBar";

    /** Observers of the piano bar; every callback has an empty default body. */
    struct Listener
    {
        virtual ~Listener() = default;

        virtual void pianoBarShownChanged (bool shown) {}
        virtual void pianoBarVolumeChanged (float volume) {}
        virtual void pianoBarPanChanged (float pan) {}
        virtual void pianoBarMuteChanged (bool muted) {}

        /** The lit keys changed (keyColours). */
        virtual void pianoBarKeysChanged (PianoBarDataModel& model) {}
    };

    /** Renders one synthesiser straight to the audio device, beside the song player. */
    class Callback : public juce::AudioIODeviceCallback
    {
    public:
        explicit Callback (PianoBarDataModel& ownerModel)
            : owner (ownerModel)
        {
        }

        /** Makes the callback render a synthesiser (or nothing), preparing it first when the device
            runs at another rate than the synthesiser was prepared for. Message thread.
        */
        void setSource (LvSynth* synth);
        LvSynth* getSource() const noexcept { return source.load(); }

        /** Clears every output channel, renders the source into the first two that exist, then
            silences everything while muted or applies the pan gains. Audio thread.
        */
        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

        /** The running device's rate and block size; 0 while stopped. */
        double getSampleRate() const noexcept { return sampleRate.load(); }
        int getBlockSize() const noexcept { return blockSize.load(); }

    private:
        PianoBarDataModel& owner;
        std::atomic<LvSynth*> source { nullptr };
        std::atomic<double> sampleRate { 0.0 };
        std::atomic<int> blockSize { 0 };
    };

    /** Binds the cached values to a settings tree (a fresh "PianoBar" tree until connectModels) and
        to a new "Keyboard" tree.
    */
    explicit PianoBarDataModel (juce::ValueTree settingsTree = juce::ValueTree (IDs::PianoBar));
    ~PianoBarDataModel() override;

    /** Finds "Transport" and "Dsp" (the store's error when missing), follows the DSP model, binds the
        settings store's "PianoBar" tree and follows the transport. Once, after every model is registered.
    */
    void connectModels();

    /** Takes a settings tree: reads its values, listens to it instead of the old one, shows or hides
        the piano bar as it says and writes every setting into it (PB_Shown only when shown).
    */
    void bindSettings (juce::ValueTree settingsTree);

    /** The pitch model's groups and notes (not owned; nullptr: none). A new source lights the keys
        of its groups that show their MIDI notes and gives the keyboard the edited group's sound.
    */
    void setPitchSource (PianoBarPitchSource* source);
    PianoBarPitchSource* getPitchSource() const noexcept { return pitch; }

    /** The chord lane and chord voicings (not owned; nullptr: none). */
    void setChordSource (PianoBarChordSource* source) { chordSource = source; }

    /** Takes a song's "Keyboard" child (an invalid tree reads as the defaults), values as stored;
        chord following starts afresh with the new song's chords.
    */
    void loadState (const juce::ValueTree& songKeyboard);

    void setShown (bool shown);

    /** Volume limited to 0..2. */
    void setVolume (float volume);

    /** Pan limited to -1 (left) .. 1 (right). */
    void setPan (float pan);

    void setMuted (bool muted);

    /** Stores the external keyboard's device, reconnecting it when the option is on. */
    void setMidiInputDevice (const juce::String& name, const juce::String& identifier);

    /** The external keyboard's device name ("midiConnDeviceName"); empty when none is chosen. */
    juce::String getMidiInputDeviceName() const { return midiDeviceName.get(); }

    /** The application setting "AutoPlayChords". */
    bool isAutoPlayChords() const;

    /** Releases the sounding chord, then, unless the label is empty, plays the chord's notes raised
        by `transpose` semitones on the chord synthesiser, `timeOffset` seconds from now. Notes that
        the transposition takes outside 0..127 are left out. With onlyWhenAttached, nothing happens
        while the sound is detached. Message thread, or the export thread during an export.
    */
    void playChord (const juce::String& label, int transpose, bool onlyWhenAttached, double timeOffset);

    /** Plays the chord of the chord marker at the time when it is not the one played last. */
    void playChordAt (double time);

    /** Lights the notes of every shown group that sound at the time; with force also when the time
        has not changed.
    */
    void updatePitchDisplay (double time, bool force);

    /** Rebuilds the shown groups from the pitch model: every group that holds MIDI notes. */
    void rebuildShownGroups();

    void resetKeyColours();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // The pitch model's announcements that the piano bar follows.

    /** The pitch data was reset or restored: the keys go dark. */
    void pitchGroupsCleared();

    /** The keyboard plays the sound of the edited group (loading it when the sound is attached). */
    void editingInstrumentChanged (const juce::String& groupName);

    /** A group's results arrived or went; matters only for the edited group. */
    void groupResultsReady (const juce::String& groupName, bool showMidi, bool showNotes);

    /** A group's layer was shown or hidden; only the MIDI-note layer (kind 2) lights keys. */
    void layerVisibilityChanged (const juce::String& groupName, int layerKind, bool shown);

    /** The groups' colours or notes changed: the keys are lit again while the piano bar is shown. */
    void groupColoursChanged();

    //==============================================================================
    // The sound engine.

    /** The application's device manager (not owned); creates the synthesisers. A sound that could
        not attach for want of an open device attaches when the manager next opens one.
    */
    void setDeviceManager (juce::AudioDeviceManager& manager);

    /** Makes the three synthesisers (replacing earlier ones) and attaches the sound when the piano
        bar is shown or the external keyboard option is on.
    */
    void createSynths();

    /** Registers both callbacks with the device (and connects the external keyboard when the option
        is on); nothing without synthesisers, a device manager or an open device, or when attached.
    */
    void startAudio();

    /** Silences every note and removes both callbacks from the device; a sound waiting for a device
        no longer waits (an audio export detaches it so and attaches it again itself).
    */
    void stopAudio();

    /** startAudio for the export code. */
    void resumeAudio() { startAudio(); }

    /** Makes the keyboard play the drum sound for a drum group, the piano sound for any other;
        with loadSamples the sound is (re)loaded. Selecting the current synthesiser again switches
        nothing.
    */
    void selectInstrument (const juce::String& groupName, bool loadSamples);

    /** Connects the external keyboard ("midiConnDeviceIdentifier") to the keyboard's synthesiser or
        disconnects it; the device stays enabled. Nothing without a device manager or a chosen device.
        A keyboard that is plugged in under another identifier than the stored one (the system
        numbers its MIDI ports anew when devices are plugged in another order) is found by its
        name, and its identifier stored.
    */
    void connectExternalMidi (bool on);

    /** The MIDI inputs the system offers now (none without the ALSA sequencer). */
    static juce::Array<juce::MidiDeviceInfo> listSystemMidiInputs();

    /** Where the external keyboard is looked for by name: the system's inputs, or a test's. */
    std::function<juce::Array<juce::MidiDeviceInfo>()> listMidiInputs = &PianoBarDataModel::listSystemMidiInputs;

    /** Every note off: the keyboard, the keyboard's synthesiser and the chord synthesiser. */
    void allNotesOff();

    /** Before an audio export: the chord synthesiser prepared for the export's block size and rate,
        and at master volume 1 (the export is written before the master volume) until the sound is
        attached again; the chord under the export's first block is struck whichever chord was
        played last.
    */
    void prepareChordSynth (int blockSize, int sampleRate);

    /** During an audio export (export thread, sound detached): plays the chords whose markers start
        in the block and adds the chord synthesiser's next numSamples samples, panned, into the
        output from destStartSample.
    */
    void renderChordsForExport (int startSample, int endSample, int destStartSample, int numSamples,
                                juce::AudioBuffer<float>& output);

    /** Plays the chords of the markers at the start and the end of a span, as an export block does. */
    void queueChordsInSpan (double startTime, double endTime);

    /** At shut-down, before the device manager goes: detaches, deletes the synthesisers and stops
        following the other models.
    */
    void shutdownAudio();

    /** shutdownAudio without leaving the other models. */
    void releaseSynths();

    bool isAudioAttached() const noexcept { return audioAttached; }
    LvSynth* getPianoSynth() const noexcept { return pianoSynth.get(); }
    LvSynth* getDrumSynth() const noexcept { return drumSynth.get(); }
    LvSynth* getChordSynth() const noexcept { return chordSynth.get(); }
    LvSynth* getInstrumentSynth() const noexcept { return instrumentSynth; }
    Callback& getKeyboardCallback() noexcept { return keyboardCallback; }
    Callback& getChordCallback() noexcept { return chordCallback; }

    //==============================================================================
    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // TransportModel::Listener
    void playheadTimeChanged (double time) override;
    void playheadJumped (double, bool) override {}
    void playStateChanged (int newState) override;

    // DspDataModel::Listener
    void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    //==============================================================================
    juce::ValueTree settings;
    juce::ValueTree keyboard { IDs::Keyboard };

    juce::CachedValue<bool> shown;
    juce::CachedValue<bool> useExtController;
    juce::CachedValue<float> tone;
    juce::CachedValue<juce::String> soundSet;
    juce::CachedValue<juce::String> midiDeviceName;
    juce::CachedValue<juce::String> midiDeviceIdentifier;
    juce::CachedValue<float> volume;
    juce::CachedValue<float> pan;
    juce::CachedValue<bool> muted;

    TransportModel* transport = nullptr;
    DspDataModel* dsp = nullptr;
    PianoBarPitchSource* pitch = nullptr;
    PianoBarChordSource* chordSource = nullptr;

    juce::MidiKeyboardState keyboardState;

    /** One colour per MIDI note; transparent when the key is not lit. */
    std::array<juce::Colour, 128> keyColours {};

    /** The shown groups by name, each with the notes it lights now. */
    std::map<juce::String, std::set<int>> shownGroups;

    double lastDisplayTime = -1.0;

    /** The chord marker played last by chord following. */
    int lastChordIndex = -1;

    /** The transposition of the sounding chord. */
    int chordTranspose = 0;

    /** The notes (before transposition) of the sounding chord. */
    std::vector<int> soundingChordNotes;

    /** Read by the callbacks on the audio thread. */
    std::atomic<float> panGainLeft { 1.0f };
    std::atomic<float> panGainRight { 1.0f };
    std::atomic<bool> muteFlag { false };

    /** The rate of the keyboard's synthesiser while attached, or the export's rate. */
    double sampleRate = 0.0;

private:
    /** Binds every cached value but "PB_Shown" to the settings tree and the "Keyboard" tree. */
    void bindValues();

    /** Plays the chord of the marker at the time when it is not the one played last; with a block
        start, the chord starts at its marker's offset from there.
    */
    void playNewChordAt (double time, std::optional<double> blockStartTime);

    void releaseChord();
    void queueSynthMidi (LvSynth& synth, const juce::MidiMessage& message);
    juce::String findExternalKeyboardIdentifier();
    void loadInstrumentSound (LvSynth& synth, const juce::String& instrumentName);
    double getPlayheadTime() const;
    float getMasterVolume() const;
    juce::String getEditingInstrument() const;
    void forEachSynth (const std::function<void (LvSynth&)>& action);

    /** The device manager's announcement: a device opened or closed. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::AudioDeviceManager* deviceManager = nullptr;
    std::unique_ptr<LvSynth> pianoSynth, drumSynth, chordSynth;
    LvSynth* instrumentSynth = nullptr;
    Callback keyboardCallback { *this };
    Callback chordCallback { *this };
    bool audioAttached = false;

    /** The chord synthesiser plays for an audio export (at master volume 1) until the sound is
        attached again.
    */
    bool chordsExporting = false;

    /** startAudio found no open device: the sound attaches when the device manager opens one. */
    bool waitingForDevice = false;

    /** The shown state last acted on, so a change arriving through the tree is acted on once. */
    bool appliedShown = false;

    juce::AudioBuffer<float> exportBuffer;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoBarDataModel)
};
