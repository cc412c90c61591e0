/*
 * Runs the settings dialog from opening to closing and then looks at what the settings hold. The
 * dialog is reached through static getters, which give the one open window and its tabs. Closing
 * takes a button or the title bar and finishes only after messages have been pumped, so the window
 * pointer must not be used afterwards. The last two tests follow key mappings into the properties
 * file and back, resetting the live ones in between so that old state in memory cannot pass for
 * restored state.
 */
#include "document/Identifiers.h"
#include "support/ComponentSearch.h"
#include "support/SongPlayerRig.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/settings/GeneralSettingsComponent.h"
#include "ui/settings/KeystrokSettingsComponent.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/ThemeSettings.h"

#include <gtest/gtest.h>

namespace
{
/** A main window for the dialog to centre over. */
struct MainWindowStub
{
    explicit MainWindowStub (lyrevale::test::TestAppContext& contextToUse)
        : context (contextToUse)
    {
        content = new juce::Component();
        content->setSize (900, 640);
        // The window takes ownership of the content and, through the second argument, sizes itself
        // to fit it. The member pointer is only for looking and must not be deleted.
        window.setContentOwned (content, true);
        window.setTopLeftPosition (40, 30);
        window.setVisible (true);
        context.mainWindow = &window;
    }

    // The context holds a plain pointer to the window. It is cleared here because the window is
    // destroyed right after this body, so the stub has to be declared after its context.
    ~MainWindowStub() { context.mainWindow = nullptr; }

    lyrevale::test::TestAppContext& context;
    juce::DocumentWindow window { "Main", juce::Colours::black, 0 };
    juce::Component* content = nullptr;
};

// Gives null when the dialog did not open, as when another modal window is up. If it was open
// already, the same window comes back.
juce::DialogWindow* open (AppTheme& theme)
{
    SettingsDialog::showSettings (theme);
    return SettingsDialog::getOpenWindow();
}

// An empty name presses the title bar's close button. A button that cannot be found gives false at
// once, and otherwise the result tells whether the dialog was gone before the wait ran out. A
// triggered click is only posted in JUCE, so without the pumping nothing would have happened yet.
bool closeWith (juce::DialogWindow& window, const juce::String& button)
{
    if (button.isEmpty())
        static_cast<juce::DocumentWindow&> (window).closeButtonPressed();
    else if (auto* found = lyrevale::test::findTextButton (window, button))
        found->triggerClick();
    else
        return false;
    return lyrevale::test::pumpMessagesUntil ([] { return SettingsDialog::getOpenWindow() == nullptr; }, 10000);
}

// The General page is the first tab. Call this only while the dialog is open, since neither the
// tabs nor the cast is checked for null.
GeneralSettingsComponent& generalPage()
{
    return *dynamic_cast<GeneralSettingsComponent*> (SettingsDialog::getOpenTabs()->getTabContentComponent (0));
}

struct Edit
{
    juce::Identifier key;
    // Tells which of the two settings trees the row is stored in: uiState when true, appSettings
    // when false.
    bool inUiState;
    juce::var edited;
};

// One edit per row of the General page, each away from the value a fresh settings file holds.
const std::vector<Edit>& generalEdits()
{
    // The stem quality is left out because the change to ogg sets it, and the test checks it on
    // its own. The folders are full paths, as a relative one would be refused and the old folder
    // kept.
    static const std::vector<Edit> edits {
        { IDs::SongDir, false, "/tmp/lyrevale-test/Songs" },
        { IDs::AudioDir, false, "/tmp/lyrevale-test/Music" },
        { IDs::OtherDir, false, "/tmp/lyrevale-test/Other" },
        { IDs::PlaylistDir, false, "/tmp/lyrevale-test/Playlists" },
        { IDs::StemCacheDir, false, "/tmp/lyrevale-test/Stems" },
        { IDs::SaveStemsToSongFolder, false, true },
        { IDs::CopyAudioToSongFolder, false, true },
        { IDs::CacheExtractedVideoAudio, false, false },
        { IDs::StemAudioFormat, false, "ogg" },
        { IDs::MirrorAudioDirForSongs, true, false },
        { IDs::ZoomRefPt, true, 1 },
        { IDs::MouseWheelAction, true, 0 },
        { IDs::ReverseMouseWheel, false, true },
        { IDs::AutoScroll, true, 2 },
        { IDs::UseOpenGL, false, true },
        { IDs::PromptToSave, false, false },
        { IDs::LoadLastSong, false, false },
        { juce::Identifier ("AutoPitchNewSongs"), false, false },
        { IDs::DownloadLyrics, false, true },
        { IDs::ChordNotationFormat, false, 2 },
        { IDs::DefaultSnapSetting, false, 5 },
        { IDs::ShowNumBarsInSection, false, false },
        { IDs::MarkerTracksScaleFactor, false, 1.6 },
        { IDs::BottomPanelScaleFactor, false, 1.5 },
        { IDs::UseGpu, false, true },
        { IDs::OnAudioSongLoadedShowTab, false, 0 },
        { IDs::OnAudioSongLoadedStartPlaying, false, false },
        { IDs::OnPlaylistLoadedShowTab, false, 0 },
    };
    return edits;
}

// Compares by meaning, since a stored value may have another type than the edit. Whole numbers and
// texts are compared as text, so 9 and "9" are equal.
bool sameStored (const juce::var& stored, const juce::var& expected)
{
    // The margin lets a value pass that went through a float: 1.6f differs from 1.6 by about
    // 0.00000002.
    if (expected.isDouble())
        return std::abs ((double) stored - (double) expected) < 1.0e-5;
    // A missing property turns into false, so without the check for text an edit to false would
    // pass although nothing was stored.
    if (expected.isBool())
        return stored.toString().isNotEmpty() && (bool) stored == (bool) expected;
    return stored.toString() == expected.toString();
}
} // namespace

