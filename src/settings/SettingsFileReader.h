#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** How the settings store reads its file: the screen every file passes before the framework's
    properties reader sees it, and the XML kept in the file's entries, read through SafeXml.
*/
struct SettingsFileReader
{
    /** Settings files larger than this are not read. */
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    /** True when the file is missing, or is XML text that SafeXml accepts within maxFileBytes and in
        which no element holds both text and elements. The framework's reader is given nothing else
        (its binary form is never written by the program).
    */
    static bool isReadable (const juce::File& file);

    /** Removes every entry whose text begins with '<' (after white space) and fails SafeXml's screen,
        and returns their keys. The framework's writer parses each such text again, unscreened, to
        store XML as elements when it saves the file, so such an entry (XML nested tens of thousands
        deep, escaped inside a value) would overflow the stack at the next save. Entries the program
        wrote always pass, and plain texts (paths, names) are never parsed, whatever they hold.
    */
    static juce::StringArray removeRefusedEntries (juce::PropertiesFile& file);

    /** The XML kept under a key, or nullptr when there is none or it is refused or not well-formed. */
    static std::unique_ptr<juce::XmlElement> getXml (const juce::PropertiesFile& file, const juce::String& key);
};
