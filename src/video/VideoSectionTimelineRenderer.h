#pragma once

#include "document/SectionsDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace video
{
/** Draws the song's main sections as coloured, labelled blocks for the video scrub bar. The blocks
    are drawn once into an image, which is blitted on every repaint and drawn again only when the
    sections, the area's size or the duration change. Follows the sections model (and its
    "SectionTimings" tree) for its whole life. Message thread only.
*/
class VideoSectionTimelineRenderer : private SectionsDataModel::Listener, private juce::ValueTree::Listener
{
public:
    struct Block
    {
        double start = 0.0, end = 0.0;
        juce::String label;
        juce::Colour colour;
    };

    /** The colour of a section without a usable "markerColor". */
    static constexpr juce::uint32 defaultColour = 0xff526d82;

    VideoSectionTimelineRenderer (SectionsDataModel* model, std::function<void()> onChanged);
    ~VideoSectionTimelineRenderer() override;

    void paint (juce::Graphics& g, juce::Rectangle<int> area, double duration);

    const std::vector<Block>& getBlocks() const noexcept { return blocks; }

    /** How many times the image was drawn anew (the cache is kept otherwise). */
    int getRenderCount() const noexcept { return renderCount; }

private:
    void readSections();
    void render (juce::Rectangle<int> area, double duration);

    // SectionsDataModel::Listener
    void sectionsChanged (juce::ValueTree& sectionTimings, juce::UndoManager*) override;
    void sectionMarkerChanged (juce::ValueTree&) override { readSections(); }

    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { readSections(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { readSections(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { readSections(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { readSections(); }

    SectionsDataModel* model = nullptr;
    juce::ValueTree timings;
    std::function<void()> onChanged;
    std::vector<Block> blocks;
    juce::Image image;
    double imageDuration = 0.0;
    bool dirty = true;
    int renderCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoSectionTimelineRenderer)
};
} // namespace video
