/*
 * Checks how TimeSignatureDataModel turns marker texts into numbers, finds the marker in force at
 * a time, keeps markers in order while they are inserted or retimed, restores snapshots and
 * connects to the beats model. Several tests build a marker tree, pass it to the model with
 * setTree and then inspect their own handle. That works because a juce::ValueTree is a handle to
 * shared data: what the model edits is the caller's tree, not a copy.
 */
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "models/TimeSignatureDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"

using lyrevale::test::BeatGridModels;
using lyrevale::test::makeTimeSigsTree;

namespace
{
// createMarker takes numbers, so the raw text is written over the marker's own text afterwards.
// That is how a tree gets a text such as "x/4", which no numerator and denominator could produce.
juce::ValueTree markerWithText (const juce::String& text, double start, int bar)
{
    auto marker = TimeSignatureDataModel::createMarker ({ start, 4, 4, bar, false });
    marker.setProperty (IDs::markerText, text, nullptr);
    return marker;
}
} // namespace

// The numerator is held to 1..16, so 0 and -2 give 1 while 17 and 20 give 16. A denominator of 3
// becomes 4, and a text without a slash counts as quarters, but a slash with nothing readable
// after it makes the whole text unreadable.
TEST (TimeSignatureText, IsReadLikeTheCLibraryAndMadeCanonical)
{
    struct Case
    {
        const char* stored;
        const char* canonical;
    };

    // Each number ends at the first character that does not belong to it: " +5/ 8x" gives 5 and 8,
    // and "12/8/4" stops at the second slash. 99999999999 does not fit a 32-bit int and makes the
    // text unreadable; it is not held to 16.
    const Case cases[] = {
        { "4", "4/4" },
        { "3/4", "3/4" },
        { "6/8", "6/8" },
        { "0/3", "1/4" },
        { "17/16", "16/16" },
        { "7/3", "7/4" },
        { "20/8", "16/8" },
        { " +5/ 8x", "5/8" },
        { "3x/4", "3/4" },
        { "-2/2", "1/2" },
        { "12/8/4", "12/8" },
        // Unreadable texts fall back to 4/4.
        { "", "4/4" },
        { "x/4", "4/4" },
        { "4/", "4/4" },
        { "4/x", "4/4" },
        { "99999999999/4", "4/4" },
        { "+-3/4", "4/4" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimeSignatureDataModel::canonicalTimeSignatureText (c.stored), c.canonical)
            << '"' << c.stored << '"';

    EXPECT_EQ (TimeSignatureDataModel::formatTimeSignature (12, 8), "12/8");
    // The optional tells an unreadable text from a real 4/4, which the canonical text alone cannot
    // do.
    EXPECT_FALSE (TimeSignatureDataModel::readTimeSignatureText ("4/").has_value());
    EXPECT_EQ (TimeSignatureDataModel::readTimeSignatureText ("9").value(), std::make_pair (9, 4));
}

TEST (TimeSignatureDataModel, AdoptingATreeRewritesTextsAndSurvivesAnUnreadableOne)
{
    // The capture has to exist before setTree, since the line it waits for is logged while the
    // tree is adopted.
    lyrevale::test::LogCapture log;
    juce::ValueTree tree (IDs::TimeSigs);
    tree.appendChild (markerWithText ("4", 0.0, 0), nullptr);
    tree.appendChild (markerWithText ("x/4", 10.0, 5), nullptr);
    tree.appendChild (markerWithText ("6/8", 20.0, 10), nullptr);

    TimeSignatureDataModel model;
    EXPECT_NO_THROW (model.setTree (tree, nullptr, false));

    EXPECT_EQ (tree.getChild (0)[IDs::markerText].toString(), "4/4");
    EXPECT_EQ (tree.getChild (1)[IDs::markerText].toString(), "4/4");
    EXPECT_EQ (tree.getChild (2)[IDs::markerText].toString(), "6/8");
    // Both "4" and "x/4" were rewritten, but just the unreadable one is logged, quoted as it stood
    // before the rewrite.
    ASSERT_EQ (log.getLines().size(), 1);
    EXPECT_TRUE (log.getLines()[0].contains ("\"x/4\"")) << log.getLines()[0];

    const auto list = model.getTimeSignatures();
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[1].numerator, 4);
    EXPECT_EQ (list[2].denominator, 8);

    // A text written behind the model's back is read, never thrown on.
    tree.getChild (2).setProperty (IDs::markerText, "", nullptr);
    EXPECT_EQ (model.getNumeratorAt (25.0), 4);
    EXPECT_EQ (TimeSignatureDataModel::parseMarker (tree.getChild (2)).denominator, 4);
}

