#include "analysis/sections/VrdnSegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
/** Beat chroma of a song built from two kinds of section: A is a loop of four chords of two beats
    each, B a loop of three chords of four beats, so each kind repeats in its own way. Every beat is
    the chord's three pitch classes over a small seeded noise floor; beats are half a second apart.
*/
Chromagram makeSongChroma (const std::string& form, int beatsPerSection, unsigned seed = 7)
{
    const int aChords[4][3] = { { 0, 4, 7 }, { 7, 11, 2 }, { 9, 0, 4 }, { 5, 9, 0 } };
    const int bChords[3][3] = { { 2, 5, 9 }, { 4, 8, 11 }, { 10, 2, 5 } };

    Chromagram chroma;
    const auto n = (int) form.size() * beatsPerSection;
    chroma.values.resize (n, 12);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (0.0f, 0.05f);

    for (int beat = 0; beat < n; ++beat)
    {
        const auto kind = form[(size_t) (beat / beatsPerSection)];
        const auto inSection = beat % beatsPerSection;
        const auto* chord = kind == 'A' ? aChords[(inSection / 2) % 4] : bChords[(inSection / 4) % 3];
        for (int c = 0; c < 12; ++c)
            chroma.values.at (beat, c) = noise (random);
        for (int t = 0; t < 3; ++t)
            chroma.values.at (beat, chord[t]) += 1.0f;
        chroma.frameTimes.push_back (0.5 * beat);
    }
    return chroma;
}

/** Segments an ABAB song and checks its boundaries and names. */
void checkAbabSong (int sectionBeats, unsigned seed)
{
    const auto chroma = makeSongChroma ("ABAB", sectionBeats, seed);
    const auto songLength = 0.5 * 4 * sectionBeats + 0.25;

    std::vector<int> reported;
    VrdnSegment segment;
    segment.segmentSong (chroma, songLength, [&reported] (int percent) {
        reported.push_back (percent);
        return false;
    });

    EXPECT_EQ (reported, (std::vector<int> { 10, 20, 30, 40, 70, 80, 90 }));
    // Every change of section is found; a long section may be cut once more inside.
    ASSERT_GE (segment.boundaries.size(), 5u);
    ASSERT_EQ (segment.names.size(), segment.boundaries.size() - 1);
    EXPECT_EQ (segment.boundaries.front(), 0);
    EXPECT_EQ (segment.boundaries.back(), 4 * sectionBeats - 1);
    for (int change = sectionBeats; change < 4 * sectionBeats; change += sectionBeats)
        EXPECT_TRUE (std::any_of (segment.boundaries.begin(), segment.boundaries.end(),
                                  [change] (int b) { return std::abs (b - change) <= 3; }))
            << "no boundary near beat " << change;

    // The repeat of the verse and chorus is named as the first time round, and no name is given to
    // both kinds of section.
    const auto nameAt = [&segment] (int beat) {
        for (size_t i = 0; i + 1 < segment.boundaries.size(); ++i)
            if (beat < segment.boundaries[i + 1])
                return segment.names[i];
        return segment.names.back();
    };
    std::set<std::string> verseNames, chorusNames;
    for (size_t i = 0; i < segment.names.size(); ++i)
    {
        const auto middle = (segment.boundaries[i] + segment.boundaries[i + 1]) / 2;
        const auto isA = (middle / sectionBeats) % 2 == 0;
        (isA ? verseNames : chorusNames).insert (segment.names[i]);
        if (middle < 2 * sectionBeats)
        {
            EXPECT_EQ (segment.names[i], nameAt (middle + 2 * sectionBeats)) << "section from beat " << segment.boundaries[i];
        }
    }
    for (const auto& name : verseNames)
        EXPECT_EQ (chorusNames.count (name), 0u) << name;
    EXPECT_EQ (segment.names.front(), "Verse");
    EXPECT_EQ (chorusNames.count ("Chorus"), 1u);

    ASSERT_EQ (segment.boundaryTimes.size(), segment.boundaries.size());
    EXPECT_EQ (segment.boundaryTimes.front(), 0.0f);
    EXPECT_EQ (segment.boundaryTimes.back(), (float) songLength);
    // Inner boundaries are reported one frame after the novelty peak (embedding 3).
    EXPECT_EQ (segment.boundaryTimes[1], (float) chroma.frameTimes[(size_t) segment.boundaries[1] + 1]);
}
} // namespace

