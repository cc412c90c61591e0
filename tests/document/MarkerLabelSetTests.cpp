/*
 * Checks how a colour scheme, an ordered list of name patterns with colours, is matched against
 * marker texts, applied to markers, edited, and moved through files. A text takes the colour of
 * the first entry that matches it, then that of the <default> entry, and failing both the caller's
 * colour or the marker's own. Plain tests build their schemes with makeScheme; fixture tests start
 * from the built-in schemes under a TestAppContext, whose scripted dialogs stand in for the user.
 * Answers and files have to be queued before the call that asks for them.
 */
#include "document/Identifiers.h"
#include "document/MarkerLabelSet.h"
#include "document/MarkerLabelSets.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

using lyrevale::test::ScriptedUserDialogs;
using lyrevale::test::TestAppContext;

namespace
{
// The order of entries is the order in which patterns are tried, and repeated names are kept.
// Colours go in as the text given, so a test can mix prefixes and letter case.
juce::ValueTree makeScheme (const juce::Identifier& kind,
                            std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::ValueTree scheme (kind);
    for (const auto& [name, colour] : entries)
        scheme.appendChild (juce::ValueTree (IDs::Label, { { IDs::name, name }, { IDs::color, colour } }), nullptr);
    return scheme;
}

// Every marker starts as ff010203, a colour no scheme here uses, so an untouched marker can be
// told from a recoloured one.
juce::ValueTree makeMarkers (std::initializer_list<const char*> texts)
{
    juce::ValueTree markers (IDs::SectionTimings);
    for (const auto* text : texts)
        markers.appendChild (
            juce::ValueTree (IDs::Marker, { { IDs::markerText, text }, { IDs::markerColor, "ff010203" } }), nullptr);
    return markers;
}

// Members are built in the order they are declared, so the context stands before sets is made and
// is destroyed after it. Keep context first.
struct BuiltInSchemes : ::testing::Test
{
    TestAppContext context;
    MarkerLabelSets sets;

    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on schemes
    // that were not created.
    void SetUp() override { ASSERT_TRUE (sets.createLabelSets (MarkerLabelSets::getBuiltInDefaults())); }
};

// Counts the two callbacks apart, because a single edit raises only the first while a bulk change
// raises both.
struct RecordingListener : MarkerLabelSet::Listener
{
    int changed = 0, reloaded = 0;
    void labelSetChanged (const juce::ValueTree&) override { ++changed; }
    void labelSetReloaded (const juce::ValueTree&) override { ++reloaded; }
};

// A lane over a marker list that writes colours as the marker lanes do: through the undo manager,
// and only when the colour changes.
struct FakeLane : MarkerLabelSet::Lane
{
    // A ValueTree is a handle to shared data: assigning it does not copy the markers, and a test
    // that needs the earlier state has to take createCopy().
    juce::ValueTree markers;
    // Not owned. While it is null, colour writes go straight into the tree and leave nothing to
    // undo.
    juce::UndoManager* undo = nullptr;
    int repaints = 0;

    int getNumMarkers() const override { return markers.getNumChildren(); }
    juce::String getMarkerText (int index) const override { return markers.getChild (index)[IDs::markerText]; }
    void setMarkerColour (int index, juce::Colour colour, juce::UndoManager* um) override
    {
        // getChild() returns a temporary handle to the shared node, so setting a property on it
        // changes the lane's own marker. The tree ignores a value equal to the stored one, so such
        // a write adds no undo step.
        markers.getChild (index).setProperty (IDs::markerColor, colour.toString(), um);
    }
    juce::UndoManager* getUndoManager() const override { return undo; }
    void repaintMarkers() override { ++repaints; }
};
} // namespace

