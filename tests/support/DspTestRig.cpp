/*
 * Runs a DspProcessor offline on the calling thread. The constructor plugs in one fake device,
 * opens it through an engine and prepares a processor on that engine. Commands wait in the
 * processor's queue until render calls pull blocks through it, and drainReturned collects those it
 * hands back. The free functions make input audio for useSource.
 */
#include "support/DspTestRig.h"

#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/ReferenceCountedBuffer.h"

#include <cmath>

namespace lyrevale::test
{
DspTestRig::DspTestRig (int blockSizeToUse, int numOutputsToUse)
    : blockSize (blockSizeToUse)
    , numOutputs (numOutputsToUse)
{
    FakeDeviceShape speakers { "Speakers", numOutputs };
    speakers.ownSampleRate = sampleRate;
    // Plugged in before the engine opens a device, so that there is one to find.
    hardware.plugIn (speakers);

    engine = std::make_unique<AudioEngine> (hardware.makeDeviceTypes());
    engine->openAudioDevice (nullptr);

    processor = std::make_unique<DspProcessor> (*engine);
    processor->prepareToPlay (blockSize, sampleRate);
}

DspTestRig::~DspTestRig()
{
    // The processor was built on the engine, so it goes before the engine shuts down.
    processor.reset();
    engine->shutdown();
}

void DspTestRig::post (DspCommand::Ptr command)
{
    // Queued outside the assertion, because a release build does not evaluate what jassert is
    // given.
    const bool queued = processor->queueCommand (std::move (command));
    jassert (queued);
    juce::ignoreUnused (queued);
}

void DspTestRig::post (DspCommand::Parameter parameter, float value, float value2)
{
    auto command = DspCommand::makeParameter (parameter, value, value2);

    // Numbered as the communicator numbers a jump of the playhead, so that its arrival shows.
    if (parameter == DspCommand::Parameter::Position)
        command->serial = ++processor->positionsAsked;

    post (std::move (command));
}

std::shared_ptr<juce::PositionableAudioSource> DspTestRig::useSource (juce::AudioBuffer<float> audio)
{
    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("test", sampleRate, std::move (audio));
    auto source = std::make_shared<ProgressableMemoryAudioSource> (buffer, 0.0);
    post (DspCommand::makeSwapSource (source));
    return source;
}

juce::AudioBuffer<float> DspTestRig::render (int numSamples)
{
    // At least two channels even for a mono device: one output gives 2 channels, six give 6.
    const auto channels = juce::jmax (2, numOutputs);
    juce::AudioBuffer<float> output (channels, numSamples);
    output.clear();
    renderInto (output);
    return output;
}

void DspTestRig::renderInto (juce::AudioBuffer<float>& output)
{
    const auto numSamples = output.getNumSamples();
    for (int done = 0; done < numSamples; done += blockSize)
    {
        // The last block may be short: 1200 samples at a block size of 512 render as 512, 512 and
        // 176.
        const auto n = juce::jmin (blockSize, numSamples - done);
        processor->getNextAudioBlock (juce::AudioSourceChannelInfo (&output, done, n));
    }
}

int DspTestRig::drainReturned()
{
    // Counts only what came back since the last drain, so drain once beforehand to get a fresh
    // baseline.
    int count = 0;
    DspCommand::Ptr command;
    while (processor->getReturnQueue().tryDequeue (command))
    {
        command = nullptr;
        ++count;
    }
    return count;
}

juce::AudioBuffer<float> makeStereoSine (double frequencyHz, double seconds, float amplitude, double rate)
{
    // Rounded rather than truncated, so a product just below a whole number loses no sample.
    const auto numSamples = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase comes from the sample index in double precision, so no rounding error builds
        // up over a long buffer.
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / rate);
        audio.setSample (0, i, value);
        audio.setSample (1, i, value);
    }
    return audio;
}

juce::AudioBuffer<float> makeStereoConstant (float value, int numSamples)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (audio.getWritePointer (channel), value, numSamples);
    return audio;
}
} // namespace lyrevale::test
