#pragma once

#include "ui/settings/ContentViewHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class AppTheme;

/** The theme colour editor: the theme's colours in canonical order, each with a colour field whose
    changes apply to the whole application at once. It keeps a snapshot of the theme taken when it
    opened (or last saved), so that its owner can revert to it, ask whether anything changed or save
    the edited theme under a new name. Message thread only.
*/
class AppThemeEditPanel : public juce::Component
{
public:
    explicit AppThemeEditPanel (AppTheme& theme);
    ~AppThemeEditPanel() override;

    /** Indices of the colours that a spacer row precedes (the groups of the standard theme). */
    static bool startsGroup (int colourIndex);

    /** Remembers the theme's font and every colour value as they are now. */
    void takeSnapshot();

    /** Writes the remembered font and colours back into the theme (which applies them at once);
        colours the theme gained since the snapshot are emptied.
    */
    void revertToSnapshot();

    /** True when the font or any colour differs from the snapshot. */
    bool hasChanges() const;

    /** Asks for a new ".theme" file in the themes folder (through the user dialogs) and saves the
        theme there; the saved state becomes the snapshot. Cancelled with `revertOnCancel`: reverts.
        The chosen file, or nothing when cancelled or when the file could not be written (the user is
        told, and the edits and the snapshot stay as they were).
    */
    std::optional<juce::File> saveThemeAs (bool revertOnCancel);

    /** Asks for the file to save a theme in, starting at `start`: the chosen file with the extension
        ".theme" in place of its own. The chooser asks before a file it returns is replaced; when the
        name was completed here and a file of the completed name exists, the user is asked as well.
        Nothing when the user cancels or does not want that file replaced.
    */
    static std::optional<juce::File> chooseThemeFileToSave (const juce::String& title, const juce::File& start);

    juce::PropertyPanel& getPropertyPanel() noexcept { return properties; }
    ContentViewHeader& getHeader() noexcept { return header; }

    void resized() override;

private:
    AppTheme& theme;
    ContentViewHeader header;
    juce::PropertyPanel properties;
    juce::Font savedFont;
    juce::Array<juce::var> savedColours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppThemeEditPanel)
};