TEST (VrdnSegment, NamesTheSectionsOfAnAbabSong)
{
    constexpr int sectionBeats = 64;
    for (const auto seed : { 7u, 21u, 1234u, 99u, 5u })
    {
        SCOPED_TRACE (testing::Message() << "noise seed " << seed);
        checkAbabSong (sectionBeats, seed);
    }
}

TEST (VrdnSegment, ShortSongsAndStopsGiveNoSections)
{
    VrdnSegment tooShort;
    tooShort.segmentSong (makeSongChroma ("A", 14), 7.0, {});
    EXPECT_TRUE (tooShort.names.empty());
    EXPECT_TRUE (tooShort.boundaries.empty());

    for (const auto stopAt : { 10, 20, 30, 40, 70, 80, 90 })
    {
        VrdnSegment stopped;
        stopped.segmentSong (makeSongChroma ("ABAB", 32), 64.0, [stopAt] (int percent) { return percent == stopAt; });
        EXPECT_TRUE (stopped.names.empty()) << stopAt;
        EXPECT_TRUE (stopped.boundaryTimes.empty()) << stopAt;
    }

    // Just long enough: the song's first and last frames bound named sections.
    VrdnSegment minimal;
    minimal.segmentSong (makeSongChroma ("A", 15), 7.5, {});
    ASSERT_GE (minimal.boundaries.size(), 2u);
    EXPECT_EQ (minimal.boundaries.front(), 0);
    EXPECT_EQ (minimal.boundaries.back(), 14);
    EXPECT_EQ (minimal.names.size(), minimal.boundaries.size() - 1);
}

TEST (VrdnSegment, PeakPickingNeedsStrictMaximaThatLeadTheirWindow)
{
    struct Case
    {
        const char* what;
        std::vector<float> curve;
        int window;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        { "one peak", { 0, 1, 3, 1, 0, 0 }, 4, { 0, 2, 5 } },
        { "a plateau of two equal maxima is no peak", { 0, 1, 3, 3, 1, 0 }, 4, { 0, 5 } },
        { "a smaller peak inside a larger one's window", { 0, 2, 0, 3, 0, 0, 0 }, 6, { 0, 3, 6 } },
        { "the window lies around the peak", { 0, 2, 0, 3, 0, 0, 0 }, 4, { 0, 1, 3, 6 } },
        { "peaks further apart than the window", { 0, 2, 0, 0, 0, 3, 0, 0 }, 4, { 0, 1, 5, 7 } },
        { "the ends are always boundaries", { 5, 0, 0, 5 }, 4, { 0, 3 } },
        { "a single value", { 1 }, 4, { 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pickPeaks (c.curve, c.window), c.expected) << c.what;

    // Novelty: squared column differences, scaled to 0..1, the last column 0.
    Block2d<float> matrix (2, 4);
    matrix.data = { 0, 1, 1, 3, 0, 0, 1, 1 };
    EXPECT_EQ (frameDifferenceCurve (matrix), (std::vector<float> { 0.25f, 0.25f, 1.0f, 0.0f }));
    Block2d<float> flat (3, 3);
    EXPECT_EQ (frameDifferenceCurve (flat), (std::vector<float> (3, 0.0f)));
}

TEST (VrdnSegment, GroupsAndBoundaryTimes)
{
    // Rows standardised by hand: 0 and 2 alike, 1 alone, 3 like 1.
    Block2d<float> similarity (4, 4);
    similarity.data = { 1.5f, -1.0f, 1.2f, -1.0f, //
                        -1.0f, 1.5f, -1.0f, 1.0f, //
                        1.2f, -1.0f, 1.5f, -1.0f, //
                        -1.0f, 1.0f, -1.0f, 1.5f };
    EXPECT_EQ (groupSimilarSegments (similarity), (std::vector<int32_t> { 0, 1, 0, 1 }));

    // A section never above half its own score keeps -1.
    Block2d<float> negative (2, 2);
    negative.data = { -1.0f, -1.0f, 1.0f, 1.0f };
    EXPECT_EQ (groupSimilarSegments (negative), (std::vector<int32_t> { -1, 1 }));

    VrdnSegment segment;
    segment.songLength = 99.0;
    segment.boundaries = { 0, 4, 9 };
    segment.computeBoundaryTimes ({ 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5 });
    EXPECT_EQ (segment.boundaryTimes, (std::vector<float> { 0.0f, 2.5f, 99.0f }));

    segment.setSegmentNames ({ 0, 1, 0, 1, 4 });
    EXPECT_EQ (segment.names.size(), 5u);
    EXPECT_EQ (segment.names[0], segment.names[2]);
    EXPECT_EQ (segment.names[4], "Outro");
}
