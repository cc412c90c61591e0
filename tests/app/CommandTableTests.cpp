#include "app/CommandIDs.h"
#include "app/CommandState.h"
#include "app/CommandTable.h"
#include "app/KeyboardMapImage.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using K = juce::KeyPress;

// Answers every row of the table, as the application's three command targets do together.
class WholeTable : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        for (const auto& list : { CommandTable::getMainComponentCommands(), CommandTable::getMainWindowCommands(),
                                  CommandTable::getApplicationCommands() })
            for (const auto id : list)
                ids.add (id);
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        CommandTable::fillCommandInfo (id, {}, true, info);
    }

    bool perform (const InvocationInfo&) override { return false; }
};
using M = juce::ModifierKeys;

std::vector<juce::CommandID> allRowIds()
{
    std::vector<juce::CommandID> ids = CommandTable::getMainComponentCommands();
    for (const auto& list : { CommandTable::getMainWindowCommands(), CommandTable::getApplicationCommands() })
        ids.insert (ids.end(), list.begin(), list.end());

    // Answered, but listed by no target.
    for (const auto id : { 0x1002, 0x1006, 0x20011a, 0x20011b })
        ids.push_back (id);

    return ids;
}

juce::String describe (const std::vector<juce::KeyPress>& keys)
{
    juce::StringArray texts;
    for (const auto& key : keys)
        texts.add (key.getTextDescription());
    return texts.joinIntoString ("; ");
}
} // namespace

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
    EXPECT_EQ (CommandTable::getMainComponentCommands(), mainComponent);
    EXPECT_EQ (CommandTable::getMainWindowCommands(), (std::vector<juce::CommandID> { 0x100003, 0x100004, 0x200080 }));

    const std::vector<juce::CommandID> application { 0x100002, 0x100001, 0x200013, 0x200011, 0x20000f, 0x200019,
                                                     0x20000c, 0x200001, 0x200000, 0x200003, 0x200010, 0x100007,
                                                     0x300100, 0x300103, 0x300105, 0x300104, 0x300101, 0x300102,
                                                     0x300106, 0x300107, 0x300108, 0x300109, 0x390000, 0x390001,
                                                     0x390002, 0x390003 };
    EXPECT_EQ (CommandTable::getApplicationCommands(), application);
}

TEST (CommandTable, EveryCommandHasANamedRowInOneOfTheNineCategories)
{
    std::map<juce::String, int> perCategory;
    std::set<juce::CommandID> seen;

    for (const auto id : allRowIds())
    {
        EXPECT_TRUE (seen.insert (id).second) << "listed twice: 0x" << juce::String::toHexString (id);
        const auto* row = CommandTable::findRow (id);
        ASSERT_NE (row, nullptr) << "0x" << juce::String::toHexString (id);
        EXPECT_TRUE (juce::String (row->name).isNotEmpty());
        ++perCategory[row->category];
    }

    // The main content component's and the main window's rows, plus the application's own.
    const std::map<juce::String, int> expected { { "General", 6 + 10 }, { "Export", 6 },      { "Import", 3 },
                                                 { "Editing", 19 + 1 }, { "View", 50 + 5 },   { "Transport", 23 },
                                                 { "Looping", 35 },     { "Tools", 19 + 10 }, { "Playlist", 6 } };
    EXPECT_EQ (perCategory, expected);
    EXPECT_EQ (CommandTable::findRow (0x300099), nullptr);
}

