#include "audio/SongAudioPlayer.h"

#include "audio/DspCommunicator.h"
#include "audio/ExportAudioBackgroundThread.h"
#include "audio/MultiMidiTrackPlayer.h"
#include "document/AppContext.h"

#include <iostream>

namespace song_audio_player_detail
{
constexpr int resamplerQuality = 4;

bool isMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

/** Device notifications normally arrive on the message thread; a driver that reports from one of
    its own threads gets the message-thread part of the work posted there.
*/
void onMessageThread (juce::WeakReference<SongAudioPlayer> player, std::function<void (SongAudioPlayer&)> work)
{
    if (isMessageThread())
    {
        if (auto* p = player.get())
            work (*p);
        return;
    }

    juce::MessageManager::callAsync (
        [player, work = std::move (work)]
        {
            if (auto* p = player.get())
                work (*p);
        });
}

bool namesADevice (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    return setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty();
}
} // namespace song_audio_player_detail

SongAudioPlayer::SongAudioPlayer (AudioEngine& engineToUse, AudioDataModel& audioModelToUse,
                                  TransportModel& transportToUse)
    : engine (engineToUse)
    , deviceManager (engineToUse.getDeviceManager())
    , audioModel (audioModelToUse)
    , transport (transportToUse)
    , dsp (std::make_unique<DspProcessor> (engineToUse))
    , recoveryTimer (std::make_unique<DeviceRecoveryTimer> (*this))
{
    JUCE_ASSERT_MESSAGE_THREAD
    selfReference = this;
    lastPlayState = (int) transport.playState.get();

    transport.addListener (this);
    audioModel.addListener (this);

    // With an open device this prepares the player at once.
    if (deviceManager != nullptr)
        deviceManager->addAudioCallback (this);
}

SongAudioPlayer::~SongAudioPlayer()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // An export still running uses the processor and finishes its file into the player's temporary
    // file: it stops (an encoder with it) before either goes. Its thread object goes with its window,
    // whose completion then finds no player.
    if (runningExport != nullptr)
        runningExport->stopThread (10000);

    ready = false;
    transport.removeListener (this);
    audioModel.removeListener (this);

    // Taking the player off the device stops it for the player; that is no lost device.
    detaching = true;
    if (deviceManager != nullptr)
        deviceManager->removeAudioCallback (this);

    std::shared_ptr<juce::PositionableAudioSource> released;
    {
        const juce::ScopedLock sl (sourceLock);
        released = std::move (currentSource);
    }
    released.reset();

    noteSource = nullptr;
    notePlayer = nullptr;
    recoveryTimer.reset();
    outputSource = nullptr;
    resampler.reset();
    dsp.reset();
}

//==============================================================================
void SongAudioPlayer::exchangeSource (std::shared_ptr<juce::PositionableAudioSource>& source)
{
    const juce::ScopedLock sl (sourceLock);
    std::swap (currentSource, source);
}

std::shared_ptr<juce::PositionableAudioSource> SongAudioPlayer::getCurrentSource() const
{
    const juce::ScopedLock sl (sourceLock);
    return currentSource;
}

bool SongAudioPlayer::isAtEnd() const
{
    auto source = getCurrentSource();
    if (source == nullptr)
        return true;

    // The processor moves the source at its next block: until it has taken the last seek, the song
    // stands where the transport sent it.
    const auto position = dsp->hasReachedRequestedPosition()
                              ? source->getNextReadPosition()
                              : (juce::int64) (songSampleRate * transport.playheadTime.get() + 0.5);
    return position >= source->getTotalLength();
}

void SongAudioPlayer::switchAudioSource (bool useStems)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::shared_ptr<juce::PositionableAudioSource> source;
    if (useStems)
        source = audioModel.stemMixer;
    else
        source = audioModel.memorySource;

    if (source != getCurrentSource())
    {
        invalidatePlaybackClock();
        usingStems = useStems;

        if (source != nullptr)
        {
            // The processor may still read this source (a switch back before it took the last one).
            if (preparedBlockSize > 0)
                dsp->prepareSource (*source, preparedBlockSize, songSampleRate);

            auto previous = source;
            exchangeSource (previous);
            previous.reset();

            // The processor reads the source on its own threads, so it alone moves it: the new
            // source starts where the song stands, then goes where the playhead is announced.
            postToProcessor (DspCommand::makeSwapSource (source));
            postToProcessor (DspCommand::makeReposition());

            if (!useStems && transport.playState.get() == PlayState::noAudio)
                transport.setPlayState ((int) PlayState::stopped);

            // Everyone hears the playhead again.
            transport.setPlayheadTime (transport.playheadTime.get(), nullptr, false);

            ready = true;
            listeners.call ([&source, useStems] (Listener& l) { l.playerSourceSwitched (source, useStems); });
        }
        else
        {
            ready = false;
            std::shared_ptr<juce::PositionableAudioSource> none;
            exchangeSource (none);
        }
    }

    if (!ready.load())
        transport.setPlayState ((int) PlayState::noAudio);
}

