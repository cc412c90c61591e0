/*
 * Drives the theme page and the theme editor panel through their public methods and buttons, with
 * scripted answers in place of file choosers and questions. The fixture installs the look-and-feel
 * and loads Prism; a test then queues replies, edits, loads or saves, and inspects the dialogs
 * recorded, the colours in force, the files written and the stored theme name. The page keeps its
 * chosen file to itself until applySettings() writes it to the settings. Saves go to the real
 * themes folder object that AppTheme reports, so several tests delete the files they put there.
 */
#include "document/Identifiers.h"
#include "support/ComponentSearch.h"
#include "support/ScopedWorkingFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/settings/AppThemeEditPanel.h"
#include "ui/settings/ColourPropertyComponent.h"
#include "ui/settings/ThemeSettings.h"
#include "ui/widgets/LabelPropertyComponent.h"

#include <gtest/gtest.h>

namespace
{
using T = ThemeColours;
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

// Walks the component tree depth first and adds rows in child order, which lets the tests compare
// neighbours. The walk stops at a row, so components nested inside one are not visited.
template<typename Row>
void collect (juce::Component& root, std::vector<juce::PropertyComponent*>& rows)
{
    for (auto* child : root.getChildren())
    {
        if (auto* row = dynamic_cast<juce::PropertyComponent*> (child))
            rows.push_back (row);
        else
            collect<Row> (*child, rows);
    }
}

// The pointers still belong to the panel and must not be used after it is destroyed.
std::vector<juce::PropertyComponent*> rowsOf (AppThemeEditPanel& panel)
{
    std::vector<juce::PropertyComponent*> rows;
    collect<juce::PropertyComponent> (panel.getPropertyPanel(), rows);
    return rows;
}

// Gives null when no colour row has that exact name. The tests use the result unchecked, so the
// name must match a listed colour, such as "Playhead".
ColourPropertyComponent* colourRow (AppThemeEditPanel& panel, const juce::String& name)
{
    for (auto* row : rowsOf (panel))
        if (auto* colour = dynamic_cast<ColourPropertyComponent*> (row); colour != nullptr && row->getName() == name)
            return colour;
    return nullptr;
}

/** The application's look-and-feel and a theme that applies every edit at once, as the running program's. */
struct ThemePages : ::testing::Test
{
    // Members are built before this body runs, so the theme exists here, and the default look is
    // in place before Prism is loaded. EXPECT is used because a fatal assertion cannot return from
    // a constructor.
    ThemePages()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        EXPECT_TRUE (theme->loadThemeFile ("Prism")) << theme->getLastError();
    }

    ~ThemePages() override
    {
        // The theme goes first, while the look-and-feel is still the default one. The member
        // itself outlives this body, so the default pointer is cleared before it could dangle.
        theme.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Opens the page's theme editor, sets "Playhead" and closes the editor with the button. */
    void editPlayhead (ThemeSettings& page, juce::Colour colour, const juce::String& button)
    {
        // The call comes back with the editor still open, which is what allows the steps below to
        // work on a modal window.
        page.editTheme();
        auto* window = lyrevale::test::findVisibleDialog ("Theme Editor");
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isCurrentlyModal());
        ASSERT_NE (page.getOpenEditor(), nullptr);
        // Writing to the editor's value takes the same path as a change made in the row. The
        // colour travels as hexadecimal text, for example "ff10e020".
        colourRow (*page.getOpenEditor(), "Playhead")->getEditor().getValue() = colour.toString();
        EXPECT_EQ (T::findCurrent (T::playhead), colour) << "the edit shows at once";
        // triggerClick() only posts the click, so the window is still there when it returns.
        // Pumping until it has vanished ensures the page has left the editor before a test goes
        // on.
        lyrevale::test::findTextButton (*window, button)->triggerClick();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
            [] { return lyrevale::test::findVisibleDialog ("Theme Editor") == nullptr; }, 10000));
    }

    AppLookAndFeel lookAndFeel;
    lyrevale::test::TestAppContext context;
    std::unique_ptr<AppTheme> theme = std::make_unique<AppTheme> (true);
};
} // namespace

