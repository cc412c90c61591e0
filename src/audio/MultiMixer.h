#pragma once

#include "audio/AudioMinMaxSupplier.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

/** Plays several positionable sources together: a song's stems, or the channels of a file with
    more than two channels as one-channel tracks.

    Each block reads one block of every track (a muted track too, so all keep their positions),
    applies the track's gain and balance unless it is muted and adds it to the output. The audio
    thread only tries the lock that guards the track list: a busy lock costs one silent block.
    Gains, balances and mutes are single words that the message thread writes without the lock
    and that take effect from the next block; the overall gain ramps over the block after a change.
    Positions set while the lock is busy (a track being replaced) are kept and applied by the next
    block, so a seek is never lost to a replacement and never meets a half-changed track list.
    The work buffer is sized when prepared for the largest pull the playback can ask at any speed;
    larger pulls are mixed in parts, so mixing never allocates. As a min/max supplier, every channel of every track
    has one number in a global channel numbering, in track order.
*/
class MultiMixer : public juce::PositionableAudioSource, public AudioMinMaxSupplier<float>
{
public:
    using SourcePtr = std::shared_ptr<juce::PositionableAudioSource>;

    explicit MultiMixer (double sampleRate);
    ~MultiMixer() override;

    /** Installs a new track set, one track per source (an empty source is a silent track), with the
        channel count the loader reported for each. Names "Trk_1", "Trk_2", ..., gains 1, centred,
        unmuted. Message thread, before the mixer is played. Always true.
    */
    bool setTrackBuffers (std::vector<SourcePtr> sources, std::vector<int> channelCounts);

    /** Puts a new source into an existing slot, also while playing (prepared and positioned like the
        others first). False, dropping the source, for an empty source, a channel count below 1 or
        an index outside the tracks.
    */
    bool replaceTrackSource (int index, SourcePtr source, int channelCount);

    /** Empties a slot (the track stays, silent). False for an index outside the tracks. */
    bool clearTrackSource (int index);

    /** Releases and forgets every track; the rate becomes 0. */
    void clearTracks();

    void setTrackName (int index, const juce::String& name);
    void setTrackGain (int index, float gain);
    /** -1 (left) … 1 (right). */
    void setTrackPan (int index, float pan);
    void setTrackMuted (int index, bool muted);

    /** The overall gain (linear) of the mix; a change ramps over the next block. Any thread. */
    void setGain (float newGain) noexcept { gain.store (newGain, std::memory_order_relaxed); }
    float getGain() const noexcept { return gain.load (std::memory_order_relaxed); }

    /** The work buffer's length for a block size: playback at the highest speed pulls up to twice
        the block size of the processor (itself up to twice the device's block behind a resampler).
    */
    static int getScratchLengthFor (int samplesPerBlockExpected) noexcept { return 4 * samplesPerBlockExpected; }

    juce::String getTrackName (int index) const;
    float getTrackGain (int index) const;
    float getTrackPan (int index) const;
    bool isTrackMuted (int index) const;

    int getNumTracks() const noexcept { return (int) tracks.size(); }
    SourcePtr getTrackSource (int index) const;
    const std::vector<int>& getChannelsPerTrack() const noexcept { return channelsPerTrack; }

    /** The channels of the tracks that have a source. */
    int getNumActiveChannels() const noexcept { return totalChannels; }

    /** The sum of the positive channel counts of all tracks (the stems display has one lane each). */
    int getTotalNumChannels() const;

    double getSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared; }

    void prepareToPlay (int samplesPerBlockExpected, double rate) override;

    /** Releases every track and empties the track list: the mixer plays silence afterwards. */
    void releaseResources() override;

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { mixNextBlock (info); }

    /** The mixing step; audio thread, or the audio model's offline mixdown. */
    void mixNextBlock (const juce::AudioSourceChannelInfo& info);

    /** Reads the next block of every track into its own consecutive output channels, without
        mixing; stops at the first track that no longer fits. Takes the lock (message thread).
    */
    void readTracksSeparately (const juce::AudioSourceChannelInfo& info);

    /** A new mixer over independent readers of the same samples (tracks that are not held in memory
        become silent), with the same channel counts, names, gains, balances and mutes. Offline
        passes read through it, so the mixer that plays is never moved or prepared by them.
    */
    std::shared_ptr<MultiMixer> createIndependentCopy() const;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override { return false; }
    void setLooping (bool) override {}

    juce::int64 getAvailableLength() const override { return getTotalLength(); }
    juce::Range<float> getMinMax (int channel, int startSample, int numSamples) const override;

private:
    void rebuildChannelMap();
    /** The track the mix's length and position follow: the longest one with a source (the first of
        equally long ones); null without sources.
    */
    const SourcePtr* longestSourcedTrack() const;
    void positionTracks (juce::int64 position);
    void applyPendingPosition();
    void mixPart (const juce::AudioSourceChannelInfo& info, int numChannels);

    static constexpr juce::int64 noPosition = -1;

    juce::CriticalSection lock;
    juce::AudioBuffer<float> scratch;
    std::vector<SourcePtr> tracks;
    std::vector<char> muted;
    std::vector<juce::String> names;
    std::vector<float> gains;
    std::vector<float> pans;
    std::vector<int> channelsPerTrack;
    std::vector<std::pair<AudioMinMaxSupplier<float>*, int>> channelMap;
    bool prepared = false;
    int blockSize = 0;
    double sampleRate = 0.0;
    int totalChannels = 2;
    std::atomic<float> gain { 1.0f };
    float lastGain = 1.0f;
    std::atomic<juce::int64> pendingPosition { noPosition };
    std::atomic<juce::int64> knownPosition { 0 };
    std::atomic<juce::int64> knownLength { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiMixer)
};
