#include "audio/DspProcessor.h"

#include "audio/DspDataModel.h"
#include "audio/PanLaw.h"

#include <array>
#include <cmath>
#include <utility>

namespace dsp_processor_detail
{
constexpr int defaultOutputLatency = 480;

// However the stretcher behaves, one pull never feeds it more than this beyond what the output
// asks for, so the audio thread cannot spin for ever waiting for output.
constexpr double feedAllowanceSamples = 65536.0;

// The audio thread moves through the source only at a positive speed; a speed that is not a number
// takes the lowest one, like every other value below it.
double limitSpeed (float value) noexcept
{
    if (!(value >= DspDataModel::minimumSpeed))
        return DspDataModel::minimumSpeed;
    return std::min ((double) value, (double) DspDataModel::maximumSpeed);
}

bool isUsableRatio (float value) noexcept
{
    return std::isfinite (value) && value > 0.0f;
}

// The pitch controls reach a little less than four octaves either way. The stretcher cannot go much
// further (it crashes, or takes seconds over a block), so a ratio from elsewhere, such as a damaged
// song file, is held within four octaves.
constexpr float minimumPitchScale = 1.0f / 16.0f;
constexpr float maximumPitchScale = 16.0f;

bool hasChannel (const juce::AudioBuffer<float>& buffer, int index) noexcept
{
    return index >= 0 && index < buffer.getNumChannels();
}
} // namespace dsp_processor_detail

DspProcessor::DspProcessor (AudioEngine& engineToUse)
    : engine (engineToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* current = engine.getCurrentAudioDevice();
    outputLatency =
        current != nullptr ? current->getOutputLatencyInSamples() : dsp_processor_detail::defaultOutputLatency;
    engine.addListener (this);
    OnAudioDeviceChanged (current);
}

DspProcessor::~DspProcessor()
{
    // The worker renders through this object: it stops before anything here goes.
    ahead.setRunning (false);
    engine.removeListener (this);
    if (metronome != nullptr)
        metronome->releaseResources();
}

void DspProcessor::OnAudioDeviceChanged (juce::AudioIODevice* newDevice)
{
    if (newDevice != nullptr)
        outputLatency = newDevice->getOutputLatencyInSamples();
    device = newDevice;
}

void DspProcessor::setMetronomeSource (MetronomeSourceInterface* newMetronome)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto attach = [this, newMetronome]
    {
        if (metronome == newMetronome)
            return;

        metronome = newMetronome;
        if (metronome != nullptr && blockSize != 0)
            metronome->prepareToPlay (blockSize, sampleRate);
    };

    if (auto* manager = engine.getDeviceManager())
    {
        const juce::ScopedLock callbackLock (manager->getAudioCallbackLock());
        attach();
    }
    else
    {
        attach();
    }
}

//==============================================================================
void DspProcessor::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    // A device that starts again finds the worker still rendering with the output channels of the
    // last one, which change below: it stops first, and prepare starts it again.
    ahead.setRunning (false);

    if (auto* current = engine.getCurrentAudioDevice(); current != device)
        OnAudioDeviceChanged (current);

    numOutputChannels = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 2;

    if (auto* manager = engine.getDeviceManager())
    {
        mainChannels = manager->getMainChannelIndices();
        metronomeChannels = manager->getMetronomeChannelIndices();
    }
    else
    {
        // Without a device manager there are no channel sets yet: the song takes the first two
        // outputs, as the device manager's own default does.
        mainChannels = { 0, 1 };
        metronomeChannels.clear();
    }

    channelPointers.resize ((size_t) juce::jmax (2, numOutputChannels));
    prepare ({ newSampleRate, (juce::uint32) juce::jmax (0, samplesPerBlockExpected), 2 });
}

void DspProcessor::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    // The stage is rebuilt below: the worker must not render meanwhile.
    ahead.setRunning (false);

    sampleRate = processSpec.sampleRate;
    blockSize = (int) processSpec.maximumBlockSize;

    const auto feedChannels = juce::jmax (2, (int) mainChannels.size());
    if (feedBuffer.getNumChannels() != feedChannels || feedBuffer.getNumSamples() != 2 * blockSize)
        feedBuffer.setSize (feedChannels, 2 * blockSize);

    const auto scratchChannels = juce::jmax (1, (int) processSpec.numChannels);
    if (scratchBuffer.getNumChannels() != scratchChannels || scratchBuffer.getNumSamples() != blockSize)
        scratchBuffer.setSize (scratchChannels, blockSize);

    envelope.prepare (blockSize);

    stretcher.prepare (processSpec);
    stretcher.setTimeRatio ((float) speed);
    stretcher.setPitchScale (pitchScale);
    stretchSpeed = speed;
    stretchPitch = pitchScale;
    requestedSpeed = speed;
    requestedPitch = pitchScale;
    ahead.prepare (blockSize, sampleRate);

    if (metronome != nullptr)
        metronome->prepareToPlay (blockSize, sampleRate);

    reset();
    readPosition = readPositionInt.load();
    aheadX = readPosition;
    if (source != nullptr)
        source->setNextReadPosition (readPositionInt.load());

    publishWindow();
    ahead.setRunning (renderingAhead.load() && blockSize > 0);
}

