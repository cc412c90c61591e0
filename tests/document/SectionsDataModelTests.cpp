/*
 * Checks the model that holds a song's main and sub-section lists together with the hierarchy of
 * levels they are filled from. A song tree enters through setTree, which settles both lists;
 * choosing a level then writes the shown list back to its old level and fills the side from the
 * new one. When both sides show the same level they share one list node, so many checks compare
 * node identity as well as content. Undo and redo swap whole nodes and have to bring lists, level
 * indices and hierarchy back together. The fixture wires the model to its neighbours and records
 * the notifications in order.
 */
#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/SectionsDataModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "support/LogCapture.h"
#include "support/SectionTestTrees.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

#include <functional>

using lyrevale::test::LogCapture;
using lyrevale::test::makeSectionLevel;
using lyrevale::test::makeSectionList;
using lyrevale::test::TestAppContext;

namespace
{
juce::ValueTree makeHierarchy (std::initializer_list<juce::ValueTree> levels)
{
    juce::ValueTree hierarchy (IDs::Hierarchy);
    // The levels are attached as they are and not copied, so a level handed in here must not
    // belong to another tree already.
    for (const auto& level : levels)
        hierarchy.appendChild (level, nullptr);
    return hierarchy;
}

/** A hierarchy whose levels carry the given Ids; level i has i + 1 sections, one every 10 s. */
juce::ValueTree hierarchyWithIds (std::initializer_list<int> ids)
{
    juce::ValueTree hierarchy (IDs::Hierarchy);
    // Grows by one per level: the ids 4 and 6 give a first level with times "0" and labels "A",
    // and a second with "0,10" and "A|B".
    int sections = 1;
    for (auto id : ids)
    {
        juce::StringArray times, labels;
        for (int i = 0; i < sections; ++i)
        {
            times.add (juce::String (i * 10));
            labels.add (juce::String::charToString ((juce::juce_wchar) ('A' + i % 26)));
        }
        hierarchy.appendChild (
            makeSectionLevel (id, times.joinIntoString (",").toRawUTF8(), labels.joinIntoString ("|").toRawUTF8()),
            nullptr);
        ++sections;
    }
    return hierarchy;
}

/** Two levels, so that adopting a song keeps both of its lists as they are. */
juce::ValueTree twoLevels()
{
    return makeHierarchy ({ makeSectionLevel (3, "0", "A"), makeSectionLevel (5, "0", "a") });
}

// Reads each start as a float before widening it, so the result has float precision. The starts
// compared in these tests, such as 12.5 or 40, are exact in both types, which allows comparing
// with plain literals.
std::vector<double> startsOf (const juce::ValueTree& list)
{
    std::vector<double> starts;
    for (const auto& marker : list)
        starts.push_back ((double) (float) marker[IDs::startTime]);
    return starts;
}

juce::StringArray textsOf (const juce::ValueTree& list)
{
    juce::StringArray texts;
    for (const auto& marker : list)
        texts.add (marker[IDs::markerText].toString());
    return texts;
}

// Notes one word per notification in the order of arrival, so a test can check order and number of
// calls at once by joining the words. Tests clear the list before the step they look at, since
// adopting a song also notifies.
struct RecordingListener : SectionsDataModel::Listener
{
    juce::StringArray calls;
    // Holds handles and not copies. Comparing two ValueTrees with == asks whether they are the
    // same node, so a test can tell exactly which marker was reported.
    std::vector<juce::ValueTree> markerChanges;

    void sectionsChanged (juce::ValueTree&, juce::UndoManager*) override { calls.add ("sections"); }
    void sectionMarkerChanged (juce::ValueTree& tree) override
    {
        calls.add ("marker");
        markerChanges.push_back (tree);
    }
    void subSectionsChanged (juce::ValueTree&, juce::UndoManager*) override { calls.add ("subSections"); }
    void hierarchyChanged (juce::ValueTree&, juce::UndoManager*) override { calls.add ("hierarchy"); }
};

/** The models the sections model works with: a song of 180 s with 200 s of audio, the built-in
    label-colour schemes and a beats model (without bars until a test gives it some).
*/
struct SectionsFixture : ::testing::Test
{
    TestAppContext context;
    MarkerLabelSets labelSets;
    ViewAreaDataModel viewArea;
    AudioDataModel audio;
    BeatsDataModel beats;
    SectionsDataModel sections;
    juce::UndoManager undo;
    RecordingListener listener;

    void SetUp() override
    {
        ASSERT_TRUE (labelSets.createLabelSets (MarkerLabelSets::getBuiltInDefaults()));
        context.markerLabelSets = &labelSets;
        context.store.add (viewArea);
        context.store.add (audio);
        context.store.add (beats);
        context.store.add (sections);
        // Song length and audio length differ, so an expected end of 180 can only come from the
        // song and one of 200 only from the audio.
        viewArea.totalRange = juce::Range<double> (0.0, 180.0);
        audio.audioLength = 200.0;
        // By now both the beats model and the sections model are in the store. The listener is
        // added last, so nothing that happens during the set-up shows up in its calls.
        sections.connectToBeats();
        sections.addListener (&listener);
    }

    // The listener is declared after the sections model and is therefore destroyed before it.
    // Without this removal the model would hold a pointer to a destroyed listener for a moment.
    void TearDown() override { sections.removeListener (&listener); }

    /** Bar lines every `barLength` seconds from 0 to past the song's end. */
    void giveBars (double barLength)
    {
        // With 4 s bars the loop runs up to i = 51, since 51 * 4 = 204 still fits the limit of 200
        // + 4. The last bar line thus lies beyond the audio's end. The grid is installed first and
        // announced afterwards, so whoever reacts to the announcement finds the new bars.
        std::vector<BarBeat> bars;
        for (int i = 0; i * barLength <= 200.0 + barLength; ++i)
            bars.push_back ({ (float) (i * barLength), i, 1, 0 });
        beats.installBeatTimings (makeBeatTimings (std::move (bars)));
        beats.notifyGridChanged();
    }

    // An index of -2 means that the property is left out of the tree. It can't be -1, because that
    // is a value the model itself uses for "no level". The order of the children counts too: lists
    // with unsuitable names are told apart by their position.
    juce::ValueTree songSections (std::initializer_list<juce::ValueTree> children, int main = -2, int sub = -2)
    {
        juce::ValueTree tree (IDs::Sections);
        for (const auto& child : children)
            tree.appendChild (child, nullptr);
        if (main != -2)
            tree.setProperty (IDs::MainIndex, main, nullptr);
        if (sub != -2)
            tree.setProperty (IDs::SubIndex, sub, nullptr);
        return tree;
    }
};
} // namespace

// Queries --------------------------------------------------------------------------------------

