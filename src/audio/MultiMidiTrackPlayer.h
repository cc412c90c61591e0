#pragma once

#include "audio/DspDataModel.h"
#include "audio/MidiTrack.h"
#include "document/TransportModel.h"
#include "models/ChordsDataModel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class SynthFactory;

/** The audio source through which note tracks are heard. It holds the named MidiTracks of the
    note layers, keeps each enabled track's note part in step with the transport (play state,
    jumps, loop wraps), passes on the chord model's transposition and the DSP model's master volume,
    and adds every enabled track to the output after the song's processing chain.

    The application owns one, registered as "MultiMidiPlayer". The song player prepares it at the
    device rate, sets its speed before every block and mixes it into the device output.

    Track management, seeking and the model callbacks run on the message thread; getNextAudioBlock
    and setPlaybackSpeed on the audio thread, which only tries the track-list lock (a busy lock
    means no note-track sound for that block) and never allocates.
*/
class MultiMidiTrackPlayer : public juce::AudioSource,
                             public juce::ValueTree::Listener,
                             public TransportModel::Listener,
                             public ChordsDataModel::Listener,
                             public DspDataModel::Listener
{
public:
    static constexpr const char* storeName = "MultiMidiPlayer";

    /** Over a tree of type "MultiMidiTrackPlayer". */
    explicit MultiMidiTrackPlayer (juce::ValueTree stateTree = juce::ValueTree (IDs::MultiMidiTrackPlayer));
    ~MultiMidiTrackPlayer() override;

    /** Finds "Transport" and "SynthFactory" (throws the store's error when one is missing), listens
        to the DSP, chord and transport models and takes the chord model's current transposition.
        At start-up, after every model is registered.
    */
    void connectModels();

    /** Stops listening to the models and drops every track (shut-down). */
    void disconnectModels();

    /** Registers a track under a name, replacing (and first disabling) another track of that name;
        gives it the current transposition and prepares it. A new track starts disabled.
    */
    void addTrack (const juce::String& name, MidiTrack::Ptr track);

    /** Disables and forgets the track of a name; nothing happens for an unknown name. */
    void removeTrack (const juce::String& name);

    /** The track of a name, or an empty pointer. */
    MidiTrack::Ptr getTrack (const juce::String& name) const;

    /** Enabling starts the track at the song position, playing when the transport plays; disabling
        silences it. Nothing happens for an unknown name or a track already in that state.
    */
    void setTrackEnabled (const juce::String& name, bool shouldBeEnabled);
    bool isTrackEnabled (const juce::String& name) const;

    /** Disables and forgets every track (the pitch model's notes were replaced). */
    void dropAllTracks();

    /** The processing chain's speed for the next block (song seconds per output second). Audio thread. */
    void setPlaybackSpeed (double newSpeed) noexcept { speed.store (newSpeed); }

    /** Where the song player's processing chain stands, in song seconds; without one the
        transport's playhead is taken.
    */
    void setPlaybackPositionSource (std::function<double()> source) { positionSource = std::move (source); }

    //==============================================================================
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;

    /** Adds every enabled track to the block. Audio thread. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& block) override;

    //==============================================================================
    /** Writes "NoteEventTrackPlayer: skipped blocks +…" when the note parts' counters changed and
        at least a second passed since the last such line.
    */
    void logStats();

    /** The same at a given time of the millisecond counter. */
    void logStats (juce::uint32 nowMilliseconds);

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    float getMasterGain() const noexcept { return masterGain.load(); }
    int getTransposeTotal() const noexcept { return transposeTotal.load(); }

    /** The song position in samples of the prepared rate. */
    double getSamplesPlayed() const noexcept { return songSeconds.load() * sampleRate; }

    SynthFactory* getSynthFactory() const noexcept { return synthFactory; }

    //==============================================================================
    void playheadTimeChanged (double time) override;
    void playheadJumped (double time, bool scrubbing) override;
    void playStateChanged (int newState) override;
    void transposeChanged (int pitchTranspose, int userTranspose, int octaveTranspose,
                           bool pitchChangesTranspose) override;
    void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ValueTree state;

private:
    double getPlaybackPosition() const;
    bool isTransportPlaying() const;
    void reposition (double time);
    void addToActiveTracks (const MidiTrack::Ptr& track);
    void removeFromActiveTracks (const MidiTrack::Ptr& track);
    bool isActive (const MidiTrack::Ptr& track) const;

    TransportModel* transport = nullptr;
    ChordsDataModel* chords = nullptr;
    DspDataModel* dsp = nullptr;
    SynthFactory* synthFactory = nullptr;
    std::function<double()> positionSource;

    double sampleRate = 0.0;
    int blockSize = 512;
    std::atomic<double> speed { 1.0 };
    std::atomic<float> masterGain { 1.0f };
    // The song position, kept in seconds so that a change of rate leaves it where it is.
    std::atomic<double> songSeconds { 0.0 };

    juce::SpinLock tracksLock;
    std::map<juce::String, MidiTrack::Ptr> tracks;
    std::vector<MidiTrack::Ptr> activeTracks;
    std::atomic<int> transposeTotal { 0 };

    int lastLoggedSkipped = 0;
    int lastLoggedExceptions = 0;
    juce::uint32 lastLogTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiMidiTrackPlayer)
};