void SongAudioPlayer::postToProcessor (DspCommand::Ptr command)
{
    if (auto* context = AppContext::getInstance())
    {
        if (auto* communicator = context->getDspCommunicator(); communicator != nullptr)
        {
            jassert (&communicator->getProcessor() == dsp.get());
            communicator->postCommand (std::move (command));
            return;
        }
    }

    // Without the bridge (before it exists) nobody else feeds the queue, so the player may.
    if (!dsp->queueCommand (command))
        juce::Logger::writeToLog ("DspProcessor command queue is full.");
}

void SongAudioPlayer::setMidiPlayerSource (juce::AudioSource* newSource)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (newSource == noteSource)
        return;

    auto* previous = noteSource;

    auto install = [this, newSource]
    {
        if (newSource != nullptr && preparedBlockSize > 0 && preparedSampleRate > 0.0)
            newSource->prepareToPlay (preparedBlockSize, preparedSampleRate);

        noteSource = newSource;
        notePlayer = dynamic_cast<MultiMidiTrackPlayer*> (newSource);
    };

    if (deviceManager != nullptr)
    {
        const juce::ScopedLock callbackLock (deviceManager->getAudioCallbackLock());
        install();
    }
    else
    {
        install();
    }

    if (previous != nullptr)
        previous->releaseResources();
}

//==============================================================================
void SongAudioPlayer::prepareForDevice (double deviceRate, int blockSize, int numChannels)
{
    preparedSampleRate = deviceRate;
    preparedBlockSize = blockSize;

    // Song sources always run at the working rate; the note-track player runs at the device's. The
    // render-ahead worker may be reading the song source still: the processor keeps it out meanwhile.
    if (auto source = getCurrentSource())
        dsp->prepareSource (*source, preparedBlockSize, songSampleRate);

    if (noteSource != nullptr)
        noteSource->prepareToPlay (preparedBlockSize, deviceRate);

    const auto channels = numChannels > 0 ? numChannels : 2;
    juce::Logger::writeToLog (" Num out channels: " + juce::String (channels));

    if ((double) songSampleRate != deviceRate || channels != preparedChannels)
    {
        resampler = std::make_unique<SpeexResamplingSource> (dsp.get(), false, channels, (double) songSampleRate,
                                                             deviceRate, song_audio_player_detail::resamplerQuality);
        outputSource = resampler.get();
    }
    else
    {
        outputSource = dsp.get();
    }

    preparedChannels = channels;

    if (noteMixBuffer.getNumChannels() != channels || noteMixBuffer.getNumSamples() != blockSize)
        noteMixBuffer.setSize (channels, blockSize);

    outputSource->prepareToPlay (blockSize, deviceRate);

    // The stretcher renders ahead on a worker of its own in blocks of the size the processor is
    // asked for: the device's block at the song's rate, or the converter's whole input block at any
    // other rate. An export drives the processor itself.
    dsp->setRenderingAhead (!exporting.load());
}

//==============================================================================
void SongAudioPlayer::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                        int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const bool renderable = ready.load() && !exporting.load() && outputSource != nullptr;

    const auto epochAtStart = clock.getEpoch();
    const auto ratioChanges = dsp->ratioChangeCount.load();
    const auto wraps = dsp->loopWrapCount.load();
    const auto moves = dsp->repositionCount.load();

    bool allChannelsThere = true;
    for (int channel = 0; channel < numOutputs; ++channel)
    {
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);
        else
            allChannelsThere = false;
    }

    if (!renderable || !allChannelsThere || numSamples <= 0)
    {
        dsp->levelMeter.clear();

        // Changes made meanwhile still reach the processor, so its queue never backs up; while an
        // export runs the processor belongs to the export.
        if (!exporting.load())
            dsp->processCommands();
        return;
    }

    renderBlock (outputs, numOutputs, numSamples);
    publishAfterBlock (epochAtStart, ratioChanges, wraps, moves, numSamples);
}