TEST (TimeSignatureDataModel, FindsTheMarkerInForceWithinATolerance)
{
    BeatGridModels models;
    // These 60 s come back from getNextChangeTime below, so the end of the song is taken from the
    // beats model and not from a marker.
    models.beats.setAudioLength (60.0);
    models.timeSignatures.setTree (makeTimeSigsTree ({ { 0.0, 4, 4, 0, false }, { 10.0, 3, 4, 5, false } }), nullptr,
                                   false);
    auto& model = models.timeSignatures;

    struct Case
    {
        double time;
        int index;
    };

    // A time before the first marker still gets index 0. 9.999995 lies 0.000005 s before the
    // second marker and already counts as reaching it, so small rounding errors do not select the
    // previous signature.
    for (const auto& c :
         { Case { -1.0, 0 }, Case { 5.0, 0 }, Case { 9.999995, 1 }, Case { 10.0, 1 }, Case { 20.0, 1 } })
        EXPECT_EQ (model.indexAt (c.time), c.index) << c.time;

    EXPECT_EQ (model.getNextChangeTime (5.0), 10.0);
    EXPECT_EQ (model.getNextChangeTime (12.0), 60.0) << "after the last change: the song length";
    EXPECT_EQ (model.getNumeratorAt (12.0), 3);
    EXPECT_EQ ((double) model.getMarkerAt (12.0f)[IDs::startTime], 10.0);

    TimeSignature record;
    EXPECT_EQ (model.getTimeSignatureAt (15.0, record), 1);
    EXPECT_EQ (record, (TimeSignature { 10.0, 3, 4, 5, false }));

    // The record still holds the 3/4 marker from above, so this shows that a model without markers
    // overwrites it with a 4/4 at bar 1. The return value is 0 here, whereas indexAt reports the
    // missing marker as -1.
    TimeSignatureDataModel empty;
    EXPECT_EQ (empty.getTimeSignatureAt (3.0, record), 0);
    EXPECT_EQ (record, (TimeSignature { 0.0, 4, 4, 1, false }));
    EXPECT_EQ (empty.indexAt (3.0), -1);
    EXPECT_TRUE (empty.getTimeSignatures().empty());
}

TEST (TimeSignatureDataModel, InsertingAndRewritingKeepTimeOrder)
{
    TimeSignatureDataModel model;
    auto tree = makeTimeSigsTree ({ { 0.0, 4, 4, 0, false }, { 10.0, 3, 4, 5, false } });
    model.setTree (tree, nullptr, false);
    juce::UndoManager undo;

    model.insertMarkerAtBar ({ 10.000001, 6, 8, 5, true }, &undo, false);
    ASSERT_EQ (tree.getNumChildren(), 3);
    EXPECT_EQ (tree.getChild (1)[IDs::markerText].toString(), "6/8") << "before the marker at the same time";

    // Without a new transaction both inserts would form one undo step, and the undo below would
    // leave two markers instead of three.
    undo.beginNewTransaction();
    model.insertMarkerAtBar ({ 20.0, 2, 4, 9, false }, &undo, false);
    EXPECT_EQ (tree.getChild (3)[IDs::markerText].toString(), "2/4");
    EXPECT_EQ (model.getTimeSignatures().size(), 4u);

    undo.undo();
    EXPECT_EQ (tree.getNumChildren(), 3) << "inserts go through the given undo manager";

    // The marker in force at a time inside a bar moves to that time.
    model.setTimeSignatureAt ({ 12.0, 5, 4, 6, false }, false);
    // After the undo, the 3/4 marker at 10.0 is the last one and is in force at 12.0. It is
    // rewritten in place to 5/4 at 12.0, so the number of markers stays at three.
    EXPECT_EQ ((double) tree.getChild (2)[IDs::startTime], 12.0);
    EXPECT_EQ (tree.getChild (2)[IDs::markerText].toString(), "5/4");

    model.setTimeSignatureAtIndex ({ 1.0, 7, 8, 1, false }, 9, false);
    EXPECT_EQ (tree.getNumChildren(), 3) << "an index out of range changes nothing";
}

