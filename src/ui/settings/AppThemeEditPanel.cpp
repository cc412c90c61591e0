/*
 * Lists the theme's colours as rows that edit the live theme, and keeps a copy of its font and
 * colours to go back to. Construction builds the rows and takes the first snapshot; reverting and
 * the check for changes work on that copy, whose colours are matched to names by position, so the
 * order of the theme's names has to stay stable. Saving runs from the file chooser through the
 * theme's own writer to a fresh snapshot. The theme is held by reference and must outlive the
 * panel.
 */
#include "ui/settings/AppThemeEditPanel.h"

#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/settings/ColourPropertyComponent.h"
#include "ui/widgets/LabelPropertyComponent.h"

namespace app_theme_edit_panel_detail
{
// The new row has no owner until the property panel takes it over in addSection.
juce::PropertyComponent* makeSpacer()
{
    auto* spacer = new LabelPropertyComponent ("<empty>", 20, false, juce::Font (16.0f, juce::Font::bold),
                                               juce::Justification::centredLeft);
    spacer->setTooltip ({});
    return spacer;
}
} // namespace app_theme_edit_panel_detail

AppThemeEditPanel::AppThemeEditPanel (AppTheme& themeToEdit)
    : theme (themeToEdit)
    , header (TRANS ("Colors"))
{
    juce::Array<juce::PropertyComponent*> rows;
    const auto names = theme.getColourNames();
    for (int i = 0; i < names.size(); ++i)
    {
        if (startsGroup (i))
            rows.add (app_theme_edit_panel_detail::makeSpacer());
        rows.add (new ColourPropertyComponent (theme, names[i]));
    }
    rows.add (app_theme_edit_panel_detail::makeSpacer());

    properties.clear();
    properties.addSection ({}, rows, true, -1, 0);

    addAndMakeVisible (header);
    addAndMakeVisible (properties);
    takeSnapshot();
}

AppThemeEditPanel::~AppThemeEditPanel() = default;

// Index 4 puts a gap between the fourth and fifth colours, index 5 puts none. The numbers are
// positions in the theme's name list, so a colour inserted there shifts the groups.
bool AppThemeEditPanel::startsGroup (int colourIndex)
{
    static constexpr int groupStarts[] { 4, 7, 13, 16, 18, 20, 22 };
    return std::find (std::begin (groupStarts), std::end (groupStarts), colourIndex) != std::end (groupStarts);
}

void AppThemeEditPanel::takeSnapshot()
{
    savedFont = theme.getUiFont();
    savedColours.clearQuick();
    // The plain value is stored, not the juce::Value, which would follow later edits and leave
    // nothing to compare with.
    for (const auto& name : theme.getColourNames())
        savedColours.add (theme.getColourValue (name).getValue());
}

void AppThemeEditPanel::revertToSnapshot()
{
    theme.getUiFontValue() = savedFont.toString();
    const auto names = theme.getColourNames();
    for (int i = 0; i < names.size(); ++i)
        theme.getColourValue (names[i]) = i < savedColours.size() ? savedColours.getReference (i) : juce::var();
}

bool AppThemeEditPanel::hasChanges() const
{
    if (savedFont != theme.getUiFont())
        return true;

    const auto names = theme.getColourNames();
    for (int i = 0; i < names.size(); ++i)
    {
        // A colour past the end of the snapshot is compared with an empty value, the same one that
        // revertToSnapshot gives it.
        const auto saved = i < savedColours.size() ? savedColours[i] : juce::var();
        if (saved != theme.getColourValue (names[i]).getValue())
            return true;
    }
    return false;
}

std::optional<juce::File> AppThemeEditPanel::chooseThemeFileToSave (const juce::String& title, const juce::File& start)
{
    auto& dialogs = getUserDialogs();
    const auto chosen = dialogs.chooseFileToSave (title, start, "*.theme", true);
    if (!chosen.has_value())
        return std::nullopt;

    // The chooser has asked about the file it returned; a name completed here was not asked about.
    const auto file = SongFolderRules::withFileExtensionByName (*chosen, ".theme");
    // If the user enters "blue", the result is "blue.theme", a file the chooser never saw. A name
    // that already ends in ".theme" comes back unchanged and brings no second question.
    if (file != *chosen && file.exists())
    {
        // The token is replaced after translation, because the lookup needs the fixed text.
        const auto message = TRANS ("There's already a file called: FLNM").replace ("FLNM", file.getFullPathName()) +
                             "\n\n" + TRANS ("Are you sure you want to overwrite it?");
        if (!dialogs.askOkCancel (TRANS ("File already exists"), message, TRANS ("Overwrite"), TRANS ("Cancel")))
            return std::nullopt;
    }
    return file;
}

std::optional<juce::File> AppThemeEditPanel::saveThemeAs (bool revertOnCancel)
{
    const auto folder = AppTheme::getThemesFolder();
    const auto proposal = folder.getNonexistentChildFile ("theme", ".theme", true);
    const auto chosen = chooseThemeFileToSave (TRANS ("Select the file to save the theme to"), proposal);
    if (!chosen.has_value())
    {
        if (revertOnCancel)
            revertToSnapshot();
        return std::nullopt;
    }

    const auto file = *chosen;
    if (!theme.saveToFile (file))
    {
        // The edits stay as they are, unsaved, so that the user can try another place.
        getUserDialogs().showNotice (TRANS ("Theme not saved"),
                                     TRANS ("The theme could not be saved to:") + "\n" + file.getFullPathName(),
                                     TRANS ("OK"));
        return std::nullopt;
    }
    theme.getAvailableThemes();
    // Reached after a successful write only, so a later revert returns to the state that was
    // saved.
    takeSnapshot();
    return file;
}

void AppThemeEditPanel::resized()
{
    auto area = getLocalBounds();
    header.setBounds (area.removeFromTop (std::min (30, area.getHeight())));
    properties.setBounds (area);
}
