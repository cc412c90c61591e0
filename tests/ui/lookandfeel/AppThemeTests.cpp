/*
 * Tests loading, editing, saving and listing colour themes through AppTheme, and the colours that
 * AppLookAndFeel then shows. The fixture installs a look-and-feel as JUCE's default, and its
 * settings supply a themes folder where tests write or damage files. Loading fills a theme's tree
 * from XML and passes the colours to that shared look-and-feel, so tests check both the tree and
 * the shown colours. Colours stay in the look-and-feel from one load to the next, so the order of
 * loads matters, and tests that need the built-in colours reset it or install a fresh one.
 */
#include "document/Identifiers.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

namespace
{
using T = ThemeColours;

/** A theme over the application's look-and-feel, with the settings (and so the themes folder) in a
    temporary folder.
*/
struct AppThemeTest : ::testing::Test
{
    // The constructor body runs once both members exist, so code that asks JUCE for the default
    // look-and-feel from then on gets this one.
    AppThemeTest() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    // Clears the default before the members are destroyed, so JUCE is not left pointing at a dead
    // look-and-feel.
    ~AppThemeTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::File themesFolder() const { return context.settings->getThemesFolder(); }

    juce::File writeTheme (const juce::String& name, const juce::String& text) const
    {
        const auto file = themesFolder().getChildFile (name);
        // With null line endings the text is written as it stands, in UTF-8 with no byte order
        // mark, so a test controls the exact content the loader sees.
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // Asks the look-and-feel and not a theme's tree, so this tells whether a change was really
    // applied.
    juce::Colour shown (T::Id id) const { return lookAndFeel.findColour (id); }

    // Declared before the context, so it is built first and outlives the context and what that
    // owns.
    AppLookAndFeel lookAndFeel;
    lyrevale::test::TestAppContext context;
};

// In the order the theme list must have, which ignores case: "Black and Blue" comes before "BTW
// which ones pink", though by character code 'T' would sort before 'l'. The tests compare the
// whole array, so the order matters as much as the names.
const juce::StringArray builtInThemes { "A Whiter Shade of Pale", "Black and Blue", "BTW which ones pink",
                                        "Dancing in the Dark",    "Green Manalishi", "In the Navy",
                                        "Lights",                 "Lyrevale",       "Orange Crush",
                                        "Prism",                  "Purple Glaze",   "Purple Rain",
                                        "Red Hot Chilli",         "Tangerine" };

// The body goes in unescaped and must be well-formed XML itself. The root is a parameter so that a
// test can give it another case or another name.
juce::String themeText (const juce::String& root, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " UiFontName=\"Roboto; 13.0\">" + body + "</" +
           root + ">";
}

/** Counts the look-and-feel changes that reach a window. */
struct CountingWindow : juce::Component
{
    CountingWindow()
    {
        setBounds (0, 0, 40, 40);
        addToDesktop (0);
    }
    void lookAndFeelChanged() override { ++changes; }
    int changes = 0;
};
} // namespace

// Pins the file format byte for byte: attribute order, colour order, indentation, the blank second
// line and lower-case hex. A changed default colour or a reordered list fails here.
TEST_F (AppThemeTest, AFreshThemeSavesTheExactDefaultFile)
{
    const AppTheme theme (false);

    const char* const lines[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<ColorTheme UiFontName=\"Roboto; 13.0\" MarkerColorSchemeName=\"1\">",
        "  <COLOR name=\"Surface 0\" color=\"ff121212\"/>",
        "  <COLOR name=\"Surface 1\" color=\"ff1b1b1b\"/>",
        "  <COLOR name=\"Surface 2\" color=\"ff252525\"/>",
        "  <COLOR name=\"On Surface\" color=\"deffffff\"/>",
        "  <COLOR name=\"ControlBar Surface\" color=\"ff1b1b1b\"/>",
        "  <COLOR name=\"On ControlBar\" color=\"ffceaf5a\"/>",
        "  <COLOR name=\"ControlBar Text\" color=\"deffffff\"/>",
        "  <COLOR name=\"Control Primary\" color=\"ffceaf5a\"/>",
        "  <COLOR name=\"On Primary\" color=\"ff000000\"/>",
        "  <COLOR name=\"Control Surface\" color=\"ff363640\"/>",
        "  <COLOR name=\"On Control\" color=\"99ffffff\"/>",
        "  <COLOR name=\"Group Title\" color=\"80ceaf5a\"/>",
        "  <COLOR name=\"Outline\" color=\"80ceaf5a\"/>",
        "  <COLOR name=\"Audio Waveform BG\" color=\"ff000000\"/>",
        "  <COLOR name=\"Audio Waveform\" color=\"ff018786\"/>",
        "  <COLOR name=\"Bar Line Color\" color=\"ccb0e0e6\"/>",
        "  <COLOR name=\"Playhead\" color=\"d9ff0000\"/>",
        "  <COLOR name=\"Drag Reference Line\" color=\"ff5c9df4\"/>",
        "  <COLOR name=\"Menu Surface\" color=\"ff1b1b1b\"/>",
        "  <COLOR name=\"On Menu\" color=\"deffffff\"/>",
        "  <COLOR name=\"Display Screen\" color=\"ff000000\"/>",
        "  <COLOR name=\"On Display Screen\" color=\"ffa0bbff\"/>",
        "  <COLOR name=\"Tooltip Surface\" color=\"ff1b1b1b\"/>",
        "  <COLOR name=\"On Tooltip\" color=\"deffffff\"/>",
        "  <COLOR name=\"Time Bar BG\" color=\"ff263238\"/>",
        "  <COLOR name=\"On Time Bar\" color=\"ffd3d3d3\"/>",
        "</ColorTheme>",
    };
    juce::String expected;
    // Lines end in CR LF, the last one too, whatever the platform.
    for (const auto* line : lines)
        expected << line << "\r\n";

    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "Default.theme";
    ASSERT_TRUE (theme.saveToFile (file));
    EXPECT_EQ (file.loadFileAsString(), expected);
    EXPECT_EQ (theme.getColourNames().size(), 26);
    // Names come back in file order: after the three surfaces and "On Surface", index 4 is
    // "ControlBar Surface".
    EXPECT_EQ (theme.getColourNames()[4], "ControlBar Surface");
}

// A save must either replace the file completely or leave it alone. The old content is a tiny but
// recognisable document, so a partial overwrite would show.
TEST_F (AppThemeTest, ASaveCutShortByAFullDiskKeepsTheThemeFileItWouldReplace)
{
    AppTheme theme (true);
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "Mine.theme";
    ASSERT_TRUE (file.replaceWithText ("<ColorTheme/>"));

    // Starts as true so that the check below can pass just because saveToFile returned false.
    bool saved = true;
    {
        // A file-size limit cuts the theme short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (256);
        ASSERT_TRUE (limit.isActive());
        // The full theme has more than 26 lines and so far exceeds 256 bytes, which makes the
        // write fail part-way. The checks come after the block, when the limit is lifted again.
        saved = theme.saveToFile (file);
    }
    EXPECT_FALSE (saved);
    EXPECT_EQ (file.loadFileAsString(), "<ColorTheme/>");
    // A count of one means that just "Mine.theme" is left.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "the temporary file is removed";
}

TEST_F (AppThemeTest, TheBuiltInThemesAreExtractedAndRoundTrip)
{
    AppTheme theme (true);
    // Refreshes the list that getThemeNames then returns.
    theme.getAvailableThemes();
    EXPECT_EQ (theme.getThemeNames(), builtInThemes);

    struct Expected
    {
        const char* name;
        const char* font;
        const char* scheme; // nullptr: absent
        int colours;
    };
    // The fonts are compared exactly, including the trailing space some files have. A count of 24
    // means that the file leaves out two of the 26 colours a theme knows, which then come from
    // what was there before.
    const Expected expected[] = {
        { "A Whiter Shade of Pale", "Roboto; 13.0 ", "2", 26 }, { "Black and Blue", "<Monospaced>; 19.1 ", "1", 24 },
        { "In the Navy", "<Monospaced>; 19.1 ", "1", 26 },      { "Lights", "Roboto; 13.0 ", "2", 26 },
        { "Prism", "<Monospaced>; 19.1 ", "1", 26 },            { "Purple Glaze", "Roboto; 13.0", nullptr, 24 },
        { "Red Hot Chilli", "<Monospaced>; 13.0", nullptr, 24 }, { "Tangerine", "<Monospaced>; 19.1 ", "1", 24 },
    };
    for (const auto& e : expected)
    {
        const auto xml = juce::parseXML (themesFolder().getChildFile (juce::String (e.name) + ".theme"));
        ASSERT_NE (xml, nullptr) << e.name;
        EXPECT_EQ (xml->getStringAttribute ("UiFontName"), e.font) << e.name;
        EXPECT_EQ (xml->hasAttribute ("MarkerColorSchemeName"), e.scheme != nullptr) << e.name;
        if (e.scheme != nullptr)
        {
            EXPECT_EQ (xml->getStringAttribute ("MarkerColorSchemeName"), e.scheme) << e.name;
        }
        EXPECT_EQ (xml->getNumChildElements(), e.colours) << e.name;
    }

    lyrevale::test::TemporaryFolder saved;
    for (const auto& name : builtInThemes)
    {
        // Parsed directly with JUCE, apart from AppTheme, to have an independent source for the
        // expected colours.
        const auto original = juce::parseXML (themesFolder().getChildFile (name + ".theme"));
        ASSERT_NE (original, nullptr) << name;

        AppTheme loaded (false);
        ASSERT_TRUE (loaded.loadThemeFile (name)) << name << ": " << loaded.getLastError();
        for (auto* element : original->getChildIterator())
        {
            juce::Colour colour;
            ASSERT_TRUE (loaded.getColourByName (element->getStringAttribute ("name"), colour)) << name;
            EXPECT_EQ (colour, juce::Colour::fromString (element->getStringAttribute ("color"))) << name;
        }

        // Saved and read again: the same tree, so the same colours, font and scheme.
        const auto file = saved / (name + ".theme");
        ASSERT_TRUE (loaded.saveToFile (file));
        AppTheme reloaded (false);
        // A full path is accepted here as well as a bare theme name, so a file outside the themes
        // folder can be read back.
        ASSERT_TRUE (reloaded.loadThemeFile (file.getFullPathName()));
        EXPECT_TRUE (reloaded.getTree().isEquivalentTo (loaded.getTree())) << name;
        // Compared with the original file and not just with the first load, so a font text trimmed
        // on loading, such as "Roboto; 13.0 ", would be noticed.
        EXPECT_EQ (reloaded.getTree()[IDs::UiFontName].toString(), original->getStringAttribute ("UiFontName"));
    }

    // Loading applies: the look-and-feel shows the theme's colours.
    ASSERT_TRUE (theme.loadThemeFile ("Lights"));
    EXPECT_EQ (shown (T::surface0), juce::Colour (0xffcecece));
    EXPECT_EQ (shown (T::onSurface), juce::Colour (0xff363636));
    // JUCE's own window background follows the theme's "Surface 0", so standard windows match
    // without a colour of their own.
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xffcecece));
}