TEST (CommandTable, NamesCategoriesAndDefaultKeys)
{
    struct Case
    {
        juce::CommandID id;
        const char* name;
        const char* category;
        std::vector<juce::KeyPress> keys;
    };

    const Case cases[] {
        { 0x300030, "Play/Resume Audio", "Transport", { K (K::spaceKey), K (K::playKey) } },
        { 0x300031, "Play from Last", "Transport", { K (',') } },
        { 0x300036, "Set last play from", "Transport", { K ('.') } },
        { 0x300034, "Pause playing", "Transport", { K (K::stopKey) } },
        { 0x300038, "Goto next bar", "Transport", { K ('c'), K (K::fastForwardKey) } },
        { 0x300039, "Goto previous bar", "Transport", { K ('z'), K (K::rewindKey) } },
        { 0x301906, "Goto next beat", "Transport", {} },
        { 0x100003, "Save", "General", { K ('s', M::commandModifier, 0) } },
        { 0x1009, "Redo ", "Editing", { K ('z', M::commandModifier | M::shiftModifier, 0) } },
        { 0x20001e, "Minimum view scrolling", "View", { K ('1', M::altModifier, 0) } },
        { 0x20001b, "Show Song Sheet", "View", { K (K::F4Key) } },
        { 0x300071, "Zoom in", "View", { K (K::upKey) } },
        { 0x300072, "Zoom in", "View", { K (K::downKey) } }, // two commands share the name
        { 0x301900, "Set speed = 1.0", "Tools", { K ('1'), K (K::numberPad0) } },
        { 0x301902, "Set speed = 0.5", "Tools", { K ('3'), K (K::numberPad5) } },
        { 0x30192d, "Set speed = 0.1", "Tools", { K (K::numberPad1) } },
        { 0x30190a, "Expand loop end to next section", "Looping", { K ('e', M::shiftModifier, 0) } },
        { 0x30191d,
          "Reduce loop start a bit forward",
          "Looping",
          { K ('v', M::commandModifier | M::shiftModifier, 0) } },
        { 0x301918, "Reduce loop end to prev bar", "Looping", { K ('c', M::commandModifier | M::shiftModifier, 0) } },
        { 0x301919, "Reduce loop start to next bar", "Looping", {} }, // its siblings have Ctrl+Shift keys
        { 0x200080, "Show Video Window", "View", { K ('v', M::altModifier, 0) } },
        { 0x20011b, "Set Song Sheet Zoom", "View", {} },
        { 0x100001, "Open song file...", "General", { K ('o', M::commandModifier, 0) } },
        { 0x200003, "Settings...", "General", { K ('s', M::commandModifier | M::shiftModifier, 0) } },
        { 0x200010, "External Connections...", "Editing", { K ('d', M::altModifier, 0) } },
        { 0x200013, "Karaoke Lyrics Window", "View", { K ('k', M::altModifier, 0) } },
        { 0x300100, "Toggle Metronome", "Tools", { K ('m') } },
        { 0x300103, "Toggle Count-in", "Tools", { K ('k') } },
        { 0x390001, "Set Window 1920x1080", "View", {} },
    };

    for (const auto& c : cases)
    {
        const auto* row = CommandTable::findRow (c.id);
        ASSERT_NE (row, nullptr);
        const auto what = "0x" + juce::String::toHexString (c.id);
        EXPECT_STREQ (row->name, c.name) << what;
        EXPECT_STREQ (row->category, c.category) << what;
        EXPECT_EQ (describe (row->defaultKeys), describe (c.keys)) << what;
        EXPECT_EQ (row->defaultKeys.size(), c.keys.size()) << what;
        for (size_t i = 0; i < std::min (row->defaultKeys.size(), c.keys.size()); ++i)
            EXPECT_TRUE (row->defaultKeys[i] == c.keys[i]) << what << " key " << (int) i;
    }
}

TEST (CommandTable, NoTwoCommandsShareADefaultKey)
{
    std::vector<std::pair<juce::KeyPress, juce::CommandID>> keys;

    for (const auto id : allRowIds())
    {
        for (const auto& key : CommandTable::findRow (id)->defaultKeys)
        {
            for (const auto& [other, owner] : keys)
                EXPECT_FALSE (key == other) << key.getTextDescription() << " of 0x" << juce::String::toHexString (id)
                                            << " and 0x" << juce::String::toHexString (owner);
            keys.emplace_back (key, id);
        }
    }
}