TEST_F (ThemePages, EditorListsTheColoursInGroupsAndRevertsToItsSnapshot)
{
    AppThemeEditPanel panel (*theme);
    const auto rows = rowsOf (panel);
    const auto names = theme->getColourNames();
    // The 34 rows are 8 spacers and 26 others: seven spacers have a row after them and are
    // gathered below, and the eighth closes the list.
    ASSERT_EQ (rows.size(), 34u);

    std::vector<juce::String> afterSpacers;
    // The second condition leaves out the closing spacer, which has no row after it to read.
    for (size_t i = 0; i < rows.size(); ++i)
        if (dynamic_cast<LabelPropertyComponent*> (rows[i]) != nullptr && i + 1 < rows.size())
            afterSpacers.push_back (rows[i + 1]->getName());
    EXPECT_EQ (afterSpacers,
               (std::vector<juce::String> { "ControlBar Surface", "Control Primary", "Audio Waveform BG", "Playhead",
                                            "Menu Surface", "Display Screen", "Tooltip Surface" }));
    EXPECT_NE (dynamic_cast<LabelPropertyComponent*> (rows.back()), nullptr) << "a spacer after the last colour";
    // With the spacer in last place, the last colour is the row before it.
    EXPECT_EQ (rows[rows.size() - 2]->getName(), names[names.size() - 1]);
    EXPECT_EQ (panel.getHeader().getTitle(), "Colors");

    // Taken before the edit, because the revert is expected to restore exactly this colour.
    const auto playhead = T::findCurrent (T::playhead);
    EXPECT_FALSE (panel.hasChanges());
    colourRow (panel, "Playhead")->getEditor().getValue() = juce::Colour (0xff10e020).toString();
    EXPECT_EQ (T::findCurrent (T::playhead), juce::Colour (0xff10e020)) << "applies at once";
    EXPECT_TRUE (panel.hasChanges());

    panel.revertToSnapshot();
    EXPECT_EQ (T::findCurrent (T::playhead), playhead);
    EXPECT_FALSE (panel.hasChanges());
}

TEST_F (ThemePages, EditorSavesUnderANewNameAndTheSaveBecomesTheSnapshot)
{
    AppThemeEditPanel panel (*theme);
    const auto folder = AppTheme::getThemesFolder();
    colourRow (panel, "Outline")->getEditor().getValue() = juce::Colour (0xff334455).toString();

    // The queued file is what the scripted chooser returns. It has no extension, so the checks
    // below also show that the panel adds ".theme".
    context.dialogs.files.push_back (folder.getChildFile ("Mine"));
    const auto saved = panel.saveThemeAs (true);
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->getFileName(), "Mine.theme");
    EXPECT_TRUE (saved->existsAsFile());
    // The colour still differs from the one the panel opened with. No changes are reported because
    // the save moved the point of comparison.
    EXPECT_FALSE (panel.hasChanges());
    auto shown = context.dialogs.shownOfKind (Kind::saveChooser);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].location, folder.getChildFile ("theme.theme"));
    EXPECT_EQ (shown[0].title, "Select the file to save the theme to");
    EXPECT_TRUE (shown[0].warnAboutOverwriting);
    EXPECT_TRUE (theme->getThemeNames().contains ("Mine"));

    // A second theme object reads the file back, which shows that the edited colour reached the
    // disk and not just memory.
    AppTheme reread (false);
    ASSERT_TRUE (reread.loadThemeFile (saved->getFullPathName()));
    juce::Colour outline;
    ASSERT_TRUE (reread.getColourByName ("Outline", outline));
    EXPECT_EQ (outline, juce::Colour (0xff334455));

    // Cancelled with revert: back to the saved state; the proposal skips the name now taken.
    ASSERT_TRUE (folder.getChildFile ("theme.theme").replaceWithText ("x"));
    colourRow (panel, "Outline")->getEditor().getValue() = juce::Colour (0xff000001).toString();
    // No file is queued this time, so the chooser counts as cancelled. Passing true asks for the
    // revert, which leads to 0xff334455, the saved colour, and not to the one in force when the
    // panel opened.
    EXPECT_FALSE (panel.saveThemeAs (true).has_value());
    EXPECT_EQ (T::findCurrent (T::outline), juce::Colour (0xff334455));
    shown = context.dialogs.shownOfKind (Kind::saveChooser);
    // The record still holds the first chooser, so the last entry is the one to look at. With
    // theme.theme taken, the proposal counts up to theme(2).theme.
    EXPECT_EQ (shown.back().location.getFullPathName(), folder.getChildFile ("theme(2).theme").getFullPathName());
}

