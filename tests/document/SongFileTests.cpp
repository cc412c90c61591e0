/*
 * Builds song trees in memory, sends them through text or disk and back, and checks that what
 * returns is the same song, while damaged, foreign or oversized input is turned away. A tree gets
 * its standard shape from normalise, becomes text through createXml or write, and comes back
 * through parse or load; readInfo is checked beside them as the quicker way to names and audio
 * paths. The builders in the first unnamed namespace supply most of the input, and results are
 * compared as trees, as XML text or by error message. Tests that touch the disk make their own
 * temporary folder, so they do not depend on running order. The file-size limit and signal handler
 * changed in one test belong to the whole process, so that test puts them back itself.
 */
#include "document/Identifiers.h"
#include "document/SafeXml.h"
#include "document/SongFile.h"
#include "document/SongFolderRules.h"
#include "document/ValueText.h"
#include "support/ScopedCommaDecimalLocale.h"
#include "support/TemporaryFolder.h"

#include <sys/resource.h>

#include <csignal>
#include <regex>
#include <set>

namespace
{
// Keeps tree order and repeats, so comparing two of these lists checks the position and number of
// children as well as their presence.
juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

// Follows the list SongFile itself gives, so expectations built from it move along when that list
// changes. The literal names in the first test are what catches such a change.
juce::StringArray standardChildTypes()
{
    juce::StringArray types;
    for (const auto& type : SongFile::getStandardChildTypes())
        types.add (type.toString());
    return types;
}

// Comparing this text is stricter than isEquivalentTo, which accepts the same properties in
// another order; the text shows a changed order too.
juce::String xmlText (const juce::ValueTree& tree)
{
    return SongFile::createXml (tree)->toString();
}

// Takes the times as given, without ordering them, so a caller can make a marker of no length such
// as 5.0 to 5.0. Times stay doubles in the tree, while the colour is stored as text.
juce::ValueTree makeMarker (double start, double end, const juce::String& text, juce::Colour colour)
{
    juce::ValueTree marker (IDs::Marker);
    marker.setProperty (IDs::startTime, start, nullptr);
    marker.setProperty (IDs::endTime, end, nullptr);
    marker.setProperty (IDs::markerText, text, nullptr);
    marker.setProperty (IDs::markerColor, ValueText::colourToText (colour), nullptr);
    return marker;
}

/** A song with something in every kind of place: root texts with characters XML must escape,
    numbers, booleans, ranges, colours, nested children, a Base64 grid and a child nobody knows.
*/
juce::ValueTree makeRichSong()
{
    juce::ValueTree song (IDs::SongData);
    // The bytes c3 a9 are one UTF-8 character, and a juce::String made from a plain char pointer
    // expects ASCII, hence the wrapper. The space after \xa9 also ends the escape: a hex digit
    // there would be read as part of it.
    song.setProperty (IDs::songName, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 <\"Live\"> & Friends")),
                      nullptr);
    // Tab and line feed are delicate in an attribute: a conforming XML parser reads them as spaces
    // unless they are written as character references.
    song.setProperty (IDs::artistNameMeta, "O'Brien\tand\nBand", nullptr);
    song.setProperty (IDs::audioFilename, "Band/Album/Song.mp3", nullptr);
    song.setProperty (IDs::externalStem, false, nullptr);

    // Added before normalise runs, so the song has a child outside the standard list in first
    // place and the standard ones follow it. The round trip then shows that an unknown child keeps
    // both its content and its position.
    juce::ValueTree custom ("PluginState");
    custom.setProperty ("level", 3, nullptr);
    song.appendChild (custom, nullptr);

    // Must come before the lookups below. getChildWithName gives an invalid tree for a child that
    // is not there, and properties or children added to that would never reach the song. The 0.8f
    // ends up as masterVolume under DspData.
    SongFile::normalise (song, nullptr, 0.8f);

    // A ValueTree is a handle to shared data, so edits made through this local variable change the
    // song itself; nothing has to be put back.
    auto sections = song.getChildWithName (IDs::Sections);
    juce::ValueTree timings (IDs::SectionTimings);
    // The end of this marker and the start of the next hold the same long fraction, so a writer
    // that rounds to fewer digits makes the round trip fail.
    timings.appendChild (makeMarker (0.0, 12.345678901234, "Intro", juce::Colour (0xffffd66b)), nullptr);
    timings.appendChild (makeMarker (12.345678901234, 40.5, "Verse 1", juce::Colour (0x8064c864)), nullptr);
    sections.appendChild (timings, nullptr);
    sections.setProperty (IDs::AutoExpand, true, nullptr);

    auto beats = song.getChildWithName (IDs::Beats);
    // The grid is 64 raw doubles, 0.01, 0.51 and so on up to 31.51, which makes 512 bytes in the
    // machine's own byte order. JUCE's toBase64Encoding puts the byte count in front of the
    // characters, so the text has to be read with fromBase64Encoding and not with a standard
    // Base64 decoder.
    juce::MemoryBlock grid;
    for (int i = 0; i < 64; ++i)
    {
        const double time = 0.5 * i + 0.01;
        grid.append (&time, sizeof (time));
    }
    beats.setProperty (IDs::ExactBeatGrid, grid.toBase64Encoding(), nullptr);
    beats.setProperty (IDs::Bpm, 120.0, nullptr);
    // Bars at 0.125, 2.125, 4.125 and 6.125. They must rise, because reading refuses a bar list
    // that is out of time order. These fractions are exact in binary, so their text is short and
    // the locale test can look for 2.125 literally.
    juce::ValueTree barBeats (IDs::BeatTimings);
    for (int bar = 0; bar < 4; ++bar)
    {
        juce::ValueTree entry (IDs::BarBeat);
        entry.setProperty (IDs::time, 2.0 * bar + 0.125, nullptr);
        entry.setProperty (IDs::bar, bar, nullptr);
        entry.setProperty (IDs::beat, 1, nullptr);
        barBeats.appendChild (entry, nullptr);
    }
    beats.appendChild (barBeats, nullptr);

    auto transport = song.getChildWithName (IDs::Transport);
    transport.setProperty (IDs::loopRegion, ValueText::rangeToText ({ 1.25, 9.5 }), nullptr);
    // Sixteen significant digits, so the value comes back equal only if the text carries the full
    // precision of a double.
    transport.setProperty (IDs::playheadTime, 3.141592653589793, nullptr);

    auto markers = song.getChildWithName (IDs::Markers);
    markers.appendChild (
        makeMarker (5.0, 5.0, juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xaa practise this")), juce::Colours::red),
        nullptr);

    // A freshly normalised song reports this flag as true, so losing the property on the way to
    // disk or overwriting it with a default would show as a difference.
    song.getChildWithName (IDs::Analyzers).setProperty (IDs::computeBeats, false, nullptr);
    return song;
}

