/*
 * Turns a range of an audio buffer into vertices and draws them, one viewport row per channel. A
 * change of buffer, range or size is stored and raises needsRebuild; renderOpenGL, on the
 * context's thread, takes that flag, has buildVertices reduce the samples under the caller's lock,
 * then uploads and draws each row. Range, size and flag are atomics because both threads use them,
 * while the buffer pointer, lock and row count are plain members that setAudioBuffer changes only
 * with the context detached.
 */
#include "ui/workspace/AudioWaveformOpenGLComponent.h"

#include <optional>

namespace waveform_gl_detail
{
// Positions pass through unchanged, so the vertices must already be in clip space: x from -1 to 1
// across the row, and a sample of 1.0 at its top edge.
const char* const vertexShader = "attribute vec2 position;\n"
                                 "\n"
                                 "void main()\n"
                                 "{\n"
                                 "    gl_Position = vec4(position.x, position.y, 1.0, 1.0);\n"
                                 "};";

const char* const fragmentShader = "uniform vec4 colour;\n"
                                   "\n"
                                   "void main()\n"
                                   "{\n"
                                   "    gl_FragColor = colour;\n"
                                   "}";

// Adds two vertices with the same x, the column's minimum and then its maximum, which GL_LINES
// joins to a vertical segment. With a count of 4, column 0 lies at x = -1 and column 2 at x = 0.
void appendColumn (std::vector<float>& out, const float* samples, juce::int64 from, juce::int64 to, int column,
                   juce::int64 count)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples + from, (int) (to - from));
    const auto x = 2.0f * (float) column / (float) count - 1.0f;
    out.insert (out.end(), { x, range.getStart(), x, range.getEnd() });
}
} // namespace waveform_gl_detail

AudioWaveformOpenGLComponent::AudioWaveformOpenGLComponent()
{
    setOpaque (false);
    context.setRenderer (this);
    // Nothing of the component itself is drawn over the frame.
    context.setComponentPaintingEnabled (false);
}

AudioWaveformOpenGLComponent::~AudioWaveformOpenGLComponent()
{
    // The render callbacks use the members, so the context's thread has to be finished before they
    // are destroyed.
    context.detach();
}

void AudioWaveformOpenGLComponent::setAudioBuffer (const juce::AudioBuffer<float>* buffer, double rate,
                                                   juce::CriticalSection* lock)
{
    // Detaching stops the rendering, so the plain members and the vertex lists below can be
    // replaced without a frame reading them halfway.
    context.detach();

    audioBuffer = buffer;
    sampleRate = rate;
    bufferLock = lock;

    const auto numSamples = buffer != nullptr ? buffer->getNumSamples() : 0;
    visibleStart = 0;
    visibleLength = numSamples;
    // At least one row even without a buffer: renderOpenGL divides the height by this number.
    rows = buffer != nullptr ? std::max (1, buffer->getNumChannels()) : 1;
    vertices.assign ((size_t) rows, {});
    for (auto& row : vertices)
        row.reserve ((size_t) numSamples * 2);

    // The length a caller's time range gives for the whole buffer; the vertex lists were emptied,
    // so they are built again in any case.
    const auto wholeLength =
        buffer != nullptr && rate > 0.0 ? (juce::int64) ((double) numSamples / rate * rate) : (juce::int64) 0;
    // Matches what setVisibleRange (0, numSamples / rate) computes, so that call finds the range
    // unchanged and returns early.
    visibleLength = wholeLength;
    needsRebuild = true;

    context.attachTo (*this);
}

void AudioWaveformOpenGLComponent::resized()
{
    // Kept as atomics for the render thread. The width also decides how many samples share a
    // column, hence the rebuild.
    componentWidth = getWidth();
    componentHeight = getHeight();
    needsRebuild = true;
}

void AudioWaveformOpenGLComponent::setVisibleRange (double startSeconds, double endSeconds)
{
    // Both ends are cut to whole samples before subtracting: at 48000 Hz, 0.5 to 1.5 seconds gives
    // start 24000 and length 48000.
    const auto start = (juce::int64) (sampleRate * startSeconds);
    const auto length = (juce::int64) (sampleRate * endSeconds) - start;
    if (start == visibleStart.load() && length == visibleLength.load())
        return;

    // The range is stored before the flag is raised. The other way round, a frame could clear the
    // flag, build from the old range and leave the new one undrawn.
    visibleStart = start;
    visibleLength = length;
    needsRebuild = true;
    context.triggerRepaint();
}

