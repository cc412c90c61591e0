#include "support/TestEnvironment.h"
#include "ui/workspace/AudioWaveformOpenGLComponent.h"

#include <gtest/gtest.h>

namespace
{
/** One channel: a fast sine of amplitude 0.5 in the first half, silence in the second. */
juce::AudioBuffer<float> makeHalfSine (int numSamples)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.clear();
    for (int i = 0; i < numSamples / 2; ++i)
        buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 20.0f));
    return buffer;
}

/** The frame on screen, read from the front buffer on the context's thread (row 0 at the top). */
juce::Image readFrontBuffer (AudioWaveformOpenGLComponent& component)
{
    const auto width = component.getWidth();
    const auto height = component.getHeight();
    std::vector<juce::uint8> pixels ((size_t) (width * height * 4));
    component.getContext().executeOnGLThread (
        [&] (juce::OpenGLContext&)
        {
            using namespace juce::gl;
            glReadBuffer (GL_BACK);
            glPixelStorei (GL_PACK_ALIGNMENT, 1);
            glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        },
        true);

    juce::Image image (juce::Image::RGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* p = &pixels[(size_t) (((height - 1 - y) * width + x) * 4)];
            image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
        }
    return image;
}

/** How many rows from fromY to toY have the colour (within a small tolerance) in one of the three
    pixel columns around x: neighbouring columns of a zoomed-out waveform hold different halves of a
    period.
*/
int countInColumn (const juce::Image& image, int x, int fromY, int toY, juce::Colour colour)
{
    int count = 0;
    for (int y = fromY; y < toY; ++y)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto p = image.getPixelAt (x + dx, y);
            if (std::abs (p.getRed() - colour.getRed()) < 8 && std::abs (p.getGreen() - colour.getGreen()) < 8 &&
                std::abs (p.getBlue() - colour.getBlue()) < 8)
            {
                ++count;
                break;
            }
        }
    }
    return count;
}
} // namespace

