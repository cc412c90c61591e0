/*
 * Lays out rows of plain components from a table of cases and compares their exact bounds, then
 * checks the rounding and limits of a small number field. The loop gives fresh components the same
 * starting bounds, calls the layout once and compares. Those starting bounds are how a component
 * the layout has to skip is recognised: it has not moved.
 */
#include "ui/controls/PanelRowLayout.h"
#include "ui/controls/SliderWithOnlyTextField.h"

#include <gtest/gtest.h>

namespace
{
struct RowCase
{
    // The lists run in parallel: visible and expected are read with the index of widths, so they
    // need an entry for each width.
    const char* what;
    juce::Rectangle<int> area;
    std::vector<int> widths;
    std::vector<bool> visible;
    float scale;
    int maxGap;
    std::vector<juce::Rectangle<int>> expected; // one per component; hidden ones keep their old bounds
};

const juce::Rectangle<int> untouched { 1, 2, 3, 4 };
} // namespace

TEST (PanelRowLayout, PlacesVisibleGroupsAsOneRow)
{
    // Three 100s with gaps of 30 take 360 of 600 pixels, leaving 120 on the left. In 312 pixels
    // the 12 spare ones make two gaps of 6. At scale 2 the 402 pixels count as 201; less widths of
    // 110 and a gap of 34 / 2 = 17 that leaves 74, so the row starts 37 after x 10. In the last
    // case 10000 - 9005 leaves 995.
    const std::vector<RowCase> cases {
        { "three that fit are centred with the largest gap",
          { 0, 0, 600, 220 }, { 100, 100, 100 }, { true, true, true }, 1.0f, 30,
          { { 120, 0, 100, 220 }, { 250, 0, 100, 220 }, { 380, 0, 100, 220 } } },
        { "one visible group is centred, the hidden one takes no room",
          { 0, 0, 500, 220 }, { 100, 200 }, { true, false }, 1.0f, 25,
          { { 200, 0, 100, 220 }, untouched } },
        { "a hidden group in the middle takes neither width nor gap",
          { 0, 0, 400, 220 }, { 100, 999, 100 }, { true, false, true }, 1.0f, 30,
          { { 85, 0, 100, 220 }, untouched, { 215, 0, 100, 220 } } },
        { "a narrow gap between groups stays as wide as the room allows",
          { 0, 0, 312, 220 }, { 100, 100, 100 }, { true, true, true }, 1.0f, 30,
          { { 0, 0, 100, 220 }, { 106, 0, 100, 220 }, { 212, 0, 100, 220 } } },
        { "groups that do not fit are packed from the left with 5-pixel gaps",
          { 10, 7, 250, 220 }, { 100, 100, 100 }, { true, true, true }, 1.0f, 30,
          { { 10, 7, 100, 220 }, { 115, 7, 100, 220 }, { 220, 7, 100, 220 } } },
        { "the scale shrinks the gap in pixels and the centring offset",
          { 10, 5, 402, 220 }, { 50, 60 }, { true, true }, 2.0f, 34,
          { { 47, 5, 50, 220 }, { 114, 5, 60, 220 } } },
        { "the whole row never runs beyond 10000 pixels",
          { 0, 0, 500, 220 }, { 9000, 3000 }, { true, true }, 1.0f, 30,
          { { 0, 0, 9000, 220 }, { 9005, 0, 995, 220 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::unique_ptr<juce::Component>> owned;
        std::vector<juce::Component*> components;
        for (size_t i = 0; i < c.widths.size(); ++i)
        {
            owned.push_back (std::make_unique<juce::Component>());
            owned.back()->setBounds (untouched);
            owned.back()->setVisible (c.visible[i]);
            components.push_back (owned.back().get());
        }

        layoutPanelRow (c.area, components, c.widths, c.scale, c.maxGap);

        for (size_t i = 0; i < components.size(); ++i)
            EXPECT_EQ (components[i]->getBounds(), c.expected[i]) << "component " << i;
    }
}

TEST (PanelRowLayout, NothingVisibleLeavesEverythingAlone)
{
    juce::Component hidden;
    hidden.setBounds (untouched);
    layoutPanelRow ({ 0, 0, 300, 220 }, { &hidden }, { 100 }, 1.0f, 30);
    EXPECT_EQ (hidden.getBounds(), untouched);

    // Empty lists have to be accepted too; there are no bounds to compare, so returning normally
    // is the test.
    layoutPanelRow ({ 0, 0, 300, 220 }, {}, {}, 1.0f, 30);
}

TEST (SliderWithOnlyTextField, IsAWholeNumberFieldWithinItsLimits)
{
    SliderWithOnlyTextField field ("Bars", 1, 16);

    EXPECT_EQ (field.getName(), "Bars");
    EXPECT_EQ (field.getSliderStyle(), juce::Slider::IncDecButtons);
    EXPECT_EQ (field.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_TRUE (field.isTextBoxEditable());
    EXPECT_EQ (field.getTextBoxWidth(), 34);
    EXPECT_EQ (field.getTextBoxHeight(), 22);

    // 7.6 rounds to 8, while 40 and -3 are pulled to the nearer limit, 16 and 1.
    field.setValue (7.6);
    EXPECT_EQ (field.getValue(), 8.0);
    EXPECT_EQ (field.getTextFromValue (field.getValue()), "8");

    field.setValue (40.0);
    EXPECT_EQ (field.getValue(), 16.0);
    field.setValue (-3.0);
    EXPECT_EQ (field.getValue(), 1.0);
}