TEST (CommandTable, CommandInfoCarriesTheRowAndTheRulesOfTheState)
{
    CommandState state;
    state.playState = 1;
    state.documentOpen = true;
    state.canUndo = true;
    state.undoDescription = "Move Marker";
    state.redoDescription = "Add Note";

    juce::ApplicationCommandInfo undo (0);
    ASSERT_TRUE (CommandTable::fillCommandInfo (CommandIDs::undo, state, true, undo));
    EXPECT_EQ (undo.shortName, "Undo Move Marker");
    EXPECT_EQ (undo.description, "Undo");
    EXPECT_EQ (undo.categoryName, "Editing");
    EXPECT_TRUE ((undo.flags & juce::ApplicationCommandInfo::isDisabled) == 0);
    ASSERT_EQ (undo.defaultKeypresses.size(), 1);
    EXPECT_TRUE (undo.defaultKeypresses[0] == K ('z', M::commandModifier, 0));

    juce::ApplicationCommandInfo redo (0);
    CommandTable::fillCommandInfo (CommandIDs::redo, state, true, redo);
    EXPECT_EQ (redo.shortName, "Redo Add Note");
    EXPECT_TRUE ((redo.flags & juce::ApplicationCommandInfo::isDisabled) != 0) << "nothing to redo";

    // While an analysis runs the song must not be edited back and forth under it.
    state.analysisActive = true;
    CommandTable::fillCommandInfo (CommandIDs::undo, state, true, undo);
    EXPECT_TRUE ((undo.flags & juce::ApplicationCommandInfo::isDisabled) != 0);

    juce::ApplicationCommandInfo play (0);
    CommandTable::fillCommandInfo (CommandIDs::playResume, state, true, play);
    EXPECT_TRUE ((play.flags & juce::ApplicationCommandInfo::isTicked) != 0) << "playing, not paused";

    state.countInRunning = true;
    CommandTable::fillCommandInfo (CommandIDs::playResume, state, true, play);
    EXPECT_TRUE ((play.flags & juce::ApplicationCommandInfo::isDisabled) != 0);
    CommandTable::fillCommandInfo (CommandIDs::playResume, state, false, play);
    EXPECT_TRUE ((play.flags & juce::ApplicationCommandInfo::isDisabled) == 0) << "the main window's rows ignore it";

    juce::ApplicationCommandInfo none (0);
    EXPECT_FALSE (CommandTable::fillCommandInfo (0x300099, state, true, none));
    EXPECT_TRUE (none.shortName.isEmpty());
}

TEST (CommandTable, SongSheetZoomLevelsAndTheNearestOne)
{
    const int levels[] { 150, 120, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (CommandTable::getSongSheetZoomPercent (CommandIDs::firstSongSheetZoom + i), levels[i]);
    EXPECT_EQ (CommandTable::getSongSheetZoomPercent (CommandIDs::lastSongSheetZoom + 1), 0);

    const std::pair<double, int> cases[] {
        { 1.0, 100 },  { 1.05, 100 }, { 1.1, 120 }, // 110 lies halfway: the larger level wins
        { 0.95, 100 }, { 0.849, 90 },               // 84.9 counts as 85, halfway between 90 and 80
        { 0.15, 20 },  { 0.04, 10 },  { 2.0, 150 }, { 1.36, 150 }, { 1.34, 120 },
    };
    for (const auto& [factor, level] : cases)
        EXPECT_EQ (CommandTable::getNearestSongSheetZoom (factor), level) << factor;
}

TEST (CommandTable, TheKeyboardHelpMapShowsTheDefaultKeysOfTheTable)
{
    juce::ApplicationCommandManager manager;
    WholeTable target;
    manager.registerAllCommandsForTarget (&target);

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
    for (const auto& [label, name] : keys)
        EXPECT_EQ (nameOn (label), name) << label;

    juce::Component colours;
    const auto picture = KeyboardMapImage::render (colours, &manager);
    EXPECT_TRUE (lyrevale::test::savePng (picture, "KeyboardMapOfTheCommandTable.png").existsAsFile());
}