void DspProcessor::reset()
{
    const StretchRenderAhead::ScopedStage stage (ahead);
    resetStage();
}

void DspProcessor::resetStage()
{
    stretcher.reset();
    startPadPending = -1;
    feedWrapPending = false;
    feedBuffer.clear();
    levelMeter.clear();
    aheadX = readPosition;
    ahead.invalidate();

    // The worker's next block starts a new generation: it sees the loop or scrub window as it is now.
    publishWindow();
}

void DspProcessor::restartStageAt (double position)
{
    resetStage();
    aheadX = position;
    if (source != nullptr)
        source->setNextReadPosition (juce::roundToInt (position));
}

void DspProcessor::prepareSource (juce::PositionableAudioSource& songSource, int samplesPerBlockExpected, double rate)
{
    // The worker and the audio thread read the song source only with the stage held, so holding it
    // keeps both out while the source changes its buffers. The audio thread never waits for it.
    const StretchRenderAhead::ScopedStage stage (ahead);
    songSource.prepareToPlay (samplesPerBlockExpected, rate);
}

void DspProcessor::setRenderingAhead (bool shouldRenderAhead)
{
    renderingAhead = shouldRenderAhead;
    ahead.setRunning (shouldRenderAhead && blockSize > 0);
}

void DspProcessor::applyRequestedRatios()
{
    if (const auto requested = requestedSpeed.load(); requested != stretchSpeed)
    {
        stretchSpeed = requested;
        stretcher.setTimeRatio ((float) requested);
    }

    if (const auto requested = requestedPitch.load(); requested != stretchPitch)
    {
        stretchPitch = requested;
        stretcher.setPitchScale (requested);
    }
}

juce::int64 DspProcessor::getNextReadPosition() const
{
    return (juce::int64) readPositionInt.load() - outputLatency.load();
}

void DspProcessor::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    if (buffer.getNumChannels() > (int) channelPointers.size())
    {
        info.clearActiveBufferRegion();
        return;
    }

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        channelPointers[(size_t) channel] = buffer.getWritePointer (channel, info.startSample);

    processBlock (channelPointers.data(), buffer.getNumChannels(), info.numSamples);
}

bool DspProcessor::queueCommand (DspCommand::Ptr command)
{
    if (!commandQueue.tryEnqueue (std::move (command)))
        return false;

    // Counted once it is in the queue, so that the audio thread, having emptied the queue, has taken
    // at least as many as it read here.
    ++commandsQueued;
    ahead.wake();
    return true;
}

//==============================================================================
bool DspProcessor::processCommands()
{
    const auto queuedBefore = commandsQueued.load();

    // A processed command that the return queue refused goes back first; until it does, nothing new
    // is taken, so that no command is ever released here.
    if (heldCommand != nullptr)
    {
        if (!returnQueue.tryEnqueue (heldCommand))
            return false;
        heldCommand = nullptr;
    }

    PendingChanges pending;
    bool moved = false;
    DspCommand::Ptr command;

    // What waited for the stage last block comes first, in the order it was asked for.
    if (deferredMove >= 0)
    {
        if (!holdStage())
            return false;
        moveTo (std::exchange (deferredMove, -1));
        reachedPosition (std::exchange (deferredMoveSerial, 0));
        moved = true;
    }

    if (deferredCommand != nullptr)
        command = std::move (deferredCommand);

    while (command != nullptr || commandQueue.tryDequeue (command))
    {
        // A jump or a new source needs the stage; while the worker holds it, the command waits for
        // the next block (and everything queued after it with it) rather than the audio thread.
        if ((command->kind == DspCommand::Kind::SwapSource || command->kind == DspCommand::Kind::Reposition) &&
            !holdStage())
        {
            deferredCommand = std::move (command);
            break;
        }

        // These commands must see the speed, pitch and position that were queued before them.
        if (command->kind == DspCommand::Kind::SwapSource || command->kind == DspCommand::Kind::Reposition ||
            command->isParameter (DspCommand::Parameter::PlayState) ||
            command->isParameter (DspCommand::Parameter::Scrubbing))
            moved = applyPending (pending) || moved;

        applyCommand (*command, pending, moved);
        command->done = true;

        if (!returnQueue.tryEnqueue (command))
        {
            heldCommand = std::move (command);
            break;
        }

        // The return queue holds a reference now, so this is not the last one.
        command = nullptr;
    }

    moved = applyPending (pending) || moved;
    if (moved)
        ++repositionCount;
    publishWindow();

    // Everything queued before this block has been applied: the worker may now take the state as
    // it finds it. Only a store, so the worker is never woken from here.
    if (heldCommand == nullptr && deferredCommand == nullptr && deferredMove < 0)
        commandsTaken = queuedBefore;

    // The commands are done with the stage; the block takes it again only if it must.
    releaseStage();
    return moved;
}