// A name that starts with '~' is a name, not a home folder: completed with ".theme", the theme is
// saved in the chosen folder instead of the program's working folder.
TEST_F (ThemePages, EditorSavesANameThatStartsWithATildeInTheChosenFolder)
{
    const auto working = context.getFolder().getChildFile ("working");
    ASSERT_TRUE (working.createDirectory());
    // Moves the working folder to an empty one for the length of the test, so that a file saved
    // there by mistake can be counted.
    const lyrevale::test::ScopedWorkingFolder inWorking (working);

    AppThemeEditPanel panel (*theme);
    const auto folder = AppTheme::getThemesFolder();
    // The path is joined as text because getChildFile() takes a leading '~' for an absolute path
    // on systems other than Windows.
    context.dialogs.files.push_back (juce::File (folder.getFullPathName() + "/~Mine"));
    const auto saved = panel.saveThemeAs (true);
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->getFullPathName(), folder.getFullPathName() + "/~Mine.theme");
    EXPECT_TRUE (saved->existsAsFile());
    EXPECT_EQ (working.getNumberOfChildFiles (juce::File::findFiles), 0);
}

// A theme file whose name starts with '~' is a theme of the themes folder: it loads from the list
// and by the name the settings keep, instead of being looked for in the program's working folder.
TEST_F (ThemePages, AThemeWhoseNameStartsWithATildeLoadsByItsName)
{
    const auto working = context.getFolder().getChildFile ("working");
    ASSERT_TRUE (working.createDirectory());
    const lyrevale::test::ScopedWorkingFolder inWorking (working);

    theme->setColourByName ("Outline", juce::Colour (0xff102030));
    ASSERT_TRUE (theme->saveToFile (juce::File (AppTheme::getThemesFolder().getFullPathName() + "/~Night.theme")));
    // Overwrites the colour just saved, so that only a load that truly reads the file can bring
    // 0xff102030 back.
    theme->setColourByName ("Outline", juce::Colour (0xff000001));

    EXPECT_TRUE (theme->loadTheme ("~Night.theme")) << theme->getLastError();
    EXPECT_EQ (T::findCurrent (T::outline), juce::Colour (0xff102030));

    theme->setColourByName ("Outline", juce::Colour (0xff000001));
    // The list holds names without extension, whereas loadThemeAt() answers with the file name
    // including it.
    const auto index = theme->getThemeNames().indexOf ("~Night");
    ASSERT_GE (index, 0);
    EXPECT_EQ (theme->loadThemeAt (index), "~Night.theme") << theme->getLastError();
    EXPECT_EQ (T::findCurrent (T::outline), juce::Colour (0xff102030));
    EXPECT_TRUE (theme->loadThemeFile ("~Night")) << "the extension is added";
}

// The theme page finds the theme the settings name also when its name starts with '~': its row is
// selected, and Save proposes its file in the themes folder.
TEST_F (ThemePages, PageSelectsAndProposesAThemeWhoseNameStartsWithATilde)
{
    const auto night = juce::File (AppTheme::getThemesFolder().getFullPathName() + "/~Night.theme");
    ASSERT_TRUE (theme->saveToFile (night));
    // Stored before the page is built, since the page picks its row when it is constructed.
    context.getAppSettings()->appSettings.setProperty (IDs::ThemeFilename, "~Night.theme", nullptr);

    ThemeSettings page (*theme);
    const auto row = page.getModel().names.indexOf ("~Night");
    // Without this check, a missing theme would give -1 on both sides of the next comparison and
    // pass unnoticed.
    ASSERT_GE (row, 0);
    EXPECT_EQ (page.getList().getSelectedRow(), row);

    page.saveTheme(); // cancelled in the chooser
    const auto shown = context.dialogs.shownOfKind (Kind::saveChooser);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].location.getFullPathName(), night.getFullPathName());
}

