#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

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
