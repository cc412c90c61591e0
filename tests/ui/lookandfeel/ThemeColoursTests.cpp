/*
 * Checks a theme's colour table from id to final text colour. A lookup goes through the component,
 * then its look-and-feel, then the built-in theme, and the tests peel these layers one by one.
 * Ids, names and the canonical order must agree with each other, and the contrast functions are
 * held to a minimum on either side. Themes are local objects here, so each test detaches its own
 * before it goes out of scope.
 */
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

#include <set>

TEST (ThemeColours, AreNamedByIdAndFallBackToTheBuiltInTheme)
{
    EXPECT_EQ (ThemeColours::getName (0x2340002), "Surface 2");
    EXPECT_EQ (ThemeColours::getName (0x2340004), "Control Primary");
    EXPECT_EQ (ThemeColours::getName (0x2340019), "Bar Line Color");
    // One past the last named id: an unknown id gives an empty name.
    EXPECT_TRUE (ThemeColours::getName (0x234001a).isEmpty());

    EXPECT_EQ (ThemeColours::getBuiltInColour (ThemeColours::surface2), juce::Colour (0xff252525));
    EXPECT_EQ (ThemeColours::getBuiltInColour (ThemeColours::onControl), juce::Colours::white.withAlpha (0.6f))
        << "derived from \"On Surface\"";
    EXPECT_EQ (ThemeColours::getBuiltInColour (ThemeColours::menuSurface), juce::Colour (0xff1b1b1b));

    juce::Component component;
    EXPECT_EQ (ThemeColours::find (component, ThemeColours::controlPrimary), juce::Colour (0xffceaf5a));

    // Declared after the component and therefore destroyed before it, which is why the component
    // lets go of it at the end.
    juce::LookAndFeel_V4 themed;
    themed.setColour (ThemeColours::controlPrimary, juce::Colours::hotpink);
    component.setLookAndFeel (&themed);
    EXPECT_EQ (ThemeColours::find (component, ThemeColours::controlPrimary), juce::Colours::hotpink);

    // A colour set on the component itself wins over the look-and-feel's pink.
    component.setColour (ThemeColours::controlPrimary, juce::Colours::lime);
    EXPECT_EQ (ThemeColours::find (component, ThemeColours::controlPrimary), juce::Colours::lime);
    component.setLookAndFeel (nullptr);
}

TEST (ThemeColours, NamesMapToIdsAndTheCanonicalOrderHoldsEachOnce)
{
    // Every id must survive the trip to its name and back, so no two colours can share a name.
    // Zero stands for an unknown name.
    for (int id = ThemeColours::surface0; id < ThemeColours::surface0 + ThemeColours::numColours; ++id)
        EXPECT_EQ (ThemeColours::getId (ThemeColours::getName (id)), id);
    EXPECT_EQ (ThemeColours::getId ("surface 0"), 0) << "names are exact";
    EXPECT_EQ (ThemeColours::getId ("Surface 9"), 0);

    const auto& order = ThemeColours::getCanonicalOrder();
    // A set drops duplicates, so its size reaches numColours only if the order holds that many
    // different ids.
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
    // The theme sets the playhead alone, so this id falls through to the built-in colour.
    EXPECT_EQ (ThemeColours::findCurrent (ThemeColours::surface0), juce::Colour (0xff121212));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (ThemeColours, ReadableTextKeepsLegibleColoursAndMovesOthersJustFarEnough)
{
    using TC = ThemeColours;
    // The extremes of the ratio: white over black is (1 + 0.05) / (0 + 0.05) = 21, and a colour
    // against itself is 1.
    EXPECT_NEAR (TC::getContrastRatio (juce::Colours::black, juce::Colours::white), 21.0f, 0.01f);
    EXPECT_NEAR (TC::getContrastRatio (juce::Colours::grey, juce::Colours::grey), 1.0f, 1.0e-6f);

    struct Case
    {
        const char* what;
        juce::Colour text, background;
        bool unchanged;
    };
    const Case cases[] = {
        { "legible, with its alpha", juce::Colour (0xde1a1a1a), juce::Colour (0xffdfdfdf), true },
        { "pale yellow on white", juce::Colour (0xfffcd681), juce::Colours::white, false },
        { "dark grey on black", juce::Colour (0xff303030), juce::Colours::black, false },
        { "faint white on dark grey", juce::Colours::white.withAlpha (0.3f), juce::Colour (0xff252525), false },
        { "on mid grey", juce::Colour (0xff8a8a8a), juce::Colour (0xff808080), false },
        { "a translucent background counts as opaque", juce::Colour (0xff000000), juce::Colour (0x40ffffff), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto readable = TC::readableOn (c.text, c.background);
        const auto background = c.background.withAlpha ((juce::uint8) 255);
        // The text is laid over the opaque background before measuring, because its alpha lowers
        // the contrast that is really seen.
        EXPECT_GE (TC::getContrastRatio (background.overlaidWith (readable), background), TC::minimumTextContrast);
        if (c.unchanged)
        {
            EXPECT_EQ (readable, c.text);
            continue;
        }
        // Not further than needed: a step back towards the original is below the minimum again.
        const auto shown = background.overlaidWith (c.text);
        // Nine tenths of the way from the original to the result. The contrast there may pass the
        // minimum by less than 0.3, so a jump straight to black or white would be noticed.
        const auto halfway = shown.interpolatedWith (readable, 0.9f);
        EXPECT_LT (TC::getContrastRatio (halfway, background), TC::minimumTextContrast + 0.3f);
    }

    // The pale yellow stays a yellow (its red and green above its blue), only darker.
    const auto yellow = TC::readableOn (juce::Colour (0xfffcd681), juce::Colours::white);
    EXPECT_GT (yellow.getRed(), yellow.getBlue());
    EXPECT_GT (yellow.getGreen(), yellow.getBlue());
    EXPECT_LT (yellow.getBrightness(), juce::Colour (0xfffcd681).getBrightness());
}
