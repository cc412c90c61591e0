// The settings file: the screen, the framework's properties reader, the entries left out as unsafe,
// the XML of every entry, and the framework's writer, which parses every entry's text again.
#include "FuzzInput.h"
#include "settings/SettingsFileReader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = lyrevale::fuzz::asFile (data, size, ".xml");
    if (!SettingsFileReader::isReadable (file))
        return 0;

    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile properties (file, options);
    SettingsFileReader::removeRefusedEntries (properties);
    const auto keys = properties.getAllProperties().getAllKeys();
    for (const auto& key : keys)
        if (const auto xml = SettingsFileReader::getXml (properties, key))
            juce::ValueTree::fromXml (*xml);

    properties.setNeedsToBeSaved (true);
    properties.saveIfNeeded();
    return 0;
}
