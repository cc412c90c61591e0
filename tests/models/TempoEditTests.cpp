/*
 * Exercises the tempo and bar line edits of a beat grid, on a grid with an exact beat period and
 * on a plain list of bar lines. A typical test loads a song, notes its bar line times, sends one
 * command through the beats model and reads the lines back, with markers and undo history where
 * they matter. Kept lines are mostly compared exactly, computed ones within a tolerance. Refused
 * edits must leave both grid and history untouched, so the history has to be empty before such an
 * edit or canUndo would answer for an earlier step. Several tests walk a table of cases and build
 * a new song for each one, so no case sees the grid of another.
 */
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "support/GridEditSong.h"

#include <cmath>
#include <functional>
#include <limits>

using lyrevale::test::getBarLineTimes;
using lyrevale::test::GridEditSong;
using lyrevale::test::makeRegularGrid;
using lyrevale::test::ScriptedUserDialogs;

namespace
{
// The tolerance of 1.0e-5 s suits bar lists, whose computed times are held to less precision here
// than the 1.0e-9 s asked of exact grids.
void expectBarLinesNear (const BeatsDataModel& beats, const std::vector<double>& expected, const char* what)
{
    const auto actual = getBarLineTimes (beats);
    // A fatal assertion leaves only this helper, not the calling test. It must come before the
    // loop, which would otherwise index past the end of a shorter list.
    ASSERT_EQ (actual.size(), expected.size()) << what;

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-5) << what << ", bar line " << i;
}

// 4/4 at 100 BPM: bar lines every 2.4 s from 0 s, twelve bars, song 28 s.
void loadHundredBpm (GridEditSong& s, bool exact)
{
    if (exact)
    {
        // Four beats of 0.6 s make a 2.4 s bar, and 60 / 0.6 gives 100 BPM. Twelve bars end at
        // 28.8 s, just past the 28 s song.
        s.models.loadExactGrid (makeRegularGrid (0.0, 0.6, 4, 12), 28.0, { { 0.0, 4, 4, 0, false } });
        return;
    }

    std::vector<double> lines;

    // Thirteen lines bound twelve bars. The last one, at 28.8 s, closes the bar that holds the
    // song end.
    for (int i = 0; i <= 12; ++i)
        lines.push_back (2.4 * i);

    s.models.loadBarList (lines, 28.0, { { 0.0, 4, 4, 0, false } });
}
} // namespace

// The dropped position only suggests a tempo. A 4/4 bar of a given span has 240 / span BPM, which
// is rounded to a whole number and kept within 30 to 250, and the line then lands where that tempo
// puts it rather than where it was dropped.
TEST (TempoEdits, AFixedTempoDragTakesTheWholeTempoOfTheDraggedBar)
{
    struct Case
    {
        double span; // seconds from bar line 3 to where bar line 4 is dropped
        float tempo;
    };

    // Traced: 240 / 2.0 is 120; 250.4 rounds to 250; 119.5 and 120.5 both go to 120. A span of 24
    // s would be 10 BPM and is raised to 30, while a span of zero has no finite tempo and ends at
    // 250.
    const Case cases[] = {
        { 2.0, 120.0f },           { 240.0 / 250.4, 250.0f }, { 240.0 / 119.5, 120.0f }, // halves go to the even tempo
        { 240.0 / 120.5, 120.0f }, { 24.0, 30.0f },           { 0.0, 250.0f },
    };

    for (const auto& c : cases)
    {
        GridEditSong s;
        loadHundredBpm (s, true);
        const auto original = getBarLineTimes (s.beats);
        const auto a = original[3];

        // The grid at this point is what cancelGridEdit brings back, so the edit has to begin
        // before the first move.
        s.beats.beginGridEdit();
        s.beats.moveBarLine (4, a + c.span);
        const auto lines = getBarLineTimes (s.beats);

        EXPECT_EQ (std::vector<double> (lines.begin(), lines.begin() + 4),
                   std::vector<double> (original.begin(), original.begin() + 4))
            << c.span << ": the bars before stay";
        EXPECT_DOUBLE_EQ (lines[4], a + 240.0 / c.tempo) << c.span;
        EXPECT_FLOAT_EQ (s.beats.getBpmAt (a + 0.1), c.tempo) << c.span;
        EXPECT_GT (lines.back(), 28.0) << c.span << ": the bars reach the song end";
        s.beats.cancelGridEdit();
        EXPECT_EQ (getBarLineTimes (s.beats), original);
    }
}

// Returning a dragged line to its starting place must give back the snapshot itself, not an equal
// grid computed anew. The handles are compared for that reason, since comparing line times could
// not tell the two apart.
TEST (TempoEdits, AFixedTempoDragBackAtItsStartShowsTheSnapshotAndStartsAfresh)
{
    GridEditSong s;
    loadHundredBpm (s, true);
    const auto snapshot = s.beats.getBeatTimings();
    const auto a = getBarLineTimes (s.beats)[3];

    s.beats.beginGridEdit();
    s.beats.moveBarLine (4, a + 2.0);
    // The time is read from the snapshot so that it is the stored value to the last bit. Adding
    // 2.4 to a could differ from it by a rounding error.
    s.beats.moveBarLine (4, snapshot->exactGrid->getBarLineTime (4));
    EXPECT_EQ (s.beats.getBeatTimings(), snapshot);

    // This repeats the first drag exactly. If the model skipped moves whose tempo matches the last
    // one applied, and did not forget that tempo on the reset, the snapshot would wrongly stay in
    // place.
    s.beats.moveBarLine (4, a + 2.0);
    EXPECT_NE (s.beats.getBeatTimings(), snapshot) << "the same tempo applies again after the reset";
    EXPECT_DOUBLE_EQ (getBarLineTimes (s.beats)[4], a + 2.0);
}

