/*
 * Checks the command table that the menus, key mappings and remote control depend on: its ids and
 * their order, its texts and default keys, and the state-dependent info built from it. Helpers at
 * the top gather the ids of the three target lists plus four unlisted ones, and the table-wide
 * tests look each id up with findRow or fillCommandInfo and compare the result with literals
 * written out here. A deliberate change to a command therefore has to be made both in the table
 * and in these literals. The last tests follow the ids outwards, to the song sheet zoom levels,
 * the keyboard help picture and the OSC names.
 */
#include "app/CommandIDs.h"
#include "app/CommandState.h"
#include "app/CommandTable.h"
#include "app/KeyboardMapImage.h"
#include "remote/OscCommandNames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{
using K = juce::KeyPress;

// Answers every row of the table, as the application's three command targets do together.
class WholeTable : public juce::ApplicationCommandTarget
{
public:
    // Null ends the chain of targets, so this one object stands for the whole program and no
    // command is passed on to another.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    // Joins the three target lists into the one array that the command manager walks when it
    // registers a target. The four ids that no target lists are left out here as well, so the
    // manager in the keyboard test does not know them.
    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        // The braced list holds its own copies of the three vectors and lives until the loop ends,
        // so the references taken from it stay valid.
        for (const auto& list : { CommandTable::getMainComponentCommands(), CommandTable::getMainWindowCommands(),
                                  CommandTable::getApplicationCommands() })
            for (const auto id : list)
                ids.add (id);
    }

    // Called by the manager once for each id that getAllCommands delivered, with an info object to
    // be filled in. The default keys written into it become the manager's key mappings, which is
    // what the keyboard help test reads back.
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // The empty braces pass a default CommandState, so the names come without any
        // state-dependent text. The result can be dropped because the ids come from the table's
        // own lists, and another test asserts that each of those has a row.
        CommandTable::fillCommandInfo (id, {}, true, info);
    }

    // False tells JUCE that the command was not handled. The tests register and query commands but
    // invoke none, so nothing has to happen here.
    bool perform (const InvocationInfo&) override { return false; }
};
using M = juce::ModifierKeys;

// Gives the ids that the table-wide tests walk: 160 of the main component, 3 of the main window,
// 42 of the application and the 4 unlisted ones, 209 in all. Duplicates are kept, so that a test
// can detect an id that stands in two lists.
std::vector<juce::CommandID> allRowIds()
{
    // Starts from a copy of the longest list and appends the others, so the lists in the table are
    // not touched.
    std::vector<juce::CommandID> ids = CommandTable::getMainComponentCommands();
    for (const auto& list : { CommandTable::getMainWindowCommands(), CommandTable::getApplicationCommands() })
        ids.insert (ids.end(), list.begin(), list.end());

    // Answered, but listed by no target.
    for (const auto id : { 0x1002, 0x1006, 0x20011a, 0x20011b })
        ids.push_back (id);

    // These tests learn of an unlisted row only through the four ids above, so a further row that
    // no target lists must be added there too. Otherwise the comparison at the end of the big
    // table test fails as soon as the row gets a case.
    return ids;
}

// Turns a list of keys into one line of text, because a failed comparison of strings is readable
// in the test output while a KeyPress has no printed form of its own. An empty list gives an empty
// string, and the order of the keys is kept.
juce::String describe (const std::vector<juce::KeyPress>& keys)
{
    juce::StringArray texts;
    for (const auto& key : keys)
        texts.add (key.getTextDescription());
    return texts.joinIntoString ("; ");
}
} // namespace

// Compares the three lists element by element, so a moved, missing or extra id fails, even one
// appended at the end. An id that is renumbered would leave stored mappings pointing at the old
// number, which is why the literals are hexadecimal numbers and not the names from CommandIDs.
TEST (CommandTable, EachTargetListsItsCommandsInTheirFixedOrder)
{
    // Menus, key mappings and remote-control mappings store these numbers.
    const std::vector<juce::CommandID> mainComponent {
        0x300030, 0x301909, 0x300034, 0x300031, 0x300036, 0x300035, 0x300042, 0x300041, 0x300040, 0x300039, 0x300038,
        0x300045, 0x300046, 0x300047, 0x300048, 0x300043, 0x300044, 0x301905, 0x301906, 0x301907, 0x301908, 0x301914,
        0x301915, 0x301916, 0x301917, 0x301924, 0x301925, 0x301920, 0x301921, 0x301918, 0x301919, 0x30191c, 0x30191d,
        0x30190a, 0x30190b, 0x30190c, 0x30190d, 0x301922, 0x301923, 0x30191e, 0x30191f, 0x30190e, 0x30190f, 0x301912,
        0x301913, 0x300059, 0x300110, 0x300050, 0x301904, 0x301800, 0x301801, 0x301802, 0x301803, 0x300054, 0x300055,
        0x300056, 0x300057, 0x300058, 0x300071, 0x300072, 0x300073, 0x300074, 0x300075, 0x300076, 0x300078, 0x300077,
        0x200004, 0x200005, 0x200006, 0x301500, 0x200007, 0x200008, 0x200012, 0x200009, 0x20000a, 0x20001a, 0x20000b,
        0x200014, 0x200015, 0x200016, 0x20001b, 0x20001d, 0x200017, 0x200018, 0x20001c, 0x200021, 0x200100, 0x200101,
        0x200102, 0x200103, 0x200110, 0x200111, 0x200112, 0x200113, 0x200114, 0x200115, 0x200116, 0x200117, 0x200118,
        0x200119, 0x20001e, 0x20001f, 0x200020, 0x301300, 0x301301, 0x301302, 0x301303, 0x301400, 0x301401, 0x301405,
        0x301406, 0x301407, 0x301408, 0x301409, 0x30140a, 0x30140b, 0x30140c, 0x301900, 0x301901, 0x301902, 0x301903,
        0x301926, 0x301927, 0x301928, 0x301929, 0x30192a, 0x30192b, 0x30192c, 0x30192d, 0x302100, 0x302101, 0x302102,
        0x302103, 0x305026, 0x305027, 0x305029, 0x30502a, 0x306003, 0x306000, 0x306001, 0x306002, 0x306005, 0x306004,
        0x100020, 0x100023, 0x100024, 0x100025, 0x100021, 0x100022, 0x100030, 0x100031, 0x100032, 0x100050, 0x100051,
        0x100052, 0x1008,   0x1009,   0x1003,   0x1004,   0x1005
    };
    // Vector equality covers both length and order. The ids are deliberately not sorted: 0x301909
    // stands second, between 0x300030 and 0x300034.
    EXPECT_EQ (CommandTable::getMainComponentCommands(), mainComponent);
    // The extra parentheses around the vector are needed because the preprocessor does not treat
    // braces as grouping. Without them the commas between the ids would split the macro call into
    // too many arguments.
    EXPECT_EQ (CommandTable::getMainWindowCommands(), (std::vector<juce::CommandID> { 0x100003, 0x100004, 0x200080 }));

    const std::vector<juce::CommandID> application { 0x100002, 0x100001, 0x200013, 0x200011, 0x20000f, 0x200019,
                                                     0x20000c, 0x200001, 0x200000, 0x200003, 0x200010, 0x100007,
                                                     0x300100, 0x300103, 0x300105, 0x300104, 0x300101, 0x300102,
                                                     0x300106, 0x300107, 0x300108, 0x300109, 0x390000, 0x390001,
                                                     0x390002, 0x390003, 0x301004, 0x301000,
                                                     0x301001, 0x301002, 0x301003, 0x301020,
                                                     0x301021, 0x301022, 0x301023, 0x301024,
                                                     0x301025, 0x301026, 0x301005, 0x301006,
                                                     0x301007, 0x301008 };
    EXPECT_EQ (CommandTable::getApplicationCommands(), application);
}