void DspProcessor::applyCommand (DspCommand& command, PendingChanges& pending, bool& moved)
{
    using Parameter = DspCommand::Parameter;

    if (command.kind == DspCommand::Kind::SwapSource)
    {
        // The worker reads the source while it renders: the exchange is made with the stage held
        // (processCommands took it), and what it rendered from the old source is not played.
        jassert (stageHeld);
        std::swap (source, command.source);
        ahead.invalidate();
        totalLength = source != nullptr ? (int) source->getTotalLength() : 0;
        if (source == nullptr)
            levelMeter.clear();
        moved = true;
        return;
    }

    if (command.kind == DspCommand::Kind::Reposition)
    {
        jassert (stageHeld);
        resetStage();
        readPosition = readPositionInt.load();
        aheadX = readPosition;
        resyncMetronome();
        if (source != nullptr)
            source->setNextReadPosition (readPositionInt.load());
        moved = true;
        return;
    }

    if (command.kind != DspCommand::Kind::SetParameter)
        return;

    switch (command.type)
    {
        case Parameter::SongVolume:
            songGain = command.value;
            break;
        case Parameter::MasterVolume:
            masterGain = command.value;
            break;
        case Parameter::TimeRatio:
            pending.hasTimeRatio = true;
            pending.timeRatio = command.value;
            break;
        case Parameter::PitchScale:
            pending.hasPitchScale = true;
            pending.pitch = command.value;
            break;
        case Parameter::Position:
            pending.hasPosition = true;
            pending.positionSeconds = command.value;
            pending.positionScrubbing = command.value2 == 1.0f;
            pending.positionSerial = command.serial;
            break;
        case Parameter::Pan:
            pan = std::abs (command.value) < 0.01f ? 0.0f : command.value;
            break;
        case Parameter::PlayState:
            playState = (int) command.value;
            publishedPlayState = playState;
            break;
        case Parameter::Looping:
            looping = command.value == 1.0f;
            break;
        case Parameter::LoopRange:
        {
            const auto range = toSampleRange (command.value, command.value2);
            loopStart = range.getStart();
            loopEnd = range.getEnd();
            break;
        }
        case Parameter::InnerLoopRange:
        {
            const auto range = toSampleRange (command.value, command.value2);
            innerStart = range.getStart();
            innerEnd = range.getEnd();
            break;
        }
        case Parameter::MetronomeBeats:
            if (metronome != nullptr)
                metronome->swapBeats (command.beats, command.beatPositions);
            break;
        case Parameter::MetronomeTimeSignatures:
            if (metronome != nullptr)
                metronome->swapTimeSignatures (command.timeSignatures);
            break;
        case Parameter::Scrubbing:
            scrubbing = command.value == 1.0f;
            publishedScrubbing = scrubbing ? 1 : 0;
            break;
        case Parameter::SongMuted:
            muted = command.value != 0.0f;
            break;
        case Parameter::None:
        default:
            break;
    }
}

bool DspProcessor::applyPending (PendingChanges& pending)
{
    bool moved = false;

    bool newRatios = false;

    if (pending.hasTimeRatio)
    {
        speed = dsp_processor_detail::limitSpeed (pending.timeRatio);
        requestedSpeed = speed;
        publishedSpeed = speed;
        ++ratioChangeCount;
        newRatios = true;
    }

    if (pending.hasPitchScale && dsp_processor_detail::isUsableRatio (pending.pitch))
    {
        pitchScale = juce::jlimit (dsp_processor_detail::minimumPitchScale, dsp_processor_detail::maximumPitchScale,
                                   pending.pitch);
        requestedPitch = pitchScale;
        newRatios = true;
    }

    // The stretcher takes them now unless the worker is rendering, which then gives them to it
    // before its next block.
    if (newRatios && (stageHeld || ahead.tryAcquire()))
    {
        applyRequestedRatios();
        if (!stageHeld)
            ahead.release();
    }

    if (pending.hasPosition)
    {
        const auto target = (int) (pending.positionSeconds * sampleRate + 0.5);
        scrubbing = pending.positionScrubbing;
        publishedScrubbing = scrubbing ? 1 : 0;
        scrubPosition = target;

        if (target != readPositionInt.load() || deferredMove >= 0)
        {
            if (holdStage())
            {
                deferredMove = -1;
                deferredMoveSerial = 0;
                moveTo (target);
                reachedPosition (pending.positionSerial);
                moved = true;
            }
            else
            {
                deferredMove = target;
                deferredMoveSerial = pending.positionSerial;
            }
        }
        else
        {
            reachedPosition (pending.positionSerial);
        }
    }

    pending = {};
    return moved;
}

