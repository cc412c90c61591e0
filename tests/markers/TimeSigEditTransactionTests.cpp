/*
 * Runs time signature edits through load and then commit or cancel, and checks the bar lines,
 * markers and undo list that result. A new marker first goes into the lane inside an open "add"
 * step, which closing the edit must replace or take back. Commit can put a fresh marker in place
 * of a provisional one, so the tests read a new marker back from the lane by index, while a
 * changed marker keeps its handle. Snapshots of the grid are compared across undo and redo, on
 * songs with exact beats and on songs with a plain list of bar lines.
 */
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "support/GridEditSong.h"
#include "ui/markers/TimeSigEditTransaction.h"
#include "ui/markers/TimeSigLaneEdits.h"

using lyrevale::test::getBarLineTimes;
using lyrevale::test::GridEditSong;
using lyrevale::test::GridState;
using lyrevale::test::haveSameGrid;

namespace
{
// What the lane does on a double click: a provisional marker in an open "add" transaction.
juce::ValueTree addProvisionalMarker (GridEditSong& s, double time, int index)
{
    s.undo.beginNewTransaction ("add Time Signature marker");
    juce::ValueTree marker (IDs::Marker);
    TimeSigLaneEdits (s.beats, s.timeSignatures).initNewMarkerTree (marker, time, "0xffffffff");
    // The start time is narrowed to float, so 13.3 is stored as about 13.3000002, and comparisons
    // with it need the same cast or a tolerance. The properties are set without the undo manager
    // because the marker is still outside the lane; the one thing recorded is addChild.
    marker.setProperty (IDs::startTime, (float) time, nullptr);
    marker.setProperty (IDs::addedBar, false, nullptr);
    s.timeSignatures.getTree().addChild (marker, index, &s.undo);
    return marker;
}

// Finds the first line no earlier than the given time less a microsecond, so a line rounded
// slightly low still matches: 13.2999999 is found for 13.3. The lines must be in ascending order.
// With no match the result is lines.size(), which the caller has to check before indexing.
size_t indexOfLine (const std::vector<double>& lines, double time)
{
    return (size_t) (std::lower_bound (lines.begin(), lines.end(), time - 1.0e-6) - lines.begin());
}
} // namespace