TEST (TempoEdits, WholeSongTempoSpacesEveryBarAtTheClampedTempo)
{
    struct Case
    {
        float requested, applied;
    };

    // Requests outside 30 to 250 BPM take the nearer limit. NaN compares false with every number,
    // so a clamp has to be written to cope with it; here it must come out as 30.
    const Case cases[] = { { 120.0f, 120.0f }, { 20.0f, 30.0f }, { 300.0f, 250.0f }, { NAN, 30.0f } };

    for (const bool exact : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (exact ? "exact grid" : "bar list");
            SCOPED_TRACE (c.requested);
            GridEditSong s;
            loadHundredBpm (s, exact);

            s.beats.changeBpm (c.requested, &s.undo, false);

            // Four beats of 60 / tempo seconds: 2 s at 120 BPM, 8 s at 30 and 0.96 s at 250.
            const auto barLength = 240.0 / (double) c.applied;
            const auto lines = getBarLineTimes (s.beats);
            // Fatal because the line before the last is read below, which needs at least two
            // lines.
            ASSERT_GE (lines.size(), 2u);
            EXPECT_EQ (lines.front(), 0.0);

            for (size_t i = 1; i < lines.size(); ++i)
                EXPECT_NEAR (lines[i] - lines[i - 1], barLength, 1.0e-5) << "bar " << i;

            EXPECT_GT (lines.back(), 28.0);
            // Together with the check above, this pins the closing line to the first one strictly
            // past the song end. At 30 BPM the lines run 0, 8, 16, 24, 32; at 120 BPM one falls on
            // 28 itself, so the grid goes on to 30.
            EXPECT_LE (lines[lines.size() - 2], 28.0) << "one bar line past the song end";
            EXPECT_NEAR (s.beats.getBpmAt (1.0), c.applied, 1.0e-3);
        }
    }
}

// The 10 s between 0.3 s and the 3/4 marker hold 6.25 bars of 1.6 s. Six whole bars reach 9.9 s, a
// short bar of 0.4 s fills the gap, and counting starts again at 10.3 s with 3/4 bars of 1.2 s.
TEST (TempoEdits, ATempoRangeRestartsAtTheTimeSignaturesInsideIt)
{
    GridEditSong s;
    s.loadMixedMetre();
    const auto change = getBarLineTimes (s.beats)[5]; // 3/4 from 10.3 s

    s.beats.setTempoSegment ({ 0.3, 17.5 }, 150.0f, true, nullptr, true);

    const auto lines = getBarLineTimes (s.beats);
    // An exact search, since the line at the time signature has to keep its value and not be
    // computed again from the new tempo.
    const auto at = std::find (lines.begin(), lines.end(), change);
    ASSERT_NE (at, lines.end()) << "a bar line stays exactly where 3/4 begins";
    const auto index = (size_t) (at - lines.begin());
    EXPECT_EQ (index, 7u) << "4/4 bars of 1.6 s from 0.3 s, the last one cut short at 10.3 s";

    // Stops before the line at the change, because the bar that ends there is the short one and
    // would fail the 1.6 s check.
    for (size_t i = 1; i < index; ++i)
        EXPECT_NEAR (lines[i] - lines[i - 1], 1.6, 1.0e-9);

    for (size_t i = index + 1; i < lines.size(); ++i)
        EXPECT_NEAR (lines[i] - lines[i - 1], 1.2, 1.0e-9) << "3/4 bars at 150 BPM";

    EXPECT_EQ ((double) s.marker (1)[IDs::startTime], change);
    // The marker's time is unchanged but its bar number goes from 5 to 7, as two more lines now
    // stand before it.
    EXPECT_EQ ((int) s.marker (1)[IDs::barNumber], 7);
    EXPECT_EQ (s.beats.getBeatsPerBarAt (change + 0.1), 3);
}