// Walks the ids once and checks three things together: no id occurs twice, each has a row with a
// name, and the rows are spread over the categories in the expected numbers. The category totals
// add up to the same 209 that allRowIds returns.
TEST (CommandTable, EveryCommandHasANamedRowInOneOfTheTenCategories)
{
    // Counts by category text, so a misspelt category in a row appears as an extra entry with its
    // own count and makes the final map comparison fail.
    std::map<juce::String, int> perCategory;
    std::set<juce::CommandID> seen;

    for (const auto id : allRowIds())
    {
        // The second member of the insert result is false when the id was already in the set. This
        // catches an id that two targets both list, as well as one of the four unlisted ids that
        // has since been added to a target's list.
        EXPECT_TRUE (seen.insert (id).second) << "listed twice: 0x" << juce::String::toHexString (id);
        const auto* row = CommandTable::findRow (id);
        // ASSERT leaves the test at once, where EXPECT would go on and read the name through a
        // null pointer two lines below.
        ASSERT_NE (row, nullptr) << "0x" << juce::String::toHexString (id);
        EXPECT_TRUE (juce::String (row->name).isNotEmpty());
        // The map creates a missing category with a count of zero, so the first row of a category
        // brings it to one.
        ++perCategory[row->category];
    }

    // The main content component's and the main window's rows, plus the application's own.
    const std::map<juce::String, int> expected { { "General", 6 + 10 }, { "Export", 6 },      { "Import", 3 },
                                                 { "Editing", 19 + 1 }, { "View", 50 + 5 },   { "Transport", 23 },
                                                 { "Looping", 35 },     { "Tools", 19 + 11 }, { "Playlist", 6 },
                                                 { "Analyzers", 12 + 3 } };
    // Compares whole maps, so both a wrong count and an unexpected category fail. A new row must
    // raise the number of its category: one more Import command, for example, needs 4 in place of
    // 3.
    EXPECT_EQ (perCategory, expected);
    // An id without a row gives a null pointer, which callers must check before they use the
    // result. The same unused id serves below to test fillCommandInfo.
    EXPECT_EQ (CommandTable::findRow (0x300099), nullptr);
}

