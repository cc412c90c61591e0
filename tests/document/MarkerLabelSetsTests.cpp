/*
 * Tests the collection of label-colour schemes held in one ValueTree with a child per scheme. The
 * plain tests cover which trees are accepted, how missing later kinds are added and what the
 * built-in defaults hold. The fixture tests start from those defaults and drive export, import and
 * loading from text through scripted dialogs: a test queues the files and answers, makes the call,
 * then checks the dialogs shown, the files on disk and the live tree. Because getTree() hands out
 * the live tree, tests that expect it unchanged or restored compare it with a deep copy taken
 * beforehand.
 */
#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedWorkingFolder.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

using lyrevale::test::ScriptedUserDialogs;
using lyrevale::test::TestAppContext;

namespace
{
// Appends one empty child per listed kind, in the given order and with duplicates kept, so a case
// can vary order, count and gaps freely. The type parameter exists for the case where the children
// are right but the root is not.
juce::ValueTree treeWithKinds (std::initializer_list<juce::Identifier> kinds,
                               const juce::Identifier& type = IDs::MarkerLabelSets)
{
    juce::ValueTree tree (type);
    for (const auto& kind : kinds)
        tree.appendChild (juce::ValueTree (kind), nullptr);
    return tree;
}

// The order of the members matters: folder is initialised from context, so context has to be
// declared before it.
struct LabelSetCollection : ::testing::Test
{
    TestAppContext context;
    MarkerLabelSets sets;
    juce::File folder = context.getFolder().getChildFile ("exports");

    // The folder must exist on disk before a test writes into it. A failed ASSERT here makes
    // GoogleTest skip the test body, so no test runs on schemes that were not created.
    void SetUp() override
    {
        folder.createDirectory();
        ASSERT_TRUE (sets.createLabelSets (MarkerLabelSets::getBuiltInDefaults()));
    }

    ScriptedUserDialogs& dialogs() { return context.dialogs; }
};
} // namespace

TEST (MarkerLabelSets, ValidTreesNeedTheFourRequiredKinds)
{
    using namespace IDs;
    // Validity rests on which kinds are present, not on their order or number. Case 1 lists the
    // four in reverse with an extra kind and passes; case 2 has five children but no NoteLabelSet,
    // and case 3 has six but no TimeSigLabelSet, so both fail. Case 4 has the right children under
    // the wrong root type.
    struct Case
    {
        juce::ValueTree tree;
        bool valid;
    };
    const Case cases[] = {
        { treeWithKinds ({ TimeSigLabelSet, SectionLabelSet, ChordLabelSet, NoteLabelSet }), true },
        { treeWithKinds ({ NoteLabelSet, ChordLabelSet, SectionLabelSet, TimeSigLabelSet, WaveformLabelSet }), true },
        { treeWithKinds ({ TimeSigLabelSet, SectionLabelSet, ChordLabelSet, LyricLabelSet, WaveformLabelSet }), false },
        { treeWithKinds (
              { SectionLabelSet, ChordLabelSet, NoteLabelSet, LyricLabelSet, LyricLabelSet, WaveformLabelSet }),
          false },
        { treeWithKinds ({ TimeSigLabelSet, SectionLabelSet, ChordLabelSet, NoteLabelSet }, IDs::Markers), false },
        { treeWithKinds ({}), false },
        { juce::ValueTree(), false },
        { MarkerLabelSets::getBuiltInDefaults(), true },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (MarkerLabelSets::isValidTree (cases[i].tree), cases[i].valid) << "case " << i;
        // Both predicates are held to the same answer for the whole table, so a change to one of
        // them has to be made in the other too.
        EXPECT_EQ (MarkerLabelSets::isValidLabelSetTree (cases[i].tree), cases[i].valid) << "case " << i;
    }
}