// The body has to bring the root element itself and may put a document type before it, since both
// belong after the XML declaration.
juce::String songText (const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body;
}
} // namespace

TEST (SongFile, NormalisingAnEmptySongGivesItTheStandardShape)
{
    juce::ValueTree song (IDs::SongData);
    SongFile::normalise (song, nullptr, 0.75f);

    EXPECT_EQ (childTypes (song), standardChildTypes());
    // The line above compares with SongFile's own list and would follow any change to it; this
    // literal text fixes the names and their order.
    EXPECT_EQ (standardChildTypes().joinIntoString (","),
               "Sections,Tonal,Markers,Lyric,ControllerData,TimeSigs,Beats,DspData,Transport,Metronome,"
               "Keyboard,Stems,Trainers,KeyTrainer,Workspace,PitchViewer,Analyzers");
    EXPECT_EQ (childTypes (song.getChildWithName (IDs::Workspace)), juce::StringArray ("WaveView"));
    EXPECT_FALSE (song.getChildWithName (IDs::VideoData).isValid()) << "only video songs have video data";

    const auto uuid = song[IDs::uuid].toString().toStdString();
    // regex_match has to match the whole string, so this also fixes the length: one letter, then
    // five letters or digits.
    EXPECT_TRUE (std::regex_match (uuid, std::regex ("[A-Za-z][A-Za-z0-9]{5}"))) << uuid;

    const auto timeSigs = song.getChildWithName (IDs::TimeSigs);
    // An empty TimeSigs list gets one marker with the text "4" at bar 0 and time 0. The assertion
    // stops the test here if there is none, because the lines below read from that child.
    ASSERT_EQ (timeSigs.getNumChildren(), 1);
    const auto first = timeSigs.getChild (0);
    EXPECT_EQ (first.getType(), IDs::Marker);
    EXPECT_EQ (first[IDs::markerText].toString(), "4");
    EXPECT_EQ ((double) first[IDs::startTime], 0.0);
    EXPECT_EQ ((double) first[IDs::endTime], 0.0);
    EXPECT_FALSE ((bool) first[IDs::addedBar]);
    EXPECT_EQ ((int) first[IDs::barNumber], 0);

    EXPECT_FLOAT_EQ ((float) song.getChildWithName (IDs::DspData)[IDs::masterVolume], 0.75f);
    // The default of true passed to getProperty means that a flag which is not stored counts as
    // switched on, so the check holds whether normalise writes the flags or leaves them out.
    const auto analyzers = song.getChildWithName (IDs::Analyzers);
    for (const auto& flag :
         { IDs::computeTuning, IDs::computeBeats, IDs::computeChords, IDs::computeSections, IDs::computeKey })
        EXPECT_TRUE ((bool) analyzers.getProperty (flag, true)) << flag.toString();
}

// The children given here are deliberately not in standard order. Normalising must leave them
// where they are, append what is lacking behind them and keep values that are already set, such as
// the uuid and the displayed viewer.
TEST (SongFile, NormalisingKeepsExistingChildrenInPlaceAndChangesNothingTheSecondTime)
{
    juce::ValueTree song (IDs::SongData);
    song.setProperty (IDs::uuid, "Ab3dE5", nullptr);
    song.appendChild (juce::ValueTree (IDs::Beats), nullptr);
    song.appendChild (juce::ValueTree ("Custom"), nullptr);
    song.appendChild (juce::ValueTree (IDs::Tonal), nullptr);
    juce::ValueTree workspace (IDs::Workspace);
    workspace.setProperty (IDs::MainViewerDisplaying, 2, nullptr);
    song.appendChild (workspace, nullptr);

    SongFile::normalise (song, nullptr);

    // The four existing children come first in their own order, then the standard types not among
    // them in standard order. Of the 17 standard types three are present already, so 14 are added
    // and the song ends with 18 children.
    auto expected = juce::StringArray ("Beats", "Custom", "Tonal", "Workspace");
    for (const auto& type : standardChildTypes())
        if (!expected.contains (type))
            expected.add (type);
    EXPECT_EQ (childTypes (song), expected);
    EXPECT_EQ (song[IDs::uuid].toString(), "Ab3dE5");
    EXPECT_EQ ((int) song.getChildWithName (IDs::Workspace)[IDs::MainViewerDisplaying], 2);

    // Comparing the full text catches a second run that draws a new uuid, adds another bar-0
    // signature or moves a child.
    const auto once = xmlText (song);
    SongFile::normalise (song, nullptr);
    EXPECT_EQ (xmlText (song), once);
}

