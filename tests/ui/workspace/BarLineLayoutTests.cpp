/*
 * Checks where vertical grid lines fall in a timeline view and which kind each one is. The fixture
 * loads a regular ten-minute grid, and a helper lays it out for a visible start, length and pixel
 * width; one test replaces the grid with a plain list of bar times. Lines are then sorted out by
 * their alpha, which tells bars, beats and finer divisions apart, and measured for spacing. The
 * expected numbers follow from pixels per second, with 12 px as the smallest gap for subdivisions.
 */
#include "ui/workspace/BarLineLayout.h"

#include "TimelineRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Line = BarLineLayout::Line;

/** A ten-minute song of 2 s bars (beats 0.5 s apart) from 0 s. */
struct BarLineLayoutTest : ::testing::Test
{
    BarLineLayoutTest() { rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 300), 600.0); }

    // Works on the grid loaded by the constructor. The pointer returned by getBeatTimings is a
    // temporary that lives until the end of the full expression, which covers the whole layout
    // call.
    std::vector<Line> exactLines (SnappingValue resolution, double start, double length, double width = 1000.0)
    {
        return BarLineLayout::layoutExactGrid (*rig.models.beats.getBeatTimings()->exactGrid, rig.models.beats,
                                               resolution, { start, length, width });
    }

    // Alpha serves as the kind of a line. Exact float comparison is enough because callers pass
    // the layout's own constants.
    static std::vector<float> positions (const std::vector<Line>& lines, float alpha)
    {
        std::vector<float> result;
        for (const auto& line : lines)
            if (line.alpha == alpha)
                result.push_back (line.x);
        return result;
    }

    // Takes a copy because it sorts by x, so the layout may deliver lines in any order. With fewer
    // than two lines the result stays 1.0e9, and a minimum-gap check then passes.
    static float smallestGap (std::vector<Line> lines)
    {
        std::sort (lines.begin(), lines.end(), [] (const Line& a, const Line& b) { return a.x < b.x; });
        auto gap = 1.0e9f;
        for (size_t i = 1; i < lines.size(); ++i)
            gap = std::min (gap, lines[i].x - lines[i - 1].x);
        return gap;
    }

    lyrevale::test::TimelineRig rig;
};
} // namespace

TEST_F (BarLineLayoutTest, ZoomedOutToEveryFourthBarOnlyTheNumberedBarsGetLines)
{
    // 200 s on 1000 px: 10 px per bar, the ruler numbers bars 1, 5, 9, ...
    const auto lines = exactLines (SnappingValue::Beat, 0.0, 200.0);
    // The loop below would pass without checking anything if the layout were empty.
    ASSERT_FALSE (lines.empty());

    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ (lines[i].alpha, BarLineLayout::barAlpha) << "no beat lines when bars are skipped";
        EXPECT_FLOAT_EQ (lines[i].x, (float) (1 + 4 * i) * 10.0f);
    }
}

TEST_F (BarLineLayoutTest, AHiddenGridDrawsBarLinesOnly)
{
    const auto resolution = BarLineLayout::getEffectiveResolution (SnappingValue::Sixteenth, SnappingValue::Beat, false);
    EXPECT_EQ (resolution, SnappingValue::Bar);

    const auto lines = exactLines (resolution, 0.0, 10.0);
    // At 100 px per second a bar is 200 px wide. The bar at 10 s would fall on x = 1000, the right
    // edge, and gets no line.
    EXPECT_EQ (positions (lines, BarLineLayout::barAlpha), (std::vector<float> { 0.0f, 200.0f, 400.0f, 600.0f, 800.0f }));
    EXPECT_EQ (lines.size(), 5u);

    EXPECT_EQ (BarLineLayout::getEffectiveResolution (SnappingValue::Auto, SnappingValue::Sixteenth, true),
               SnappingValue::Sixteenth)
        << "a lane's default stands in for Auto";
    EXPECT_EQ (BarLineLayout::getEffectiveResolution (SnappingValue::Eighth, SnappingValue::Beat, true),
               SnappingValue::Eighth);
}

