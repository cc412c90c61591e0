#pragma once

#include "ui/lookandfeel/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The current colour theme: 26 named colours in a "ColorTheme" tree, read from and written to
    ".theme" files in the folder "themes" beside the settings file, and applied by handing the colours
    to the application look-and-feel and telling every window that the look-and-feel changed.

    The application has one theme that listens to its own tree, so that any edit of a colour applies
    at once; short-lived themes that only convert a file do not listen. Loading a file collapses its
    many property changes into one application. A file that cannot be loaded changes nothing and
    leaves the reason in getLastError(). Message thread only.
*/
class AppTheme : private juce::ValueTree::Listener
{
public:
    using ColourArray = std::array<juce::Colour, ThemeColours::numColours>;

    /** Builds the tree with the colours the default look-and-feel holds now (the built-in colours for
        ids it does not hold), "UiFontName" the text form of Roboto at 13 and "MarkerColorSchemeName" 1.
        Nothing is applied.
    */
    explicit AppTheme (bool listenToTree);
    ~AppTheme() override;

    juce::ValueTree& getTree() noexcept { return tree; }

    /** The "name" of every "COLOR" child, in child order. */
    juce::StringArray getColourNames() const;

    /** A value bound to the "color" of the child of that name; a child is appended first when none has
        the name. Writing the value applies the theme.
    */
    juce::Value getColourValue (const juce::String& name);

    /** False when no child has that name; otherwise the child's colour. */
    bool getColourByName (const juce::String& name, juce::Colour& colour) const;
    void setColourByName (const juce::String& name, juce::Colour colour);

    /** The font described by "UiFontName", or getDefaultUiFont when that is empty. */
    juce::Font getUiFont() const;
    static juce::Font getDefaultUiFont();
    juce::Value getUiFontValue();

    //==============================================================================
    /** Loads the theme file of that name from the themes folder (the extension is forced to ".theme";
        an absolute path is used as it is). False, changing nothing, when it cannot be loaded.
    */
    bool loadThemeFile (const juce::String& name);

    /** Loads the index-th file of the listed themes; its file name with extension, or an empty text
        when the index is outside the list or the file could not be loaded.
    */
    juce::String loadThemeAt (int index);

    /** Loads a theme from UTF-8 XML text in memory. */
    bool loadFromXmlText (const void* data, int size);

    /** Merges a "ColorTheme" element into the tree and applies it once; false for another element. */
    bool loadFromXml (const juce::XmlElement& element);

    /** The theme that an empty "ThemeFilename" setting names. */
    static constexpr const char* defaultThemeFilename = "Prism.theme";

    /** The start-up loading: lists the themes folder and loads the named file ("Prism.theme" when the
        name is empty); when that fails, logs why and loads the embedded fallback theme. True when the
        named file was loaded.
    */
    bool loadTheme (const juce::String& themeFilename);

    /** Why the last load failed (empty after a successful one). */
    const juce::String& getLastError() const noexcept { return lastError; }

    /** Writes the tree as a ".theme" file through a temporary file; true when written. */
    bool saveToFile (const juce::File& file) const;

    /** The tree in the file form that saveToFile writes. */
    juce::String toFileText() const;

    //==============================================================================
    /** Re-reads the themes folder's "*.theme" files (sorted by name) into the cached list, creating and
        filling the folder first when it is missing.
    */
    void getAvailableThemes();
    const juce::Array<juce::File>& getThemeFiles() const noexcept { return themeFiles; }

    /** The cached list's file names without extension. */
    juce::StringArray getThemeNames() const;

    //==============================================================================
    /** Hands the tree's colours to the default look-and-feel and tells every window that it changed. */
    void applyColours();

    /** Writes the colours (indexed by id - 0x2340000) into the children in canonical order, creating
        missing children.
    */
    void setColours (const ColourArray& colours);

    //==============================================================================
    /** "themes" beside the application's settings file, created and filled with the built-in themes
        when it is missing.
    */
    static juce::File getThemesFolder();

    /** The file a theme's name or path stands for: a bare file name is one of the themes folder, taken
        as it is (a leading '~' is part of it); anything else is a path from that folder.
    */
    static juce::File getThemeFile (const juce::String& nameOrPath);

    /** Extracts the built-in themes into the folder (see extractDefaultThemes). */
    static void installDefaultThemes (const juce::File& folder);

    /** Creates the folder when missing, then writes the 14 built-in theme files into the folder
        "themes" beside it (the folder itself, as it is always called), replacing files of those
        names; other files stay. A file that cannot be written is skipped.
    */
    static void extractDefaultThemes (const juce::File& folder);

    /** Saves the theme text under `name` + ".theme" in the themes folder unless such a file exists. */
    static void createThemeFileIfMissing (const juce::String& xmlText, const juce::String& name);

    /** The 26 theme colours a look-and-feel holds now (built-in ones for ids it does not hold). */
    static ColourArray readLookAndFeelColours (const juce::LookAndFeel& lookAndFeel);

    /** The 26 colours of a theme tree; transparent black where the tree lacks a colour. */
    static ColourArray readThemeColours (const juce::ValueTree& theme);

    /** The embedded fallback theme: "Prism" with "Audio Waveform" FF5FB7FF. */
    static juce::String getFallbackThemeText();

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { applyColours(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { applyColours(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { applyColours(); }
    void valueTreeParentChanged (juce::ValueTree&) override { applyColours(); }
    void valueTreeRedirected (juce::ValueTree&) override { applyColours(); }

    juce::ValueTree findOrAddColour (const juce::String& name);
    bool loadFile (const juce::File& file);

    juce::ValueTree tree;
    bool isLoading = false;
    bool listening = false;
    juce::Array<juce::File> themeFiles;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppTheme)
};