TEST (TimeSigEditTransaction, OkOnANewMarkerAddsItWithItsBarsAsOneStepThatUndoesBitForBit)
{
    struct Case
    {
        const char* what;
        bool exactGrid;
        double time;
        int markerIndex;
        // The start time is the new marker's, but the bar number stays that of the 3/4 passage it
        // falls in: bar 5, counted from zero, begins at 10.3 s on the exact grid and at 10 s in
        // the bar list.
        TimeSignature before;  // in force just before the new marker
        bool addedBar;
        TimeSignatureEditKind mode; // to 4/4
        // Keeping the 0.5 s beats makes a 4/4 bar 2 s long, so the line after 13.3 is 15.3 and the
        // one after 12.3 is 14.3. Keeping the bars leaves the line at 14.0 in place, so the first
        // new bar lasts just 1 s.
        double nextLine;            // the bar line after the new marker
    };

    const auto keepBeats = TimeSignatureEditKind::keepExistingBeats;
    const auto keepBars = TimeSignatureEditKind::keepExistingBars;
    const Case cases[] = {
        { "exact grid, on a bar line inside 3/4", true, 13.3, 2, { 13.3, 3, 4, 5, false }, false, keepBeats, 15.3 },
        { "exact grid, on a beat inside 3/4", true, 12.3, 2, { 12.3, 3, 4, 5, false }, true, keepBeats, 14.3 },
        { "bar list, between two bar lines in 3/4", false, 13.0, 2, { 13.0, 3, 4, 5, false }, true, keepBars, 14.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;

        if (c.exactGrid)
            s.loadMixedMetre();
        else
            s.loadBarList();

        const auto before = GridState::capture (s.models);
        auto provisional = addProvisionalMarker (s, c.time, c.markerIndex);

        TimeSigEditTransaction edit (s.beats, s.timeSignatures);
        edit.load (provisional, true, &s.undo);
        auto expectedBefore = c.before;
        expectedBefore.startTime = (double) (float) c.time;
        EXPECT_EQ (edit.getSignatureBefore(), expectedBefore) << "the editor opens on 3/4";

        ASSERT_TRUE (edit.commit ({ 4, 4, c.mode, 120.0, 8 }, provisional,
                                  "0xff00ff00", &s.undo));

        EXPECT_EQ (s.undo.getUndoDescriptions(), juce::StringArray ("Add Time Signature"));
        ASSERT_EQ (s.timeSignatures.getTree().getNumChildren(), 3);
        const auto added = s.marker (c.markerIndex);
        EXPECT_EQ (added[IDs::markerText].toString(), "4/4");
        EXPECT_EQ (added[IDs::markerColor].toString(), "0xff00ff00");
        EXPECT_EQ ((bool) added[IDs::addedBar], c.addedBar);

        const auto lines = getBarLineTimes (s.beats);
        const auto at = indexOfLine (lines, c.time);
        // indexOfLine gives lines.size() when nothing matches, and the line after the match is
        // read as well, so the test has to stop here before it reads past the end.
        ASSERT_LT (at + 1, lines.size());
        EXPECT_NEAR (lines[at], c.time, 1.0e-5) << "a bar begins at the new time signature";
        EXPECT_NEAR (lines[at + 1], c.nextLine, 1.0e-5);
        const auto after = GridState::capture (s.models);

        s.undo.undo();
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
        EXPECT_FALSE (s.undo.canUndo()) << "the provisional marker left no step of its own";
        s.undo.redo();

        // A bar list's edit is made again on redo: the same bars, the markers read back from them.
        if (c.exactGrid)
            EXPECT_TRUE (haveSameGrid (after, GridState::capture (s.models)));
        else
            EXPECT_EQ (getBarLineTimes (s.beats), lines);
    }
}

// With the beats kept, the start moves to a beat: 4.3 is 0.2 s from 4.5 and 0.3 s from 4.0, so it
// goes to 4.5, while 4.7 goes back to 4.5 and 4.2 to the bar line at 4.0. The checks follow that
// new start, not the time the marker was added at.
TEST (TimeSigEditTransaction, ANewMarkerOffTheBeatsOfABarListStandsOnTheBarLineItsKeptBeatsGiveIt)
{
    struct Case
    {
        double time;
        double start; // the beat its bars begin on
    };

    // 4/4 bars 2 s long, beats 0.5 s apart, 3/4 from 10 s: a 2/4 added between beats keeps the
    // beats, so its bars begin on a beat after it, before it, or on the bar line before it.
    const Case cases[] = { { 4.3, 4.5 }, { 4.7, 4.5 }, { 4.2, 4.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        GridEditSong s;
        s.loadBarList();
        const auto before = GridState::capture (s.models);
        // A deep copy, because a second ValueTree handle would share the marker's data and show
        // whatever the commit changed in it.
        const auto first = s.marker (0).createCopy();
        auto provisional = addProvisionalMarker (s, c.time, 1);

        TimeSigEditTransaction edit (s.beats, s.timeSignatures);
        edit.load (provisional, true, &s.undo);
        ASSERT_TRUE (
            edit.commit ({ 2, 4, TimeSignatureEditKind::keepExistingBeats, 0.0, 0 }, provisional, {}, &s.undo));

        EXPECT_TRUE (s.marker (0).isEquivalentTo (first)) << "the time signature before it stays as it was";
        auto added = s.marker (1);
        EXPECT_EQ (added[IDs::markerText].toString(), "2/4");
        EXPECT_EQ ((double) added[IDs::startTime], c.start);
        EXPECT_FALSE ((bool) added[IDs::addedBar]) << "the bar line is the re-laid bars', not its own";

        const auto lines = getBarLineTimes (s.beats);
        const auto at = (size_t) (int) added[IDs::barNumber];
        ASSERT_LT (at + 1, lines.size());
        EXPECT_EQ (lines[at], c.start);
        EXPECT_NEAR (lines[at + 1], c.start + 1.0, 1.0e-5);
        EXPECT_EQ (s.beats.getBeatsPerBarAt (c.start + 0.1), 2);
        EXPECT_FLOAT_EQ (s.beats.getBpmAt (c.start + 0.1), 120.0f) << "the beats keep their length";
        EXPECT_FLOAT_EQ (s.beats.getBpmAt (1.0), 120.0f);
        const auto after = GridState::capture (s.models);

        // Undo takes the marker out, and the lane lets go of the bar line it says it made.
        s.undo.undo();
        // The handle outlives the undo, so the call gets a marker that is no longer in the lane.
        // It must leave the restored bar lines alone, or the comparison with the first snapshot
        // fails.
        TimeSigLaneEdits (s.beats, s.timeSignatures).releaseBarLineOf (added);
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));

        s.undo.redo();
        EXPECT_TRUE (haveSameGrid (after, GridState::capture (s.models), false));
    }
}