// Colours and the scheme attribute behave differently when a file lacks them: a colour keeps its
// former value, while the scheme is removed.
TEST_F (AppThemeTest, AThemeThatLacksColoursKeepsThoseItHad)
{
    AppTheme theme (true);
    ASSERT_TRUE (theme.loadThemeFile ("Prism.theme"));
    ASSERT_TRUE (theme.loadThemeFile ("Lyrevale"));
    // This is Prism's value. Lyrevale has no bar line colour, as the load over the defaults below
    // shows by leaving ccb0e0e6 in place.
    EXPECT_EQ (shown (T::barLineColor), juce::Colour (0xcce3e3e3));
    EXPECT_EQ (shown (T::dragReferenceLine), juce::Colour (0xff5c9df4));
    EXPECT_EQ (shown (T::audioWaveform), juce::Colour (0xff178dfa));

    // Over the start-up defaults instead: the built-in bar line colour stays.
    lookAndFeel.setThemeColours (nullptr);
    AppTheme fresh (true);
    // The name may come with the theme extension, without one or with another: "Prism.theme",
    // "Lyrevale" and "Lyrevale.xml" are all found.
    ASSERT_TRUE (fresh.loadThemeFile ("Lyrevale.xml"));
    EXPECT_EQ (shown (T::barLineColor), juce::Colour (0xccb0e0e6));

    // A theme without the scheme attribute removes it, and so does its next save.
    ASSERT_TRUE (theme.loadThemeFile ("Purple Glaze"));
    EXPECT_FALSE (theme.getTree().hasProperty (IDs::MarkerColorSchemeName));
    EXPECT_EQ (theme.getTree()[IDs::UiFontName].toString(), "Roboto; 13.0");
    EXPECT_FALSE (theme.toFileText().contains ("MarkerColorSchemeName"));
    EXPECT_EQ (theme.getUiFont().getTypefaceName(), "Roboto");
    EXPECT_FLOAT_EQ (theme.getUiFont().getHeight(), 13.0f);
}

