#include "ui/markers/SectionBarCountLayout.h"

#include <gtest/gtest.h>

TEST (SectionBarCountLayout, TheCountSitsLeftOfTheLabelOnlyWhereItFits)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<float> bounds;
        int textWidth;
        float visibleLeft;
        int visibleWidth, numBars;
        bool show;
        int numberWidth;
        bool drawLabel;
        std::optional<juce::Rectangle<int>> area;
        float labelLeft;
    };

    using R = juce::Rectangle<int>;
    const std::optional<R> none;

    const Case cases[] = {
        { "30 high with 8 bars", { 100, 0, 200, 30 }, 40, 0, 1000, 8, true, 10, true, R (105, 0, 192, 30), 119 },
        { "29 high", { 100, 0, 200, 29 }, 40, 0, 1000, 8, true, 10, true, none, 0 },
        { "no bar count", { 100, 0, 200, 30 }, 40, 0, 1000, 0, true, 10, true, none, 0 },
        { "setting off", { 100, 0, 200, 30 }, 40, 0, 1000, 8, false, 10, true, none, 0 },
        { "label as wide as the marker", { 100, 0, 40, 30 }, 40, 0, 1000, 8, true, 10, true, none, 0 },
        // Starting left of the view, the count stays at the view's left edge.
        { "scrolled", { 400, 5, 300, 40 }, 40, 500, 1000, 12, true, 10, true, R (501, 5, 196, 40), 515 },
        // Too narrow to hold even the count: neither count nor label.
        { "narrow", { 100, 0, 10, 30 }, 5, 0, 1000, 8, true, 10, false, none, 0 },
        // The room must exceed half the label width + 10.
        { "room 27 for label 30", { 100, 0, 35, 30 }, 30, 0, 1000, 8, true, 10, true, R (105, 0, 27, 30), 119 },
        { "room 24 for label 30", { 100, 0, 32, 30 }, 30, 0, 1000, 8, true, 10, true, none, 0 },
        // A label reaching the view's right edge pulls the count left, but not before x + 4.
        { "at the right edge", { 100, 0, 400, 30 }, 200, 0, 300, 8, true, 10, true, R (104, 0, 393, 30), 118 },
        { "fractional edges", { 100.4f, 0.6f, 200, 30 }, 40, 0, 1000, 3, true, 10, true, R (105, 1, 192, 30), 119.4f },
        // A wide count ("33" at the count's size) pushes the label past itself, scrolled or not.
        { "two digits", { 100, 0, 200, 30 }, 40, 0, 1000, 33, true, 24, true, R (105, 0, 192, 30), 133 },
        { "two digits scrolled", { 400, 5, 300, 40 }, 40, 500, 1000, 33, true, 24, true, R (501, 5, 196, 40), 529 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SectionBarCountLayout::Input input;
        input.bounds = c.bounds;
        input.textWidth = c.textWidth;
        input.visibleLeft = c.visibleLeft;
        input.visibleWidth = c.visibleWidth;
        input.numBars = c.numBars;
        input.showNumBars = c.show;
        input.numberWidth = c.numberWidth;

        const auto layout = SectionBarCountLayout::compute (input);
        EXPECT_EQ (layout.drawLabel, c.drawLabel);
        EXPECT_EQ (layout.numberArea, c.area);
        EXPECT_FLOAT_EQ (layout.labelVisibleLeft, c.area.has_value() ? c.labelLeft : c.visibleLeft);
    }
}