void SongAudioPlayer::renderBlock (float* const* outputs, int numOutputs, int numSamples)
{
    juce::AudioBuffer<float> output (outputs, numOutputs, numSamples);
    const juce::AudioSourceChannelInfo info (&output, 0, numSamples);

    if (noteSource != nullptr && numOutputs <= noteMixBuffer.getNumChannels() &&
        numSamples <= noteMixBuffer.getNumSamples())
    {
        dsp->beginBlock();
        outputSource->getNextAudioBlock (info);

        if (notePlayer != nullptr)
            notePlayer->setPlaybackSpeed (dsp->publishedSpeed.load());

        if (dsp->hasGainEnvelope())
        {
            // The notes fade and fall silent together with the song.
            juce::AudioBuffer<float> mix (noteMixBuffer.getArrayOfWritePointers(), numOutputs, numSamples);
            mix.clear();
            noteSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&mix, 0, numSamples));
            dsp->applyGainEnvelope (mix, 0, numSamples);

            for (int channel = 0; channel < numOutputs; ++channel)
                output.addFrom (channel, 0, mix, channel, 0, numSamples);
        }
        else
        {
            noteSource->getNextAudioBlock (info);
        }
    }
    else
    {
        outputSource->getNextAudioBlock (info);

        if (noteSource != nullptr)
        {
            if (notePlayer != nullptr)
                notePlayer->setPlaybackSpeed (dsp->publishedSpeed.load());
            noteSource->getNextAudioBlock (info);
        }
    }

    dsp->endBlock();
    dsp->updateLevelMeter (output);
}

void SongAudioPlayer::publishAfterBlock (uint64_t epochAtStart, juce::int64 ratioChanges, juce::int64 wraps,
                                         juce::int64 moves, int numSamples)
{
    const auto ticks = juce::Time::getHighResolutionTicks();

    // A message-thread invalidation during the block: the next block publishes.
    if (clock.getEpoch() != epochAtStart)
        return;

    // Until the processor plays from the last seek, its position is the one the seek left.
    if (!dsp->hasReachedRequestedPosition())
    {
        if (clock.isValid())
            clock.invalidate();
        return;
    }

    const auto speed = dsp->publishedSpeed.load();
    const auto playState = dsp->publishedPlayState.load();
    const auto scrubbing = dsp->publishedScrubbing.load() != 0;

    // The position may have jumped inside the block: a new speed, a loop wrap, a seek or a new
    // source, or the latency compensation switched on or off with playing and scrubbing.
    const bool compensationChanged = playState != lastPublishedPlayState || scrubbing != lastPublishedScrubbing;
    lastPublishedPlayState = playState;
    lastPublishedScrubbing = scrubbing;

    auto expectedEpoch = epochAtStart;
    if (dsp->ratioChangeCount.load() != ratioChanges || dsp->loopWrapCount.load() != wraps ||
        dsp->repositionCount.load() != moves || compensationChanged)
    {
        clock.invalidate();
        expectedEpoch = clock.getEpoch();
    }

    auto position = (double) dsp->readPositionInt.load();

    // While playing, what is heard now left the processor a device latency and a block ago.
    if (playState == (juce::int64) PlayState::playing && !scrubbing && deviceSampleRate > 0.0)
        position -= (double) (outputLatencySamples + numSamples) / deviceSampleRate * songSampleRate * speed;

    const auto seconds = juce::jmax (position / songSampleRate, 0.0);

    if (clock.getEpoch() != expectedEpoch)
        return;

    clock.publish (expectedEpoch, seconds, speed, ticks, playState == (juce::int64) PlayState::playing, scrubbing);
}

//==============================================================================
void SongAudioPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    invalidatePlaybackClock();
    deviceSampleRate = device->getCurrentSampleRate();
    outputLatencySamples = juce::jmax (0, device->getOutputLatencyInSamples());

    deviceRunning.exchange (true);
    deviceStartedOnce.exchange (true);

    song_audio_player_detail::onMessageThread (selfReference,
                                               [] (SongAudioPlayer& p)
                                               {
                                                   p.recoveryTimer->reset();
                                                   if (p.deviceManager != nullptr)
                                                       p.lastRunningSetup = p.deviceManager->getAudioDeviceSetup();
                                               });

    if (exporting.load())
        return;

    prepareForDevice (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
                      device->getActiveOutputChannels().countNumberOfSetBits());

    // The restore waits for the message loop, where the engine first tells the transport that the
    // device is back; a play state set before that would be taken for one without a device.
    if (restorePending.exchange (false))
        juce::MessageManager::callAsync (
            [player = selfReference]
            {
                if (auto* p = player.get())
                    p->restorePlayback();
            });
}

