// The settings file: the screen, the framework's properties reader and the XML of every entry.
#include "FuzzInput.h"
#include "settings/SettingsFileReader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = lyrevale::fuzz::asFile (data, size, ".xml");
    if (!SettingsFileReader::isReadable (file))
        return 0;

    juce::PropertiesFile::Options options;
    options.doNotSave = true;
    juce::PropertiesFile properties (file, options);
    const auto keys = properties.getAllProperties().getAllKeys();
    for (const auto& key : keys)
        if (const auto xml = SettingsFileReader::getXml (properties, key))
            juce::ValueTree::fromXml (*xml);
    return 0;
}
