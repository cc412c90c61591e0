/*
 * Mixes the active note tracks into the output and keeps them at the song's position, play state
 * and transposition. The message thread holds the tracks by name in one map and the sounding ones
 * in activeTracks, which getNextAudioBlock walks under tracksLock. Model callbacks, which arrive
 * once connectModels has run, become calls on the tracks or atomic values that the audio thread
 * reads. songSeconds ties the two sides together: the callbacks set it and each audio block
 * carries it forward.
 */
#include "audio/MultiMidiTrackPlayer.h"

#include "audio/NoteEventTrackPlayer.h"
#include "audio/SynthFactory.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"

#include <algorithm>

MultiMidiTrackPlayer::MultiMidiTrackPlayer (juce::ValueTree stateTree)
    : state (std::move (stateTree))
{
    state.addListener (this);
}

MultiMidiTrackPlayer::~MultiMidiTrackPlayer()
{
    disconnectModels();
    state.removeListener (this);
}

//==============================================================================
void MultiMidiTrackPlayer::connectModels()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& store = getDataModelStore();
    transport = &store.get<TransportModel>();
    synthFactory = &store.get<SynthFactory>();
    dsp = &store.get<DspDataModel>();
    chords = &store.get<ChordsDataModel>();

    dsp->addListener (this);
    chords->addListener (this);
    transport->addListener (this);

    // Listeners hear only of later changes, so the current volume and transposition are taken over
    // here by hand.
    masterGain.store (dsp->masterVolume.get());
    transposeChanged (chords->pitchTranspose.get(), chords->getUserTranspose(), chords->getOctaveTranspose(),
                      chords->pitchChangesTranspose.get());
}

void MultiMidiTrackPlayer::disconnectModels()
{
    // The pointers are null before connectModels and after an earlier disconnect, which lets the
    // destructor call this in either case.
    if (dsp != nullptr)
        dsp->removeListener (this);
    if (chords != nullptr)
        chords->removeListener (this);
    if (transport != nullptr)
        transport->removeListener (this);

    // The listeners are gone by now, so no model callback reaches a track while the lists are
    // emptied.
    dropAllTracks();
    dsp = nullptr;
    chords = nullptr;
    transport = nullptr;
    synthFactory = nullptr;
}

//==============================================================================
double MultiMidiTrackPlayer::getPlaybackPosition() const
{
    // A position source, when set, takes precedence over the transport's playhead.
    if (positionSource)
        return positionSource();
    return transport != nullptr ? transport->playheadTime.get() : 0.0;
}

bool MultiMidiTrackPlayer::isTransportPlaying() const
{
    return transport != nullptr && transport->playState.get() == PlayState::playing;
}

bool MultiMidiTrackPlayer::isActive (const MidiTrack::Ptr& track) const
{
    return std::find (activeTracks.begin(), activeTracks.end(), track) != activeTracks.end();
}

void MultiMidiTrackPlayer::addToActiveTracks (const MidiTrack::Ptr& track)
{
    // Room is made before taking the lock, so the audio thread never waits on an allocation.
    auto grown = activeTracks;
    grown.push_back (track);

    // The lock is declared after the grown list and so is released first; the old list, now in
    // grown, is freed outside it.
    const juce::SpinLock::ScopedLockType lock (tracksLock);
    activeTracks.swap (grown);
}

void MultiMidiTrackPlayer::removeFromActiveTracks (const MidiTrack::Ptr& track)
{
    auto remaining = activeTracks;
    remaining.erase (std::remove (remaining.begin(), remaining.end(), track), remaining.end());

    // As in addToActiveTracks, the replaced list and its reference to the track go only after the
    // lock is released.
    const juce::SpinLock::ScopedLockType lock (tracksLock);
    activeTracks.swap (remaining);
}

//==============================================================================
void MultiMidiTrackPlayer::addTrack (const juce::String& name, MidiTrack::Ptr track)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (track == nullptr)
        return;

    // A different track under the same name would otherwise go on sounding with no name to stop it.
    if (const auto existing = tracks.find (name); existing != tracks.end() && existing->second != track)
        setTrackEnabled (name, false);

    tracks[name] = track;
    // The total is passed on here because transposeChanged reaches only the tracks already in the
    // map.
    track->setTransposition (transposeTotal.load());
    track->prepare (blockSize, sampleRate);

    // A new track starts disabled: its owner enables it.
    if (isTransportPlaying() && isTrackEnabled (name))
        setTrackEnabled (name, true);
}

void MultiMidiTrackPlayer::removeTrack (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = tracks.find (name);
    if (found == tracks.end())
        return;

    // Disabling finds the track by name, so it has to come before the erase. It leaves the map
    // alone, which keeps the iterator valid.
    setTrackEnabled (name, false);
    tracks.erase (found);
}

MidiTrack::Ptr MultiMidiTrackPlayer::getTrack (const juce::String& name) const
{
    const auto found = tracks.find (name);
    return found != tracks.end() ? found->second : nullptr;
}

bool MultiMidiTrackPlayer::isTrackEnabled (const juce::String& name) const
{
    const auto track = getTrack (name);
    return track != nullptr && isActive (track);
}