TEST_F (BuiltInSchemes, SectionTextsTakeTheColourOfTheFirstMatchingPattern)
{
    const auto scheme = sets.getSectionLabelSet();
    struct Case
    {
        const char* text;
        juce::uint32 argb;
    };
    // "Pre-Chorus 1" contains "Chorus" yet has a colour of its own, so the order of entries
    // matters wherever two patterns take the same text. "Outro 2" does not take the colour of
    // "Outro" but the one "Zed" and the empty text get.
    const Case cases[] = {
        { "Verse 2", 0xFF64C864 },
        { "chorus", 0xFF5A9FE8 },
        { "CHORUS 3", 0xFF5A9FE8 },
        { "Pre-Chorus 1", 0xFFA9CFF5 },
        { "Outro", 0xFFE8E8E8 },
        { "Outro 2", 0xFFE4E4E4 },
        { "Guitar Solo", 0xFFFF8BEA },
        { "Solo", 0xFFC77DFF },
        { "Intro", 0xFFFFD66B },
        { "A", 0xFFFFD66B },
        { "b2", 0xFF7EDC72 },
        { "Zed", 0xFFE4E4E4 },
        { "", 0xFFE4E4E4 },
        { "Fade out", 0xFFC9C9C9 },
        { "Fade outro", 0xFFFFBE78 },
    };
    for (const auto& c : cases)
    {
        // Black is expected in no row, so a lookup that fell back to the caller's colour would
        // show. The last argument makes no difference to any of these rows.
        EXPECT_EQ (scheme->getColourForLabel (c.text, juce::Colours::black, false), juce::Colour (c.argb)) << c.text;
        EXPECT_EQ (scheme->getColourForLabel (c.text, juce::Colours::black, true), juce::Colour (c.argb)) << c.text;
    }
}

