/*
 * Runs grid edits on small songs and compares captured states, so that each edit is shown to be
 * one undo step that can be reversed and repeated without drift. A shared table of edits feeds
 * both the undo test and the save-and-reopen test. Other tests cover what the table cannot: which
 * grids are refused, how bar lists are completed, how large an action reports itself to be, and
 * how a drag runs from beginGridEdit through previews to a commit or a cancel. Pointer comparisons
 * are deliberate where a snapshot must be reused and not rebuilt.
 */
#include "analysis/beats/ExactBeatGridConstruction.h"
#include "document/SongFile.h"
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/ReplaceBeatTimingsAction.h"
#include "support/GridEditSong.h"
#include "support/TemporaryFolder.h"

#include <functional>

using lyrevale::test::GridEditSong;
using lyrevale::test::GridState;
using lyrevale::test::haveSameGrid;
using lyrevale::test::makeBarList;
using lyrevale::test::makeRegularGrid;

namespace
{
// The starting grid of an edit. The first two hold an exact grid; barList holds plain bar lines,
// which take other paths and often another undo name.
enum class Song
{
    mixedMetre,
    fourFour,
    barList
};

// One row of the table. The run function gets a freshly loaded song and must leave exactly one
// transaction behind, named undoName. It may not rely on an earlier row, as each row has its own
// song.
struct Edit
{
    const char* what;
    Song song;
    const char* undoName;
    std::function<void (GridEditSong&)> run;
};

// Reads whichever grid is current, so during a drag it gives the previewed position. The exact
// grid is asked first because bar entries hold float times, which may differ slightly from the
// double.
double lineTime (GridEditSong& s, size_t line)
{
    if (const auto& grid = s.beats.getBeatTimings()->exactGrid)
        return grid->getBarLineTime (line);

    return (double) s.beats.getBeatTimings()->bars[line].time;
}

TimeSignature changed (GridEditSong& s, int index, int numerator)
{
    // Parsing gives a separate value, so altering the numerator leaves the marker in the tree as
    // it was until the edit itself is run.
    auto ts = TimeSignatureDataModel::parseMarker (s.marker (index));
    ts.numerator = numerator;
    return ts;
}

// Sends a change of the second marker to numerator 2 through the editor's entry point, where false
// means change and true means add. The tempo 150 and the bar count 3 go along with every kind, so
// the rows that call this differ only in kind.
void changeSignature (GridEditSong& s, TimeSignatureEditKind kind)
{
    const auto old = TimeSignatureDataModel::parseMarker (s.marker (1));
    EXPECT_TRUE (s.timeSignatures.addOrChangeTimeSignature (false, old, changed (s, 1, 2), kind, 150.0, 3, &s.undo));
}

const std::vector<Edit>& getEdits()
{
    using K = TimeSignatureEditKind;
    // The table is built once and shared by both tests; its lambdas capture nothing, so they can
    // be run again on another song. The expected name depends on the kind of grid as well as the
    // edit: a tempo change is "Change bar timings" on an exact grid but "Change beat timings" on a
    // bar list, while moving a block of lines is the other way round.
    static const std::vector<Edit> edits {
        { "tempo over a range", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s) {
              s.beats.setTempoSegment ({ lineTime (s, 1), 12.0 }, 140.0f, true, &s.undo, true);
          } },
        { "tempo of the whole song", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s) { s.beats.changeBpm (100.0f, &s.undo, false); } },
        { "tempo of some bars", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s) { s.beats.changeBpmWithConfirmation (150.0f, &s.undo, 1, 3, true); } },
        { "bar count", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s) {
              s.beats.setBarCountInRange ({ lineTime (s, 1), lineTime (s, 4) }, 5, &s.undo, true);
          } },
        { "insert a bar line", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s) { EXPECT_EQ (s.beats.insertBarLineAt (3.1f, &s.undo, true), 2); } },
        { "remove a bar line", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s) { s.beats.removeBarLine (2, &s.undo, true); } },
        { "replace bar lines", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s) {
              s.beats.replaceBarsInRange ({ lineTime (s, 1), lineTime (s, 3) }, { 2.5f, 3.9f, 5.6f }, false, &s.undo,
                                          true);
          } },
        { "shift right", Song::mixedMetre, "Change beat timings",
          [] (GridEditSong& s) { s.beats.shiftBeatsBy (1, &s.undo); } },
        { "move a time signature to a bar line", Song::mixedMetre, "Move Time Signature",
          [] (GridEditSong& s) { s.beats.moveTimeSignature (s.marker (1), lineTime (s, 7), false, &s.undo); } },
        { "move a time signature into a bar", Song::mixedMetre, "Move Time Signature",
          [] (GridEditSong& s) { s.beats.moveTimeSignature (s.marker (1), 9.0, false, &s.undo); } },
        { "delete a time signature", Song::mixedMetre, "Delete Time Signature",
          [] (GridEditSong& s) { s.beats.deleteTimeSignature (s.marker (1), &s.undo); } },
        { "move a block of bar lines", Song::mixedMetre, "Change beat timings",
          [] (GridEditSong& s)
          {
              BeatsDataModel::BarSelection selection { 2, 3 };
              s.beats.repositionSelectedBars (selection, 5.0, false, &s.undo, true);
          } },
        { "fixed-tempo drag", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s)
          {
              // A drag is begin, any number of moves, then commit. The moves take no undo manager;
              // only the commit does, which is why two moves still end up as one step.
              s.beats.beginGridEdit();
              s.beats.moveBarLine (3, 6.0);
              s.beats.moveBarLine (3, 6.5);
              s.beats.commitBarTimings (&s.undo);
          } },
        { "bar drag", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s)
          {
              BeatsDataModel::BarSelection selection { 1, 1 };
              s.beats.beginGridEdit();
              // This call can also record by itself, as the block move above does. Here it gets a
              // null undo manager, so both moves stay previews and the commit records the result.
              s.beats.repositionSelectedBars (selection, 2.0, true, nullptr, true);
              s.beats.repositionSelectedBars (selection, 2.6, true, nullptr, true);
              s.beats.commitBarTimings (&s.undo);
          } },
        { "time-signature drag", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s)
          {
              s.beats.beginGridEdit();
              EXPECT_TRUE (s.beats.previewMoveTimeSignature (s.marker (1), 12.0, false));
              EXPECT_TRUE (s.beats.previewMoveTimeSignature (s.marker (1), lineTime (s, 7), false));
              s.beats.commitBarTimings (&s.undo);
          } },
        { "re-bar beats", Song::mixedMetre, "Change bar timings",
          [] (GridEditSong& s) {
              s.beats.insertTimeSignatureGrid ({ lineTime (s, 5), 17.5 }, 3, 2, &s.undo, true);
          } },
        { "editor: keep existing bars", Song::mixedMetre, "Change Time Signature",
          [] (GridEditSong& s) { changeSignature (s, K::keepExistingBars); } },
        { "editor: keep existing beats", Song::mixedMetre, "Change Time Signature",
          [] (GridEditSong& s) { changeSignature (s, K::keepExistingBeats); } },
        { "editor: fixed tempo", Song::mixedMetre, "Change Time Signature",
          [] (GridEditSong& s) { changeSignature (s, K::useFixedBpm); } },
        { "editor: number of bars", Song::mixedMetre, "Change Time Signature",
          [] (GridEditSong& s) { changeSignature (s, K::useNumberOfBars); } },
        { "editor: add", Song::mixedMetre, "Add Time Signature",
          [] (GridEditSong& s)
          {
              // Adding takes two calls on the same undo manager: the marker is inserted, then the
              // editor applies it. Both must share this one transaction, or a single undo would
              // take back just half of the addition.
              s.undo.beginNewTransaction();
              const TimeSignature added { lineTime (s, 2), 6, 8, 2, false };
              s.timeSignatures.insertMarkerAtBar (added, &s.undo, false);
              EXPECT_TRUE (s.timeSignatures.addOrChangeTimeSignature (true, added, added, K::keepExistingBeats, 0.0, 0,
                                                                      &s.undo));
          } },
        { "halve", Song::fourFour, "Change bar timings", [] (GridEditSong& s) { s.beats.halveBpm (&s.undo); } },
        { "double", Song::fourFour, "Change bar timings", [] (GridEditSong& s) { s.beats.doubleBpm (&s.undo); } },
        { "shift left", Song::fourFour, "Change beat timings",
          [] (GridEditSong& s) { s.beats.shiftBeatsBy (-1, &s.undo); } },

        { "bar list: tempo over a range", Song::barList, "Change beat timings",
          [] (GridEditSong& s) {
              s.beats.setTempoSegment ({ 2.0, 9.0 }, 150.0f, true, &s.undo, true);
          } },
        { "bar list: tempo of the whole song", Song::barList, "Change beat timings",
          [] (GridEditSong& s) { s.beats.changeBpm (90.0f, &s.undo, false); } },
        { "bar list: halve", Song::barList, "Change beat timings",
          [] (GridEditSong& s) { s.beats.halveBpm (&s.undo); } },
        { "bar list: double", Song::barList, "Change beat timings",
          [] (GridEditSong& s) { s.beats.doubleBpm (&s.undo); } },
        { "bar list: shift left", Song::barList, "Change beat timings",
          [] (GridEditSong& s) { s.beats.shiftBeatsBy (-1, &s.undo); } },
        { "bar list: shift right", Song::barList, "Change beat timings",
          [] (GridEditSong& s) { s.beats.shiftBeatsBy (1, &s.undo); } },
        { "bar list: insert a bar line", Song::barList, "Change beat timings",
          [] (GridEditSong& s) { EXPECT_EQ (s.beats.insertBarLineAt (5.0f, &s.undo, true), 3); } },
        { "bar list: remove a bar line", Song::barList, "Change beat timings",
          [] (GridEditSong& s) { s.beats.removeBarLine (3, &s.undo, true); } },
        { "bar list: bar count", Song::barList, "Change beat timings",
          [] (GridEditSong& s) {
              // The bar list has lines every 2 s, so 4 to 12 s holds four bars, and three are
              // asked for. The new lines cannot all fall on old ones.
              s.beats.setBarCountInRange ({ 4.0, 12.0 }, 3, &s.undo, true);
          } },
        { "bar list: move a block of bar lines", Song::barList, "Change bar timings",
          [] (GridEditSong& s)
          {
              BeatsDataModel::BarSelection selection { 2, 6 };
              s.beats.repositionSelectedBars (selection, 4.5, false, &s.undo, true);
          } },
        { "bar list: move the last bar lines earlier", Song::barList, "Change bar timings",
          [] (GridEditSong& s)
          {
              // The moved list is extended past the song end again, which a redo must do too.
              BeatsDataModel::BarSelection selection { 8, 10 };
              s.beats.repositionSelectedBars (selection, 15.0, false, &s.undo, true);
          } },
        { "bar list: editor, keep existing beats", Song::barList, "Change Time Signature",
          [] (GridEditSong& s) { changeSignature (s, K::keepExistingBeats); } },
        { "bar list: editor, fixed tempo", Song::barList, "Change Time Signature",
          [] (GridEditSong& s) { changeSignature (s, K::useFixedBpm); } },
    };

    return edits;
}