TEST_F (AppThemeTest, ReadsTolerantlyWhatItKnows)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool loads;
        // ff121212 is the built-in "Surface 0", so that value in a case means that the file did
        // not change it.
        juce::uint32 surface0; // after loading over the built-in colours
    };
    const Case cases[] = {
        { "root in another case", themeText ("colortheme", "<COLOR name=\"Surface 0\" color=\"ff010203\"/>"), true,
          0xff010203 },
        { "another root", themeText ("SongData", "<COLOR name=\"Surface 0\" color=\"ff010203\"/>"), false,
          0xff121212 },
        { "unknown colour ignored", themeText ("ColorTheme", "<COLOR name=\"Surface 9\" color=\"ff010203\"/>"), true,
          0xff121212 },
        { "first of two counts",
          themeText ("ColorTheme", "<COLOR name=\"Surface 0\" color=\"ff0000aa\"/><COLOR name=\"Surface 0\" "
                                   "color=\"ff0000bb\"/>"),
          true, 0xff0000aa },
        { "any order, hash and upper case",
          themeText ("ColorTheme", "<COLOR name=\"Playhead\" color=\"#FF00FF00\"/><COLOR name=\"Surface 0\" "
                                   "color=\"#FFAABBCC\"/>"),
          true, 0xffaabbcc },
        { "no colour attribute keeps the colour", themeText ("ColorTheme", "<COLOR name=\"Surface 0\"/>"), true,
          0xff121212 },
    };

    for (const auto& c : cases)
    {
        // A new look-and-feel for each case brings back the built-in colours, so a colour set by
        // one case cannot make the next one pass.
        AppLookAndFeel fresh;
        juce::LookAndFeel::setDefaultLookAndFeel (&fresh);
        {
            AppTheme theme (true);
            // The loader takes raw bytes and a length, and the length leaves out the terminating
            // zero.
            EXPECT_EQ (theme.loadFromXmlText (c.text.toRawUTF8(), (int) c.text.getNumBytesAsUTF8()), c.loads)
                << c.what;
            EXPECT_EQ (fresh.findColour (T::surface0), juce::Colour (c.surface0)) << c.what;
            // Unknown and repeated names in a file add no entries, unlike getColourValue, which
            // adds a child for a name it does not find.
            EXPECT_EQ (theme.getColourNames().size(), 26) << c.what;
        }
        // The inner block has already destroyed the theme. The fixture's look-and-feel has to be
        // the default again before "fresh" goes out of scope at the end of this pass.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }
}

