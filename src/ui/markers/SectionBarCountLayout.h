#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Where a section marker draws its bar count, left of its label, and how far the label moves to
    make room. Pixel arithmetic only, in the lane's whole-song pixel space.
*/
struct SectionBarCountLayout
{
    struct Input
    {
        juce::Rectangle<float> bounds; ///< the marker's rectangle
        int textWidth = 0;             ///< the label's measured width
        float visibleLeft = 0.0f;      ///< the lane's visible left edge
        int visibleWidth = 0;          ///< the lane's width
        int numBars = 0;               ///< the marker's "numBars"
        int numberWidth = 0;           ///< the count's measured width in its own font
        bool showNumBars = true;       ///< the "ShowNumBarsInSection" setting
    };

    /** False when the marker is too narrow for the count, in which case the label is left out too. */
    bool drawLabel = true;

    /** The rectangle the count is fitted into; empty when no count is drawn. */
    std::optional<juce::Rectangle<int>> numberArea;

    /** The visible left edge to hand to the label: moved right of the count when one is drawn, by
        at least 14 pixels and always past the count's own width.
    */
    float labelVisibleLeft = 0.0f;

    /** Counts are shown on markers at least this high. */
    static constexpr float minimumHeight = 30.0f;

    static SectionBarCountLayout compute (const Input& input);
};