TEST (SettingsDialog, OkAppliesEveryPageAndCancelNone)
{
    // The theme chosen on the Themes page goes to a look-and-feel of this test's own, so the tests
    // after it find the usual one.
    struct OwnLookAndFeel
    {
        // The member exists before this body runs, and the destructor's body runs before the
        // member goes, so the default does not point to a dead object. The instance is the first
        // local of the test and is therefore destroyed last, after the windows.
        OwnLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
        ~OwnLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        AppLookAndFeel lookAndFeel;
    } ownLookAndFeel;

    lyrevale::test::SongPlayerRig rig;
    auto& context = rig.context;
    // A plain pointer: the engine still belongs to the rig.
    context.audioEngine = rig.engine.get();
    MainWindowStub main (context);
    AppTheme theme (false);
    auto& settings = *context.getAppSettings();
    // Gives the store a known theme to begin with, so that Cancel can be seen to leave it and Ok
    // to replace it.
    ASSERT_TRUE (theme.loadThemeFile ("Prism"));
    const auto storedTheme = settings.appSettings[IDs::ThemeFilename].toString();

    // Cancel has to come first. It leaves the store as it was, so Ok begins with the same values;
    // the other way round the edits would be stored already and Cancel would prove nothing.
    for (const auto* button : { "Cancel", "Ok" })
    {
        // A ValueTree is a handle to shared data. Only createCopy gives a snapshot that does not
        // change along with the settings.
        const auto appBefore = settings.appSettings.createCopy();
        const auto uiBefore = settings.uiState.createCopy();

        auto* window = open (theme);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (rig.player->isRecoverySuppressed()) << "the audio page's changes start no recovery";

        // The device chosen on the audio page, as its selector does.
        auto& devices = *rig.engine->getDeviceManager();
        // The same setup is chosen again. JUCE returns early for an unchanged setup while a device
        // is open, so the device is closed first. The true marks the setup as the user's choice,
        // without which the device manager may have no state to save.
        const auto setup = devices.getAudioDeviceSetup();
        devices.closeAudioDevice();
        ASSERT_TRUE (devices.setAudioDeviceSetup (setup, true).isEmpty());
        auto& page = generalPage();
        for (const auto& edit : generalEdits())
            page.getValue (edit.key) = edit.edited;

        // A theme chosen on the Themes page too; the General page is not the one shown.
        auto* themes = dynamic_cast<ThemeSettings*> (SettingsDialog::getOpenTabs()->getTabContentComponent (1));
        ASSERT_NE (themes, nullptr);
        // The row is found by name, so the test does not depend on how the themes are sorted.
        themes->getList().selectRow (themes->getModel().names.indexOf ("Lights"));
        themes->loadSelectedTheme();
        // Leaves a third tab in front, so that applying just the visible page would be noticed.
        // The messages are drained before closing so that ogg can still bring its default quality.
        SettingsDialog::getOpenTabs()->setCurrentTabIndex (2);
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());

        ASSERT_TRUE (closeWith (*window, button));
        EXPECT_FALSE (rig.player->isRecoverySuppressed());

        if (juce::String (button) == "Cancel")
        {
            EXPECT_TRUE (settings.appSettings.isEquivalentTo (appBefore)) << "Cancel writes no general setting";
            EXPECT_TRUE (settings.uiState.isEquivalentTo (uiBefore));
            EXPECT_EQ (settings.appSettings[IDs::ThemeFilename].toString(), storedTheme);
            // The device was changed while the dialog was open, but after Cancel no device choice
            // may be in the settings.
            EXPECT_EQ (settings.getAudioDeviceState(), nullptr);
            continue;
        }

        for (const auto& edit : generalEdits())
        {
            const auto& tree = edit.inUiState ? settings.uiState : settings.appSettings;
            EXPECT_TRUE (sameStored (tree[edit.key], edit.edited))
                << edit.key.toString() << " stored " << tree[edit.key].toString() << ", edited "
                << edit.edited.toString();
        }
        EXPECT_EQ ((int) settings.appSettings[IDs::StemFormatQ], 9) << "ogg's default quality";
        // The list shows the bare name, while the settings hold the file name with its extension.
        EXPECT_EQ (settings.appSettings[IDs::ThemeFilename].toString(), "Lights.theme");
        EXPECT_NE (settings.getAudioDeviceState(), nullptr);
        EXPECT_EQ (settings.getSongDir().getFullPathName(), "/tmp/lyrevale-test/Songs");
    }
}