TEST_F (AppThemeTest, ColourTextIsReadDigitByDigit)
{
    struct Case
    {
        const char* text;
        juce::uint32 argb;
    };
    // Characters that are not hex digits are skipped and the rest shift in from the right, keeping
    // the last eight. So "1ff121212" loses its leading 1, "80" becomes 00000080 with zero alpha,
    // and "not a colour" yields its hex letters a and c, giving 000000ac.
    const Case cases[] = {
        { "ff121212", 0xff121212 }, { "FF121212", 0xff121212 }, { "#ff121212", 0xff121212 },
        { "ff 12-12 12", 0xff121212 }, { "1ff121212", 0xff121212 }, { "80", 0x00000080 },
        { "", 0x00000000 },         { "not a colour", 0x000000ac }, { "xyz", 0x00000000 },
    };

    AppTheme theme (false);
    for (const auto& c : cases)
    {
        theme.getColourValue ("Surface 1") = juce::String (c.text);
        juce::Colour colour;
        // Succeeds for unreadable text too: the result says that the name exists, not that its
        // text is a proper colour.
        ASSERT_TRUE (theme.getColourByName ("Surface 1", colour));
        EXPECT_EQ (colour.getARGB(), c.argb) << c.text;
    }

    // Written back in the short lower-case form.
    theme.setColourByName ("Surface 1", juce::Colour (0x0000abcd));
    // Leading zeros are dropped. That loses nothing, since reading "abcd" fills the missing high
    // digits with zeros and gives 0000abcd again.
    EXPECT_EQ (theme.getColourValue ("Surface 1").toString(), "abcd");
}

