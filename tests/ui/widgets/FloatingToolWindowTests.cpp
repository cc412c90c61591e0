/*
 * Tests how a tool window lives in its owner's slot: how its place is remembered under a key, how
 * it closes, how it passes keys on and how it is painted. openToolWindow builds each window and
 * leaves it owned by the slot, so an empty slot is the sign that the window was deleted. The
 * fixture shares one settings context among the windows of a test. Tests that need a main window
 * call openMainWindow before opening the tool window, because forwarding and centring depend on
 * it.
 */
#include "document/Identifiers.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/FloatingToolWindow.h"

#include <gtest/gtest.h>

namespace
{
// A main window as the application has one: a document window whose command key mappings hear
// its keys, and which names them for tool windows that forward keys to it.
class FakeMainWindow : public juce::DocumentWindow, public KeyListenerForwarder::Source
{
public:
    explicit FakeMainWindow (juce::ApplicationCommandManager& manager)
        : juce::DocumentWindow ("Main", juce::Colours::darkgrey, juce::DocumentWindow::allButtons)
        , commands (manager)
    {
        auto* content = new juce::Component();
        content->setSize (800, 600);
        // The window takes ownership of the content, and true makes it size itself to fit the
        // content's 800 by 600.
        setContentOwned (content, true);
        setTopLeftPosition (60, 40);
        addKeyListener (commands.getKeyMappings());
        setVisible (true);
    }

    // The mappings belong to the command manager, which must still exist here. ToolWindows sees to
    // that by declaring commandManager ahead of mainWindow.
    ~FakeMainWindow() override { removeKeyListener (commands.getKeyMappings()); }

    void closeButtonPressed() override {}

    juce::Array<juce::KeyListener*> getForwardedKeyListeners() const override { return { commands.getKeyMappings() }; }

    juce::ApplicationCommandManager& commands;
};

// One command, "Toggle Metronome", on the key M.
class MetronomeCommand : public juce::ApplicationCommandTarget
{
public:
    static constexpr juce::CommandID id = 0x300100;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (id); }
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Toggle Metronome", "Toggle whether the metronome plays", "Tools", 0);
        // The tests send a lower case 'm'; JUCE ignores case when it compares letter keys, so it
        // matches this mapping.
        info.addDefaultKeypress ('M', juce::ModifierKeys());
    }
    bool perform (const InvocationInfo&) override
    {
        // The count lets a test tell one run of the command from none or two; returning true
        // reports the command as handled.
        ++performed;
        return true;
    }

    int performed = 0;
};

// Tests fill this by position, as in { {}, true, true } for no key, Escape closing and forwarding
// on. Reordering or inserting members would silently change what such lists mean.
struct ToolWindowOptions
{
    juce::String key;
    bool escapeCloses = true;
    bool forwardKeys = false;
    std::optional<juce::Point<int>> position;
    std::function<void()> onClose;
};

FloatingToolWindow& openToolWindow (FloatingToolWindow::OwnerSlot& slot, const ToolWindowOptions& options)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (300, 200);
    // The plain new does not leak: the window puts itself into the slot, which owns it from then
    // on. A window already in the slot is deleted, so references from an earlier call are then
    // invalid.
    new FloatingToolWindow ("Tool", options.key, std::move (content), slot, true, 320, 240, 100, 50, 10000, 10000,
                            false, options.onClose, false, options.escapeCloses, true, options.forwardKeys,
                            options.position);
    return *slot;
}

class ToolWindows : public ::testing::Test
{
protected:
    // The order matters: the tool window goes first, while the main window and context still
    // exist. The context's raw pointer is cleared before the main window is deleted, so it never
    // dangles.
    void TearDown() override
    {
        slot.reset();
        context.mainWindow = nullptr;
        mainWindow.reset();
    }