void DspProcessor::reachedPosition (uint64_t serial) noexcept
{
    if (serial != 0)
        positionsReached = serial;
}

bool DspProcessor::holdStage (bool insist) noexcept
{
    // Insisting (for a jump or a new source, which must not wait long) asks the worker to leave the
    // stage after its block; otherwise the worker carries on undisturbed.
    if (!stageHeld)
        stageHeld = insist ? ahead.tryAcquireForConsumer() : ahead.tryAcquire();
    return stageHeld;
}

void DspProcessor::releaseStage() noexcept
{
    if (std::exchange (stageHeld, false))
        ahead.release();
}

void DspProcessor::moveTo (int target)
{
    jassert (stageHeld);
    resetStage();
    readPositionInt = target;
    readPosition = target;
    aheadX = target;
    resyncMetronome();
    if (source != nullptr)
        source->setNextReadPosition (target);
}

void DspProcessor::resyncMetronome() noexcept
{
    if (metronome != nullptr)
        metronome->requestResync();
}

int DspProcessor::toSamples (float seconds) const noexcept
{
    return juce::roundToInt (seconds * sampleRate);
}

juce::Range<int> DspProcessor::toSampleRange (float start, float end) const noexcept
{
    const auto first = toSamples (start);
    auto last = toSamples (std::max (start, end));
    if (last == first)
        last = first + 1;
    return { first, last };
}

//==============================================================================
void DspProcessor::processBlock (float* const* channels, int numChannels, int numSamples)
{
    ahead.noteDeviceThread();
    const auto previousState = playState;
    const bool moved = processCommands();

    const bool fadeOut = previousState == 1 && playState == 2 && !moved;
    if (previousState != 1 && playState == 1)
        fadeInPending = true;
    if (fadeOut)
        fadeInPending = false;
    const auto n = juce::jmax (0, numSamples);

    envelope.beginSegment (n);

    if (source == nullptr)
    {
        releaseStage();
        levelMeter.clear();
        envelope.endSegment();
        return;
    }

    juce::AudioBuffer<float> buffer (channels, numChannels, n);
    const bool render = (playState == 1 || fadeOut) && (readPosition < totalLength || looping);

    if (!render)
    {
        buffer.clear();
        envelope.recordSilence (0, n);

        // The song stands still: a free-running metronome clicks on, the song's beats wait for it.
        mixMetronomeAt (buffer, readPosition, 0.0, 0, n);
    }
    else
    {
        readPosition = renderSongBlock (buffer, getWindow());
        readPositionInt = juce::roundToInt (readPosition);

        // The song fades in at the first block that sounds after a start (or after a block the
        // worker did not have ready).
        const bool fadeIn = fadeInPending && !starved && n > 0;
        if (fadeIn)
            fadeInPending = false;

        if ((fadeIn || fadeOut) && n > 0)
        {
            const auto fadeLength = juce::jmin (juce::jmax (1, juce::roundToInt (sampleRate * fadeSeconds)), n);
            const auto g0 = fadeIn ? 0.0f : 1.0f;
            const auto g1 = fadeIn ? 1.0f : 0.0f;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.applyGainRamp (channel, 0, fadeLength, g0, g1);
            envelope.recordRamp (0, fadeLength, g0, g1);

            if (fadeOut && fadeLength < n)
            {
                buffer.clear (fadeLength, n - fadeLength);
                envelope.recordSilence (fadeLength, n);
            }
        }
    }

    releaseStage();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.applyGainRamp (channel, 0, n, previousMasterGain, masterGain);
    previousMasterGain = masterGain;

    envelope.endSegment();
}

DspProcessor::Window DspProcessor::getWindow() const noexcept
{
    // The scrub window replays scrubWindowLength source samples while the scrub position holds.
    if (scrubbing)
        return { true, scrubPosition, scrubPosition, scrubPosition + scrubWindowLength,
                 scrubPosition + scrubWindowLength };
    if (looping)
        return { true, loopStart, innerStart, innerEnd, loopEnd };
    return {};
}