// A refused load must be free of side effects: the tree, the shown colours and the windows stay as
// they were, and the error names both the file and the reason.
TEST_F (AppThemeTest, RefusesBrokenAndHostileFilesWithAReasonAndChangesNothing)
{
    // Needs the built-in files to be in the folder already. Were this text empty, the truncated
    // case would not be written and would fail as a missing file instead.
    const auto prism = themesFolder().getChildFile ("Prism.theme").loadFileAsString();
    juce::String deep;
    for (int i = 0; i < 200; ++i)
        deep << "<a>";

    struct Case
    {
        const char* what;
        const char* file;
        juce::String text; // empty: the file is not written
        const char* reason;
    };
    // The reasons also fix the order of the checks. The 200 nested tags are never closed, yet the
    // expected reason is "may not hold" and not "not well-formed", so the content is screened
    // before it is judged as XML. The "empty" case holds one space, because an empty text means
    // that no file is written.
    const Case cases[] = {
        { "missing", "Missing.theme", {}, "does not exist" },
        { "empty", "Empty.theme", " ", "not well-formed" },
        { "truncated", "Truncated.theme", prism.substring (0, 300), "not well-formed" },
        { "not XML", "Text.theme", "Surface 0 = black", "not well-formed" },
        { "self-referring entity", "Entity.theme",
          "<?xml version=\"1.0\"?><!DOCTYPE ColorTheme [<!ENTITY a \"&a;\">]><ColorTheme>&a;</ColorTheme>",
          "may not hold" },
        { "deep nesting", "Deep.theme", "<ColorTheme>" + deep + "</ColorTheme>", "may not hold" },
        { "control bytes", "Binary.theme", juce::String ("<ColorTheme>") + juce::String::charToString (1) + "</ColorTheme>",
          "may not hold" },
        { "another document", "Song.theme", "<SongData version=\"5.2.00\"/>", "not a colour theme" },
        { "far too large", "Large.theme", "<ColorTheme><!--" + juce::String::repeatedString ("x", 300000) + "--></ColorTheme>",
          "larger than a theme file" },
    };

    AppTheme theme (true);
    ASSERT_TRUE (theme.loadThemeFile ("Tangerine"));
    // A ValueTree refers to shared data, so without a deep copy the later comparison would set the
    // tree against itself.
    const auto before = theme.getTree().createCopy();
    const auto shownBefore = lookAndFeel.getThemeColours();

    // Created after Tangerine is loaded, so that load is not counted and the total must stay at
    // zero.
    CountingWindow window;
    for (const auto& c : cases)
    {
        if (c.text.isNotEmpty())
            writeTheme (c.file, c.text);

        EXPECT_FALSE (theme.loadThemeFile (c.file)) << c.what;
        EXPECT_TRUE (theme.getLastError().contains (c.file)) << c.what << ": " << theme.getLastError();
        EXPECT_TRUE (theme.getLastError().contains (c.reason)) << c.what << ": " << theme.getLastError();
        EXPECT_TRUE (theme.getTree().isEquivalentTo (before)) << c.what;
        EXPECT_EQ (lookAndFeel.getThemeColours(), shownBefore) << c.what;
    }
    EXPECT_EQ (window.changes, 0);

    theme.getAvailableThemes();
    // Loading by list position reports failure as an empty string, where success gives the file
    // name.
    EXPECT_EQ (theme.loadThemeAt (theme.getThemeNames().indexOf ("Deep")), juce::String());
}

