/*
 * Checks how the timeline rulers choose their label step and where they place labels, lines and
 * ticks. The first tests call the scale functions with plain numbers, since the layouts depend on
 * those steps. The later ones lay out whole rulers for a visible start, length and width, and
 * compare texts and pixel positions for time, seconds, exact-grid and bar-list rulers. A first
 * mark may lie left of the view, so that the label of a partly visible step is still there.
 */
#include "ui/workspace/BarRulerLayout.h"

#include "TimelineRig.h"

#include <gtest/gtest.h>

using lyrevale::test::makeRegularGrid;

TEST (BarRulerScales, TimeAndSecondsRulerStepsKeepLabelsFortyPixelsApart)
{
    struct Case
    {
        double length, width, minutesStep, secondsStep;
    };

    // A label wants 40 px, a fortieth of the width: 1000 px hold 25 labels.
    const Case cases[] = {
        { 2.0, 1000.0, 1.0, 1.0 },      // zoomed in: never below one second
        { 10.0, 1000.0, 1.0, 1.0 },     // 0.4 s per label
        { 25.0, 1000.0, 1.0, 1.0 },     // exactly one second per label
        { 25.5, 1000.0, 10.0, 2.0 },    // just over
        { 50.0, 1000.0, 10.0, 2.0 },    // two seconds per label
        { 100.0, 1000.0, 10.0, 4.0 },   // four
        { 600.0, 1000.0, 100.0, 32.0 }, // a ten-minute song: 24 s per label
        { 600.0, 250.0, 100.0, 128.0 }   // in a narrow window: 96 s per label
    };

    for (const auto& c : cases)
    {
        // The least step is length x 40 / width seconds, rounded up to a power of ten for the time
        // ruler and to a power of two for the seconds ruler. For 600 s on 1000 px that is 24 s,
        // giving 100 and 32.
        EXPECT_DOUBLE_EQ (BarRulerLayout::getTimeRulerStep (c.length, c.width), c.minutesStep) << c.length << " s";
        EXPECT_DOUBLE_EQ (BarRulerLayout::getSecondsRulerStep (c.length, c.width), c.secondsStep) << c.length << " s";
    }

    EXPECT_EQ (BarRulerLayout::getTimeRulerStep (10.0, 0.0), 0.0) << "nothing to draw on";
    EXPECT_EQ (BarRulerLayout::getTimeRulerStep (0.0, 1000.0), 0.0) << "nothing shown";
}

TEST (BarRulerScales, MinutesAndSecondsLabels)
{
    // Fractions of a second are cut off, so 59.99 stays 0:59. Minutes do not roll over into hours:
    // 3725.5 s is 62 x 60 + 5.5 and reads 62:05.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0:00" }, { 5.0, "0:05" },  { 59.99, "0:59" },   { 60.0, "1:00" },
        { 70.0, "1:10" }, { 754.0, "12:34" }, { 3600.0, "60:00" }, { 3725.5, "62:05" },
    };

    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (BarRulerLayout::formatMinutesSeconds (seconds), juce::String (text)) << seconds;
}

TEST (BarRulerScales, BarListLabelStepIsAPowerOfTwoKeepingThirtyPixels)
{
    // The step doubles until step x pixels reaches 30: at 14.9 px two bars give 29.8, just too
    // little, so the step is 4. At exactly 15 px two are enough.
    const std::pair<double, int> cases[] = {
        { 200.0, 1 }, { 30.0, 1 }, { 29.9, 2 }, { 15.0, 2 }, { 14.9, 4 }, { 7.5, 4 }, { 1.0, 32 }, { 0.1, 512 },
    };

    for (const auto& [pixels, step] : cases)
        EXPECT_EQ (BarRulerLayout::getBarListLabelStep (pixels), step) << pixels << " px per bar";

    // No doubling of zero pixels ever reaches 30, so this width needs an answer of its own.
    EXPECT_EQ (BarRulerLayout::getBarListLabelStep (0.0), 1);
}