TEST_F (ThemePages, EditorSaveThatCannotBeWrittenSaysSoAndKeepsTheEdits)
{
    AppThemeEditPanel panel (*theme);
    colourRow (panel, "Outline")->getEditor().getValue() = juce::Colour (0xff334455).toString();

    // A place below a file cannot be written.
    const auto blocker = AppTheme::getThemesFolder().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The notice is expected to name the completed path, ending in "Mine.theme", and not the path
    // that was chosen.
    context.dialogs.files.push_back (blocker.getChildFile ("Mine"));
    EXPECT_FALSE (panel.saveThemeAs (true).has_value());

    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Theme not saved");
    EXPECT_TRUE (notices[0].message.contains (blocker.getChildFile ("Mine.theme").getFullPathName()));
    // A failed save must leave the snapshot alone. Otherwise the panel would report nothing to
    // save and the edit could be lost.
    EXPECT_TRUE (panel.hasChanges()) << "the edits are not taken for saved";
    EXPECT_EQ (T::findCurrent (T::outline), juce::Colour (0xff334455));
    blocker.deleteFile();
}

TEST_F (ThemePages, PageSelectsLoadsAndRemembersTheThemeOnlyWhenApplied)
{
    auto& settings = *context.getAppSettings();
    theme->getAvailableThemes();
    const auto first = theme->getThemeNames()[0];
    // Naming the first theme in the list makes row 0 the expected selection.
    settings.appSettings.setProperty (IDs::ThemeFilename, first + ".theme", nullptr);

    ThemeSettings page (*theme);
    EXPECT_EQ (page.getList().getSelectedRow(), 0) << "the current theme's row";

    const auto lights = page.getModel().names.indexOf ("Lights");
    ASSERT_GE (lights, 0);
    page.getList().selectRow (lights);
    page.getLoadButton().triggerClick();
    // The click is handled as a posted message, so the load has not happened until the queue is
    // drained.
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    AppTheme reference (false);
    ASSERT_TRUE (reference.loadThemeFile ("Lights"));
    EXPECT_EQ (AppTheme::readLookAndFeelColours (juce::LookAndFeel::getDefaultLookAndFeel()),
               AppTheme::readThemeColours (reference.getTree()));
    // The choice is held by the page at this point. The settings keep the old name, so leaving the
    // dialog without Ok would change nothing there.
    EXPECT_EQ (page.getChosenThemeFile(), "Lights.theme");
    EXPECT_EQ (settings.appSettings[IDs::ThemeFilename].toString(), first + ".theme") << "not before Ok";

    page.applySettings (settings);
    EXPECT_EQ (settings.appSettings[IDs::ThemeFilename].toString(), "Lights.theme");
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::question).empty()) << "nothing edited, nothing asked";

    // A missing file selects nothing.
    settings.appSettings.setProperty (IDs::ThemeFilename, "Gone.theme", nullptr);
    ThemeSettings other (*theme);
    EXPECT_EQ (other.getList().getSelectedRow(), -1);

    // A fresh install names no theme: the default one is in use, and its row is the one selected.
    settings.appSettings.removeProperty (IDs::ThemeFilename, nullptr);
    ThemeSettings fresh (*theme);
    EXPECT_EQ (fresh.getList().getSelectedRow(), fresh.getModel().names.indexOf ("Prism"));
    // Rules out that the comparison above passed because both values were -1.
    EXPECT_GE (fresh.getList().getSelectedRow(), 0);
}

