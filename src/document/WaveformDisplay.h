#pragma once

#include "audio/AudioMinMaxSupplier.h"
#include "document/WaveformDisplayData.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

class WaveformRenderer;

/** The waveform data of one audio source (the song's audio, its overview, or the stem mixer with one
    lane per stem channel), shared by std::shared_ptr between the audio model, the thumbnail model
    and the views. The audio model creates and feeds it on the message thread; every fed block sends
    an (asynchronous) change message. The views draw any time range of it at any zoom through its
    renderer, made at the first draw.
*/
class WaveformDisplay : public juce::ChangeBroadcaster
{
public:
    /** mono: one lane that mixes all channels of the blocks fed to it. */
    WaveformDisplay (int samplesPerPoint, int numSamples, double sampleRate, int numChannels, bool mono);
    ~WaveformDisplay() override;

    /** The source the data comes from, for views that want finer detail; not owned (nullptr: none). */
    void setSource (AudioMinMaxSupplier<float>* newSource);
    AudioMinMaxSupplier<float>* getSource() const noexcept { return source; }

    /** Adds `numSamples` samples of the block from `startSample`: mixed to one lane for a mono
        display (in pieces of at most 65536 samples; the mix is scaled by 0.5 for two channels and by
        0.35355338 for any other count), the channels as they are otherwise.
    */
    void addAudioBlock (const juce::AudioBuffer<float>& block, int startSample, int numSamples);

    /** Fills the envelope of one channel over [startTime, endTime) seconds into `area` with the
        context's current fill; verticalZoom 1 maps full scale to the area's height. When a pixel
        covers fewer samples than a point and a source is set, the envelope follows the source's
        samples. Draws nothing for an empty area or time span or a channel the data does not hold.
    */
    virtual void drawChannel (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime,
                              int channel, float verticalZoom);

    /** As drawChannel, for the merged envelope of two channels (a stereo stem shown as one lane). */
    virtual void drawChannelPair (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime,
                                  int channelA, int channelB, float verticalZoom);

    /** Every channel in its own band of `area`, top to bottom, the bands' edges at i x height / N. */
    virtual void drawChannels (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime,
                               float verticalZoom);

    const std::shared_ptr<WaveformDisplayData>& getData() const noexcept { return data; }
    bool isMono() const noexcept { return mono; }

    static constexpr int maxMixChunk = 65536;

private:
    WaveformRenderer& getRenderer();

    AudioMinMaxSupplier<float>* source = nullptr;
    std::shared_ptr<WaveformDisplayData> data;
    std::unique_ptr<WaveformRenderer> renderer;
    const bool mono;
    juce::AudioBuffer<float> mixBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
