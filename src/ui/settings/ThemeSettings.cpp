#include "ui/settings/ThemeSettings.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/lookandfeel/ThemeFile.h"
#include "ui/settings/AppThemeEditPanel.h"
#include "ui/settings/EditorColorSchemeWindowComponent.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

namespace theme_settings_detail
{
AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

juce::Component* findMainWindow()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getMainWindowComponent() : nullptr;
}
} // namespace theme_settings_detail

ThemeSettings::ThemeSettings (AppTheme& themeToUse)
    : theme (themeToUse)
{
    currentGroup.setName ("g");
    currentGroup.setText (TRANS ("Current Theme"));
    themesGroup.setName ("g");
    themesGroup.setText (TRANS ("Themes"));
    addAndMakeVisible (currentGroup);
    addAndMakeVisible (themesGroup);

    editButton.setButtonText (TRANS ("Edit..."));
    editButton.setTooltip (TRANS ("Edit the current theme"));
    saveButton.setButtonText (TRANS ("Save..."));
    saveButton.setTooltip (TRANS ("Save the current theme"));
    loadButton.setButtonText (TRANS ("Load"));
    loadButton.setTooltip (TRANS ("Load the selected theme"));
    editButton.onClick = [this] { editTheme(); };
    saveButton.onClick = [this] { saveTheme(); };
    loadButton.onClick = [this] { loadSelectedTheme(); };
    for (auto* button : { &editButton, &saveButton, &loadButton })
        addAndMakeVisible (*button);

    theme.getAvailableThemes();
    model.names = theme.getThemeNames();
    model.onDoubleClick = [this] (int) { loadSelectedTheme(); };
    list.setName ("lb");
    list.setModel (&model);
    addAndMakeVisible (list);

    selectThemeInForce();
    setSize (400, 400);
}

ThemeSettings::~ThemeSettings()
{
    list.setModel (nullptr);
    if (editorWindow != nullptr)
        delete editorWindow.getComponent();
}

juce::String ThemeSettings::getCurrentThemeFileName() const
{
    auto* settings = theme_settings_detail::findSettings();
    return settings != nullptr ? settings->appSettings[IDs::ThemeFilename].toString() : juce::String();
}

juce::String ThemeSettings::getThemeFileInForce() const
{
    if (chosenThemeFile.isNotEmpty())
        return chosenThemeFile;
    const auto stored = getCurrentThemeFileName();
    return stored.isNotEmpty() ? stored : juce::String (AppTheme::defaultThemeFilename);
}

void ThemeSettings::selectThemeInForce()
{
    // The row of the theme in force, when its file is one of the list; otherwise no row, so that the
    // list never shows another theme as the current one. A stored theme that cannot be loaded gave
    // way to the built-in one at start-up.
    const auto current = AppTheme::getThemeFile (getThemeFileInForce());
    std::unique_ptr<juce::XmlElement> readable;
    const auto row =
        current.getParentDirectory() == AppTheme::getThemesFolder() && ThemeFile::read (current, readable).wasOk()
            ? model.names.indexOf (current.getFileNameWithoutExtension())
            : -1;
    if (row < 0)
    {
        list.deselectAllRows();
        return;
    }
    list.selectRow (row);
    list.scrollToEnsureRowIsOnscreen (row);
}

void ThemeSettings::loadSelectedTheme()
{
    const auto row = list.getSelectedRow();
    if (row < 0)
        return;

    const auto loaded = theme.loadThemeAt (row);
    if (loaded.isNotEmpty())
    {
        // The loaded theme replaced the edits in memory: there is nothing of them left to offer for saving.
        chosenThemeFile = loaded;
        themeEdited = false;
    }
    else
    {
        getUserDialogs().showNotice (TRANS ("Theme not loaded"),
                                     TRANS ("The theme \"NAME\" could not be loaded; the current theme stays.")
                                             .replace ("NAME", model.names[row]) +
                                         "\n\n" + theme.getLastError(),
                                     TRANS ("OK"));
        selectThemeInForce();
    }

    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->sendLookAndFeelChange();
}

AppThemeEditPanel* ThemeSettings::getOpenEditor() const
{
    return editorPanel.getComponent();
}