// The range of 8 s from 2.3 s to 10.3 s held four bars of 2 s and takes five of 1.6 s, so the grid
// gains one line and each later line moves up one index while its time stays.
TEST (TempoEdits, ATempoRangeEndingBeforeTheSongKeepsTheBarsAfterIt)
{
    GridEditSong s;
    s.loadFourFour(); // bar lines 0.3, 2.3, ... 20.3; song 19.5 s
    const auto original = getBarLineTimes (s.beats);

    // From bar line 1 to bar line 5 at 150 BPM: five bars of 1.6 s fill the range exactly.
    s.beats.setTempoSegment ({ original[1], original[5] }, 150.0f, true, &s.undo, true);
    ASSERT_TRUE (s.undo.canUndo()) << "a range that the new bars fill exactly is still edited";

    auto lines = getBarLineTimes (s.beats);
    ASSERT_EQ (lines.size(), original.size() + 1);
    EXPECT_EQ (lines[1], original[1]);

    for (size_t i = 2; i <= 5; ++i)
        EXPECT_NEAR (lines[i] - lines[i - 1], 1.6, 1.0e-9);

    // New index 6 matches old index 5, the line at the range end. The comparison is exact, so
    // lines after the range must be carried over and not computed.
    EXPECT_EQ (std::vector<double> (lines.begin() + 6, lines.end()),
               std::vector<double> (original.begin() + 5, original.end()))
        << "the range end and every later bar line keep their exact times";

    // Ending at the song end drops the later bars and fits the grid to the song.
    s.undo.undo();
    // Eleven bars of 1.6 s from 2.3 s end at 19.9 s, the first line past 19.5 s; ten bars end at
    // 18.3 s. The undo before this restores the grid that original describes.
    s.beats.setTempoSegment ({ original[1], 19.5 }, 150.0f, true, &s.undo, true);
    lines = getBarLineTimes (s.beats);
    EXPECT_NEAR (lines.back(), 2.3 + 1.6 * 11, 1.0e-9) << "the first bar line past 19.5 s";
    EXPECT_LE (lines[lines.size() - 2], 19.5);
}

// Sweeps offsets, beat periods, starting bars and bar counts because rounding depends on the
// particular values. A single case could happen to land exactly on the range end and prove little.
TEST (TempoEdits, BarsThatFillARangeExactlyEndOnItsLastBarLine)
{
    // Tempos at which whole bars fill four bars of the grid. Computed bar lines can fall a
    // rounding error before the range end; they must still end on it, not refuse the edit.
    for (const auto offset : { 0.3, 1.3, 2.9 })
    {
        for (const auto period : { 0.45, 0.6 })
        {
            for (size_t first = 0; first < 4; ++first)
            {
                for (int count = 2; count <= 7; ++count)
                {
                    GridEditSong s;
                    // Twenty bars hold 80 beats, so a song of 79 beats ends one beat before the
                    // closing line.
                    s.models.loadExactGrid (makeRegularGrid (offset, period, 4, 20), offset + period * 79,
                                            { { 0.0, 4, 4, 0, false } });
                    const auto lines = getBarLineTimes (s.beats);
                    const auto a = lines[first], b = lines[first + 4];
                    // The tempo at which count bars fill the range, narrowed to float. With a
                    // period of 0.45 s the range is 7.2 s, and seven bars need 233.33 BPM, which a
                    // float cannot hold exactly; the bar length worked out from it is then
                    // slightly off.
                    const auto tempo = (float) (240.0 * count / (b - a));

                    // Outside the tempo limits seen in the whole-song test, the applied tempo
                    // might not be the requested one, and the bars would no longer fill the range.
                    if (tempo < 30.0f || tempo > 250.0f)
                        continue;

                    SCOPED_TRACE (juce::String (offset) + " " + juce::String (period) + " bar " +
                                  juce::String ((int) first) + ", " + juce::String (count) + " bars");
                    s.beats.setTempoSegment ({ a, b }, tempo, true, &s.undo, true);
                    ASSERT_TRUE (s.undo.canUndo()) << "the edit was installed";

                    const auto edited = getBarLineTimes (s.beats);
                    const auto end = std::find (edited.begin(), edited.end(), b);
                    ASSERT_NE (end, edited.end()) << "the range end stays a bar line";
                    EXPECT_EQ ((size_t) (end - edited.begin()), first + (size_t) count);
                    // Catches a computed line that lands a rounding error before b and is kept
                    // next to it. The bar before b would then be almost empty instead of close to
                    // (b - a) / count.
                    EXPECT_GT (*end - *std::prev (end), 0.9 * (b - a) / count) << "no sliver of a bar before it";
                }
            }
        }
    }
}

// The dialogs answer from a script, so the count of questions shown tells whether a command asked.
// Refusing must leave the same timings installed and nothing to undo.
TEST (TempoEdits, OnlyAWholeSongTempoChangeAsksFirst)
{
    GridEditSong s;
    s.loadFourFour();
    const auto before = s.beats.getBeatTimings();

    s.context.dialogs.answers = { false };
    s.beats.changeBpm (100.0f, &s.undo, true);

    const auto questions = s.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Change BPM");
    EXPECT_EQ (questions[0].message, "Changing the BPM will change the position of all bar lines to be equally "
                                     "spaced.\n\nAre you sure this is what you want to do?");
    EXPECT_EQ (questions[0].buttons, juce::StringArray ({ "Yes", "Cancel" }));
    EXPECT_EQ (s.beats.getBeatTimings(), before) << "cancelled";
    EXPECT_FALSE (s.undo.canUndo());

    // Limited to bars 1 to 4, so the count of questions must stay at the one from before.
    s.beats.changeBpmWithConfirmation (100.0f, &s.undo, 1, 4, true);
    EXPECT_EQ (s.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::question).size(), 1u)
        << "some bars: changed at once";
    EXPECT_NEAR (s.beats.getBpmAt (3.0), 100.0f, 1.0e-3);

    s.context.dialogs.answers = { true };
    s.beats.changeBpm (90.0f, &s.undo, true);
    // Read at 12 s, which lies after the end of bar 4 at 10.3 s in the loaded grid, so the new
    // tempo is seen outside the bars edited before.
    EXPECT_NEAR (s.beats.getBpmAt (12.0), 90.0f, 1.0e-3);
}

