#pragma once

#include "ui/pitchviewer/keyboards/ColorMap.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

/** A self-contained spectrogram widget. As an audio source it takes a 1024-point FFT of each full
    block of its input's first channel and the timer (60 Hz) draws the magnitudes as a new right-hand
    column of a 512 x 512 scrolling live image. It can also render a magnitude matrix (columns of
    frequency bins) through a colour map into a picture, which it paints stretched over itself with
    the colour map as a legend strip along the top.

    getNextAudioBlock runs on the audio thread; everything else on the message thread. The FFT buffer
    passes between them through an atomic block-ready flag: the audio thread fills the buffer only
    while the flag is clear and then sets it (release); the message thread reads the buffer only
    while the flag is set (acquire) and clears it afterwards.
*/
class SpectogramComponent : public juce::Component,
                            public juce::Timer,
                            public juce::AudioSource
{
public:
    static constexpr int fftOrder = 10;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int imageSize = 512;

    SpectogramComponent();
    ~SpectogramComponent() override;

    // juce::AudioSource
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& block) override;

    void pushNextSampleIntoFifo (float sample) noexcept;

    /** Draws the waiting block, if any, and repaints (the timer does this 60 times a second). */
    void timerCallback() override;

    /** Scrolls the live image one pixel left and draws the waiting FFT block into its last column. */
    void drawNextLineOfSpectrogram();

    bool isBlockReady() const noexcept { return blockReady.load (std::memory_order_acquire); }
    const juce::Image& getLiveImage() const noexcept { return liveImage; }

    /** The matrix to render: numColumns columns of numRows values each, column after column. */
    void setMatrix (std::vector<float> values, int numColumns, int numRows);

    void setColorMap (int sharedIndex);
    void setColorMap (ColorMap::Ptr map);

    /** Renders the matrix into its picture through the colour map (plasma when none) and repaints;
        an empty matrix drops the picture.
    */
    void renderMatrix();
    const juce::Image* getMatrixImage() const noexcept { return matrixImage.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    std::vector<float> matrixValues;
    std::unique_ptr<juce::Image> matrixImage;
    ColorMap::Ptr colourMap;
    int numColumns = 0;
    int numRows = 0;

    juce::dsp::FFT forwardFFT { fftOrder };
    juce::Image liveImage { juce::Image::RGB, imageSize, imageSize, true };
    float fifo[fftSize] {};
    float fftData[2 * fftSize] {};
    int fifoIndex = 0;
    std::atomic<bool> blockReady { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectogramComponent)
};