TEST (AudioWaveformOpenGLComponent, BuildsALineThroughFewSamplesAndMinMaxColumnsForMany)
{
    const auto buffer = makeHalfSine (4000);
    int samplesPerColumn = 0;

    // Fewer samples than pixels: one vertex per sample, at the sample's value.
    const auto line = AudioWaveformOpenGLComponent::buildVertices (buffer, 0, 0, 100, 400, samplesPerColumn);
    EXPECT_EQ (samplesPerColumn, 1);
    ASSERT_EQ (line.size(), 200u);
    EXPECT_FLOAT_EQ (line[0], -1.0f);
    EXPECT_FLOAT_EQ (line[2 * 5 + 1], buffer.getSample (0, 5));

    // Many: two vertices per column holding its minimum and maximum, plus the closing column.
    const auto columns = AudioWaveformOpenGLComponent::buildVertices (buffer, 0, 0, 4000, 400, samplesPerColumn);
    EXPECT_EQ (samplesPerColumn, 10);
    ASSERT_EQ (columns.size(), 4u * 400);
    // The first column holds the sine's rising half period (0 to 0.5), the second its falling one.
    EXPECT_FLOAT_EQ (columns[2], columns[0]) << "both ends of a column share its x";
    EXPECT_NEAR (columns[1], 0.0f, 1e-6f);
    EXPECT_NEAR (columns[3], 0.5f, 1e-6f);
    EXPECT_NEAR (columns[5], -0.5f, 1e-6f);
    EXPECT_NEAR (columns[7], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ (columns[4 * 399 + 1], 0.0f) << "silence at the end";

    EXPECT_TRUE (AudioWaveformOpenGLComponent::buildVertices (buffer, 1, 0, 4000, 400, samplesPerColumn).empty());
    EXPECT_TRUE (AudioWaveformOpenGLComponent::buildVertices (buffer, 0, 0, 0, 400, samplesPerColumn).empty());
}

TEST (AudioWaveformOpenGLComponent, ARangeStartingBeforeTheBufferPutsItsFirstSampleWhereItsTimeIs)
{
    const auto buffer = makeHalfSine (4000);
    int samplesPerColumn = 0;

    // Fifty samples before the buffer, then fifty of it: sample 0 is the 51st of 101 columns.
    const auto line = AudioWaveformOpenGLComponent::buildVertices (buffer, 0, -50, 100, 400, samplesPerColumn);
    ASSERT_EQ (samplesPerColumn, 1);
    ASSERT_EQ (line.size(), 100u);
    EXPECT_FLOAT_EQ (line[0], 2.0f * 50.0f / 101.0f - 1.0f);
    EXPECT_FLOAT_EQ (line[1], buffer.getSample (0, 0));

    // Half the range before the buffer, in columns of ten samples, starting inside one.
    const auto columns = AudioWaveformOpenGLComponent::buildVertices (buffer, 0, -2005, 4000, 400, samplesPerColumn);
    ASSERT_EQ (samplesPerColumn, 10);
    ASSERT_FALSE (columns.empty());
    EXPECT_FLOAT_EQ (columns[0], 2.0f * 201.0f / 401.0f - 1.0f);
    EXPECT_NEAR (columns[1], 0.0f, 1e-6f);
}

TEST (AudioWaveformOpenGLComponent, DrawsTheWaveformOnTheDisplayAndNoFrameWhileIdle)
{
    const auto buffer = makeHalfSine (4000);
    juce::CriticalSection lock;
    const auto waveform = juce::Colours::yellow;
    const auto background = juce::Colour (0xff102040);

    AudioWaveformOpenGLComponent component;
    component.setColours (waveform, background);
    component.setSize (400, 200);
    // Out of the way of other test windows where the display allows.
    component.setTopLeftPosition (1180, 780);
    component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    component.setAlwaysOnTop (true);
    component.setVisible (true);
    component.setAudioBuffer (&buffer, 1000.0, &lock);

    const auto rendered = lyrevale::test::pumpMessagesUntil (
        [&] { return component.isShaderReady() && component.getNumFramesRendered() > 0; }, 30000);
    ASSERT_TRUE (rendered) << "no OpenGL frame on this display: context attached "
                           << component.getContext().isAttached() << ", active " << component.getContext().isActive()
                           << ", shader built " << component.isShaderReady()
                           << " (the display needs GLX; Mesa's llvmpipe serves it under Xvfb)";
    EXPECT_EQ (component.getVisibleLength(), 4000);

    // Idle: nothing renders. Another test's window closing over this one makes the display ask for
    // a frame, so the test looks for a quiet stretch: with continuous repainting there is none.
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    auto quiet = false;
    for (int attempt = 0; attempt < 20 && !quiet; ++attempt)
    {
        const auto frames = component.getNumFramesRendered();
        lyrevale::test::pumpMessages (400);
        quiet = component.getNumFramesRendered() == frames;
    }
    EXPECT_TRUE (quiet) << "frames kept coming while nothing changed";

    auto image = readFrontBuffer (component);
    lyrevale::test::savePng (image, "AudioWaveformOpenGL - whole.png");
    // Left half: the sine fills the band from y = 50 to 150; right half: only the silent middle line.
    EXPECT_GT (countInColumn (image, 100, 55, 145, waveform), 60);
    EXPECT_EQ (countInColumn (image, 100, 0, 40, waveform), 0);
    EXPECT_EQ (countInColumn (image, 300, 55, 95, waveform), 0);
    EXPECT_GT (countInColumn (image, 300, 0, 40, background), 30);

    // A new range renders one more frame: the sine now fills the whole width.
    const auto before = component.getNumFramesRendered();
    component.setVisibleRange (0.0, 2.0);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return component.getNumFramesRendered() > before; }, 10000));
    EXPECT_EQ (component.getVisibleLength(), 2000);
    image = readFrontBuffer (component);
    lyrevale::test::savePng (image, "AudioWaveformOpenGL - first half.png");
    EXPECT_GT (countInColumn (image, 300, 55, 145, waveform), 60);

    component.setAudioBuffer (nullptr, 1000.0, nullptr);
    EXPECT_EQ (component.getVisibleLength(), 0);
}