void AudioWaveformOpenGLComponent::invalidate()
{
    needsRebuild = true;
    context.triggerRepaint();
}

void AudioWaveformOpenGLComponent::setColours (juce::Colour waveform, juce::Colour background)
{
    // No frame is requested here; a new background shows with the next frame rendered.
    waveformColour = waveform;
    backgroundColour = background;
}

// Columns are aligned to multiples of the column size counted from sample 0, not to the start, so
// scrolling keeps the same samples grouped together. For start 25, length 1000 and width 100 a
// column holds 10 samples, the first column is 2, the last 102, count is 101 and origin is sample
// 20.
std::vector<float> AudioWaveformOpenGLComponent::buildVertices (const juce::AudioBuffer<float>& buffer, int channel,
                                                                juce::int64 start, juce::int64 length, int width,
                                                                int& spcOut)
{
    std::vector<float> out;
    // Rounded down and at least 1: 1999 samples over 1000 pixels still give one sample per column.
    // It is reported before the early return, so the caller gets a value for an empty result too.
    const auto spc = (juce::int64) std::max (1, (int) ((double) length * 1.0 / (double) std::max (1, width)));
    spcOut = (int) spc;

    const auto numSamples = (juce::int64) buffer.getNumSamples();
    if (length <= 0 || numSamples == 0 || !juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return out;

    // Columns are counted from the range's first one, also when that lies before the buffer: the
    // first sample then stands as far right as its time is.
    const auto columnOf = [spc] (juce::int64 sample)
    { return sample >= 0 ? sample / spc : -((spc - 1 - sample) / spc); };
    // columnOf rounds towards minus infinity. With 10 samples per column, -1 and -10 fall in
    // column -1 and -11 in column -2; plain division would put -1 into column 0.
    const auto firstColumn = columnOf (start);
    const auto lastColumn = columnOf (start + length);
    const auto count = lastColumn - firstColumn + 1;
    const auto origin = firstColumn * spc;
    const auto a = std::max ((juce::int64) 0, origin);
    const auto b = std::min (numSamples, lastColumn * spc);
    const auto* samples = buffer.getReadPointer (channel);

    if (spc == 1)
    {
        // A range wholly outside the buffer makes b smaller than a; without the clamp the negative
        // count would turn into a huge size_t.
        out.reserve ((size_t) std::max ((juce::int64) 0, b - a) * 2);
        for (auto j = a; j < b; ++j)
            out.insert (out.end(), { 2.0f * (float) (j - origin) / (float) count - 1.0f, samples[j] });
        return out;
    }

    // Columns before the buffer are skipped but still counted: with origin -50 and 10 samples per
    // column, sample 0 starts in column 5.
    auto column = (int) ((a - origin) / spc);
    auto e = a;
    for (; e < b; e += spc, ++column)
        waveform_gl_detail::appendColumn (out, samples, e, std::min (numSamples, e + spc), column, count);

    // The loop stops before the last column, the one that contains start + length. It is added
    // here, shortened if the buffer ends inside it: with b = 1020 and 1023 samples it covers three
    // samples. When the buffer ended earlier, e is already at or past tailEnd and nothing is
    // added.
    const auto tailEnd = std::min (numSamples, b + spc);
    if (tailEnd > e)
        waveform_gl_detail::appendColumn (out, samples, e, tailEnd, column, count);
    return out;
}

void AudioWaveformOpenGLComponent::newOpenGLContextCreated()
{
    using namespace juce::gl;

    // Kept local until it compiles and links. After a failure shader stays null, and renderOpenGL
    // only clears to the background.
    auto program = std::make_unique<juce::OpenGLShaderProgram> (context);
    if (program->addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (waveform_gl_detail::vertexShader)) &&
        program->addFragmentShader (
            juce::OpenGLHelpers::translateFragmentShaderToV3 (waveform_gl_detail::fragmentShader)) &&
        program->link())
    {
        shader = std::move (program);
        // Uniforms are set on the program in use, so this comes before the colour.
        shader->use();
        colourUniform = std::make_unique<juce::OpenGLShaderProgram::Uniform> (*shader, "colour");
        colourUniform->set (waveformColour.getFloatRed(), waveformColour.getFloatGreen(), waveformColour.getFloatBlue(),
                            waveformColour.getFloatAlpha());
        position = std::make_unique<juce::OpenGLShaderProgram::Attribute> (*shader, "position");
        glGenBuffers (1, &vertexBuffer);
        shaderReady = true;
        DBG ("GLSL: v" + juce::String (juce::OpenGLShaderProgram::getLanguageVersion(), 2));
    }
    else
    {
        DBG (program->getLastError());
    }

    context.setContinuousRepainting (false);
    // Frames are presented without waiting for the vertical sync.
    context.setSwapInterval (0);
}

