/*
 * Holds a colour theme as a value tree, with a font property and one named child per colour, and
 * passes its colours to the default look-and-feel. A name, file or text is parsed to XML, merged
 * into the tree and then applied in one go, while a load that fails before the merge leaves the
 * tree alone and puts the reason in lastError. Later edits to the tree are applied through the
 * listener, if the instance listens. The list of theme files is a snapshot, so getAvailableThemes
 * has to run before names or indices are used.
 */
#include "ui/lookandfeel/AppTheme.h"

#include "analysis/sections/files/FileReplacement.h"
#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/SongFolderRules.h"
#include "settings/AppSettings.h"
#include "settings/SettingsFolders.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeFile.h"

#include <BinaryData.h>

namespace detail
{
// The ids follow one another from surface0, so the difference is the position in a ColourArray,
// matching the surface0 + i loops below.
size_t themeIndex (ThemeColours::Id id)
{
    return (size_t) (id - ThemeColours::surface0);
}

// Works without a running application context too, by falling back to the default settings file.
juce::File applicationSettingsFile()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    return settings != nullptr ? settings->getSettingsFile() : AppSettings::getDefaultSettingsFile();
}
} // namespace detail

AppTheme::AppTheme (bool listenToTree)
    : tree (ThemeFile::themeType)
{
    tree.setProperty (IDs::UiFontName, getDefaultUiFont().toString(), nullptr);
    tree.setProperty (IDs::MarkerColorSchemeName, 1, nullptr);
    // Starts from the colours now in use, so the tree has an entry for each theme colour before
    // any file is merged into it.
    setColours (readLookAndFeelColours (juce::LookAndFeel::getDefaultLookAndFeel()));

    // Last, so that building the tree applies nothing.
    if (listenToTree)
    {
        tree.addListener (this);
        listening = true;
    }
}

AppTheme::~AppTheme()
{
    if (listening)
        tree.removeListener (this);
}

//==============================================================================
juce::StringArray AppTheme::getColourNames() const
{
    juce::StringArray names;
    for (const auto& child : tree)
        if (child.hasType (ThemeFile::colourType))
            names.add (child[IDs::name].toString());
    return names;
}

// The result is always a valid child, so callers can set properties on it directly. If a name
// occurs twice, the first child is used.
juce::ValueTree AppTheme::findOrAddColour (const juce::String& name)
{
    auto child = tree.getChildWithProperty (IDs::name, name);
    if (!child.isValid())
    {
        child = juce::ValueTree (ThemeFile::colourType);
        child.setProperty (IDs::name, name, nullptr);
        tree.appendChild (child, nullptr);
    }
    return child;
}

juce::Value AppTheme::getColourValue (const juce::String& name)
{
    // The value is tied to the tree: writing to it changes the theme, and a listening instance
    // applies it. Asking for an unknown name adds that colour as a side effect.
    return findOrAddColour (name).getPropertyAsValue (IDs::color, nullptr, false);
}

// Leaves colour untouched when the name is unknown, so a caller can preset a default.
bool AppTheme::getColourByName (const juce::String& name, juce::Colour& colour) const
{
    const auto child = tree.getChildWithProperty (IDs::name, name);
    if (!child.isValid())
        return false;

    colour = juce::Colour::fromString (child[IDs::color].toString());
    return true;
}

void AppTheme::setColourByName (const juce::String& name, juce::Colour colour)
{
    findOrAddColour (name).setProperty (IDs::color, colour.toString(), nullptr);
}

juce::Font AppTheme::getUiFont() const
{
    const auto text = tree[IDs::UiFontName].toString();
    return text.isEmpty() ? getDefaultUiFont() : juce::Font::fromString (text);
}

juce::Font AppTheme::getDefaultUiFont()
{
    return juce::Font ("Roboto", juce::Font::getDefaultStyle(), 13.0f);
}

juce::Value AppTheme::getUiFontValue()
{
    return tree.getPropertyAsValue (IDs::UiFontName, nullptr);
}