TEST (MarkerLabelSet, WildcardsBlanksAndIgnoredCharacters)
{
    // Blanks around the stored pattern are dropped when matching, so "  A?  " works as "A?".
    MarkerLabelSet scheme (makeScheme (IDs::ChordLabelSet, { { "  A?  ", "ff00ff00" }, { "Cmaj7", "ff0000ff" } }));
    scheme.setIgnoredCharacters (":");
    struct Case
    {
        const char* text;
        int index;
    };
    // "?" stands for exactly one character, so "A" and "A12" both miss. Blanks in the text are not
    // trimmed, unlike those of the pattern, which is why " A1" misses too. "C:maj:7" loses both
    // colons and becomes "Cmaj7".
    const Case cases[] = { { "A1", 0 },   { "a1", 0 },     { "A", -1 },    { "A12", -1 },
                           { " A1", -1 }, { "C:maj7", 1 }, { "cmaj7", 1 }, { "C:maj:7", 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (scheme.findMatchingLabel (c.text), c.index) << c.text;

    EXPECT_EQ (scheme.getColourForLabel ("C:maj7", juce::Colours::black, false), juce::Colour (0xff0000ff));
}

TEST (MarkerLabelSet, PatternsMatchAsWildcardsDoAndPatternsOfManyStarsFromAFileStayQuick)
{
    // The framework's wildcard rule (any letter case), on a table of patterns and texts.
    const char* patterns[] = { "Verse*", "*chorus*", "A?",  "?",  "*",      "",      "a*b*c", "*x", "x*",
                               "?*?",    "Pre-*",    "* 2", "*?", "Ünter*", "a*a*a", "*a*",   "a*?" };
    // Near misses stand beside matches: "a*b*c" takes "abc" and "aXbYc" but not "acb", where no c
    // follows the b.
    const char* texts[] = { "Verse 2", "verse", "Pre-Chorus 1", "A1",       "A",         "a12", "",   "abc",
                            "aXbYc",   "x",     "xx",           "Chorus 2", "ünter dem", "aaa", "aa", "acb" };
    for (const auto* pattern : patterns)
    {
        MarkerLabelSet scheme (makeScheme (IDs::SectionLabelSet, { { pattern, "ff00ff00" } }));
        // The expected result comes from the framework's own matcher, so a new pattern or text
        // needs no result written by hand. Patterns with stars side by side must stay out of this
        // table, as the two matchers differ on them.
        for (const auto* text : texts)
            EXPECT_EQ (scheme.findMatchingLabel (juce::String::fromUTF8 (text)) == 0,
                       juce::String::fromUTF8 (text).matchesWildcard (juce::String::fromUTF8 (pattern), true))
                << "\"" << pattern << "\" against \"" << text << "\"";
    }

    // Stars side by side are one star: "Verse**" takes "Verse" too, which the framework's matcher refuses.
    MarkerLabelSet doubled (makeScheme (IDs::SectionLabelSet, { { "Verse**", "ff00ff00" } }));
    EXPECT_EQ (doubled.findMatchingLabel ("Verse"), 0);
    EXPECT_EQ (doubled.findMatchingLabel ("Verse 2"), 0);

    // A scheme file's pattern of many stars against a long lyric line: the framework's matcher tries
    // every way of spreading the stars over the text, which would not end in any time a user waits.
    const auto stars = juce::String::repeatedString ("* ", 40) + "x";
    // The line has spaces enough for all 40 in the pattern but no "x", so a matcher that
    // backtracks learns of the failure only after trying every spread.
    const auto line = juce::String::repeatedString ("la ", 80).trim();
    MarkerLabelSet lyrics (
        makeScheme (IDs::LyricLabelSet, { { stars.toRawUTF8(), "ff112233" }, { "<default>", "ff445566" } }));
    EXPECT_EQ (lyrics.findMatchingLabel (line), -1);
    EXPECT_EQ (lyrics.getColourForLabel (line, juce::Colours::black, true), juce::Colour (0xff445566));
    // The same pattern does match once the text ends in " x", so the quick answer above does not
    // come from turning such patterns away.
    EXPECT_EQ (lyrics.findMatchingLabel (line + " x"), 0);
}

TEST (MarkerLabelSet, UnmatchedTextsWithoutADefaultEntryKeepTheGivenOrTheirOwnColour)
{
    MarkerLabelSet scheme (makeScheme (IDs::SectionLabelSet, { { "Verse*", "ff00ff00" }, { "V*", "ffff0000" } }));
    EXPECT_EQ (scheme.getColourForLabel ("Bridge", juce::Colours::orange, false), juce::Colours::orange);

    // "Verse 1" fits both patterns, "Vamp" only the second, and "Bridge" neither.
    auto markers = makeMarkers ({ "Verse 1", "Bridge", "Vamp" });
    scheme.recolourMarkers (markers, nullptr);
    EXPECT_EQ (markers.getChild (0)[IDs::markerColor].toString(), "ff00ff00")
        << "the earlier of two matching entries wins";
    EXPECT_EQ (markers.getChild (1)[IDs::markerColor].toString(), "ff010203") << "unmatched marker keeps its colour";
    EXPECT_EQ (markers.getChild (2)[IDs::markerColor].toString(), "ffff0000");

    MarkerLabelSet empty (juce::ValueTree (IDs::NoteLabelSet));
    juce::String name, colour;
    empty.getDefaultColour (name, colour);
    EXPECT_EQ (name, "");
    EXPECT_EQ (colour, "0xFFFFFFFF");
    // The white that getDefaultColour() reports for a scheme without a <default> entry is not used
    // here: the caller's red comes back instead.
    EXPECT_EQ (empty.getColourForLabel ("x", juce::Colours::red, true), juce::Colours::red);
}

TEST (MarkerLabelSet, RecolouringUsesTheDefaultEntryAndIsUndoable)
{
    MarkerLabelSet scheme (
        makeScheme (IDs::SectionLabelSet,
                    { { "Verse*", "FF00FF00" }, { "<default>", "0xFFE4E4E4" }, { "<default>", "ff000000" } }));
    auto markers = makeMarkers ({ "verse", "Bridge" });
    // A deep copy is needed: a plain assignment would share the nodes and change along with the
    // markers, and the comparison after undo would prove nothing.
    const auto before = markers.createCopy();

    juce::UndoManager undo;
    // Opens the transaction that takes in both colour writes, so the single undo() below brings
    // both markers back.
    undo.beginNewTransaction();
    scheme.recolourMarkers (markers, &undo);
    EXPECT_EQ (markers.getChild (0)[IDs::markerColor].toString(), "ff00ff00") << "stored in the lowercase text form";
    EXPECT_EQ (markers.getChild (1)[IDs::markerColor].toString(), "ffe4e4e4") << "the first <default> entry counts";

    undo.undo();
    EXPECT_TRUE (markers.isEquivalentTo (before));
}

TEST (MarkerLabelSet, EntriesReadAsStoredAsDisplayTextsAndAsColours)
{
    MarkerLabelSet scheme (makeScheme (
        IDs::SectionLabelSet, { { " <default> ", "ffe4e4e4" }, { "Verse*", "FF64C864" }, { "A?", "0xff102030" } }));

    // Display texts leave out the wildcard characters, so "Verse*" reads "Verse" and "A?" reads
    // "A". The flag decides whether the default entry shows as "<default>" or as an empty text;
    // either way it keeps its place, so positions still line up with the entries.
    EXPECT_EQ (scheme.getLabels (false), juce::StringArray ({ "", "Verse", "A" }));
    EXPECT_EQ (scheme.getLabels (true), juce::StringArray ({ "<default>", "Verse", "A" }));

    juce::String text, colour;
    // getLabelName() hands back the stored pattern with its star, while getLabelText() below gives
    // the display form of the same entry. Both write into the caller's two strings.
    scheme.getLabelName (1, text, colour);
    EXPECT_EQ (text, "Verse*");
    EXPECT_EQ (colour, "FF64C864");
    scheme.getLabelText (1, text, colour);
    EXPECT_EQ (text, "Verse");
    scheme.getDefaultColour (text, colour);
    // The stored name comes back with its blanks, so a check for the default entry has to go
    // through isDefaultLabel() and not compare with "<default>".
    EXPECT_EQ (text, " <default> ");
    EXPECT_TRUE (MarkerLabelSet::isDefaultLabel (text));

    EXPECT_EQ (scheme.getColours(), juce::Array<juce::Colour> ({ juce::Colour (0xffe4e4e4), juce::Colour (0xff64c864),
                                                                 juce::Colour (0xff102030) }));
    scheme.setLabelColour (2, juce::Colour (0x0000ff00));
    // Alpha and red are both 0 in 0x0000ff00, and leading zeros are not written, which leaves
    // "ff00".
    EXPECT_EQ (scheme.getTree().getChild (2)[IDs::color].toString(), "ff00");
}

TEST (MarkerLabelSet, SetLabelReplacesAMatchingEntryOnlyWhenAsked)
{
    MarkerLabelSet scheme (makeScheme (IDs::ChordLabelSet, { { "Am*", "ff111111" } }));
    scheme.setIgnoredCharacters (":");

    // Without its colon the name is "Am7", which "Am*" matches. Replacing changes only the colour:
    // the entry keeps its pattern and so still covers the other chords it matched.
    scheme.setLabel ("A:m7", "ff222222", true, -1);
    EXPECT_EQ (scheme.getNumLabels(), 1);
    EXPECT_EQ (scheme.getTree().getChild (0)[IDs::color].toString(), "ff222222");
    EXPECT_EQ (scheme.getTree().getChild (0)[IDs::name].toString(), "Am*");

    // With replacing off, a matching entry is left alone and a new one goes in at index 0. There
    // it stands before "Am*", so "Am7" now finds the new entry first.
    scheme.setLabel ("A:m7", "ff333333", false, 0);
    ASSERT_EQ (scheme.getNumLabels(), 2);
    EXPECT_EQ (scheme.getTree().getChild (0)[IDs::name].toString(), "Am7") << "ignored characters leave the new name";
    EXPECT_EQ (scheme.getTree().getChild (1)[IDs::name].toString(), "Am*");

    scheme.setLabel ("G", "ff444444", true, -1);
    EXPECT_EQ (scheme.getTree().getChild (2)[IDs::name].toString(), "G") << "no match: appended";
}

TEST (MarkerLabelSet, BulkChangesNotifyOnceAndEditsNotifyEachTime)
{
    MarkerLabelSet scheme (makeScheme (IDs::SectionLabelSet, { { "A*", "ff111111" }, { "B*", "ff222222" } }));
    RecordingListener listener;
    scheme.addListener (&listener);

    // Three colours for two entries: the surplus blue is dropped and no entry is added for it.
    // Both callbacks come once for the whole call, not once per entry.
    scheme.setColours ({ juce::Colours::red, juce::Colours::green, juce::Colours::blue });
    EXPECT_EQ (listener.changed, 1);
    EXPECT_EQ (listener.reloaded, 1);
    EXPECT_EQ (scheme.getColours(), juce::Array<juce::Colour> ({ juce::Colours::red, juce::Colours::green }));

    scheme.copyFrom (makeScheme (IDs::SectionLabelSet, { { "C*", "ff333333" } }));
    EXPECT_EQ (listener.changed, 2);
    EXPECT_EQ (listener.reloaded, 2);
    EXPECT_EQ (scheme.getLabels (true), juce::StringArray ({ "C" }));

    // Two single edits take changed from 2 to 4, while reloaded stays at 2.
    scheme.setLabel ("D", "ff444444", false, -1);
    scheme.setLabelColour (0, juce::Colours::white);
    EXPECT_EQ (listener.changed, 4);
    EXPECT_EQ (listener.reloaded, 2);

    scheme.notifyChanged();
    EXPECT_EQ (listener.reloaded, 3);
    // The listener is declared after the scheme and so is destroyed first; it has to be taken off
    // before that.
    scheme.removeListener (&listener);
}

TEST (MarkerLabelSet, ApplyingToALaneIsOneNamedUndoableStepAndSkipsEmptyLanes)
{
    MarkerLabelSet scheme (
        makeScheme (IDs::NoteLabelSet, { { "<default>", "ffa1c9fd" }, { "Practice This!", "ffff1818" } }));
    juce::UndoManager undo;

    FakeLane empty;
    empty.markers = makeMarkers ({});
    empty.undo = &undo;
    // A lane without markers gets neither a repaint nor a transaction, so the user finds no undo
    // step that does nothing.
    scheme.applyToTrack (empty);
    EXPECT_EQ (empty.repaints, 0);
    EXPECT_FALSE (undo.canUndo());

    FakeLane lane;
    // makeMarkers writes without an undo manager, so the history holds nothing but what
    // applyToTrack() records.
    lane.markers = makeMarkers ({ "practice this!", "other" });
    lane.undo = &undo;
    const auto before = lane.markers.createCopy();

    scheme.applyToTrack (lane);
    EXPECT_EQ (lane.markers.getChild (0)[IDs::markerColor].toString(), "ffff1818");
    EXPECT_EQ (lane.markers.getChild (1)[IDs::markerColor].toString(), "ffa1c9fd");
    EXPECT_EQ (lane.repaints, 1);
    EXPECT_EQ (undo.getUndoDescription(), "Apply color scheme to track");

    undo.undo();
    EXPECT_TRUE (lane.markers.isEquivalentTo (before)) << "both markers come back in one step";
    // Nothing is left to undo after one step, so both colour writes and the name belong to a
    // single transaction.
    EXPECT_FALSE (undo.canUndo());
}

// Scheme files -------------------------------------------------------------------------------

struct SchemeFiles : BuiltInSchemes
{
    // Set up after the base class is built, so context already has its folder. This only forms the
    // path; SetUp creates the directory.
    juce::File folder = context.getFolder().getChildFile ("schemes");

    // Overriding replaces the base version, so it has to be called here or the built-in schemes
    // would be missing.
    void SetUp() override
    {
        BuiltInSchemes::SetUp();
        folder.createDirectory();
    }

    // Writing a name again replaces the earlier content, which lets a loop reuse one file name.
    juce::File write (const juce::String& name, const juce::String& xml)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText (xml);
        return file;
    }

    ScriptedUserDialogs& dialogs() { return context.dialogs; }
};

// Importing has three outcomes: a file of the track's own kind goes in without a question, some
// other kinds go in after a "Yes", and the rest are refused with a notice. Whatever is refused or
// declined leaves the scheme as it was.
TEST_F (SchemeFiles, ImportTakesOwnKindAsksForOtherKindsAndRefusesTheRestSayingWhy)
{
    const auto section = sets.getSectionLabelSet();
    const auto own = write ("own.mset", "<SectionLabelSet><Label name=\"X*\" color=\"FF0000FF\"/></SectionLabelSet>");
    const auto chord = write ("chord.mset", "<ChordLabelSet><Label name=\"Y*\" color=\"FF00FF00\"/></ChordLabelSet>");
    const auto lyric = write ("lyric.mset", "<LyricLabelSet><Label name=\"Z\" color=\"FF00FF00\"/></LyricLabelSet>");
    const auto broken = write ("broken.mset", "<SectionLabelSet><Label");

    EXPECT_TRUE (section->importFromFile (own));
    EXPECT_EQ (section->getLabels (true), juce::StringArray ({ "X" }));
    EXPECT_TRUE (dialogs().shown.empty());

    // Files that hold no scheme for this track are refused with a message naming them, the scheme
    // kept as it was.
    const auto withBytes = [this] (const juce::String& name, const void* data, size_t size)
    {
        // Writes raw bytes, since the zero bytes of the picture header could not pass through a
        // text string.
        auto file = folder.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    };
    const unsigned char png[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    const juce::String unreadable = "The file is not a Label-Color scheme file, or it is damaged. "
                                    "The schemes were kept as they were.";
    // Used for files that parse as XML but hold nothing this track can take. A lyric scheme falls
    // under it, although a chord scheme below leads to a question instead.
    const juce::String unrelated =
        "The selected file doesn't contain a Label-Color scheme that can be imported into this track.";
    struct Refused
    {
        juce::File file;
        juce::String message;
    };
    // A cut-off document, an empty file, a picture, a missing file and a folder all end in the
    // same message: what counts is that no XML could be read.
    for (const auto& c : { Refused { lyric, unrelated },
                           Refused { write ("song.mset", "<SongData songName=\"x\"/>"), unrelated },
                           Refused { broken, unreadable },
                           Refused { write ("empty.mset", ""), unreadable },
                           Refused { withBytes ("picture.mset", png, sizeof (png)), unreadable },
                           Refused { folder.getChildFile ("missing.mset"), unreadable },
                           Refused { folder, unreadable } })
    {
        SCOPED_TRACE (c.file.getFileName());
        // Clears the record, so the count of one below covers this file alone.
        dialogs().reset();
        EXPECT_FALSE (section->importFromFile (c.file));
        ASSERT_EQ (dialogs().shown.size(), 1u);
        EXPECT_EQ (dialogs().shown[0].kind, ScriptedUserDialogs::Kind::notice);
        EXPECT_EQ (dialogs().shown[0].title, "Invalid data file");
        EXPECT_EQ (dialogs().shown[0].message, c.message + "\n\n'" + c.file.getFullPathName() + "'");
        EXPECT_EQ (section->getLabels (true), juce::StringArray ({ "X" }));
    }
    dialogs().reset();

    // A byte-order mark and Windows line ends are read.
    const auto windows = write ("windows.mset", juce::String::fromUTF8 ("\xef\xbb\xbf") +
                                                    "<?xml version=\"1.0\"?>\r\n<SectionLabelSet>\r\n"
                                                    "  <Label name=\"W*\" color=\"FF0000FF\"/>\r\n"
                                                    "</SectionLabelSet>\r\n\r\n");
    EXPECT_TRUE (section->importFromFile (windows));
    EXPECT_EQ (section->getLabels (true), juce::StringArray ({ "W" }));
    EXPECT_TRUE (dialogs().shown.empty());
    // The previous import left "W" in the scheme; this puts "X" back, so the declined import below
    // has a known state to keep.
    EXPECT_TRUE (section->importFromFile (own));

    // Answers are used up in order: the first import is told "No", the second "Yes".
    dialogs().answers = { false, true };
    EXPECT_FALSE (section->importFromFile (chord));
    EXPECT_EQ (section->getLabels (true), juce::StringArray ({ "X" }));
    EXPECT_TRUE (section->importFromFile (chord));
    EXPECT_EQ (section->getLabels (true), juce::StringArray ({ "Y" }));
    // Only the entries are taken over. The tree keeps its own type, although the root of the file
    // was ChordLabelSet.
    EXPECT_EQ (section->getTree().getType(), IDs::SectionLabelSet);

    // One question per import, and no notice after the declined one.
    ASSERT_EQ (dialogs().shown.size(), 2u);
    const auto& question = dialogs().shown[0];
    EXPECT_EQ (question.kind, ScriptedUserDialogs::Kind::question);
    EXPECT_EQ (question.title, "This file contains the Label-Color scheme for a DIFFERENT track ");
    EXPECT_EQ (question.message, "It contains the ChordLabelSet\n\nDo you still want to import it anyways?");
    EXPECT_EQ (question.buttons, juce::StringArray ({ "Yes", "No" }));
}

TEST_F (SchemeFiles, ImportFromAFileOfAllSchemesAsksOrExplains)
{
    const auto section = sets.getSectionLabelSet();
    // The chord scheme comes first in the file, so the section scheme has to be found by its type
    // and not by its position.
    const auto all = write ("all.mset", "<MarkerLabelSets version=\"5\"><ChordLabelSet/>"
                                        "<SectionLabelSet><Label name=\"Q\" color=\"ff123456\"/></SectionLabelSet>"
                                        "</MarkerLabelSets>");
    const auto noSection =
        write ("nosection.mset", "<MarkerLabelSets version=\"5\"><ChordLabelSet/></MarkerLabelSets>");

    dialogs().answers = { false, true };
    EXPECT_FALSE (section->importFromFile (all));
    EXPECT_TRUE (section->importFromFile (all));
    EXPECT_EQ (section->getLabels (true), juce::StringArray ({ "Q" }));
    EXPECT_EQ (dialogs().shown[0].title, "This file contains the Label-Color schemes for ALL tracks");
    EXPECT_EQ (dialogs().shown[0].message, "Do you want to import just the Label-Color scheme for this track?");

    // With no section scheme in the file there is nothing to offer, so the notice comes at once
    // and no answer is queued.
    dialogs().reset();
    EXPECT_FALSE (section->importFromFile (noSection));
    ASSERT_EQ (dialogs().shown.size(), 1u);
    EXPECT_EQ (dialogs().shown[0].kind, ScriptedUserDialogs::Kind::notice);
    EXPECT_EQ (dialogs().shown[0].title, "Invalid data file");
    EXPECT_EQ (dialogs().shown[0].message,
               "The selected file doesn't contain an individual Label-Color scheme for this track.");
    EXPECT_EQ (section->getLabels (true), juce::StringArray ({ "Q" }));
}

TEST_F (SchemeFiles, ExportCompletesTheExtensionAsksBeforeReplacingAndRemembersTheFolder)
{
    const auto section = sets.getSectionLabelSet();
    // Taken before any edit, as a deep copy, to compare with what comes back from the file at the
    // end.
    const auto original = section->getTree().createCopy();

    // The chosen name has no extension; the export adds ".mset", so "mine" is written as
    // "mine.mset".
    dialogs().files = { folder.getChildFile ("mine") };
    ASSERT_TRUE (section->exportToFile());
    const auto written = folder.getChildFile ("mine.mset");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_TRUE (written.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The angle brackets of the default entry's name have to be escaped to keep the XML readable.
    EXPECT_TRUE (written.loadFileAsString().contains ("&lt;default&gt;"));
    EXPECT_EQ (dialogs().shown[0].title, "Export Marker Track Label-Color Scheme");
    EXPECT_EQ (dialogs().shown[0].location, context.settings->getMarkerLabelSetsFolder());
    // One successful export moves the folder for imports as well as the one for exports.
    EXPECT_EQ (sets.getExportFolder(), folder);
    EXPECT_EQ (sets.getImportFolder(), folder);

    // The completed name exists now: the user is asked, and "Cancel" leaves the file alone.
    dialogs().reset();
    // Makes the live scheme differ from the exported file. Had "Cancel" still written the file, it
    // would hold this entry and the last comparison would fail.
    section->setLabel ("New", "ff000000", false, -1);
    dialogs().files = { folder.getChildFile ("mine") };
    dialogs().answers = { false };
    EXPECT_FALSE (section->exportToFile());
    // The file chooser is recorded too, so the question has to be picked out by its kind.
    ASSERT_EQ (dialogs().shownOfKind (ScriptedUserDialogs::Kind::question).size(), 1u);
    const auto question = dialogs().shownOfKind (ScriptedUserDialogs::Kind::question)[0];
    EXPECT_EQ (question.title, "File already exists");
    EXPECT_EQ (question.message, "There's already a file called: " + written.getFullPathName() +
                                     "\n\nAre you sure you want to overwrite it?");
    EXPECT_EQ (question.buttons, juce::StringArray ({ "Overwrite", "Cancel" }));

    // Importing the exported file restores the scheme as it was.
    dialogs().reset();
    dialogs().files = { written };
    EXPECT_TRUE (section->chooseImportFile());
    EXPECT_EQ (dialogs().shown[0].title, "Import Marker track Label-Color Scheme...");
    EXPECT_TRUE (section->getTree().isEquivalentTo (original));
}

TEST_F (SchemeFiles, AFailedExportIsReportedAndKeepsTheFolder)
{
    const auto section = sets.getSectionLabelSet();
    // An ordinary file stands where the path needs a folder, so nothing can be created below it
    // and the write has to fail.
    const auto blocker = write ("notafolder", "x");
    dialogs().files = { blocker.getChildFile ("mine.mset") };
    EXPECT_FALSE (section->exportToFile());
    ASSERT_EQ (dialogs().shownOfKind (ScriptedUserDialogs::Kind::notice).size(), 1u);
    EXPECT_EQ (dialogs().shownOfKind (ScriptedUserDialogs::Kind::notice)[0].title, "Error writing file");
    // The chosen folder is remembered only after a successful write, so this is still the starting
    // folder.
    EXPECT_EQ (sets.getExportFolder(), context.settings->getMarkerLabelSetsFolder());
}

TEST_F (SchemeFiles, AOneSchemeFileIsCutToTheSchemeLimitsAndStoredOnce)
{
    // The live schemes, over the settings' own tree, as the running program has them.
    auto& settings = *context.settings;
    // Used in place of the fixture's sets, which were made from the built-in defaults: an import
    // has to change the settings' own tree for the stored entry to follow.
    MarkerLabelSets live;
    ASSERT_TRUE (live.createLabelSets (settings.markerLabelSets));
    const auto section = live.getSectionLabelSet();

    // One name of 100000 characters, then S1 up to S(max + 499): max + 500 entries in all, 500
    // more than a scheme may hold.
    juce::String labels;
    labels << "<Label name=\"" << juce::String::repeatedString ("A", 100000) << "\" color=\"FF112233\"/>";
    for (int i = 1; i < MarkerLabelSets::maxLabelsPerScheme + 500; ++i)
        labels << "<Label name=\"S" << i << "\" color=\"FF445566\"/>";

    // Counts how often the settings entry of the schemes changes while a file is imported.
    struct StoredEntryWatcher : juce::ValueTree::Listener
    {
        juce::PropertiesFile& file;
        // The entry's text as last seen. It is filled through current(), which reads file, so file
        // has to be declared before it.
        juce::String last;
        int changes = 0;

        explicit StoredEntryWatcher (juce::PropertiesFile& f)
            : file (f)
            , last (current())
        {
        }
        juce::String current() const { return file.getValue (IDs::MarkerLabelSets.toString()); }
        // Counts changes of the stored text, not writes: storing the same text again goes
        // unnoticed.
        void check()
        {
            if (const auto now = current(); now != last)
            {
                last = now;
                ++changes;
            }
        }
        // Looking after each tree change shows an import that stores its entries one by one, or
        // first whole and then cut, as more than one change.
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { check(); }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { check(); }
    };

    struct Case
    {
        const char* name;
        juce::String text;
        bool asked;
    };
    for (const auto& c :
         { Case { "own kind", "<SectionLabelSet>" + labels + "</SectionLabelSet>", false },
           Case { "another kind", "<ChordLabelSet>" + labels + "</ChordLabelSet>", true },
           Case { "a file of all schemes",
                  "<MarkerLabelSets version=\"5\"><SectionLabelSet>" + labels + "</SectionLabelSet></MarkerLabelSets>",
                  true } })
    {
        SCOPED_TRACE (c.name);
        // All three rounds end in the same scheme. Without emptying it first, the later rounds
        // would leave the stored text unchanged and count no write.
        section->copyFrom (juce::ValueTree (IDs::SectionLabelSet));
        dialogs().reset();
        if (c.asked)
            dialogs().answers = { true };

        // Made after the scheme is emptied, so it starts from that stored text and does not count
        // the clearing.
        StoredEntryWatcher watcher (settings.getPropertiesFile());
        settings.markerLabelSets.addListener (&watcher);
        const auto imported = section->importFromFile (write ("big.mset", c.text));
        settings.markerLabelSets.removeListener (&watcher);
        // A write that follows the last tree callback is caught only by this final look.
        watcher.check();

        ASSERT_TRUE (imported);
        const auto& scheme = section->getTree();
        ASSERT_EQ (scheme.getNumChildren(), MarkerLabelSets::maxLabelsPerScheme);
        EXPECT_EQ (scheme.getChild (0)[IDs::name].toString(),
                   juce::String::repeatedString ("A", MarkerLabelSets::maxLabelLength));
        // The long name is entry 0, so the last entry kept is S(max - 1): the order holds and the
        // surplus is cut from the end.
        EXPECT_EQ (scheme.getChild (MarkerLabelSets::maxLabelsPerScheme - 1)[IDs::name].toString(),
                   "S" + juce::String (MarkerLabelSets::maxLabelsPerScheme - 1));
        EXPECT_EQ (watcher.changes, 1) << "the settings take the imported scheme in one write";
        // Reads the stored text itself, to show that the limits were applied to what was saved and
        // not just to the tree in memory.
        const auto stored = juce::parseXML (watcher.last);
        ASSERT_NE (stored, nullptr);
        const auto* storedSection = stored->getChildByName (IDs::SectionLabelSet.toString());
        ASSERT_NE (storedSection, nullptr);
        EXPECT_EQ (storedSection->getNumChildElements(), MarkerLabelSets::maxLabelsPerScheme) << "as it is in force";
    }
}