    void openMainWindow()
    {
        // Registering puts the default key M into the key mappings, and the first target is where
        // the manager starts looking for someone to perform the command.
        commandManager.registerAllCommandsForTarget (&metronome);
        commandManager.setFirstCommandTarget (&metronome);
        mainWindow = std::make_unique<FakeMainWindow> (commandManager);
        context.mainWindow = mainWindow.get();
    }

    lyrevale::test::TestAppContext context;
    juce::ApplicationCommandManager commandManager;
    MetronomeCommand metronome;
    std::unique_ptr<FakeMainWindow> mainWindow;
    FloatingToolWindow::OwnerSlot slot;
};
} // namespace

TEST_F (ToolWindows, RestoreTheirPlaceAcrossRuns)
{
    auto& window = openToolWindow (slot, { "TestToolPos" });
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (slot.get(), &window);
    window.setBounds (137, 151, 420, 260);
    // Read back rather than assumed, so the comparison holds even if the window adjusted the
    // bounds it was given.
    const auto moved = window.getBounds();

    window.closeButtonPressed();
    EXPECT_EQ (slot, nullptr) << "closing deletes the window through its slot";
    EXPECT_TRUE (context.settings->windowPos.getProperty ("TestToolPos").toString().isNotEmpty());

    // Saving and reopening stand for the end of one run and the start of the next, so the place
    // has to survive outside the settings object that recorded it.
    context.settings->saveIfNeeded();
    context.reopenSettings();

    const auto& reopened = openToolWindow (slot, { "TestToolPos" });
    EXPECT_EQ (reopened.getBounds(), moved);
}

TEST_F (ToolWindows, WithoutAKeyOpenCentredOverTheMainWindowEveryTime)
{
    openMainWindow();
    const auto centre = mainWindow->getContentComponent()->getScreenBounds().getCentre();

    // The second pass shows that moving the window to (5, 5) and closing it left no trace on where
    // the next one opens.
    for (int run = 0; run < 2; ++run)
    {
        auto& window = openToolWindow (slot, {});
        EXPECT_EQ (window.getScreenBounds().getCentre(), centre) << "run " << run;
        EXPECT_EQ (window.getWidth(), 320);
        EXPECT_EQ (window.getHeight(), 240);
        window.setTopLeftPosition (5, 5);
        window.closeButtonPressed();
    }
    EXPECT_EQ (context.settings->windowPos.getNumProperties(), 0) << "nothing is remembered without a key";
}

TEST_F (ToolWindows, AGivenPositionPlacesTheWindowWhenNothingIsRemembered)
{
    auto& window = openToolWindow (slot, { "TestToolPos", true, false, juce::Point<int> (210, 190) });
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (210, 190, 320, 240));
}

TEST_F (ToolWindows, AnUnreadableRememberedStateIsPlacedAsIfNothingWereRemembered)
{
    // Text without numbers, JUCE's full-screen prefix without bounds, an empty size and too few
    // numbers: each must fall back to the given position and default size.
    for (const auto* state : { "garbage", "fs", "10 10 0 0", "1 2 3" })
    {
        // Set again on each pass, because a window stores its place as it goes and would otherwise
        // leave a readable state under this key.
        context.settings->windowPos.setProperty ("TestToolPos", state, nullptr);
        auto& window = openToolWindow (slot, { "TestToolPos", true, false, juce::Point<int> (210, 190) });
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (210, 190, 320, 240)) << state;
        slot.reset();
    }
}

TEST_F (ToolWindows, ASecondWindowInTheSameSlotReplacesTheFirst)
{
    // A SafePointer becomes null when its component is deleted, so it can still be checked after
    // the second window has replaced the first.
    juce::Component::SafePointer<FloatingToolWindow> first (&openToolWindow (slot, { "TestToolPos" }));
    first->setTopLeftPosition (123, 134);
    // The window system reports the move back through the message queue; the place is stored from it.
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&first] { return first->getScreenPosition() == juce::Point<int> (123, 134); }, 5000));
    lyrevale::test::drainPostedMessages();

    // The first window must be gone, and its place stored, before the second looks the place up;
    // otherwise the second would not open at (123, 134).
    auto& second = openToolWindow (slot, { "TestToolPos" });
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (slot.get(), &second);
    EXPECT_EQ (second.getPosition(), juce::Point<int> (123, 134)) << "the first stored its place as it went";
}

