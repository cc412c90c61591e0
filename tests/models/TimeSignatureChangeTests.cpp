/*
 * Exercises changing or adding a time signature, which rewrites a marker and lays the bars it
 * governs again in one undoable step. The caller passes the old and new signature and a kind that
 * says what to keep: the bar lines, the beats, a given tempo or a given number of bars. When
 * adding, the marker is inserted first and the bars are laid by a second call, which has to take
 * the marker out again if it refuses. The first tests use exact grids, the later ones bar lists,
 * where a following time signature must keep its bar line. Whole states are captured before an
 * edit and compared afterwards to show that undo or a refusal changed nothing.
 */
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "support/GridEditSong.h"

using lyrevale::test::getBarLineTimes;
using lyrevale::test::GridEditSong;
using lyrevale::test::GridState;
using lyrevale::test::haveSameGrid;
using lyrevale::test::makeRegularGrid;

namespace
{
// 4/4 from 0.3 s at 120 BPM, with a second 4/4 marker at bar 4 (8.3 s); song 19.5 s.
void loadTwoMarkers (GridEditSong& s)
{
    // The second marker is given a time of 0.0 and is placed by its bar number: bar 4 of 2 s bars
    // from 0.3 s begins at 8.3 s. It repeats 4/4, so a test can change it without touching the
    // bars before it.
    s.models.loadExactGrid (makeRegularGrid (0.3, 0.5, 4, 10), 19.5,
                            { { 0.0, 4, 4, 0, false }, { 0.0, 4, 4, 4, false } });
    s.undo.clearUndoHistory();
}

// Builds the requested signature from a parsed copy of the second marker. The marker keeps its 4/4
// until the edit under test writes the new value.
TimeSignature threeFour (GridEditSong& s)
{
    auto ts = TimeSignatureDataModel::parseMarker (s.marker (1));
    ts.numerator = 3;
    return ts;
}
} // namespace

TEST (TimeSignatureChange, ThreeFourKeepingTheBeatsUndoesExactlyAndRedoesWithoutRecomputing)
{
    GridEditSong s;
    loadTwoMarkers (s);
    // Kept through undo and redo, so the checks below show that the same marker is edited in
    // place.
    auto marker = s.marker (1);
    const auto before = GridState::capture (s.models);
    const auto old = TimeSignatureDataModel::parseMarker (marker);

    ASSERT_TRUE (s.timeSignatures.addOrChangeTimeSignature (false, old, threeFour (s),
                                                            TimeSignatureEditKind::keepExistingBeats, 0.0, 0, &s.undo));
    EXPECT_EQ (s.undo.getUndoDescription(), "Change Time Signature");
    EXPECT_EQ (marker[IDs::markerText].toString(), "3/4");

    const auto edited = s.beats.getBeatTimings();
    const auto lines = getBarLineTimes (s.beats);
    EXPECT_EQ (lines[4], before.timings->exactGrid->getBarLineTime (4));
    // Three beats of the kept 0.5 s make a bar of 1.5 s, so the line after 8.3 s is at 9.8 s.
    EXPECT_DOUBLE_EQ (lines[5], lines[4] + 1.5);
    EXPECT_EQ (edited->exactGrid->barInfos[5].numerator, 3u);
    EXPECT_EQ (s.beats.getBeatsPerBarAt (12.0), 3);

    s.undo.undo();
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
    EXPECT_EQ (s.marker (1), marker);
    EXPECT_EQ (marker[IDs::markerText].toString(), "4/4");
    EXPECT_EQ ((int) marker[IDs::barNumber], 4);
    EXPECT_EQ ((double) marker[IDs::startTime], before.timings->exactGrid->getBarLineTime (4));

    s.undo.redo();
    // Comparing the handles shows that the recorded timings come back as they were; a grid
    // computed again could differ by rounding.
    EXPECT_EQ (s.beats.getBeatTimings(), edited) << "redo reinstalls the recorded grid";
    EXPECT_EQ (marker[IDs::markerText].toString(), "3/4");
}