void SongAudioPlayer::restorePlayback()
{
    {
        const juce::ScopedValueSetter<bool> syncing (syncingTransport, true);
        transport.setPlayheadTime (resumePosition, nullptr, false);
    }

    const auto hasSource = getCurrentSource() != nullptr;
    const auto state = hasSource ? (resumeWasPlaying ? PlayState::playing : PlayState::stopped) : PlayState::noAudio;
    transport.setPlayState ((int) state);
}

void SongAudioPlayer::audioDeviceStopped()
{
    invalidatePlaybackClock();
    deviceRunning.exchange (false);

    if (!exporting.load())
    {
        if (outputSource != nullptr)
            outputSource->releaseResources();
        if (noteSource != nullptr)
            noteSource->releaseResources();
    }

    if (detaching)
        return;

    song_audio_player_detail::onMessageThread (selfReference, [] (SongAudioPlayer& p) { p.deviceLost(); });
}

void SongAudioPlayer::audioDeviceError (const juce::String& message)
{
    invalidatePlaybackClock();
    juce::Logger::writeToLog ("Audio Device error: " + message);
    std::cout << "Audio Device error=" << message << std::endl;

    if (recoverySuppressed.load())
        return;

    deviceRunning.exchange (false);
    song_audio_player_detail::onMessageThread (selfReference, [] (SongAudioPlayer& p) { p.deviceLost(); });
}

void SongAudioPlayer::deviceLost()
{
    // Where playback stood when the device went: the restore that follows the device's return
    // applies it. A second report of the same outage keeps what the first one saw.
    if (!restorePending.load())
        recordResumePoint();

    engine.handleDeviceLost();

    if (!recoverySuppressed.load() && deviceStartedOnce.load())
        requestDeviceRecovery();
}

void SongAudioPlayer::recordResumePoint()
{
    if (transport.playState.get() == PlayState::playing)
        syncTransportToAudio();

    resumeWasPlaying = transport.playState.get() == PlayState::playing;
    resumePosition = transport.playheadTime.get();
}

void SongAudioPlayer::requestDeviceRecovery()
{
    JUCE_ASSERT_MESSAGE_THREAD
    restorePending.exchange (true);

    if (!recoveryTimer->active)
    {
        recoveryTimer->active = true;
        recoveryTimer->attempts = 0;
        recoveryTimer->startTimer (firstRecoveryDelayMs);
    }
}

void SongAudioPlayer::restartLastDevice()
{
    // The framework forgets the device after a failed opening, so the player keeps the setup of
    // the last device that ran; a device that is still there but no longer runs is closed first.
    if (deviceManager->getCurrentAudioDevice() != nullptr)
        deviceManager->closeAudioDevice();

    auto setup = deviceManager->getAudioDeviceSetup();
    if (!song_audio_player_detail::namesADevice (setup))
        setup = lastRunningSetup;

    if (song_audio_player_detail::namesADevice (setup))
        deviceManager->setAudioDeviceSetup (setup, false);
}

void SongAudioPlayer::recoverAudioDevice (DeviceRecoveryTimer& timer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (deviceManager == nullptr)
    {
        timer.reset();
        return;
    }

    if (auto* device = deviceManager->getCurrentAudioDevice(); device != nullptr && device->isOpen() && deviceRunning)
    {
        timer.reset();
        return;
    }

    const auto attempt = ++timer.attempts;

    if (attempt >= 9 && attempt <= 11)
        engine.restoreAudioDevice();
    else if (attempt == 12)
        engine.fallBackToDefaultDevice();
    else
        restartLastDevice();

    // A device that came back started synchronously and left the timer idle.
    if (!timer.active)
        return;

    const auto attempts = timer.attempts;
    if (attempts >= maxRecoveryAttempts)
    {
        juce::Logger::writeToLog ("Audio device recovery failed after retries.");
        timer.reset();

        // Nothing is restored any more: a device the user opens later starts where the transport
        // stands then, not where playback stood when the old device went.
        restorePending.exchange (false);
        transport.setPlayState ((int) PlayState::noDevice);
        return;
    }

    timer.startTimer (attempts < 6 ? 250 : attempts < 16 ? 500 : 1000);
}