// Holds a second, independent copy of the table and compares each case twice: with the row itself
// and with the info that JUCE receives. The closing comparison makes the cases complete, so a
// command cannot be added without stating its texts and keys here.
TEST (CommandTable, EveryRowHasItsNameDescriptionCategoryAndDefaultKeys)
{
    // One expected row. The cases are grouped by category for reading, and their order does not
    // matter, since each is looked up by id.
    struct Case
    {
        // Written as a number, not as a CommandIDs name, so that renumbering a constant is
        // noticed. The values 0x1002 to 0x1006, 0x1008 and 0x1009 are JUCE's standard editing
        // commands, whose numbers JUCE fixes.
        juce::CommandID id;
        // Compared exactly, including blanks at the end: "Undo " and "Redo " keep theirs because
        // the description of the step is appended to it. Names need not be unique, as the twelve
        // zoom rows and the two "Zoom in" rows show.
        const char* name;
        // May be empty, unlike the name, as it is for Cut and Copy.
        const char* description;
        const char* category;
        // The order counts, since the keys are compared position by position. For 0x300030 the
        // space key has to come before the play key.
        std::vector<juce::KeyPress> keys;
    };

    // The command modifier is Ctrl on Windows and Linux and the Cmd key on macOS, so the same
    // cases hold on each platform. The zero means that no typed character is given, and KeyPress
    // then compares by key code and modifiers alone.
    const auto ctrl = [] (int c) { return K (c, M::commandModifier, 0); };
    const auto ctrlShift = [] (int c) { return K (c, M::commandModifier | M::shiftModifier, 0); };
    const auto alt = [] (int c) { return K (c, M::altModifier, 0); };
    const auto shift = [] (int c) { return K (c, M::shiftModifier, 0); };

    // Every command, by category; the application's own commands last.
    const Case cases[] {
        { 0x100003, "Save", "Saves the current song to its file", "General", { ctrl ('S') } },
        { 0x100004, "Save Copy To...", "Saves the current song to a new location", "General", {} },
        { 0x100050, "Show Song in Explorer...", "Open up Explorer to show the current song.", "General", {} },
        { 0x100051,
          "Show audio/video in Explorer...",
          "Open up Explorer to show the current audio or source video file.",
          "General",
          {} },
        { 0x100052, "Replace Audio/Video...", "Replace the source audio or video file.", "General", {} },
        { 0x301500, "Insert Note marker", "Insert a Note marker at the playhead time", "General", { K ('N') } },
        { 0x100020, "Export Audio...", "Export audio with applied tempo, pitch, etc.", "Export", {} },
        { 0x100021, "Export Lyric to LRC...", "Export Lyrics to an .LRC file", "Export", {} },
        { 0x100022, "Export Lyric to Text...", "Export Lyrics to text", "Export", {} },
        { 0x100023, "Export Song Sheet as pdf...", "Export the current song sheet to pdf.", "Export", {} },
        { 0x100024, "Export Song as Text...", "Export Song to a text file.", "Export", {} },
        { 0x100025, "Export Song as MusicXml...", "Export the current song to a MusicXml file.", "Export", {} },
        { 0x100030, "Import Lyric LRC...", "Import Lyrics from an .LRC file", "Import", {} },
        { 0x100031, "Import Lyric Text...", "Import Lyrics from text", "Import", {} },
        { 0x100032, "Download Lyrics", "Attempt to find and download lyrics", "Import", {} },
        { 0x1002, "Delete", "", "Editing", {} },
        { 0x1003, "Cut", "", "Editing", { ctrl ('X') } },
        { 0x1004, "Copy", "", "Editing", { ctrl ('C') } },
        { 0x1005, "Paste", "", "Editing", { ctrl ('V') } },
        { 0x1006, "Select All", "", "Editing", {} },
        { 0x1008, "Undo ", "Undo", "Editing", { ctrl ('Z') } },
        { 0x1009, "Redo ", "Redo", "Editing", { ctrlShift ('Z') } },
        { 0x200100, "Song Info...", "Modify Song Information (i.e. title, album, artist)", "Editing", {} },
        { 0x301300, "Tidy Section Markers", "Align section markers with the start of the nearest bar", "Editing", {} },
        { 0x301301, "Delete All", "Delete all section markers", "Editing", {} },
        { 0x301302,
          "Tidy Sub-section Markers",
          "Align section markers with the start of the nearest bar",
          "Editing",
          {} },
        { 0x301303, "Delete All", "Delete all sub-section markers", "Editing", {} },
        { 0x301400, "Tidy Chord Markers", "Align chord markers with the nearest beat", "Editing", {} },
        { 0x301401, "Delete All", "Delete all chord markers", "Editing", {} },
        { 0x301405, "Simplify ALL Chords", "Simplify chords using current options", "Editing", {} },
        { 0x301406, "Simplify Chords...", "Control the simplification of chord names", "Editing", {} },
        { 0x301407, "Use Traditional Notation", "Use traditional chord notation", "Editing", {} },
        { 0x301408, "Use Roman Notation", "Notate chords using Roman notation", "Editing", {} },
        { 0x301409, "Use Nashville Notation", "Notate chords using Nashville notation", "Editing", {} },
        { 0x200004, "Side panel", "Show the side panel", "View", { alt ('P') } },
        { 0x200005, "Dock the Side Panel", "Dock the Side Panel", "View", {} },
        { 0x200006, "Bottom panel", "Show the bottom panel", "View", { alt ('B') } },
        { 0x200007, "Time Signature track", "Show Time Signature track", "View", { alt ('T') } },
        { 0x200008, "Section track", "Show/hide the Section track", "View", { alt ('S') } },
        { 0x200009, "Chord track", "Show/hide the Chord track", "View", { alt ('C') } },
        { 0x20000a, "Note track", "Show/hide the Note track", "View", { alt ('N') } },
        { 0x20000b, "Ext Control track", "Show/hide the External Controller track", "View", { alt ('X') } },
        { 0x200012, "Sub-section track", "Show/hide the Sub-section track", "View", { alt ('A') } },
        { 0x200014, "Show Waveform", "Show the Waveform Viewer", "View", { K (K::F1Key) } },
        { 0x200015, "Show Stems", "Show the Stems", "View", { K (K::F2Key) } },
        { 0x200016, "Show Pitches", "Show the Pitch Viewer", "View", { K (K::F3Key) } },
        { 0x200017, "Show Tools Panel", "Show the Tools Panel", "View", { K (K::F5Key) } },
        { 0x200018, "Show Analyzers Panel", "Show the Analyzers Panel", "View", {} },
        { 0x20001a, "Lyric track", "Show/hide the Lyric track", "View", { alt ('Y') } },
        { 0x20001b, "Show Song Sheet", "Show the Song Sheet Viewer", "View", { K (K::F4Key) } },
        { 0x20001c, "Toggle Onscreen Piano", "Toggle showing onscreen piano", "View", { K ('P') } },
        { 0x20001d, "Song Sheet Options...", "Show the options dialog for the Song Sheet Viewer", "View", {} },
        { 0x20001e,
          "Minimum view scrolling",
          "The main view will only scroll when the playhead is about to go out of view",
          "View",
          { alt ('1') } },
        { 0x20001f,
          "Continuously scroll view",
          "The main view will keep the playhead centered in the view",
          "View",
          { alt ('2') } },
        { 0x200020, "Do not scroll", "The main view will not automatically scroll to show playhead", "View", {} },
        { 0x200021,
          "Main Window to front",
          "Attempt to make Lyrevale the top window (assign to midi control)",
          "View",
          {} },
        { 0x200080, "Show Video Window", "Toggles the video window for the current song", "View", { alt ('V') } },
        { 0x200101, "Expand all sections", "Expand any sections that are collapsed", "View", {} },
        { 0x200102, "Collapse all sections", "Collapse all sections", "View", {} },
        { 0x200103,
          "Auto expand when playhead enters section",
          "Expand the section when the playhead enters",
          "View",
          {} },
        { 0x200110, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x200111, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x200112, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x200113, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x200114, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x200115, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x200116, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x200117, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x200118, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x200119, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x20011a, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x20011b, "Set Song Sheet Zoom", "Zoom in/out in the Song Sheet viewer", "View", {} },
        { 0x300071, "Zoom in", "Zoom in on the song", "View", { K (K::upKey) } },
        { 0x300072, "Zoom in", "Zoom out on the song", "View", { K (K::downKey) } }, // two commands share the name
        { 0x300073, "Zoom reset", "Reset zoom to default", "View", {} },
        { 0x300074, "Scroll left", "Scroll song to the left", "View", { K (K::leftKey) } },
        { 0x300075, "Scroll right", "scroll song to the right", "View", { K (K::rightKey) } },
        { 0x300076, "Zoom to fit Section", "Zoom into the current Section", "View", {} },
        { 0x300077, "Zoom to fit Notes", "Zoom to the area between current Note markers", "View", {} },
        { 0x300078, "Zoom to fit Loop", "Zoom to the Loop region", "View", {} },
        { 0x305026, "Reset track heights", "Reset the height of all the stem tracks", "View", {} },
        { 0x305027, "Reset track ordering", "Reset the ordering of stem tracks", "View", {} },
        { 0x305029, "Show Stereo As Mono", "Display Stereo Stem tracks as Mono", "View", {} },
        { 0x30502a, "Show Color BG", "Show stem tracks with colored BG", "View", {} },
        { 0x300030,
          "Play/Resume Audio",
          "Toggle Playing state between playing and paused",
          "Transport",
          { K (K::spaceKey), K (K::playKey) } },
        { 0x300031, "Play from Last", "Play starting from the last start position", "Transport", { K (',') } },
        { 0x300034, "Pause playing", "Pause play the song", "Transport", { K (K::stopKey) } },
        { 0x300035,
          "Goto the beginning of track or loop",
          "Goto beginning of track or loop",
          "Transport",
          { K (K::homeKey) } },
        { 0x300036, "Set last play from", "Set the last play from marker", "Transport", { K ('.') } },
        { 0x300038, "Goto next bar", "Goto the next bar", "Transport", { K ('C'), K (K::fastForwardKey) } },
        { 0x300039, "Goto previous bar", "Goto the previous bar", "Transport", { K ('Z'), K (K::rewindKey) } },
        { 0x300040, "Goto next Section", "Goto the start of the next section", "Transport", { K ('E') } },
        { 0x300041, "Goto previous Section", "Goto the start of the previous section", "Transport", { K ('Q') } },
        { 0x300042, "Goto the end of track", "Goto end of track", "Transport", { K (K::endKey) } },
        { 0x300043,
          "Goto previous Note/Sub-section",
          "Goto the start of the previous note or sub-section",
          "Transport",
          { K ('A') } },
        { 0x300044,
          "Goto next Note/Sub-section",
          "Goto the start of the next note or sub-section",
          "Transport",
          { K ('D') } },
        { 0x300045, "Goto previous Note", "Goto the previous Note marker", "Transport", {} },
        { 0x300046, "Goto next Note", "Goto the next Note marker", "Transport", {} },
        { 0x300047, "Goto previous Sub-section", "Goto the start of the previous sub-section", "Transport", {} },
        { 0x300048, "Goto next Sub-section", "Goto the start of the next sub-section", "Transport", {} },
        { 0x300059,
          "A,S,D keys navigate Note markers",
          "Toggle the 'Note' keys (A,S,D) between moving among Notes or Sub-Section markers",
          "Transport",
          { K ('R') } },
        { 0x301904,
          "Spacebar action",
          "Toggle Spacebar action between play from current position and play from last position",
          "Transport",
          {} },
        { 0x301905, "Goto previous beat", "Goto the previous beat", "Transport", {} },
        { 0x301906, "Goto next beat", "Goto the next beat", "Transport", {} },
        { 0x301907, "Nudge playhead backward", "Move the playhead just a bit to the left", "Transport", { K ('V') } },
        { 0x301908, "Nudge playhead forward", "Move the playhead just a bit to the right", "Transport", { K ('B') } },
        { 0x301909, "Start Playing", "Start playing audio", "Transport", {} },
        { 0x300050, "Toggle Loop", "Toggle looping audio over the selected time", "Looping", { K ('L') } },
        { 0x300054, "Loop Bar", "Set loop to cover the current bar", "Looping", { K ('X') } },
        { 0x300055, "Loop Section", "Set loop to cover the current section", "Looping", { K ('W') } },
        { 0x300056, "Loop between Notes", "Set loop to cover time between nearest note markers", "Looping", {} },
        { 0x300057, "Loop Sub-Section", "Set loop to cover the current sub-section", "Looping", {} },
        { 0x300058,
          "Loop Note or Sub-Section",
          "Set loop to cover the current note or sub-section",
          "Looping",
          { K ('S') } },
        { 0x300110, "Toggle grid", "Toggle showing the snapping grid", "Looping", {} },
        { 0x301800,
          "Move loop left by 'At End' setting",
          "Move the loop to the Left according to the selected 'At end move' action (if 'stop' is selected then '% of "
          "loop' will be used).",
          "Looping",
          {} },
        { 0x301801,
          "Move loop right by 'At End' setting",
          "Move the loop to the Right according to the selected 'At end move' action (if 'stop' is selected then '% of "
          "loop' will be used).",
          "Looping",
          {} },
        { 0x301802, "Move loop one bar left", "Move the loop one bar to the left", "Looping", { K ('F') } },
        { 0x301803, "Move loop one bar right", "Move the loop one bar to the right", "Looping", { K ('G') } },
        { 0x30190a,
          "Expand loop end to next section",
          "Move loop end to the start of the next section",
          "Looping",
          { shift ('E') } },
        { 0x30190b,
          "Expand loop start to previous section",
          "Move loop start to the start of the previous section",
          "Looping",
          { shift ('Q') } },
        { 0x30190c,
          "Expand loop start to previous note/sub-section",
          "Move loop start to the start of the previous note or sub-section",
          "Looping",
          { shift ('A') } },
        { 0x30190d,
          "Expand loop end to next note/sub-section",
          "Move loop end to the start of the previous note or sub-section",
          "Looping",
          { shift ('D') } },
        { 0x30190e, "Expand loop end to next bar", "Move loop end to the next bar", "Looping", { shift ('C') } },
        { 0x30190f,
          "Expand loop start to previous bar",
          "Move loop start to the previous bar",
          "Looping",
          { shift ('Z') } },
        { 0x301912, "Expand loop end a bit forward", "Move loop end a bit forward", "Looping", { shift ('B') } },
        { 0x301913, "Expand loop start a bit backward", "Move loop start a bit backward", "Looping", { shift ('V') } },
        { 0x301914,
          "Reduce loop start to next section",
          "Move loop start to the start of the next section",
          "Looping",
          { ctrlShift ('E') } },
        { 0x301915,
          "Reduce loop end to previous section",
          "Move loop end to previous section",
          "Looping",
          { ctrlShift ('Q') } },
        { 0x301916,
          "Reduce loop start to next Note/Sub-section",
          "Move loop start to the next Note or Sub-section marker",
          "Looping",
          { ctrlShift ('A') } },
        { 0x301917,
          "Reduce loop end to previous Note/Sub-section",
          "Move loop end to the previous Note or Sub-section marker",
          "Looping",
          { ctrlShift ('D') } },
        { 0x301918, "Reduce loop end to prev bar", "Move loop end to the prev bar", "Looping", { ctrlShift ('C') } },
        { 0x301919,
          "Reduce loop start to next bar",
          "Move loop start to the next bar",
          "Looping",
          {} }, // no key: Ctrl+Shift+Z is Redo
        { 0x30191c, "Reduce loop end a bit backward", "Move loop end a bit backward", "Looping", { ctrlShift ('B') } },
        { 0x30191d,
          "Reduce loop start a bit forward",
          "Move loop start a bit forward",
          "Looping",
          { ctrlShift ('V') } },
        { 0x30191e,
          "Expand loop start to previous Note",
          "Move loop start to the previous Note marker",
          "Looping",
          {} },
        { 0x30191f, "Expand loop end to next Note", "Move loop end to the next Note marker", "Looping", {} },
        { 0x301920, "Reduce loop start to next Note", "Move loop start to the next Note marker", "Looping", {} },
        { 0x301921, "Reduce loop end to previous Note", "Move loop end to the previous Note marker", "Looping", {} },
        { 0x301922,
          "Expand loop end to next sub-section",
          "Move loop end to the start of the next sub-section",
          "Looping",
          {} },
        { 0x301923,
          "Expand loop start to previous sub-section",
          "Move loop start to the start of the previous sub-section",
          "Looping",
          {} },
        { 0x301924,
          "Reduce loop end to previous sub-section",
          "Move loop end to the previous sub-section",
          "Looping",
          {} },
        { 0x301925, "Reduce loop start to next sub-section", "Move loop start to next sub-section", "Looping", {} },
        { 0x30140a,
          "Play chord when clicked",
          "Play a chord on the Piano bar when clicked in Chord Track",
          "Tools",
          {} },
        { 0x30140b, "Auto Play Chords", "Play chords on Piano Bar when playing song", "Tools", { alt ('O') } },
        { 0x30140c,
          "Auto Tidy Chords when Analyzed",
          "When chords are analyzed, tidy them to nearest beat",
          "Tools",
          {} },
        { 0x301900, "Set speed = 1.0", "Change the playback speed", "Tools", { K ('1'), K (K::numberPad0) } },
        { 0x301901, "Set speed = 0.75", "Change the playback speed", "Tools", { K ('2') } },
        { 0x301902, "Set speed = 0.5", "Change the playback speed", "Tools", { K ('3'), K (K::numberPad5) } },
        { 0x301903, "Set speed = 0.25", "Change the playback speed", "Tools", { K ('4') } },
        { 0x301926, "Set speed = 0.9", "Change the playback speed", "Tools", { K (K::numberPad9) } },
        { 0x301927, "Set speed = 0.8", "Change the playback speed", "Tools", { K (K::numberPad8) } },
        { 0x301928, "Set speed = 0.7", "Change the playback speed", "Tools", { K (K::numberPad7) } },
        { 0x301929, "Set speed = 0.6", "Change the playback speed", "Tools", { K (K::numberPad6) } },
        { 0x30192a, "Set speed = 0.4", "Change the playback speed", "Tools", { K (K::numberPad4) } },
        { 0x30192b, "Set speed = 0.3", "Change the playback speed", "Tools", { K (K::numberPad3) } },
        { 0x30192c, "Set speed = 0.2", "Change the playback speed", "Tools", { K (K::numberPad2) } },
        { 0x30192d, "Set speed = 0.1", "Change the playback speed", "Tools", { K (K::numberPad1) } },
        { 0x302100, "Increment speed by 1 bpm", "Increase speed by 1 bpm", "Tools", {} },
        { 0x302101, "Increment speed by 5 bpm", "Increase speed by 5 bpm", "Tools", {} },
        { 0x302102, "Decrement speed by 1 bpm", "Decrease speed by 1 bpm", "Tools", {} },
        { 0x302103, "Decrement speed by 5 bpm", "Decrease speed by 5 bpm", "Tools", {} },
        { 0x306000, "Play previous song", "Play the previous song in the playlist", "Playlist", {} },
        { 0x306001, "Play next song", "Play the next song in the playlist", "Playlist", {} },
        { 0x306002, "Toggle Random Play", "Randomly play songs in the playlist", "Playlist", {} },
        { 0x306003, "Play from top", "Play the playlist from the top", "Playlist", {} },
        { 0x306004, "Show playlist", "Show the playlist in the side panel", "Playlist", {} },
        { 0x306005,
          "Toggle Auto Advance",
          "Automatically play the next song when playlist playback reaches the end",
          "Playlist",
          {} },
        { 0x100002, "Open audio/video file...", "Open an audio or video file for analysis", "General", {} },
        { 0x100001, "Open song file...", "Open a song file", "General", { ctrl ('O') } },
        { 0x200013, "Karaoke Lyrics Window", "Toggle showing the karaoke lyrics windows", "View", { alt ('K') } },
        { 0x200011, "Show keyboard help", "", "General", {} },
        { 0x20000f, "Documentation", "", "General", {} },
        { 0x200019, "Video tutorials", "", "General", {} },
        { 0x20000c, "Check for new version", "", "General", {} },
        { 0x200001, "About Lyrevale Pro", "", "General", {} },
        { 0x200000, "Change the audio device settings", "", "General", {} },
        { 0x200003, "Settings...", "Show the application settings dialog", "General", { ctrlShift ('S') } },
        { 0x200010, "External Connections...", "Show the external connections editor", "Editing", { alt ('D') } },
        { 0x100007, "Clear Recent Files", "Clears all recent files from the menu", "General", {} },
        { 0x300100, "Toggle Metronome", "Toggle whether the metronome plays", "Tools", { K ('M') } },
        { 0x300103,
          "Toggle Count-in",
          "Toggle whether a count-in timer is displayed when played",
          "Tools",
          { K ('K') } },
        { 0x300105, "Metronome Options...", "Edit metronome options", "Tools", {} },
        { 0x300104, "Enable Metronome on play", "Enable metronome when playing", "Tools", {} },
        { 0x300101,
          "Toggle Phrase Trainer",
          "Toggle whether the Phrase Trainer is enabled (Note: a Loop must be active before Trainer can be enabled)",
          "Tools",
          {} },
        { 0x300102,
          "Toggle Key Trainer",
          "Toggle whether the Key Trainer is enabled (Note: a Loop must be active before Trainer can be enabled)",
          "Tools",
          {} },
        { 0x300106, "Phrase Trainer Previous Tempo", "Phrase Trainer: Go to the previous Tempo", "Tools", {} },
        { 0x300107, "Phrase Trainer Next Tempo", "Phrase Trainer: Go to the next Tempo", "Tools", {} },
        { 0x300108, "Key Trainer Previous Key", "Key Trainer: Go to the previous Key", "Tools", {} },
        { 0x300109, "Key Trainer Next Key", "Key Trainer: Go to the next Key", "Tools", {} },
        { 0x390000, "Set Window 1200x768", "", "View", {} },
        { 0x390001, "Set Window 1920x1080", "", "View", {} },
        { 0x390002, "Set Window 1366x768", "", "View", {} },
        { 0x390003, "Set Window 1280x720", "", "View", {} },
        { 0x301020, "Halve BPM", "Cut in half the current bpm rate", "Analyzers", {} },
        { 0x301021, "Double BPM", "Double the current bpm rate", "Analyzers", {} },
        { 0x301022, "Shift Beats Left", "Bump the calculated beats one beat to the left (earlier in time)", "Analyzers",
          {} },
        { 0x301023, "Shift Beats Right", "Bump the calculated beats one beat to the right (later in time)",
          "Analyzers", {} },
        { 0x301026, "Modify bars in loop region", "Display the dialog to change the number of bars in a loop region",
          "Analyzers", {} },
        { 0x301004, "Re-run all algorithms", "", "Analyzers", {} },
        { 0x301000, "Re-Analyze Sections", "", "Analyzers", {} },
        { 0x301001, "Re-Analyze beats", "", "Analyzers", {} },
        { 0x301002, "Re-Analyze Chords", "", "Analyzers", {} },
        { 0x301003, "Re-Analyze Key", "", "Analyzers", {} },
        { 0x301024, "Edit bar times", "Enter bar edit mode where individual bar lines may be repositioned",
          "Analyzers", {} },
        { 0x301025, "Edit as fixed bpm", "Enter mode where all bars can be interactively modified to a designated length",
          "Analyzers", {} },
        { 0x301005, "Toggle Stem activation", "", "Tools", {} },
        { 0x301006, "Generate Stems", "", "Analyzers", {} },
        { 0x301007, "Save Stems", "", "Analyzers", {} },
        { 0x301008, "Open Folder Containing Stems", "", "Analyzers", {} },
    };

    // Collects the ids of the cases, to find an id entered twice and to compare with the full list
    // of ids at the end.
    std::set<juce::CommandID> listed;
    for (const auto& c : cases)
    {
        // Appended to each message below, because a failure inside the loop would otherwise not
        // say which command it belongs to.
        const auto what = "0x" + juce::String::toHexString (c.id);
        EXPECT_TRUE (listed.insert (c.id).second) << what << " listed twice";

        const auto* row = CommandTable::findRow (c.id);
        // A missing row ends the whole test here, so the cases after it are not reported until
        // that row exists. The checks that follow use EXPECT and report all differences of a row
        // in one run.
        ASSERT_NE (row, nullptr) << what;
        // The STREQ forms compare the characters. EXPECT_EQ on two const char pointers would
        // compare addresses, which differ or agree by chance for equal literals.
        EXPECT_STREQ (row->name, c.name) << what;
        EXPECT_STREQ (row->description, c.description) << what;
        EXPECT_STREQ (row->category, c.category) << what;

        // What the command manager, the menus and the key-mapping editor receive.
        juce::ApplicationCommandInfo info (c.id);
        // With a default state the info must repeat the row unchanged, so "Undo " arrives here
        // with its trailing blank and nothing after it. How a state alters the info is tested
        // separately below.
        ASSERT_TRUE (CommandTable::fillCommandInfo (c.id, {}, true, info)) << what;
        EXPECT_EQ (info.shortName, juce::String (c.name)) << what;
        EXPECT_EQ (info.description, juce::String (c.description)) << what;
        EXPECT_EQ (info.categoryName, juce::String (c.category)) << what;

        // Copies the juce::Array into a std::vector, so that describe and the comparisons by index
        // treat both sources alike.
        const std::vector<juce::KeyPress> infoKeys (info.defaultKeypresses.begin(), info.defaultKeypresses.end());
        // The text comparisons come first because their failure messages name the keys. The
        // comparisons of sizes and single keys that follow are the exact ones, as two different
        // keys could share a description.
        EXPECT_EQ (describe (row->defaultKeys), describe (c.keys)) << what;
        EXPECT_EQ (describe (infoKeys), describe (c.keys)) << what;
        EXPECT_EQ (row->defaultKeys.size(), c.keys.size()) << what;
        EXPECT_EQ (infoKeys.size(), c.keys.size()) << what;
        // Runs to the shortest of the three lists, because a wrong size was only reported above
        // and did not stop the test. If the row had one key where the case expects two, index 0
        // would be compared and index 1 not read.
        for (size_t i = 0; i < std::min ({ row->defaultKeys.size(), infoKeys.size(), c.keys.size() }); ++i)
        {
            EXPECT_TRUE (row->defaultKeys[i] == c.keys[i]) << what << " key " << (int) i;
            EXPECT_TRUE (infoKeys[i] == c.keys[i]) << what << " key " << (int) i;
        }
    }

    // No command of the program is missing from the table above.
    const auto ids = allRowIds();
    // Set equality works in both directions: it fails for an id that has no case above and for a
    // case whose id is in no list. Together with the checks in the loop this ties the cases to the
    // lists one to one.
    EXPECT_EQ (listed, std::set<juce::CommandID> (ids.begin(), ids.end()));
}