//==============================================================================
bool AppTheme::loadFromXml (const juce::XmlElement& element)
{
    // Checked before the merge, so a wrong document cannot change the current theme.
    if (!ThemeFile::isThemeElement (element))
    {
        lastError = "The theme cannot be used: its root element is \"" + element.getTagName() +
                    "\", not \"ColorTheme\".";
        return false;
    }

    // A merge can change many properties, and each would otherwise make the listener update every
    // window. The flag holds that back, and applyColours runs once afterwards.
    isLoading = true;
    ThemeFile::mergeInto (tree, element);
    isLoading = false;

    lastError.clear();
    applyColours();
    return true;
}

bool AppTheme::loadFromXmlText (const void* data, int size)
{
    if (data == nullptr || size <= 0)
    {
        lastError = "The theme cannot be used: it is empty.";
        return false;
    }

    std::unique_ptr<juce::XmlElement> element;
    // The size is passed along, so the data needs no terminating zero.
    const auto result =
        ThemeFile::parse (juce::String::createStringFromData (data, size), "(theme text)", element);
    if (result.failed())
    {
        lastError = result.getErrorMessage();
        return false;
    }
    return loadFromXml (*element);
}

bool AppTheme::loadFile (const juce::File& file)
{
    std::unique_ptr<juce::XmlElement> element;
    const auto result = ThemeFile::read (file, element);
    if (result.failed())
    {
        lastError = result.getErrorMessage();
        return false;
    }
    return loadFromXml (*element);
}

bool AppTheme::loadThemeFile (const juce::String& name)
{
    if (name.trim().isEmpty())
    {
        lastError = "No theme file was named.";
        return false;
    }

    return loadFile (SongFolderRules::withFileExtensionByName (getThemeFile (name), ".theme"));
}

juce::File AppTheme::getThemeFile (const juce::String& nameOrPath)
{
    // A bare file name is a file of the themes folder, taken as it is ("~Night" included); anything
    // else is a path.
    const auto folder = getThemesFolder();
    return SongFolderRules::isPlainFileName (nameOrPath) ? SongFolderRules::getChildByName (folder, nameOrPath)
                                                         : folder.getChildFile (nameOrPath);
}

// The index refers to the sorted snapshot in themeFiles. An empty result covers both an index out
// of range and a file that failed to load.
juce::String AppTheme::loadThemeAt (int index)
{
    if (!juce::isPositiveAndBelow (index, themeFiles.size()))
        return {};

    const auto name = themeFiles[index].getFileName();
    return loadThemeFile (name) ? name : juce::String();
}

// False does not mean that nothing was loaded: the built-in theme has been tried in place of the
// requested one, and lastError says why.
bool AppTheme::loadTheme (const juce::String& themeFilename)
{
    // Refreshes the list even if the load then fails, so names and indices match the folder.
    getAvailableThemes();
    const auto name = themeFilename.isEmpty() ? juce::String (defaultThemeFilename) : themeFilename;
    if (loadThemeFile (name))
        return true;

    // Kept aside because loading the fallback successfully clears lastError; it is put back below
    // for the caller.
    const auto reason = lastError;
    juce::Logger::writeToLog (reason + " The built-in theme is used instead.");
    const auto fallback = getFallbackThemeText();
    loadFromXmlText (fallback.toRawUTF8(), (int) fallback.getNumBytesAsUTF8());
    lastError = reason;
    return false;
}

bool AppTheme::saveToFile (const juce::File& file) const
{
    // Written whole or not at all, so that a full disk never leaves a cut theme in place of the old one.
    if (auto xml = tree.createXml())
    {
        const auto text = xml->toString();
        // The byte count leaves out the terminating zero, so none ends up in the file.
        return replaceFileWithBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    return false;
}

juce::String AppTheme::toFileText() const
{
    auto xml = tree.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

//==============================================================================
void AppTheme::getAvailableThemes()
{
    const auto folder = getThemesFolder();
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.theme", juce::File::FollowSymlinks::yes);

    struct ByName
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            // Natural order puts "Theme 2" before "Theme 10". Sorting also gives the indices a
            // fixed meaning, as the folder search promises no order.
            return a.getFileName().compareNatural (b.getFileName());
        }
    } byName;
    files.sort (byName);

    if (files != themeFiles)
        themeFiles = files;
}