TEST (TempoEdits, ABarListTempoChangeRecordsTheTempoItAskedFor)
{
    GridEditSong s;
    s.loadBarList();
    s.beats.changeBpm (90.0f, &s.undo, false);
    // Compared with the average exactly and not with 90, because bpm ends up holding the value
    // derived from the installed bars. Undo then has to bring back the 120 from before the change.
    EXPECT_EQ (s.beats.bpm.get(), s.beats.avgBpm.get()) << "the install writes the average over it";

    s.undo.undo();
    EXPECT_FLOAT_EQ (s.beats.bpm.get(), 120.0f);
}

// A shift keeps the beats where they are and moves the bar lines along them, so it is possible
// only while there is a beat for the outermost line to land on.
TEST (TempoEdits, ShiftingMovesBarLinesByBeatsUntilTheBeatsRunOut)
{
    GridEditSong s;
    // Eight bars of 2 s with no beats to spare outside them, which leaves a shift in either
    // direction without a beat to use.
    s.models.loadExactGrid (makeRegularGrid (0.0, 0.5, 4, 8, 0), 15.0, { { 0.0, 4, 4, 0, false } });
    EXPECT_FALSE (s.beats.canShiftBeatsBy (1)) << "the closing bar line is the last beat";
    EXPECT_FALSE (s.beats.canShiftBeatsBy (-1)) << "the first bar line is the first beat";
    const auto before = s.beats.getBeatTimings();
    // Called although canShiftBeatsBy said no: the command has to refuse by itself and must not
    // depend on the caller asking first.
    s.beats.shiftBeatsBy (1, &s.undo);
    EXPECT_EQ (s.beats.getBeatTimings(), before);

    s.loadFourFour();
    EXPECT_TRUE (s.beats.canShiftBeatsBy (1));
    // Sixteen beats, four bars of 4/4, lie before the first bar line of this grid. Shifting by 16
    // uses the last of them and 17 would need one more.
    EXPECT_TRUE (s.beats.canShiftBeatsBy (-16));
    EXPECT_FALSE (s.beats.canShiftBeatsBy (-17));
    s.beats.shiftBeatsBy (1, &s.undo);
    // One beat of 0.5 s takes the first line from 0.3 s to 0.8 s.
    EXPECT_DOUBLE_EQ (getBarLineTimes (s.beats).front(), 0.8);
    EXPECT_EQ ((double) s.marker (0)[IDs::startTime], getBarLineTimes (s.beats).front())
        << "the time signature moves with its bar";

    struct Case
    {
        int beats;
        std::vector<double> expected;
    };

    // A bar of 2 s has four beats of 0.5 s. Shifting left gives a first line before zero, which is
    // allowed, and the closing line at 19.5 s is still past the 19 s song end.
    const Case cases[] = {
        { 1, { 0.5, 2.5, 4.5, 6.5, 8.5, 10.5, 12.5, 14.5, 16.5, 18.5, 20.5 } },
        { -1, { -0.5, 1.5, 3.5, 5.5, 7.5, 9.5, 11.5, 13.5, 15.5, 17.5, 19.5 } },
    };

    for (const auto& c : cases)
    {
        GridEditSong list;
        list.models.loadBarList ({ 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20 }, 19.0, { { 0.0, 4, 4, 0, false } });
        EXPECT_TRUE (list.beats.canShiftBeatsBy (c.beats));
        list.beats.shiftBeatsBy (c.beats, &list.undo);
        expectBarLinesNear (list.beats, c.expected, c.beats > 0 ? "bar list, right" : "bar list, left");
    }
}