TEST (SettingsDialog, RemembersItsPlaceAndTabAndOpensOverNoOtherModalWindow)
{
    lyrevale::test::TestAppContext context;
    MainWindowStub main (context);
    AppTheme theme (false);

    auto* window = open (theme);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (window->getName(), "Settings");
    EXPECT_EQ (window->getWidth(), 500);
    EXPECT_EQ (window->getHeight(), 600);
    // Measured against the main window's content, so the title bar does not count. Halving odd
    // sizes in whole pixels can shift the centre by one.
    const auto offCentre = window->getBounds().getCentre() - main.content->getScreenBounds().getCentre();
    EXPECT_LE (std::abs (offCentre.x), 1);
    EXPECT_LE (std::abs (offCentre.y), 1);
    auto* tabs = SettingsDialog::getOpenTabs();
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs->getTabNames(), juce::StringArray ("General", "Themes", "Key Commands", "Audio"));

    auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 300);
    EXPECT_EQ (limits->getMinimumHeight(), 300);
    EXPECT_EQ (limits->getMaximumWidth(), 800);
    EXPECT_EQ (limits->getMaximumHeight(), 1000);

    // Another request while it is up opens nothing more.
    SettingsDialog::showSettings (theme);
    // The same pointer shows that the second request neither replaced the window nor opened
    // another.
    EXPECT_EQ (SettingsDialog::getOpenWindow(), window);

    tabs->setCurrentTabIndex (1);
    // The size lies within the limits checked above, 300 to 800 by 300 to 1000, so it can be
    // restored without being clipped. Position, size and tab all differ from the first opening.
    window->setBounds (120, 90, 560, 640);
    // The empty name stands for the title bar, so the place and the tab have to be saved without
    // Ok being pressed.
    ASSERT_TRUE (closeWith (*window, {}));
    EXPECT_EQ ((int) context.getAppSettings()->windowPos[IDs::SettingsDlg_ActiveTab], 1);
    EXPECT_TRUE (context.getAppSettings()->windowPos[IDs::SettingsDlg].toString().isNotEmpty());

    window = open (theme);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (120, 90, 560, 640));
    EXPECT_EQ (SettingsDialog::getOpenTabs()->getCurrentTabIndex(), 1);
    ASSERT_TRUE (closeWith (*window, "Cancel"));

    // Any other modal window keeps it closed.
    juce::Component blocker;
    blocker.setSize (10, 10);
    blocker.addToDesktop (0);
    blocker.enterModalState (false);
    SettingsDialog::showSettings (theme);
    EXPECT_EQ (SettingsDialog::getOpenWindow(), nullptr);
    // JUCE finishes leaving the modal state in a posted step, so the messages are drained while
    // the blocker still exists.
    blocker.exitModalState (0);
    lyrevale::test::drainPostedMessages();
}

namespace
{
// Two commands, of which only the first has a default key, ctrl+F. Any key found on the second
// therefore comes from an added or stored mapping.
struct KeyedCommands : juce::ApplicationCommandTarget
{
    static constexpr juce::CommandID first = 0x7f0001, second = 0x7f0002;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({ first, second }); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo (id == first ? "First" : "Second", "", "General", 0);
        if (id == first)
            info.addDefaultKeypress ('f', juce::ModifierKeys::ctrlModifier);
    }
    bool perform (const InvocationInfo&) override { return true; }
};
} // namespace

