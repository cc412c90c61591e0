/*
 * Reads a colour theme into a checked XML element and copies the values a theme knows into an
 * existing theme tree. The file reader checks existence and size, then hands the text to the text
 * parser, which screens the content, parses it and checks the root tag, in that order. Both clear
 * the caller's element first, so it is set only together with an ok result. Merging is a separate
 * step, left to the caller.
 */
#include "ui/lookandfeel/ThemeFile.h"

#include "document/Identifiers.h"
#include "document/SafeXml.h"

juce::Result ThemeFile::parse (const juce::String& text, const juce::String& sourceName,
                               std::unique_ptr<juce::XmlElement>& element)
{
    element.reset();
    const auto refused = [&sourceName] (const juce::String& reason)
    { return juce::Result::fail ("The theme \"" + sourceName + "\" cannot be used: " + reason); };

    if (!SafeXml::isAcceptable (text))
        return refused ("it holds content that a theme file may not hold (a declaration, deep nesting or "
                        "bytes that are not text).");

    auto parsed = SafeXml::parse (text);
    if (parsed == nullptr)
        return refused ("it is not well-formed XML; it may be truncated or damaged.");

    if (!isThemeElement (*parsed))
        return refused ("it is not a colour theme (its root element is \"" + parsed->getTagName() +
                        "\", not \"ColorTheme\").");

    element = std::move (parsed);
    return juce::Result::ok();
}

juce::Result ThemeFile::read (const juce::File& file, std::unique_ptr<juce::XmlElement>& element)
{
    element.reset();
    const auto name = file.getFileName();

    if (!file.existsAsFile())
        return juce::Result::fail ("The theme \"" + name + "\" cannot be used: the file does not exist.");

    // Checked before loading, so an oversized file is refused without being read; one of exactly
    // 262144 bytes still passes here.
    if (file.getSize() > maxFileBytes)
        return juce::Result::fail ("The theme \"" + name + "\" cannot be used: at " +
                                   juce::File::descriptionOfSizeInBytes (file.getSize()) +
                                   " it is far larger than a theme file.");

    const auto text = SafeXml::loadAcceptableText (file, maxFileBytes);
    if (!text.has_value())
    {
        // An empty result carries no reason. This second, plain read only tells an unreadable file
        // from refused content; its bytes are not used.
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData (bytes))
            return juce::Result::fail ("The theme \"" + name + "\" cannot be used: the file cannot be read.");

        return juce::Result::fail ("The theme \"" + name + "\" cannot be used: it holds content that a theme "
                                   "file may not hold (a declaration, deep nesting or bytes that are not text).");
    }

    return parse (*text, name, element);
}

bool ThemeFile::isThemeElement (const juce::XmlElement& element)
{
    return element.getTagName().equalsIgnoreCase (themeType.toString());
}

void ThemeFile::mergeInto (juce::ValueTree& theme, const juce::XmlElement& element)
{
    const auto fontName = IDs::UiFontName.toString();
    // A missing attribute removes the property, so no value of a previously merged theme stays
    // behind.
    if (element.hasAttribute (fontName))
        theme.setProperty (IDs::UiFontName, element.getStringAttribute (fontName), nullptr);
    else
        theme.removeProperty (IDs::UiFontName, nullptr);

    const auto schemeName = IDs::MarkerColorSchemeName.toString();
    if (element.hasAttribute (schemeName))
        theme.setProperty (IDs::MarkerColorSchemeName, element.getIntAttribute (schemeName), nullptr);
    else
        theme.removeProperty (IDs::MarkerColorSchemeName, nullptr);

    const auto nameAttribute = IDs::name.toString();
    const auto colourAttribute = IDs::color.toString();

    // Walks the tree's colours, not the element's, so merging never adds a colour child.
    for (int i = theme.getNumChildren(); --i >= 0;)
    {
        auto child = theme.getChild (i);
        const auto name = child[IDs::name].toString();

        for (auto* source : element.getChildIterator())
        {
            if (source->getStringAttribute (nameAttribute) != name)
                continue;

            if (source->hasAttribute (colourAttribute))
                child.setProperty (IDs::color, source->getStringAttribute (colourAttribute), nullptr);
            // Ends the search even when the match has no colour: if the first of two elements with
            // this name lacks one, the second is not consulted.
            break;
        }
    }
}