// Halving and doubling are limited by the value in bpm and not by the spacing of the bars, which
// is why the tests can set bpm by hand and leave the grid at 100 BPM.
TEST (TempoEdits, HalvingAndDoublingStayInsideTheirTempoLimits)
{
    GridEditSong s;
    s.models.loadBarList ({ 0, 2, 4, 6, 8, 10, 12, 14 }, 13.0, { { 0.0, 4, 4, 0, false } });
    ASSERT_FLOAT_EQ (s.beats.bpm.get(), 120.0f);
    s.beats.halveBpm (&s.undo);
    // Halving 120 BPM makes bars of 4 s. The lines at 2, 6, 10 and 14 s are kept, so the closing
    // line stays past 13 s, and a line at -2 completes the first bar.
    expectBarLinesNear (s.beats, { -2.0, 2.0, 6.0, 10.0, 14.0 }, "halved bar list");

    struct Case
    {
        float bpm;
        bool doubles;
    };

    // The two sides of the limit: 200 may still be doubled, 201 may not.
    for (const auto& c : { Case { 200.0f, true }, Case { 201.0f, false } })
    {
        for (const bool exact : { true, false })
        {
            GridEditSong song;
            loadHundredBpm (song, exact);
            song.beats.bpm = c.bpm;
            const auto before = getBarLineTimes (song.beats);
            song.beats.doubleBpm (&song.undo);
            const auto after = getBarLineTimes (song.beats);

            EXPECT_EQ (song.undo.canUndo(), c.doubles) << c.bpm << (exact ? " exact" : " bar list");

            // The grid itself is at 100 BPM whatever bpm says, so doubling turns its 2.4 s bars
            // into bars of 1.2 s.
            if (c.doubles)
                EXPECT_NEAR (after[3] - after[2], 1.2, 1.0e-5) << (exact ? " exact" : " bar list");
            else
                EXPECT_EQ (after, before);
        }
    }

    GridEditSong slow;
    loadHundredBpm (slow, true);
    slow.beats.bpm = 39.0f;
    slow.beats.halveBpm (&slow.undo);
    EXPECT_FALSE (slow.undo.canUndo()) << "below 40 BPM";
    // The same song at 100 BPM is accepted, so the refusal above came from the tempo and not from
    // the grid. Bars go from 2.4 s to 4.8 s.
    slow.beats.bpm = 100.0f;
    slow.beats.halveBpm (&slow.undo);
    EXPECT_NEAR (getBarLineTimes (slow.beats)[2] - getBarLineTimes (slow.beats)[1], 4.8, 1.0e-9);

    // Both commands run before the one check, so a record left by either of them fails it.
    GridEditSong twoSignatures;
    twoSignatures.loadMixedMetre();
    twoSignatures.beats.doubleBpm (&twoSignatures.undo);
    twoSignatures.beats.halveBpm (&twoSignatures.undo);
    EXPECT_FALSE (twoSignatures.undo.canUndo()) << "only with one time signature";
}