TEST (SettingsDialog, KeyMappingsSurviveARestart)
{
    juce::ApplicationCommandManager manager; // outlives the context, whose settings save the mappings
    KeyedCommands commands;
    manager.registerAllCommandsForTarget (&commands);
    lyrevale::test::TestAppContext context;
    context.commandManager = &manager;
    context.reopenSettings();
    AppTheme theme (false);
    auto& mappings = *manager.getKeyMappings();
    // Neither command has this key by default, so finding it after the restart means that it was
    // restored.
    const juce::KeyPress added ('k', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0);

    auto* window = open (theme);
    ASSERT_NE (window, nullptr);
    auto* keys = dynamic_cast<KeystrokSettingsComponent*> (SettingsDialog::getOpenTabs()->getTabContentComponent (2));
    ASSERT_NE (keys, nullptr);
    ASSERT_NE (keys->getEditor(), nullptr);
    // The editor has to work on the manager's own mappings and not on a copy, which is why the
    // test can add a key to them directly in place of a user's edit.
    EXPECT_EQ (&keys->getEditor()->getMappings(), &mappings);
    mappings.addKeyPress (KeyedCommands::second, added);
    ASSERT_TRUE (closeWith (*window, "Ok"));

    // A restart: the store goes without saving the live mappings again, the new start begins with
    // the defaults and restores what the file holds.
    context.commandManager = nullptr;
    context.reopenSettings();
    // Removes the added key from memory. Without this the check below would pass even if the file
    // had held nothing.
    mappings.resetToDefaultMappings();
    context.commandManager = &manager;
    context.getAppSettings()->loadKeyMappings();
    EXPECT_TRUE (mappings.containsMapping (KeyedCommands::second, added));
    EXPECT_TRUE (
        mappings.containsMapping (KeyedCommands::first, juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0)));

    // Back to the defaults: the entry stays, without differences.
    window = open (theme);
    mappings.resetToDefaultMappings();
    ASSERT_TRUE (closeWith (*window, "Ok"));
    const auto stored = context.getAppSettings()->getPropertiesFile().getXmlValue (IDs::KeyMappings.toString());
    // An entry without children says that the user has the defaults, which is not the same as
    // having no entry at all.
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getNumChildElements(), 0);
    context.commandManager = nullptr;
}

TEST (SettingsDialog, StoredKeysStayTheirCommandsAloneAndKeysOfCommandsGoneAreDropped)
{
    juce::ApplicationCommandManager manager;
    KeyedCommands commands;
    manager.registerAllCommandsForTarget (&commands);
    lyrevale::test::TestAppContext context;
    context.commandManager = &manager;
    auto& mappings = *manager.getKeyMappings();
    mappings.resetToDefaultMappings();

    // Stored by an earlier version, before ctrl+F became the first command's default key; the third
    // command exists no more.
    const juce::KeyPress ctrlF ('f', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress ctrlG ('g', juce::ModifierKeys::ctrlModifier, 0);
    // This is the form in which JUCE writes its key mappings. With basedOnDefaults set, the
    // entries are applied on top of the default keys and do not replace the whole set.
    juce::XmlElement stored ("KEYMAPPINGS");
    stored.setAttribute ("basedOnDefaults", true);
    // The first pair claims ctrl+F, the default key of the other command. The second names
    // 0x7f0003, which no target has registered.
    for (const auto& [id, key] : { std::pair { KeyedCommands::second, ctrlF }, std::pair { 0x7f0003, ctrlG } })
    {
        auto* mapping = stored.createNewChildElement ("MAPPING");
        mapping->setAttribute ("commandId", juce::String::toHexString (id));
        mapping->setAttribute ("key", key.getTextDescription());
    }
    auto& settings = *context.getAppSettings();
    // The properties file keeps the XML as text, so the element stays a local of this test.
    settings.getPropertiesFile().setValue (IDs::KeyMappings.toString(), &stored);

    // The first pass reads the entry made by hand, the second reads the settings after they were
    // saved, so a save must not undo what the restore sorted out.
    for (const auto* pass : { "restored", "saved and restored again" })
    {
        SCOPED_TRACE (pass);
        settings.loadKeyMappings();
        EXPECT_EQ (mappings.findCommandForKeyPress (ctrlF), KeyedCommands::second) << "the user's choice";
        // The defaults give ctrl+F to the first command, so restoring has to take it away there as
        // well as add it to the second.
        EXPECT_FALSE (mappings.containsMapping (KeyedCommands::first, ctrlF)) << "one command per key";
        // 0 is JUCE's answer for a key that belongs to no command.
        EXPECT_EQ (mappings.findCommandForKeyPress (ctrlG), 0);
        settings.saveRecentLists();
        // Puts ctrl+F back on the first command, so that the next pass can succeed only through
        // what the settings hold.
        mappings.resetToDefaultMappings();
    }
    context.commandManager = nullptr;
}