void MultiMidiTrackPlayer::setTrackEnabled (const juce::String& name, bool shouldBeEnabled)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto track = getTrack (name);
    // A track already in the wanted state is left alone, so enabling it twice neither seeks it
    // again nor lists it twice.
    if (track == nullptr || isActive (track) == shouldBeEnabled)
        return;

    if (shouldBeEnabled)
    {
        auto seconds = getPlaybackPosition();
        // The first active track starts the shared time from the playback position. Later ones
        // join at songSeconds, the time the audio blocks have counted, so that they line up with
        // the tracks already active.
        if (activeTracks.empty())
            songSeconds.store (seconds);
        else
            seconds = songSeconds.load();

        // Position and state are set before the track is listed, so the first block the audio
        // thread renders from it already starts at the right place.
        track->seek (seconds);
        track->setPlayState (isTransportPlaying() ? MidiTrack::playing : MidiTrack::stopped);
        addToActiveTracks (track);
    }
    else
    {
        track->setPlayState (MidiTrack::stopped);
        removeFromActiveTracks (track);
    }
}

void MultiMidiTrackPlayer::dropAllTracks()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (const auto& track : activeTracks)
        track->setPlayState (MidiTrack::stopped);

    {
        // Declared before the lock so that the old list is freed after the lock is released.
        std::vector<MidiTrack::Ptr> none;
        const juce::SpinLock::ScopedLockType lock (tracksLock);
        activeTracks.swap (none);
    }
    tracks.clear();
}

//==============================================================================
void MultiMidiTrackPlayer::playheadTimeChanged (double)
{
    // The time itself is not used; the playhead's updates merely serve as a regular occasion to
    // log from the message thread.
    logStats();
}

void MultiMidiTrackPlayer::playheadJumped (double time, bool)
{
    reposition (time);
}

void MultiMidiTrackPlayer::reposition (double time)
{
    songSeconds.store (time);
    for (const auto& track : activeTracks)
    {
        // Voices still sounding from the old position are cut before the notes move, so they do
        // not ring on at the new one.
        track->silence();
        track->seek (time);
    }
}

void MultiMidiTrackPlayer::playStateChanged (int newState)
{
    const auto position = getPlaybackPosition();
    songSeconds.store (position);

    const auto playing = newState == (int) PlayState::playing;
    for (const auto& track : activeTracks)
    {
        // Each track is sought before its state changes, so a start plays from the transport's
        // position and not from where the track last stood.
        track->seek (position);
        // Stopping silences the synthesiser before the state changes.
        track->setPlayState (playing ? MidiTrack::playing : MidiTrack::stopped);
    }
}

void MultiMidiTrackPlayer::transposeChanged (int pitchTranspose, int userTranspose, int octaveTranspose,
                                             bool pitchChangesTranspose)
{
    // With a pitch transposition of 2, a user transposition of -1 and one octave up, the total is
    // 2 - 1 + 12 = 13; without pitchChangesTranspose it stays 2.
    auto total = pitchTranspose;
    if (pitchChangesTranspose)
        total += userTranspose + 12 * octaveTranspose;

    if (total == transposeTotal.load())
        return;

    transposeTotal.store (total);
    // Disabled tracks are told too, since setTrackEnabled does not pass the transposition on when
    // they are enabled later.
    for (const auto& [name, track] : tracks)
        track->setTransposition (total);
}

void MultiMidiTrackPlayer::dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == IDs::masterVolume)
        masterGain.store ((float) tree.getProperty (property, 1.0f));
}

//==============================================================================
void MultiMidiTrackPlayer::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    blockSize = samplesPerBlockExpected;
    sampleRate = newSampleRate;
    // Covers the disabled tracks as well, because enabling a track does not prepare it.
    for (const auto& [name, track] : tracks)
        track->prepare (blockSize, sampleRate);
}

void MultiMidiTrackPlayer::releaseResources()
{
    for (const auto& [name, track] : tracks)
        if (auto* synth = track->getSynthesiser())
            synth->releaseResources();
}

void MultiMidiTrackPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& block)
{
    const auto blockSpeed = speed.load();

    // The audio thread must not wait, so when the message thread is just swapping the list this
    // block gets no notes from the tracks.
    if (tracksLock.tryEnter())
    {
        const auto gain = masterGain.load();
        for (const auto& track : activeTracks)
            track->renderBlock (block, gain, blockSpeed);
        tracksLock.exit();
    }

    // Runs even when the lock was missed, so the song time does not fall behind. A block of 512
    // samples at speed 0.5 and 44100 Hz adds 256 / 44100, about 0.0058 seconds.
    if (sampleRate > 0.0)
        songSeconds.store (songSeconds.load() + block.numSamples * blockSpeed / sampleRate);
}

//==============================================================================
void MultiMidiTrackPlayer::logStats()
{
    logStats (juce::Time::getMillisecondCounter());
}

void MultiMidiTrackPlayer::logStats (juce::uint32 nowMilliseconds)
{
    // Both counts are static totals of NoteEventTrackPlayer, not figures for this player's tracks
    // alone.
    const auto skipped = NoteEventTrackPlayer::getSkippedBlockCount();
    const auto failures = NoteEventTrackPlayer::getExceptionCount();

    if (skipped == lastLoggedSkipped && failures == lastLoggedExceptions)
        return;
    // Returning here leaves the last logged counts as they were, so whatever happens within the
    // second is included in the next line.
    if (nowMilliseconds - lastLogTime < 1000)
        return;

    juce::Logger::writeToLog ("NoteEventTrackPlayer: skipped blocks +" + juce::String (skipped - lastLoggedSkipped) +
                              " (total " + juce::String (skipped) + "), exceptions +" +
                              juce::String (failures - lastLoggedExceptions) + " (total " + juce::String (failures) +
                              ")");
    lastLoggedSkipped = skipped;
    lastLoggedExceptions = failures;
    lastLogTime = nowMilliseconds;
}