// By bar number, the marker of bar 2 moves from 3.9 to 4.0, and the one of bar 7 is dropped
// because the bars end at 4. By time, the stored bar is ignored: 3.1 is 0.9 from 4.0 but 1.1 from
// 2.0, so it goes to 4.0 and its bar 9 becomes 2, while the marker at 7.0, where the song ends, is
// dropped.
TEST (TimeSignatureDataModel, RetimingFollowsTheBarLinesAndDropsMarkersThatFitNowhere)
{
    struct Case
    {
        const char* name;
        bool byBarNumber;
        std::vector<TimeSignature> markers;
        std::vector<std::pair<double, int>> expected; // start, bar
    };

    // Bar lines at 0, 2, 4, 6, 8 s (bars 0..4), song of 7 s.
    const Case cases[] = {
        { "by bar number",
          true,
          { { 0.3, 4, 4, 0, false }, { 3.9, 3, 4, 2, false }, { 9.0, 2, 4, 7, false } },
          { { 0.0, 0 }, { 4.0, 2 } } },
        { "by time",
          false,
          { { 0.0, 4, 4, 0, false }, { 3.1, 3, 4, 9, false }, { 7.0, 2, 4, 3, false } },
          { { 0.0, 0 }, { 4.0, 2 } } },
        { "the first marker always goes to the first bar line", false, { { 5.0, 4, 4, -1, false } }, { { 0.0, 0 } } },
        { "a tie goes to the later bar line",
          false,
          { { 0.0, 4, 4, 0, false }, { 3.0, 3, 4, 0, false } },
          { { 0.0, 0 }, { 4.0, 2 } } },
    };

    for (const auto& c : cases)
    {
        BeatGridModels models;
        models.loadBarList ({ 0.0, 2.0, 4.0, 6.0, 8.0 }, 7.0, { { 0.0, 4, 4, 0, false } });

        auto tree = makeTimeSigsTree (c.markers);
        models.timeSignatures.setTree (tree, nullptr, false);
        models.timeSignatures.updateMarkerTimesFromBars (c.byBarNumber, nullptr);

        // This has to be an ASSERT: the loop below uses the child index on the expected list,
        // which is valid just when both have the same size.
        ASSERT_EQ ((size_t) tree.getNumChildren(), c.expected.size()) << c.name;

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            EXPECT_EQ ((double) tree.getChild (i)[IDs::startTime], c.expected[(size_t) i].first) << c.name;
            EXPECT_EQ ((int) tree.getChild (i)[IDs::barNumber], c.expected[(size_t) i].second) << c.name;
        }
    }
}

TEST (TimeSignatureDataModel, RestoringASnapshotKeepsTheSameMarkerObjects)
{
    TimeSignatureDataModel model;
    auto tree = makeTimeSigsTree ({ { 0.0, 4, 4, 0, false }, { 10.0, 3, 4, 5, false }, { 20.0, 6, 8, 9, false } });
    model.setTree (tree, nullptr, false);

    const auto snapshot = model.getSnapshot();
    // These handles keep the three nodes alive, so the second one still exists after its removal
    // and can be compared by identity later.
    auto first = tree.getChild (0), second = tree.getChild (1), third = tree.getChild (2);

    // The edits cover a changed order, a removed marker, a changed property and an added marker,
    // so the restore has to undo each kind.
    tree.moveChild (2, 0, nullptr);
    tree.removeChild (second, nullptr);
    third.setProperty (IDs::startTime, 30.0, nullptr);
    tree.appendChild (TimeSignatureDataModel::createMarker ({ 40.0, 2, 2, 12, false }), nullptr);

    struct Listener : TimeSignatureDataModel::Listener
    {
        void timeSignaturesChanged (juce::ValueTree&, juce::UndoManager*) override { ++calls; }
        int calls = 0;
    } listener;

    model.addListener (&listener);
    model.restoreSnapshot (snapshot, true);
    model.removeListener (&listener);

    ASSERT_EQ (tree.getNumChildren(), 3);
    // Comparing two ValueTree handles with == asks whether they refer to the same node, not
    // whether the contents match. The contents are checked separately by isEquivalentTo.
    EXPECT_EQ (tree.getChild (0), first);
    EXPECT_EQ (tree.getChild (1), second);
    EXPECT_EQ (tree.getChild (2), third);
    EXPECT_EQ ((double) third[IDs::startTime], 20.0);
    EXPECT_TRUE (tree.isEquivalentTo (snapshot.state));
    EXPECT_EQ (listener.calls, 1);
    EXPECT_FALSE (model.isRestoring());
}

TEST (TimeSignatureDataModel, ConnectingNeedsTheBeatsModelInTheStore)
{
    lyrevale::test::TestAppContext context;
    TimeSignatureDataModel model;

    try
    {
        // The exception is caught by hand so that its text can be compared as well. The same model
        // connects once the beats model has been added, so a failed attempt does not spoil it.
        model.connectModels();
        FAIL() << "\"Bars\" is not registered";
    }
    catch (const DataModelNotFound& e)
    {
        EXPECT_STREQ (e.what(), "DataModelStore::Get: data model name was not found.");
    }

    BeatsDataModel beats;
    context.store.add (beats);
    EXPECT_NO_THROW (model.connectModels());
}