TEST_F (AppThemeTest, StartUpFallsBackToTheEmbeddedThemeWhenTheNamedOneFails)
{
    AppTheme theme (true);
    // The result is false and the error is kept for the user, yet colours do change: the embedded
    // theme is applied, so the application does not start with whatever was there before.
    EXPECT_FALSE (theme.loadTheme ("Gone.theme"));
    EXPECT_TRUE (theme.getLastError().contains ("Gone.theme"));
    EXPECT_EQ (shown (T::audioWaveform), juce::Colour (0xff5fb7ff));
    EXPECT_EQ (shown (T::surface0), juce::Colour (0xff0d0d0d));

    // An empty name counts as success, not as a failed load, and brings a theme whose waveform
    // colour differs from the embedded one's.
    EXPECT_TRUE (theme.loadTheme ({}));
    EXPECT_EQ (shown (T::audioWaveform), juce::Colour (0xffff8000));
    // Guards the embedded text against accidental changes in length, for instance through altered
    // line endings.
    EXPECT_EQ (AppTheme::getFallbackThemeText().getNumBytesAsUTF8(), 1418u);
}

// The window's running count tells how often a change is broadcast, so the steps depend on their
// order: 1 after the edit, 2 after the load, 3 after the added name.
TEST_F (AppThemeTest, EditsApplyAtOnceAndALoadAppliesOnce)
{
    AppTheme theme (true);
    CountingWindow window;

    // The returned Value is bound to the theme's tree, so assigning to it edits the theme. The new
    // colour is shown by the next line, without a message loop having to run.
    theme.getColourValue ("Playhead") = juce::String ("ff00ff00");
    EXPECT_EQ (shown (T::playhead), juce::Colour (0xff00ff00));
    EXPECT_EQ (window.changes, 1);

    ASSERT_TRUE (theme.loadThemeFile ("In the Navy"));
    // A load replaces many colours but broadcasts once, which spares the windows a repaint for
    // each colour.
    EXPECT_EQ (window.changes, 2);
    EXPECT_EQ (shown (T::surface2), juce::Colour (0xff1b2145));

    // A name outside the theme adds a child that nothing reads, and applies.
    theme.getColourValue ("Something Else");
    EXPECT_EQ (theme.getColourNames().size(), 27);
    EXPECT_EQ (window.changes, 3);
    EXPECT_EQ (shown (T::surface2), juce::Colour (0xff1b2145));

    // A theme that does not listen applies nothing.
    AppTheme converter (false);
    converter.setColourByName ("Surface 2", juce::Colours::red);
    EXPECT_EQ (window.changes, 3);
}