TEST_F (ToolWindows, EscapeAlwaysClosesAndRunsTheCloseCallback)
{
    for (const auto escapeCloses : { false, true })
    {
        int closed = 0;
        auto& window = openToolWindow (slot, { {}, escapeCloses, false, std::nullopt, [&closed] { ++closed; } });
        // The window is deleted during this call, so afterwards only the slot and the counter may
        // be read.
        EXPECT_TRUE (static_cast<juce::Component&> (window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (slot, nullptr) << "escape flag " << escapeCloses;
        EXPECT_EQ (closed, 1) << "escape flag " << escapeCloses;
    }
}

TEST_F (ToolWindows, ACloseCallbackMayDeleteTheWindowItself)
{
    // The callback empties the slot while closeButtonPressed is still running, so closing must
    // neither touch the window after the callback nor delete it again.
    openToolWindow (slot, { {}, true, false, std::nullopt, [this] { slot.reset(); } }).closeButtonPressed();
    EXPECT_EQ (slot, nullptr);
}

TEST_F (ToolWindows, ForwardTheKeysTheyDoNotUseToTheMainWindowsCommands)
{
    openMainWindow();
    auto& window = openToolWindow (slot, { {}, true, true });
    ASSERT_TRUE (window.isForwardingKeys());
    ASSERT_NE (window.getPeer(), nullptr);

    // The tool window is the key's target, as when it has the focus.
    juce::Component::unfocusAllComponents();
    EXPECT_TRUE (window.getPeer()->handleKeyPress (juce::KeyPress ('m')));
    // Pumping until the count is reached works whether the command runs within the key call or is
    // posted for later.
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return metronome.performed == 1; }, 5000));

    EXPECT_FALSE (window.getPeer()->handleKeyPress (juce::KeyPress ('q'))) << "a key nothing maps is not used";

    // Without forwarding the same key goes nowhere.
    slot.reset();
    auto& quiet = openToolWindow (slot, {});
    EXPECT_FALSE (quiet.isForwardingKeys());
    juce::Component::unfocusAllComponents();
    EXPECT_FALSE (quiet.getPeer()->handleKeyPress (juce::KeyPress ('m')));
    // Gives a command posted by mistake time to arrive before the count is checked again.
    lyrevale::test::pumpMessages (50);
    EXPECT_EQ (metronome.performed, 1);
}

TEST_F (ToolWindows, ForwardingWithoutAMainWindowPassesNothingOn)
{
    // Forwarding is asked for, but openMainWindow was not called, so there are no listeners to
    // forward to.
    auto& window = openToolWindow (slot, { {}, true, true });
    EXPECT_FALSE (window.isForwardingKeys());

    KeyListenerForwarder forwarder;
    EXPECT_FALSE (forwarder.keyPressed (juce::KeyPress ('m'), &window));
    EXPECT_FALSE (forwarder.keyStateChanged (true, &window));
}

TEST_F (ToolWindows, AreDrawnInTheThemesSurfaceColour)
{
    // The current theme's (a test run before this one may have chosen another than the default).
    auto& window = openToolWindow (slot, {});
    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    // The sample lies near the bottom, clear of the title bar. Both colours are made opaque first,
    // so only their red, green and blue are compared.
    EXPECT_EQ (image.getPixelAt (window.getWidth() / 2, window.getHeight() - 20).withAlpha ((juce::uint8) 255),
               ThemeColours::findCurrent (ThemeColours::surface2).withAlpha ((juce::uint8) 255));
}