TEST (TimeSignatureChange, EachWayOfLayingTheBars)
{
    struct Case
    {
        const char* what;
        TimeSignatureEditKind kind;
        double tempo;
        int count;
        double firstBarLength; // of the bar at the changed time signature
        bool linesStay;
    };

    // The bar at 8.3 s becomes 3/4. Keeping the bars leaves it 2 s long; keeping the beats gives 3
    // x 0.5 s; at 150 BPM it lasts 3 x 0.4 s; and four bars share the 11.2 s up to the song end at
    // 19.5 s, 2.8 s each.
    const Case cases[] = {
        { "keep existing bars", TimeSignatureEditKind::keepExistingBars, 0.0, 0, 2.0, true },
        { "keep existing beats", TimeSignatureEditKind::keepExistingBeats, 0.0, 0, 1.5, false },
        { "fixed tempo", TimeSignatureEditKind::useFixedBpm, 150.0, 0, 1.2, false },
        { "number of bars", TimeSignatureEditKind::useNumberOfBars, 0.0, 4, 11.2 / 4, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;
        loadTwoMarkers (s);
        const auto original = getBarLineTimes (s.beats);
        const auto old = TimeSignatureDataModel::parseMarker (s.marker (1));

        ASSERT_TRUE (
            s.timeSignatures.addOrChangeTimeSignature (false, old, threeFour (s), c.kind, c.tempo, c.count, &s.undo));
        const auto lines = getBarLineTimes (s.beats);
        const auto& grid = *s.beats.getBeatTimings()->exactGrid;

        EXPECT_EQ (lines[4], original[4]);
        EXPECT_NEAR (lines[5] - lines[4], c.firstBarLength, 1.0e-9);
        EXPECT_EQ (grid.barInfos[4].numerator, 3u);
        EXPECT_EQ (grid.getBeatsInBar (4), 3u);
        EXPECT_EQ (std::vector<double> (lines.begin(), lines.begin() + 5),
                   std::vector<double> (original.begin(), original.begin() + 5))
            << "the bars before the change stay";

        // Keeping the bars changes only how many beats each one holds, so the line times must
        // match to the last bit.
        if (c.linesStay)
        {
            EXPECT_EQ (lines, original);
        }

        EXPECT_EQ (s.marker (1)[IDs::markerText].toString(), "3/4");
        EXPECT_EQ ((int) s.marker (1)[IDs::barNumber], 4);
    }
}

// Two conditions refuse the edit, a missing undo manager and a grid with a single bar. Both return
// false and leave grid and markers as they were.
TEST (TimeSignatureChange, IsRecordedOnlyWithAnUndoManagerAndEnoughBarLines)
{
    GridEditSong s;
    loadTwoMarkers (s);
    const auto before = GridState::capture (s.models);
    const auto old = TimeSignatureDataModel::parseMarker (s.marker (1));

    EXPECT_FALSE (s.timeSignatures.addOrChangeTimeSignature (
        false, old, threeFour (s), TimeSignatureEditKind::keepExistingBeats, 0.0, 0, nullptr));
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models))) << "without an undo manager";

    GridEditSong small;
    // One bar of 2 s around a 1.5 s song, which gives just two bar lines.
    small.models.loadExactGrid (makeRegularGrid (0.0, 0.5, 4, 1), 1.5, { { 0.0, 4, 4, 0, false } });
    small.undo.clearUndoHistory();
    const auto smallBefore = GridState::capture (small.models);
    auto changed = TimeSignatureDataModel::parseMarker (small.marker (0));
    changed.numerator = 3;

    EXPECT_FALSE (small.timeSignatures.addOrChangeTimeSignature (
        false, TimeSignatureDataModel::parseMarker (small.marker (0)), changed,
        TimeSignatureEditKind::keepExistingBeats, 0.0, 0, &small.undo));
    EXPECT_TRUE (haveSameGrid (smallBefore, GridState::capture (small.models))) << "a grid of two bar lines";
    EXPECT_FALSE (small.undo.canUndo());
}