// The rule is that the list begins with a signature at bar 0. With bars 3 and 8 a new marker goes
// in front, giving 0, 3, 8; with bars 0 and 8 nothing is added.
TEST (SongFile, NormalisingPutsASignatureAtBarZeroInFrontOnlyWhenMissing)
{
    struct Case
    {
        const char* name;
        std::vector<int> barsBefore;
        std::vector<int> barsAfter;
    };
    const Case cases[] = {
        { "no signature", {}, { 0 } },
        { "first signature at bar 3", { 3, 8 }, { 0, 3, 8 } },
        { "first signature at bar 0", { 0, 8 }, { 0, 8 } },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree song (IDs::SongData);
        juce::ValueTree timeSigs (IDs::TimeSigs);
        for (auto bar : c.barsBefore)
        {
            juce::ValueTree marker (IDs::Marker);
            marker.setProperty (IDs::barNumber, bar, nullptr);
            marker.setProperty (IDs::markerText, "3/4", nullptr);
            timeSigs.appendChild (marker, nullptr);
        }
        song.appendChild (timeSigs, nullptr);

        SongFile::normalise (song, nullptr);

        std::vector<int> bars;
        // timeSigs still refers to the node inside the song, because normalise edits the tree in
        // place, so the new marker is visible through this handle.
        for (const auto& marker : timeSigs)
            bars.push_back ((int) marker[IDs::barNumber]);
        EXPECT_EQ (bars, c.barsAfter) << c.name;
        if (!c.barsBefore.empty())
        {
            // The difference in size is the number of markers put in front, and so the index of
            // the marker that used to be first: 3 - 2 = 1 for bars 3 and 8, and 2 - 2 = 0 for bars
            // 0 and 8. Its "3/4" shows that the old marker was kept and not rewritten.
            EXPECT_EQ (timeSigs.getChild ((int) (bars.size() - c.barsBefore.size()))[IDs::markerText].toString(), "3/4")
                << c.name;
        }
    }
}

TEST (SongFile, NormalisingUndoesOnlyTheIdentityAndTheSignature)
{
    // The identity and the bar-0 signature are edits of the song; the standard children are its shape.
    juce::UndoManager undoManager;
    juce::ValueTree song (IDs::SongData);
    // Opens a transaction so that the single undo below takes back everything normalise recorded.
    undoManager.beginNewTransaction();
    SongFile::normalise (song, &undoManager);
    ASSERT_TRUE (undoManager.canUndo());

    undoManager.undo();
    EXPECT_FALSE (song.hasProperty (IDs::uuid));
    // The TimeSigs child stays after the undo while the marker inside it goes: the child was added
    // without the undo manager, the marker with it.
    EXPECT_EQ (song.getChildWithName (IDs::TimeSigs).getNumChildren(), 0);
    EXPECT_EQ (childTypes (song), standardChildTypes());
}

TEST (SongFile, UuidsAreDrawnFromTheirAlphabets)
{
    // A fixed seed gives the same sequence on every run, so the test cannot fail by chance now and
    // then.
    juce::Random random (1234);
    std::set<juce::String> seen;
    bool digitFirst = false;
    for (int i = 0; i < 2000; ++i)
    {
        const auto uuid = SongFile::makeUuid (random);
        ASSERT_EQ (uuid.length(), 6);
        digitFirst = digitFirst || juce::CharacterFunctions::isDigit (uuid[0]);
        ASSERT_TRUE (uuid.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")) << uuid;
        seen.insert (uuid);
    }
    EXPECT_FALSE (digitFirst);
    // With 52 choices for the first character and 62 for each of the other five there are about 48
    // billion identifiers. A repeat among 2000 draws has a chance of roughly 1 in 24,000, so one
    // here would point to a poor use of the random source.
    EXPECT_EQ (seen.size(), 2000u);
}

// The cases run from no file at all, through text that is not XML and XML that is not closed
// properly, to sound XML with another root. The root name is compared with its case, so "songdata"
// is refused.
TEST (SongFile, LoadingRefusesFilesThatAreNotSongs)
{
    lyrevale::test::TemporaryFolder folder;
    struct Case
    {
        const char* name;
        const char* content; // nullptr: the file does not exist
    };
    const Case cases[] = {
        { "missing", nullptr },
        { "empty", "" },
        { "not xml", "just some words" },
        { "broken xml", "<SongData version=\"5.2.00\"><Sections></SongData>" },
        { "settings file", "<PROPERTIES><VALUE name=\"AudioDir\" val=\"/x\"/></PROPERTIES>" },
        { "lower-case root", "<songdata/>" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder / (juce::String (c.name) + ".song");
        if (c.content != nullptr)
            file.replaceWithText (c.content);

        // The tree passed in already holds a value, which shows that a failed load leaves the
        // caller's song alone and does not clear or half fill it.
        juce::ValueTree song (IDs::SongData);
        song.setProperty (IDs::songName, "unchanged", nullptr);
        const auto result = SongFile::load (file, song);
        EXPECT_TRUE (result.failed()) << c.name;
        // One message serves all these failures, so a caller cannot tell a file that does not
        // exist from a damaged one by its text.
        EXPECT_EQ (result.getErrorMessage(), "Not a valid song file") << c.name;
        EXPECT_EQ (song[IDs::songName].toString(), "unchanged") << c.name;
    }
}

// A TempoAdvance child that carries attributes is removed on reading, and the looper's repeat
// count in an existing Transport is given up with it. An empty TempoAdvance stays and the count is
// kept. No Transport is created when the file has none.
TEST (SongFile, LoadingDropsTheLegacyTempoAdvanceChild)
{
    struct Case
    {
        const char* name;
        const char* body;
        bool keepsLegacyChild;
        bool hasTransport;
    };
    const Case cases[] = {
        { "with settings and transport",
          "<SongData><TempoAdvance TAEnabled=\"1\"/><Transport LooperNumRepeats=\"7\"/></SongData>", false, true },
        { "with settings, no transport", "<SongData><TempoAdvance TAEnabled=\"1\"/></SongData>", false, false },
        { "without settings", "<SongData><TempoAdvance/><Transport LooperNumRepeats=\"7\"/></SongData>", true, true },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree song;
        ASSERT_TRUE (SongFile::parse (songText (c.body), song).wasOk()) << c.name;
        EXPECT_EQ (song.getChildWithName (IDs::TempoAdvance).isValid(), c.keepsLegacyChild) << c.name;

        const auto transport = song.getChildWithName (IDs::Transport);
        EXPECT_EQ (transport.isValid(), c.hasTransport) << c.name;
        if (c.hasTransport)
        {
            // Zero is also what an absent property converts to, so the expectation covers both a
            // removed and a zeroed count.
            EXPECT_EQ ((int) transport[IDs::LooperNumRepeats], c.keepsLegacyChild ? 7 : 0) << c.name;
        }
    }
}

TEST (SongFile, SaveAndLoadRoundTripEveryChildAndProperty)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "Song.lvsong/Song.song";
    // write does not create folders and would fail without this one.
    file.getParentDirectory().createDirectory();

    auto song = makeRichSong();
    // The version attributes must be in the tree before the expected text is taken, because the
    // loaded trees contain them too.
    SongFile::stampVersion (song);
    ASSERT_TRUE (SongFile::write (song, file, SongFile::documentLineWrap).wasOk());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("version=\"5.2.00\"") && text.contains ("songFormatVersion=\"1.0\""));

    const auto expected = xmlText (song);
    const auto uuid = song[IDs::uuid].toString();
    // Each cycle saves what it has just loaded, so a small drift, such as a number losing a digit
    // or a text being escaped twice, builds up and shows in a later cycle even where the first
    // looks right.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        juce::ValueTree loaded;
        ASSERT_TRUE (SongFile::load (file, loaded).wasOk());
        SongFile::normalise (loaded, nullptr, 0.8f);
        // Properties read from XML come back as text, while the built song holds numbers and
        // booleans. The comparison converts between the types, so this tests the values and not
        // how they are held.
        EXPECT_TRUE (song.isEquivalentTo (loaded)) << "cycle " << cycle;
        EXPECT_EQ (xmlText (loaded), expected) << "cycle " << cycle;
        EXPECT_EQ (loaded[IDs::uuid].toString(), uuid);

        SongFile::stampVersion (loaded);
        ASSERT_TRUE (SongFile::write (loaded, file, SongFile::documentLineWrap).wasOk());
        EXPECT_EQ (file.loadFileAsString(), text) << "saving again writes the same file, cycle " << cycle;
    }

    // A grid written as text comes back as the same bytes.
    juce::ValueTree loaded;
    ASSERT_TRUE (SongFile::load (file, loaded).wasOk());
    juce::MemoryBlock grid;
    ASSERT_TRUE (grid.fromBase64Encoding (loaded.getChildWithName (IDs::Beats)[IDs::ExactBeatGrid].toString()));
    ASSERT_EQ (grid.getSize(), 64 * sizeof (double));
    // Exact comparison is right here: the bytes were copied without rounding, and the expression
    // is the one that built element 63, giving 31.51.
    EXPECT_EQ (static_cast<const double*> (grid.getData())[63], 0.5 * 63 + 0.01);

    // Both line wraps read back alike.
    const auto plainFile = folder / "Plain.song";
    ASSERT_TRUE (SongFile::write (song, plainFile, SongFile::plainLineWrap).wasOk());
    juce::ValueTree plain;
    ASSERT_TRUE (SongFile::load (plainFile, plain).wasOk());
    EXPECT_TRUE (song.isEquivalentTo (plain));
}

