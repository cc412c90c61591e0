/*
 * Tests the time and index queries of NotesDataModel and the way it binds to a song's tree. The
 * query tests use three notes starting at 1, 2 and 3 seconds and probe times on, between and just
 * beside the starts. The binding test follows setSongData: the model takes the tree it is given,
 * passes it with the undo manager to its listeners, and answers later queries from that shared
 * tree.
 */
#include "document/Identifiers.h"
#include "document/NotesDataModel.h"

namespace
{
// Neither sorts nor checks the pairs, so a test can build a note whose end lies before its start.
juce::ValueTree makeNotes (std::initializer_list<std::pair<double, double>> startsAndEnds)
{
    juce::ValueTree notes (IDs::Markers);
    for (const auto& [start, end] : startsAndEnds)
    {
        juce::ValueTree note (IDs::Marker);
        note.setProperty (IDs::startTime, start, nullptr);
        note.setProperty (IDs::endTime, end, nullptr);
        note.setProperty (IDs::markerText, "note", nullptr);
        notes.appendChild (note, nullptr);
    }
    return notes;
}

// Entries at the same index in both vectors belong to one notification. Storing a ValueTree keeps
// a handle to the same node, so a test can compare identity.
struct RecordingNotesListener : NotesDataModel::Listener
{
    void notesTreeChanged (juce::ValueTree& tree, juce::UndoManager* undoManager) override
    {
        trees.push_back (tree);
        undoManagers.push_back (undoManager);
    }

    std::vector<juce::ValueTree> trees;
    std::vector<juce::UndoManager*> undoManagers;
};

struct NotesAtOneTwoThree : ::testing::Test
{
    NotesAtOneTwoThree() { model.setSongData (makeNotes ({ { 1.0, 1.5 }, { 2.0, 2.5 }, { 3.0, 3.5 } }), nullptr); }

    NotesDataModel model;
};
} // namespace

TEST_F (NotesAtOneTwoThree, IndexAtIsTheLastNoteStartingAtOrJustAfterTheTime)
{
    // A time slightly before a start counts as on it: 2.999995 is 0.000005 early and gives note 2,
    // while 1.99998 is 0.00002 early and still gives note 0. Before the first note the answer is
    // -1.
    const std::pair<double, int> cases[] = {
        { 0.5, -1 }, { 1.0, 0 }, { 2.5, 1 }, { 2.999995, 2 }, { 4.0, 2 }, { 0.999995, 0 }, { 1.99998, 0 },
    };
    for (const auto& [time, index] : cases)
        EXPECT_EQ (model.getMarkerIndexAt (time), index) << "time " << time;
}

TEST_F (NotesAtOneTwoThree, PreviousNoteTime)
{
    struct Case
    {
        double time;
        bool zeroWhenNone;
        float expected;
    };
    // A note at the time itself is not previous, so 2.0 gives 1.0, and 3.000004 counts as on note
    // 3 and gives 2.0. With nothing earlier, the flag chooses between zero and the first note's
    // start.
    const Case cases[] = {
        { 2.5, false, 2.0f }, { 2.0, false, 1.0f }, { 1.0, false, 1.0f }, { 0.5, false, 1.0f },
        { 1.0, true, 0.0f },  { 0.5, true, 0.0f },  { 2.5, true, 2.0f },  { 3.000004, false, 2.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (model.getPreviousMarkerTime (c.time, c.zeroWhenNone), c.expected)
            << "time " << c.time << (c.zeroWhenNone ? " zero when none" : "");
}

TEST_F (NotesAtOneTwoThree, NextNoteTime)
{
    // 1.999995 counts as already on the note at 2.0, so the next is 3.0. From the last note
    // onwards the answer stays at the last start.
    const std::pair<double, float> cases[] = {
        { 0.5, 1.0f }, { 2.0, 3.0f }, { 2.5, 3.0f }, { 3.0, 3.0f }, { 4.0, 3.0f }, { 1.999995, 3.0f },
    };
    for (const auto& [time, expected] : cases)
        EXPECT_FLOAT_EQ (model.getNextMarkerTime (time), expected) << "time " << time;
}

TEST_F (NotesAtOneTwoThree, RangeOfANoteIsNeverBackwards)
{
    EXPECT_EQ (model.getMarkerRange (1), juce::Range<float> (2.0f, 2.5f));
    // Index 3 is one past the last note; it and -1 give an empty range instead of reading outside
    // the tree.
    EXPECT_EQ (model.getMarkerRange (3), juce::Range<float>());
    EXPECT_EQ (model.getMarkerRange (-1), juce::Range<float>());

    // The end, 0.5, lies before the start, 1.0, so the range collapses to zero length at the
    // start.
    model.setSongData (makeNotes ({ { 1.0, 0.5 } }), nullptr);
    EXPECT_EQ (model.getMarkerRange (0), juce::Range<float> (1.0f, 1.0f));
}

TEST (NotesDataModel, WithoutNotesEveryQueryHasItsNeutralAnswer)
{
    NotesDataModel model;
    EXPECT_EQ (model.getMarkerIndexAt (1.0), -1);
    EXPECT_FLOAT_EQ (model.getNextMarkerTime (1.0), 0.0f);
    EXPECT_FLOAT_EQ (model.getPreviousMarkerTime (1.0, false), 0.0f);
    EXPECT_FLOAT_EQ (model.getPreviousMarkerTime (0.0, false), 0.0f);
    EXPECT_EQ (model.getMarkerRange (0), juce::Range<float>());
    // The state has its proper type even before a song is bound.
    EXPECT_TRUE (model.getState().hasType (IDs::Markers));
}

TEST (NotesDataModel, BindingSharesTheSongsTreeAndTellsListenersWithTheSongsUndoManager)
{
    NotesDataModel model;
    RecordingNotesListener listener;
    model.addListener (&listener);

    juce::UndoManager songUndo;
    auto songNotes = makeNotes ({ { 1.0, 1.0 } });
    model.setSongData (songNotes, &songUndo);

    ASSERT_EQ (listener.trees.size(), 1u);
    EXPECT_EQ (listener.trees[0], songNotes) << "the same tree object, not a copy";
    EXPECT_EQ (listener.undoManagers[0], &songUndo);

    // An edit by another holder of the song's tree is what the queries see.
    juce::ValueTree added (IDs::Marker);
    // The new note has a start but no end, which is enough for the index query.
    added.setProperty (IDs::startTime, 5.0, nullptr);
    songNotes.appendChild (added, &songUndo);
    EXPECT_EQ (model.getMarkerIndexAt (6.0), 1);
    EXPECT_EQ (songNotes.getNumChildren(), 2) << "the model never changes the tree itself";

    // The second binding would notify a listener still registered, so the unchanged count proves
    // the removal.
    model.removeListener (&listener);
    model.setSongData (makeNotes ({}), nullptr);
    EXPECT_EQ (listener.trees.size(), 1u);
}