TEST_F (BarLineLayoutTest, AResolutionFinerThanTheDisplayAllowsIsCoarsenedToTwelvePixels)
{
    struct Case
    {
        const char* what;
        SnappingValue resolution;
        double length;
        // Counts every line in a bar, the bar line and beats included; subBeatsPerBar counts only
        // the lines between beats. Triplet eighths give 4 x 3 = 12 lines, of which 8 are off the
        // beat.
        size_t linesPerBar;
        size_t subBeatsPerBar;
    };

    const Case cases[] = {
        // Beats 25 px apart: sixteenths (6.25 px) become eighths (12.5 px).
        { "sixteenths at 25 px a beat", SnappingValue::Sixteenth, 20.0, 8, 4 },
        { "eighths at 25 px a beat", SnappingValue::Eighth, 20.0, 8, 4 },
        { "beats at 25 px a beat", SnappingValue::Beat, 20.0, 4, 0 },
        // Beats 10 px apart: beats become half bars.
        { "beats at 10 px a beat", SnappingValue::Beat, 50.0, 2, 0 },
        { "triplet eighths at 50 px a beat", SnappingValue::EighthTriplet, 10.0, 12, 8 },
    };

    for (const auto& c : cases)
    {
        const auto lines = exactLines (c.resolution, 0.0, c.length);
        const auto bars = positions (lines, BarLineLayout::barAlpha).size();
        // Without a bar the products below would be zero and an empty layout would match them. For
        // the first case, 20 s hold ten bars and so 80 lines.
        ASSERT_GT (bars, 0u) << c.what;
        EXPECT_EQ (lines.size(), bars * c.linesPerBar) << c.what;
        EXPECT_EQ (positions (lines, BarLineLayout::subBeatAlpha).size(), bars * c.subBeatsPerBar) << c.what;
        EXPECT_GE (smallestGap (lines), 12.0f) << c.what;
    }
}

TEST_F (BarLineLayoutTest, ATenMinuteSongKeepsItsLinesTwelvePixelsApartAtEveryZoom)
{
    for (const auto length : { 600.0, 120.0, 30.0, 8.0, 2.0, 0.5 })
    {
        for (const auto resolution : { SnappingValue::Beat, SnappingValue::SixtyFourth, SnappingValue::HalfNote })
        {
            // Starting at 100 s, the 600 s view runs past the end of the song, so that case also
            // covers a partly empty view.
            const auto lines = exactLines (resolution, 100.0, length);
            // Lines at least 12 px apart on 1000 px number at most 1000 / 12 + 1, so 84.
            EXPECT_LE ((double) lines.size(), 1000.0 / 12.0 + 1.0) << length << " s";
            EXPECT_GE (smallestGap (lines), 12.0f) << length << " s";
        }
    }
}

TEST_F (BarLineLayoutTest, BarListLinesFollowTheRulersLabelsAndALaneWithoutRulerDrawsEveryBar)
{
    std::vector<double> times;
    for (int bar = 0; bar <= 60; ++bar)
        times.push_back (bar * 2.0);
    rig.loadBarList (times, 119.0);
    const auto timings = rig.models.beats.getBeatTimings();
    auto& beats = rig.models.beats;

    const auto everyBar = BarLineLayout::layoutBarList (*timings, beats, SnappingValue::Beat, true, { 0, 0 },
                                                        { 0.0, 20.0, 1000.0 });
    EXPECT_EQ (positions (everyBar, BarLineLayout::barAlpha).size(), 10u);
    EXPECT_EQ (everyBar.size(), 10u) << "no subdivisions without a ruler";

    const auto labelled = BarLineLayout::layoutBarList (*timings, beats, SnappingValue::Beat, true, { 1, 4 },
                                                        { 0.0, 100.0, 1000.0 });
    // Numbering starts at bar 1 with a step of 4. At 10 px per second bar 1 lies at 20 px, and
    // each further step adds 8 s or 80 px, up to bar 49 at 980.
    EXPECT_EQ (positions (labelled, BarLineLayout::barAlpha), (std::vector<float> { 20.0f, 100.0f, 180.0f, 260.0f,
                                                                                    340.0f, 420.0f, 500.0f, 580.0f,
                                                                                    660.0f, 740.0f, 820.0f, 900.0f,
                                                                                    980.0f }));

    // Every bar numbered: the bars get their beat lines, 25 px apart.
    const auto beatsShown = BarLineLayout::layoutBarList (*timings, beats, SnappingValue::Beat, true, { 0, 1 },
                                                          { 0.0, 20.0, 1000.0 });
    // Ten bars with three inner beats each; the first beat of a bar is drawn as the bar line and
    // is not counted here.
    EXPECT_EQ (positions (beatsShown, BarLineLayout::beatAlpha).size(), 30u);
    EXPECT_GE (smallestGap (beatsShown), 12.0f);

    // Each bar is numbered, as in the case above, yet the hidden grid leaves just the ten bar
    // lines.
    const auto hidden = BarLineLayout::layoutBarList (*timings, beats, SnappingValue::Bar, false, { 0, 1 },
                                                      { 0.0, 20.0, 1000.0 });
    EXPECT_EQ (hidden.size(), 10u);
}