TEST_F (ThemePages, AnEditedThemeIsOfferedForSavingOnOkAndACancelledEditRevertsQuietly)
{
    auto& settings = *context.getAppSettings();
    ThemeSettings page (*theme);
    const auto before = T::findCurrent (T::playhead);

    editPlayhead (page, juce::Colour (0xffee2211), "Ok");
    EXPECT_TRUE (page.isThemeEdited());
    EXPECT_EQ (T::findCurrent (T::playhead), juce::Colour (0xffee2211)) << "Ok keeps the edit";
    // Makes sure the edit was a real change; a Prism that already had this colour would prove
    // nothing.
    EXPECT_NE (before, juce::Colour (0xffee2211));

    // A queued false stands for the second button of the question, and true for the first.
    context.dialogs.answers.push_back (false); // "Don't Save"
    page.applySettings (settings);
    const auto asked = context.dialogs.shownOfKind (Kind::question);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].title, "Save Theme");
    EXPECT_EQ (asked[0].message, "Your theme changes are currently in memory, do want to Save them?");
    EXPECT_EQ (asked[0].buttons, juce::StringArray ("Save", "Don't Save"));
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::saveChooser).empty());
    EXPECT_EQ (T::findCurrent (T::playhead), juce::Colour (0xffee2211)) << "kept in memory";

    editPlayhead (page, juce::Colour (0xff0000ff), "Cancel");
    // The earlier "Don't Save" settled the first edit, so cancelling the second leaves nothing to
    // offer. An edit that was never asked about stays pending, as a later test shows.
    EXPECT_FALSE (page.isThemeEdited());
    EXPECT_EQ (T::findCurrent (T::playhead), juce::Colour (0xffee2211)) << "back to the colour it opened with";
    // Clears the record, so that the question from the first applySettings() is not counted again.
    context.dialogs.reset();
    page.applySettings (settings);
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::question).empty());
}

TEST_F (ThemePages, SavingUnderANewNameMakesItTheStoredTheme)
{
    auto& settings = *context.getAppSettings();
    ThemeSettings page (*theme);
    editPlayhead (page, juce::Colour (0xff445566), "Ok");

    // One save has to do four things: write the completed file name, list the theme, end the
    // edited state, and become the name applySettings() stores.
    context.dialogs.files.push_back (AppTheme::getThemesFolder().getChildFile ("My Theme"));
    page.getSaveButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_TRUE (AppTheme::getThemesFolder().getChildFile ("My Theme.theme").existsAsFile());
    EXPECT_TRUE (page.getModel().names.contains ("My Theme"));
    EXPECT_FALSE (page.isThemeEdited()) << "saved";

    page.applySettings (settings);
    EXPECT_EQ (settings.appSettings[IDs::ThemeFilename].toString(), "My Theme.theme");
    // The save already took care of the edit, so Ok has no reason to ask.
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::question).empty());
}

TEST_F (ThemePages, SavingFromOksQuestionStoresTheNameReallyWrittenAndAFailedSaveChangesNothing)
{
    auto& settings = *context.getAppSettings();
    settings.appSettings.setProperty (IDs::ThemeFilename, "Prism.theme", nullptr);
    ThemeSettings page (*theme);

    // "Save" in Ok's question, under a new name: the new file is the theme stored.
    editPlayhead (page, juce::Colour (0xff123456), "Ok");
    // The replies are used in turn by one call: the answer says "Save", and the file then goes to
    // the chooser which that opens.
    context.dialogs.answers.push_back (true);
    context.dialogs.files.push_back (AppTheme::getThemesFolder().getChildFile ("Evening"));
    page.applySettings (settings);
    EXPECT_TRUE (AppTheme::getThemesFolder().getChildFile ("Evening.theme").existsAsFile());
    EXPECT_EQ (settings.appSettings[IDs::ThemeFilename].toString(), "Evening.theme");
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::notice).empty());

    // A place that cannot be written (below a file): the user is told, the theme stays edited and
    // the stored name stays that of a file that exists.
    editPlayhead (page, juce::Colour (0xff654321), "Ok");
    const auto blocker = AppTheme::getThemesFolder().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The first part left its question and chooser in the record. Starting afresh makes the single
    // notice below belong to this save.
    context.dialogs.reset();
    context.dialogs.answers.push_back (true);
    context.dialogs.files.push_back (blocker.getChildFile ("Night"));
    page.applySettings (settings);

    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Theme not saved");
    EXPECT_TRUE (notices[0].message.contains (blocker.getChildFile ("Night.theme").getFullPathName()));
    EXPECT_TRUE (page.isThemeEdited()) << "still unsaved";
    // The chosen file moves on only after a successful write, so it still names the one saved in
    // the first part.
    EXPECT_EQ (page.getChosenThemeFile(), "Evening.theme");
    EXPECT_EQ (settings.appSettings[IDs::ThemeFilename].toString(), "Evening.theme");
    EXPECT_EQ (T::findCurrent (T::playhead), juce::Colour (0xff654321)) << "the edit stays in memory";
    blocker.deleteFile();
}