TEST (SongFile, ASongFileThatIsALinkIsSavedWhereTheLinkPointsAndStaysALink)
{
    lyrevale::test::TemporaryFolder folder;
    const auto real = folder.write ("Shared/Song.song", "<SongData songName=\"old\"/>");
    const auto link = folder / "Song.lvsong/Song.song";
    link.getParentDirectory().createDirectory();
    // A relative target is taken from the folder of the link, so ../Shared leads from Song.lvsong
    // to the Shared folder beside it. The last argument forbids overwriting something already at
    // the link's place.
    ASSERT_TRUE (juce::File::createSymbolicLink (link, "../Shared/Song.song", false));

    auto song = makeRichSong();
    ASSERT_TRUE (SongFile::write (song, link, SongFile::documentLineWrap).wasOk());
    // A save that moves its temporary file onto the given path would put a plain file where the
    // link was, so write has to find the link's target first and replace that.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);

    juce::ValueTree loaded;
    ASSERT_TRUE (SongFile::load (real, loaded).wasOk());
    SongFile::normalise (loaded, nullptr, 0.8f);
    EXPECT_TRUE (song.isEquivalentTo (loaded)) << "the file the link points at holds the song";

    // A save cut short through the link leaves its temporary file beside that file.
    const auto stale = folder.write ("Shared/Song_temp1a2b.song", "cut");
    // Shared does not end in .lvsong, yet the leftover in it is reported when asked for through a
    // link that sits in such a folder. Compare the loose song in the test of unfinished saves,
    // where nothing is reported.
    EXPECT_EQ (SongFile::findStaleTemporaryFiles (link), juce::Array<juce::File> { stale });

    // A link into a folder that is gone is refused, saying so; the link stays.
    const auto dangling = folder / "Song.lvsong/Gone.song";
    ASSERT_TRUE (juce::File::createSymbolicLink (dangling, "../Gone/Song.song", false));
    const auto result = SongFile::write (song, dangling, SongFile::documentLineWrap);
    EXPECT_EQ (result.getErrorMessage(), "The link \"" + dangling.getFullPathName() + "\" points into the folder \"" +
                                             (folder / "Gone").getFullPathName() +
                                             "\", which does not exist; nothing was saved.");
    EXPECT_TRUE (dangling.isSymbolicLink());
}

