/*
 * Checks how rows of cluster labels become timed segments, and how stacked levels of segments are
 * relabelled, merged, aligned and written out. The helpers build a level from literal triples and
 * reduce a result to its ids or starts, so that tests compare plain lists. Most tests call single
 * steps on hand-made levels, while the last runs writeLevels from a label block to merged levels
 * and text files. A level is read against the one before it, so the order within a list matters.
 */
#include "analysis/sections/SongSections_LSD.h"

#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using Segment = SongSections_LSD::Segment;
using Level = SongSections_LSD::Level;

/** A level from (start, end, id) triples; first beats count seconds as beats. */
Level levelOf (std::initializer_list<std::tuple<float, float, int>> parts)
{
    Level level;
    for (const auto& [start, end, id] : parts)
        level.push_back ({ start, end, std::to_string (id), id, (int) start });
    return level;
}

// Returns the ids in segment order and checks on the way that each label is still the decimal text
// of its id, so a step that renames one without the other fails here.
std::vector<int> idsOf (const Level& level)
{
    std::vector<int> ids;
    for (const auto& s : level)
    {
        EXPECT_EQ (s.label, std::to_string (s.id));
        ids.push_back (s.id);
    }
    return ids;
}

std::vector<float> startsOf (const Level& level)
{
    std::vector<float> starts;
    for (const auto& s : level)
        starts.push_back (s.start);
    return starts;
}
} // namespace

TEST (SectionLevels, SegmentsFromLabelRows)
{
    // The data runs row by row: row 0 is 0 0 1 1 0, row 1 is 3 throughout. Five columns need six
    // times, since the last one closes the final segment.
    Block2d<int32_t> labels (2, 5);
    labels.data = { 0, 0, 1, 1, 0, 3, 3, 3, 3, 3 };
    const std::vector<double> times { 0.0, 1.0, 2.0, 3.5, 4.0, 6.0 };

    // The leftover segment shows that the call replaces the vector's contents: appending would
    // give four segments, not three.
    std::vector<Segment> segments { Segment {} };
    segmentsFromLabels (0, labels, times, segments);
    ASSERT_EQ (segments.size(), 3u);
    EXPECT_EQ (idsOf (segments), (std::vector<int> { 0, 1, 0 }));
    EXPECT_EQ (startsOf (segments), (std::vector<float> { 0.0f, 2.0f, 4.0f }));
    EXPECT_EQ (segments[0].end, 2.0f);
    EXPECT_EQ (segments[2].end, 6.0f);
    EXPECT_EQ (segments[1].firstBeat, 2);

    segmentsFromLabels (1, labels, times, segments);
    ASSERT_EQ (segments.size(), 1u);
    EXPECT_EQ (segments[0].end, 6.0f);

    // The block has no row 5: the result is emptied and does not keep the previous call's segment.
    segmentsFromLabels (5, labels, times, segments);
    EXPECT_TRUE (segments.empty());
}

TEST (SectionLevels, LabelsFollowTheLevelBelow)
{
    // The current level splits the previous "1" in two: the larger part keeps "1", the new cluster
    // takes its own label; equal totals go to the larger current label text.
    const auto previous = levelOf ({ { 0, 10, 0 }, { 10, 30, 1 } });
    // Shared time decides: cluster 2 shares 10 s with the previous 0, cluster 0 shares 12 s with
    // the previous 1 and cluster 1 only 8 s, so the last loses the 1 and becomes 2.
    auto current = levelOf ({ { 0, 10, 2 }, { 10, 22, 0 }, { 22, 30, 1 } });
    SongSections_LSD::matchLabelsToPrevious (previous, current);
    EXPECT_EQ (idsOf (current), (std::vector<int> { 0, 1, 2 }));

    // Both halves share 10 s with label 4. As text "9" is greater than "10", so the first half
    // takes the 4.
    auto tied = levelOf ({ { 0, 10, 9 }, { 10, 20, 10 } });
    SongSections_LSD::matchLabelsToPrevious (levelOf ({ { 0, 20, 4 } }), tied);
    EXPECT_EQ (idsOf (tied), (std::vector<int> { 4, 10 }));

    const auto reindexed = SongSections_LSD::reindexLevels ({ previous, levelOf ({ { 0, 10, 1 }, { 10, 30, 0 } }) });
    EXPECT_EQ (idsOf (reindexed[1]), (std::vector<int> { 0, 1 }));
}