juce::StringArray AppTheme::getThemeNames() const
{
    juce::StringArray names;
    for (const auto& file : themeFiles)
        names.add (file.getFileNameWithoutExtension());
    return names;
}

//==============================================================================
void AppTheme::applyColours()
{
    const auto colours = readThemeColours (tree);
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();

    // The application's own look-and-feel takes the whole set in one call; any other gets the
    // colours one by one under the same ids.
    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&lookAndFeel))
    {
        appLookAndFeel->setThemeColours (colours.data());
    }
    else
    {
        for (int i = 0; i < ThemeColours::numColours; ++i)
            lookAndFeel.setColour (ThemeColours::surface0 + i, colours[(size_t) i]);
    }

    // Every window follows, the main window and its descendants first among them.
    auto& desktop = juce::Desktop::getInstance();
    // Counting down keeps the index usable if a window closes in response to the change, and the
    // null test covers an entry that has gone.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i))
            window->sendLookAndFeelChange();
}

void AppTheme::setColours (const ColourArray& colours)
{
    // Missing colours are added in canonical order, which fixes their order in the tree and in a
    // saved file.
    for (const auto id : ThemeColours::getCanonicalOrder())
        findOrAddColour (ThemeColours::getName (id))
            .setProperty (IDs::color, colours[detail::themeIndex (id)].toString(), nullptr);
}

//==============================================================================
juce::File AppTheme::getThemesFolder()
{
    const auto folder = SettingsFolders::getThemesFolder (detail::applicationSettingsFile());
    SettingsFolders::createDefaultThemesFolder (folder);
    return folder;
}

void AppTheme::installDefaultThemes (const juce::File& folder)
{
    extractDefaultThemes (folder);
}

void AppTheme::extractDefaultThemes (const juce::File& folder)
{
    if (!folder.isDirectory() && folder.createDirectory().failed())
        return;

    // The archive's entries carry the "themes/" prefix: they land in the folder's parent's "themes".
    SettingsFolders::extractDefaultThemeFiles (folder.getParentDirectory());
}

void AppTheme::createThemeFileIfMissing (const juce::String& xmlText, const juce::String& name)
{
    const auto file = getThemesFolder().getChildFile (name + ".theme");
    // An existing file is never overwritten, so a user's changes to it survive.
    if (file.exists())
        return;

    // The text is not copied as it stands: it is merged into a temporary theme and written in the
    // form saveToFile produces. Text that cannot be parsed creates no file.
    AppTheme converter (false);
    if (converter.loadFromXmlText (xmlText.toRawUTF8(), (int) xmlText.getNumBytesAsUTF8()))
        converter.saveToFile (file);
}

AppTheme::ColourArray AppTheme::readLookAndFeelColours (const juce::LookAndFeel& lookAndFeel)
{
    ColourArray colours;
    for (int i = 0; i < ThemeColours::numColours; ++i)
    {
        const int id = ThemeColours::surface0 + i;
        // findColour is not meant for ids that were never set, so those take the built-in colour
        // instead.
        colours[(size_t) i] =
            lookAndFeel.isColourSpecified (id) ? lookAndFeel.findColour (id) : ThemeColours::getBuiltInColour (id);
    }
    return colours;
}

AppTheme::ColourArray AppTheme::readThemeColours (const juce::ValueTree& theme)
{
    ColourArray colours;
    // A colour missing from the theme stays transparent black, so callers get a defined value in
    // every slot.
    colours.fill (juce::Colours::transparentBlack);

    for (int i = 0; i < ThemeColours::numColours; ++i)
    {
        const auto child = theme.getChildWithProperty (IDs::name, ThemeColours::getName (ThemeColours::surface0 + i));
        if (child.isValid())
            colours[(size_t) i] = juce::Colour::fromString (child[IDs::color].toString());
    }
    return colours;
}

juce::String AppTheme::getFallbackThemeText()
{
    return juce::String::fromUTF8 (BinaryData::FallbackTheme_xml, BinaryData::FallbackTheme_xmlSize);
}

// Listeners on the root also hear changes in its children, so one registration covers every
// colour. A change of font name arrives here as well.
void AppTheme::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    if (!isLoading)
        applyColours();
}
