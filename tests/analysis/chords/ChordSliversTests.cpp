// Chords the beat grid does not support are merged into a neighbour, on a chord list and on a
// chord track.
#include "analysis/chords/ChordSlivers.h"
#include "document/Identifiers.h"

#include <gtest/gtest.h>

namespace
{
/** Beats every half second from 0 to 16 s; bar lines every `beatsPerBar` beats from 0. */
struct Grid
{
    // Beats come out at 0, 0.5, ... 16.0, 33 in all, whatever the metre. The last bar line is the
    // last multiple of `beatsPerBar` up to 32, so with 4 it falls on the last beat at 16.0, but
    // with 3 it falls at 15.0 (k = 30) and two beats follow it. The count must not be zero, since
    // it divides k.
    explicit Grid (int beatsPerBar)
    {
        for (int k = 0; k <= 32; ++k)
        {
            beats.push_back (0.5 * k);
            if (k % beatsPerBar == 0)
                bars.push_back (0.5 * k);
        }
    }

    std::vector<double> beats, bars;
};

// Writes the spans as text such as "0-2 C; ", so that a failing comparison shows times and labels
// in readable form.
std::string describe (const std::vector<ChordSpan>& chords)
{
    std::string text;
    for (const auto& c : chords)
        text += juce::String (c.start).toStdString() + "-" + juce::String (c.end).toStdString() + " " + c.label + "; ";
    return text;
}
} // namespace

// Runs each list through `mergeChordSlivers` on a fresh grid and compares the whole result. At
// half a second per beat, half a bar is 1.0 s in 4/4, 0.75 s in 3/4 and 0.5 s in 2/4, and a chord
// of exactly half a bar is kept.
TEST (ChordSlivers, ChordsShorterThanHalfABarGoWhereTheChangeFallsOnTheBarLine)
{
    struct Case
    {
        const char* what;
        int beatsPerBar;
        std::vector<ChordSpan> found, expected;
    };

    // The side a sliver joins follows from the bar line it touches. In the first case E:min lasts
    // 0.5 s and ends on the bar line at 2.0, so C grows to 2.0 and the change to G stays on the
    // line. In the second it starts on that line, so G is drawn back to 2.0. The neighbour keeps
    // its label, and where both neighbours carry the same label all three become one span.
    const std::vector<Case> cases {
        { "a beat of another chord before the bar line joins the chord before it", 4,
          { { 0.0, 1.5, "C" }, { 1.5, 2.0, "E:min" }, { 2.0, 4.0, "G" } },
          { { 0.0, 2.0, "C" }, { 2.0, 4.0, "G" } } },
        { "a beat after the bar line joins the chord after it", 4,
          { { 0.0, 2.0, "C" }, { 2.0, 2.5, "E:min" }, { 2.5, 4.0, "G" } },
          { { 0.0, 2.0, "C" }, { 2.0, 4.0, "G" } } },
        { "a sliver between two chords of one label leaves one chord", 4,
          { { 0.0, 1.0, "C" }, { 1.0, 1.5, "A:min" }, { 1.5, 4.0, "C" } },
          { { 0.0, 4.0, "C" } } },
        { "a part of a beat is a sliver in any metre", 2,
          { { 0.0, 1.0, "C" }, { 1.0, 1.2, "F" }, { 1.2, 2.0, "G" } },
          { { 0.0, 1.0, "C" }, { 1.0, 2.0, "G" } } },
        { "half bars of 4/4 are chords", 4,
          { { 0.0, 1.0, "C" }, { 1.0, 2.0, "F" }, { 2.0, 4.0, "G" } },
          { { 0.0, 1.0, "C" }, { 1.0, 2.0, "F" }, { 2.0, 4.0, "G" } } },
        { "one beat of 3/4 is less than half its bar", 3,
          { { 0.0, 1.5, "C" }, { 1.5, 2.5, "F" }, { 2.5, 3.0, "G" }, { 3.0, 4.5, "C" } },
          { { 0.0, 1.5, "C" }, { 1.5, 3.0, "F" }, { 3.0, 4.5, "C" } } },
        { "a beat of 2/4 is half its bar and stays", 2,
          { { 0.0, 1.0, "C" }, { 1.0, 1.5, "F" }, { 1.5, 2.0, "G" } },
          { { 0.0, 1.0, "C" }, { 1.0, 1.5, "F" }, { 1.5, 2.0, "G" } } },
        { "a sliver at the start joins the chord after it", 4,
          { { 0.0, 0.5, "D" }, { 0.5, 4.0, "G" } },
          { { 0.0, 4.0, "G" } } },
        { "a single chord stays whatever its length", 4, { { 0.0, 0.5, "D" } }, { { 0.0, 0.5, "D" } } },
    };

    for (const auto& c : cases)
    {
        const Grid grid (c.beatsPerBar);
        const auto merged = mergeChordSlivers (c.found, grid.beats, grid.bars);
        // The times can be compared exactly because every expected boundary is one already present
        // in the input list, and multiples of 0.5 have no rounding error.
        EXPECT_EQ (merged, c.expected) << c.what << ": " << describe (merged);
    }

    // One beat and one bar line give no interval to measure a beat or a bar by. On the full 4/4
    // grid E:min, at 0.5 s, would be shorter than half a bar.
    const std::vector<ChordSpan> found { { 0.0, 1.5, "C" }, { 1.5, 2.0, "E:min" } };
    EXPECT_EQ (mergeChordSlivers (found, { 0.0 }, { 0.0 }), found) << "without a grid nothing is merged";
}