TEST_F (ThemePages, ABrokenThemePickedIsRefusedWithItsReason)
{
    auto& settings = *context.getAppSettings();
    const auto broken = AppTheme::getThemesFolder().getChildFile ("Broken.theme");
    // The text breaks off inside an attribute, so it cannot be parsed as XML.
    ASSERT_TRUE (broken.replaceWithText ("<ColorTheme><COLOR name=\"Playhead\" color="));
    settings.appSettings.setProperty (IDs::ThemeFilename, "Prism.theme", nullptr);
    const auto before = T::findCurrent (T::playhead);

    ThemeSettings page (*theme);
    const auto row = page.getModel().names.indexOf ("Broken");
    ASSERT_GE (row, 0);
    page.getList().selectRow (row);
    page.getLoadButton().triggerClick();
    lyrevale::test::drainPostedMessages();

    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Theme not loaded");
    EXPECT_TRUE (notices[0].message.contains ("\"Broken\"")) << notices[0].message;
    // An empty choice means that nothing was picked in this page, and applySettings() then leaves
    // the stored name as it was.
    EXPECT_TRUE (page.getChosenThemeFile().isEmpty());
    EXPECT_EQ (T::findCurrent (T::playhead), before);

    page.applySettings (settings);
    EXPECT_EQ (settings.appSettings[IDs::ThemeFilename].toString(), "Prism.theme");
    broken.deleteFile();
}

TEST_F (ThemePages, AThemeSavedUnderANameWithoutItsExtensionAsksBeforeReplacingTheThemeOfThatName)
{
    // Both ways of saving a theme complete the name typed in the chooser with ".theme"; the chooser
    // only asked about the name typed.
    ThemeSettings page (*theme);
    AppThemeEditPanel panel (*theme);
    // Both lambdas report success as a bool, so one loop can put the same three cases to each.
    // They hold references to the page and the panel, which are declared earlier and so outlive
    // them.
    const std::vector<std::pair<const char*, std::function<bool()>>> saves {
        { "theme page", [&page] { return page.saveTheme(); } },
        { "theme editor", [&panel] { return panel.saveThemeAs (false).has_value(); } },
    };

    const auto existing = AppTheme::getThemesFolder().getChildFile ("Kept.theme");
    for (const auto& [name, save] : saves)
    {
        SCOPED_TRACE (name);
        // Each round starts from this known text, because the round before has replaced the file
        // with a full theme.
        ASSERT_TRUE (existing.replaceWithText ("<ColorTheme/>"));

        context.dialogs.reset();
        // Taking the extension off turns "Kept.theme" into "Kept", a name that matches no file
        // until it is completed.
        context.dialogs.files.push_back (existing.withFileExtension ({}));
        context.dialogs.answers.push_back (false); // "Cancel"
        EXPECT_FALSE (save());
        auto asked = context.dialogs.shownOfKind (Kind::question);
        ASSERT_EQ (asked.size(), 1u);
        EXPECT_EQ (asked[0].title, "File already exists");
        EXPECT_TRUE (asked[0].message.contains (existing.getFullPathName())) << asked[0].message;
        EXPECT_EQ (asked[0].buttons, juce::StringArray ("Overwrite", "Cancel"));
        EXPECT_EQ (existing.loadFileAsString(), "<ColorTheme/>") << "the theme of that name stays";

        context.dialogs.reset();
        context.dialogs.files.push_back (existing.withFileExtension ({}));
        context.dialogs.answers.push_back (true); // "Overwrite"
        EXPECT_TRUE (save());
        // The placeholder text is gone, so the save wrote the file and did not merely report
        // success.
        EXPECT_NE (existing.loadFileAsString(), "<ColorTheme/>");

        // A name chosen with its extension was asked about by the chooser itself.
        context.dialogs.reset();
        context.dialogs.files.push_back (existing);
        // No answer is queued, because a second question about the same file is not expected.
        EXPECT_TRUE (save());
        EXPECT_TRUE (context.dialogs.shownOfKind (Kind::question).empty());
    }
    existing.deleteFile();
}