TEST (MarkerLabelSets, CreatingAddsMissingLaterKindsAndRefusesInvalidTrees)
{
    MarkerLabelSets sets;
    EXPECT_FALSE (
        sets.createLabelSets (treeWithKinds ({ IDs::TimeSigLabelSet, IDs::SectionLabelSet, IDs::ChordLabelSet })));
    // The refused tree did contain a SectionLabelSet, so a null here shows that a refusal leaves
    // nothing half created.
    EXPECT_EQ (sets.getSectionLabelSet(), nullptr);

    auto settingsTree =
        treeWithKinds ({ IDs::TimeSigLabelSet, IDs::SectionLabelSet, IDs::ChordLabelSet, IDs::NoteLabelSet });
    ASSERT_TRUE (sets.createLabelSets (settingsTree));
    // Four kinds were given and three added, which makes seven. The additions go behind the
    // existing children, at indices 4, 5 and 6, so the caller's own order is kept.
    EXPECT_EQ (settingsTree.getNumChildren(), 7);
    EXPECT_EQ (settingsTree.getChild (4).getType(), IDs::LyricLabelSet);
    EXPECT_EQ (settingsTree.getChild (5).getType(), IDs::ExtControllersLabelSet);
    EXPECT_EQ (settingsTree.getChild (6).getType(), IDs::WaveformLabelSet);

    // ValueTree's == asks whether both handles refer to the same underlying node, not whether the
    // contents match, so an equal copy would fail here.
    EXPECT_EQ (sets.getTree(), settingsTree) << "the schemes work on the settings tree itself";
    EXPECT_EQ (sets.getWaveformLabelSet()->getTree(), settingsTree.getChild (6));
    EXPECT_EQ (sets.getLabelSet (IDs::ChordLabelSet), sets.getChordLabelSet());
    EXPECT_EQ (sets.getChordLabelSet()->getIgnoredCharacters(), ":");
    EXPECT_EQ (sets.getSectionLabelSet()->getIgnoredCharacters(), "");
}

TEST (MarkerLabelSets, BuiltInDefaultsAreOneFileOfAllSchemes)
{
    const auto text = MarkerLabelSets::getBuiltInDefaultsXml();
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once the CRLF pairs are taken out, a line feed that remains must have stood without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CRLF";

    const auto tree = MarkerLabelSets::getBuiltInDefaults();
    ASSERT_TRUE (MarkerLabelSets::isValidTree (tree));
    EXPECT_EQ ((int) tree[IDs::version], MarkerLabelSets::builtInVersion);

    struct Kind
    {
        juce::Identifier type;
        int entries;
        const char* first;
    };
    // Rows follow the child order of the built-in tree, where LyricLabelSet comes last. That
    // differs from the order in which createLabelSets appends missing kinds, so code should find a
    // scheme by type rather than by position.
    const Kind kinds[] = {
        { IDs::TimeSigLabelSet, 6, "2/4" },         { IDs::SectionLabelSet, 29, "<default>" },
        { IDs::ChordLabelSet, 1, "<default>" },     { IDs::NoteLabelSet, 2, "<default>" },
        { IDs::ExtControllersLabelSet, 2, "Midi" }, { IDs::WaveformLabelSet, 6, "vocals*" },
        { IDs::LyricLabelSet, 5, "<default>" },
    };
    // This has to be an ASSERT: the loop below runs over the tree's children and indexes kinds
    // with the same number, so a longer tree would read past the array.
    ASSERT_EQ (tree.getNumChildren(), (int) std::size (kinds));
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        EXPECT_EQ (tree.getChild (i).getType(), kinds[i].type);
        EXPECT_EQ (tree.getChild (i).getNumChildren(), kinds[i].entries) << kinds[i].type.toString();
        EXPECT_EQ (tree.getChild (i).getChild (0)[IDs::name].toString(), kinds[i].first);
    }

    MarkerLabelSets sets;
    ASSERT_TRUE (sets.createLabelSets (tree));
    struct Colour
    {
        MarkerLabelSet::Ptr scheme;
        const char* text;
        juce::uint32 argb;
    };
    // The rows go through the live schemes, not the XML, so they also check that creation carries
    // the colours over. The "7/8" row expects 0x00000000, the same value as the default
    // juce::Colour() handed to the lookup.
    const Colour colours[] = {
        { sets.getWaveformLabelSet(), "Vocals 2", 0xFF48CAE4 },
        { sets.getWaveformLabelSet(), "the rest", 0xFFFF9F1C },
        { sets.getLyricLabelSet(), "female", 0xFFF6A1E9 },
        { sets.getLyricLabelSet(), "la la", 0xFF91DCFB },
        { sets.getNoteLabelSet(), "Practice This!", 0xFFFF1818 },
        { sets.getChordLabelSet(), "C:maj", 0xFFE1E8C9 },
        { sets.getTimeSigLabelSet(), "7/8", 0x00000000 },
        { sets.getExtControllersLabelSet(), "osc", 0xFFA3FF71 },
    };
    for (const auto& c : colours)
        EXPECT_EQ (c.scheme->getColourForLabel (c.text, juce::Colour(), false), juce::Colour (c.argb)) << c.text;
}