void load (GridEditSong& s, Song song)
{
    // Each Song value needs a case here. One without it would leave the song as constructed, and
    // its edits would run on models that were never loaded.
    switch (song)
    {
        case Song::mixedMetre:
            s.loadMixedMetre();
            break;
        case Song::fourFour:
            s.loadFourFour();
            break;
        case Song::barList:
            s.loadBarList();
            break;
    }
}
} // namespace

TEST (GridUndo, EveryEditIsOneStepThatUndoAndRedoRestoreBitExactly)
{
    for (const auto& edit : getEdits())
    {
        SCOPED_TRACE (edit.what);
        GridEditSong s;
        load (s, edit.song);
        // Captured after loading, so the comparisons below cover the edit alone.
        const auto before = GridState::capture (s.models);

        edit.run (s);
        const auto after = GridState::capture (s.models);

        ASSERT_TRUE (s.undo.canUndo());
        EXPECT_EQ (s.undo.getUndoDescription(), edit.undoName);
        // The list names every transaction that can be undone, so a size of 1 also shows that
        // loading left no history of its own.
        EXPECT_EQ (s.undo.getUndoDescriptions().size(), 1) << "one transaction";
        // Without this check an edit that did nothing would pass the undo comparisons below.
        EXPECT_FALSE (haveSameGrid (before, after)) << "the edit changed the grid";
        EXPECT_FALSE (s.beats.isGridEditInProgress());

        s.undo.undo();
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models))) << "after undo";

        s.undo.redo();
        EXPECT_TRUE (haveSameGrid (after, GridState::capture (s.models))) << "after redo";

        // The second undo catches a redo that restores the right grid but records the wrong state
        // to go back to.
        s.undo.undo();
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models))) << "after a second undo";
    }
}