// These lists are so short that an edit may have no bar to spare. The test does not fix which
// edits are refused: it accepts a change that still covers the song with a whole bar, or a refusal
// that changes nothing.
TEST (TempoEdits, TempoCommandsNeverLeaveAShortBarListWithoutABar)
{
    struct Case
    {
        const char* what;
        std::vector<double> lines;
        double songLength;
        std::function<void (GridEditSong&)> edit;
        bool shifts = false;
    };

    const Case cases[] = {
        { "halving two bars", { 0, 2, 4 }, 3.5, [] (GridEditSong& s) { s.beats.halveBpm (&s.undo); } },
        { "doubling two bars", { 0, 2, 4 }, 3.5, [] (GridEditSong& s) { s.beats.doubleBpm (&s.undo); } },
        { "doubling one bar", { 0, 2 }, 1.5, [] (GridEditSong& s) { s.beats.doubleBpm (&s.undo); } },
        { "shifting one bar right", { 0, 2 }, 1.5, [] (GridEditSong& s) { s.beats.shiftBeatsBy (1, &s.undo); }, true },
        { "shifting two bars right", { 0, 2, 4 }, 3.5, [] (GridEditSong& s) { s.beats.shiftBeatsBy (1, &s.undo); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;
        s.models.loadBarList (c.lines, c.songLength, { { 0.0, 4, 4, 0, false } });
        // Loading may leave steps in the history, and canUndo is used below to tell an edit from a
        // refusal.
        s.undo.clearUndoHistory();
        const auto before = lyrevale::test::GridState::capture (s.models);

        // Has to be asked before the edit, since the answer afterwards would be about the shifted
        // grid.
        const auto couldShiftRight = s.beats.canShiftBeatsBy (1);
        c.edit (s);

        const auto lines = getBarLineTimes (s.beats);
        EXPECT_GE (lines.size(), 2u) << "a whole bar is left";
        EXPECT_GT (lines.back(), c.songLength);

        if (c.shifts)
        {
            EXPECT_EQ (couldShiftRight, s.undo.canUndo()) << "the command is offered only where it shifts";
        }

        if (!s.undo.canUndo())
        {
            EXPECT_TRUE (lyrevale::test::haveSameGrid (before, lyrevale::test::GridState::capture (s.models)))
                << "a refused command changes nothing";
        }
    }
}

// Inserting returns the index of the new line, the index of an existing line when the time falls
// on one, or -1 outside the grid. In the last two cases nothing is installed or recorded.
TEST (TempoEdits, InsertingAndRemovingSingleBarLines)
{
    GridEditSong s;
    s.loadFourFour();
    const auto before = s.beats.getBeatTimings();
    const auto lines = getBarLineTimes (s.beats);

    // The line at 6.3 s loses precision as a float, so the match with an existing line has to
    // allow a small difference.
    EXPECT_EQ (s.beats.insertBarLineAt ((float) lines[3], &s.undo, true), 3) << "on a bar line";
    EXPECT_EQ (s.beats.insertBarLineAt (0.1f, &s.undo, true), -1) << "before the first bar line";
    EXPECT_EQ (s.beats.insertBarLineAt (20.5f, &s.undo, true), -1) << "after the closing bar line";
    EXPECT_EQ (s.beats.getBeatTimings(), before);
    EXPECT_FALSE (s.undo.canUndo());

    EXPECT_EQ (s.beats.insertBarLineAt (7.3f, &s.undo, true), 4);
    // Refers into the installed timings, so it is used only until the next edit; after
    // removeBarLine the grid is fetched again.
    const auto& grid = *s.beats.getBeatTimings()->exactGrid;
    EXPECT_EQ (grid.getNumBars(), 11u);
    // The argument is a float, so the stored time is 7.3f widened to double, which is not the
    // double 7.3.
    EXPECT_EQ (grid.getBarLineTime (4), (double) 7.3f);
    EXPECT_EQ (grid.getBeatsInBar (3), 4u);
    // Bar 3 now runs from 6.3 s to 7.3 s and still has four beats, each 0.25 s instead of 0.5 s.
    // Removing the line below gives them 0.5 s again.
    EXPECT_NEAR (grid.getBeatPeriod (3), ((double) 7.3f - lines[3]) / 4.0, 1.0e-12) << "spread evenly";

    s.beats.removeBarLine (4, &s.undo, true);
    EXPECT_EQ (s.beats.getBeatTimings()->exactGrid->getNumBars(), 10u);
    EXPECT_NEAR (s.beats.getBeatTimings()->exactGrid->getBeatPeriod (3), 0.5, 1.0e-12);

    // The first and closing lines of a grid of ten bars, neither of which can be removed.
    for (const auto index : { 0, 10 })
    {
        const auto current = s.beats.getBeatTimings();
        s.beats.removeBarLine (index, &s.undo, true);
        EXPECT_EQ (s.beats.getBeatTimings(), current) << index;
    }

    GridEditSong mixed;
    mixed.loadMixedMetre();
    const auto mixedBefore = mixed.beats.getBeatTimings();
    // Without this line the 3/4 marker would have no bar to start on, so the removal is refused.
    mixed.beats.removeBarLine (5, &mixed.undo, true);
    EXPECT_EQ (mixed.beats.getBeatTimings(), mixedBefore) << "3/4 starts at bar 5";

    GridEditSong list;
    list.loadBarList();
    EXPECT_FALSE (list.beats.canRemoveBarLine (5)) << "3/4 starts at bar 5 of the bar list too";
    EXPECT_TRUE (list.beats.canRemoveBarLine (4));
    EXPECT_EQ (list.beats.insertBarLineAt (4.0f, &list.undo, true), 2) << "on a bar line";
    EXPECT_EQ (list.beats.insertBarLineAt (25.0f, &list.undo, true), -1);
    EXPECT_FALSE (list.undo.canUndo());
    EXPECT_EQ (list.beats.insertBarLineAt (5.0f, &list.undo, true), 3);
    expectBarLinesNear (list.beats, { 0, 2, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20 }, "bar list with a new line");
    list.beats.removeBarLine (3, &list.undo, true);
    expectBarLinesNear (list.beats, { 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20 }, "bar list without it");

    // Bar numbers must run from 0 without gaps after a line has been put in and taken out again.
    for (size_t i = 0; i < list.beats.getBeatTimings()->bars.size(); ++i)
        EXPECT_EQ (list.beats.getBeatTimings()->bars[i].bar, (int) i);
}

// The outer lines bound the song, so removing one is refused. In a one-bar song both lines are
// outer lines and nothing can be removed.
TEST (TempoEdits, ABarListKeepsItsFirstAndClosingBarLines)
{
    struct Case
    {
        const char* what;
        std::vector<double> lines;
        double songLength;
        int index;
    };

    const Case cases[] = {
        { "first line", { 0, 2, 4, 6, 8, 10 }, 9.0, 0 },
        { "closing line", { 0, 2, 4, 6, 8, 10 }, 9.0, 5 },
        { "first line of a one-bar song", { 0, 2 }, 1.5, 0 },
        { "closing line of a one-bar song", { 0, 2 }, 1.5, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;
        s.models.loadBarList (c.lines, c.songLength, { { 0.0, 4, 4, 0, false } });
        s.undo.clearUndoHistory();
        const auto before = lyrevale::test::GridState::capture (s.models);

        s.beats.removeBarLine (c.index, &s.undo, true);

        EXPECT_TRUE (lyrevale::test::haveSameGrid (before, lyrevale::test::GridState::capture (s.models)));
        EXPECT_FALSE (s.undo.canUndo()) << "nothing recorded";
    }
}

// Lines inside the range give way to the given times, and lines outside it stay.
TEST (TempoEdits, ReplacingBarLinesKeepsTheBarsOutsideTheRange)
{
    struct Case
    {
        const char* what;
        double start, end;
        std::vector<float> times;
        bool includeEnd;
        std::vector<double> expected;
    };

    // In the first case 4, 6, 8 and 10 go and 12 stays as the end of the range. In the second the
    // new lines are 5 s apart, and that spacing is carried on to 19 and then 24, because a line on
    // the song end at 19 s is not yet past it.
    const Case cases[] = {
        { "inside the song", 4.0, 12.0, { 4.5f, 7.0f, 9.5f }, false, { 0, 2, 4.5, 7, 9.5, 12, 14, 16, 18, 20 } },
        { "to the song end", 4.0, 19.0, { 4.0f, 9.0f, 14.0f }, true, { 0, 2, 4, 9, 14, 19, 24 } },
    };

    for (const auto& c : cases)
    {
        GridEditSong s;
        s.models.loadBarList ({ 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20 }, 19.0, { { 0.0, 4, 4, 0, false } });
        s.beats.replaceBarsInRange ({ c.start, c.end }, c.times, c.includeEnd, &s.undo, true);
        expectBarLinesNear (s.beats, c.expected, c.what);
    }

    GridEditSong exact;
    exact.loadFourFour();
    const auto lines = getBarLineTimes (exact.beats);
    exact.beats.replaceBarsInRange ({ lines[1], lines[4] }, { 3.0f, 5.0f }, false, &exact.undo, true);
    const auto replaced = getBarLineTimes (exact.beats);
    ASSERT_GE (replaced.size(), 4u);
    EXPECT_EQ (replaced[0], lines[0]);
    EXPECT_EQ (replaced[1], 3.0);
    EXPECT_EQ (replaced[2], 5.0);
    // The range runs from 2.3 s to 8.3 s, and on this exact grid the old line on its end goes too,
    // so 10.3 s follows 5 s.
    EXPECT_EQ (replaced[3], lines[5]) << "the bar lines inside the range give way to the new ones";
}

TEST (TempoEdits, EqualBarsOverARange)
{
    GridEditSong s;
    s.loadFourFour();
    const auto lines = getBarLineTimes (s.beats);
    // Three bars over 6 s become five of 1.2 s, which adds two lines. The line that ends the range
    // moves from index 4 to 6 and keeps its exact time.
    s.beats.setBarCountInRange ({ lines[1], lines[4] }, 5, &s.undo, true);
    const auto counted = getBarLineTimes (s.beats);

    ASSERT_EQ (counted.size(), lines.size() + 2);

    for (size_t i = 2; i <= 6; ++i)
        EXPECT_NEAR (counted[i] - counted[i - 1], 6.0 / 5.0, 1.0e-9);

    EXPECT_EQ (counted[6], lines[4]);

    // A range cannot be divided into zero or fewer bars, so such counts leave the installed
    // timings as they are.
    for (const auto count : { 0, -2 })
    {
        const auto current = s.beats.getBeatTimings();
        s.beats.setBarCountInRange ({ lines[1], lines[4] }, count, &s.undo, true);
        EXPECT_EQ (s.beats.getBeatTimings(), current) << count;
    }

    GridEditSong list;
    list.loadBarList();
    // Four bars over 8 s become three of 8 / 3 s, so lines fall at about 6.67 s and 9.33 s between
    // the kept 4 and 12.
    list.beats.setBarCountInRange ({ 4.0, 12.0 }, 3, &list.undo, true);
    expectBarLinesNear (list.beats, { 0, 2, 4, 4 + 8.0 / 3, 4 + 16.0 / 3, 12, 14, 16, 18, 20 }, "bar list");
}

// Times in a bar list must strictly increase. An edit that would break this is refused as a whole:
// the timings stay installed, nothing is recorded, and a selection passed in keeps its bars.
TEST (TempoEdits, BarListEditsThatWouldPutBarLinesOutOfOrderAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void (GridEditSong&)> edit;
    };

    // The kept neighbours are the lines at 2 and 10 s, so 1.5 and 10.2 fall on the wrong side of
    // them. The block at 2 and 4 s would move to 5 and 7 s, past the next line at 6 s.
    const Case cases[] = {
        { "new bar lines past the kept line after the range",
          [] (GridEditSong& s) { s.beats.replaceBarsInRange ({ 4.0, 9.7 }, { 4.5f, 7.5f, 10.2f }, true, &s.undo, true); } },
        { "new bar lines before the kept line before the range",
          [] (GridEditSong& s) { s.beats.replaceBarsInRange ({ 4.0, 9.7 }, { 1.5f, 7.5f }, true, &s.undo, true); } },
        { "a block of bar lines moved past the next one",
          [] (GridEditSong& s)
          {
              BeatsDataModel::BarSelection selection { 1, 2 };
              s.beats.repositionSelectedBars (selection, 5.0, false, &s.undo, true);
              EXPECT_EQ (selection.firstBar, 1);
              EXPECT_EQ (selection.lastBar, 2);
          } },
        { "the same as a preview",
          [] (GridEditSong& s)
          {
              BeatsDataModel::BarSelection selection { 1, 2 };
              s.beats.repositionSelectedBars (selection, 5.0, true, nullptr, true);
          } },
        { "a list that runs backwards",
          [] (GridEditSong& s)
          {
              BeatTimings backwards;
              backwards.bars = lyrevale::test::makeBarList ({ 0.0, 4.0, 3.0, 8.0 });
              EXPECT_FALSE (s.beats.setBarList (backwards, false, &s.undo, true));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;
        s.loadBarList();
        const auto before = lyrevale::test::GridState::capture (s.models);

        c.edit (s);

        EXPECT_TRUE (hasStrictlyIncreasingTimes (s.beats.getBeatTimings()->bars));
        EXPECT_EQ (s.beats.getBeatTimings(), before.timings) << "nothing installed";
        EXPECT_TRUE (lyrevale::test::haveSameGrid (before, lyrevale::test::GridState::capture (s.models)));
        EXPECT_FALSE (s.undo.canUndo()) << "nothing recorded";
    }

    // The same kinds of edit that keep the order still go through.
    GridEditSong s;
    s.loadBarList();
    s.beats.replaceBarsInRange ({ 4.0, 9.7 }, { 4.5f, 7.5f }, true, &s.undo, true);
    expectBarLinesNear (s.beats, { 0, 2, 4.5, 7.5, 10, 12, 14, 16, 18, 20 }, "replaced inside the range");
    BeatsDataModel::BarSelection selection { 1, 2 };
    s.beats.repositionSelectedBars (selection, 2.5, false, &s.undo, true);
    // Moving the block from 2 to 2.5 s shifts both its lines by 0.5 s, so 4.5 becomes 5, still
    // before the next line at 7.5 s.
    expectBarLinesNear (s.beats, { 0, 2.5, 5, 7.5, 10, 12, 14, 16, 18, 20 }, "a block moved inside its room");
    EXPECT_TRUE (s.undo.canUndo());
}

TEST (BeatTimings, StrictlyIncreasingTimesAreFiniteAndEachLaterThanTheLast)
{
    using lyrevale::test::makeBarList;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Empty and single lists have no pair to compare and pass, but a lone NaN must fail, so
    // finiteness has to be checked for each time separately. Infinity is later than 0 and still
    // fails for the same reason. Equal neighbours are not increasing.
    const std::pair<std::vector<double>, bool> cases[] = {
        { {}, true },           { { 1.0 }, true },           { { -1.0, 0.0, 2.0 }, true }, { { 0.0, 2.0, 2.0 }, false },
        { { 0.0, 3.0, 2.0 }, false }, { { 0.0, nan, 2.0 }, false }, { { 0.0, inf }, false },  { { nan }, false },
    };

    for (const auto& [times, expected] : cases)
        EXPECT_EQ (hasStrictlyIncreasingTimes (makeBarList (times)), expected) << juce::String (times.size());
}

// The query and the command must agree: where canDoubleBpm says no, doubleBpm must record nothing,
// and where it says yes, there must be a step to undo.
TEST (TempoEdits, DoublingIsOfferedExactlyWhenItWouldChangeTheGrid)
{
    struct Case
    {
        const char* what;
        std::function<void (GridEditSong&)> load;
        float bpm;
        bool canDouble;
    };

    // Two time signatures stop doubling on an exact grid but not on a bar list, while the limit of
    // 200 BPM holds for both. An empty song has nothing to double.
    const Case cases[] = {
        { "exact grid, one time signature", [] (GridEditSong& s) { loadHundredBpm (s, true); }, 100.0f, true },
        { "exact grid, two time signatures", [] (GridEditSong& s) { s.loadMixedMetre(); }, 120.0f, false },
        { "exact grid, 201 BPM", [] (GridEditSong& s) { loadHundredBpm (s, true); }, 201.0f, false },
        { "bar list, two time signatures", [] (GridEditSong& s) { s.loadBarList(); }, 120.0f, true },
        { "bar list, 201 BPM", [] (GridEditSong& s) { s.loadBarList(); }, 201.0f, false },
        { "no bars", [] (GridEditSong&) {}, 120.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;
        c.load (s);
        s.undo.clearUndoHistory();
        // Set after loading, because loading a grid gives bpm a value of its own.
        s.beats.bpm = c.bpm;

        EXPECT_EQ (s.beats.canDoubleBpm(), c.canDouble);
        s.beats.doubleBpm (&s.undo);
        EXPECT_EQ (s.undo.canUndo(), c.canDouble) << "what doubling does";
    }
}

// At 90 BPM a 4/4 bar lasts 2.67 s and a 3/4 bar 2 s. From 2 s, three 4/4 bars reach 10 s exactly;
// from 0 s they reach only 8 s, yet the 3/4 must still begin a bar at 10 s.
TEST (TempoEdits, ABarListTempoHoldsInEveryTimeSignatureAndTheirBarsStartWhereTheyDid)
{
    struct Case
    {
        const char* what;
        double start, end; // the range changed
    };

    // Bar lines every 2 s, 4/4 with 3/4 from bar 5 (10 s), song 19 s.
    const Case cases[] = { { "the whole song", 0.0, 19.0 }, { "bars 1 to 7", 2.0, 14.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;
        s.loadBarList();
        // Taken before the edit and read after it, so the marker itself has to survive and not be
        // replaced by a new one.
        auto threeFour = s.marker (1);

        s.beats.setTempoSegment ({ c.start, c.end }, 90.0f, true, &s.undo, true);

        EXPECT_EQ ((double) threeFour[IDs::startTime], 10.0) << "the 3/4 stays where it was";
        EXPECT_NEAR (s.beats.getBpmAt (c.start + 0.5), 90.0f, 1.0e-3) << "in 4/4";
        EXPECT_NEAR (s.beats.getBpmAt (11.0), 90.0f, 1.0e-3) << "in 3/4";

        const auto lines = getBarLineTimes (s.beats);
        const auto change = std::find (lines.begin(), lines.end(), 10.0);
        ASSERT_NE (change, lines.end()) << "the 3/4 begins a bar";
        // The line after the change is read next, so there must be one.
        ASSERT_NE (change + 1, lines.end());
        EXPECT_NEAR (*(change + 1), 12.0, 1.0e-5) << "a 3/4 bar at 90 BPM lasts 2 s";
    }
}
