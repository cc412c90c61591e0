/*
 * Checks a grid made of a list of beat times, the beat index of each bar line and a metre for each
 * bar, with one last line that closes the grid. The first tests pin down what the two create
 * functions accept. The next ones look up bars, beats and snap steps by time, and the rest derive
 * new grids and compare their lines and beats with the source. Refusal is reported as a null
 * pointer, so a derived grid is asserted before it is read.
 */
#include "models/ExactBeatGrid.h"
#include "support/BeatGridFixtures.h"

#include <cmath>
#include <limits>

using lyrevale::test::makeGrid;
using lyrevale::test::makeRegularGrid;

namespace
{
// The closing line is included, so a grid of n bars gives n + 1 times: two bars starting at 1 s
// give 1, 3 and 5.
std::vector<double> barLineTimes (const ExactBeatGrid& grid)
{
    std::vector<double> times;

    for (size_t i = 0; i < grid.getNumBarLines(); ++i)
        times.push_back (grid.getBarLineTime (i));

    return times;
}

// Beats every half second: old beat i lies at i / 2 s, which keeps expected times readable.
ExactBeatGrid::Ptr halfSecondGrid (int padBeats, int numBars)
{
    // The first bar line lies padBeats beats into the list, which puts beat 0 at 0 s, and as many
    // beats follow the closing line. With padBeats 2 and numBars 2, beats run from 0 to 6 s and
    // the lines sit on beats 2, 6 and 10.
    return makeRegularGrid (padBeats * 0.5, 0.5, 4, numBars, padBeats);
}
} // namespace

TEST (ExactBeatTimes, CreateAcceptsOnlyFiniteStrictlyIncreasingTimesAndARangeInside)
{
    // A NaN compares false with everything, so a check that only looks for a decreasing pair would
    // let it through. It therefore needs its own case.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        std::vector<double> times;
        size_t first, end;
        bool valid;
    };

    // The range is half-open: end may equal the number of times, and first equal to end is a valid
    // empty range. Negative times are allowed; an empty list is not, even with the range 0 to 0.
    const Case cases[] = {
        { "valid, starting below zero", { -1.0, 0.0, 0.5 }, 0, 3, true },
        { "empty range inside", { 1.0, 2.0 }, 1, 1, true },
        { "no times", {}, 0, 0, false },
        { "equal neighbours", { 1.0, 1.0, 2.0 }, 0, 3, false },
        { "decreasing", { 1.0, 0.5 }, 0, 2, false },
        { "not a number", { 0.0, nan, 2.0 }, 0, 3, false },
        { "infinite", { 0.0, inf }, 0, 2, false },
        { "first after end", { 0.0, 1.0, 2.0 }, 2, 1, false },
        { "end past the times", { 0.0, 1.0 }, 0, 3, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExactBeatTimes::create (c.times, c.first, c.end) != nullptr, c.valid) << c.name;
}

