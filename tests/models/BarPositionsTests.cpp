/*
 * Checks the conversion between seconds and bar positions, where the whole part of a position is
 * the bar index and the fraction is how far the time lies into that bar. A song whose tempo halves
 * at 8 s feeds both the round trips and the span mapping, so a result that ignored the change
 * would miss the expected number. Plain bar lists and empty timings cover reading without an exact
 * grid.
 */
#include "models/BarPositions.h"
#include "support/BeatGridFixtures.h"

#include <gtest/gtest.h>

namespace
{
/** Four bars of four 0.5 s beats from 0 s, then four bars of four 1 s beats from 8 s (closing at 24 s). */
BeatTimings makeSlowingTimings()
{
    std::vector<double> times;
    for (int i = 0; i <= 16; ++i)
        times.push_back (0.5 * i);
    // Starts at 1 because the first loop already added 8 s as its last beat; a repeated time would
    // shift the later bar-line indices.
    for (int i = 1; i <= 16; ++i)
        times.push_back (8.0 + i);

    BeatTimings timings;
    timings.exactGrid = lyrevale::test::makeGrid (times, { 0, 4, 8, 12, 16, 20, 24, 28, 32 });
    return timings;
}
} // namespace

TEST (BarPositionsTest, TimesAndBarPositionsOfAnExactGridMapBothWays)
{
    const auto timings = makeSlowingTimings();
    ASSERT_NE (timings.exactGrid, nullptr);

    struct Case
    {
        double time;
        double position;
    };

    // At 10.5 s the bar begun at 8 s has run for 2.5 of its four beats, so the position is 4 + 2.5
    // / 4 = 4.625. The closing line still has a position, 8, the number of bars.
    for (const auto& c : { Case { 0.0, 0.0 }, Case { 0.25, 0.125 }, Case { 1.0, 0.5 }, Case { 2.0, 1.0 },
                           Case { 8.0, 4.0 }, Case { 9.0, 4.25 }, Case { 10.5, 4.625 }, Case { 24.0, 8.0 } })
    {
        SCOPED_TRACE (c.time);
        const auto position = BarPositions::barPositionAt (timings, c.time);
        ASSERT_TRUE (position.has_value());
        EXPECT_NEAR (*position, c.position, 1.0e-9);

        const auto time = BarPositions::timeAtBarPosition (timings, c.position);
        ASSERT_TRUE (time.has_value());
        EXPECT_NEAR (*time, c.time, 1.0e-9);
    }

    EXPECT_FALSE (BarPositions::barPositionAt (timings, -0.5).has_value());
    EXPECT_FALSE (BarPositions::barPositionAt (timings, 24.5).has_value());
    EXPECT_FALSE (BarPositions::timeAtBarPosition (timings, 9.5).has_value());

    // This overload takes a bar index and gives the fraction inside that bar, held between 0 and
    // 1. Bar 1 runs from 2 to 4 s.
    EXPECT_DOUBLE_EQ (BarPositions::barPositionAt (*timings.exactGrid, 8, 30.0), 0.0) << "the closing line";
    EXPECT_DOUBLE_EQ (BarPositions::barPositionAt (*timings.exactGrid, 1, 1.0), 0.0) << "before the bar";
    EXPECT_DOUBLE_EQ (BarPositions::barPositionAt (*timings.exactGrid, 1, 5.0), 1.0) << "after the bar";
}

TEST (BarPositionsTest, ABarListIsReadLinearlyBetweenItsBarLines)
{
    BeatTimings timings;
    timings.bars = lyrevale::test::makeBarList ({ 0.0, 2.0, 4.0, 8.0 });

    EXPECT_NEAR (*BarPositions::barPositionAt (timings, 3.0), 1.5, 1.0e-9);
    EXPECT_NEAR (*BarPositions::barPositionAt (timings, 6.0), 2.5, 1.0e-9);
    EXPECT_NEAR (*BarPositions::timeAtBarPosition (timings, 2.25), 5.0, 1.0e-9);
    EXPECT_NEAR (*BarPositions::nearestBarLine (timings, 4.9), 4.0, 1.0e-9);
    EXPECT_FALSE (BarPositions::barPositionAt (timings, 9.0).has_value());
}

TEST (BarPositionsTest, SpanEndsAreMappedByBarsAndClampedIntoTheTarget)
{
    const auto timings = makeSlowingTimings();

    struct Case
    {
        const char* name;
        juce::Range<double> source;
        juce::Range<double> target;
        double end;
    };

    // The first source covers positions 0 to 2. Its two bars are added to the target's start,
    // position 4, and position 6 lies at 16 s, although the source lasts just 4 s.
    const Case cases[] = {
        { "two fast bars onto two slow ones", { 0.0, 4.0 }, { 8.0, 20.0 }, 16.0 },
        { "clamped to the target", { 0.0, 4.0 }, { 8.0, 12.0 }, 12.0 },
        { "half a bar", { 2.0, 3.0 }, { 12.0, 24.0 }, 14.0 },
        { "outside the bars: the length in seconds", { 30.0, 33.0 }, { 8.0, 20.0 }, 11.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (BarPositions::mapSpanEndByBars (timings, c.source, c.target), c.end, 1.0e-9);
    }

    EXPECT_NEAR (BarPositions::mapSpanEndByBars (BeatTimings(), { 0.0, 4.0 }, { 8.0, 20.0 }), 12.0, 1.0e-9)
        << "without a grid";
}
