#include "settings/SettingsFileReader.h"

#include "document/SafeXml.h"

namespace settings_file_reader_detail
{
// True when some element holds both text (other than white space) and elements. The depth is
// bounded by the screen the text passed.
bool mixesTextAndElements (const juce::XmlElement& element)
{
    bool text = false, elements = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            text = text || child->getText().containsNonWhitespaceChars();
        }
        else
        {
            elements = true;
            if (mixesTextAndElements (*child))
                return true;
        }
    }
    return text && elements;
}
} // namespace settings_file_reader_detail

bool SettingsFileReader::isReadable (const juce::File& file)
{
    if (!file.exists())
        return true;

    const auto text = SafeXml::loadAcceptableText (file, maxFileBytes);
    if (!text.has_value() || !text->trimStart().startsWithChar ('<'))
        return false;

    // The framework's reader writes each entry's element out again on one line, and it writes a
    // null line break (a crash) for an element that follows text inside another. The settings file
    // holds no text in its elements, so a file that mixes them is refused.
    const auto xml = juce::parseXML (*text);
    return xml == nullptr || !settings_file_reader_detail::mixesTextAndElements (*xml);
}

juce::StringArray SettingsFileReader::removeRefusedEntries (juce::PropertiesFile& file)
{
    juce::StringArray refused;
    {
        const juce::ScopedLock lock (file.getLock());
        const auto& entries = file.getAllProperties();
        for (int i = 0; i < entries.size(); ++i)
        {
            // The framework's writer parses an entry's text again only when it begins with an element
            // (after white space); any other text is a plain value (a path, a name) whatever it holds.
            const auto& text = entries.getAllValues()[i];
            if (text.trimStart().startsWithChar ('<') && !SafeXml::isAcceptable (text))
                refused.add (entries.getAllKeys()[i]);
        }
    }

    for (const auto& key : refused)
        file.removeValue (key);
    return refused;
}

std::unique_ptr<juce::XmlElement> SettingsFileReader::getXml (const juce::PropertiesFile& file,
                                                              const juce::String& key)
{
    return SafeXml::parse (file.getValue (key));
}