TEST_F (LabelSetCollection, ExportingAllThenImportingRestoresEverySchemeAndTheVersion)
{
    // A deep copy is needed because a ValueTree is a shared handle: without createCopy, the later
    // comparison would set the live tree against itself and pass whatever the import did.
    const auto original = sets.getTree().createCopy();
    // Held so that the pointer can be compared after the import. Code that keeps a scheme object
    // relies on an import refilling it rather than replacing it.
    const auto section = sets.getSectionLabelSet();

    // The chosen name has no extension; the export is expected to complete it to "all.mset".
    dialogs().files = { folder.getChildFile ("all") };
    ASSERT_TRUE (sets.exportAll());
    const auto file = folder.getChildFile ("all.mset");
    ASSERT_TRUE (file.existsAsFile());

    // Change everything that a file restores.
    auto root = sets.getTree();
    // root is another handle on the live tree, so this changes the version inside sets. It has to
    // differ from the exported 5 for the check after the import to mean something.
    root.setProperty (IDs::version, 2, nullptr);
    section->setColours ({ juce::Colours::red });
    sets.getChordLabelSet()->setLabel ("X", "ff000000", false, -1);
    sets.getLyricLabelSet()->copyFrom (juce::ValueTree (IDs::LyricLabelSet));

    dialogs().files = { file };
    ASSERT_TRUE (sets.importAll());
    // isEquivalentTo compares type, properties and children in depth, which is what is wanted
    // here, since original is a separate copy and == would be false.
    EXPECT_TRUE (sets.getTree().isEquivalentTo (original));
    EXPECT_EQ (sets.getSectionLabelSet(), section) << "the scheme objects stay the same";
    EXPECT_EQ ((int) sets.getTree()[IDs::version], 5);
    // The record of dialogs is not reset between the two calls, so entry 0 is the export's chooser
    // and entry 1 the import's.
    EXPECT_EQ (dialogs().shown[0].title, "Export Marker Track Label-Color Scheme");
    EXPECT_EQ (dialogs().shown[1].title, "Import Marker Track Label-Color Scheme...");
}

