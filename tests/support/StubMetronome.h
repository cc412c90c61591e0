#pragma once

#include "audio/MetronomeSourceInterface.h"

#include <array>
#include <atomic>

namespace lyrevale::test
{
/** A metronome for tests of the DSP processor: adds a constant level to the first two channels of
    every span it renders and records its calls in fixed storage (it never allocates on the audio
    thread), so tests can read exact gains and the positions the processor asked for.
*/
class StubMetronome : public MetronomeSourceInterface
{
public:
    struct RenderCall
    {
        int start = 0;
        int count = 0;
        double position = 0.0;
        double speed = 0.0;
        int numChannels = 0;
    };

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override { ++releaseCount; }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override {}

    bool isEnabled() const override { return enabled.load(); }
    void render (juce::AudioBuffer<float>& buffer, int start, int count, double position, double speed) override;
    void swapBeats (BeatTimings::Ptr& newBeats, BeatSamplePositions::Ptr& newPositions) override;
    void swapTimeSignatures (std::unique_ptr<TimeSignatureList>& list) override;
    void requestResync() override { ++resyncCount; }

    /** The render calls so far (the first renderCalls.size() of them). */
    int getNumRenderCalls() const noexcept { return numRenderCalls; }
    const RenderCall& getRenderCall (int index) const { return renderCalls.at ((size_t) index); }
    const RenderCall& getLastRenderCall() const { return getRenderCall (numRenderCalls - 1); }
    void forgetRenderCalls() noexcept { numRenderCalls = 0; }

    std::atomic<bool> enabled { true };
    float level = 0.5f;
    int resyncCount = 0;
    int releaseCount = 0;
    int preparedBlockSize = 0;
    double preparedSampleRate = 0.0;

    BeatTimings::Ptr beats;
    BeatSamplePositions::Ptr beatPositions;
    std::unique_ptr<TimeSignatureList> timeSignatures;

private:
    std::array<RenderCall, 4096> renderCalls {};
    int numRenderCalls = 0;
};
} // namespace lyrevale::test