TEST_F (SectionsFixture, SectionQueriesFindTheSectionAroundATime)
{
    sections.setTree (
        songSections (
            { makeSectionList (IDs::SectionTimings, { { 0, 10, "A" }, { 10, 20, "B" }, { 20, 30, "C" } }),
              makeSectionList (IDs::SubSectionTimings, { { 0, 10, "a" }, { 10, 20, "b" }, { 20, 30, "c" } }) },
            0, 1),
        nullptr);

    struct Case
    {
        double time;
        int index;
        float start, end, subEnd;
    };
    // A time on a section's start belongs to that section, so 10.0 gives index 1. The start query
    // steps back there: 10.0, and 10.000001 too, answer with the previous start 0, while 15.0
    // answers 10. The end is the start of the following section. Past the last start the main side
    // answers with the audio length of 200, the sub side with the last start, 20.
    const Case cases[] = {
        { 15.0, 1, 10.0f, 20.0f, 20.0f },  { 10.000001, 1, 0.0f, 20.0f, 20.0f }, { 10.0, 1, 0.0f, 20.0f, 20.0f },
        { 9.99, 0, 0.0f, 10.0f, 10.0f },   { -5.0, 0, 0.0f, 10.0f, 10.0f },      { 0.0, 0, 0.0f, 10.0f, 10.0f },
        { 25.0, 2, 20.0f, 200.0f, 20.0f }, { 20.0, 2, 10.0f, 200.0f, 20.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (sections.getSectionIndexAt (c.time), c.index) << c.time;
        EXPECT_EQ (sections.getSubSectionIndexAt (c.time), c.index) << c.time;
        EXPECT_FLOAT_EQ (sections.getSectionStartAt (c.time), c.start) << c.time;
        EXPECT_FLOAT_EQ (sections.getSubSectionStartAt (c.time), c.start) << c.time;
        EXPECT_FLOAT_EQ (sections.getSectionEndAt (c.time), c.end) << c.time;
        EXPECT_FLOAT_EQ (sections.getSubSectionEndAt (c.time), c.subEnd) << c.time;
    }

    SectionInfo info;
    // A query that fails must leave the caller's struct alone, so the text set here has to survive
    // it.
    info.text = "untouched";
    EXPECT_FALSE (sections.getSection (3, info));
    EXPECT_EQ (info.text, "untouched");
    ASSERT_TRUE (sections.getSection (2, info));
    EXPECT_EQ (info.index, 2);
    EXPECT_FLOAT_EQ (info.start, 20.0f);
    // Three different ends meet here: the list was given 30, getSectionEndAt answers 200 for the
    // same section, and getSection answers with the song length.
    EXPECT_FLOAT_EQ (info.end, 180.0f) << "the last section ends at the song length";
    EXPECT_EQ (info.text, "C");
    EXPECT_EQ (sections.getSectionName (1), "B");
    EXPECT_EQ (sections.getSectionName (3), "");

    // An index outside the list, below or above, gives the default empty range and no failure.
    EXPECT_EQ (sections.getSubSection (-1), juce::Range<float>());
    EXPECT_EQ (sections.getSubSection (1), juce::Range<float> (10.0f, 20.0f));
    EXPECT_EQ (sections.getSectionRange (3), juce::Range<float>());
}

TEST_F (SectionsFixture, EmptyListsAnswerWithNeutralValues)
{
    sections.setTree (songSections ({}), nullptr);
    EXPECT_EQ (sections.getSectionIndexAt (12.0), -1);
    EXPECT_EQ (sections.getSubSectionIndexAt (0.0), -1);
    EXPECT_EQ (sections.getSectionName (0), "");
    EXPECT_FLOAT_EQ (sections.getSectionStartAt (12.0), 0.0f);
    EXPECT_FLOAT_EQ (sections.getSubSectionEndAt (12.0), 0.0f);
    // With no section to go by, the main end falls back on the audio length, whereas the sub end
    // above is 0.
    EXPECT_FLOAT_EQ (sections.getSectionEndAt (12.0), 200.0f);
    SectionInfo info;
    EXPECT_FALSE (sections.getSection (0, info));
    EXPECT_EQ (sections.getSectionRange (0), juce::Range<float>());
}

TEST_F (SectionsFixture, RangesNeverRunBackwards)
{
    sections.setTree (
        songSections ({ makeSectionList (IDs::SectionTimings, { { 0, 10, "A" }, { 30, 20, "B" }, { 40, 50, "C" } }),
                        makeSectionList (IDs::SubSectionTimings, { { 0, 5, "a" } }) },
                      0, 1),
        nullptr);
    // An end before the start is raised to the start. B is stored as 30 to 20, so its range is the
    // empty one at 30; it does not reach on to C at 40.
    EXPECT_EQ (sections.getSectionRange (1), juce::Range<float> (30.0f, 30.0f));
}

// Adopting a song ------------------------------------------------------------------------------

TEST_F (SectionsFixture, AdoptingNormalisesBothListsAndNotifiesInOrder)
{
    auto tree = songSections ({ makeSectionList (IDs::SectionTimings, { { 2, 10, "A" }, { 10, 50, "B" } }), twoLevels(),
                                makeSectionList (IDs::SubSectionTimings, { { 1, 5, "a" }, { 5, 99, "b" } }) },
                              0, 1);
    sections.setTree (tree, &undo);

    EXPECT_EQ (listener.calls.joinIntoString (","), "hierarchy,sections,subSections")
        << "the adoption's own edits are made before anyone listens";
    EXPECT_EQ (tree.getChildWithName (IDs::Hierarchy).getNumChildren(), 2);
    EXPECT_EQ (textsOf (sections.getSubSectionTimings()), juce::StringArray ({ "a", "b" }));
    // The first start is pulled to 0, from 2 on the main side and from 1 on the sub side. The last
    // ends, 50 and 99, are set to the song length of 180. The boundary between the two main
    // sections stays at 10.
    EXPECT_EQ (startsOf (sections.getSectionTimings()), (std::vector<double> { 0.0, 10.0 }));
    EXPECT_FLOAT_EQ ((float) sections.getSectionTimings().getChild (1)[IDs::endTime], 180.0f);
    EXPECT_FLOAT_EQ ((float) sections.getSubSectionTimings().getChild (0)[IDs::startTime], 0.0f);
    EXPECT_FLOAT_EQ ((float) sections.getSubSectionTimings().getChild (1)[IDs::endTime], 180.0f);
    EXPECT_FALSE (undo.canUndo()) << "adopting a song is not an edit";
}

TEST_F (SectionsFixture, AnOldSongWithoutHierarchyGetsThreeLevelsFromItsSections)
{
    const auto main =
        makeSectionList (IDs::SectionTimings, { { 0, 12.5, "Intro", "ffffd66b" }, { 12.5, 180, "Verse", "ff64c864" } });
    auto tree = songSections ({ main });
    sections.setTree (tree, nullptr);

    // The one saved list is written into all three levels, each with Id 3, and the sides are set
    // to levels 0 and 1. As the two levels differ, each side needs a list of its own even though
    // the contents are equal.
    const auto hierarchy = sections.getHierarchy();
    ASSERT_EQ (hierarchy.getNumChildren(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (hierarchy.getChild (i)[IDs::Times].toString(), "0,12.5");
        EXPECT_EQ (hierarchy.getChild (i)[IDs::Labels].toString(), "Intro|Verse");
        EXPECT_EQ (hierarchy.getChild (i)[IDs::Colors].toString(), "ffffd66b,ff64c864");
        EXPECT_EQ ((int) hierarchy.getChild (i)[IDs::Id], 3);
    }
    EXPECT_EQ (sections.mainIndex.get(), 0);
    EXPECT_EQ (sections.subIndex.get(), 1);
    EXPECT_TRUE (sections.getSubSectionTimings().isEquivalentTo (makeSectionList (
        IDs::SubSectionTimings, { { 0, 12.5, "Intro", "ffffd66b" }, { 12.5, 180, "Verse", "ff64c864" } })));
    // Equal content was checked above; this checks that the lists are separate nodes. If they were
    // one node, an edit of a main section would change the sub-sections as well.
    EXPECT_NE (sections.getSubSectionTimings(), sections.getSectionTimings());
    EXPECT_EQ (sections.getSubSectionTimings().getParent(), tree);
}

TEST_F (SectionsFixture, ListsSavedUnderOtherNamesPairUpByPosition)
{
    auto first = makeSectionList (IDs::SubSectionTimings, { { 0, 10, "Main" } });
    auto second = makeSectionList (IDs::SubSectionTimings, { { 0, 10, "Sub" } });
    auto tree = songSections (
        { first, makeHierarchy ({ makeSectionLevel (3, "0", "Main"), makeSectionLevel (3, "0", "Sub") }), second }, 0,
        1);
    // Both lists carry the sub-section name, so the name can't tell which is which. The first in
    // the tree becomes the main list and the second the sub list, whatever stands between them.
    // The checks below ask for the same nodes, not copies.
    sections.setTree (tree, nullptr);
    EXPECT_EQ (sections.getSectionTimings(), first);
    EXPECT_EQ (sections.getSubSectionTimings(), second);
}

TEST_F (SectionsFixture, ASongWithoutListsGetsOneSharedListThatIsSaved)
{
    auto tree = songSections ({});
    sections.setTree (tree, nullptr);
    EXPECT_EQ (sections.getSectionTimings(), sections.getSubSectionTimings()) << "no level chosen on either side";
    EXPECT_EQ (sections.getSectionTimings().getParent(), tree);

    // Sections the user adds end up in the song.
    auto list = sections.getSectionTimings();
    // The marker is copied because a node can have only one parent, and this one still belongs to
    // the temporary list it was built in.
    list.appendChild (makeSectionList (IDs::SectionTimings, { { 0, 5, "A" } }).getChild (0).createCopy(), nullptr);
    EXPECT_EQ (tree.getChildWithName (IDs::SectionTimings).getNumChildren(), 1);
}

TEST_F (SectionsFixture, ASharedListIsSavedOnceAndSharedAgainOnReload)
{
    auto hierarchy = makeHierarchy ({ makeSectionLevel (3, "0,20", "A|B"), makeSectionLevel (5, "0,10,20", "a|b|c") });
    auto tree = songSections ({ hierarchy });
    sections.setTree (tree, nullptr);
    // The main side takes level 1 first; the sub side then chooses the same level and joins the
    // main list instead of getting its own.
    sections.setMainIndex (1, nullptr);
    sections.setSubIndex (1, nullptr);
    ASSERT_EQ (sections.getSectionTimings(), sections.getSubSectionTimings());

    auto xml = tree.createXml();
    SectionsDataModel::repairTimingsElements (*xml);
    // The two children are the hierarchy and the one shared list. The repair makes sure that a
    // single shared list is saved under the main name.
    EXPECT_EQ (xml->getNumChildElements(), 2);
    ASSERT_NE (xml->getChildByName ("SectionTimings"), nullptr);
    EXPECT_EQ (xml->getChildByName ("SubSectionTimings"), nullptr);

    SectionsDataModel reloaded;
    // The file holds one list and the index 1 for both sides. From that the new model concludes
    // that the list is shared. It is a model of its own outside the fixture's store, so it can't
    // borrow anything from the first one.
    reloaded.setTree (juce::ValueTree::fromXml (*xml), nullptr);
    EXPECT_EQ (reloaded.getSectionTimings(), reloaded.getSubSectionTimings());
    EXPECT_EQ (textsOf (reloaded.getSubSectionTimings()), juce::StringArray ({ "a", "b", "c" }));
}

TEST (SectionsDataModel, RepairingTimingsElementsBeforeSaving)
{
    struct Case
    {
        const char* before;
        const char* after;
    };
    // With two lists the position decides, and the names are corrected to main first, sub second.
    // A single sub list is renamed to the main name when both indices are equal or both are
    // missing, since then it serves both sides. With the indices 1 and 2 it really is the sub list
    // and keeps its name. An element without lists is left alone.
    const Case cases[] = {
        { "<Sections><SectionTimings/><SubSectionTimings/></Sections>",
          "<Sections><SectionTimings/><SubSectionTimings/></Sections>" },
        { "<Sections><SubSectionTimings a=\"1\"/><Hierarchy/><SubSectionTimings a=\"2\"/></Sections>",
          "<Sections><SectionTimings a=\"1\"/><Hierarchy/><SubSectionTimings a=\"2\"/></Sections>" },
        { "<Sections MainIndex=\"2\" SubIndex=\"2\"><SubSectionTimings/></Sections>",
          "<Sections MainIndex=\"2\" SubIndex=\"2\"><SectionTimings/></Sections>" },
        { "<Sections><SubSectionTimings/></Sections>", "<Sections><SectionTimings/></Sections>" },
        { "<Sections MainIndex=\"1\" SubIndex=\"2\"><SubSectionTimings/></Sections>",
          "<Sections MainIndex=\"1\" SubIndex=\"2\"><SubSectionTimings/></Sections>" },
        { "<Sections><SectionTimings/><SectionTimings/></Sections>",
          "<Sections><SectionTimings/><SubSectionTimings/></Sections>" },
        { "<Sections><Hierarchy/></Sections>", "<Sections><Hierarchy/></Sections>" },
    };
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    for (const auto& c : cases)
    {
        auto xml = juce::parseXML (c.before);
        ASSERT_NE (xml, nullptr);
        SectionsDataModel::repairTimingsElements (*xml);
        // The expected text is parsed and printed in the same format, so only the content counts
        // and not the way the XML is laid out.
        EXPECT_EQ (xml->toString (format), juce::parseXML (c.after)->toString (format)) << c.before;
    }
}

// Reactions ------------------------------------------------------------------------------------

TEST_F (SectionsFixture, MarkerEditsAreReportedAndCountBarsOnlyWithAGrid)
{
    sections.setTree (songSections ({ makeSectionList (IDs::SectionTimings, { { 0, 16, "A" }, { 16, 40, "B" } }),
                                      makeSectionList (IDs::SubSectionTimings, { { 0, 8, "a" } }) },
                                    0, 1),
                      nullptr);
    // A handle to the marker inside the shown list, so each edit made through it below reaches the
    // model as a change of its own tree.
    auto second = sections.getSectionTimings().getChild (1);
    listener.calls.clear();

    second.setProperty (IDs::startTime, 12.0, nullptr);
    second.setProperty (IDs::markerText, "C", nullptr);
    second.setProperty (IDs::markerColor, "ff000000", nullptr);
    EXPECT_TRUE (listener.calls.isEmpty()) << "nothing is reported before the song has bars";
    EXPECT_FALSE (second.hasProperty (IDs::numBars));

    giveBars (4.0);
    // The second section was moved to 12 s, but the first one still counts four bars and not
    // three: moving a start leaves the stored end of the section before it at 16 s.
    EXPECT_EQ ((int) sections.getSectionTimings().getChild (0)[IDs::numBars], 4) << "0 to 16 s in 4 s bars";
    EXPECT_EQ ((int) second[IDs::numBars], 42) << "12 s to the song's end at 180 s";
    listener.calls.clear();

    second.setProperty (IDs::startTime, 20.0, nullptr);
    EXPECT_EQ (listener.calls.joinIntoString (","), "marker");
    // From 20 s to 180 s there are 160 s, or 40 bars of 4 s. With the end at 60 s further down, 40
    // s remain and the count falls to 10.
    EXPECT_EQ ((int) second[IDs::numBars], 40);

    listener.calls.clear();
    second.setProperty (IDs::endTime, 60.0, nullptr);
    EXPECT_TRUE (listener.calls.isEmpty()) << "an end change only recounts the bars";
    EXPECT_EQ ((int) second[IDs::numBars], 10);

    // Adding a marker recounts every main section and reports the new marker.
    auto added = makeSectionList (IDs::SectionTimings, { { 60, 70, "D" } }).getChild (0).createCopy();
    auto mainList = sections.getSectionTimings();
    mainList.appendChild (added, nullptr);
    EXPECT_EQ ((int) added[IDs::numBars], 3) << "70 s is nearer the bar line at 72 s";
    EXPECT_EQ (listener.markerChanges.back(), added);
}

TEST_F (SectionsFixture, UndoingAListSwapAdoptsThePreviousListAgain)
{
    auto tree = songSections ({ makeSectionList (IDs::SectionTimings, { { 0, 10, "Old" } }),
                                makeSectionList (IDs::SubSectionTimings, { { 0, 10, "sub" } }), twoLevels() },
                              0, 1);
    sections.setTree (tree, nullptr);
    const auto old = sections.getSectionTimings();

    // Undo works on whole transactions, so the swap gets one of its own and a single undo takes
    // back just that.
    undo.beginNewTransaction ("Set sections");
    sections.setSections (makeSectionList (IDs::SectionTimings, { { 0, 10, "New" }, { 10, 20, "Newer" } }), &undo);
    EXPECT_EQ (sections.getSectionName (0), "New");
    // The new list takes the place of the old one as first child of the tree. Position matters
    // because it can decide which list is the main one.
    EXPECT_EQ (tree.getChild (0), sections.getSectionTimings());

    listener.calls.clear();
    undo.undo();
    // Undo must bring back the very node that was shown before, not a copy, so that handles taken
    // earlier are valid for the shown list again.
    EXPECT_EQ (sections.getSectionTimings(), old);
    EXPECT_EQ (sections.getSectionName (0), "Old");
    EXPECT_TRUE (listener.calls.contains ("sections"));

    undo.redo();
    EXPECT_EQ (sections.getSectionName (1), "Newer");
    // Still the two lists and the hierarchy: redo exchanges one list for the other and leaves no
    // third list behind in the song.
    EXPECT_EQ (tree.getNumChildren(), 3);
    EXPECT_EQ (textsOf (sections.getSubSectionTimings()), juce::StringArray ({ "sub" }));
}

TEST_F (SectionsFixture, ResettingGivesOneSectionOverTheWholeSong)
{
    sections.setTree (songSections ({ makeSectionList (IDs::SectionTimings, { { 0, 10, "X" }, { 10, 20, "Y" } }),
                                      makeSectionList (IDs::SubSectionTimings, { { 0, 10, "x" } }), twoLevels() },
                                    0, 1),
                      nullptr);
    // Both resets go into one transaction, so the one undo below has to restore the main and the
    // sub list together.
    undo.beginNewTransaction();
    sections.resetSections (true, &undo);
    sections.resetSections (false, &undo);
    const auto expected = makeSectionList (IDs::SectionTimings, { { 0, 180, "A" } });
    EXPECT_TRUE (sections.getSectionTimings().isEquivalentTo (expected));
    EXPECT_EQ (textsOf (sections.getSubSectionTimings()), juce::StringArray ({ "A" }));

    undo.undo();
    EXPECT_EQ (textsOf (sections.getSectionTimings()), juce::StringArray ({ "X", "Y" }));
    EXPECT_EQ (textsOf (sections.getSubSectionTimings()), juce::StringArray ({ "x" }));
}

TEST_F (SectionsFixture, NoRowToRestoreWritesNothingIntoASongThatHoldsNone)
{
    // The song sheet says "nothing to collapse back" whenever the playhead moves into another
    // section: into a song that holds no such row, that is no change of the song.
    struct Heard : juce::ValueTree::Listener
    {
        int changes = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    } heard;
    auto tree = sections.getSectionsTree();
    tree.addListener (&heard);
    sections.setRestoreCollapsed (-1);
    // The first call writes the switch, even though it is off. The second finds the same value,
    // and a ValueTree stays silent when a property does not change. Switching off also resets the
    // row to -1, which must not create the missing property either.
    sections.setAutoExpand (false);
    sections.setAutoExpand (false);
    EXPECT_FALSE (tree.hasProperty (IDs::RestoreCollapsed));
    EXPECT_EQ (heard.changes, 1); // the auto-expand switch alone
    tree.removeListener (&heard);
}

TEST_F (SectionsFixture, SwitchingAutoExpandOffForgetsTheRowToCollapse)
{
    sections.setRestoreCollapsed (4);
    sections.setAutoExpand (true);
    // Switching on keeps the remembered row 4; only switching off sets it back to -1, the value
    // for no row.
    EXPECT_EQ (sections.restoreCollapsed.get(), 4);
    sections.setAutoExpand (false);
    EXPECT_EQ ((int) sections.getSectionsTree()[IDs::AutoExpand], 0);
    EXPECT_EQ (sections.restoreCollapsed.get(), -1);
}

// Hierarchy ------------------------------------------------------------------------------------

TEST_F (SectionsFixture, ALevelFromTheAnalysisIsSnappedToBarsAndColouredFromTheScheme)
{
    giveBars (4.0);
    sections.setTree (songSections ({ makeHierarchy ({ makeSectionLevel (3, "0,12.5,41", "Intro|Verse|Chorus") }) }),
                      nullptr);

    juce::ValueTree plain (IDs::SectionTimings);
    // Without snapping, the level's times are taken over as they are, and each section ends where
    // the next begins, the last at 180 s. The level has no colours, so each label gets its colour
    // from the scheme.
    ASSERT_TRUE (sections.buildTimingsFromLevel (0, plain, false));
    EXPECT_TRUE (plain.isEquivalentTo (makeSectionList (
        IDs::SectionTimings,
        { { 0, 12.5, "Intro", "ffffd66b" }, { 12.5, 41, "Verse", "ff64c864" }, { 41, 180, "Chorus", "ff5a9fe8" } })));

    juce::ValueTree snapped (IDs::SectionTimings);
    ASSERT_TRUE (sections.buildTimingsFromLevel (0, snapped, true));
    // With bars every 4 s, 12.5 moves to 12 and 41 to 40, the nearest bar lines.
    EXPECT_EQ (startsOf (snapped), (std::vector<double> { 0.0, 12.0, 40.0 }));
    EXPECT_FLOAT_EQ ((float) snapped.getChild (0)[IDs::endTime], 12.5f) << "ends stay where they were";

    // A level written back by the program keeps its colours and its times.
    sections.setTree (
        songSections ({ makeHierarchy ({ makeSectionLevel (3, "0,12.5,41", "Intro|Verse|Chorus", "ff123456") }) }),
        nullptr);
    // The target still holds the three markers from before and has exactly three again afterwards,
    // so filling it replaces what was there. Snapping is asked for here too, but a level with
    // colours, even just one, keeps its times. Its uncoloured sections then stay without colour
    // instead of getting one from the scheme.
    ASSERT_TRUE (sections.buildTimingsFromLevel (0, snapped, true));
    EXPECT_EQ (startsOf (snapped), (std::vector<double> { 0.0, 12.5, 41.0 }));
    EXPECT_EQ (snapped.getChild (0)[IDs::markerColor].toString(), "ff123456");
    EXPECT_FALSE (snapped.getChild (1).hasProperty (IDs::markerColor));
}

TEST_F (SectionsFixture, RejectedLevelsAreLoggedAndChangeNothing)
{
    auto hierarchy =
        makeHierarchy ({ makeSectionLevel (4, "0,12.5", "Intro"), makeSectionLevel ({}, "", "A"),
                         makeSectionLevel (5, "0,abc", "A|B"), makeSectionLevel (6, "0,1e50", "A|B", "ff0000ff") });
    // The indices 5 and 6 name no level of this hierarchy, which has four. The saved lists are
    // therefore kept as they are when the song is adopted.
    auto tree = songSections ({ makeSectionList (IDs::SectionTimings, { { 0, 5, "Keep" } }), hierarchy,
                                makeSectionList (IDs::SubSectionTimings, { { 0, 5, "keep" } }) },
                              5, 6);
    sections.setTree (tree, nullptr);
    // Copied after the adoption, because setTree itself changes the lists, for example by moving
    // the last end from 5 to 180.
    const auto before = tree.createCopy();

    struct Case
    {
        int index;
        const char* line;
    };
    // In each line, index is the position in the hierarchy, while levelId is the level's own Id
    // property: the third level has index 2 and Id 5. Position 4 lies just past the last level.
    const Case cases[] = {
        { 0, "Invalid section hierarchy times and/or labels for index=0, levelId=4, times=2, labels=1, colors=0: "
             "missing times or mismatched time/label counts" },
        { 1, "Invalid section hierarchy times and/or labels for index=1, levelId=missing, times=0, labels=1, colors=0: "
             "missing times or mismatched time/label counts" },
        { 2, "Invalid section hierarchy times and/or labels for index=2, levelId=5, times=2, labels=2, colors=0: "
             "invalid time value" },
        { 3, "Invalid section hierarchy times and/or labels for index=3, levelId=6, times=2, labels=2, colors=1: "
             "time value out of range" },
        { 4, "Invalid section hierarchy times and/or labels for index=4, levelId=missing, times=0, labels=1, colors=0: "
             "level index out of range" },
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // The target is the shown list itself, so a rejected level must be detected before
        // anything is removed or written. Otherwise the song would lose its sections.
        auto target = sections.getSectionTimings();
        EXPECT_FALSE (sections.buildTimingsFromLevel (c.index, target, true));
        EXPECT_EQ (log.getLines(), juce::StringArray (c.line));

        log.clear();
        sections.setSubIndex (c.index, &undo);
        EXPECT_EQ (log.getLines(), juce::StringArray (c.line));
        EXPECT_TRUE (tree.isEquivalentTo (before)) << "index " << c.index;
    }

    LogCapture log;
    // Asking for no level changes nothing in the song. The undo manager was also handed to each
    // rejected setSubIndex above, so an empty history shows that none of them left a step behind.
    sections.setMainIndex (-1, &undo);
    EXPECT_TRUE (tree.isEquivalentTo (before));
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (SectionsFixture, StoringALevelWritesTheListOrSaysWhyNot)
{
    sections.setTree (songSections ({}), nullptr);
    const auto list =
        makeSectionList (IDs::SectionTimings, { { 0, 10, "50% off" }, { 1234.5678, 1300, "A|B", "FF00FF00" } });

    // A level can be stored over an existing one or directly after the last. There is no level
    // yet, so index 1 would leave a gap and is refused; once index 0 is stored, index 1 is the
    // next free place.
    EXPECT_FALSE (sections.storeLevel (1, list)) << "beyond the level count";
    ASSERT_TRUE (sections.storeLevel (0, list));
    ASSERT_TRUE (sections.storeLevel (1, list));
    const auto hierarchy = sections.getHierarchy();
    EXPECT_EQ ((int) hierarchy.getChild (0)[IDs::Id], 3);
    EXPECT_EQ ((int) hierarchy.getChild (1)[IDs::Id], 3);
    // The second start, 1234.5678, is cut to six significant digits on the way into the level. The
    // first section has no colour and gets a 0, so that the colours stay in step with the times.
    EXPECT_EQ (hierarchy.getChild (0)[IDs::Times].toString(), "0,1234.57");
    EXPECT_EQ (hierarchy.getChild (0)[IDs::Colors].toString(), "0,ff00ff00");
    EXPECT_EQ (hierarchy.getChild (0)[IDs::LabelsEncoding].toString(), "percent-v1");

    juce::ValueTree back (IDs::SectionTimings);
    ASSERT_TRUE (sections.buildTimingsFromLevel (0, back, true));
    EXPECT_EQ (textsOf (back), juce::StringArray ({ "50% off", "A|B" }));

    LogCapture log;
    // A copy is needed for the comparison, since a handle to the level would show any change made
    // by the call and always compare equal to itself.
    const auto levelBefore = hierarchy.getChild (1).createCopy();
    // An empty list is refused with a log line, so a list without markers can't wipe out a stored
    // level.
    EXPECT_FALSE (sections.storeLevel (1, juce::ValueTree (IDs::SectionTimings)));
    EXPECT_EQ (log.getLines(),
               juce::StringArray ("Not overwriting section hierarchy for index=1, levelId=3: display markers=0"));
    EXPECT_TRUE (hierarchy.getChild (1).isEquivalentTo (levelBefore));
}

TEST_F (SectionsFixture, DefaultLevelsFollowTheLevelIds)
{
    struct Case
    {
        std::initializer_list<int> ids;
        int main, sub;
    };
    // The results are positions, not Ids: for 4, 6, 8 the main level is position 1, which is Id 6,
    // and the sub level position 2, Id 8. The Ids decide and not the section counts: 3, 6, 7 has
    // the same counts of 1, 2 and 3 sections but gives positions 0 and 1.
    const Case cases[] = {
        { { 2, 3, 4, 5, 6 }, 2, 4 }, { { 4, 6, 8 }, 1, 2 },    { { 3, 6, 7 }, 0, 1 },
        { { 3, 3, 3 }, 2, 2 },       { { 5, 6, 7, 9 }, 0, 2 }, { { 4 }, 0, 0 },
    };
    for (const auto& c : cases)
    {
        sections.setTree (songSections ({ hierarchyWithIds (c.ids) }), nullptr);
        EXPECT_EQ (sections.getDefaultMainLevel(), c.main);
        EXPECT_EQ (sections.getDefaultSubLevel(), c.sub);
    }

    sections.setTree (songSections ({}), nullptr);
    // Without levels both answers are -1, the value for no level.
    EXPECT_EQ (sections.getDefaultMainLevel(), -1);
    EXPECT_EQ (sections.getDefaultSubLevel(), -1);
}

TEST_F (SectionsFixture, ReplacingTheHierarchyDropsTheFinestLevelsButOne)
{
    sections.setTree (songSections ({}), nullptr);
    auto fresh = hierarchyWithIds ({ 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14 });
    // Sets the index alone, without loading a level, to give the replacement something to reset.
    // An index into the old hierarchy would point at an unrelated level of the new one.
    sections.mainIndex = 1;
    listener.calls.clear();

    undo.beginNewTransaction();
    sections.replaceHierarchy (fresh, &undo);
    EXPECT_EQ (sections.mainIndex.get(), -1);
    EXPECT_EQ (sections.subIndex.get(), -1);
    // indexOf finds the first "hierarchy" call. If that is also the last entry of the whole list,
    // the call came exactly once and after all others.
    EXPECT_EQ (listener.calls.indexOf ("hierarchy"), listener.calls.size() - 1) << "once, after the levels are dropped";
    // The hierarchy handed in becomes part of the song without being copied, so the dropping of
    // levels shows in the caller's own handle below.
    EXPECT_EQ (sections.getSectionsTree().getChild (0), fresh);

    juce::Array<int> ids;
    for (const auto& level : fresh)
        ids.add ((int) level[IDs::Id]);
    // Of the twelve levels the first six stay, and from the rest only Id 13, the one before the
    // finest. Ids 9 to 12 and 14 are gone.
    EXPECT_EQ (ids, juce::Array<int> ({ 2, 3, 4, 6, 7, 8, 13 }));
}

TEST_F (SectionsFixture, SelectingLevelsShowsThemAndKeepsEditsOfTheShownList)
{
    auto tree = songSections (
        { makeHierarchy ({ makeSectionLevel (3, "0,60", "A|B"), makeSectionLevel (4, "0,30,60,90", "A|B|C|D"),
                           makeSectionLevel (6, "0,15,30,45", "a|b|c|d") }) });
    sections.setTree (tree, nullptr);

    sections.setMainIndex (0, &undo);
    sections.setSubIndex (2, &undo);
    EXPECT_EQ (textsOf (sections.getSectionTimings()), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (textsOf (sections.getSubSectionTimings()), juce::StringArray ({ "a", "b", "c", "d" }));
    EXPECT_EQ (sections.getSectionTimings().getParent(), tree);
    EXPECT_EQ (sections.getSubSectionTimings().getParent(), tree);

    // An edit of the shown main sections is written back to level 0 when another level is shown.
    sections.getSectionTimings().getChild (1).setProperty (IDs::markerText, "Bridge", nullptr);
    sections.setMainIndex (1, &undo);
    // The new name was only in the shown list. Leaving level 0 writes that list back under the old
    // index before level 1 is loaded; in the other order the edit would be lost or land in the
    // wrong level.
    EXPECT_EQ (sections.getHierarchy().getChild (0)[IDs::Labels].toString(), "A|Bridge");
    EXPECT_EQ (textsOf (sections.getSectionTimings()), juce::StringArray ({ "A", "B", "C", "D" }));

    // The same level on both sides: one shared list; choosing another level separates them again.
    sections.setSubIndex (1, &undo);
    EXPECT_EQ (sections.getSubSectionTimings(), sections.getSectionTimings());
    auto xml = tree.createXml();
    SectionsDataModel::repairTimingsElements (*xml);
    // The hierarchy and one list: a shared list is written to the file once.
    EXPECT_EQ (xml->getNumChildElements(), 2);

    // The sub side leaves the shared list and gets a new one, while the main side keeps the node
    // with level 1's sections. Both must then have the song tree as parent, or one of them would
    // be missing when the song is saved.
    sections.setSubIndex (2, &undo);
    EXPECT_NE (sections.getSubSectionTimings(), sections.getSectionTimings());
    EXPECT_EQ (sections.getSectionTimings().getParent(), tree);
    EXPECT_EQ (sections.getSubSectionTimings().getParent(), tree);
    EXPECT_EQ (textsOf (sections.getSectionTimings()), juce::StringArray ({ "A", "B", "C", "D" }));

    // Sharing the other way round: now the main side joins the list of the sub side, which already
    // shows level 2.
    sections.setMainIndex (2, &undo);
    EXPECT_EQ (sections.getSectionTimings(), sections.getSubSectionTimings());
    // Leaving again must give the main side a list of its own. It is filled from level 0, where
    // the renamed section was stored earlier.
    sections.setMainIndex (0, &undo);
    EXPECT_EQ (textsOf (sections.getSectionTimings()), juce::StringArray ({ "A", "Bridge" }));
    EXPECT_EQ (sections.getSubSectionTimings().getParent(), tree) << "the list left without parent is attached again";
}

// While one list serves both sides, replacing it on one side (deleting all its markers, choosing
// another level) leaves it in the song as the other side's list, edits included; undo makes the two
// sides share it again, redo separates them once more.
TEST_F (SectionsFixture, ReplacingOneSideOfASharedListKeepsTheOtherSidesSections)
{
    using Replace = std::function<void (SectionsDataModel&, juce::UndoManager&)>;
    const Replace clearSub = [] (SectionsDataModel& s, juce::UndoManager& u) { s.createTimingsTree (false, &u); };
    const Replace clearMain = [] (SectionsDataModel& s, juce::UndoManager& u) { s.createTimingsTree (true, &u); };
    const Replace resetSub = [] (SectionsDataModel& s, juce::UndoManager& u) { s.resetSections (false, &u); };
    // Both sides share level 1 in this test. The main side goes to level 0 and the sub side to
    // level 2, because choosing level 1 again would give no reason to separate them.
    const Replace mainLevel = [] (SectionsDataModel& s, juce::UndoManager& u) { s.setMainIndex (0, &u); };
    const Replace subLevel = [] (SectionsDataModel& s, juce::UndoManager& u) { s.setSubIndex (2, &u); };

    struct Case
    {
        const char* what;
        bool sharedThroughSubLevel; // the sub side chose the main level, or the main side the sub level
        bool replacesMain;
        Replace replace;
    };
    const Case cases[] = {
        { "delete all sub-sections", true, false, clearSub },  { "delete all sub-sections", false, false, clearSub },
        { "delete all sections", true, true, clearMain },      { "delete all sections", false, true, clearMain },
        { "reset the sub-sections", true, false, resetSub },   { "another main level", true, true, mainLevel },
        { "another main level", false, true, mainLevel },      { "another sub level", true, false, subLevel },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + (c.sharedThroughSubLevel ? ", shared by the sub side" : ", by the main"));
        auto tree = songSections (
            { makeHierarchy ({ makeSectionLevel (3, "0,60", "A|B"), makeSectionLevel (4, "0,30,60,90", "A|B|C|D"),
                               makeSectionLevel (6, "0,15,30,45", "a|b|c|d") }) });
        sections.setTree (tree, nullptr);
        // The side that chooses level 1 second is the one that joins the other's list. Both orders
        // are tried, since the shared node starts out as the main list in one case and as the sub
        // list in the other.
        if (c.sharedThroughSubLevel)
        {
            sections.setMainIndex (1, nullptr);
            sections.setSubIndex (1, nullptr);
        }
        else
        {
            sections.setSubIndex (1, nullptr);
            sections.setMainIndex (1, nullptr);
        }
        auto shared = sections.getSectionTimings();
        ASSERT_EQ (shared, sections.getSubSectionTimings());

        // Drops the steps of earlier rows, so the history holds only the edit and the replacement.
        // They are separate transactions: one undo takes back the replacement and leaves the label
        // "Intro" in place.
        undo.clearUndoHistory();
        undo.beginNewTransaction();
        shared.getChild (0).setProperty (IDs::markerText, "Intro", &undo);
        undo.beginNewTransaction();
        c.replace (sections, undo);

        const auto& kept = c.replacesMain ? sections.getSubSectionTimings() : sections.getSectionTimings();
        const auto& replaced = c.replacesMain ? sections.getSectionTimings() : sections.getSubSectionTimings();
        // The side that was not replaced must go on with the same node and not with a copy, since
        // the edit and any handles belong to that node.
        EXPECT_EQ (kept, shared);
        EXPECT_NE (replaced, shared);
        EXPECT_EQ (kept.getParent(), tree) << "the other side's sections stay in the song";
        EXPECT_EQ (replaced.getParent(), tree);
        EXPECT_EQ (textsOf (kept), juce::StringArray ({ "Intro", "B", "C", "D" }));

        undo.undo();
        EXPECT_EQ (sections.getSectionTimings(), shared);
        EXPECT_EQ (sections.getSubSectionTimings(), shared);
        EXPECT_EQ (shared.getParent(), tree);
        EXPECT_EQ (textsOf (sections.getSectionTimings()), juce::StringArray ({ "Intro", "B", "C", "D" }));
        int lists = 0;
        // Each check for a type adds 0 or 1, so the sum is the number of lists in the song under
        // either name. A list left over from the replacement would make it 2.
        for (const auto& child : tree)
            lists += child.hasType (IDs::SectionTimings) || child.hasType (IDs::SubSectionTimings);
        EXPECT_EQ (lists, 1) << "after undo one list serves both sides again";

        undo.redo();
        EXPECT_EQ (kept, shared);
        EXPECT_NE (replaced, shared);
        EXPECT_EQ (sections.getSectionTimings().getParent(), tree);
        EXPECT_EQ (sections.getSubSectionTimings().getParent(), tree);
    }
}

// A reference lane's own model over a tree of its own may record its list swaps in the song's undo
// history and go away before they are undone; undoing and redoing them then changes nothing.
TEST_F (SectionsFixture, UndoingASwapOfAModelThatIsGoneChangesNothing)
{
    // The tree is declared outside the block and so outlives the model, as does the undo history
    // with the step recorded inside.
    juce::ValueTree referenceTree (IDs::Sections);
    {
        SectionsDataModel reference (referenceTree);
        reference.setTree (referenceTree, nullptr);
        ASSERT_EQ (reference.getSectionTimings(), reference.getSubSectionTimings()) << "one list for both sides";

        undo.beginNewTransaction();
        // Replaces the main side of the shared list only, so the sides are separate from here on
        // and the history holds a swap that belongs to this model.
        reference.setSections (makeSectionList (IDs::SectionTimings, { { 0.0, 60.0, "Imported" } }), &undo);
        EXPECT_NE (reference.getSectionTimings(), reference.getSubSectionTimings());
    }

    const auto before = referenceTree.createCopy();
    // The model is destroyed by now. The recorded step must notice this and do nothing, both
    // backwards and forwards, instead of reaching for an object that no longer exists.
    undo.undo();
    undo.redo();
    EXPECT_TRUE (referenceTree.isEquivalentTo (before));
}

// The section analysis installs its hierarchy and both lists as one step: undo gives back the lists
// the song showed, redo the analysed ones, as often as the user goes back and forth.
TEST_F (SectionsFixture, UndoAndRedoOfAnInstalledAnalysisGoBackAndForthBetweenTheLists)
{
    // Joins both lists into one text, main before the slash and sub after it. An empty shared list
    // gives " / ", and a main list reset to one section beside an empty sub list gives "A / ".
    const auto shown = [this]
    {
        return textsOf (sections.getSectionTimings()).joinIntoString (",") + " / " +
               textsOf (sections.getSubSectionTimings()).joinIntoString (",");
    };

    for (const bool ownMainList : { false, true })
    {
        SCOPED_TRACE (ownMainList ? "the song had a main list of its own" : "the song had one shared list");
        sections.setTree (songSections ({}), nullptr);
        if (ownMainList)
            sections.resetSections (true, nullptr);
        // The preparation is no part of the analysis, so the history starts empty and the first
        // undo takes back just the analysis.
        undo.clearUndoHistory();
        const auto before = shown();

        undo.beginNewTransaction ("Analyze Sections");
        // The hierarchy has to go in first, because the default levels asked for afterwards are
        // worked out from the levels the song holds at that moment. All three steps share one
        // transaction and are undone together.
        sections.replaceHierarchy (lyrevale::test::makeTwoLevelSectionHierarchy(), &undo);
        sections.setMainIndex (sections.getDefaultMainLevel(), &undo);
        sections.setSubIndex (sections.getDefaultSubLevel(), &undo);
        const auto analysed = shown();
        ASSERT_NE (analysed, before);

        // The same recorded steps run again on each pass. A step that leaves the lists in a
        // slightly different state would pass the first time and fail later.
        for (int pass = 0; pass < 3; ++pass)
        {
            ASSERT_TRUE (undo.undo());
            EXPECT_EQ (shown(), before) << "pass " << pass;
            ASSERT_TRUE (undo.redo());
            EXPECT_EQ (shown(), analysed) << "pass " << pass;
        }
    }
}

// Levels chosen or recoloured after an undo or redo of an analysis are those the song holds.
TEST_F (SectionsFixture, UndoAndRedoOfAnInstalledAnalysisGiveBackTheSongsHierarchy)
{
    sections.setTree (songSections ({ twoLevels() }), nullptr);
    const auto old = sections.getHierarchy();
    undo.clearUndoHistory();

    undo.beginNewTransaction ("Analyze Sections");
    const auto analysed = lyrevale::test::makeTwoLevelSectionHierarchy();
    sections.replaceHierarchy (analysed, &undo);
    sections.setMainIndex (sections.getDefaultMainLevel(), &undo);
    sections.setSubIndex (sections.getDefaultSubLevel(), &undo);

    listener.calls.clear();
    ASSERT_TRUE (undo.undo());
    // The tree's child and the model's own handle are checked separately, because the handle could
    // still point to the analysed hierarchy after the tree has gone back to the old one.
    EXPECT_EQ (sections.getSectionsTree().getChildWithName (IDs::Hierarchy), old);
    EXPECT_EQ (sections.getHierarchy(), old);
    EXPECT_TRUE (listener.calls.contains ("hierarchy"));

    juce::ValueTree level (IDs::SectionTimings);
    ASSERT_TRUE (sections.buildTimingsFromLevel (1, level, false));
    // Level 1 of the old hierarchy has the single label "a". Reading a level through the model
    // shows that it works with the restored hierarchy and not just returns it.
    EXPECT_EQ (textsOf (level), juce::StringArray ({ "a" })) << "a level of the song's own hierarchy";

    listener.calls.clear();
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (sections.getHierarchy(), analysed);
    EXPECT_EQ (sections.getSectionsTree().getChildWithName (IDs::Hierarchy), analysed);
    EXPECT_TRUE (listener.calls.contains ("hierarchy"));
}

// Undoing the choice of a level shows the level chosen before it, so that choosing the next one
// writes the shown sections back to their own level and not over the level that was undone.
TEST_F (SectionsFixture, UndoingALevelChoiceGoesBackToTheLevelShownBefore)
{
    auto tree = songSections (
        { makeHierarchy ({ makeSectionLevel (3, "0,60", "A|B"), makeSectionLevel (4, "0,30,60,90", "A|B|C|D"),
                           makeSectionLevel (6, "0,15,30,45", "a|b|c|d") }) });
    sections.setTree (tree, nullptr);
    // These choices are the starting point, main level 0 and sub level 2, and are made without
    // undo so that they can't be taken back by the steps below.
    sections.setMainIndex (0, nullptr);
    sections.setSubIndex (2, nullptr);
    undo.clearUndoHistory();

    // The level panel reads the level when it hears of the list, in either order of the two.
    struct LevelReader : SectionsDataModel::Listener
    {
        // Reads the index from inside the callback, so it sees what the model says at that very
        // moment. The index must already be right when the list is announced. The start value -2
        // shows that no call has come yet.
        SectionsDataModel& model;
        int mainLevel = -2, subLevel = -2;
        explicit LevelReader (SectionsDataModel& m) : model (m) {}
        void sectionsChanged (juce::ValueTree&, juce::UndoManager*) override { mainLevel = model.getMainIndex(); }
        void subSectionsChanged (juce::ValueTree&, juce::UndoManager*) override { subLevel = model.getSubIndex(); }
    } reader (sections);
    sections.addListener (&reader);

    undo.beginNewTransaction ("Section Level");
    sections.setMainIndex (1, &undo);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (sections.getMainIndex(), 0);
    EXPECT_EQ (reader.mainLevel, 0);
    EXPECT_EQ (textsOf (sections.getSectionTimings()), juce::StringArray ({ "A", "B" }));
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (reader.mainLevel, 1);
    // Leaves level 0 shown with the choice of level 1 undone, which is the state the next steps
    // start from.
    ASSERT_TRUE (undo.undo());

    undo.beginNewTransaction ("Section Level");
    sections.setMainIndex (1, &undo);
    EXPECT_EQ (textsOf (sections.getSectionTimings()), juce::StringArray ({ "A", "B", "C", "D" }))
        << "the level undone can be chosen again";
    sections.setMainIndex (0, &undo);
    // Leaving level 1 writes the shown list back to it. Had the model still taken level 1 as shown
    // after the undo, the two sections A and B of level 0 would have been written over these four.
    EXPECT_EQ (sections.getHierarchy().getChild (1)[IDs::Labels].toString(), "A|B|C|D")
        << "level 1 keeps its own sections";

    // The transaction holds two choices, from level 0 to 1 and back to 0. Redo must replay both in
    // order and end on the second one.
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (sections.getMainIndex(), 0);

    // Undoing a sub level likewise.
    undo.beginNewTransaction ("Sub Level");
    sections.setSubIndex (1, &undo);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (sections.getSubIndex(), 2);
    EXPECT_EQ (reader.subLevel, 2);
    EXPECT_EQ (textsOf (sections.getSubSectionTimings()), juce::StringArray ({ "a", "b", "c", "d" }));
    // The reader lives on the stack while the model belongs to the fixture, so it has to be taken
    // off before the test body ends.
    sections.removeListener (&reader);
}