TEST (SectionLevels, ShortSegmentsMergeIntoTheirNeighbours)
{
    const auto lower = levelOf ({ { 0, 20, 0 }, { 20, 40, 1 } });
    struct Case
    {
        const char* name;
        Level level;
        std::vector<int> ids;
        std::vector<float> starts;
    };
    // In the lower-boundary case the segment from 17 to 19 s ends 1 s from the lower boundary at
    // 20 s but starts 3 s from it, so the end survives and the segment joins the one before. In
    // the last case 10 to 12 s goes first, leaving label 1 from 0 to 30 s, which then takes in 30
    // to 32 s.
    const Case cases[] {
        { "short first", levelOf ({ { 0, 2, 0 }, { 2, 40, 1 } }), { 1 }, { 0 } },
        { "short last", levelOf ({ { 0, 38, 1 }, { 38, 40, 0 } }), { 1 }, { 0 } },
        { "same on both sides", levelOf ({ { 0, 18, 0 }, { 18, 21, 2 }, { 21, 40, 0 } }), { 0 }, { 0 } },
        { "a lower boundary near its end", levelOf ({ { 0, 17, 2 }, { 17, 19, 0 }, { 19, 40, 1 } }), { 2, 1 }, { 0, 19 } },
        { "no short segment", levelOf ({ { 0, 20, 0 }, { 20, 40, 1 } }), { 0, 1 }, { 0, 20 } },
        { "one segment", levelOf ({ { 0, 1, 0 } }), { 0 }, { 0 } },
        { "two equal short segments, earlier first", levelOf ({ { 0, 10, 1 }, { 10, 12, 0 }, { 12, 30, 1 }, { 30, 32, 0 }, { 32, 40, 2 } }), { 1, 2 }, { 0, 32 } },
    };
    for (const auto& c : cases)
    {
        const auto merged = SongSections_LSD::mergeShortSegments ({ lower, c.level }, 5.0f, 2, false);
        EXPECT_EQ (idsOf (merged), c.ids) << c.name;
        EXPECT_EQ (startsOf (merged), c.starts) << c.name;
        EXPECT_EQ (merged.back().end, c.level.back().end) << c.name;
    }

    // The lower level matches it with the segment after it: the boundaries decide, and a lower
    // boundary at its start keeps the start; with no votes either way it joins the previous one.
    const auto short4 = levelOf ({ { 0, 10, 3 }, { 10, 12, 4 }, { 12, 40, 5 } });
    const auto startWins = SongSections_LSD::mergeShortSegments ({ levelOf ({ { 0, 10, 0 }, { 10, 40, 5 } }), short4 },
                                                                 5.0f, 2, false);
    EXPECT_EQ (idsOf (startWins), (std::vector<int> { 3, 5 }));
    EXPECT_EQ (startsOf (startWins), (std::vector<float> { 0.0f, 10.0f }));
    const auto tie = SongSections_LSD::mergeShortSegments ({ levelOf ({ { 0, 40, 7 } }), short4 }, 5.0f, 2, false);
    EXPECT_EQ (idsOf (tie), (std::vector<int> { 3, 5 }));
    EXPECT_EQ (startsOf (tie), (std::vector<float> { 0.0f, 12.0f }));

    // The trace lines and level numbers below 1.
    lyrevale::test::StandardStreamCapture capture;
    SongSections_LSD::mergeShortSegments ({ lower, levelOf ({ { 0, 2, 0 }, { 2, 40, 1 } }) }, 5.0f, 2, true);
    EXPECT_EQ (capture.getOutput(), "merging first (level: 2 minSegIndex: 0\nDone cleaning segments.\n");
    // Both 20 s segments are far below the 50 s minimum, yet level number 0 leaves them as they
    // are.
    EXPECT_EQ (idsOf (SongSections_LSD::mergeShortSegments ({ lower }, 50.0f, 0, false)), (std::vector<int> { 0, 1 }));
}