void DspProcessor::publishWindow() noexcept
{
    const auto window = getWindow();
    windowStart = window.loopStart;
    windowEnd = window.loopEnd;
    windowActive = window.active;
}

void DspProcessor::planBlock (AheadBlock& block, double x, double speedUsed, int n, const Window& window) noexcept
{
    block.n = n;
    block.x = x;
    block.speed = speedUsed;
    block.numSegments = 0;

    if (!window.active)
    {
        block.segments[0] = { false, 0, n, x, 0 };
        block.numSegments = 1;
        block.endX = x + n * speedUsed;
        return;
    }

    // At most two passes: up to the window's end, then from its start again. A window shorter than
    // a block of source leaves the rest of the block silent.
    int offset = 0;
    for (int pass = 0; pass < 2 && offset < n && speedUsed > 0.0; ++pass)
    {
        const bool wraps = x >= window.loopEnd;
        if (wraps)
            x = window.loopStart;

        auto length = n - offset;
        auto advance = length * speedUsed;
        if (x + advance >= window.loopEnd)
        {
            advance = window.loopEnd - x;
            length = (int) (advance / speedUsed);
        }

        block.segments[block.numSegments++] = { wraps, offset, length, x, 0 };
        offset += length;
        x += advance;
    }

    block.endX = x;
}

bool DspProcessor::canPlay (const AheadBlock& block, int n, const Window& window) const noexcept
{
    if (block.n != n || block.x != readPosition)
        return false;

    AheadBlock expected;
    planBlock (expected, block.x, block.speed, n, window);
    if (expected.numSegments != block.numSegments)
        return false;

    for (int i = 0; i < block.numSegments; ++i)
    {
        const auto& a = expected.segments[i];
        const auto& b = block.segments[i];
        if (a.wraps != b.wraps || a.offset != b.offset || a.length != b.length)
            return false;
    }
    return true;
}

StretchRenderAhead::Outcome DspProcessor::renderAhead (AheadBlock& block, float* const* channels)
{
    using Outcome = StretchRenderAhead::Outcome;

    // Read before the state below: a command the audio thread takes after this look is still on its
    // way, and the worker looks again for it rather than sleeping until it is woken.
    const bool changeOnItsWay = commandsTaken.load() != commandsQueued.load();
    const auto nothing = [changeOnItsWay] (Outcome otherwise)
    { return changeOnItsWay ? Outcome::changeOnItsWay : otherwise; };

    // Only during playback: while stopped or paused the source stays where the song stands, and the
    // first block after a start is silent until the worker has rendered it (the song fades in then).
    // Play, a seek or a new source comes as a command, which wakes the worker.
    if (publishedPlayState.load() != 1)
        return nothing (Outcome::nothingUntilWoken);

    if (source == nullptr || blockSize <= 0 || mainChannels.size() < 2 || stretcher.getStretcher() == nullptr)
        return nothing (Outcome::nothingUntilWoken);

    applyRequestedRatios();

    Window window;
    window.active = windowActive.load();
    window.loopStart = windowStart.load();
    window.loopEnd = windowEnd.load();

    // At the song's end the audio thread may still start the stage again from where the song is
    // heard (a block of another size), without a command: the worker looks once a period.
    if (window.active ? window.loopEnd <= window.loopStart : aheadX >= totalLength)
        return nothing (Outcome::nothingForNow);

    // The loop the feed went back into is no longer the one played: the audio thread starts the
    // stretcher again where the song is heard, as after a jump, and the worker goes on from there.
    if (!feedFollows (window))
        return nothing (Outcome::nothingForNow);

    planBlock (block, aheadX, stretchSpeed, blockSize, window);

    for (int i = 0; i < block.numSegments; ++i)
    {
        auto& segment = block.segments[i];
        if (segment.wraps)
            wrapFeedAt (window);

        float* view[2] = { channels[0] + segment.offset, channels[1] + segment.offset };
        segment.delivered = stretchInto (view, segment.length, window);
    }

    aheadX = block.endX;
    return Outcome::rendered;
}

