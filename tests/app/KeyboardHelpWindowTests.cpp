/*
 * Checks the keyboard help window and the picture of the keyboard it shows. KeyboardMapImage is
 * tried on its own, for the command name it finds for a key and for the arrows it draws, and also
 * through the window that carries it. The window lives in an owner slot that show() fills and
 * closing empties, while its position travels through the settings. Each test sets up its
 * TestAppContext before it opens or draws anything.
 */
#include "app/KeyboardHelpWindow.h"
#include "app/KeyboardMapImage.h"
#include "document/Identifiers.h"
#include "settings/DeploymentConfig.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// One command sits on a plain key and the other on a key with a modifier, so a lookup that ignored
// modifiers would give itself away.
class TwoCommands : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({ 1, 2 }); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        if (id == 1)
        {
            info.setInfo ("Toggle Metronome", {}, "Tools", 0);
            info.addDefaultKeypress ('M', juce::ModifierKeys());
        }
        else
        {
            info.setInfo ("Open song file...", {}, "General", 0);
            info.addDefaultKeypress ('O', juce::ModifierKeys::commandModifier);
        }
    }
    bool perform (const InvocationInfo&) override { return true; }
};

// Searches by the printed label and throws when none matches, so a renamed key ends the test
// instead of yielding a reference to nothing. The reference points into the list from getKeys().
const KeyboardMapImage::Key& keyLabelled (const juce::String& label)
{
    for (const auto& key : KeyboardMapImage::getKeys())
        if (key.label == label)
            return key;
    throw std::runtime_error ("no such key");
}
} // namespace

TEST (KeyboardHelp, OpensOnceAndComesBackWhereItWasLeft)
{
    lyrevale::test::TestAppContext context;
    FloatingToolWindow::OwnerSlot slot;

    auto& window = KeyboardHelpWindow::show (slot);
    EXPECT_EQ (window.getName(), "Keyboard Help");
    EXPECT_EQ (window.getWidth(), 830);
    EXPECT_EQ (window.getHeight(), 470);
    EXPECT_FALSE (window.isResizable());
    EXPECT_EQ (&KeyboardHelpWindow::show (slot), &window) << "a second request shows the same window";

    window.setTopLeftPosition (77, 66);
    window.closeButtonPressed();
    // An assertion, because with the slot still filled the next show() would return the open
    // window and the position check would prove nothing.
    ASSERT_EQ (slot, nullptr);
    EXPECT_TRUE (context.settings->windowPos.hasProperty (IDs::KeyHelpPos));

    // Saving and reopening forces the position through the stored settings rather than values
    // still in memory.
    context.settings->saveIfNeeded();
    context.reopenSettings();
    auto& reopened = KeyboardHelpWindow::show (slot);
    EXPECT_EQ (reopened.getPosition(), juce::Point<int> (77, 66));
    slot.reset();
}

TEST (KeyboardHelp, TheMapNamesTheCommandsOfUnmodifiedKeys)
{
    lyrevale::test::TestAppContext context;
    juce::ApplicationCommandManager commands;
    TwoCommands target;
    // Registration asks the target for its commands and installs their default keys: M for command
    // 1, Ctrl+O for command 2.
    commands.registerAllCommandsForTarget (&target);
    context.commandManager = &commands;
    DeploymentConfig::getFile (context.settings->getSettingsFolder())
        .replaceWithText (R"({"keyCommandsPage":"https://docs.verdanta.test/keys"})");

    EXPECT_EQ (KeyboardMapImage::findCommandName (keyLabelled ("M"), &commands), "Toggle Metronome");
    EXPECT_TRUE (KeyboardMapImage::findCommandName (keyLabelled ("O"), &commands).isEmpty())
        << "Ctrl+O is not what O alone does";
    EXPECT_TRUE (KeyboardMapImage::findCommandName (keyLabelled ("M"), nullptr).isEmpty());

    // A user's own mapping shows up in the map.
    commands.getKeyMappings()->addKeyPress (2, juce::KeyPress (juce::KeyPress::F5Key));
    EXPECT_EQ (KeyboardMapImage::findCommandName (keyLabelled ("F5"), &commands), "Open song file...");

    FloatingToolWindow::OwnerSlot slot;
    auto& window = KeyboardHelpWindow::show (slot);
    // show() returns the outer window; the help panel itself is that window's content.
    auto* help = dynamic_cast<KeyboardHelpWindow*> (window.getContentComponent());
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (help->getShortcutsLink().isVisible());
    EXPECT_EQ (help->getShortcutsLink().getURL().toString (false), "https://docs.verdanta.test/keys");
    EXPECT_EQ (help->getMapImage().getImage().getWidth(), KeyboardMapImage::width);
    EXPECT_EQ (help->getMapImage().getImage().getHeight(), KeyboardMapImage::height);

    EXPECT_TRUE (lyrevale::test::saveSnapshot (window, "KeyboardHelp.png").existsAsFile());
    slot.reset();
}

TEST (KeyboardHelp, TheCursorKeysShowWhichWayTheyPoint)
{
    // The program's look-and-feel, whose typeface draws the labels.
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Component colourSource;
    const auto map = KeyboardMapImage::render (colourSource, nullptr);
    // Taken back before the assertions below can leave the test early, so the default never points
    // at the destroyed local object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // The marks in the corner where a key's label goes: a missing character would draw the same
    // empty box on all four keys.
    std::vector<std::set<std::pair<int, int>>> marks;
    for (const auto keyCode : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey,
                                juce::KeyPress::rightKey })
    {
        const auto& keys = KeyboardMapImage::getKeys();
        const auto key = std::find_if (keys.begin(), keys.end(), [keyCode] (auto& k) { return k.keyCode == keyCode; });
        ASSERT_NE (key, keys.end());
        // A key area at (100, 50) gives a corner box at (103, 52), 16 wide and 12 high; the face
        // colour is then sampled at (125, 70), outside that box.
        const auto corner = KeyboardMapImage::getKeyArea (*key).reduced (3.0f, 2.0f).withSize (16.0f, 12.0f).toNearestInt();
        const auto face = map.getPixelAt (corner.getRight() + 6, corner.getBottom() + 6);

        // Positions are stored relative to the box, so marks from keys in different places can be
        // compared.
        std::set<std::pair<int, int>> mark;
        for (int y = corner.getY(); y < corner.getBottom(); ++y)
            for (int x = corner.getX(); x < corner.getRight(); ++x)
                if (std::abs (map.getPixelAt (x, y).getPerceivedBrightness() - face.getPerceivedBrightness()) > 0.2f)
                    mark.insert ({ x - corner.getX(), y - corner.getY() });
        // One blank key would still differ from three drawn ones, so emptiness needs a check of
        // its own.
        EXPECT_GT (mark.size(), 10u) << key->label;
        marks.push_back (mark);
    }
    for (size_t a = 0; a < marks.size(); ++a)
        for (size_t b = a + 1; b < marks.size(); ++b)
            EXPECT_NE (marks[a], marks[b]) << "keys " << a << " and " << b << " look alike";

    lyrevale::test::getOutputDir().getChildFile ("windows").createDirectory();
    lyrevale::test::savePng (map, "windows/Keyboard Map.png");
}