// Compares each default key with those collected before it, across all targets, because all
// commands share one set of key mappings and a key must lead to a single command. The same letter
// may serve several commands through its modifiers: Z alone goes to the previous bar, Shift+Z
// expands the loop, Ctrl+Z is Undo and Ctrl+Shift+Z is Redo.
TEST (CommandTable, NoTwoCommandsShareADefaultKey)
{
    // Keeps the owner beside each key, so that a clash can be reported with both command ids.
    std::vector<std::pair<juce::KeyPress, juce::CommandID>> keys;

    for (const auto id : allRowIds())
    {
        // Uses the row without a null check, so each id must have one. The test of the categories
        // asserts exactly that.
        for (const auto& key : CommandTable::findRow (id)->defaultKeys)
        {
            // KeyPress equality ignores the case of a letter but not the modifiers, so 'z' and 'Z'
            // count as one key while Z and Alt+Z stay apart.
            for (const auto& [other, owner] : keys)
                EXPECT_FALSE (key == other) << key.getTextDescription() << " of 0x" << juce::String::toHexString (id)
                                            << " and 0x" << juce::String::toHexString (owner);
            // Added after the comparison, so a key does not clash with itself. The second key of a
            // row is still compared with the first, which finds a key entered twice for one
            // command.
            keys.emplace_back (key, id);
        }
    }
}