double DspProcessor::renderSongBlock (juce::AudioBuffer<float>& buffer, const Window& window)
{
    using dsp_processor_detail::hasChannel;

    const auto n = buffer.getNumSamples();
    const bool hasSongChannels =
        mainChannels.size() >= 2 && hasChannel (buffer, mainChannels[0]) && hasChannel (buffer, mainChannels[1]);

    const auto songView = [&] (int offset) -> std::array<float*, 2>
    {
        return { buffer.getWritePointer (mainChannels[0], offset), buffer.getWritePointer (mainChannels[1], offset) };
    };

    AheadBlock block;
    const float* queued[2] = {};

    // A block rendered ahead is played only when it is exactly what this block renders.
    const auto takeQueued = [&]
    {
        if (!hasSongChannels || !renderingAhead.load())
            return false;
        const auto* next = ahead.peek (queued);
        if (next == nullptr || !canPlay (*next, n, window))
            return false;
        block = *next;
        return true;
    };

    starved = false;
    if (n == 0)
    {
        // Nothing to play: only what is out of date leaves the queue.
        const float* unused[2] = {};
        ahead.peek (unused);
        return readPosition;
    }

    auto fromQueue = takeQueued();

    if (!fromQueue)
    {
        // The worker holds the stage for the block it renders: that block is heard next time.
        if (!holdStage (false))
            return starve (buffer);

        fromQueue = takeQueued();

        if (!fromQueue)
        {
            // What was rendered ahead is not what is heard now (a new window, another block size,
            // a block played while rendering ahead was off): the stretcher starts again here.
            if (ahead.getNumQueued() > 0 || aheadX != readPosition || !feedFollows (window))
            {
                ahead.discardAll();
                restartStageAt (readPosition);
            }

            // Rendering ahead, the worker stretches every block of the device's size, from where the
            // song stands; the audio thread never does.
            if (hasSongChannels && renderingAhead.load() && ahead.isRunning() && n == blockSize)
                return starve (buffer);

            applyRequestedRatios();
            planBlock (block, readPosition, stretchSpeed, n, window);

            for (int i = 0; i < block.numSegments; ++i)
            {
                auto& segment = block.segments[i];
                if (segment.wraps)
                    wrapFeedAt (window);

                // Without both song outputs nothing is stretched; the block is cleared below.
                if (hasSongChannels && segment.length > 0)
                    segment.delivered = stretchInto (songView (segment.offset).data(), segment.length, window);
            }

            aheadX = block.endX;
        }
    }

    // The clock follows the speed that is heard, which lags a new speed by what was rendered ahead.
    if (block.speed != publishedSpeed.load())
    {
        publishedSpeed = block.speed;
        ++ratioChangeCount;
    }

    for (int i = 0; i < block.numSegments; ++i)
    {
        const auto& segment = block.segments[i];

        if (segment.wraps)
        {
            // The stretcher keeps what it holds: the audio queued inside it carries over the jump.
            ++loopWrapCount;
            resyncMetronome();
        }

        if (segment.length > 0)
        {
            if (!hasSongChannels)
            {
                buffer.clear (segment.offset, segment.length);
            }
            else
            {
                auto view = songView (segment.offset);
                if (fromQueue)
                    for (size_t channel = 0; channel < 2; ++channel)
                        juce::FloatVectorOperations::copy (view[channel], queued[channel] + segment.offset,
                                                           segment.delivered);
                shapeSong (view.data(), segment.length);
            }
        }

        if (window.active)
            shapeWindowSegment (buffer, segment, block.speed, window);

        mixMetronomeAt (buffer, segment.x, block.speed, segment.offset, segment.length);
    }

    if (fromQueue)
        ahead.pop();

    return block.endX;
}

double DspProcessor::starve (juce::AudioBuffer<float>& buffer)
{
    // The song holds its place: the block is silent and the position does not move, so nothing is
    // skipped, and the song fades in again once the worker has caught up.
    buffer.clear();
    envelope.recordSilence (0, buffer.getNumSamples());
    starved = true;
    fadeInPending = true;
    ++starvedBlockCount;
    return readPosition;
}

void DspProcessor::shapeWindowSegment (juce::AudioBuffer<float>& buffer, const StretchRenderAhead::Segment& segment,
                                       double speedUsed, const Window& window)
{
    const auto x = segment.x;
    const auto seg = segment.length;
    const auto offset = segment.offset;

    // The output sample at which the source reaches time t.
    const auto outputSampleAt = [x, seg, speedUsed] (double t)
    { return juce::jlimit (0, seg, (int) std::ceil ((t - x) / speedUsed)); };

    const auto a = outputSampleAt (window.innerStart);
    const auto b = outputSampleAt (window.innerEnd);
    const auto c = outputSampleAt (window.loopStart);

    if (c < a)
    {
        buffer.clear (offset + c, a - c);
        envelope.recordSilence (offset + c, offset + a);
    }
    if (b < seg)
    {
        buffer.clear (offset + b, seg - b);
        envelope.recordSilence (offset + b, offset + seg);
    }

    if ((window.loopStart < window.innerStart || window.innerEnd < window.loopEnd) && a < b)
    {
        const auto fadeSamples = juce::jmax (1, juce::roundToInt (sampleRate * fadeSeconds));
        const auto fadeSource = fadeSamples * speedUsed;

        const auto fadeInGain = [&] (int k)
        { return (float) juce::jlimit (0.0, 1.0, (k * speedUsed + x - window.innerStart) / fadeSource); };
        const auto u = juce::jmin (outputSampleAt (window.innerStart + fadeSource), b);
        rampMainChannels (buffer, offset + a, offset + u, fadeInGain (a), fadeInGain (u));

        const auto fadeOutGain = [&] (int k)
        { return (float) juce::jlimit (0.0, 1.0, (window.innerEnd - (k * speedUsed + x)) / fadeSource); };
        const auto v = juce::jmax (a, outputSampleAt (window.innerEnd - fadeSource));
        rampMainChannels (buffer, offset + v, offset + b, fadeOutGain (v), fadeOutGain (b));
    }
}