TEST_F (LabelSetCollection, ImportingAllRefusesFilesLackingARequiredSchemeAndAcceptsOnesLackingLaterOnes)
{
    const auto original = sets.getTree().createCopy();
    const auto single = folder.getChildFile ("one.mset");
    // A proper scheme file, but for one scheme: its root is SectionLabelSet instead of the
    // collection's type.
    single.replaceWithText ("<SectionLabelSet><Label name=\"A\" color=\"ff000000\"/></SectionLabelSet>");

    dialogs().files = { single };
    EXPECT_FALSE (sets.importAll());
    // Entry 0 is the file chooser and entry 1 the notice. The ASSERT guards the indexing of
    // shown[1] below.
    ASSERT_EQ (dialogs().shown.size(), 2u);
    EXPECT_EQ (dialogs().shown[1].kind, ScriptedUserDialogs::Kind::notice);
    EXPECT_EQ (dialogs().shown[1].title, "Invalid data file");
    EXPECT_EQ (dialogs().shown[1].message, "The selected file doesn't contain the Label-Color schemes for ALL tracks.");
    EXPECT_TRUE (sets.getTree().isEquivalentTo (original));

    // A file cut short is no scheme file at all: refused with a message that names it.
    const auto cut = folder.getChildFile ("cut.mset");
    cut.replaceWithText ("<MarkerLabelSets version=\"5\"><ChordLabelSet>");
    // Clears the dialogs recorded so far, so that the notice is again entry 1 in the next part.
    dialogs().reset();
    dialogs().files = { cut };
    EXPECT_FALSE (sets.importAll());
    ASSERT_EQ (dialogs().shown.size(), 2u);
    EXPECT_EQ (dialogs().shown[1].kind, ScriptedUserDialogs::Kind::notice);
    EXPECT_EQ (dialogs().shown[1].title, "Invalid data file");
    EXPECT_EQ (dialogs().shown[1].message, "The file is not a Label-Color scheme file, or it is damaged. The schemes "
                                           "were kept as they were.\n\n'" + cut.getFullPathName() + "'");
    EXPECT_TRUE (sets.getTree().isEquivalentTo (original));

    // Lacking a required kind: refused with a message naming what it lacks; nothing changes.
    const auto incomplete = folder.getChildFile ("incomplete.mset");
    // Four children, but the later kind WaveformLabelSet does not make up for the absent
    // TimeSigLabelSet. The version 9 differs from the live 5, so even a version taken over from
    // the refused file would break the equivalence check.
    incomplete.replaceWithText ("<MarkerLabelSets version=\"9\"><ChordLabelSet/><NoteLabelSet/><SectionLabelSet/>"
                                "<WaveformLabelSet/></MarkerLabelSets>");
    dialogs().reset();
    dialogs().files = { incomplete };
    const auto importFolder = sets.getImportFolder();
    EXPECT_FALSE (sets.importAll());
    ASSERT_EQ (dialogs().shown.size(), 2u);
    EXPECT_EQ (dialogs().shown[1].kind, ScriptedUserDialogs::Kind::notice);
    EXPECT_EQ (dialogs().shown[1].title, "Invalid data file");
    EXPECT_EQ (dialogs().shown[1].message,
               "The selected file doesn't contain the Label-Color schemes for ALL tracks.\n\nIt has no "
               "TimeSigLabelSet. The schemes were kept as they were.");
    EXPECT_TRUE (sets.getTree().isEquivalentTo (original));
    EXPECT_EQ (sets.getImportFolder(), importFolder) << "a file not imported is not remembered";

    // Lacking only later kinds: those schemes are emptied.
    EXPECT_TRUE (
        sets.loadFromXmlText ("<MarkerLabelSets version=\"5\"><TimeSigLabelSet/><ChordLabelSet/><NoteLabelSet/>"
                              "<SectionLabelSet><Label name=\"S\" color=\"ff000000\"/></SectionLabelSet>"
                              "</MarkerLabelSets>"));
    EXPECT_EQ (sets.getSectionLabelSet()->getLabels (true), juce::StringArray ({ "S" }));
    EXPECT_EQ (sets.getWaveformLabelSet()->getNumLabels(), 0);
    EXPECT_EQ (sets.getLyricLabelSet()->getNumLabels(), 0);
}

TEST_F (LabelSetCollection, LoadingTheBuiltInTextResetsTheLiveSchemes)
{
    const auto original = sets.getTree().createCopy();
    int reloads = 0;
    // Counts reloads through a reference to the test's own variable, which is declared first and
    // so outlives the listener.
    struct Counter : MarkerLabelSet::Listener
    {
        int& count;
        explicit Counter (int& c)
            : count (c)
        {
        }
        void labelSetReloaded (const juce::ValueTree&) override { ++count; }
    } counter (reloads);
    sets.getSectionLabelSet()->addListener (&counter);

    sets.getSectionLabelSet()->setColours ({ juce::Colours::red, juce::Colours::red });
    // Three refusals: text that is not XML, a document cut short, and a single scheme on its own.
    // The listener is already attached, so a refusal that touched the section scheme with a reload
    // would push the count above 2.
    EXPECT_FALSE (sets.loadFromXmlText ("not a document"));
    EXPECT_FALSE (sets.loadFromXmlText ("<MarkerLabelSets><SectionLabelSet>"));
    EXPECT_FALSE (sets.loadFromXmlText ("<SectionLabelSet/>"));
    EXPECT_TRUE (sets.loadFromXmlText (MarkerLabelSets::getBuiltInDefaultsXml()));
    EXPECT_TRUE (sets.getTree().isEquivalentTo (original));
    EXPECT_EQ (reloads, 2) << "once for the colours, once for the reload";
    // sets belongs to the fixture and outlives this local listener, so leaving it registered would
    // keep a dangling pointer.
    sets.getSectionLabelSet()->removeListener (&counter);
}