void AudioWaveformOpenGLComponent::renderOpenGL()
{
    using namespace juce::gl;

    // Counts every callback, including those that return early below.
    ++framesRendered;
    if (vertices.empty())
        return;

    juce::OpenGLHelpers::clear (backgroundColour);
    glDisable (GL_BLEND);
    glDisable (GL_LINE_SMOOTH);
    if (shader == nullptr || position == nullptr)
        return;
    shader->use();

    // Component sizes are logical pixels while the viewport takes physical ones: a width of 500 at
    // scale 2 gives 1000.
    const auto scale = context.getRenderingScale();
    const auto width = componentWidth.load();
    const auto viewWidth = juce::roundToInt (scale * width);
    const auto rowHeight = juce::roundToInt (scale * componentHeight.load() / rows);
    // Read and cleared in one step before the loop, so all rows are rebuilt in the same frame and
    // a request arriving meanwhile stays raised for the next one.
    const auto rebuild = needsRebuild.exchange (false);

    for (int i = 0; i < rows; ++i)
    {
        // OpenGL counts y from the bottom, so channel 0 takes the lowest row.
        glViewport (0, i * rowHeight, viewWidth, rowHeight);

        if (rebuild && audioBuffer != nullptr)
        {
            // Held for one row's build only; it is released before the upload and drawing, so the
            // buffer's owner is not kept waiting for them.
            std::optional<juce::ScopedLock> hold;
            if (bufferLock != nullptr)
                hold.emplace (*bufferLock);
            int spc = 1;
            vertices[(size_t) i] =
                buildVertices (*audioBuffer, i, visibleStart.load(), visibleLength.load(), width, spc);
            samplesPerColumn = spc;
        }

        const auto& row = vertices[(size_t) i];
        const auto numVertices = (GLsizei) (row.size() / 2);
        glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
        // Uploaded on each frame, rebuilt or not, because all rows share the one vertex buffer.
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (row.size() * sizeof (float)), row.data(), GL_STATIC_DRAW);
        glVertexAttribPointer ((GLuint) position->attributeID, 2, GL_FLOAT, GL_FALSE, 2 * sizeof (float), nullptr);
        glEnableVertexAttribArray ((GLuint) position->attributeID);
        // At scale 1 and width 1000, 1500 visible samples are 1500 single vertices, and 750 < 1000
        // selects a connected line. 4000 samples give at least 1000 columns of two vertices, drawn
        // as separate segments.
        glDrawArrays (numVertices / 2 < viewWidth ? GL_LINE_STRIP : GL_LINES, 0, numVertices);
        glDisableVertexAttribArray ((GLuint) position->attributeID);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
    }

    glDisable (GL_LINE_SMOOTH);
    glDisable (GL_BLEND);
}

void AudioWaveformOpenGLComponent::openGLContextClosing()
{
    using namespace juce::gl;

    // The context is still active here, as deleting OpenGL objects requires. The reset members let
    // newOpenGLContextCreated start afresh after the next attach.
    colourUniform.reset();
    position.reset();
    if (vertexBuffer != 0)
        glDeleteBuffers (1, &vertexBuffer);
    vertexBuffer = 0;
    shader.reset();
    shaderReady = false;
}
