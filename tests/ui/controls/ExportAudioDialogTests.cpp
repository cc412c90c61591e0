#include "audio/AudioEngine.h"
#include "document/TransportModel.h"
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/controls/ExportAudioDialog.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
struct Answer
{
    int result = -1;
    juce::String path;
    AudioExportOptions options;
};

AudioExportOptions makeOptions (const juce::String& format, int quality, bool loopOnly)
{
    AudioExportOptions options;
    options.format = format;
    options.qualityIndex = quality;
    options.currentLoopOnly = loopOnly;
    return options;
}

juce::DialogWindow* findExportWindow()
{
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (window->getName() == "Export Audio")
                return window;
    return nullptr;
}
} // namespace

TEST (ExportAudioDialog, TheFormatSetsThePathsExtensionAndTheQualityDefaultsTheCallersIndexOnlyOnce)
{
    ASSERT_GE (ExportAudioDialog::getQualityOptions ("ogg").size(), 10);
    ASSERT_GE (ExportAudioDialog::getQualityOptions ("flac").size(), 6);

    ExportAudioDialog dialog ("/music/exports/Tune.flac", makeOptions ("flac", 3, false), true);
    EXPECT_EQ (dialog.getFormatBox().getSelectedId(), 1);
    EXPECT_EQ (dialog.getQualityBox().getSelectedItemIndex(), 3) << "the caller's index";
    EXPECT_TRUE (dialog.getAllToggle().getToggleState());
    EXPECT_TRUE (dialog.getLoopToggle().isEnabled());

    dialog.getFormatBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getPath(), "/music/exports/Tune.ogg");
    EXPECT_EQ (dialog.getQualityBox().getSelectedItemIndex(), 9);
    dialog.getFormatBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getPath(), "/music/exports/Tune.flac");
    EXPECT_EQ (dialog.getQualityBox().getSelectedItemIndex(), 5) << "the format's default, not the caller's 3";

    // A format without quality options: the box is disabled and the answer's index is 0.
    dialog.getFormatBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FALSE (dialog.getQualityBox().isEnabled());
    EXPECT_EQ (dialog.getOptions().qualityIndex, 0);
    EXPECT_EQ (dialog.getOptions().format, "wav");

    // Whatever extension is typed, the format's stays.
    dialog.getFormatBox().setSelectedId (3, juce::sendNotificationSync);
    dialog.getPathEditor().setText ("/music/exports/Notes.txt", true);
    lyrevale::test::drainPostedMessages(); // the field reports its change through the message loop
    EXPECT_EQ (dialog.getPath(), "/music/exports/Notes.mp3");

    // A name that starts with '~' stays in its folder.
    dialog.getPathEditor().setText ("/music/exports/~Live.txt", true);
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (dialog.getPath(), "/music/exports/~Live.mp3");
}

// A name that starts with '~' is a name, not a home folder: a new format keeps it in its folder.
TEST (ExportAudioDialog, ANameThatStartsWithATildeKeepsItsFolderWhenTheFormatChanges)
{
    ExportAudioDialog dialog ("/music/exports/~Tune.flac", makeOptions ("flac", 3, false), true);
    dialog.getFormatBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getPath(), "/music/exports/~Tune.ogg");

    dialog.getPathEditor().setText ("/music/exports/~Live Take", true);
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (dialog.getPath(), "/music/exports/~Live Take.ogg");
}

