#pragma once

#include "audio/AudioEngine.h"
#include "audio/DspProcessor.h"
#include "support/FakeAudioHardware.h"
#include "support/TestAppContext.h"

#include <memory>
#include <vector>

namespace lyrevale::test
{
/** A DSP processor on a fake stereo device at 44100 Hz, rendered offline block by block on the
    test's thread, with commands sent straight into its queue.
*/
class DspTestRig
{
public:
    static constexpr double sampleRate = 44100.0;

    explicit DspTestRig (int blockSize = 512, int numOutputs = 2);
    ~DspTestRig();

    /** Puts a command into the processor's inbound queue as it is (the queue must have room). */
    void post (DspCommand::Ptr command);

    /** Posts a parameter; a position is numbered as the DSP communicator numbers one, so that
        hasReachedRequestedPosition tells when a block has taken it.
    */
    void post (DspCommand::Parameter parameter, float value, float value2 = 0.0f);

    /** Installs a source over the given audio (sent as SwapSource, taken by the next block). */
    std::shared_ptr<juce::PositionableAudioSource> useSource (juce::AudioBuffer<float> audio);

    /** Renders numSamples in blocks of the block size into a zeroed buffer of the device's channels. */
    juce::AudioBuffer<float> render (int numSamples);

    /** Renders into the given buffer (as it is, not cleared) in blocks of the block size; allocates nothing. */
    void renderInto (juce::AudioBuffer<float>& output);

    /** Renders one block of the block size; its output. */
    juce::AudioBuffer<float> renderBlock() { return render (blockSize); }

    /** Takes every command the processor handed back; how many there were. */
    int drainReturned();

    TestAppContext context;
    FakeAudioHardware hardware;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<DspProcessor> processor;
    const int blockSize;
    const int numOutputs;
};

/** A stereo buffer of a sine of the given frequency and peak, both channels alike. */
juce::AudioBuffer<float> makeStereoSine (double frequencyHz, double seconds, float amplitude = 0.5f,
                                         double sampleRate = DspTestRig::sampleRate);

/** A stereo buffer of a constant value. */
juce::AudioBuffer<float> makeStereoConstant (float value, int numSamples);
} // namespace lyrevale::test