TEST (GridUndo, EveryEditedExactGridIsSavedAndReopenedBitForBit)
{
    // One folder serves the whole loop, and every row writes the same file name, so each save must
    // fully replace the one before.
    lyrevale::test::TemporaryFolder folder;

    for (const auto& edit : getEdits())
    {
        // Bar lists have no exact grid to store, so there is nothing here for them to prove.
        if (edit.song == Song::barList)
            continue;

        SCOPED_TRACE (edit.what);
        GridEditSong s;
        load (s, edit.song);
        edit.run (s);
        ASSERT_TRUE (s.beats.getBeatTimings()->hasExactGrid());
        const auto edited = GridState::capture (s.models);

        // Saved as the song document saves its grid, and read back as it opens a song.
        juce::ValueTree song (IDs::SongData);
        // A ValueTree can have only one parent. Copies go under the song node, and the models keep
        // their own trees.
        song.appendChild (s.beats.getStateForSaving().createCopy(), nullptr);
        song.appendChild (s.timeSignatures.getTree().createCopy(), nullptr);
        SongFile::stampVersion (song);
        const auto file = folder / "Song.song";
        ASSERT_TRUE (SongFile::write (song, file, SongFile::documentLineWrap).wasOk());

        juce::ValueTree reopened;
        ASSERT_TRUE (SongFile::load (file, reopened).wasOk());
        // The file is normalised before its children are handed to the models, so the grid is
        // checked after that step and not straight from the file.
        SongFile::normalise (reopened, nullptr);

        GridEditSong r;
        r.models.load (reopened.getChildWithName (IDs::Beats), reopened.getChildWithName (IDs::TimeSigs));
        // Equal bar lines alone would not be enough: a song could fall back on its bar list and
        // look much the same, so the exact grid itself must be present.
        ASSERT_TRUE (r.beats.getBeatTimings()->hasExactGrid()) << "the stored exact grid is taken";
        EXPECT_TRUE (haveSameGrid (edited, GridState::capture (r.models), false));
    }
}

