/*
 * Draws one channel, or the union of two, as a filled envelope inside a given rectangle. Each draw
 * call first asks the pixel cache to refill for the area's width and time range, then checks the
 * channel indexes, and hands the cached columns to fillEnvelope. That builds a single closed path
 * over the visible columns and fills it. The path is a member reused from one draw to the next, so
 * draw calls on one renderer must not overlap.
 */
#include "document/JuceWaveformRenderer.h"

JuceWaveformRenderer::JuceWaveformRenderer (std::shared_ptr<WaveformDisplayData> displayData,
                                            AudioMinMaxSupplier<float>* supplier)
    : source (supplier)
    , pixelCache (std::make_unique<WaveformPixelCache>())
    , data (std::move (displayData))
{
}

JuceWaveformRenderer::~JuceWaveformRenderer() = default;

void JuceWaveformRenderer::invalidate()
{
    pixelCache->invalidate();
}

bool JuceWaveformRenderer::refill (juce::Rectangle<int> area, double startTime, double endTime)
{
    return pixelCache->refill (area.getWidth(), startTime, endTime, data->getSampleRate(), data->getNumChannels(),
                               data->getSamplesPerPoint(), source, *data);
}

void JuceWaveformRenderer::drawChannel (juce::Graphics& g, juce::Rectangle<int> area, double startTime, double endTime,
                                        int channel, float verticalZoom)
{
    // The refill has to come first: the channel count and the pixels are those of the cache, which
    // the refill brings up to date.
    if (!refill (area, startTime, endTime) || channel < 0 || channel >= pixelCache->getNumChannels())
        return;

    fillEnvelope (g, area, pixelCache->getChannelPixels (channel), nullptr, verticalZoom);
}

void JuceWaveformRenderer::drawChannelPair (juce::Graphics& g, juce::Rectangle<int> area, double startTime,
                                            double endTime, int channelA, int channelB, float verticalZoom)
{
    if (!refill (area, startTime, endTime))
        return;

    const auto numChannels = pixelCache->getNumChannels();
    if (channelA < 0 || channelB < 0 || channelA >= numChannels || channelB >= numChannels)
        return;

    fillEnvelope (g, area, pixelCache->getChannelPixels (channelA), pixelCache->getChannelPixels (channelB),
                  verticalZoom);
}

void JuceWaveformRenderer::fillEnvelope (juce::Graphics& g, juce::Rectangle<int> area, const std::uint16_t* first,
                                         const std::uint16_t* second, float verticalZoom)
{
    const auto clip = g.getClipBounds();

    // One column past the clip's right edge, so that the envelope's last slope reaches the edge.
    const auto left = juce::jmax (clip.getX(), area.getX());
    // Bounded by the cached pixels too, so that no column is read that the cache does not hold. An
    // area at x 10 of width 100 with a clip ending at 60 gives 61.
    const auto right =
        juce::jmin (area.getX() + juce::jmin (area.getWidth(), pixelCache->getNumPixels()), clip.getRight() + 1);
    const auto width = right - left;

    // The extra column can leave a width of 1 where nothing is visible (clip ending at 10, area
    // starting at 10), hence the second test.
    if (width <= 0 || area.getIntersection (clip).isEmpty())
        return;

    const auto top = (float) area.getY();
    const auto bottom = (float) area.getBottom();
    const auto mid = (float) ((area.getY() + area.getBottom()) / 2);
    // Pixels per sample unit: in an area 256 high at zoom 1, a value of 64 lies 64 pixels above
    // the middle.
    const auto scale = (bottom - top) * verticalZoom / 256.0f;
    const auto offset = left - area.getX();

    const auto pairAt = [&] (int k)
    {
        auto pair = WaveformDisplayData::unpack (first[offset + k]);
        // The union spans both channels: -10 to 20 with -30 to 5 becomes -30 to 20.
        if (second != nullptr)
            pair = pair.getUnionWith (WaveformDisplayData::unpack (second[offset + k]));
        return pair;
    };
    const auto upper = [&] (int value) { return juce::jlimit (top, bottom, mid - (float) value * scale - 0.3f); };
    const auto lower = [&] (int value) { return juce::jlimit (top, bottom, mid - (float) value * scale + 0.3f); };

    path.clear();
    path.preallocateSpace (3 * (4 * width + 3));

    path.startNewSubPath ((float) left, upper (pairAt (0).getEnd()));
    for (int k = 1; k < width; ++k)
        path.lineTo ((float) (left + k), upper (pairAt (k).getEnd()));

    // The last column is extended one pixel to the right, so that even a width of 1 encloses an
    // area to fill.
    const auto lastPair = pairAt (width - 1);
    path.lineTo ((float) (left + width), upper (lastPair.getEnd()));
    path.lineTo ((float) (left + width), lower (lastPair.getStart()));

    for (int k = width - 1; k >= 0; --k)
        path.lineTo ((float) (left + k), lower (pairAt (k).getStart()));

    path.closeSubPath();
    g.fillPath (path);
}