void ThemeSettings::editTheme()
{
    if (editorWindow != nullptr)
        return;

    auto content = std::make_unique<EditorColorSchemeWindowComponent> (theme);
    editorPanel = &content->getPanel();
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (content), 10, ThemeColours::surface2, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Theme Editor");
    options.content.setOwned (body.release());
    options.componentToCentreAround = theme_settings_detail::findMainWindow();
    options.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;

    auto* window = options.create();
    window->setResizeLimits (200, 300, 600, 1000);
    editorWindow = window;
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [page = juce::WeakReference<ThemeSettings> (this)] (int result)
                                 {
                                     if (page != nullptr)
                                         page->editorClosed (result);
                                 }),
                             true);
}

void ThemeSettings::editorClosed (int result)
{
    // A cancelled editor goes back to the colours it opened with, which may hold the unsaved edits of
    // an earlier editor kept with "Ok": those are still to be offered for saving.
    if (result != 0)
        themeEdited = true;
    else if (editorPanel != nullptr)
        editorPanel->revertToSnapshot();
}

bool ThemeSettings::saveTheme()
{
    auto name = chosenThemeFile;
    if (name.isEmpty())
        name = getCurrentThemeFileName();

    const auto start = AppTheme::getThemeFile (name);
    const auto chosen =
        AppThemeEditPanel::chooseThemeFileToSave (TRANS ("Select a file in which to save this Theme..."), start);
    if (!chosen.has_value())
        return false;

    const auto file = *chosen;
    if (!theme.saveToFile (file))
    {
        // Nothing changes: the theme stays edited, and no name of a file that was not written is kept.
        getUserDialogs().showNotice (TRANS ("Theme not saved"),
                                     TRANS ("The theme could not be saved to:") + "\n" + file.getFullPathName(),
                                     TRANS ("OK"));
        return false;
    }

    theme.getAvailableThemes();
    model.names = theme.getThemeNames();
    list.updateContent();
    list.repaint();
    // A theme of the themes folder is named by its file name; one kept elsewhere by its whole path,
    // so that the next start loads that file and not a theme of the same name in the folder.
    chosenThemeFile =
        file.getParentDirectory() == AppTheme::getThemesFolder() ? file.getFileName() : file.getFullPathName();
    themeEdited = false;
    // The rows moved by the new name; the selection moves with the theme saved.
    selectThemeInForce();
    return true;
}

void ThemeSettings::applySettings (AppSettings& settings)
{
    // Saved first, so that the name stored is that of the file the theme was saved to.
    if (themeEdited)
    {
        if (getUserDialogs().askOkCancel (TRANS ("Save Theme"),
                                          TRANS ("Your theme changes are currently in memory, do want to Save them?"),
                                          TRANS ("Save"), TRANS ("Don't Save")))
            saveTheme();
        else
            themeEdited = false; // answered: the edits stay in memory only
    }

    if (chosenThemeFile.isNotEmpty())
        settings.appSettings.setProperty (IDs::ThemeFilename, chosenThemeFile, nullptr);
}

void ThemeSettings::resized()
{
    auto area = getLocalBounds().reduced (10);
    area.removeFromTop (std::min (20, area.getHeight()));

    // Each group's title takes its top 28 pixels; the buttons and the list start below it.
    auto current = area.removeFromTop (std::min (78, area.getHeight()));
    currentGroup.setBounds (current);
    auto inner = current.reduced (10, 0).withTrimmedBottom (10);
    inner.removeFromTop (std::min (28, inner.getHeight()));
    auto row = inner.removeFromTop (std::min (30, inner.getHeight()));
    const auto half = row.getWidth() / 2;
    editButton.setBounds (row.removeFromLeft (half).reduced (10, 0));
    saveButton.setBounds (row.reduced (10, 0));

    area.removeFromTop (std::min (20, area.getHeight()));
    themesGroup.setBounds (area);
    inner = area.reduced (10, 0).withTrimmedBottom (10);
    inner.removeFromTop (std::min (28, inner.getHeight()));
    auto bottom = inner.removeFromBottom (std::min (40, inner.getHeight()));
    list.setBounds (inner);
    bottom.removeFromTop (std::min (10, bottom.getHeight()));
    loadButton.setBounds (
        bottom.removeFromLeft (std::min (150, bottom.getWidth())).withHeight (std::min (30, bottom.getHeight())));
}