//==============================================================================
void SongAudioPlayer::suspend()
{
    JUCE_ASSERT_MESSAGE_THREAD
    invalidatePlaybackClock();
    recordResumePoint();
    transport.setPlayState ((int) PlayState::stopped);

    // Armed before the device closes, so that its stop keeps what was recorded here.
    restorePending.exchange (true);

    if (deviceManager != nullptr)
        deviceManager->closeAudioDevice();
}

void SongAudioPlayer::resume()
{
    JUCE_ASSERT_MESSAGE_THREAD
    invalidatePlaybackClock();
    restorePending.exchange (true);

    if (!recoveryTimer->active)
    {
        recoveryTimer->active = true;
        recoveryTimer->attempts = 0;
        recoveryTimer->startTimer (firstRecoveryDelayMs);
    }
}

void SongAudioPlayer::setExporting (bool isExporting)
{
    JUCE_ASSERT_MESSAGE_THREAD
    invalidatePlaybackClock();
    exporting = isExporting;
}

//==============================================================================
double SongAudioPlayer::getProcessedPosition() const noexcept
{
    return (double) dsp->readPositionInt.load() / songSampleRate;
}

void SongAudioPlayer::syncTransportToAudio()
{
    // A seek the processor has not reached yet: the transport already stands where the song goes.
    const auto rate = dsp->getSampleRate();
    if (!(rate > 0.0) || !dsp->hasReachedRequestedPosition())
        return;

    const juce::ScopedValueSetter<bool> syncing (syncingTransport, true);
    transport.setPlayheadFromAudio ((double) dsp->getNextReadPosition() / rate, nullptr);
}

void SongAudioPlayer::updateTransportPlayhead()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (transport.playState.get() != PlayState::playing || !dsp->hasReachedRequestedPosition())
        return;

    syncTransportToAudio();

    // The source is read ahead of what is heard by the stretcher's latency; the song has ended when
    // the processor has rendered its last sample, which it does with the stretcher drained.
    auto source = getCurrentSource();
    if (transport.playState.get() != PlayState::playing || source == nullptr || transport.isLooping.get() ||
        (juce::int64) dsp->readPositionInt.load() < source->getTotalLength())
        return;

    bool paused = false;
    if (auto* context = AppContext::getInstance())
    {
        if (auto* commands = context->getCommandManager())
        {
            using Info = juce::ApplicationCommandTarget::InvocationInfo;
            paused = commands->invoke (Info (pausePlayingCommandId), false);
            commands->invoke (Info (gotoStartCommandId), false);
        }
    }

    // Without the application's commands the player still stops at the end and goes back.
    if (!paused)
    {
        transport.setPlayState ((int) PlayState::stopped);
        transport.setPlayheadTime (0.0, nullptr, false);
    }

    listeners.call ([] (Listener& l) { l.songEndReached(); });
}

//==============================================================================
void SongAudioPlayer::onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double,
                                                   bool isStemMixer, AudioLoadStatus)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (source != getCurrentSource())
    {
        invalidatePlaybackClock();
        listeners.call ([&source, isStemMixer] (Listener& l) { l.audioSourceChanged (source, isStemMixer); });
    }

    if (source == nullptr)
    {
        ready = false;
        std::shared_ptr<juce::PositionableAudioSource> none;
        exchangeSource (none);
        dsp->levelMeter.clear();

        if (transport.playState.get() != PlayState::noAudio)
            transport.setPlayState ((int) PlayState::noAudio);
    }
}

void SongAudioPlayer::playheadTimeChanged (double)
{
    if (syncingTransport)
        return;

    // The seek reaches the processor as a position command, and the processor moves the source
    // between the blocks it renders; this thread never touches it.
    invalidatePlaybackClock();
}

void SongAudioPlayer::scrubbingChanged (bool)
{
    invalidatePlaybackClock();
}

void SongAudioPlayer::playStateChanged (int newState)
{
    if (newState != lastPlayState)
    {
        invalidatePlaybackClock();
        lastPlayState = newState;
    }
}

void SongAudioPlayer::loopInnerRegionChanged (const juce::Range<float>&)
{
    invalidatePlaybackClock();
}

void SongAudioPlayer::loopRegionChanged (const juce::Range<float>&)
{
    invalidatePlaybackClock();
}

void SongAudioPlayer::loopingChanged (bool)
{
    invalidatePlaybackClock();
}
