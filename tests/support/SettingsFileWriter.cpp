/*
 * Writes and reads settings files through juce::PropertiesFile with the application's own default
 * options, so that tests share the program's storage format.
 */
#include "support/SettingsFileWriter.h"

#include "settings/AppSettings.h"

namespace lyrevale::test
{
juce::File settingsFileIn (const juce::File& root)
{
    return root.getChildFile ("Verdanta/Lyrevale Pro/Lyrevale.settings.xml");
}

bool writeSettingsFile (const juce::File& file, std::initializer_list<std::pair<const char*, juce::String>> entries)
{
    file.getParentDirectory().createDirectory();
    // PropertiesFile loads a file that already exists, so without this old entries would survive
    // beside the new ones.
    file.deleteFile();

    juce::PropertiesFile properties (file, AppSettings::getDefaultOptions());
    for (const auto& [key, value] : entries)
    {
        if (value.trimStart().startsWithChar ('<'))
        {
            const auto xml = juce::parseXML (value);
            jassert (xml != nullptr);
            properties.setValue (key, xml.get());
        }
        else
        {
            properties.setValue (key, value);
        }
    }
    return properties.save();
}

juce::String readSettingsEntry (const juce::File& file, const juce::String& key)
{
    auto options = AppSettings::getDefaultOptions();
    // Reading must leave the file as it was, so this instance may not write to disk.
    options.doNotSave = true;
    juce::PropertiesFile properties (file, options);
    return properties.getValue (key);
}
} // namespace lyrevale::test
