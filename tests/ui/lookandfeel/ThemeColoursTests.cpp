#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

#include <set>

TEST (ThemeColours, AreNamedByIdAndFallBackToTheBuiltInTheme)
{
    EXPECT_EQ (ThemeColours::getName (0x2340002), "Surface 2");
    EXPECT_EQ (ThemeColours::getName (0x2340004), "Control Primary");
    EXPECT_EQ (ThemeColours::getName (0x2340019), "Bar Line Color");
    EXPECT_TRUE (ThemeColours::getName (0x234001a).isEmpty());

    EXPECT_EQ (ThemeColours::getBuiltInColour (ThemeColours::surface2), juce::Colour (0xff252525));
    EXPECT_EQ (ThemeColours::getBuiltInColour (ThemeColours::onControl), juce::Colours::white.withAlpha (0.6f))
        << "derived from \"On Surface\"";
    EXPECT_EQ (ThemeColours::getBuiltInColour (ThemeColours::menuSurface), juce::Colour (0xff1b1b1b));

    juce::Component component;
    EXPECT_EQ (ThemeColours::find (component, ThemeColours::controlPrimary), juce::Colour (0xffceaf5a));

    juce::LookAndFeel_V4 themed;
    themed.setColour (ThemeColours::controlPrimary, juce::Colours::hotpink);
    component.setLookAndFeel (&themed);
    EXPECT_EQ (ThemeColours::find (component, ThemeColours::controlPrimary), juce::Colours::hotpink);

    component.setColour (ThemeColours::controlPrimary, juce::Colours::lime);
    EXPECT_EQ (ThemeColours::find (component, ThemeColours::controlPrimary), juce::Colours::lime);
    component.setLookAndFeel (nullptr);
}

TEST (ThemeColours, NamesMapToIdsAndTheCanonicalOrderHoldsEachOnce)
{
    for (int id = ThemeColours::surface0; id < ThemeColours::surface0 + ThemeColours::numColours; ++id)
        EXPECT_EQ (ThemeColours::getId (ThemeColours::getName (id)), id);
    EXPECT_EQ (ThemeColours::getId ("surface 0"), 0) << "names are exact";
    EXPECT_EQ (ThemeColours::getId ("Surface 9"), 0);

    const auto& order = ThemeColours::getCanonicalOrder();
    std::set<int> seen (order.begin(), order.end());
    EXPECT_EQ (seen.size(), (size_t) ThemeColours::numColours);
    EXPECT_EQ (order[4], ThemeColours::controlBarSurface);
    EXPECT_EQ (order[15], ThemeColours::barLineColor);
    EXPECT_EQ (order[25], ThemeColours::onTimeBar);

    // The current theme comes from the default look-and-feel.
    juce::LookAndFeel_V4 themed;
    themed.setColour (ThemeColours::playhead, juce::Colours::orange);
    juce::LookAndFeel::setDefaultLookAndFeel (&themed);
    EXPECT_EQ (ThemeColours::findCurrent (ThemeColours::playhead), juce::Colours::orange);
    EXPECT_EQ (ThemeColours::findCurrent (ThemeColours::surface0), juce::Colour (0xff121212));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