TEST (BarRulerScales, ASelectionBecomesTheLoopFromThirtyPixelsAndOverOneHundredthOfASecond)
{
    struct Case
    {
        int pixels;
        double seconds;
        bool loop;
    };

    // Both conditions must hold, and their limits differ: 30 px is already enough, while exactly
    // 0.01 s is not.
    const Case cases[] = {
        { 30, 0.5, true }, { 29, 0.5, false }, { 0, 0.0, false }, { 500, 0.01, false }, { 500, 0.0101, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BarRulerLayout::isSelectionLongEnoughForLoop (c.pixels, c.seconds), c.loop)
            << c.pixels << " px, " << c.seconds << " s";
}

TEST (BarRulerScales, TimeRulerLabelsEveryStepFromTheFirstOneAtOrBeforeTheVisibleStart)
{
    // 100 s on 1000 px from 35 s: labels every 10 s, the first at 30 s half a step off screen.
    const TimelineMapping mapping { 35.0, 100.0, 1000.0 };
    const auto marks = BarRulerLayout::layoutTimeRuler (mapping, 40, 21);

    // The labels run from 30 s to 130 s in steps of 10, the last one before the view ends at 135
    // s. At 10 px per second the first lies at (30 - 35) x 10 = -50 px.
    ASSERT_EQ (marks.labels.size(), 11u);
    EXPECT_EQ (marks.labels.front().text, "0:30");
    EXPECT_EQ (marks.labels[1].text, "0:40");
    EXPECT_EQ (marks.labels.back().text, "2:10");
    EXPECT_FLOAT_EQ (marks.barLines.front().getX(), -50.0f);
    EXPECT_FLOAT_EQ (marks.barLines[1].getX(), 50.0f);
    // The text box starts 3 px to the right of its line at 50 px.
    EXPECT_FLOAT_EQ (marks.labels[1].box.getX(), 53.0f);
    EXPECT_FLOAT_EQ (marks.barLines[1].getY(), 23.0f) << "lines start 2 px below the split line";
    EXPECT_FLOAT_EQ (marks.barLines[1].getBottom(), 40.0f);

    const auto seconds = BarRulerLayout::layoutSecondsRuler (mapping, 40, 21);
    ASSERT_FALSE (seconds.labels.empty());
    EXPECT_EQ (seconds.labels.front().text, "32") << "every 4 s from 32 s";
    // Lines of the seconds ruler stop 2 px above the bottom of the 40 px ruler, whereas those of
    // the time ruler reach it.
    EXPECT_FLOAT_EQ (seconds.barLines.front().getBottom(), 38.0f);
}

TEST (BarRulerScales, BarRulerNumbersBarsAndTicksBeatsOnlyWhenEveryBarIsNumbered)
{
    // 2 s bars of four beats from 0 s.
    const auto grid = makeRegularGrid (0.0, 0.5, 4, 300);

    // The last two arguments are the first and last dragged bar; -1 for both means that none is
    // being dragged.
    const auto close = BarRulerLayout::layoutExactBars (*grid, { 0.0, 10.0, 1000.0 }, 40, 21, -1, -1);
    ASSERT_EQ (close.labels.size(), 5u);
    EXPECT_EQ (close.labels.front().text, "0");
    EXPECT_EQ (close.labels[1].text, "1");
    EXPECT_FLOAT_EQ (close.barLines[1].getX(), 200.0f);
    EXPECT_EQ (close.beatTicks.size(), 15u) << "three ticks inside each of five bars";
    EXPECT_FLOAT_EQ (close.beatTicks.front().getX(), 50.0f);
    EXPECT_EQ (close.labelStep, 1);

    const auto far = BarRulerLayout::layoutExactBars (*grid, { 0.0, 100.0, 1000.0 }, 40, 21, -1, -1);
    // A bar is 20 px wide here, less than the 30 px a label needs, so every second bar is
    // numbered.
    EXPECT_EQ (far.labelStep, 2);
    EXPECT_EQ (far.labels.front().text, "1") << "bar 0 is numbered only at step 1";
    EXPECT_EQ (far.labels[1].text, "3");
    EXPECT_TRUE (far.beatTicks.empty());

    const auto highlighted = BarRulerLayout::layoutExactBars (*grid, { 0.0, 10.0, 1000.0 }, 40, 21, 2, 3);
    // Bar 1 lies just outside the dragged range and keeps the normal width; bars 2 and 3 show that
    // both ends of the range are included.
    EXPECT_FLOAT_EQ (highlighted.barLines[1].getWidth(), 1.0f);
    EXPECT_FLOAT_EQ (highlighted.barLines[2].getWidth(), 2.0f) << "dragged bars are drawn bold";
    EXPECT_FLOAT_EQ (highlighted.barLines[3].getWidth(), 2.0f);
}

TEST (BarRulerScales, BarListRulerNumbersEveryStepFromABarOneMoreThanAMultiple)
{
    lyrevale::test::TimelineRig rig;
    std::vector<double> times;

    for (int bar = 0; bar <= 100; ++bar)
        times.push_back (bar * 2.0);

    rig.loadBarList (times, 199.0);
    const auto timings = rig.models.beats.getBeatTimings();

    const auto close =
        BarRulerLayout::layoutBarList (*timings, rig.models.beats, { 0.0, 10.0, 1000.0 }, 40, 21, -1, -1);
    EXPECT_EQ (close.labelStep, 1);
    ASSERT_GE (close.labels.size(), 5u);
    EXPECT_EQ (close.labels[1].text, "1");
    // Each four-beat bar adds three ticks, so the total is a multiple of three however many bars
    // the layout takes in at the edges.
    EXPECT_EQ (close.beatTicks.size() % 3, 0u);
    EXPECT_FALSE (close.beatTicks.empty());

    // 100 s on 1000 px: 20 px per bar, every second bar from bar 11 (scrolled to 24 s).
    const auto far =
        BarRulerLayout::layoutBarList (*timings, rig.models.beats, { 24.0, 100.0, 1000.0 }, 40, 21, -1, -1);
    EXPECT_EQ (far.labelStep, 2);
    // The view starts at 24 s, on bar 12. With a step of 2 the numbered bars are the odd ones, so
    // the first at or before the start is bar 11, at 22 s.
    EXPECT_EQ (far.firstLabelledBar, 11);
    EXPECT_EQ (far.labels.front().text, "11");
    EXPECT_EQ (far.labels[1].text, "13");
    EXPECT_TRUE (far.beatTicks.empty());
}
