#pragma once

#include "ui/settings/SettingsPage.h"
#include "ui/settings/ThemesListBoxModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AppTheme;
class AppThemeEditPanel;

/** The "Themes" page of the settings dialog: the themes of the themes folder, loaded on request
    (the whole interface takes their colours at once), the theme editor for the current theme and
    saving the current theme to a file. The chosen theme's file name (its whole path when it was
    saved outside the themes folder) is stored as "ThemeFilename" only when the dialog's "Ok" applies
    the page; an edited, unsaved theme is offered for saving then.
    Message thread only.
*/
class ThemeSettings : public juce::Component, public SettingsPage
{
public:
    explicit ThemeSettings (AppTheme& theme);
    ~ThemeSettings() override;

    void applySettings (AppSettings& settings) override;

    /** Loads the selected row's theme (nothing without a selection); a theme that cannot be loaded
        is refused with a notice naming the reason, and the current one stays, its row selected again.
    */
    void loadSelectedTheme();

    /** Opens the theme editor on the current theme, modally; returns at once. */
    void editTheme();

    /** Asks for a file (through the user dialogs) and saves the current theme there; true when it
        was written. A failed save says so and changes nothing (the theme stays edited).
    */
    bool saveTheme();

    const juce::String& getChosenThemeFile() const noexcept { return chosenThemeFile; }
    bool isThemeEdited() const noexcept { return themeEdited; }
    juce::ListBox& getList() noexcept { return list; }
    const ThemesListBoxModel& getModel() const noexcept { return model; }
    juce::TextButton& getEditButton() noexcept { return editButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }

    /** The editor panel while the theme editor is open. */
    AppThemeEditPanel* getOpenEditor() const;

    void resized() override;

private:
    void editorClosed (int result);
    juce::String getCurrentThemeFileName() const;

    /** The file name of the theme in force: the one loaded or saved here, else the stored one. */
    juce::String getThemeFileInForce() const;
    void selectThemeInForce();

    AppTheme& theme;
    juce::String chosenThemeFile;
    bool themeEdited = false;
    juce::GroupComponent currentGroup, themesGroup;
    juce::TextButton editButton, saveButton, loadButton;
    ThemesListBoxModel model;
    juce::ListBox list;
    juce::Component::SafePointer<juce::DialogWindow> editorWindow;
    juce::Component::SafePointer<AppThemeEditPanel> editorPanel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ThemeSettings)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemeSettings)
};
