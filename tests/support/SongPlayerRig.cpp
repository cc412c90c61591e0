#include "support/SongPlayerRig.h"

#include "audio/DspProcessor.h"

namespace lyrevale::test
{
bool SongPlayerRig::Context::addAudioEngineListener (AudioEngineListener* listener)
{
    if (rig.engine == nullptr)
        return false;

    rig.engine->addListener (listener);
    return true;
}

void SongPlayerRig::Context::removeAudioEngineListener (AudioEngineListener* listener)
{
    if (rig.engine != nullptr)
        rig.engine->removeListener (listener);
}

juce::AudioIODevice* SongPlayerRig::Context::getCurrentAudioDevice()
{
    return rig.engine != nullptr ? rig.engine->getCurrentAudioDevice() : nullptr;
}

FakeDeviceShape SongPlayerRig::makeSpeakers (double rate, int blockSize, int numOutputs)
{
    FakeDeviceShape speakers { "Speakers", numOutputs };
    speakers.ownSampleRate = rate;
    speakers.sampleRates = { rate };
    speakers.bufferSizes = { blockSize };
    speakers.defaultBufferSize = blockSize;
    return speakers;
}

SongPlayerRig::SongPlayerRig (FakeDeviceShape device)
{
    hardware.plugIn (std::move (device));
    build (hardware.makeDeviceTypes());
}

SongPlayerRig::SongPlayerRig (LvAudioDeviceManager::DeviceTypeFactory deviceTypes)
{
    build (std::move (deviceTypes));
}

void SongPlayerRig::build (LvAudioDeviceManager::DeviceTypeFactory deviceTypes)
{
    context.store.add (dsp);
    context.store.add (transport);
    context.store.add (metronome);
    context.store.add (audio);
    context.store.add (thumbnails);
    context.store.add (beats);
    context.store.add (timeSignatures);

    beats.setTimeSignatureModel (&timeSignatures);
    timeSignatures.setBeatsModel (&beats);
    beats.setSampleRate (44100.0f);
    transport.connectModels();
    audio.connectModels();
    metronome.connectModels();

    engine = std::make_unique<AudioEngine> (std::move (deviceTypes));
    engine->openAudioDevice (nullptr);

    player = std::make_unique<SongAudioPlayer> (*engine, audio, transport);
    communicator = std::make_unique<DspCommunicator> (player->getDspProcessor(), audio, dsp, transport);

    // The first restore registers the transport with the engine and reads its device.
    transport.restoreFromSong (juce::ValueTree (IDs::Transport), nullptr);
}

SongPlayerRig::~SongPlayerRig()
{
    communicator.reset();
    player.reset();
    engine->shutdown();
    beats.setTimeSignatureModel (nullptr);
    engine.reset();
}

void SongPlayerRig::loadSong (juce::AudioBuffer<float> audioToPlay)
{
    beats.setAudioLength (audioToPlay.getNumSamples() / 44100.0);
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (std::move (audioToPlay));
    const auto result = audio.setExtractedVideoAudio ("song.wav", buffer, 44100.0);
    jassert (result.wasOk());
    juce::ignoreUnused (result);
    player->usePrimaryAudio();
}

void SongPlayerRig::waitForTheWorker()
{
    // The stretcher's worker renders ahead in real time while the rig asks for blocks as fast as it
    // can: before each block it gets the time a device's period would give it. A block of no samples
    // hands the processor what was posted, so the worker renders from that.
    auto& processor = player->getDspProcessor();
    if (!processor.isRenderingAhead())
        return;

    juce::AudioBuffer<float> none (2, 0);
    processor.getNextAudioBlock (juce::AudioSourceChannelInfo (&none, 0, 0));

    // A seek that found the worker rendering waits for the stage; on a device the worker has left it
    // long before the next period, here it is given the time it needs.
    for (int look = 0; look < 10000 && processor.isWaitingForTheStage(); ++look)
    {
        juce::Thread::sleep (1);
        processor.getNextAudioBlock (juce::AudioSourceChannelInfo (&none, 0, 0));
    }

    for (int look = 0; look < 10000; ++look)
    {
        const bool playing = processor.getPlayState() == 1 && processor.getTotalSourceLength() > 0 &&
                             (processor.getReadPosition() < processor.getTotalSourceLength() || processor.isLoopingEnabled());
        if (!playing || processor.getNumBlocksAhead() > 0)
            return;
        juce::Thread::sleep (1);
    }
}

const juce::AudioBuffer<float>& SongPlayerRig::renderBlock (int numSamples)
{
    waitForTheWorker();
    auto* device = engine->getCurrentAudioDevice();
    const auto n = numSamples > 0 ? numSamples : (device != nullptr ? device->getCurrentBufferSizeSamples() : 512);
    hardware.renderBlock (n);
    return hardware.getLastOutput();
}

juce::AudioBuffer<float> SongPlayerRig::render (int numSamples, int blockSize)
{
    auto* device = engine->getCurrentAudioDevice();
    const auto n = blockSize > 0 ? blockSize : (device != nullptr ? device->getCurrentBufferSizeSamples() : 512);
    const auto channels = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 2;

    juce::AudioBuffer<float> output (juce::jmax (1, channels), numSamples);
    output.clear();

    for (int done = 0; done < numSamples; done += n)
    {
        const auto& block = renderBlock (n);
        const auto count = juce::jmin (n, numSamples - done);
        for (int channel = 0; channel < juce::jmin (output.getNumChannels(), block.getNumChannels()); ++channel)
            output.copyFrom (channel, done, block, channel, 0, count);
        serviceBridge();
    }

    return output;
}

void SongPlayerRig::serviceBridge()
{
    communicator->timerCallback();
}
} // namespace lyrevale::test
