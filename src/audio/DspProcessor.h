#pragma once

#include "audio/AudioEngine.h"
#include "audio/DspCommand.h"
#include "audio/GainEnvelope.h"
#include "audio/MetronomeSourceInterface.h"
#include "audio/OutputLevels.h"
#include "audio/StretchRenderAhead.h"
#include "audio/TimeStretcher_RubberBand.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

/** The audio-thread stage that turns the playback source (the song in memory or the stem mix) into
    the song part of the output: speed and pitch through the time stretcher, song gain, balance and
    mute, loop ranges with silence and fades outside the inner loop, the scrub window, fades when
    playback starts and pauses, the metronome's clicks and the master gain. It keeps the read
    position, records the gain it gave the song for the note-track player, meters the output and
    publishes what the play clock is built from.

    Every change reaches it as a DspCommand through its inbound queue, taken at the start of every
    block; processed commands go back through the return queue, so that nothing is freed on the
    audio thread. The read position is moved only by commands.

    While rendering ahead (the player turns it on for its device) the stretcher runs on a worker
    thread of its own, StretchRenderAhead, a few blocks ahead of the device; processBlock then takes
    the stretched song from the worker's queue and only shapes it. Blocks rendered ahead are played
    only while they are what this block would render itself (same position, same loop wrap); after
    a jump, a new loop or scrub window or a block of another size the queue is flushed and the
    stretcher restarts where the song is heard. A change of speed or pitch is heard once the
    blocks rendered before it have played (at most StretchRenderAhead::depthFor blocks later), and
    the read position advances at the speed each block was rendered at. Without rendering ahead
    (tests, the audio export) the stretcher runs inside processBlock and the output is the same.

    Construction, destruction, prepareToPlay, setRenderingAhead and setMetronomeSource run on the
    message thread; processBlock and everything it calls run on the audio device thread without
    allocating, locking or freeing.
*/
class DspProcessor : public AudioEngine::Listener,
                     public juce::PositionableAudioSource,
                     private StretchRenderAhead::Renderer
{
public:
    /** Both command queues are built for this many commands. */
    static constexpr int commandQueueCapacity = 1024;

    /** Source samples of the scrub window, replayed while the scrub position holds. */
    static constexpr int scrubWindowLength = 4410;

    /** Length of the fades at play-state changes and at the edges of the audible loop region. */
    static constexpr double fadeSeconds = 0.005;

    explicit DspProcessor (AudioEngine& engine);
    ~DspProcessor() override;

    // AudioEngine::Listener
    void OnAudioDeviceChanged (juce::AudioIODevice* newDevice) override;

    /** Sizes the buffers and builds the stretcher for a rate, a largest block and a channel count. */
    virtual void prepare (const juce::dsp::ProcessSpec& processSpec);

    /** Renders one pull of numSamples into the given channels (audio thread). */
    virtual void processBlock (float* const* channels, int numChannels, int numSamples);

    virtual void release() {}

    /** Forgets the stretcher's content (and what was rendered ahead); it is primed again before the
        next output.
    */
    virtual void reset();

    /** Prepares a song source (the one playing, or one about to be swapped in) while neither the
        worker nor the audio thread reads it. Message thread (or the thread that starts the device),
        never the audio thread; the audio thread's blocks meanwhile are silent.
    */
    void prepareSource (juce::PositionableAudioSource& songSource, int samplesPerBlockExpected, double rate);

    /** Starts or stops the worker that renders the stretched song ahead of the device. Message thread. */
    void setRenderingAhead (bool shouldRenderAhead);
    bool isRenderingAhead() const noexcept { return renderingAhead.load(); }

    /** Blocks rendered ahead and waiting in the queue (any thread; a snapshot). */
    int getNumBlocksAhead() const noexcept { return ahead.getNumQueued(); }

    /** The worker that renders ahead, for what it reports (any thread). */
    const StretchRenderAhead& getRenderAhead() const noexcept { return ahead; }

    // juce::PositionableAudioSource
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void setNextReadPosition (juce::int64) override {}
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override { return -1; }
    bool isLooping() const override { return false; }
    void setLooping (bool) override {}

    /** Attaches (or, with nullptr, detaches) the metronome's click source, under the device's
        audio-callback lock. Message thread.
    */
    void setMetronomeSource (MetronomeSourceInterface* newMetronome);
    MetronomeSourceInterface* getMetronomeSource() const noexcept { return metronome; }

    /** Takes the queued commands (audio thread, first step of every block); true when one of them
        moved the read position.
    */
    bool processCommands();

    /** Puts a command into the inbound queue and wakes the render-ahead worker, which looks again
        until the audio thread has taken it; false when the queue is full. Message thread: the queue's
        producer (the DSP communicator) posts everything through this.
    */
    bool queueCommand (DspCommand::Ptr command);

    /** The inbound queue: its only producer is the DSP communicator on the message thread, through
        queueCommand.
    */
    DspCommandFifo& getCommandQueue() noexcept { return commandQueue; }

    /** The return queue: its only consumer is the DSP communicator on the message thread. */
    DspCommandFifo& getReturnQueue() noexcept { return returnQueue; }

    //==============================================================================
    // For the player, once per device callback.
    void beginBlock() noexcept { envelope.beginBlock(); }
    void endBlock() noexcept { envelope.endBlock(); }
    bool hasGainEnvelope() const noexcept { return envelope.hasGainEnvelope(); }
    void applyGainEnvelope (juce::AudioBuffer<float>& buffer, int start, int count) const noexcept
    {
        envelope.applyGainEnvelope (buffer, start, count);
    }
    const GainEnvelope& getGainEnvelope() const noexcept { return envelope; }

    /** Meters the final output: peaks and RMS of the first two main channels. */
    void updateLevelMeter (const juce::AudioBuffer<float>& buffer) noexcept;

    //==============================================================================
    // For the audio export, which drives the processor itself while the device callback is silent.

    /** Stretches m samples into samples offset.. of the buffer's first two main channels, with song
        gain, balance and mute; returns how many the stretcher delivered.
    */
    int renderStretched (juce::AudioBuffer<float>& buffer, int offset, int m);

    /** As renderStretched, into channels 0 and 1 of a stereo buffer whatever outputs the song has on
        the device: the export's file has the song on its two channels.
    */
    int renderStretchedStereo (juce::AudioBuffer<float>& stereo, int offset, int m);

    /** Adds the metronome's clicks for m samples from offset, the first at source position `position`. */
    void mixMetronome (juce::AudioBuffer<float>& buffer, double position, int offset, int m);

    //==============================================================================
    // What the play clock and the meters read.
    std::atomic<int> readPositionInt { 0 };
    std::atomic<double> publishedSpeed { 1.0 };
    std::atomic<juce::int64> publishedPlayState { 0 };
    std::atomic<juce::int64> publishedScrubbing { 0 };
    std::atomic<juce::int64> ratioChangeCount { 0 };
    std::atomic<juce::int64> loopWrapCount { 0 };
    std::atomic<juce::int64> repositionCount { 0 }; ///< bumped when commands moved the read position
    std::atomic<juce::int64> starvedBlockCount { 0 }; ///< blocks left silent because the worker had none ready

    /** The numbered position requests: the last one asked for (message thread) and the last one the
        read position has reached (audio thread). Until they agree the read position is where the
        song was, not where it was sent, and must not be taken for the playhead.
    */
    std::atomic<uint64_t> positionsAsked { 0 };
    std::atomic<uint64_t> positionsReached { 0 };
    bool hasReachedRequestedPosition() const noexcept { return positionsReached.load() == positionsAsked.load(); }
    OutputLevels levelMeter;

    //==============================================================================
    // Read-only views of the state that commands set (audio thread, or tests between blocks).
    double getSpeed() const noexcept { return speed; }
    float getPitchScale() const noexcept { return pitchScale; }
    int getPlayState() const noexcept { return playState; }
    bool isScrubbing() const noexcept { return scrubbing; }
    int getScrubPosition() const noexcept { return scrubPosition; }
    bool isLoopingEnabled() const noexcept { return looping; }
    juce::Range<int> getLoopRange() const noexcept { return { loopStart, loopEnd }; }
    juce::Range<int> getInnerLoopRange() const noexcept { return { innerStart, innerEnd }; }
    float getPan() const noexcept { return pan; }
    float getSongGain() const noexcept { return songGain; }
    float getMasterGain() const noexcept { return masterGain; }
    bool isMuted() const noexcept { return muted; }
    double getReadPosition() const noexcept { return readPosition; }
    int getTotalSourceLength() const noexcept { return totalLength; }
    double getSampleRate() const noexcept { return sampleRate; }
    const std::vector<int>& getMainChannels() const noexcept { return mainChannels; }
    const TimeStretcher_RubberBand& getStretcher() const noexcept { return stretcher; }

    /** A jump or a new source that found the worker holding the stretch stage waits for the next
        block; a device's next period takes it.
    */
    bool isWaitingForTheStage() const noexcept { return deferredMove >= 0 || deferredCommand != nullptr; }

private:
    struct PendingChanges
    {
        bool hasTimeRatio = false;
        bool hasPitchScale = false;
        bool hasPosition = false;
        float timeRatio = 1.0f;
        float pitch = 1.0f;
        float positionSeconds = 0.0f;
        bool positionScrubbing = false;
        uint64_t positionSerial = 0;
    };

    using AheadBlock = StretchRenderAhead::Block;

    /** Where the song plays in a block: straight on, or in a window whose end wraps to its start. */
    struct Window
    {
        bool active = false;
        int loopStart = 0, innerStart = 0, innerEnd = 0, loopEnd = 0;
    };

    void applyCommand (DspCommand& command, PendingChanges& pending, bool& moved);
    bool applyPending (PendingChanges& pending);
    void moveTo (int target);
    void reachedPosition (uint64_t serial) noexcept;

    // The audio thread's hold on the stretch stage for the rest of one block: taken only when the
    // worker does not hold it (never waited for), released at the end of the block.
    bool holdStage (bool insist = true) noexcept;
    void releaseStage() noexcept;
    double starve (juce::AudioBuffer<float>& buffer);
    void resyncMetronome() noexcept;
    int toSamples (float seconds) const noexcept;
    juce::Range<int> toSampleRange (float start, float end) const noexcept;

    Window getWindow() const noexcept;
    void publishWindow() noexcept;
    static void planBlock (AheadBlock& block, double x, double speed, int n, const Window& window) noexcept;
    bool canPlay (const AheadBlock& block, int n, const Window& window) const noexcept;

    // The stretch stage: these run with the stage held (StretchRenderAhead::ScopedStage).
    StretchRenderAhead::Outcome renderAhead (AheadBlock& block, float* const* channels) override;
    void resetStage();
    void restartStageAt (double position);
    void applyRequestedRatios();
    int stretchInto (float* const* view, int m, const Window& window);

    // Feeds the stretcher's input from the song source; inside a loop the feed goes on from the
    // loop's end with its start.
    void readFeed (int numSamples, const Window& window);

    // Where the song source must be sent when the output reaches a loop's end: the feed normally
    // went back into the loop already, ahead of the output.
    void wrapFeedAt (const Window& window);

    // False when the feed went back to the start of a loop that the output will not wrap at now
    // (looping switched off, the loop moved): the stretcher then holds audio that is not heard next.
    bool feedFollows (const Window& window) const noexcept;

    int renderSong (float* const* view, int m);
    void shapeSong (float* const* view, int m) noexcept;
    double renderSongBlock (juce::AudioBuffer<float>& buffer, const Window& window);
    void shapeWindowSegment (juce::AudioBuffer<float>& buffer, const StretchRenderAhead::Segment& segment, double speedUsed,
                             const Window& window);
    void mixMetronomeAt (juce::AudioBuffer<float>& buffer, double position, double speedUsed, int offset, int m);
    void rampMainChannels (juce::AudioBuffer<float>& buffer, int from, int to, float g0, float g1);

    //==============================================================================
    float masterGain = 1.0f;
    float songGain = 1.0f;
    float previousMasterGain = 1.0f;
    float pan = 0.0f;
    bool looping = false;
    int loopStart = 0, loopEnd = 0;
    int innerStart = 0, innerEnd = 0;
    double speed = 1.0;
    std::atomic<int> outputLatency { 480 };
    int playState = 0;
    double sampleRate = 0.0;
    int blockSize = 0;
    double readPosition = 0.0;
    bool scrubbing = false;
    int scrubPosition = 0;
    int totalLength = 0;
    float pitchScale = 1.0f;
    bool muted = false;

    juce::AudioIODevice* device = nullptr;
    int numOutputChannels = 2;
    std::vector<int> mainChannels;
    std::vector<int> metronomeChannels;
    juce::AudioBuffer<float> feedBuffer;
    juce::AudioBuffer<float> scratchBuffer;
    std::vector<float*> channelPointers;

    std::shared_ptr<juce::PositionableAudioSource> source;
    MetronomeSourceInterface* metronome = nullptr;
    AudioEngine& engine;
    TimeStretcher_RubberBand stretcher;
    int startPadPending = -1;

    // The feed went back to the start of this loop before the output reached its end (stage only).
    bool feedWrapPending = false;
    int feedWrapStart = 0, feedWrapEnd = 0;
    GainEnvelope envelope;

    // The stretch stage's own state (held stage only): where its next block starts, and the speed
    // and pitch the stretcher was last given.
    double aheadX = 0.0;
    double stretchSpeed = 1.0;
    float stretchPitch = 1.0f;

    // Written by the audio thread, read by whoever renders next.
    std::atomic<double> requestedSpeed { 1.0 };
    std::atomic<float> requestedPitch { 1.0f };
    std::atomic<bool> windowActive { false };
    std::atomic<int> windowStart { 0 }, windowEnd { 0 };

    std::atomic<bool> renderingAhead { false };

    DspCommandFifo commandQueue { commandQueueCapacity };

    // Commands queued so far (message thread), and how many of them the audio thread had taken when
    // it last emptied the queue: until the two agree, a change is on its way to the worker.
    std::atomic<uint64_t> commandsQueued { 0 };
    std::atomic<uint64_t> commandsTaken { 0 };
    DspCommandFifo returnQueue { commandQueueCapacity };
    DspCommand::Ptr heldCommand;

    // Waiting for the stage (audio thread): a command, and a move, taken at the next block.
    DspCommand::Ptr deferredCommand;
    int deferredMove = -1;
    uint64_t deferredMoveSerial = 0;
    bool stageHeld = false;
    bool starved = false;
    bool fadeInPending = false;

    StretchRenderAhead ahead { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspProcessor)
};