void DspProcessor::rampMainChannels (juce::AudioBuffer<float>& buffer, int from, int to, float g0, float g1)
{
    if (from >= to)
        return;

    for (const auto channel : mainChannels)
        if (dsp_processor_detail::hasChannel (buffer, channel))
            buffer.applyGainRamp (channel, from, to - from, g0, g1);

    envelope.recordRamp (from, to, g0, g1);
}

int DspProcessor::renderStretched (juce::AudioBuffer<float>& buffer, int offset, int m)
{
    using dsp_processor_detail::hasChannel;

    if (m <= 0)
        return 0;

    if (mainChannels.size() < 2 || !hasChannel (buffer, mainChannels[0]) || !hasChannel (buffer, mainChannels[1]))
    {
        buffer.clear (offset, m);
        return m;
    }

    float* view[2] = { buffer.getWritePointer (mainChannels[0], offset),
                       buffer.getWritePointer (mainChannels[1], offset) };
    return renderSong (view, m);
}

int DspProcessor::renderStretchedStereo (juce::AudioBuffer<float>& stereo, int offset, int m)
{
    if (m <= 0 || stereo.getNumChannels() < 2)
        return 0;

    float* view[2] = { stereo.getWritePointer (0, offset), stereo.getWritePointer (1, offset) };
    return renderSong (view, m);
}

int DspProcessor::renderSong (float* const* view, int m)
{
    const StretchRenderAhead::ScopedStage stage (ahead);
    applyRequestedRatios();
    const auto delivered = stretchInto (view, m, Window {});
    shapeSong (view, m);
    return delivered;
}

void DspProcessor::shapeSong (float* const* view, int m) noexcept
{
    if (muted)
    {
        juce::FloatVectorOperations::clear (view[0], m);
        juce::FloatVectorOperations::clear (view[1], m);
        return;
    }

    applyPanGain (view, 2, m, pan, songGain, (int) PanMode::balance);
}

void DspProcessor::readFeed (int numSamples, const Window& window)
{
    // The stretcher is fed ahead of what it gives out, by its start delay. Fed past a loop's end
    // until the output got there, it would give out that much of the song after the loop's end at
    // every pass, and every later pass would be heard that much after where the position (the
    // playhead, the metronome's clicks) says it is.
    const bool looping = window.active && window.loopEnd > window.loopStart;

    for (int done = 0; done < numSamples;)
    {
        auto length = numSamples - done;
        const auto position = source->getNextReadPosition();

        // A feed already past the end (a loop set behind it) is sent back when the output wraps.
        const bool beforeEnd = looping && position < (juce::int64) window.loopEnd;
        if (beforeEnd)
            length = (int) juce::jmin ((juce::int64) length, (juce::int64) window.loopEnd - position);

        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&feedBuffer, done, length));
        done += length;

        if (beforeEnd && source->getNextReadPosition() >= (juce::int64) window.loopEnd)
        {
            source->setNextReadPosition (window.loopStart);
            feedWrapPending = true;
            feedWrapStart = window.loopStart;
            feedWrapEnd = window.loopEnd;
        }
    }
}

void DspProcessor::wrapFeedAt (const Window& window)
{
    feedWrapPending = false;
    const auto feed = source->getNextReadPosition();
    if (feed < (juce::int64) window.loopStart || feed >= (juce::int64) window.loopEnd)
        source->setNextReadPosition (window.loopStart);
}

bool DspProcessor::feedFollows (const Window& window) const noexcept
{
    return !feedWrapPending || (window.active && window.loopStart == feedWrapStart && window.loopEnd == feedWrapEnd);
}