TEST_F (ThemePages, AThemeSavedOutsideTheThemesFolderIsTheOneTheNextStartLoads)
{
    auto& settings = *context.getAppSettings();
    ThemeSettings page (*theme);
    editPlayhead (page, juce::Colour (0xff2468ac), "Ok");

    // The themes folder holds a theme of the same name: the next start must not take that one.
    const auto inFolder = AppTheme::getThemesFolder().getChildFile ("Away.theme");
    AppTheme other (false);
    // The decoy gets a Playhead of its own, 0xff010203, so the colour loaded at the end tells
    // which of the two files was read.
    other.setColourByName ("Playhead", juce::Colour (0xff010203));
    ASSERT_TRUE (other.saveToFile (inFolder));

    // The random part of the name keeps runs apart, so leftovers of one cannot affect another.
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("lyrevale-themes-" + juce::Uuid().toString());
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto outside = elsewhere.getChildFile ("Away.theme");
    context.dialogs.files.push_back (outside);
    ASSERT_TRUE (page.saveTheme());
    page.applySettings (settings);
    const auto stored = settings.appSettings[IDs::ThemeFilename].toString();
    // The full path is stored, since the bare "Away.theme" would lead to the decoy in the themes
    // folder.
    EXPECT_EQ (stored, outside.getFullPathName());

    AppTheme nextStart (false);
    EXPECT_TRUE (nextStart.loadTheme (stored)) << nextStart.getLastError();
    juce::Colour playhead;
    ASSERT_TRUE (nextStart.getColourByName ("Playhead", playhead));
    EXPECT_EQ (playhead, juce::Colour (0xff2468ac));

    ThemeSettings reopened (*theme);
    // Selecting by file name alone would mark the decoy's row; the two files share a name but not
    // a path.
    EXPECT_EQ (reopened.getList().getSelectedRow(), -1) << "the folder's theme of that name is not the current one";

    elsewhere.deleteRecursively();
    inFolder.deleteFile();
}

TEST_F (ThemePages, TheListSelectsTheThemeInForceAfterASaveAndARefusedLoad)
{
    auto& settings = *context.getAppSettings();
    settings.appSettings.setProperty (IDs::ThemeFilename, "Prism.theme", nullptr);
    const auto broken = AppTheme::getThemesFolder().getChildFile ("Broken.theme");
    ASSERT_TRUE (broken.replaceWithText ("<ColorTheme><COLOR name=\"Playhead\" color="));

    ThemeSettings page (*theme);
    // Looks the name up afresh on each call, because a save can change both the list and the
    // selected row.
    const auto selectedName = [&page]
    {
        const auto row = page.getList().getSelectedRow();
        return row >= 0 ? page.getModel().names[row] : juce::String ("(none)");
    };
    EXPECT_EQ (selectedName(), "Prism");

    // Saved under a name that comes first in the list: the rows below it move down by one.
    context.dialogs.files.push_back (AppTheme::getThemesFolder().getChildFile ("Aaa First.theme"));
    // If the page kept the old row number, the selection would now rest on whichever theme slid
    // into that row.
    ASSERT_TRUE (page.saveTheme());
    EXPECT_EQ (selectedName(), "Aaa First") << "the saved theme is the one in force";
    // The page was never laid out by a dialog, and without a size there would be nothing to draw.
    page.setSize (400, 400);
    for (const auto* look : { "Prism", "Lights" })
    {
        // This load bypasses the page, so it changes the colours drawn but not which theme the
        // page regards as current.
        ASSERT_TRUE (theme->loadThemeFile (look));
        EXPECT_TRUE (
            lyrevale::test::saveSnapshot (page, "ThemePageAfterASave-" + juce::String (look) + ".png").existsAsFile());
    }

    // A theme that cannot be loaded: the one in force stays, and so does its row.
    page.getList().selectRow (page.getModel().names.indexOf ("Broken"));
    page.getLoadButton().triggerClick();
    lyrevale::test::drainPostedMessages();
    ASSERT_EQ (context.dialogs.shownOfKind (Kind::notice).size(), 1u);
    // The click selected the broken theme's row, so the page has to put the selection back after
    // the refusal.
    EXPECT_EQ (selectedName(), "Aaa First");

    // Saved outside the themes folder: no row of the list is in force.
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("lyrevale-themes-" + juce::Uuid().toString());
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    context.dialogs.files.push_back (elsewhere.getChildFile ("Away.theme"));
    ASSERT_TRUE (page.saveTheme());
    // The list covers the themes folder only, so a theme kept elsewhere is shown by having no row
    // selected.
    EXPECT_EQ (selectedName(), "(none)");

    elsewhere.deleteRecursively();
    broken.deleteFile();
    AppTheme::getThemesFolder().getChildFile ("Aaa First.theme").deleteFile();
}