TEST (SongFile, NumbersSurviveACommaDecimalLocale)
{
    // Must be set before the song is built, because makeRichSong already turns a range into text
    // and that step has to work under the comma locale as well.
    lyrevale::test::ScopedCommaDecimalLocale commaLocale;
    if (!commaLocale.isActive())
        GTEST_SKIP() << "no comma-decimal locale can be made on this machine";
    // std::to_string formats by the C locale, so a comma in its result proves that the setting
    // took effect; otherwise the checks below would pass without testing anything.
    ASSERT_EQ (juce::String (std::to_string (1.5)), "1,500000") << "the locale must really use a comma";

    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "Song.song";

    auto song = makeRichSong();
    ASSERT_TRUE (SongFile::write (song, file, SongFile::documentLineWrap).wasOk());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("loopRegion=\"1.250000|9.500000\""));
    EXPECT_TRUE (text.contains ("time=\"2.125\""));
    // Looks for the two values above in comma form, in case one place in the file is written
    // correctly and another is not.
    EXPECT_FALSE (text.contains ("1,25") || text.contains ("2,125"));

    juce::ValueTree loaded;
    ASSERT_TRUE (SongFile::load (file, loaded).wasOk());
    const auto transport = loaded.getChildWithName (IDs::Transport);
    EXPECT_EQ (ValueText::textToRange (transport[IDs::loopRegion].toString()), juce::Range<double> (1.25, 9.5));
    EXPECT_EQ ((double) transport[IDs::playheadTime], 3.141592653589793);
    EXPECT_FLOAT_EQ ((float) loaded.getChildWithName (IDs::DspData)[IDs::masterVolume], 0.8f);
    EXPECT_TRUE (song.isEquivalentTo (loaded));
}

// Each block makes a save fail at a different step and then checks three things: the error
// message, the old content, and that no temporary file stays behind.
TEST (SongFile, AFailedWriteLeavesTheOldFileAsItWas)
{
    lyrevale::test::TemporaryFolder folder;
    const auto song = makeRichSong();

    {
        SCOPED_TRACE ("the target's folder does not exist");
        const auto target = folder / "missing/Song.song";
        const auto result = SongFile::write (song, target, SongFile::documentLineWrap);
        EXPECT_EQ (result.getErrorMessage(), "Couldn't write to the file");
        // The failed save must not leave a newly made folder either.
        EXPECT_FALSE (target.getParentDirectory().exists());
    }
    {
        SCOPED_TRACE ("the target cannot be replaced");
        // The target is a folder with a file in it, so the temporary file can be written beside it
        // but cannot be moved into its place. This reaches the replacing step, which the block
        // above does not.
        const auto target = folder.makeFolder ("Blocked/Song.song");
        const auto inside = folder.write ("Blocked/Song.song/keep.txt", "keep");
        const auto result = SongFile::write (song, target, SongFile::documentLineWrap);
        EXPECT_EQ (result.getErrorMessage(), "Couldn't atomically replace the song file");
        EXPECT_TRUE (target.isDirectory());
        EXPECT_EQ (inside.loadFileAsString(), "keep");
        // findFiles leaves folders out, so the blocked target itself is not counted and a
        // temporary file left behind would make this 1.
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 0)
            << "the temporary file is removed";
    }
    {
        SCOPED_TRACE ("the text is cut short by a file-size limit");
        const auto target = folder.write ("Limited/Song.song", "<SongData songName=\"old\"/>");
        const auto before = target.loadFileAsString();

        // A size limit makes the write fail part-way, as a full disk would.
        auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit previousLimit{};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previousLimit), 0);
        // Copying the old limit keeps its hard maximum. Only the soft value is lowered, since an
        // ordinary process may raise that again but not a lowered hard one.
        rlimit limit = previousLimit;
        // 512 bytes is certainly too little: the beat grid alone has 512 bytes before it grows
        // into Base64 text.
        limit.rlim_cur = 512;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);
        const auto result = SongFile::write (song, target, SongFile::documentLineWrap);
        // Put back before the expectations, so that the limit does not apply to anything else the
        // process writes, such as a test report.
        setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_EQ (result.getErrorMessage(), "Couldn't write to the file");
        EXPECT_EQ (target.loadFileAsString(), before);
        // The one file counted is the old song.
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
            << "the temporary file is removed";
    }
    {
        // Moving the temporary file over it would replace it whatever its permissions say.
        SCOPED_TRACE ("the user made the song file read-only");
        const auto target = folder.write ("Locked/Song.song", "<SongData songName=\"kept\"/>");
        ASSERT_TRUE (target.setReadOnly (true));
        const auto result = SongFile::write (song, target, SongFile::documentLineWrap);
        target.setReadOnly (false);

        EXPECT_EQ (result.getErrorMessage(),
                   "The file \"" + target.getFullPathName() + "\" is read-only; nothing was saved.");
        EXPECT_EQ (target.loadFileAsString(), "<SongData songName=\"kept\"/>");
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}

TEST (SongFile, ExternalEntitiesCannotPullOtherFilesIntoASong)
{
    lyrevale::test::TemporaryFolder folder;
    folder.write ("Song.lvsong/secret.dtd", "<!ENTITY leak \"TOPSECRET\">");
    const auto file =
        folder.write ("Song.lvsong/Song.song", songText ("<!DOCTYPE SongData SYSTEM \"secret.dtd\">\n"
                                                         "<SongData songName=\"&leak;\" audioFilename=\"a.mp3\"/>"));
    // Parsing the file directly finds the DTD beside it and puts the entity's text into the song
    // name. Without this control the refusal below might merely mean that the entity never
    // resolved.
    ASSERT_TRUE (juce::parseXML (file)->getStringAttribute ("songName").contains ("TOPSECRET"))
        << "the fixture must be one that a parse with access to the song's folder would leak";

    // A song file has no use for a document type: it is refused whole.
    juce::ValueTree song;
    EXPECT_EQ (SongFile::load (file, song).getErrorMessage(), "Not a valid song file");
    // A property read from an invalid tree gives an empty value, so this line is valid although
    // the load filled nothing in.
    EXPECT_FALSE (song[IDs::songName].toString().contains ("TOPSECRET"));

    const SongFolderRules rules ({});
    const auto info = SongFile::readInfo (file, rules);
    EXPECT_FALSE (info.isValid);
    EXPECT_FALSE (info.songName.contains ("TOPSECRET"));
}