TEST (TimeSignatureChange, ARefusedAddTakesItsMarkerBackOut)
{
    GridEditSong s;
    s.models.loadExactGrid (makeRegularGrid (0.0, 0.5, 4, 1), 1.5, { { 0.0, 4, 4, 0, false } });
    s.undo.clearUndoHistory();
    const auto before = GridState::capture (s.models);

    // The insertion and the refused call share one transaction, as they belong to one command.
    s.undo.beginNewTransaction();
    const TimeSignature added { 1.0, 3, 4, 0, true };
    // The marker goes in before the bars are laid, so for a moment the document holds a signature
    // the grid does not follow. The refusal below has to end that state.
    s.timeSignatures.insertMarkerAtBar (added, &s.undo, false);
    ASSERT_EQ (s.timeSignatures.getTree().getNumChildren(), 2);

    EXPECT_FALSE (s.timeSignatures.addOrChangeTimeSignature (
        true, added, added, TimeSignatureEditKind::keepExistingBeats, 0.0, 0, &s.undo));
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models))) << "no marker is left without its bars";

    // Whatever the history holds now, stepping through it never brings the marker back alone.
    s.undo.undo();
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
    s.undo.redo();
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
}

// The first signature governs 0 to 10 s, and its new bars need not fit. At 150 BPM a 3/4 bar lasts
// 1.2 s, so 8.33 of them would be needed, but the line at 10 s has to stay for the marker that
// starts there.
TEST (TimeSignatureChange, OnABarListTheNextTimeSignatureKeepsItsBarLine)
{
    struct Case
    {
        const char* what;
        TimeSignatureEditKind kind;
        double tempo;
        int count;
    };

    const Case cases[] = {
        { "keep existing bars", TimeSignatureEditKind::keepExistingBars, 0.0, 0 },
        { "keep existing beats", TimeSignatureEditKind::keepExistingBeats, 0.0, 0 },
        { "fixed tempo", TimeSignatureEditKind::useFixedBpm, 150.0, 0 },
        { "number of bars", TimeSignatureEditKind::useNumberOfBars, 0.0, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // 4/4 bars every 2 s, 3/4 from bar 5 (10 s): re-barred as 3/4, the 4/4 passage holds 20
        // beats, which no whole number of 3/4 bars fills.
        GridEditSong s;
        s.loadBarList();
        auto next = s.marker (1);
        const auto old = TimeSignatureDataModel::parseMarker (s.marker (0));
        auto changed = old;
        changed.numerator = 3;

        ASSERT_TRUE (
            s.timeSignatures.addOrChangeTimeSignature (false, old, changed, c.kind, c.tempo, c.count, &s.undo));

        const auto lines = getBarLineTimes (s.beats);
        EXPECT_TRUE (std::find (lines.begin(), lines.end(), 10.0) != lines.end()) << "a bar line at 10 s";
        EXPECT_EQ ((double) next[IDs::startTime], 10.0);
        EXPECT_EQ (next[IDs::markerText].toString(), "3/4");
        // Counted from the back, because the number of lines before 10 s differs from kind to
        // kind.
        EXPECT_EQ (std::vector<double> (lines.end() - 5, lines.end()), (std::vector<double> { 12, 14, 16, 18, 20 }))
            << "the bars after the next time signature stay";
    }
}

// Adding a signature inside a bar changes how many bars come before later markers, so their stored
// numbers must follow. Saving and reopening then shows that the numbers and times in the file lead
// back to the same grid.
TEST (TimeSignatureChange, OnABarListEveryMarkerKeepsTheNumberOfItsBarAndTheSongReopensWithItThere)
{
    struct Case
    {
        const char* what;
        double time; // of the added 7/8
        TimeSignatureEditKind kind;
    };

    const Case cases[] = {
        { "inside a bar, keeping the bars", 5.0, TimeSignatureEditKind::keepExistingBars },
        { "inside a bar, keeping the beats", 5.0, TimeSignatureEditKind::keepExistingBeats },
        { "on a bar line, keeping the beats", 4.0, TimeSignatureEditKind::keepExistingBeats },
        { "inside a bar, at a fixed tempo", 5.0, TimeSignatureEditKind::useFixedBpm },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // 4/4 bars every 2 s, 3/4 from bar 5 (10 s); the editor adds 7/8 with the bar it was placed in.
        GridEditSong s;
        s.loadBarList();
        s.undo.beginNewTransaction();
        const auto nearest = s.beats.findNearestBeat (c.time);
        const TimeSignature added { c.time, 7, 8, findBarAtTime (*s.beats.getBeatTimings(), c.time)->bar,
                                    std::abs ((double) nearest->time - c.time) >= 0.1 };
        TimeSignature before;
        // Looks up the signature in force just before the new one, so on a line at 4.0 s it asks
        // at 3.91 s. Its start is then set to the added time, since the bars are laid again from
        // there.
        s.timeSignatures.getTimeSignatureAt (c.time - 0.09, before);
        before.startTime = c.time;
        s.timeSignatures.insertMarkerAtBar (added, &s.undo, false);
        // The tempo of 100 is passed for each kind, though only the fixed tempo case lays its bars
        // by it.
        ASSERT_TRUE (s.timeSignatures.addOrChangeTimeSignature (true, before, added, c.kind, 100.0, 0, &s.undo));

        const auto timings = s.beats.getBeatTimings();

        // Covers the markers that were already there as well as the added one, as a later 3/4 can
        // be pushed to another bar number.
        for (const auto& marker : s.timeSignatures.getTree())
        {
            const auto start = (double) marker[IDs::startTime];
            EXPECT_EQ ((int) marker[IDs::barNumber], findBarAtTime (*timings, start)->bar)
                << marker[IDs::markerText].toString() << " at " << start << " s";
        }

        const auto edited = GridState::capture (s.models);
        GridEditSong reopened;
        ASSERT_TRUE (lyrevale::test::saveAndReopen (s, reopened));
        EXPECT_TRUE (haveSameGrid (edited, GridState::capture (reopened.models), false));
    }
}

// The loaded 3/4 bars of 2 s have beats of 2/3 s, which is 90 BPM. With 5 beats a bar lasts 3.33 s
// and the lines fall at 10, 13.33, 16.67 and 20 s; the last bar must not be cut at the song end or
// stretched to an old line.
TEST (TimeSignatureChange, OnABarListKeepingTheBeatsToTheSongEndKeepsTheirLengthInTheLastBar)
{
    // 3/4 bars of 2 s from 10 s to the end of a 19 s song: re-barred keeping their beats of 2/3 s,
    // the bar holding the song end keeps them too, and every bar lasts its beats.
    for (const auto numerator : { 2, 4, 5, 7, 8 })
    {
        SCOPED_TRACE (numerator);
        GridEditSong s;
        s.loadBarList();
        const auto old = TimeSignatureDataModel::parseMarker (s.marker (1));
        auto changed = old;
        changed.numerator = numerator;

        ASSERT_TRUE (s.timeSignatures.addOrChangeTimeSignature (
            false, old, changed, TimeSignatureEditKind::keepExistingBeats, 0.0, 0, &s.undo));

        const auto lines = getBarLineTimes (s.beats);
        const auto from = (size_t) (std::find (lines.begin(), lines.end(), 10.0) - lines.begin());
        // If no line lies at 10 s the search gives the size of the list, and this stops the test
        // before the loop.
        ASSERT_LT (from + 1, lines.size());
        EXPECT_GT (lines.back(), 19.0);

        for (auto i = from; i + 1 < lines.size(); ++i)
            EXPECT_NEAR (lines[i + 1] - lines[i], numerator * 2.0 / 3.0, 1.0e-4) << "bar " << i;

        // For each of the five numerators 18.5 s falls in the last bar, the one that holds the
        // song end.
        EXPECT_NEAR (s.beats.getBpmAt (18.5), 90.0f, 1.0e-2);
    }
}