TEST (TimeSigEditTransaction, CancelOnANewMarkerLeavesTheLaneAndTheGridAsBefore)
{
    for (bool exactGrid : { true, false })
    {
        GridEditSong s;

        if (exactGrid)
            s.loadMixedMetre();
        else
            s.loadBarList();

        const auto before = GridState::capture (s.models);
        auto provisional = addProvisionalMarker (s, 13.0, 2);

        TimeSigEditTransaction edit (s.beats, s.timeSignatures);
        edit.load (provisional, true, &s.undo);
        edit.cancel (provisional, &s.undo);

        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models))) << exactGrid;
        EXPECT_FALSE (s.undo.canUndo());
        // A plain undo would leave the provisional marker waiting on the redo side, from where it
        // could be brought back, so cancel has to drop the step for good.
        EXPECT_FALSE (s.undo.canRedo());
    }
}

// Between load and close another step lands on top of the provisional marker's, so simply undoing
// the latest step would hit the chord instead. Closing must take back or replace its own marker,
// if one was added, and leave the other step in place.
TEST (TimeSigEditTransaction, AnEditMadeElsewhereWhileTheEditorIsOpenStaysWhenItCloses)
{
    enum class Close
    {
        cancelNew,
        okNew,
        cancelExisting
    };

    for (const auto close : { Close::cancelNew, Close::okNew, Close::cancelExisting })
    {
        SCOPED_TRACE ((int) close);
        GridEditSong s;
        s.loadBarList();
        const auto before = GridState::capture (s.models);
        const auto markersBefore = s.timeSignatures.getTree().getNumChildren();
        const auto isNew = close != Close::cancelExisting;
        auto edited = isNew ? addProvisionalMarker (s, 13.0, 2) : s.marker (1);

        TimeSigEditTransaction edit (s.beats, s.timeSignatures);
        edit.load (edited, isNew, &s.undo);

        // The popup is a window of its own: meanwhile a chord is renamed in its lane.
        juce::ValueTree chord (IDs::Marker);
        s.undo.beginNewTransaction ("Chord marker text");
        chord.setProperty (IDs::markerText, "Am", &s.undo);

        if (close == Close::okNew)
        {
            ASSERT_TRUE (edit.commit ({ 4, 4, TimeSignatureEditKind::keepExistingBars, 120.0, 8 }, edited, {},
                                      &s.undo));
            EXPECT_EQ (s.timeSignatures.getTree().getNumChildren(), markersBefore + 1)
                << "the time signature in place of the provisional marker";
            EXPECT_FALSE (edited.getParent().isValid());
        }
        else
        {
            edit.cancel (edited, &s.undo);
            EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
            EXPECT_EQ (s.timeSignatures.getTree().getNumChildren(), markersBefore);
        }

        EXPECT_EQ (chord[IDs::markerText].toString(), "Am") << "the chord's edit is kept";

        // Every step still undoes what it did.
        while (s.undo.canUndo())
            s.undo.undo();

        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
        EXPECT_EQ (s.timeSignatures.getTree().getNumChildren(), markersBefore);
        // The property did not exist before the rename, so undoing it removes the property instead
        // of leaving an empty text.
        EXPECT_FALSE (chord.hasProperty (IDs::markerText));
    }
}