namespace
{
// The root counts as the first level, so there are levels - 1 inner elements; nestedSong (3) has
// two. Callers can therefore compare levels directly with SafeXml::maxNestingDepth.
juce::String nestedSong (int levels)
{
    juce::String text;
    // Each inner level takes 7 bytes, 3 to open and 4 to close, and the root's two tags take 37,
    // so 8 per level plus 64 always suffices. At 60,000 levels that avoids growing the string
    // again and again.
    text.preallocateBytes ((size_t) levels * 8 + 64);
    text << "<SongData songName=\"deep\">";
    for (int i = 1; i < levels; ++i)
        text << "<a>";
    for (int i = 1; i < levels; ++i)
        text << "</a>";
    return text + "</SongData>";
}
} // namespace

// A song file cut short (a full disk, a copy that stopped) is never opened as a smaller song: the
// framework's parser closes every element left open by a cut inside an end tag or inside the root's
// start tag, which would open the song without the children after the cut.
TEST (SongFile, ASongFileCutShortAnywhereIsNotValid)
{
    const auto xml = SongFile::createXml (makeRichSong());
    juce::XmlElement::TextFormat format;
    // Uses the line wrap that saved documents use, so the cuts fall in the same layout a real file
    // has.
    format.lineWrapLength = SongFile::documentLineWrap;
    const auto text = xml->toString (format);
    // Losing the final line end is no loss of content, so the cuts are measured against the text
    // without it. The longest cut tried then lacks just the closing bracket of the root's end tag.
    const auto whole = text.trimEnd();

    juce::StringArray accepted;
    // This parses the text once for each character in it, so the time grows with the square of its
    // length. A much larger makeRichSong would slow this test far more than the others.
    for (int length = 1; length < whole.length(); ++length)
    {
        juce::ValueTree loaded;
        // Keeps the last 24 characters before the cut, with line feeds made visible, so a failure
        // shows where in the markup the accepted cut fell.
        if (SongFile::parse (text.substring (0, length), loaded).wasOk())
            accepted.add ("..." + text.substring (juce::jmax (0, length - 24), length).replace ("\n", "\\n"));
    }
    EXPECT_TRUE (accepted.isEmpty()) << accepted.size() << " cuts opened, first: " << accepted[0];

    juce::ValueTree loaded;
    EXPECT_TRUE (SongFile::parse (whole, loaded).wasOk()) << "the whole text without its last line end";
    // A comment may follow the root element, so completeness cannot be judged by whether the text
    // ends with the root's end tag.
    EXPECT_TRUE (SongFile::parse (whole + "\n<!-- a comment after the song -->\n", loaded).wasOk());
}

// Files made to crash the parser (endless entity expansion, a stack overflow from nesting) are "not
// valid" for the full load and the quick read alike, and the program goes on.
TEST (SongFile, CraftedFilesAreNotValidSongs)
{
    lyrevale::test::TemporaryFolder folder;
    struct Case
    {
        const char* name;
        juce::String content;
    };
    // The second case expands to just 40 characters, four times ten, and is refused all the same,
    // so the refusal does not depend on the size of the expansion. The last case goes one level
    // past the limit and pairs with the check after the loop, which accepts the limit itself;
    // together they fix the boundary exactly.
    const Case cases[] = {
        { "self-referring entity", songText ("<!DOCTYPE SongData [<!ENTITY a \"&a;\">]>\n"
                                             "<SongData songName=\"&a;\"/>") },
        { "entity expansion", songText ("<!DOCTYPE SongData [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                        "<SongData songName=\"&b;\"/>") },
        { "60,000 levels", nestedSong (60000) },
        { "20,000 levels", nestedSong (20000) },
        { "one level too deep", nestedSong (SafeXml::maxNestingDepth + 1) },
    };

    const SongFolderRules rules ({});
    for (const auto& c : cases)
    {
        const auto file = folder.write (juce::String (c.name) + ".song", c.content);
        juce::ValueTree song (IDs::SongData);
        EXPECT_EQ (SongFile::load (file, song).getErrorMessage(), "Not a valid song file") << c.name;
        EXPECT_EQ (SongFile::parse (c.content, song).getErrorMessage(), "Not a valid song file") << c.name;
        EXPECT_FALSE (SongFile::readInfo (file, rules).isValid) << c.name;
        // The same tree goes through both load and parse, and neither may have added anything to
        // it.
        EXPECT_EQ (song.getNumChildren(), 0) << c.name;
    }

    juce::ValueTree deepest;
    EXPECT_TRUE (SongFile::parse (nestedSong (SafeXml::maxNestingDepth), deepest).wasOk())
        << "nesting up to the limit is read";
}