// The field fixes the extension after every key: the keys typed after that still go into the name.
TEST (ExportAudioDialog, APathTypedKeyByKeyKeepsEveryKeyInFrontOfTheFormatsExtension)
{
    ExportAudioDialog dialog ("/music/exports/Tune.flac", makeOptions ("flac", 5, false), true);
    lyrevale::test::drainPostedMessages(); // as the window opens, before the user types
    auto& field = dialog.getPathEditor();
    const auto press = [&field] (const juce::KeyPress& key)
    {
        field.keyPressed (key);
        lyrevale::test::drainPostedMessages(); // the field reports each change through the message loop
    };
    const auto type = [&press] (const juce::String& keys)
    {
        for (const auto c : keys)
            press (juce::KeyPress ((int) c, {}, c));
    };

    // A new path over the whole text, as after selecting all of it.
    field.selectAll();
    type ("/music/Take 2");
    EXPECT_EQ (dialog.getPath(), "/music/Take 2.flac");

    // Behind the extension a key is replaced by it, and the next ones go in front of it.
    field.moveCaretToEnd();
    press (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (dialog.getPath(), "/music/Take 2.flac");
    press (juce::KeyPress (juce::KeyPress::backspaceKey));
    type ("3");
    EXPECT_EQ (dialog.getPath(), "/music/Take 3.flac");

    // A pasted path of another type keeps its name, and typing goes on at the end of that name.
    dialog.getFormatBox().setSelectedId (3, juce::sendNotificationSync);
    lyrevale::test::drainPostedMessages();
    field.selectAll();
    field.insertTextAtCaret ("/music/Notes.txt");
    lyrevale::test::drainPostedMessages();
    type (" b");
    EXPECT_EQ (dialog.getPath(), "/music/Notes b.mp3");
}

TEST (ExportAudioDialog, TheBrowseButtonChoosesTheFileThroughTheProgramsChooser)
{
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    lyrevale::test::TestAppContext context;
    ExportAudioDialog dialog ("/music/exports/Tune.flac", makeOptions ("flac", 3, false), true);

    // Chosen: the path field takes it. The export asks before replacing a file, so the chooser
    // does not ask too.
    context.dialogs.files.push_back (juce::File ("/music/takes/Take 2.flac"));
    dialog.getBrowseButton().onClick();
    EXPECT_EQ (dialog.getPath(), "/music/takes/Take 2.flac");
    auto shown = context.dialogs.shownOfKind (Kind::saveChooser);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].location, juce::File ("/music/exports/Tune.flac")) << "starts at the typed path";
    EXPECT_EQ (shown[0].message, "*.flac");
    EXPECT_FALSE (shown[0].warnAboutOverwriting);

    // Cancelled: the path stays. A typed path that is not a full one gives the chooser no place.
    dialog.getFormatBox().setSelectedId (2, juce::sendNotificationSync);
    context.dialogs.files.push_back (std::nullopt);
    dialog.getBrowseButton().onClick();
    EXPECT_EQ (dialog.getPath(), "/music/takes/Take 2.ogg");
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::saveChooser).back().message, "*.ogg");

    context.dialogs.files.push_back (std::nullopt);
    dialog.getPathEditor().setText ("Take 3.ogg", true);
    dialog.getBrowseButton().onClick();
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::saveChooser).back().location, juce::File());
}

TEST (ExportAudioDialog, WithoutALoopTheLoopChoiceIsDisabledButKeepsTheCallersChoice)
{
    ExportAudioDialog dialog ("/music/Tune.wav", makeOptions ("wav", 0, true), false);
    EXPECT_FALSE (dialog.getLoopToggle().isEnabled());
    EXPECT_TRUE (dialog.getLoopToggle().getToggleState());
    EXPECT_TRUE (dialog.getOptions().currentLoopOnly);
    EXPECT_EQ (dialog.getPath(), "/music/Tune.wav");

    // A format the dialog does not list keeps its text, and its first change still runs with it.
    ExportAudioDialog dotted ("/music/Tune.wav", AudioExportOptions(), true);
    EXPECT_EQ (dotted.getFormatBox().getText(), ".flac");
    EXPECT_EQ (dotted.getFormatBox().getSelectedId(), 0);
    EXPECT_EQ (dotted.getPath(), "/music/Tune.flac");
}

struct ExportAudioDialogWindow : ::testing::Test
{
    ExportAudioDialogWindow() { context.store.add (transport); }

    void show (const AudioExportOptions& options)
    {
        ExportAudioDialog::ShowDialog ("/music/exports/Tune.flac", options,
                                       [this] (int result, juce::String path, const AudioExportOptions& chosen)
                                       {
                                           answers.push_back (Answer { result, path, chosen });
                                       });
    }

    lyrevale::test::TestAppContext context;
    TransportModel transport;
    std::vector<Answer> answers;
};

