#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Reading ".theme" files, the user's colour themes: XML with a root "ColorTheme" (any letter case)
    holding "COLOR" elements of a "name" and a "color".

    Theme files come from users and other people, so a file is read through the program's XML screen
    (no declarations, bounded nesting, well-formed UTF-8) and a size cap, and every refusal says why.
    Merging takes only what a theme knows: the two root attributes and the colours whose names the
    theme already has. Nothing here needs a display.
*/
class ThemeFile
{
public:
    /** The theme tree's type and the type of its colour children. */
    static inline const juce::Identifier themeType { "ColorTheme" };
    static inline const juce::Identifier colourType { "COLOR" };

    /** Theme files are about 1.4 kB; anything beyond this is not one. */
    static constexpr juce::int64 maxFileBytes = 256 * 1024;

    /** The file's theme element, or a failed result that names the file and the reason. */
    static juce::Result read (const juce::File& file, std::unique_ptr<juce::XmlElement>& element);

    /** The same for theme text in memory (`sourceName` names it in the message). */
    static juce::Result parse (const juce::String& text, const juce::String& sourceName,
                               std::unique_ptr<juce::XmlElement>& element);

    /** True when the element's tag is "ColorTheme", ignoring letter case. */
    static bool isThemeElement (const juce::XmlElement& element);

    /** Copies a theme element into a theme tree, without undo: "UiFontName" and "MarkerColorSchemeName"
        are taken from the element or removed when it lacks them; each colour child of the tree takes
        the "color" of the first element with its "name" (children the element lacks, or whose element
        has no "color", keep theirs). Elements of other names are ignored.
    */
    static void mergeInto (juce::ValueTree& theme, const juce::XmlElement& element);
};