TEST (SongFile, QuickReadTakesNamesAndAudioWithoutOpeningTheSong)
{
    lyrevale::test::TemporaryFolder folder;
    // With these rules a relative path such as Band/Song.mp3 resolves inside Music, as the first
    // case expects.
    const SongFolderRules rules (
        { folder / "Songs", folder.makeFolder ("Music"), folder.makeFolder ("Other"), {}, true });
    folder.write ("Music/Band/Song.mp3", "audio");
    folder.write ("Songs/Video.lvsong/audio_1.flac", "audio");

    struct Case
    {
        const char* name;
        const char* body;
        bool valid, video;
        juce::String playback; // relative to the temporary folder, empty for none
    };
    // The Windows path names a folder that does not exist here, yet the result is audio_1.flac in
    // the song's own folder, so the stored absolute folder is not relied on. A bare ".." yields no
    // playback path. The media type is compared with its case, so "Video" counts as a plain song
    // and its audioFilename is used.
    const Case cases[] = {
        { "plain song",
          "<SongData songName=\"Song\" albumNameMeta=\"Album\" artistNameMeta=\"Band\" "
          "audioFilename=\"Band/Song.mp3\"/>",
          true, false, "Music/Band/Song.mp3" },
        { "video song, Windows path of the extracted audio",
          "<SongData sourceMediaType=\"video\" audioFilename=\"/videos/clip.mp4\">"
          "<VideoData extractedAudioFilename=\"C:\\Users\\me\\Songs\\Video.lvsong\\audio_1.flac\"/></SongData>",
          true, true, "Songs/Video.lvsong/audio_1.flac" },
        { "video song whose audio the user found elsewhere",
          "<SongData sourceMediaType=\"video\" audioFilename=\"/videos/clip.mp4\">"
          "<VideoData extractedAudioFilename=\"FOLDER/Music/Band/Song.mp3\"/></SongData>",
          true, true, "Music/Band/Song.mp3" },
        { "video song without extracted audio",
          "<SongData sourceMediaType=\"video\" audioFilename=\"/videos/clip.mp4\"><VideoData/></SongData>",
          true,
          true,
          {} },
        { "video song naming the parent folder",
          "<SongData sourceMediaType=\"video\"><VideoData extractedAudioFilename=\"..\"/></SongData>",
          true,
          true,
          {} },
        { "media type in other case", "<SongData sourceMediaType=\"Video\" audioFilename=\"Band/Song.mp3\"/>", true,
          false, "Music/Band/Song.mp3" },
        { "settings file", "<PROPERTIES/>", false, false, {} },
    };

    for (const auto& c : cases)
    {
        // The temporary folder's path is known only at run time, so the table carries a
        // placeholder for it.
        const auto body = juce::String (c.body).replace ("FOLDER", folder.getFile().getFullPathName());
        // Every case overwrites the same song file. Its place matters: the extracted audio of the
        // video cases lies in this folder.
        const auto songFile = folder.write ("Songs/Video.lvsong/Video.song", songText (body));
        const auto info = SongFile::readInfo (songFile, rules);
        EXPECT_EQ (info.isValid, c.valid) << c.name;
        EXPECT_EQ (info.isVideo, c.video) << c.name;
        EXPECT_EQ (info.playbackPath, c.playback.isEmpty() ? juce::String() : (folder / c.playback).getFullPathName())
            << c.name;
    }

    const auto songFile = folder.write ("Songs/Video.lvsong/Video.song", songText (cases[0].body));
    const auto info = SongFile::readInfo (songFile, rules);
    EXPECT_EQ (info.songName, "Song");
    EXPECT_EQ (info.albumName, "Album");
    EXPECT_EQ (info.artistName, "Band");
    // The file stores a relative path, but the quick read hands it out resolved to an absolute
    // one.
    EXPECT_EQ (info.storedAudioPath, (folder / "Music/Band/Song.mp3").getFullPathName());
}

// The rules edits keep hold for what is read: times that are no finite number and bars out of time
// order make the file not valid (nothing of it is read); markers out of order in a lane are put in
// order, a marker ending before it starts ends at its start, and texts are cut to their lengths.
TEST (SongFile, ReadingAppliesTheRulesThatEditsKeep)
{
    struct Case
    {
        const char* name;
        const char* body;
    };
    // The value 1e999 is too large for a double and becomes infinity. In the case with the r
    // element the empty time reads as 0, which lies before the bar at 4 and so breaks the order.
    const Case refused[] = {
        { "a bar at NaN", "<Beats><BeatTimings><BarBeat time=\"0\" bar=\"0\"/><BarBeat time=\"nan\" bar=\"1\"/>"
                          "</BeatTimings></Beats>" },
        { "a bar at infinity", "<Beats><BeatTimings><BarBeat time=\"inf\" bar=\"0\"/></BeatTimings></Beats>" },
        { "a bar beyond double's range", "<Beats><BeatTimings><BarBeat time=\"1e999\"/></BeatTimings></Beats>" },
        { "bars out of order", "<Beats><BeatTimings><BarBeat time=\"0\"/><BarBeat time=\"4\"/><BarBeat time=\"2\"/>"
                               "</BeatTimings></Beats>" },
        // The beats model reads every child of the bar list as a bar, whatever its element's name.
        { "another element out of order among the bars",
          "<Beats><BeatTimings><BarBeat time=\"4\"/><r time=\"\"/></BeatTimings></Beats>" },
        { "another element at NaN", "<Beats><BeatTimings><r time=\"nan\"/></BeatTimings></Beats>" },
        { "a chord starting at NaN", "<Tonal><Chords><Marker startTime=\"NaN\" endTime=\"1\" markerText=\"C\"/>"
                                     "</Chords></Tonal>" },
        { "a section ending at -infinity", "<Sections><SectionTimings><Marker startTime=\"0\" endTime=\"-inf\"/>"
                                           "</SectionTimings></Sections>" },
    };
    for (const auto& c : refused)
    {
        juce::ValueTree song (IDs::SongData);
        song.setProperty (IDs::songName, "unchanged", nullptr);
        EXPECT_EQ (SongFile::parse ("<SongData songName=\"read\">" + juce::String (c.body) + "</SongData>", song)
                       .getErrorMessage(),
                   "Not a valid song file")
            << c.name;
        EXPECT_EQ (song[IDs::songName].toString(), "unchanged") << c.name;
    }

    const auto longLabel = juce::String::repeatedString ("C", 100000);
    juce::ValueTree song;
    // The chords arrive starting at 8, 0 and 4 and must come out as 0, 4 and 8. The one from 4 to
    // 2 gets its end raised to 4. Two bars both at time 0 are accepted, because bars may share a
    // time and just must not go back.
    ASSERT_TRUE (
        SongFile::parse ("<SongData songName=\"" + juce::String::repeatedString ("n", 5000) +
                             "\">"
                             "<Beats><BeatTimings><BarBeat time=\"0\"/><BarBeat time=\"0\"/><BarBeat time=\"2\"/>"
                             "</BeatTimings></Beats>"
                             "<Tonal><Chords>"
                             "<Marker startTime=\"8\" endTime=\"12\" markerText=\"G\"/>"
                             "<Marker startTime=\"0\" endTime=\"4\" markerText=\"" +
                             longLabel +
                             "\"/>"
                             "<Marker startTime=\"4\" endTime=\"2\" markerText=\"F\"/>"
                             "</Chords></Tonal></SongData>",
                         song)
            .wasOk());

    EXPECT_EQ (song[IDs::songName].toString().length(), SongFile::maxNameLength);
    EXPECT_EQ (song.getChildWithName (IDs::Beats).getChild (0).getNumChildren(), 3) << "bars at one time stay";

    const auto chords = song.getChildWithName (IDs::Tonal).getChildWithName (IDs::Chords);
    ASSERT_EQ (chords.getNumChildren(), 3);
    EXPECT_EQ ((double) chords.getChild (0)[IDs::startTime], 0.0);
    EXPECT_EQ (chords.getChild (0)[IDs::markerText].toString(), longLabel.substring (0, SongFile::maxLabelLength));
    EXPECT_EQ (chords.getChild (1)[IDs::markerText].toString(), "F");
    EXPECT_EQ ((double) chords.getChild (1)[IDs::endTime], 4.0) << "ends at its start";
    EXPECT_EQ (chords.getChild (2)[IDs::markerText].toString(), "G");

    // An element of more attributes than the program writes is refused before its tree is made.
    juce::String many ("<SongData");
    // Running up to and including the limit writes one attribute more than allowed, each with its
    // own name, so that repeated names cannot be the reason for the refusal.
    for (int i = 0; i <= SongFile::maxPropertiesPerElement; ++i)
        many << " a" << i << "=\"1\"";
    juce::ValueTree crowded;
    EXPECT_EQ (SongFile::parse (many + "/>", crowded).getErrorMessage(), "Not a valid song file");
}

