/*
 * These tests pin down the pixel arithmetic of the work area as plain calculations, with no
 * component built. An input of bounds, scale and shown lanes goes through compute, and the
 * resulting rectangles are compared with heights written out by hand. The note lane's height is
 * calculated separately and passed in, so a caller has to obtain it for the same scale first. The
 * remaining tests cover the pane's size limits and the zoom factors, which need no layout.
 */
#include "ui/workspace/WorkAreaLayout.h"

#include <gtest/gtest.h>

namespace
{
using L = WorkAreaLayout;

// Lanes not listed keep the Input's own default, and the tests with an empty list rely on that
// default being hidden.
L::Input makeInput (juce::Rectangle<int> bounds, float scale, std::initializer_list<int> shownKinds, int noteHeight = 0,
                    int references = 0)
{
    L::Input input;
    input.bounds = bounds;
    input.scale = scale;

    for (auto kind : shownKinds)
        input.laneShown[(size_t) kind] = true;

    input.noteLaneHeight = noteHeight;
    input.numReferenceLanes = references;
    return input;
}
} // namespace

TEST (WorkAreaLayout, RowsStackFromTheTopAtTheirScaledHeights)
{
    struct Case
    {
        float scale;
        int ruler, timeSig, sections, subSections, chords, controllers, lyrics, reference;
    };

    // Heights are n x scale to the nearest pixel; the note lane brings its own.
    const Case cases[] = {
        { 1.0f, 35, 25, 30, 25, 40, 25, 40, 30 },
        { 1.2f, 42, 30, 36, 30, 48, 30, 48, 36 },
        { 2.0f, 70, 50, 60, 50, 80, 50, 80, 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        const auto noteHeight = L::getNoteLaneHeight (2, c.scale);
        const auto layout = L::compute (makeInput ({ 0, 0, 900, 2000 }, c.scale,
                                                   { L::timeSignatureLane, L::sectionLane, L::subSectionLane,
                                                     L::chordLane, L::controllerLane, L::noteLane, L::lyricLane },
                                                   noteHeight, 1));

        // Top to bottom: ruler, time signature, sections, sub-sections, chords, controllers, notes,
        // lyrics, references, main view; every lane starts where the row above ended.
        const std::pair<juce::Rectangle<int>, int> rows[] = {
            { layout.barRuler.lane, c.ruler },
            { layout.lanes[L::timeSignatureLane].lane, c.timeSig },
            { layout.lanes[L::sectionLane].lane, c.sections },
            { layout.lanes[L::subSectionLane].lane, c.subSections },
            { layout.lanes[L::chordLane].lane, c.chords },
            { layout.lanes[L::controllerLane].lane, c.controllers },
            { layout.lanes[L::noteLane].lane, noteHeight },
            { layout.lanes[L::lyricLane].lane, c.lyrics },
            { layout.referenceLanes.at (0).lane, c.reference },
        };

        // One pixel is left free on each side, so rows start at 1, lanes at 1 + 100 = 101, and the
        // right edge is 900 - 1 = 899.
        auto y = 1;
        for (const auto& [rect, height] : rows)
        {
            EXPECT_EQ (rect.getY(), y);
            EXPECT_EQ (rect.getHeight(), height);
            EXPECT_EQ (rect.getX(), 101) << "lanes start right of the 100-pixel header column";
            EXPECT_EQ (rect.getRight(), 899);
            // Adding the expected height rather than the measured one means a gap or overlap shows
            // up as a wrong start in the next row.
            y += height;
        }

        EXPECT_EQ (layout.mainView.lane.getY(), y);
        EXPECT_EQ (layout.mainView.lane.getBottom(), 2000 - 1 - 14) << "the main view ends above the scrollbar row";
        // The header shares its lane's top and height, and stays 100 pixels wide at all three
        // scales.
        EXPECT_EQ (layout.lanes[L::chordLane].header, layout.lanes[L::chordLane].lane.withX (1).withWidth (100));
    }

    EXPECT_EQ (L::getNoteLaneHeight (3, 1.0f), 3 * 16 + 8);
    // 16 x 1.3 = 20.8 gives 20, where rounding would give 21; the 8 pixels are added unscaled.
    EXPECT_EQ (L::getNoteLaneHeight (1, 1.3f), 20 + 8) << "the line height is truncated";
}

TEST (WorkAreaLayout, HiddenLanesTakeNoRowAndAShortAreaLeavesLaterRowsEmpty)
{
    // No marker lane shown: the main view follows the ruler directly; the header column (and so
    // the audio header) runs to the bottom while the lanes stop above the scrollbar.
    const auto bare = L::compute (makeInput ({ 0, 0, 800, 400 }, 1.0f, {}));
    EXPECT_EQ (bare.mainView.lane.getY(), 36);
    EXPECT_EQ (bare.mainView.header.getBottom(), 399);
    EXPECT_EQ (bare.mainView.lane.getBottom(), 399 - 14);
    // The row is 800 - 2 - 100 = 698 wide; trimming 2 pixels per side leaves a bar of 694 by 10 at
    // (103, 387).
    EXPECT_EQ (bare.scrollbar, juce::Rectangle<int> (101, 399 - 14, 698, 14).reduced (2));
    EXPECT_EQ (bare.overlay, juce::Rectangle<int> (101, 1, 698, 398 - 14)) << "the overlay stops above the scrollbar";
    EXPECT_TRUE (bare.lanes[L::sectionLane].lane.isEmpty());

    // 60 pixels high: the ruler gets 35, sections the remaining 23, chords and the main view nothing.
    const auto shortArea = L::compute (makeInput ({ 0, 0, 800, 60 }, 1.0f, { L::sectionLane, L::chordLane }));
    EXPECT_EQ (shortArea.barRuler.lane.getHeight(), 35);
    // Of 60 - 2 = 58 usable pixels the ruler takes 35, so sections are cut from 30 to 23. Nothing
    // is held back for the scrollbar, which ends up with no height.
    EXPECT_EQ (shortArea.lanes[L::sectionLane].lane.getHeight(), 23);
    EXPECT_EQ (shortArea.lanes[L::chordLane].lane.getHeight(), 0);
    EXPECT_EQ (shortArea.mainView.lane.getHeight(), 0);
    EXPECT_EQ (shortArea.scrollbar.getHeight(), 0);

    // A work area narrower than the header column gives the lanes no width.
    const auto narrow = L::compute (makeInput ({ 0, 0, 60, 300 }, 1.0f, {}));
    // The header takes all 60 - 2 = 58 pixels, short of its usual 100, and the lanes' width stops
    // at zero.
    EXPECT_EQ (narrow.headerColumn.getWidth(), 58);
    EXPECT_EQ (narrow.barRuler.lane.getWidth(), 0);
}

TEST (WorkAreaLayout, PaneLimitsCountEveryLaneShownOrNot)
{
    struct Case
    {
        // Only these two flags drop a row from the sum: without time signatures 410 falls by 25 to
        // 385, and without the ruler by another 35 to 350.
        bool ruler, timeSignatures;
        int noteHeight, references, preferred;
    };

    // 62 + 30 + 25 + 40 + 25 + notes + 40 + 150 + 14 + 30 per reference lane.
    const Case cases[] = {
        { true, true, 24, 0, 410 },  { true, true, 24, 2, 470 }, { true, false, 24, 0, 385 },
        { false, false, 24, 0, 350 }, { true, true, 0, 0, 386 },
    };

    for (const auto& c : cases)
    {
        const auto limits = L::getPaneLimits (c.ruler, c.timeSignatures, c.noteHeight, c.references);
        EXPECT_EQ (limits.preferred, c.preferred);
        // Both limits are fixed distances from the preferred height, so 410 gives 270 to 10410.
        EXPECT_EQ (limits.minimum, c.preferred - 140);
        EXPECT_EQ (limits.maximum, c.preferred + 10000);
    }
}

TEST (WorkAreaLayout, ZoomStepsAreFractionsOfTheWholeSong)
{
    // The step multiplies the ratio of the two arguments: 100 / 200 = 0.5, then x 0.8 = 0.4 to
    // zoom in or x 1.2 = 0.6 to zoom out.
    EXPECT_DOUBLE_EQ (L::getZoomInFactor (100.0, 200.0), 0.4);
    EXPECT_DOUBLE_EQ (L::getZoomOutFactor (100.0, 200.0), 0.6);
    EXPECT_DOUBLE_EQ (L::getZoomOutFactor (200.0, 200.0), 1.2) << "the view clamps the factor to 1";
    // A zero second argument can't be divided by, so both directions return 1.
    EXPECT_DOUBLE_EQ (L::getZoomInFactor (10.0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ (L::getZoomOutFactor (10.0, 0.0), 1.0);
}