TEST (GridUndo, RedoOnAnExactGridReinstallsTheSameSnapshot)
{
    GridEditSong s;
    s.loadMixedMetre();
    s.beats.setTempoSegment ({ lineTime (s, 1), 12.0 }, 140.0f, true, &s.undo, true);
    // Keeps a reference to the edited snapshot. It stays alive through the undo, so the equal
    // pointers below cannot come from a new object at a reused address.
    const auto edited = s.beats.getBeatTimings();

    s.undo.undo();
    s.undo.redo();
    EXPECT_EQ (s.beats.getBeatTimings(), edited) << "redo installs the recorded grid without recomputing it";
}

TEST (GridUndo, BarListMarkerChangesReplayThroughTheActionsOwnHistory)
{
    GridEditSong s;
    s.loadBarList();
    // A ValueTree is a handle to a shared node, so later reads through marker see what the edit,
    // the undo and the redo write to it.
    auto marker = s.marker (1);

    // The same bars, one second later from bar 3 on: the 3/4 marker at 10 s follows by time to 11 s.
    BeatTimings shifted;
    // The lines at 0, 2 and 4 s stay, and the line at 6 s moves to 7, so bar 5 goes from 10 to 11
    // s and takes the marker that stood on it along.
    shifted.bars = makeBarList ({ 0.0, 2.0, 4.0, 7.0, 9.0, 11.0, 13.0, 15.0, 17.0, 19.0, 21.0 });
    s.beats.setBarList (shifted, false, &s.undo, true);

    EXPECT_EQ ((double) marker[IDs::startTime], 11.0);
    EXPECT_EQ ((double) marker[IDs::prevTime], 11.0);
    // The marker is changed inside the one action. If its writes were recorded in the song's
    // history as well, undo would handle them twice.
    EXPECT_EQ (s.undo.getNumActionsInCurrentTransaction(), 1) << "the marker writes are not the song's actions";

    s.undo.undo();
    // ValueTree equality means the same node, not equal content, so undo must restore this marker
    // in place and not swap in a copy.
    EXPECT_EQ (s.marker (1), marker);
    EXPECT_EQ ((double) marker[IDs::startTime], 10.0);
    // The property did not exist before the edit, so undo has to remove it; setting it back to 10
    // would leave the tree different.
    EXPECT_FALSE (marker.hasProperty (IDs::prevTime));

    s.undo.redo();
    EXPECT_EQ ((double) marker[IDs::startTime], 11.0);
}