TEST_F (ThemePages, EditsKeptWithOkAreStillOfferedForSavingAfterALaterEditIsCancelled)
{
    auto& settings = *context.getAppSettings();
    ThemeSettings page (*theme);

    editPlayhead (page, juce::Colour (0xff13579b), "Ok");
    // Each editor takes its own snapshot on opening, so Cancel goes back to 0xff13579b from the
    // first edit and not to Prism's colour.
    editPlayhead (page, juce::Colour (0xff2468ac), "Cancel");
    EXPECT_EQ (T::findCurrent (T::playhead), juce::Colour (0xff13579b)) << "the edit kept with Ok is in force";
    EXPECT_TRUE (page.isThemeEdited()) << "and not saved yet";

    const auto saved = AppTheme::getThemesFolder().getChildFile ("Kept Edit.theme");
    context.dialogs.answers.push_back (true); // "Save"
    // The name carries its extension and the file is new, so the question about saving is the only
    // one recorded.
    context.dialogs.files.push_back (saved);
    page.applySettings (settings);
    ASSERT_EQ (context.dialogs.shownOfKind (Kind::question).size(), 1u);
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::question)[0].title, "Save Theme");

    AppTheme reread (false);
    ASSERT_TRUE (reread.loadThemeFile (saved.getFullPathName())) << reread.getLastError();
    juce::Colour playhead;
    ASSERT_TRUE (reread.getColourByName ("Playhead", playhead));
    EXPECT_EQ (playhead, juce::Colour (0xff13579b));
    saved.deleteFile();
}

TEST_F (ThemePages, ALoadedThemeIsNotOfferedForSavingAsTheEditsItReplaced)
{
    auto& settings = *context.getAppSettings();
    ThemeSettings page (*theme);
    editPlayhead (page, juce::Colour (0xff13579b), "Ok");
    // Confirms that an unsaved edit is pending, without which the check after the load would prove
    // nothing.
    ASSERT_TRUE (page.isThemeEdited());

    page.getList().selectRow (page.getModel().names.indexOf ("Lights"));
    page.getLoadButton().triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (page.getChosenThemeFile(), "Lights.theme");
    EXPECT_FALSE (page.isThemeEdited()) << "the theme in memory is the file's";

    const auto lights = AppTheme::getThemesFolder().getChildFile ("Lights.theme");
    // Compared again after Ok, to show that applying the settings did not write into the loaded
    // theme's file.
    const auto before = lights.loadFileAsString();
    page.applySettings (settings);
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::question).empty()) << "nothing to save";
    EXPECT_EQ (lights.loadFileAsString(), before);
    EXPECT_EQ (settings.appSettings[IDs::ThemeFilename].toString(), "Lights.theme");
}

TEST_F (ThemePages, AStoredThemeThatCannotBeLoadedIsNotShownAsTheCurrentOne)
{
    // At start-up such a theme gives way to the built-in one: its row is not the theme in force.
    auto& settings = *context.getAppSettings();
    const auto broken = AppTheme::getThemesFolder().getChildFile ("Broken.theme");
    ASSERT_TRUE (broken.replaceWithText ("<ColorTheme><COLOR name=\"Playhead\" color="));
    settings.appSettings.setProperty (IDs::ThemeFilename, "Broken.theme", nullptr);
    AppTheme startUp (false);
    // Establishes that the stored theme really is refused before the page is asked about it.
    ASSERT_FALSE (startUp.loadTheme ("Broken.theme"));

    ThemeSettings page (*theme);
    // The file is listed even though it cannot be loaded, so the -1 below does not come from a
    // missing row.
    ASSERT_GE (page.getModel().names.indexOf ("Broken"), 0);
    EXPECT_EQ (page.getList().getSelectedRow(), -1);
    broken.deleteFile();
}
