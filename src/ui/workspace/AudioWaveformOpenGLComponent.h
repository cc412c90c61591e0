#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>
#include <vector>

/** Draws the channels of an in-memory audio buffer with OpenGL, one horizontal row per channel: a line
    through the samples when there are fewer samples than pixels, else one min/max segment per column.

    The caller owns the buffer and may guard it with a lock, which is held while the vertices are
    built. Vertices are rebuilt only after a range change or invalidate(); continuous repainting is
    off, so the component renders a frame only when something changed. The setters run on the
    message thread; the rendering runs on the OpenGL context's own thread.
*/
class AudioWaveformOpenGLComponent : public juce::Component, public juce::OpenGLRenderer
{
public:
    AudioWaveformOpenGLComponent();
    ~AudioWaveformOpenGLComponent() override;

    /** Shows a buffer (or none) at a sample rate; the whole buffer becomes the visible range. The
        buffer and the lock (either may be null) must outlive the component or the next call.
    */
    void setAudioBuffer (const juce::AudioBuffer<float>* buffer, double sampleRate, juce::CriticalSection* lock);

    /** The visible time range in seconds; a change rebuilds the vertices and renders a frame. */
    void setVisibleRange (double startSeconds, double endSeconds);

    /** Marks the vertices for a rebuild (the buffer's samples changed), shown with the next frame. */
    void invalidate();

    /** The waveform colour takes effect when the OpenGL context is created. */
    void setColours (juce::Colour waveform, juce::Colour background);

    juce::int64 getVisibleStart() const noexcept { return visibleStart.load(); }
    juce::int64 getVisibleLength() const noexcept { return visibleLength.load(); }
    int getSamplesPerColumn() const noexcept { return samplesPerColumn.load(); }

    /** Frames rendered so far, and whether the shader program was built (any thread). */
    int getNumFramesRendered() const noexcept { return framesRendered.load(); }
    bool isShaderReady() const noexcept { return shaderReady.load(); }

    /** The OpenGL context, for callers that run work on its thread. */
    juce::OpenGLContext& getContext() noexcept { return context; }

    /** Vertices of one row for a buffer and range (x from -1 towards +1, y the sample value): the
        samples themselves when a column holds one sample, else the minimum and maximum of each
        column. The buffer must be read under its lock.
    */
    static std::vector<float> buildVertices (const juce::AudioBuffer<float>& buffer, int channel,
                                             juce::int64 visibleStart, juce::int64 visibleLength, int width,
                                             int& samplesPerColumn);

    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

private:
    juce::OpenGLContext context;
    std::unique_ptr<juce::OpenGLShaderProgram> shader;
    std::unique_ptr<juce::OpenGLShaderProgram::Attribute> position;
    std::unique_ptr<juce::OpenGLShaderProgram::Uniform> colourUniform;
    juce::uint32 vertexBuffer = 0;

    double sampleRate = 0.0;
    int rows = 1;
    std::atomic<juce::int64> visibleStart { 0 }, visibleLength { 0 };
    std::atomic<int> samplesPerColumn { 8 };
    std::atomic<bool> needsRebuild { false };
    std::atomic<int> framesRendered { 0 };
    std::atomic<int> componentWidth { 0 }, componentHeight { 0 };
    std::atomic<bool> shaderReady { false };
    juce::Colour waveformColour { juce::Colours::aliceblue };
    juce::Colour backgroundColour { juce::Colours::black };
    std::vector<std::vector<float>> vertices;
    const juce::AudioBuffer<float>* audioBuffer = nullptr;
    juce::CriticalSection* bufferLock = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioWaveformOpenGLComponent)
};
