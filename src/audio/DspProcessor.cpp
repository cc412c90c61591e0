#include "audio/DspProcessor.h"

#include "audio/DspDataModel.h"
#include "audio/PanLaw.h"

#include <cmath>

namespace dsp_processor_detail
{
constexpr int defaultOutputLatency = 480;

// However the stretcher behaves, one pull never feeds it more than this beyond what the output
// asks for, so the audio thread cannot spin for ever waiting for output.
constexpr double feedAllowanceSamples = 65536.0;

// The reserve the stretcher works ahead by, in blocks of the prepared size.
constexpr int workAheadBlocks = 2;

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

    if (metronome != nullptr)
        metronome->prepareToPlay (blockSize, sampleRate);

    reset();
    readPosition = readPositionInt.load();
    if (source != nullptr)
        source->setNextReadPosition (readPositionInt.load());
}

void DspProcessor::reset()
{
    stretcher.reset();
    startPadPending = -1;
    feedBuffer.clear();
    levelMeter.clear();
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

//==============================================================================
bool DspProcessor::processCommands()
{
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

    while (commandQueue.tryDequeue (command))
    {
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
    return moved;
}

void DspProcessor::applyCommand (DspCommand& command, PendingChanges& pending, bool& moved)
{
    using Parameter = DspCommand::Parameter;

    if (command.kind == DspCommand::Kind::SwapSource)
    {
        std::swap (source, command.source);
        totalLength = source != nullptr ? (int) source->getTotalLength() : 0;
        if (source == nullptr)
            levelMeter.clear();
        moved = true;
        return;
    }

    if (command.kind == DspCommand::Kind::Reposition)
    {
        reset();
        readPosition = readPositionInt.load();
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

    if (pending.hasTimeRatio)
    {
        speed = dsp_processor_detail::limitSpeed (pending.timeRatio);
        stretcher.setTimeRatio ((float) speed);
        publishedSpeed = speed;
        ++ratioChangeCount;
    }

    if (pending.hasPitchScale && dsp_processor_detail::isUsableRatio (pending.pitch))
    {
        pitchScale = pending.pitch;
        stretcher.setPitchScale (pitchScale);
    }

    if (pending.hasPosition)
    {
        const auto target = (int) (pending.positionSeconds * sampleRate + 0.5);
        scrubbing = pending.positionScrubbing;
        publishedScrubbing = scrubbing ? 1 : 0;
        scrubPosition = target;

        if (target != readPositionInt.load())
        {
            moveTo (target);
            moved = true;
        }
    }

    pending = {};
    return moved;
}

void DspProcessor::moveTo (int target)
{
    reset();
    readPositionInt = target;
    readPosition = target;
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
    const auto previousState = playState;
    const bool moved = processCommands();

    const bool fadeOut = previousState == 1 && playState == 2 && !moved;
    const bool fadeIn = previousState != 1 && playState == 1;
    const auto n = juce::jmax (0, numSamples);

    envelope.beginSegment (n);

    if (source == nullptr)
    {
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
        mixMetronome (buffer, readPosition, 0, n);
    }
    else
    {
        // The stretcher works ahead only where the source plays straight on; near a loop's end
        // renderBlock stops it, so that the reserve has gone when the loop wraps.
        workAhead = scrubbing ? 0 : dsp_processor_detail::workAheadBlocks * blockSize;

        if (scrubbing)
        {
            readPosition = renderBlock (buffer, readPosition, scrubPosition, scrubPosition,
                                        scrubPosition + scrubWindowLength, scrubPosition + scrubWindowLength);
        }
        else if (looping)
        {
            readPosition = renderBlock (buffer, readPosition, loopStart, innerStart, innerEnd, loopEnd);
        }
        else
        {
            renderStretched (buffer, 0, n);
            mixMetronome (buffer, readPosition, 0, n);
            readPosition += n * speed;
        }

        readPositionInt = juce::roundToInt (readPosition);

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

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.applyGainRamp (channel, 0, n, previousMasterGain, masterGain);
    previousMasterGain = masterGain;
    workAhead = 0;

    envelope.endSegment();
}

double DspProcessor::renderBlock (juce::AudioBuffer<float>& buffer, double x, int loopStartAt, int innerStartAt,
                                  int innerEndAt, int loopEndAt)
{
    const auto n = buffer.getNumSamples();
    if (!(speed > 0.0))
        return x;

    int offset = 0;
    for (int pass = 0; pass < 2 && offset < n; ++pass)
    {
        if (x >= loopEndAt)
        {
            // The stretcher keeps what it holds: the audio queued inside it carries over the jump.
            ++loopWrapCount;
            source->setNextReadPosition (loopStartAt);
            x = loopStartAt;
            resyncMetronome();
        }

        // Working ahead stops while the output left before the wrap is within twice the reserve
        // and a block: the stretcher then holds no more than it would without the reserve.
        const auto reserve = dsp_processor_detail::workAheadBlocks * blockSize;
        if ((loopEndAt - x) / speed <= 2.0 * reserve + n)
            workAhead = 0;

        auto seg = n - offset;
        auto advance = seg * speed;
        if (x + advance >= loopEndAt)
        {
            advance = loopEndAt - x;
            seg = (int) (advance / speed);
        }

        renderStretched (buffer, offset, seg);

        // The output sample at which the source reaches time t.
        const auto outputSampleAt = [x, seg, this] (double t)
        { return juce::jlimit (0, seg, (int) std::ceil ((t - x) / speed)); };

        const auto a = outputSampleAt (innerStartAt);
        const auto b = outputSampleAt (innerEndAt);
        const auto c = outputSampleAt (loopStartAt);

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

        if ((loopStartAt < innerStartAt || innerEndAt < loopEndAt) && a < b)
        {
            const auto fadeSamples = juce::jmax (1, juce::roundToInt (sampleRate * fadeSeconds));
            const auto fadeSource = fadeSamples * speed;

            const auto fadeInGain = [&] (int k)
            { return (float) juce::jlimit (0.0, 1.0, (k * speed + x - innerStartAt) / fadeSource); };
            const auto u = juce::jmin (outputSampleAt (innerStartAt + fadeSource), b);
            rampMainChannels (buffer, offset + a, offset + u, fadeInGain (a), fadeInGain (u));

            const auto fadeOutGain = [&] (int k)
            { return (float) juce::jlimit (0.0, 1.0, (innerEndAt - (k * speed + x)) / fadeSource); };
            const auto v = juce::jmax (a, outputSampleAt (innerEndAt - fadeSource));
            rampMainChannels (buffer, offset + v, offset + b, fadeOutGain (v), fadeOutGain (b));
        }

        mixMetronome (buffer, x, offset, seg);

        offset += seg;
        x += advance;
    }

    return x;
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
    const auto delivered = stretchInto (view, m);

    if (muted)
    {
        juce::FloatVectorOperations::clear (view[0], m);
        juce::FloatVectorOperations::clear (view[1], m);
        return delivered;
    }

    applyPanGain (view, 2, m, pan, songGain, (int) PanMode::balance);

    return delivered;
}

int DspProcessor::stretchInto (float* const* view, int m)
{
    auto* rubberBand = stretcher.getStretcher();
    const auto feedLength = feedBuffer.getNumSamples();

    if (rubberBand == nullptr || source == nullptr || m <= 0 || feedLength == 0 || !(speed > 0.0))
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

    const auto wanted = startPadPending + m;
    const auto feedSize = juce::jmin (feedLength, (int) std::ceil (m * speed));
    const auto feedLimit = wanted * speed + dsp_processor_detail::feedAllowanceSamples;
    double fed = 0.0;

    auto hops = 0;
    while (rubberBand->available() < wanted && fed < feedLimit)
    {
        const auto before = rubberBand->available();
        const juce::AudioSourceChannelInfo info (&feedBuffer, 0, feedSize);
        source->getNextAudioBlock (info);
        rubberBand->process (feedBuffer.getArrayOfReadPointers(), (size_t) feedSize, false);
        fed += feedSize;
        hops += rubberBand->available() > before ? 1 : 0;
    }

    // Working ahead: the stretcher works in hops of its own, and a block that happens to need two of
    // them costs twice one that needs one. While the processor allows it, the stretcher is kept a
    // reserve of output ahead, topped up a feed at a time until this block has run as many hops as a
    // block needs on average; so every block runs about the same number of hops. Only when the
    // stretcher's work is done changes: it is given the same feeds of the source in the same order
    // (its pitch resampler's output depends on how its input is cut), so the same output comes out,
    // though a change of speed or pitch reaches it up to the reserve later.
    if (workAhead > 0 && startPadPending == 0)
    {
        const auto target = wanted + workAhead;
        const auto chunk = feedSize;
        const auto hopsPerBlock = hopOutput > 0 ? juce::jmax (1, (int) std::ceil ((double) m / hopOutput)) : 1;

        while (rubberBand->available() < target && hops < hopsPerBlock && fed < feedLimit)
        {
            const auto before = rubberBand->available();
            source->getNextAudioBlock (juce::AudioSourceChannelInfo (&feedBuffer, 0, chunk));
            rubberBand->process (feedBuffer.getArrayOfReadPointers(), (size_t) chunk, false);
            fed += chunk;

            if (const auto gained = rubberBand->available() - before; gained > 0)
            {
                ++hops;
                hopOutput = gained;
            }
        }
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

    return (int) rubberBand->retrieve (view, (size_t) juce::jmin (ready, m));
}

void DspProcessor::mixMetronome (juce::AudioBuffer<float>& buffer, double position, int offset, int m)
{
    using dsp_processor_detail::hasChannel;

    if (metronome == nullptr || !metronome->isEnabled() || m <= 0)
        return;

    if (metronomeChannels.empty() || buffer.getNumChannels() == 2)
    {
        metronome->render (buffer, offset, m, position, speed);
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
    metronome->render (metronomeView, offset, m, position, speed);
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