// Drives fillCommandInfo through a series of states and checks what it adds to the plain row: the
// texts of Undo and Redo and the disabled and ticked flags. The state object is changed step by
// step and not reset, so each check also runs under what was switched on before it, and the order
// of the steps matters.
TEST (CommandTable, CommandInfoCarriesTheRowAndTheRulesOfTheState)
{
    // Only the fields set below differ from their defaults. Redo gets a description but canRedo is
    // left alone, which separates the text of the command from its availability.
    CommandState state;
    state.playState = 1;
    state.documentOpen = true;
    state.canUndo = true;
    state.undoDescription = "Move Marker";
    state.redoDescription = "Add Note";

    // The zero is a placeholder: the id that selects the row is passed to fillCommandInfo as an
    // argument of its own.
    juce::ApplicationCommandInfo undo (0);
    ASSERT_TRUE (CommandTable::fillCommandInfo (CommandIDs::undo, state, true, undo));
    // The row's name "Undo " and the state's "Move Marker" are joined directly, so the blank
    // between them comes from the row. The description and the category below stay as the table
    // has them.
    EXPECT_EQ (undo.shortName, "Undo Move Marker");
    EXPECT_EQ (undo.description, "Undo");
    EXPECT_EQ (undo.categoryName, "Editing");
    // The flags are bits of one integer, so each is masked out before the test. A zero result
    // means that the command is enabled.
    EXPECT_TRUE ((undo.flags & juce::ApplicationCommandInfo::isDisabled) == 0);
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ (undo.defaultKeypresses.size(), 1);
    // Written with a small z on purpose: the table's Ctrl+Z has a capital letter, and KeyPress
    // treats the two as equal.
    EXPECT_TRUE (undo.defaultKeypresses[0] == K ('z', M::commandModifier, 0));

    juce::ApplicationCommandInfo redo (0);
    CommandTable::fillCommandInfo (CommandIDs::redo, state, true, redo);
    // The description is appended even though the command is disabled, so name and flag are
    // decided independently.
    EXPECT_EQ (redo.shortName, "Redo Add Note");
    EXPECT_TRUE ((redo.flags & juce::ApplicationCommandInfo::isDisabled) != 0) << "nothing to redo";

    // While an analysis runs the song must not be edited back and forth under it.
    state.analysisActive = true;
    // Fills the same object as before, whose disabled bit was clear. The bit that is now set can
    // therefore come only from analysisActive, as canUndo is still true.
    CommandTable::fillCommandInfo (CommandIDs::undo, state, true, undo);
    EXPECT_TRUE ((undo.flags & juce::ApplicationCommandInfo::isDisabled) != 0);

    juce::ApplicationCommandInfo play (0);
    CommandTable::fillCommandInfo (CommandIDs::playResume, state, true, play);
    // A play state of 1 makes the menu item ticked. The running analysis from the step above is
    // still switched on here and does not take the tick away.
    EXPECT_TRUE ((play.flags & juce::ApplicationCommandInfo::isTicked) != 0) << "playing, not paused";

    state.countInRunning = true;
    CommandTable::fillCommandInfo (CommandIDs::playResume, state, true, play);
    // A running count-in disables play when the third argument is true, which is also the value
    // the other tests pass.
    EXPECT_TRUE ((play.flags & juce::ApplicationCommandInfo::isDisabled) != 0);
    // Same state and same info object, with only the third argument changed. The disabled bit was
    // set by the previous call, so finding it clear also proves that fillCommandInfo resets the
    // bit and does not merely add to the old flags.
    CommandTable::fillCommandInfo (CommandIDs::playResume, state, false, play);
    EXPECT_TRUE ((play.flags & juce::ApplicationCommandInfo::isDisabled) == 0) << "the main window's rows ignore it";

    juce::ApplicationCommandInfo none (0);
    // An unknown id is reported by the return value, and the name stays empty. A caller that
    // ignores the result would be left with a command without a name.
    EXPECT_FALSE (CommandTable::fillCommandInfo (0x300099, state, true, none));
    EXPECT_TRUE (none.shortName.isEmpty());
}

