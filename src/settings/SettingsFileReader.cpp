#include "settings/SettingsFileReader.h"

#include "document/SafeXml.h"

bool SettingsFileReader::isReadable (const juce::File& file)
{
    if (!file.exists())
        return true;

    const auto text = SafeXml::loadAcceptableText (file, maxFileBytes);
    return text.has_value() && text->trimStart().startsWithChar ('<');
}

std::unique_ptr<juce::XmlElement> SettingsFileReader::getXml (const juce::PropertiesFile& file,
                                                              const juce::String& key)
{
    return SafeXml::parse (file.getValue (key));
}