TEST (TimeSigEditTransaction, AChangeHandsOverTheChosenWayTempoAndBarCount)
{
    struct Case
    {
        const char* what;
        TimeSigEditTransaction::Choice choice;
        // With 0.5 s beats and 1.5 s bars, four kept beats give 2 s. At 150 beats a minute a beat
        // lasts 0.4 s, so the bar takes 1.6 s. Three bars spread over the remaining 17.5 - 10.3 =
        // 7.2 s take 2.4 s each.
        double firstBarLength; // of the bar at the changed time signature (10.3 s)
    };

    // The 3/4 time signature at 10.3 s of the mixed song, up to the song end at 17.5 s.
    const Case cases[] = {
        { "keep the bars", { 4, 4, TimeSignatureEditKind::keepExistingBars, 0.0, 0 }, 1.5 },
        { "keep the beats", { 4, 4, TimeSignatureEditKind::keepExistingBeats, 0.0, 0 }, 2.0 },
        { "a fixed tempo", { 4, 4, TimeSignatureEditKind::useFixedBpm, 150.0, 0 }, 1.6 },
        { "a number of bars", { 4, 4, TimeSignatureEditKind::useNumberOfBars, 0.0, 3 }, 7.2 / 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridEditSong s;
        s.loadMixedMetre();
        s.undo.beginNewTransaction ("an earlier edit");
        s.marker (0).setProperty (IDs::markerColor, "0xff010203", &s.undo);

        const auto before = GridState::capture (s.models);
        auto marker = s.marker (1);

        TimeSigEditTransaction edit (s.beats, s.timeSignatures);
        edit.load (marker, false, &s.undo);
        EXPECT_EQ (edit.getSignatureBefore(), TimeSignatureDataModel::parseMarker (marker));

        ASSERT_TRUE (edit.commit (c.choice, marker, "0xffabcdef", &s.undo));
        EXPECT_EQ (s.undo.getUndoDescription(), "Change Time Signature");
        EXPECT_EQ (marker[IDs::markerText].toString(), "4/4");
        EXPECT_EQ (marker[IDs::markerColor].toString(), "0xffabcdef");

        const auto lines = getBarLineTimes (s.beats);
        // Compared without a tolerance: the bars after this line are laid out again, but the line
        // itself, bar 5 at 10.3 s, must not shift by even a rounding error.
        EXPECT_EQ (lines[5], before.timings->exactGrid->getBarLineTime (5));
        EXPECT_NEAR (lines[6] - lines[5], c.firstBarLength, 1.0e-9);

        s.undo.undo();
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
        EXPECT_EQ (s.undo.getUndoDescription(), "an earlier edit") << "one step, and only the edit's";
    }
}

TEST (TimeSigEditTransaction, ReadsTypedAndChosenTexts)
{
    struct Case
    {
        const char* text;
        std::optional<std::pair<int, int>> expected;
    };

    // A missing lower number counts as 4, so "5" reads as 5/4, and a third part is ignored, so
    // "3/4/2" reads as 3/4. A part that is not a number, on either side of the slash, gives no
    // result instead of a default.
    const Case cases[] = {
        { "7/8", std::make_pair (7, 8) }, { "6/8", std::make_pair (6, 8) }, { "5", std::make_pair (5, 4) },
        { "", std::make_pair (4, 4) },    { "3/4/2", std::make_pair (3, 4) }, { "x/4", std::nullopt },
        { "3/y", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimeSigEditTransaction::readText (c.text), c.expected) << c.text;
}

// The addedBar flag tells a later deletion to take the bar line too, so it has to survive the
// change to 5/8 as well as its undo and redo. Were it lost, deleting the marker would leave a
// stray bar line behind.
TEST (TimeSigEditTransaction, AChangedTimeSignatureStillTakesTheBarLineItMadeWhenDeleted)
{
    for (const bool exactGrid : { true, false })
    {
        SCOPED_TRACE (exactGrid ? "exact grid" : "bar list");
        GridEditSong s;

        if (exactGrid)
            s.loadMixedMetre();
        else
            s.loadBarList();

        const auto linesBefore = getBarLineTimes (s.beats);

        // A 7/8 added on a beat inside a 4/4 bar, with a bar line of its own.
        const auto time = exactGrid ? 3.3 : 5.0;
        auto provisional = addProvisionalMarker (s, time, 1);
        TimeSigEditTransaction add (s.beats, s.timeSignatures);
        add.load (provisional, true, &s.undo);
        ASSERT_TRUE (add.commit ({ 7, 8, TimeSignatureEditKind::keepExistingBars, 120.0, 8 }, provisional, {}, &s.undo));
        auto marker = s.marker (1);
        ASSERT_TRUE ((bool) marker[IDs::addedBar]);
        s.undo.clearUndoHistory();

        // Then changed to 5/8 in its editor.
        TimeSigEditTransaction change (s.beats, s.timeSignatures);
        change.load (marker, false, &s.undo);
        ASSERT_TRUE (change.commit ({ 5, 8, TimeSignatureEditKind::keepExistingBars, 120.0, 8 }, marker, {}, &s.undo));
        EXPECT_EQ (marker[IDs::markerText].toString(), "5/8");
        EXPECT_TRUE ((bool) marker[IDs::addedBar]) << "the bar line is still the marker's own";

        s.undo.undo();
        EXPECT_EQ (marker[IDs::markerText].toString(), "7/8");
        EXPECT_TRUE ((bool) marker[IDs::addedBar]);
        s.undo.redo();
        EXPECT_EQ (marker[IDs::markerText].toString(), "5/8");
        EXPECT_TRUE ((bool) marker[IDs::addedBar]);

        if (exactGrid)
        {
            // On an exact grid one call removes the marker together with its bar line; a bar list
            // takes two, one for the line and one for the marker.
            s.beats.deleteTimeSignature (marker, &s.undo);
        }
        else
        {
            TimeSigLaneEdits (s.beats, s.timeSignatures).releaseBarLineOf (marker);
            s.timeSignatures.getTree().removeChild (marker, &s.undo);
        }

        EXPECT_EQ (getBarLineTimes (s.beats), linesBefore) << "deleting it takes its bar line away";
    }
}