TEST_F (AppThemeTest, TheThemesFolderIsRecreatedAndListsTheUsersThemesToo)
{
    AppTheme theme (true);
    ASSERT_TRUE (themesFolder().deleteRecursively());

    // Listing also repairs: it creates the deleted folder again and extracts the built-in themes
    // into it.
    theme.getAvailableThemes();
    EXPECT_EQ (theme.getThemeNames(), builtInThemes);

    AppTheme::createThemeFileIfMissing (AppTheme::getFallbackThemeText(), "Mine");
    const auto mine = themesFolder().getChildFile ("Mine.theme");
    ASSERT_TRUE (mine.existsAsFile());
    mine.replaceWithText (themeText ("ColorTheme", "<COLOR name=\"Surface 0\" color=\"ff445566\"/>"));
    // The second call finds the file and must not touch it, so the colour written in between
    // survives.
    AppTheme::createThemeFileIfMissing (AppTheme::getFallbackThemeText(), "Mine");
    EXPECT_TRUE (mine.loadFileAsString().contains ("ff445566"));

    theme.getAvailableThemes();
    // The 14 built-in themes and "Mine".
    EXPECT_EQ (theme.getThemeNames().size(), 15);
    const int index = theme.getThemeNames().indexOf ("Mine");
    EXPECT_EQ (theme.loadThemeAt (index), "Mine.theme");
    EXPECT_EQ (shown (T::surface0), juce::Colour (0xff445566));
    // The size is one past the last valid index. Both this and -1, which indexOf gives for a
    // missing name, are refused with an empty string.
    EXPECT_EQ (theme.loadThemeAt (theme.getThemeFiles().size()), juce::String());
    EXPECT_EQ (theme.loadThemeAt (-1), juce::String());

    // A theme whose name starts with '~' is a theme of the folder, not a file of the home folder.
    AppTheme::createThemeFileIfMissing (AppTheme::getFallbackThemeText(), "~Night");
    // Built from the full path because JUCE treats a child name that starts with '~' as an
    // absolute path in the home folder, so getChildFile would leave the themes folder.
    const juce::File night (themesFolder().getFullPathName() + "/~Night.theme");
    ASSERT_TRUE (night.existsAsFile());
    night.replaceWithText (themeText ("ColorTheme", "<COLOR name=\"Surface 0\" color=\"ff102030\"/>"));
    theme.getAvailableThemes();
    EXPECT_EQ (theme.loadThemeAt (theme.getThemeNames().indexOf ("~Night")), "~Night.theme");
    EXPECT_EQ (shown (T::surface0), juce::Colour (0xff102030));
    // Puts another theme in between, so that loading "~Night" by name is a real change.
    ASSERT_TRUE (theme.loadThemeFile ("Mine"));
    EXPECT_TRUE (theme.loadThemeFile ("~Night")) << theme.getLastError();
    // The bare name and the full path must lead to the same file.
    EXPECT_EQ (AppTheme::getThemeFile ("~Night.theme"), night);
    EXPECT_EQ (AppTheme::getThemeFile (night.getFullPathName()), night);

    // Extraction overwrites the built-in files and leaves the user's.
    themesFolder().getChildFile ("Prism.theme").replaceWithText ("edited");
    // Built-in names belong to the application: changes made under them are lost at the next
    // extraction, so users' own themes need names of their own.
    AppTheme::installDefaultThemes (themesFolder());
    EXPECT_TRUE (themesFolder().getChildFile ("Prism.theme").loadFileAsString().contains ("ColorTheme"));
    EXPECT_TRUE (mine.existsAsFile());
}

// Checks each text and background pair the look-and-feel declares, in each built-in theme. A new
// pair or theme is covered once it is added to its list.
TEST_F (AppThemeTest, EveryTextOfEveryBuiltInThemeIsLegibleOnItsBackground)
{
    for (const auto& name : builtInThemes)
    {
        // Each theme over the start-up colours, as a fresh start with it would show it.
        lookAndFeel.setThemeColours (nullptr);
        AppTheme theme (false);
        ASSERT_TRUE (theme.loadThemeFile (name)) << name << ": " << theme.getLastError();

        for (const auto& pair : AppLookAndFeel::getTextColourPairs())
        {
            const auto background = lookAndFeel.getShownBackground (pair);
            // Text colours may be translucent, so the contrast is measured on the blended colour.
            // The default deffffff over ff121212 shows as about 223 per channel instead of 255.
            const auto text = background.overlaidWith (lookAndFeel.findColour (pair.textId));
            EXPECT_GE (T::getContrastRatio (text, background), T::minimumTextContrast)
                << name << ": " << pair.what << ", " << text.toDisplayString (false) << " on "
                << background.toDisplayString (false);
        }
    }

    // The practice values of the light theme are no longer its pale yellow of the display screen.
    ASSERT_TRUE (AppTheme (false).loadThemeFile ("Lights"));
    // The theme object above was a temporary and is already gone; the colours it loaded stay in
    // the look-and-feel. The same display colour must be replaced on a panel but kept on the
    // display screen, as the next check shows.
    EXPECT_NE (lookAndFeel.findColour (AppLookAndFeel::valueOnPanelColourId), shown (T::onDisplayScreen));
    EXPECT_EQ (lookAndFeel.findColour (AppLookAndFeel::timeDisplayColourId), shown (T::onDisplayScreen))
        << "on the display screen itself it is legible as it is";
}