TEST_F (LabelSetCollection, FoldersFollowTheLastExportAndImport)
{
    const auto settingsFolder = context.settings->getMarkerLabelSetsFolder();
    EXPECT_TRUE (settingsFolder.isDirectory());
    EXPECT_EQ (settingsFolder.getFileName(), "marker_label_sets");
    EXPECT_EQ (sets.getExportFolder(), settingsFolder);
    EXPECT_EQ (sets.getImportFolder(), settingsFolder);

    const auto first = folder.getChildFile ("first");
    const auto second = folder.getChildFile ("second");
    first.createDirectory();
    second.createDirectory();

    // One scheme exported to the first folder, then all schemes to the second.
    dialogs().files = { first.getChildFile ("section.mset") };
    ASSERT_TRUE (sets.getSectionLabelSet()->exportToFile());
    dialogs().files = { second.getChildFile ("all.mset") };
    ASSERT_TRUE (sets.exportAll());
    // Entry 1 is the chooser for all schemes. It opens where the single scheme was just exported,
    // so both kinds of export share one remembered folder.
    EXPECT_EQ (dialogs().shown[1].location, first);

    // Imports open in the second folder; the next export of all schemes still in the first.
    dialogs().reset();
    // No file is queued after the reset, so each of the three calls shows its chooser and nothing
    // more. A notice in between would shift the indices checked below.
    sets.getSectionLabelSet()->chooseImportFile();
    sets.importAll();
    sets.exportAll();
    ASSERT_EQ (dialogs().shown.size(), 3u);
    EXPECT_EQ (dialogs().shown[0].location, second);
    EXPECT_EQ (dialogs().shown[1].location, second);
    // Exporting all schemes to the second folder moved the place where imports open, but not the
    // place where exports open.
    EXPECT_EQ (dialogs().shown[2].location, first);
}

TEST_F (LabelSetCollection, OverwritingAnExistingFileOfAllSchemesNeedsConsent)
{
    const auto existing = folder.getChildFile ("all.mset");
    existing.replaceWithText ("keep me");

    // The chooser returns "all", while the file at risk is "all.mset". The question therefore has
    // to be asked about the completed name, or the existing file would be replaced unasked.
    dialogs().files = { folder.getChildFile ("all") };
    dialogs().answers = { false };
    EXPECT_FALSE (sets.exportAll());
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    dialogs().files = { folder.getChildFile ("all") };
    dialogs().answers = { true };
    EXPECT_TRUE (sets.exportAll());
    EXPECT_TRUE (existing.loadFileAsString().contains ("<MarkerLabelSets version=\"5\">"));
}

// The song's own audio chosen in the chooser (which asked about replacing it): refused with a word,
// for one scheme and for all, and the audio kept.
TEST_F (LabelSetCollection, AnExportOntoTheOpenSongsAudioIsRefused)
{
    const auto songAudio = folder.getChildFile ("Song.mp3");
    ASSERT_TRUE (songAudio.replaceWithText ("the song's audio"));
    AudioDataModel audio;
    audio.audioFilename = songAudio.getFullPathName();
    // Adding the model to the store is what makes this path the open song's audio for the exports
    // below.
    context.store.add (audio);

    dialogs().files = { songAudio };
    EXPECT_FALSE (sets.getSectionLabelSet()->exportToFile());
    dialogs().files = { songAudio };
    EXPECT_FALSE (sets.exportAll());

    EXPECT_EQ (songAudio.loadFileAsString(), "the song's audio");
    // Filtering by kind leaves the choosers out, so the count of two means one notice per refused
    // export.
    const auto notices = dialogs().shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 2u);
    for (const auto& notice : notices)
        EXPECT_TRUE (notice.message.contains ("belongs to the open song")) << notice.message;
}