// Covers both directions of the zoom commands: from a command id to its percentage, and from a
// zoom factor to the nearest percentage that has a command.
TEST (CommandTable, SongSheetZoomLevelsAndTheNearestOne)
{
    // The levels fall as the ids rise, so the first zoom command is the largest size. There are as
    // many levels as "Set Song Sheet Zoom" rows in the table, twelve, and the steps are uneven
    // above 100.
    const int levels[] { 150, 120, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (CommandTable::getSongSheetZoomPercent (CommandIDs::firstSongSheetZoom + i), levels[i]);
    // The id just past the range gives 0, which is no level and so can serve as the answer for an
    // id that is not a zoom command.
    EXPECT_EQ (CommandTable::getSongSheetZoomPercent (CommandIDs::lastSongSheetZoom + 1), 0);

    const std::pair<double, int> cases[] {
        { 1.0, 100 },  { 1.05, 100 }, { 1.1, 120 }, // 110 lies halfway: the larger level wins
        { 0.95, 100 }, { 0.849, 90 },               // 84.9 counts as 85, halfway between 90 and 80
        { 0.15, 20 },  { 0.04, 10 },  { 2.0, 150 }, { 1.36, 150 }, { 1.34, 120 },
    };
    // The factor is taken as a percentage and the closest level wins. 1.36 is 136, which is 14
    // from 150 and 16 from 120, so it gives 150, while 1.34 is 14 from 120 and gives 120. A tie
    // goes to the larger level, as 95 becomes 100 and 15 becomes 20. Beyond the ends the outermost
    // level is used: 200 gives 150 and 4 gives 10.
    for (const auto& [factor, level] : cases)
        EXPECT_EQ (CommandTable::getNearestSongSheetZoom (factor), level) << factor;
}

// Takes the whole path from the table to the help picture: WholeTable hands the rows to a real
// command manager, the manager turns their default keys into mappings, and KeyboardMapImage finds
// the command for a drawn key through the manager.
TEST (CommandTable, TheKeyboardHelpMapShowsTheDefaultKeysOfTheTable)
{
    juce::ApplicationCommandManager manager;
    WholeTable target;
    // Has to come before any lookup, since the manager has no commands and no key mappings until a
    // target is registered.
    manager.registerAllCommandsForTarget (&target);

    // Finds the drawn key by its label and asks for the command on it. When no key has the label,
    // the text returned in its place matches no command name, so the failure message tells a
    // missing key from a wrong command.
    const auto nameOn = [&manager] (const juce::String& label)
    {
        for (const auto& key : KeyboardMapImage::getKeys())
            if (key.label == label)
                return KeyboardMapImage::findCommandName (key, &manager);
        return juce::String ("(no key " + label + ")");
    };

    const std::pair<const char*, const char*> keys[] {
        { "C", "Goto next bar" },    { "Z", "Goto previous bar" },
        { "L", "Toggle Loop" },      { "X", "Loop Bar" },
        { "M", "Toggle Metronome" }, { "1", "Set speed = 1.0" },
        { "F4", "Show Song Sheet" }, { "Home", "Goto the beginning of track or loop" },
    };
    // The expected names are those of the keys without modifiers. "C" must give "Goto next bar"
    // although Ctrl+C, Alt+C, Shift+C and Ctrl+Shift+C have commands too, and "1" must give the
    // speed and not the scrolling mode on Alt+1.
    for (const auto& [label, name] : keys)
        EXPECT_EQ (nameOn (label), name) << label;

    juce::Component colours;
    const auto picture = KeyboardMapImage::render (colours, &manager);
    // Passes when the picture was rendered and its file exists. The image is not compared with
    // anything, so its appearance has to be judged by looking at the saved file.
    EXPECT_TRUE (lyrevale::test::savePng (picture, "KeyboardMapOfTheCommandTable.png").existsAsFile());
}

// Keeps the names that remote clients send in step with the table. A name must lead to a row
// unless its id is among the exceptions listed here, and an exception must have no row.
TEST (CommandTable, EveryOscCommandNameNamesACommandOfTheApplication)
{
    // Names the remote control keeps for commands the application does not have: an OSC client that
    // sends them finds no target, and nothing happens.
    const std::set<juce::CommandID> notInTheApplication { 0x300051, 0x300052, 0x300070, 0x301910,
                                                          0x301911, 0x30191a, 0x30191b };
    const OscCommandNames names;
    // Both sides are truth values that have to agree. For 0x300051 there is no row and the id is
    // in the set, so both are false and the check passes. If that command were added to the table,
    // the left side would become true and the test would fail until the id is taken out of the
    // set. A new OSC name with a mistyped id fails the other way round.
    for (const auto& [name, id] : names.getTable())
        EXPECT_EQ (CommandTable::findRow (id) != nullptr, notInTheApplication.count (id) == 0)
            << name << " = " << juce::String::toHexString (id);

    // The two the "play" parameter invokes.
    EXPECT_EQ (OscCommandNames::startPlaying, CommandIDs::startPlaying);
    EXPECT_EQ (OscCommandNames::pausePlaying, CommandIDs::pausePlaying);
    // Both classes offer this constant under the same name, so the value used on the remote side
    // has to equal the one the application uses. It is compared directly because the loop above
    // covers only ids that stand in the table of names.
    EXPECT_EQ (OscCommandNames::explicitStateInvocation, CommandIDs::explicitStateInvocation);
}