TEST (ExactBeatGrid, CreateRefusesEveryInconsistentPart)
{
    std::vector<double> tenBeats;

    // Ten beats have the indices 0 to 9, so a bar line at index 10 is the first one that must be
    // refused.
    for (int i = 0; i < 10; ++i)
        tenBeats.push_back (i * 0.5);

    const auto times = ExactBeatTimes::create (tenBeats, 0, 10);

    struct Case
    {
        const char* name;
        std::vector<uint32_t> lines;
        std::vector<BarInfo> infos;
        bool valid;
    };

    const BarInfo fourFour { 4, 4, 0 };
    const Case cases[] = {
        { "two full bars", { 0, 4, 8 }, { fourFour, fourFour }, true },
        { "pickup of three beats", { 1, 4, 8 }, { { 4, 4, 1 }, fourFour }, true },
        { "a short last bar", { 0, 4, 6 }, { fourFour, fourFour }, true },
        { "a single bar line", { 0 }, {}, false },
        { "one metre too few", { 0, 4, 8 }, { fourFour }, false },
        { "index past the beats", { 0, 4, 10 }, { fourFour, fourFour }, false },
        { "indices not increasing", { 0, 4, 4 }, { fourFour, fourFour }, false },
        { "numerator 0", { 0, 4, 8 }, { { 0, 4, 0 }, fourFour }, false },
        { "beat unit 0", { 0, 4, 8 }, { { 4, 0, 0 }, fourFour }, false },
        { "offset not below the numerator", { 0, 4, 8 }, { { 4, 4, 4 }, fourFour }, false },
        { "more beats than the bar holds", { 0, 5, 8 }, { fourFour, fourFour }, false },
        { "pickup holding a full bar", { 0, 4, 8 }, { { 4, 4, 1 }, fourFour }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExactBeatGrid::create (times, c.lines, c.infos) != nullptr, c.valid) << c.name;

    EXPECT_EQ (ExactBeatGrid::create (nullptr, { 0, 4 }, { fourFour }), nullptr);
}

TEST (ExactBeatGrid, LookupsAtBeforeBetweenAndAfterGridPoints)
{
    // Bar lines at 0, 2 and 4 s (the last closing the grid), beats every half second.
    const auto grid = makeGrid ({ 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0 }, { 0, 4, 8 });
    ASSERT_NE (grid, nullptr);

    struct Case
    {
        double time;
        size_t bar, beat, nearestBar, nearestBeat;
    };

    // Times outside the grid clamp to its first or last line. From the closing line on, barIndexAt
    // returns 2, which equals the number of bars and so has no entry in barInfos. The tolerance
    // for landing on a line is small: 1.9996 s already counts as bar 1, while 1.99 s is still beat
    // 3 of bar 0.
    const Case cases[] = {
        { -1.0, 0, 0, 0, 0 },  { 0.0, 0, 0, 0, 0 },
        { 0.74, 0, 1, 0, 1 },  { 0.75, 0, 1, 0, 2 }, // half-way between beats: the later beat
        { 1.0, 0, 2, 1, 2 },                         // half-way between bar lines: the later line
        { 1.99, 0, 3, 1, 4 },  { 2.0, 1, 4, 1, 4 },
        { 1.9996, 1, 4, 1, 4 },                      // a fraction of a millisecond short of a line: on it
        { 4.0, 2, 8, 2, 8 },   { 5.0, 2, 8, 2, 8 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (grid->barIndexAt (c.time), c.bar) << c.time;
        EXPECT_EQ (grid->beatTimes->beatIndexAt (c.time), c.beat) << c.time;
        EXPECT_EQ (grid->nearestBarLine (c.time), c.nearestBar) << c.time;
        EXPECT_EQ (grid->beatTimes->nearestBeatIndex (c.time), c.nearestBeat) << c.time;
    }

    EXPECT_DOUBLE_EQ (grid->getBeatPeriod (1), 0.5);
    EXPECT_EQ (grid->getBeatPeriod (2), 0.0) << "the closing line has no beats";
}

// The second argument counts beats from the full bar's start, missing ones included. In the
// pickup, 2.5 less the offset 2 is half a beat past 9.0 s, hence 9.25. In bar 1, which starts at
// stored beat 2, 2.5 lies half-way between stored beats 4 and 5, hence 11.25.
TEST (ExactBeatGrid, TimeAtInterpolatesInsideTheBarAndClampsToIt)
{
    // A pickup bar whose first stored beat is beat 3 (offset 2), then a full bar from 10 s.
    auto beatTimes = ExactBeatTimes::create ({ 9.0, 9.5, 10.0, 10.5, 11.0, 11.5, 12.0 }, 0, 7);
    const auto pickup = ExactBeatGrid::create (beatTimes, { 0, 2, 6 }, { { 4, 4, 2 }, { 4, 4, 0 } });
    ASSERT_NE (pickup, nullptr);

    EXPECT_EQ (pickup->timeAt (0, 0.0), 9.0) << "below the missing beats: the bar's first present beat";
    EXPECT_EQ (pickup->timeAt (0, 2.0), 9.0);
    EXPECT_EQ (pickup->timeAt (0, 2.5), 9.25);
    EXPECT_EQ (pickup->timeAt (1, 2.5), 11.25);
    EXPECT_EQ (pickup->timeAt (1, 9.0), 12.0) << "beyond the bar: the next bar's first beat";
    EXPECT_EQ (pickup->timeAt (2, 0.0), 12.0) << "the closing line";
}

TEST (ExactBeatGrid, SnapWindowsStayInsideTheirBar)
{
    // A 3/4 bar from 0 to 1.5 s, then a 4/4 bar to 3.5 s.
    auto times = ExactBeatTimes::create ({ 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5 }, 0, 8);
    const auto grid = ExactBeatGrid::create (times, { 0, 3, 7 }, { { 3, 4, 0 }, { 4, 4, 0 } });
    ASSERT_NE (grid, nullptr);

    struct Case
    {
        double time, step, earlier, later;
        int64_t earlierStep;
    };

    // The step is measured in beats from the start of the bar, and earlierStep counts whole steps
    // from there. At 2.6 s the bar began at 1.5 s, so the time is 2.2 beats in: step 1, from beat
    // 2 at 2.5 s to beat 4 at 3.5 s. At 1.2 s the next half note would be beat 4 of a 3/4 bar, so
    // the window ends at the next bar line, 1.5 s.
    const Case cases[] = {
        { 0.2, 2.0, 0.0, 1.0, 0 },  // half notes in 3/4: beats 0-2 ...
        { 1.2, 2.0, 1.0, 1.5, 1 },  // ... and 2-3
        { 2.6, 2.0, 2.5, 3.5, 1 },  // half notes in 4/4
        { 0.6, 0.5, 0.5, 0.75, 2 }, // eighths
        { 3.5, 1.0, 3.5, 3.5, 0 },  // at the closing line
        { -1.0, 1.0, 0.0, 0.5, 0 }, // before the grid: its first step
    };

    for (const auto& c : cases)
    {
        const auto window = grid->getSnapWindow (c.time, c.step);
        EXPECT_DOUBLE_EQ (window.earlier, c.earlier) << c.time << " step " << c.step;
        EXPECT_DOUBLE_EQ (window.later, c.later) << c.time << " step " << c.step;
        EXPECT_EQ (window.earlierStep, c.earlierStep) << c.time << " step " << c.step;
    }
}

TEST (ExactBeatGrid, HalvingAndDoublingMoveBarLinesAlongTheOldBeats)
{
    // Bar lines at old beats 20, 24, 28 ... 44; old beat i lies at i / 2 s.
    const auto grid = halfSecondGrid (20, 6);
    ASSERT_NE (grid, nullptr);

    const auto halved = grid->doubleOrHalve (false);
    ASSERT_NE (halved, nullptr);
    // A new bar of four beats spans eight old ones, or 4 s. The first line falls at old beat 16,
    // ahead of the old first line at 20. The last bar, from 40 to 44, holds just two new beats yet
    // keeps a plain 4/4 metre.
    EXPECT_EQ (barLineTimes (*halved), (std::vector<double> { 8.0, 12.0, 16.0, 20.0, 22.0 }))
        << "old beats 16, 24, 32, 40, closing 44";

    for (size_t i = 0; i < halved->beatTimes->size(); ++i)
        ASSERT_EQ ((*halved->beatTimes)[i], (double) i) << "the new beats are the even old beats";

    for (const auto& info : halved->barInfos)
        EXPECT_EQ (info, (BarInfo { 4, 4, 0 }));

    const auto doubled = grid->doubleOrHalve (true);
    ASSERT_NE (doubled, nullptr);
    const auto lines = barLineTimes (*doubled);
    ASSERT_GE (lines.size(), 4u);
    // Four new beats of 0.25 s make a bar of 1 s, or two old beats, so lines come twice as often.
    EXPECT_EQ (std::vector<double> (lines.begin(), lines.begin() + 4), (std::vector<double> { 11.0, 12.0, 13.0, 14.0 }))
        << "old beats 22, 24, 26, 28: the first in the middle of bar 0";
    EXPECT_EQ (lines.back(), 22.0);

    for (size_t i = 0; i < doubled->beatTimes->size(); ++i)
        ASSERT_EQ ((*doubled->beatTimes)[i], i * 0.25) << "a midpoint between every two old beats";

    // The index has to be rescaled with the beat list: 10 s was old beat 20 and is beat 40 once
    // midpoints are added.
    EXPECT_EQ ((*doubled->beatTimes)[doubled->beatTimes->firstAnalysedIndex], 10.0)
        << "the analysed range keeps its times";
}

TEST (ExactBeatGrid, RelayoutKeepsTheBeatsOfUnchangedBarsAndSpreadsTheOthers)
{
    const auto grid = halfSecondGrid (4, 4); // bar lines at 2, 4, 6, 8, 10 s
    ASSERT_NE (grid, nullptr);

    const BarInfo fourFour { 4, 4, 0 };
    // The last three arguments are a time range and a tempo, and zeros leave them out. Going from
    // 4/4 to 4/8 changes the metre but not the number of beats, so no beat has to move.
    const auto same =
        grid->relayout ({ 2.0, 4.0, 6.0, 8.0, 10.0 }, { fourFour, fourFour, { 4, 8, 0 }, fourFour }, 0.0, 0.0, 0.0);
    ASSERT_NE (same, nullptr);
    EXPECT_EQ (same->beatTimes, grid->beatTimes) << "identical bar lines share the beat list";
    EXPECT_EQ (same->barInfos[2].beatUnit, 8u);

    // Bar 1 becomes 3/4 over the same span; a new bar line splits bar 2.
    const auto relaid = grid->relayout ({ 2.0, 4.0, 6.0, 7.0, 8.0, 10.0 },
                                        { fourFour, { 3, 4, 0 }, { 2, 4, 0 }, { 2, 4, 0 }, fourFour }, 0.0, 0.0, 0.0);
    ASSERT_NE (relaid, nullptr);
    const auto& t = relaid->getTimes();
    // Reading barFirstBeat at bar + 1 works for the last bar too, because the closing line has an
    // entry of its own.
    const auto beatsOf = [&] (size_t bar)
    { return std::vector<double> (t.begin() + relaid->barFirstBeat[bar], t.begin() + relaid->barFirstBeat[bar + 1]); };

    EXPECT_EQ (beatsOf (0), (std::vector<double> { 2.0, 2.5, 3.0, 3.5 }));
    EXPECT_EQ (beatsOf (1).size(), 3u);
    // Three beats over the 2 s from 4 to 6 s are 2/3 s apart. That has no exact binary value,
    // hence the tolerance.
    EXPECT_NEAR (beatsOf (1)[1], 4.0 + 2.0 / 3.0, 1e-12);
    EXPECT_EQ (beatsOf (2), (std::vector<double> { 6.0, 6.5 }));
    // The extra line at 7 s makes the old bar 3 the new bar 4, and its beats must come through
    // unchanged.
    EXPECT_EQ (beatsOf (4), (std::vector<double> { 8.0, 8.5, 9.0, 9.5 }));
    EXPECT_EQ (t.front(), 0.0) << "beats before the first bar line are kept";
    EXPECT_EQ (t.back(), 12.0) << "beats after the closing line are kept";

    // At a tempo inside a range, beats are placed at that tempo and cut at the bar's end.
    const auto atTempo =
        grid->relayout ({ 2.0, 4.0, 6.0, 8.0, 10.0 }, { fourFour, fourFour, fourFour, fourFour }, 4.0, 6.0, 160.0);
    ASSERT_NE (atTempo, nullptr);
    const auto& u = atTempo->getTimes();
    EXPECT_EQ (atTempo->barFirstBeat[2] - atTempo->barFirstBeat[1], 4u);
    // At 160 BPM a beat lasts 60 / 160 = 0.375 s. The four beats fall at 4, 4.375, 4.75 and 5.125
    // s, and the next bar line stays at 6 s.
    EXPECT_DOUBLE_EQ (u[atTempo->barFirstBeat[1] + 1], 4.375);
}

TEST (ExactBeatGrid, ShiftingAndMovingBarLinesStayInsideTheBeats)
{
    const auto grid = halfSecondGrid (2, 2); // beats 0 .. 6 s, bar lines at 1, 3, 5 s
    ASSERT_NE (grid, nullptr);

    // Shifting moves the lines by whole beats and leaves the beat list shared. The lines sit on
    // beats 2, 6 and 10 of 0 to 12, so -2 still reaches beat 0, while 3 would need beat 13.
    const auto shifted = grid->shiftBarLines (1);
    ASSERT_NE (shifted, nullptr);
    EXPECT_EQ (barLineTimes (*shifted), (std::vector<double> { 1.5, 3.5, 5.5 }));
    EXPECT_EQ (shifted->beatTimes, grid->beatTimes);
    EXPECT_NE (grid->shiftBarLines (-2), nullptr);
    EXPECT_EQ (grid->shiftBarLines (-3), nullptr) << "the first bar line would leave the beats";
    EXPECT_EQ (grid->shiftBarLines (3), nullptr) << "the closing line would leave the beats";

    // Moving bar line 1 by 0.4 s re-spaces the bars on either side of it.
    const auto moved = grid->moveBarLines (1, 1, 0.4);
    ASSERT_NE (moved, nullptr);
    EXPECT_EQ (barLineTimes (*moved), (std::vector<double> { 1.0, 3.4, 5.0 }));
    EXPECT_DOUBLE_EQ (moved->getTimes()[3], 1.6) << "bar 0 stretched from 1 s to 3.4 s";
    EXPECT_DOUBLE_EQ (moved->getTimes()[7], 3.8) << "bar 1 squeezed from 3.4 s to 5 s";

    EXPECT_EQ (grid->moveBarLines (1, 1, -2.0), nullptr) << "onto the previous bar line";
    EXPECT_EQ (grid->moveBarLines (1, 1, 2.5), nullptr) << "past the next bar line";
    // With every line in the span there is no neighbour to collide with, so even a move beyond the
    // old beats succeeds.
    EXPECT_NE (grid->moveBarLines (0, 2, 10.0), nullptr) << "the whole grid moves freely";
}

TEST (ExactBeatGrid, FittingToTheSongDropsOrAppendsBars)
{
    const auto grid = halfSecondGrid (0, 3); // bar lines at 0, 2, 4, 6 s; beats up to 6 s
    ASSERT_NE (grid, nullptr);

    // Bars are added until a line lies past the given time: 8 s falls short of 9, so the grid
    // closes at 10 s. The old beats end at index 12, which makes index 13 the first added one, at
    // 6.5 s.
    const auto longer = grid->fitBarsToTime (9.0, 1);
    ASSERT_NE (longer, nullptr);
    EXPECT_EQ (barLineTimes (*longer), (std::vector<double> { 0.0, 2.0, 4.0, 6.0, 8.0, 10.0 }));
    EXPECT_EQ (longer->getTimes().back(), 10.0) << "beats extended by the last bar's beat period";
    EXPECT_EQ (longer->getTimes()[13], 6.5);

    const auto shorter = grid->fitBarsToTime (2.5, 1);
    ASSERT_NE (shorter, nullptr);
    EXPECT_EQ (barLineTimes (*shorter), (std::vector<double> { 0.0, 2.0, 4.0 }));

    // A line at 2 s would already cover 0.5 s with one bar; the second argument, the minimum
    // number of bars, keeps the second.
    const auto kept = grid->fitBarsToTime (0.5, 2);
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getNumBars(), 2u) << "never fewer bars than asked for";

    // A huge time is finite and would pass a plain finiteness check, so the size has to be judged
    // before beats are made. NaN is refused as well.
    EXPECT_EQ (grid->fitBarsToTime (1.0e300, 1), nullptr) << "refused before allocating billions of beats";
    EXPECT_EQ (grid->fitBarsToTime (std::numeric_limits<double>::quiet_NaN(), 1), nullptr);
}