// A name that starts with '~' is a name, not a home folder: completed with ".mset", the scheme
// file is written in the chosen folder instead of the program's working folder.
TEST_F (LabelSetCollection, ANameThatStartsWithATildeIsCompletedInTheChosenFolder)
{
    // Starts empty, so the count of zero at the end reveals a file that was resolved against the
    // working folder.
    const auto working = context.getFolder().getChildFile ("working");
    ASSERT_TRUE (working.createDirectory());
    const lyrevale::test::ScopedWorkingFolder inWorking (working);
    // Builds the path as one absolute string, because juce::File::getChildFile treats a name
    // starting with '~' as an absolute path and would leave the folder.
    const auto inFolder = [this] (const juce::String& name)
    { return juce::File (folder.getFullPathName() + "/" + name); };

    dialogs().files = { inFolder ("~All") };
    ASSERT_TRUE (sets.exportAll());
    dialogs().files = { inFolder ("~Sections") };
    ASSERT_TRUE (sets.getSectionLabelSet()->exportToFile());

    EXPECT_TRUE (inFolder ("~All.mset").loadFileAsString().contains ("<MarkerLabelSets"));
    EXPECT_TRUE (inFolder ("~Sections.mset").existsAsFile());
    EXPECT_EQ (working.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (LabelSetCollection, AnExportCutShortKeepsTheFileItWouldReplaceAndSaysSo)
{
    const auto existing = folder.getChildFile ("all.mset");
    existing.replaceWithText ("keep me");
    // Checks the test's own premise: a text of 512 bytes or less would fit under the limit and the
    // export would succeed.
    ASSERT_GT (sets.getTree().createXml()->toString().getNumBytesAsUTF8(), (size_t) 512);

    dialogs().files = { folder.getChildFile ("all") };
    dialogs().answers = { true };
    // Starts as true so that the check below can pass only if exportAll itself returned false.
    bool exported = true;
    {
        // A file-size limit cuts the text short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (512);
        ASSERT_TRUE (limit.isActive());
        exported = sets.exportAll();
    }

    EXPECT_FALSE (exported);
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    // The one entry is all.mset. Directories are counted too, so leftovers of either sort would
    // show.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file is left";
    ASSERT_FALSE (dialogs().shown.empty());
    // The last dialog is taken because the chooser and the question about replacing the file come
    // before the error.
    EXPECT_EQ (dialogs().shown.back().title, "Error writing file");
}

// A scheme file holds what no user makes: its schemes keep their first labels, their texts cut.
TEST_F (LabelSetCollection, ImportedSchemesKeepTheirFirstLabelsWithinTheirLength)
{
    juce::String text ("<MarkerLabelSets version=\"5\"><TimeSigLabelSet/><SectionLabelSet/><NoteLabelSet/>"
                       "<ChordLabelSet>");
    text << "<Label name=\"" << juce::String::repeatedString ("A", 100000) << "\" color=\"FF112233\"/>";
    // Starts at 1 because the long "A" label already takes index 0, so label "C" plus i sits at
    // index i. Together that makes maxLabelsPerScheme + 500 labels, 500 more than are kept.
    for (int i = 1; i < MarkerLabelSets::maxLabelsPerScheme + 500; ++i)
        text << "<Label name=\"C" << i << "\" color=\"FF445566\"/>";
    text << "</ChordLabelSet></MarkerLabelSets>";

    ASSERT_TRUE (sets.loadFromXmlText (text));
    const auto& chords = sets.getChordLabelSet()->getTree();
    ASSERT_EQ (chords.getNumChildren(), MarkerLabelSets::maxLabelsPerScheme);
    EXPECT_EQ (chords.getChild (0)[IDs::name].toString(),
               juce::String::repeatedString ("A", MarkerLabelSets::maxLabelLength));
    // The last label kept is the one whose number equals its index, which proves that the surplus
    // was cut from the end and not from the front.
    EXPECT_EQ (chords.getChild (MarkerLabelSets::maxLabelsPerScheme - 1)[IDs::name].toString(),
               "C" + juce::String (MarkerLabelSets::maxLabelsPerScheme - 1));
    EXPECT_EQ (sets.getSectionLabelSet()->getTree().getNumChildren(), 0) << "schemes within the limits are taken whole";
}