// A save killed while it wrote leaves its temporary file beside the song; only names of that form
// are found, not the song, nor other files that merely look alike.
TEST (SongFile, FindsTheTemporaryFilesOfUnfinishedSaves)
{
    lyrevale::test::TemporaryFolder folder;
    const auto song = folder.write ("Song.lvsong/Song.song", "<SongData/>");
    // The accepted form is the song's name, _temp, one to eight hex digits and, optionally, a
    // number in brackets directly after them.
    for (const auto* name : { "Song_temp1a2b3c4d.song", "Song_tempffffffff(2).song", "Song_temp0.song" })
        folder.write (juce::String ("Song.lvsong/") + name, "<SongData");
    // Each name breaks one part of that form: no digits, letters that are not hex, nine digits,
    // another extension, empty brackets, another song's name, a space before the bracket, and a
    // plain audio file.
    for (const auto* name : { "Song_temp.song", "Song_tempxyz.song", "Song_temp1a2b3c4d5.song", "Song_temp12.mp3",
                              "Song_temp12().song", "Other_temp12.song", "Song_temp12 (2).song", "Song.mp3" })
        folder.write (juce::String ("Song.lvsong/") + name, "kept");

    juce::StringArray found;
    for (const auto& file : SongFile::findStaleTemporaryFiles (song))
        found.add (file.getFileName());
    // The order in which a folder lists its files is not fixed, so the names are sorted before
    // they are compared.
    found.sort (false);
    EXPECT_EQ (found, juce::StringArray ({ "Song_temp0.song", "Song_temp1a2b3c4d.song", "Song_tempffffffff(2).song" }));

    // Beside a loose song file, in a folder of the user's, such a name may be the user's own file
    // ("Live_temp2.song" beside "Live.song"): nothing there is taken for a leftover.
    const auto loose = folder.write ("Live.song", "<SongData/>");
    folder.write ("Live_temp2.song", "<SongData/>");
    EXPECT_TRUE (SongFile::findStaleTemporaryFiles (loose).isEmpty());

    // The name a real save gives its temporary file is one of them.
    const juce::TemporaryFile temporary (song, juce::TemporaryFile::putNumbersInBrackets);
    ASSERT_TRUE (temporary.getFile().replaceWithText ("<SongData"));
    EXPECT_TRUE (SongFile::findStaleTemporaryFiles (song).contains (temporary.getFile()));
}

// Only chord labels are kept short by their edits; a note, a lyric line or a section name may be as
// long as the user typed it and comes back whole from the song file.
TEST (SongFile, LongTextsOutsideTheChordLanesSurviveASave)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "Song.lvsong/Song.song";
    file.getParentDirectory().createDirectory();

    // 28 characters repeated 40 times give 1120, with 40 line feeds that must also survive inside
    // an attribute.
    const auto longText = juce::String::repeatedString ("Watch the push into bar 17.\n", 40);
    // Guards the test itself: if the label limit were raised beyond this text, the checks below
    // would no longer show that these lanes are exempt from it.
    ASSERT_GT (longText.length(), SongFile::maxLabelLength);

    struct Lane
    {
        const char* name;
        // An invalid list means that the markers sit directly under the parent, as they do for
        // notes and lyrics; sections keep theirs one level further down.
        juce::Identifier parent, list;
    };
    const Lane lanes[] = {
        { "a note", IDs::Markers, {} },
        { "a lyric line", IDs::Lyric, {} },
        { "a section name", IDs::Sections, IDs::SectionTimings },
    };

    juce::ValueTree song (IDs::SongData);
    SongFile::normalise (song, nullptr);
    // The tree is passed as a handle, so a list created here is added to the caller's song. On the
    // loaded song this cannot hide a loss: a list created anew is empty, its first child is
    // invalid and the text comparison fails.
    const auto listOf = [] (juce::ValueTree tree, const Lane& lane)
    {
        auto parent = tree.getChildWithName (lane.parent);
        return lane.list.isValid() ? parent.getOrCreateChildWithName (lane.list, nullptr) : parent;
    };
    for (const auto& lane : lanes)
        listOf (song, lane).appendChild (makeMarker (1.0, 2.0, longText, juce::Colours::red), nullptr);
    ASSERT_TRUE (SongFile::write (song, file, SongFile::documentLineWrap).wasOk());

    juce::ValueTree loaded;
    ASSERT_TRUE (SongFile::load (file, loaded).wasOk());
    for (const auto& lane : lanes)
        EXPECT_EQ (listOf (loaded, lane).getChild (0)[IDs::markerText].toString(), longText) << lane.name;
}