TEST (GridUndo, BarListsGainALeadInOnlyWhenTheyStartLateWithoutBarZero)
{
    struct Case
    {
        const char* what;
        std::vector<BarBeat> bars;
        float expectedFirst;
    };

    // The lead-in is as long as the first given bar. Lines at 1 and 3 s starting with bar 1 give 1
    // - 2 = -1 s. A list that begins with bar 0, or at or before 0 s, keeps its first line.
    const Case cases[] = {
        { "starts with bar 0", { { 1.0f, 0, 1, 0 }, { 3.0f, 1, 1, 0 } }, 1.0f },
        { "starts at 0 s", { { 0.0f, 1, 1, 0 }, { 2.0f, 2, 1, 0 } }, 0.0f },
        { "starts before 0 s", { { -0.5f, 1, 1, 0 }, { 1.5f, 2, 1, 0 } }, -0.5f },
        { "starts late", { { 1.0f, 1, 1, 0 }, { 3.0f, 2, 1, 0 } }, -1.0f },
    };

    for (const auto& c : cases)
    {
        GridEditSong s;
        // The length is set before the list is installed, because the list is extended to reach
        // past it: the last line must lie beyond 10 s although the input stops at 3 s or earlier.
        s.beats.setAudioLength (10.0);
        BeatTimings timings;
        timings.bars = c.bars;
        s.beats.setBarList (timings, false, nullptr, false);

        const auto& bars = s.beats.getBeatTimings()->bars;
        ASSERT_FALSE (bars.empty()) << c.what;
        EXPECT_EQ (bars.front().time, c.expectedFirst) << c.what;
        EXPECT_GT (bars.back().time, 10.0f) << c.what << ": reaches past the song end";

        // Bars are renumbered from 0 without gaps, whatever numbers came in; three of the cases
        // start with bar 1.
        for (size_t i = 0; i < bars.size(); ++i)
            EXPECT_EQ (bars[i].bar, (int) i) << c.what;
    }

    GridEditSong single;
    BeatTimings one;
    // A single line has no following line to measure a bar against, so no tempo can be derived.
    // Both tempo values must still come out as 40.
    one.bars = { { 2.0f, 0, 1, 0 } };
    single.beats.setBarList (one, false, nullptr, false);
    EXPECT_EQ (single.beats.avgBpm.get(), 40.0f);
    EXPECT_EQ (single.beats.bpm.get(), 40.0f);
}

TEST (GridUndo, ExactGridsAreInstalledOnlyWhenTheirBarLinesFitFloats)
{
    GridEditSong s;
    s.loadFourFour();
    const auto before = s.beats.getBeatTimings();

    EXPECT_FALSE (s.beats.setExactGrid (nullptr, &s.undo));
    // The two times are distinct doubles, so they pass as beats. Floats near 1 are about 1.2e-7
    // apart, however, so both lines would become the same float in the bar list.
    EXPECT_FALSE (s.beats.setExactGrid (lyrevale::test::makeGrid ({ 1.0, 1.0 + 1.0e-9, 2.0 }, { 0, 1, 2 }), &s.undo))
        << "bar lines that are one float";
    // A refused grid leaves the very same snapshot in place and nothing on the undo history.
    EXPECT_EQ (s.beats.getBeatTimings(), before);
    EXPECT_FALSE (s.undo.canUndo());

    const auto grid = makeRegularGrid (0.0, 0.6, 4, 12);
    EXPECT_TRUE (s.beats.setExactGrid (grid, &s.undo));
    EXPECT_EQ (s.beats.getBeatTimings()->exactGrid, grid);
    EXPECT_EQ (s.undo.getUndoDescription(), "Change beat timings");
}