TEST (SectionLevels, StableBoundariesAndAlignment)
{
    // Starts by first beat: 12 in four levels, 17 in four (5 after 12, counted as high: it replaces
    // it), 30 in five; 40 only in two.
    SongSections_LSD::Levels levels (6);
    const auto segment = [] (float start, float end, int beat) { return Segment { start, end, "0", 0, beat }; };
    for (int l = 1; l < 6; ++l)
    {
        // Beat 41 occurs in levels 3 to 5, so it too falls short of four levels. All segments
        // share id 0, so the boundaries cannot come from label changes.
        auto& level = levels[(size_t) l];
        level.push_back (segment (0, 6, 0));
        level.push_back (l <= 4 ? segment (6, 8.5f, 12) : segment (6, 8.5f, 11));
        level.push_back (l <= 4 ? segment (8.5f, 15, 17) : segment (8.5f, 15, 16));
        level.push_back (segment (15, 20, 30));
        level.push_back (l <= 2 ? segment (20, 25, 40) : segment (20.5f, 25, 41));
        level.push_back (segment (25, 30, 50));
    }
    // The start at 16 s is only 1 s from the stable 15 s, as close as the start that does move
    // below, so it shows that level 0 is exempt.
    levels[0] = { segment (0, 15, 0), segment (16, 30, 30) };

    EXPECT_EQ (SongSections_LSD::findStableBoundaries (levels, 1, 4), (std::vector<float> { 0.0f, 8.5f, 15.0f, 25.0f }));

    // 7.5 s moves to 8.5 s; level 0 never moves; first and last segments never move.
    levels[3][2].start = 7.5f;
    levels[0][1].start = 16.0f;
    SongSections_LSD::alignToStableBoundaries (levels, 1, 4, 3);
    EXPECT_EQ (levels[3][2].start, 8.5f);
    EXPECT_EQ (levels[0][1].start, 16.0f);
    EXPECT_EQ (levels[5][0].start, 0.0f);
    // 20.5 s is 4.5 s from its nearest boundary (25 s): it stays.
    EXPECT_EQ (levels[5][4].start, 20.5f);
}

TEST (SectionLevels, WriteLevelsMergesAndWritesItsTexts)
{
    // Row 1 has label 2 from 10 to 15 s with label 0 on both sides. Those 5 s are below the 8 s
    // minimum, so the three segments become one from 0 to 20 s.
    Block2d<int32_t> labels (2, 8);
    labels.data = { 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 2, 0, 1, 1, 1, 1 };
    std::vector<double> times;
    for (int i = 0; i <= 8; ++i)
        times.push_back (i * 5.0);

    const lyrevale::test::TemporaryFolder folder;
    // Starts with one empty level, so a size of 2 afterwards means that the old content was
    // replaced.
    SongSections_LSD::Levels merged { {} };
    SongSections_LSD::writeLevels (labels, times, merged, { 1.0f, 8.0f }, folder.getFile().getFullPathName().toStdString());
    ASSERT_EQ (merged.size(), 2u);
    EXPECT_EQ (idsOf (merged[0]), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (idsOf (merged[1]), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (startsOf (merged[1]), (std::vector<float> { 0.0f, 20.0f }));

    // The number in the name is the row plus 2, so row 1 is level 3. This text keeps the four
    // segments from before merging.
    EXPECT_EQ ((folder / "orig_level3.sections").loadFileAsString(),
               "0.00000 10.00000 0\n10.00000 15.00000 2\n15.00000 20.00000 0\n20.00000 40.00000 1\n");
    for (const auto* name : { "orig_level2.sections", "reindex_level3.sections", "fused_level3.sections" })
        EXPECT_TRUE ((folder / name).existsAsFile()) << name;
}
