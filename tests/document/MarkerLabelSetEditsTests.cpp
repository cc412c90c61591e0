/*
 * Checks the operations behind editing a colour scheme: numbering and inserting new entries,
 * generating a run of colours, and shifting existing ones. The entry tests run on a MarkerLabelSet
 * over a tree from makeScheme, while the colour tests use plain colour values and need no scheme.
 * Hues, saturations and brightnesses are compared with a tolerance, as eight-bit channels round
 * them.
 */
#include "document/Identifiers.h"
#include "document/MarkerLabelSetEdits.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree makeScheme (std::initializer_list<const char*> names)
{
    juce::ValueTree tree ("SectionLabelSet");
    for (const auto* name : names)
        tree.appendChild (juce::ValueTree (IDs::Label, { { IDs::name, name }, { IDs::color, "0xFF336699" } }), nullptr);
    return tree;
}
} // namespace

TEST (MarkerLabelSetEdits, NewEntriesAreNumberedAfterTheLargestColourEntry)
{
    struct Case
    {
        // The braces of cases keep each backing array alive as long as cases itself; a constructor
        // on Case would end that.
        std::initializer_list<const char*> names;
        const char* next;
    };

    // The next number follows the largest, not the count: 1 and 7 give 8. Near misses such as
    // "<colour 4>" or a negative number are passed over, and a huge number is held to 1000000000
    // before one is added.
    const Case cases[] = {
        { { "<color 1>", "Verse", "<color 7>" }, "<color 8>" },
        { { "Verse", "Chorus" }, "<color 1>" },
        { {}, "<color 1>" },
        { { "<color x>", "<colour 4>", "<color -3>" }, "<color 1>" },
        { { "<color 99999999999999999999>" }, "<color 1000000001>" },
    };

    for (const auto& c : cases)
    {
        MarkerLabelSet scheme (makeScheme (c.names));
        EXPECT_EQ (MarkerLabelSetEdits::getNewEntryName (scheme), c.next);
    }

    // New entries go where asked, white, and number on.
    MarkerLabelSet scheme (makeScheme ({ "Verse", "Chorus" }));
    EXPECT_EQ (MarkerLabelSetEdits::addNewEntry (scheme, 1), 1);
    // -1 appends: three entries stand by then, so the new index is 3, and its number follows
    // <color 1>.
    EXPECT_EQ (MarkerLabelSetEdits::addNewEntry (scheme, -1), 3);
    EXPECT_EQ (scheme.getLabels (true), juce::StringArray ({ "Verse", "<color 1>", "Chorus", "<color 2>" }));
    EXPECT_EQ (scheme.getTree().getChild (1)[IDs::color].toString(), "0xFFFFFFFF");
}

TEST (MarkerLabelSetEdits, GeneratedColoursStepTheirHuesByTheGoldenRatio)
{
    for (const auto start : { 0.0f, 0.3f, 0.9999f })
    {
        const auto colours = MarkerLabelSetEdits::generateColours (5, start);
        ASSERT_EQ (colours.size(), 5);
        auto hue = start;
        for (const auto& colour : colours)
        {
            // The first colour is already one step on: from 0.3 it has hue 0.918034.
            hue = std::fmod (hue + 0.618034f, 1.0f);
            const auto hueDistance = std::abs (colour.getHue() - hue);
            // Hue is a circle: 0.99 and 0.01 are 0.98 apart as numbers but only 0.02 apart as
            // hues.
            EXPECT_LT (std::min (hueDistance, 1.0f - hueDistance), 0.01f) << start;
            EXPECT_NEAR (colour.getSaturation(), 0.5f, 0.01f);
            EXPECT_NEAR (colour.getBrightness(), 0.95f, 0.01f);
            EXPECT_EQ (colour.getAlpha(), 255);
        }
    }
    EXPECT_TRUE (MarkerLabelSetEdits::generateColours (0, 0.5f).isEmpty());

    const auto start = MarkerLabelSetEdits::randomStartHue();
    EXPECT_GE (start, 0.0f);
    EXPECT_LT (start, 1.0f);
}

TEST (MarkerLabelSetEdits, SaturationAndOverlaysKeepTheRestOfTheColour)
{
    const auto colour = juce::Colour::fromHSV (0.6f, 0.8f, 0.7f, 0.5f);

    const auto more = MarkerLabelSetEdits::scaleSaturation ({ colour }, 1.4f)[0];
    EXPECT_NEAR (more.getSaturation(), 1.0f, 0.01f) << "held to full saturation";
    EXPECT_NEAR (more.getHue(), 0.6f, 0.01f);
    EXPECT_NEAR (more.getBrightness(), 0.7f, 0.01f);
    EXPECT_EQ (more.getAlpha(), colour.getAlpha());

    const auto less = MarkerLabelSetEdits::scaleSaturation ({ colour }, 0.7f)[0];
    EXPECT_NEAR (less.getSaturation(), 0.56f, 0.01f);

    // White at 0.2 over black gives 0.2 x 1 + 0.8 x 0 = 0.2.
    const auto lighter = MarkerLabelSetEdits::overlay ({ juce::Colours::black }, juce::Colours::white.withAlpha (0.2f));
    EXPECT_NEAR (lighter[0].getBrightness(), 0.2f, 0.01f);
    const auto darker = MarkerLabelSetEdits::overlay ({ juce::Colours::white }, juce::Colours::black.withAlpha (0.1f));
    EXPECT_NEAR (darker[0].getBrightness(), 0.9f, 0.01f);
}
