/*
 * Copies the markers of a ValueTree into plain blocks and paints them from a cached image. The
 * listener callbacks lead to readSections(), which rebuilds the blocks, marks the image stale and
 * reports the change. The image is redrawn only in the next paint() that has something to show, so
 * several changes in a row cost one rendering.
 */
#include "video/VideoSectionTimelineRenderer.h"

#include "document/Identifiers.h"

#include <cmath>

namespace video
{
VideoSectionTimelineRenderer::VideoSectionTimelineRenderer (SectionsDataModel* modelToUse,
                                                            std::function<void()> onChangedToUse)
    : model (modelToUse)
    , onChanged (std::move (onChangedToUse))
{
    if (model == nullptr)
        return;

    model->addListener (this);
    // Listeners are registered on this handle, not on the shared tree data, so the handle is kept
    // as a member and used again to remove them.
    timings = model->getSectionTimings();
    timings.addListener (this);
    readSections();
}

VideoSectionTimelineRenderer::~VideoSectionTimelineRenderer()
{
    timings.removeListener (this);
    if (model != nullptr)
        model->removeListener (this);
}

void VideoSectionTimelineRenderer::sectionsChanged (juce::ValueTree& sectionTimings, juce::UndoManager*)
{
    // Handles are equal when they refer to the same tree, so the listener moves only when the tree
    // was replaced.
    if (sectionTimings != timings)
    {
        timings.removeListener (this);
        timings = sectionTimings;
        timings.addListener (this);
    }
    readSections();
}

void VideoSectionTimelineRenderer::readSections()
{
    blocks.clear();
    for (const auto& child : timings)
    {
        if (!child.hasType (IDs::Marker))
            continue;

        Block block;
        block.start = (double) child.getProperty (IDs::startTime, 0.0);
        block.end = (double) child.getProperty (IDs::endTime, 0.0);
        block.label = child.getProperty (IDs::markerText).toString();
        block.colour = juce::Colour::fromString (child.getProperty (IDs::markerColor).toString());
        // A missing colour parses as 0 and so has no alpha. Six digits without alpha, such as
        // "ff0000", also count as transparent and get the default.
        if (block.colour.isTransparent())
            block.colour = juce::Colour (defaultColour);
        blocks.push_back (std::move (block));
    }

    // Set before the callback, so that a paint it causes already draws the new blocks.
    dirty = true;
    if (onChanged != nullptr)
        onChanged();
}

void VideoSectionTimelineRenderer::paint (juce::Graphics& g, juce::Rectangle<int> area, double duration)
{
    if (area.isEmpty() || !std::isfinite (duration) || duration <= 0.0 || blocks.empty())
        return;

    // The area's position is not compared, because it only changes where the image is drawn.
    if (dirty || !image.isValid() || image.getWidth() != area.getWidth() || image.getHeight() != area.getHeight() ||
        imageDuration != duration)
        render (area, duration);

    g.drawImageAt (image, area.getX(), area.getY());
}

void VideoSectionTimelineRenderer::render (juce::Rectangle<int> area, double duration)
{
    image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    const auto width = image.getWidth();
    const auto height = image.getHeight();
    const auto pixelsPerSecond = width / duration;

    for (const auto& block : blocks)
    {
        const auto start = juce::jlimit (0.0, duration, block.start);
        // With the start as lower limit, reversed times give a length of zero, not a negative one.
        const auto end = juce::jlimit (start, duration, block.end);
        // At 600 pixels for 200 s, a block from 10 to 30 s spans pixels 30 to 90. Rounding the
        // edges, not the width, keeps adjoining blocks free of gaps.
        const auto left = juce::roundToInt (start * pixelsPerSecond);
        const auto right = juce::roundToInt (end * pixelsPerSecond);
        // A very short block still gets one pixel. One that starts at the duration has left ==
        // width, so the next line makes it empty and it is skipped.
        auto blockWidth = juce::jmax (1, right - left);
        blockWidth = juce::jmin (blockWidth, width - left);
        const juce::Rectangle<int> box (left, 2, blockWidth, height - 4);
        if (box.isEmpty())
            continue;

        g.setColour (block.colour.withAlpha (0.55f));
        g.fillRect (box);
        g.setColour (block.colour.darker (0.45f).withAlpha (0.9f));
        g.drawRect (box, 1);

        if (box.getWidth() > 11 && block.label.isNotEmpty())
        {
            const auto textColour = block.colour.getPerceivedBrightness() > 0.55f ? juce::Colours::black
                                                                                   : juce::Colours::white;
            g.setColour (textColour.withAlpha (0.9f));
            // In an area 20 pixels high the box has 16, and 0.55 * 16 = 8.8 is raised to 9.
            g.setFont (juce::Font (juce::jlimit (9.0f, 14.0f, 0.55f * (float) box.getHeight())));
            g.drawFittedText (block.label, juce::Rectangle<int> (left + 3, 3, box.getWidth() - 6, height - 6),
                              juce::Justification::centred, 1, 0.5f);
        }
    }

    imageDuration = duration;
    dirty = false;
    ++renderCount;
}
} // namespace video