int DspProcessor::stretchInto (float* const* view, int m, const Window& window)
{
    auto* rubberBand = stretcher.getStretcher();
    const auto feedLength = feedBuffer.getNumSamples();

    if (rubberBand == nullptr || source == nullptr || m <= 0 || feedLength == 0 || !(stretchSpeed > 0.0))
        return 0;

    const auto scratchLength = scratchBuffer.getNumSamples();

    // Priming: the stretcher is given its start pad of silence, and its start delay for the current
    // speed and pitch is thrown away before anything is heard, so that output sample k is source
    // sample k x speed after every start and jump. The delay can exceed the pad, so it is counted on
    // its own until all of it has gone.
    if (startPadPending == -1)
    {
        const auto alignment = stretcher.getStartAlignment();
        const auto pad = alignment.pad;
        if (pad > 0 && scratchLength > 0)
        {
            scratchBuffer.clear();
            for (int remaining = pad; remaining > 0;)
            {
                const auto chunk = juce::jmin (remaining, scratchLength);
                rubberBand->process (scratchBuffer.getArrayOfReadPointers(), (size_t) chunk, false);
                remaining -= chunk;
            }
        }
        startPadPending = alignment.delay;
    }

    // The stretcher's pitch resampler gives output that depends on how its input is cut, so the
    // feeds keep one size for a given request wherever the block is rendered.
    const auto wanted = startPadPending + m;
    const auto feedSize = juce::jmin (feedLength, (int) std::ceil (m * stretchSpeed));
    const auto feedLimit = wanted * stretchSpeed + dsp_processor_detail::feedAllowanceSamples;
    double fed = 0.0;

    while (rubberBand->available() < wanted && fed < feedLimit)
    {
        readFeed (feedSize, window);
        rubberBand->process (feedBuffer.getArrayOfReadPointers(), (size_t) feedSize, false);
        fed += feedSize;
    }

    while (startPadPending > 0 && scratchLength > 0)
    {
        const auto chunk = juce::jmin (startPadPending, scratchLength, rubberBand->available());
        if (chunk <= 0)
            break;
        const auto got = (int) rubberBand->retrieve (scratchBuffer.getArrayOfWritePointers(), (size_t) chunk);
        if (got <= 0)
            break;
        startPadPending -= got;
    }

    if (startPadPending > 0)
        return 0;

    const auto ready = rubberBand->available();
    if (ready <= 0)
        return 0;

    // Through the stretcher's own retrieve, which silences samples that are not numbers: the library
    // gives them at some pitches the controls reach, and the device would play them as full-scale noise.
    return (int) stretcher.retrieve (view, juce::jmin (ready, m));
}

void DspProcessor::mixMetronome (juce::AudioBuffer<float>& buffer, double position, int offset, int m)
{
    mixMetronomeAt (buffer, position, speed, offset, m);
}

void DspProcessor::mixMetronomeAt (juce::AudioBuffer<float>& buffer, double position, double speedUsed, int offset,
                                   int m)
{
    using dsp_processor_detail::hasChannel;

    if (metronome == nullptr || !metronome->isEnabled() || m <= 0)
        return;

    if (metronomeChannels.empty() || buffer.getNumChannels() == 2)
    {
        metronome->render (buffer, offset, m, position, speedUsed);
        return;
    }

    float* view[2] = {};
    int viewChannels = 0;
    for (size_t i = 0; i < juce::jmin<size_t> (2, metronomeChannels.size()); ++i)
        if (hasChannel (buffer, metronomeChannels[i]))
            view[viewChannels++] = buffer.getWritePointer (metronomeChannels[i]);

    if (viewChannels == 0)
        return;

    juce::AudioBuffer<float> metronomeView (view, viewChannels, buffer.getNumSamples());
    metronomeView.clear (offset, m);
    metronome->render (metronomeView, offset, m, position, speedUsed);
}

//==============================================================================
void DspProcessor::updateLevelMeter (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
    {
        levelMeter.clear();
        return;
    }

    auto channelA = mainChannels.empty() ? 0 : mainChannels[0];
    if (channelA >= numChannels || channelA < 0)
        channelA = 0;

    auto channelB = mainChannels.size() < 2 ? 1 : mainChannels[1];
    if (channelB >= numChannels || channelB < 0)
        channelB = numChannels >= 2 ? 1 : channelA;

    const auto peakA = buffer.getMagnitude (channelA, 0, numSamples);
    const auto peakB = buffer.getMagnitude (channelB, 0, numSamples);
    levelMeter.set (peakA, peakB, buffer.getRMSLevel (channelA, 0, numSamples),
                    buffer.getRMSLevel (channelB, 0, numSamples));

    if (peakA >= OutputLevels::clipThreshold || peakB >= OutputLevels::clipThreshold)
        ++levelMeter.clipCount;
}