TEST (GridUndo, AnalysedBeatsAreInstalledAsOneStep)
{
    GridEditSong s;
    s.models.loadBarList ({ 0.0, 2.0, 4.0 }, 19.5, { { 0.0, 4, 4, 0, false } });
    // Clears anything the loading may have recorded, so that canUndo below speaks for the analysis
    // alone.
    s.undo.clearUndoHistory();
    const auto before = GridState::capture (s.models);

    std::vector<double> analysed;

    // 38 beats from 1 s to 1 + 37 * 0.5 = 19.5 s, the song's end. Half a second per beat gives the
    // 120 BPM expected below.
    for (int k = 0; k < 38; ++k)
        analysed.push_back (1.0 + 0.5 * k);

    // With no candidate for the beats per bar there is no way to place bar lines. The call fails
    // before it touches the history.
    EXPECT_FALSE (s.beats.setBeatsFromAnalysis (extendBeatTimes (analysed, 19.5), {}, {}, {}, &s.undo))
        << "no beats-per-bar candidates";
    EXPECT_FALSE (s.undo.canUndo());

    ASSERT_TRUE (s.beats.setBeatsFromAnalysis (extendBeatTimes (analysed, 19.5), { 4 }, {}, {}, &s.undo));
    EXPECT_EQ (s.undo.getUndoDescription(), "Change beat timings");
    const auto& grid = s.beats.getBeatTimings()->exactGrid;
    ASSERT_NE (grid, nullptr);
    EXPECT_EQ (grid->barInfos.front().numerator, 4u);
    // getNumBars is also the index of the closing line, which must lie past the end so that the
    // bars cover the whole song.
    EXPECT_GT (grid->getBarLineTime (grid->getNumBars()), 19.5);
    EXPECT_NEAR (s.beats.avgBpm.get(), 120.0f, 1.0e-3);

    s.undo.undo();
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
}

TEST (GridDrag, PreviewsLeaveTheTreesAndOnlyTheCommitIsRecorded)
{
    // Keeps the preview flag of every notification in order, so the test sees both how many came
    // and of which kind.
    struct Recorder : BeatsDataModel::Listener
    {
        void beatTimingsChanged (BeatTimings::Ptr, bool preview, bool) override { previews.push_back (preview); }
        std::vector<bool> previews;
    };

    GridEditSong s;
    s.loadFourFour();
    Recorder recorder;
    s.beats.addListener (&recorder);
    const auto before = GridState::capture (s.models);

    s.beats.beginGridEdit();
    s.beats.moveBarLine (4, lineTime (s, 3) + 1.6);
    // One entry only: beginGridEdit sends no notification of its own.
    EXPECT_EQ (recorder.previews, std::vector<bool> { true });
    EXPECT_TRUE (s.models.beatsTree.getChildWithName (IDs::BeatTimings).isEquivalentTo (before.barTree))
        << "the \"BeatTimings\" tree waits for the commit";
    EXPECT_EQ (s.beats.getBpmAt (10.0), 150.0f);
    EXPECT_FALSE (s.undo.canUndo());

    s.beats.commitBarTimings (&s.undo);
    EXPECT_EQ (s.undo.getUndoDescription(), "Change bar timings");
    // The commit ends with a notification that is not a preview, which tells listeners that the
    // change is now final.
    EXPECT_EQ (recorder.previews.back(), false);
    EXPECT_FALSE (s.models.beatsTree.getChildWithName (IDs::BeatTimings).isEquivalentTo (before.barTree));
    // The recorder is declared after the song and so is destroyed first. It has to be removed
    // before that, or the model would keep a pointer to a dead listener.
    s.beats.removeListener (&recorder);
}