TEST (ChordSlivers, ChordsOutsideTheBarLinesAreMeasuredByTheNearestBar)
{
    // Half a bar of 3/4 is a chord before the first bar line and after the last one as well.
    Grid waltz (3);
    // The spans below are placed around this line, so the test stops here if the grid ends its
    // bars elsewhere. C and G each last 0.75 s after it, exactly half of the last full bar, 13.5
    // to 15.0.
    ASSERT_EQ (waltz.bars.back(), 15.0);
    const std::vector<ChordSpan> ending { { 13.5, 15.0, "F" }, { 15.0, 15.75, "C" }, { 15.75, 16.5, "G" } };
    EXPECT_EQ (describe (mergeChordSlivers (ending, waltz.beats, waltz.bars)), describe (ending));

    // With the line at 0 gone, the first bar line is at 1.5 while the beats still begin at 0. C
    // and G then lie before every bar line and are measured by the bar from 1.5 to 3.0.
    waltz.bars.erase (waltz.bars.begin());
    const std::vector<ChordSpan> pickup { { 0.0, 0.75, "C" }, { 0.75, 1.5, "G" }, { 1.5, 3.0, "F" } };
    EXPECT_EQ (describe (mergeChordSlivers (pickup, waltz.beats, waltz.bars)), describe (pickup));
}

// Two slivers fall on either side of one chord: E:min starts on the bar line at 2.0 and D ends on
// the one at 4.0. Both join G, whose marker goes from 2.5-3.5 to 2.0-4.0.
TEST (ChordSlivers, OnATrackTheMergedMarkersGoAndTheOthersTakeTheirSpans)
{
    juce::ValueTree track (IDs::Chords);
    const std::vector<ChordSpan> chords { { 0.0, 2.0, "C" }, { 2.0, 2.5, "E:min" }, { 2.5, 3.5, "G" },
                                          { 3.5, 4.0, "D" }, { 4.0, 6.0, "C" } };
    // Times are stored as text here, so the merge has to read them as numbers. The markers are
    // added without the undo manager, which keeps the setup out of the undo history.
    for (const auto& c : chords)
        track.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, juce::String (c.start) },
                                                           { IDs::endTime, juce::String (c.end) },
                                                           { IDs::markerText, juce::String (c.label) } }),
                           nullptr);

    juce::UndoManager undo;
    const Grid grid (4);
    // The return value is the number of markers that went: five chords, two merged, three left.
    EXPECT_EQ (mergeChordSliversInTrack (track, grid.beats, grid.bars, &undo), 2);

    ASSERT_EQ (track.getNumChildren(), 3);
    const std::vector<std::tuple<double, double, juce::String>> expected { { 0.0, 2.0, "C" }, { 2.0, 4.0, "G" },
                                                                           { 4.0, 6.0, "C" } };
    for (int i = 0; i < 3; ++i)
    {
        const auto marker = track.getChild (i);
        EXPECT_DOUBLE_EQ ((double) marker[IDs::startTime], std::get<0> (expected[(size_t) i])) << i;
        EXPECT_DOUBLE_EQ ((double) marker[IDs::endTime], std::get<1> (expected[(size_t) i])) << i;
        EXPECT_EQ (marker[IDs::markerText].toString(), std::get<2> (expected[(size_t) i])) << i;
    }

    // The test never begins a transaction itself, so removals and changed times must all sit in
    // the one step that this call reverts.
    undo.undo();
    EXPECT_EQ (track.getNumChildren(), 5) << "one undo step brings every marker back";
}

TEST (ChordSlivers, OverlappingMarkersLeaveOneMarkerForEveryMergedChord)
{
    // Chords aligned to the beats keep their old ends: the first marker here reaches over the next
    // two, which once made it take their places, and the chords after it wrote past the end of the
    // marker list. A chord ends where the next one starts.
    juce::ValueTree track (IDs::Chords);
    // C claims to end at 6.0 but counts as ending at 2.0, where G starts. D lasts 0.25 s, half a
    // beat, and starts on the bar line at 4.0, so it joins F, which then starts at 4.0.
    const std::vector<ChordSpan> chords { { 0.0, 6.0, "C" }, { 2.0, 4.0, "G" }, { 4.0, 4.25, "D" }, { 4.25, 8.0, "F" } };
    for (const auto& c : chords)
        track.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, juce::String (c.start) },
                                                           { IDs::endTime, juce::String (c.end) },
                                                           { IDs::markerText, juce::String (c.label) } }),
                           nullptr);

    const Grid grid (4);
    // Passing no undo manager is allowed; the track is still changed. Only D goes, hence 1.
    EXPECT_EQ (mergeChordSliversInTrack (track, grid.beats, grid.bars, nullptr), 1);

    // The first marker's end must be rewritten from 6.0 to 2.0 although C took part in no merge.
    const std::vector<std::tuple<double, double, juce::String>> expected { { 0.0, 2.0, "C" }, { 2.0, 4.0, "G" },
                                                                           { 4.0, 8.0, "F" } };
    ASSERT_EQ (track.getNumChildren(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto marker = track.getChild (i);
        EXPECT_DOUBLE_EQ ((double) marker[IDs::startTime], std::get<0> (expected[(size_t) i])) << i;
        EXPECT_DOUBLE_EQ ((double) marker[IDs::endTime], std::get<1> (expected[(size_t) i])) << i;
        EXPECT_EQ (marker[IDs::markerText].toString(), std::get<2> (expected[(size_t) i])) << i;
    }
}
