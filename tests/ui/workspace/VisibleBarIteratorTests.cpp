/*
 * Checks which bar lines VisibleBarIterator picks for a stretch of a beat grid. From the visible
 * times, the pixels per second and the view's width it derives a first index, a step between
 * labelled bars and an exclusive stop, and decides whether beats get ticks.
 */
#include "ui/workspace/VisibleBarIterator.h"

#include "support/BeatGridFixtures.h"

#include <gtest/gtest.h>

TEST (VisibleBarIterator, LabelsBarsAPowerOfTwoApartAndTicksBeatsOnlyWhenRoomy)
{
    // 300 bars of 2 s (beats 0.5 s apart) from 0 s: a ten-minute song.
    const auto grid = lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 300);

    struct Case
    {
        const char* what;
        double start, length, width;
        int first, step;
        bool ticks;
    };

    // Bar indices count from 0. Bars of 20 px take step 2 to stand 40 px apart; with 600 s on 1000
    // px a bar is 3.3 px and step 16 gives 53. Bar 50 begins at 100 s, but the step 2 series runs
    // over odd indices, so 49 comes first.
    const Case cases[] = {
        { "a bar is 200 px", 0.0, 10.0, 1000.0, 0, 1, true },
        { "a bar is 45 px, beats exactly 11.25 px", 0.0, 40.0, 900.0, 0, 1, true },
        { "beats just under 11.25 px", 0.0, 40.0, 899.0, 0, 1, false },
        { "a bar is 20 px", 0.0, 100.0, 1000.0, 1, 2, false },
        { "scrolled to bar 50", 100.0, 100.0, 1000.0, 49, 2, false },
        { "scrolled to bar 51", 102.0, 100.0, 1000.0, 51, 2, false },
        { "the whole song on 1000 px", 0.0, 600.0, 1000.0, 1, 16, false },
        { "the whole song on 100 px", 0.0, 600.0, 100.0, 1, 128, false },
    };

    for (const auto& c : cases)
    {
        const VisibleBarIterator bars (*grid, c.start, c.start + c.length, c.width / c.length, c.width);
        EXPECT_EQ (bars.getFirst(), c.first) << c.what;
        EXPECT_EQ (bars.getStep(), c.step) << c.what;
        EXPECT_EQ (bars.wantsBeatTicks(), c.ticks) << c.what;
        EXPECT_EQ (bars.getFirst() == 0 || (bars.getFirst() - 1) % bars.getStep() == 0, true) << c.what;
    }
}

TEST (VisibleBarIterator, StopsAfterTheLastVisibleBarLineAndDrawsNothingWithoutARange)
{
    const auto grid = lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 10);

    const VisibleBarIterator middle (*grid, 3.0, 9.0, 100.0, 600.0);
    EXPECT_EQ (middle.getFirst(), 1);
    EXPECT_EQ (middle.getStop(), 5) << "bar lines up to 8 s";
    EXPECT_EQ (middle.next (0), 1);
    EXPECT_EQ (middle.next (1), 2);

    const VisibleBarIterator pastTheEnd (*grid, 15.0, 40.0, 40.0, 1000.0);
    EXPECT_EQ (pastTheEnd.getStop(), 11) << "the closing line is the last";

    // An empty time span, a zero scale or a zero width yields a stop of 0, which leaves no index
    // to draw.
    for (const auto& [start, end, p, w] : { std::tuple { 5.0, 5.0, 100.0, 1000.0 }, { 5.0, 6.0, 0.0, 1000.0 },
                                            { 5.0, 6.0, 100.0, 0.0 } })
        EXPECT_EQ (VisibleBarIterator (*grid, start, end, p, w).getStop(), 0);
}