TEST (GridDrag, DragsThatChangeNothingOrAreCancelledRecordNothing)
{
    GridEditSong s;
    s.loadFourFour();
    const auto before = GridState::capture (s.models);

    s.beats.beginGridEdit();
    s.beats.commitBarTimings (&s.undo);
    EXPECT_FALSE (s.undo.canUndo()) << "nothing previewed";
    EXPECT_EQ (s.beats.getBeatTimings(), before.timings);

    // Read before the drag starts, as lineTime would give the moved position once a preview is
    // showing.
    const auto start = lineTime (s, 2);
    s.beats.beginGridEdit();
    s.beats.moveBarLine (2, 3.0);
    s.beats.moveBarLine (2, start);
    // Moves are worked out from the snapshot taken at the start and not from the last preview, so
    // returning to the start gives the original object and no rounding adds up.
    EXPECT_EQ (s.beats.getBeatTimings(), before.timings) << "back at its start: the snapshot itself";
    s.beats.commitBarTimings (&s.undo);
    EXPECT_FALSE (s.undo.canUndo());

    s.beats.beginGridEdit();
    s.beats.moveBarLine (2, 3.0);
    // Cancelling restores the grid and closes the drag without needing an undo manager.
    s.beats.cancelGridEdit();
    EXPECT_FALSE (s.undo.canUndo());
    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
    EXPECT_FALSE (s.beats.isGridEditInProgress());

    GridEditSong list;
    list.loadBarList();
    const auto listBefore = list.beats.getBeatTimings();
    list.beats.beginGridEdit();
    // Without a snapshot the drag never opens, and the move, commit and cancel that follow must
    // all leave the grid and the history alone.
    EXPECT_FALSE (list.beats.isGridEditInProgress()) << "bar-list grids have no drag snapshot";
    list.beats.moveBarLine (3, 5.0);
    list.beats.commitBarTimings (&list.undo);
    list.beats.cancelGridEdit();
    EXPECT_EQ (list.beats.getBeatTimings(), listBefore);
    EXPECT_FALSE (list.undo.canUndo());
}

TEST (GridUndo, SizesCountSharedBeatTimesOnce)
{
    const auto grid = makeRegularGrid (0.0, 0.5, 4, 10); // 10 bars, 11 lines, 73 beats
    const auto oldTimings = makeBeatTimingsFromGrid (grid);
    // Shifting keeps the beat list of its source, so these two timings share one list of 73 beats,
    // whereas the next grid brings a list of its own.
    const auto shifted = makeBeatTimingsFromGrid (grid->shiftBarLines (1));
    const auto other = makeBeatTimingsFromGrid (makeRegularGrid (0.0, 0.6, 4, 10));

    // Per grid: 16 for each of 11 bar entries, 12 for each of 10 metres and 4 for each of 11 line
    // indices, or 176 + 120 + 44 = 340. Each beat time adds 8. A shared list gives 100 + 680 + 584
    // = 1364, two separate ones 1948.
    const auto perGrid = 16 * 11 + 12 * 10 + 4 * 11;
    EXPECT_EQ (ReplaceBeatTimingsAction::estimateSize (oldTimings.get(), shifted.get()), 100 + 2 * perGrid + 8 * 73);
    EXPECT_EQ (ReplaceBeatTimingsAction::estimateSize (oldTimings.get(), other.get()), 100 + 2 * perGrid + 2 * 8 * 73);

    BeatTimings list;
    list.bars = makeBarList ({ 0.0, 1.0, 2.0 });
    // A plain list counts its three bar entries once for the old and once for the new side: 100 +
    // 96 = 196.
    EXPECT_EQ (ReplaceBeatTimingsAction::estimateSize (&list, &list), 100 + 2 * 16 * 3);
}

TEST (GridUndo, AnUndoOfAnEmptyGridKeepsTheRestOfTheHistory)
{
    GridEditSong s;
    s.beats.setSnapping (SnappingValue::Beat, &s.undo);
    // Separates the snapping change from the move, which makes two steps and gives the first undo
    // something to leave behind.
    s.undo.beginNewTransaction();

    BeatsDataModel::BarSelection selection { 0, 0 };
    // The song has no bars, but the call still records an action. JUCE's UndoManager clears its
    // whole history when an action's undo returns false, so undoing this empty change must report
    // success.
    s.beats.repositionSelectedBars (selection, 1.0, false, &s.undo, true);
    ASSERT_EQ (s.undo.getUndoDescription(), "Change bar timings");

    s.undo.undo();
    EXPECT_TRUE (s.undo.canUndo()) << "the earlier step is still there";
    EXPECT_TRUE (s.undo.canRedo());
    s.undo.undo();
    // The second undo takes back the snapping change, which shows that the earlier step was not
    // just listed but still worked.
    EXPECT_EQ (s.beats.getSnapping(), SnappingValue::Auto);
}