TEST_F (ExportAudioDialogWindow, EveryWayOfClosingAnswersOnceWithTheDialogsValues)
{
    transport.setLooping (true, nullptr);

    const struct
    {
        const char* how;
        int expected;
    } cases[] = { { "Ok", 1 }, { "Cancel", 0 }, { "Escape", 0 }, { "close button", 0 } };

    for (const auto& c : cases)
    {
        answers.clear();
        show (makeOptions ("flac", 2, true));
        auto* window = findExportWindow();
        ASSERT_NE (window, nullptr) << c.how;
        EXPECT_FALSE (window->isUsingNativeTitleBar());
        EXPECT_FALSE (window->isResizable());
        auto* panel = dynamic_cast<DialogPanelWithOkClose*> (window->getContentComponent());
        ASSERT_NE (panel, nullptr);
        auto* dialog = dynamic_cast<ExportAudioDialog*> (panel->getContent());
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->getLoopToggle().isEnabled()) << "the transport loops";
        dialog->getFormatBox().setSelectedId (2, juce::sendNotificationSync);

        const juce::String how (c.how);
        if (how == "Escape")
            static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else if (how == "close button")
            window->closeButtonPressed();
        else
            lyrevale::test::findTextButton (*panel, how)->triggerClick();

        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !answers.empty(); }, 5000)) << c.how;
        lyrevale::test::drainPostedMessages();
        ASSERT_EQ (answers.size(), 1u) << c.how;
        EXPECT_EQ (answers[0].result, c.expected) << c.how;
        EXPECT_EQ (answers[0].path, "/music/exports/Tune.ogg") << c.how;
        EXPECT_EQ (answers[0].options.format, "ogg");
        EXPECT_EQ (answers[0].options.qualityIndex, 9);
        EXPECT_TRUE (answers[0].options.currentLoopOnly);
        EXPECT_EQ (findExportWindow(), nullptr) << "the window deletes itself";
    }
}

// The path field is where the user types, and has the keyboard focus: Escape there still cancels.
TEST_F (ExportAudioDialogWindow, EscapeInThePathFieldCancelsTheDialog)
{
    show (makeOptions ("flac", 2, false));
    auto* window = findExportWindow();
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<DialogPanelWithOkClose*> (window->getContentComponent());
    ASSERT_NE (panel, nullptr);
    auto* dialog = dynamic_cast<ExportAudioDialog*> (panel->getContent());
    ASSERT_NE (dialog, nullptr);
    lyrevale::test::drainPostedMessages();

    // The key goes where the window's keys go: to the field with the focus, then its parents.
    auto& field = dialog->getPathEditor();
    field.grabKeyboardFocus();
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    ASSERT_NE (window->getPeer(), nullptr);
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));

    const auto answered = lyrevale::test::pumpMessagesUntil ([this] { return !answers.empty(); }, 5000);
    EXPECT_TRUE (answered) << "Escape closed the dialog";
    if (!answered)
    {
        window->closeButtonPressed(); // the next test needs the window gone
        lyrevale::test::pumpMessagesUntil ([this] { return !answers.empty(); }, 5000);
        return;
    }

    lyrevale::test::drainPostedMessages();
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].result, 0);
    EXPECT_EQ (answers[0].path, "/music/exports/Tune.flac");
    EXPECT_EQ (findExportWindow(), nullptr);
}

TEST_F (ExportAudioDialogWindow, WithoutATransportNoWindowOpens)
{
    context.store.UnregisterDataModel (TransportModel::storeName);
    EXPECT_THROW (show (AudioExportOptions()), DataModelNotFound);
    EXPECT_EQ (findExportWindow(), nullptr);
    EXPECT_TRUE (answers.empty());
}

TEST_F (ExportAudioDialogWindow, IsDrawnInTheThemesColours)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            DialogPanelWithOkClose panel (
                std::make_unique<ExportAudioDialog> ("/music/exports/Tune.flac", makeOptions ("flac", 5, false), false),
                10, ThemeColours::surface2, "Ok", "Cancel", true);
            lyrevale::test::drainPostedMessages();
            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
            lyrevale::test::savePng (image, "Export Audio Dialog - " + juce::String (themeName) + ".png");

            const auto surface = ThemeColours::findCurrent (ThemeColours::surface2);
            EXPECT_EQ (image.getPixelAt (3, 3), surface) << themeName;
            // The note is written in the theme's text colour on the dialog's surface.
            const auto text = ThemeColours::findCurrent (ThemeColours::onSurface);
            int textPixels = 0;
            for (int x = 15; x < 300; ++x)
                for (int y = 15; y < 35; ++y)
                    textPixels += image.getPixelAt (x, y).getPerceivedBrightness() > surface.getPerceivedBrightness() + 0.3f
                                          || image.getPixelAt (x, y).getPerceivedBrightness()
                                                 < surface.getPerceivedBrightness() - 0.3f
                                      ? 1
                                      : 0;
            EXPECT_GT (textPixels, 40) << themeName << " " << text.toDisplayString (true);
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
