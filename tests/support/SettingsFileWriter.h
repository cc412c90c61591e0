#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

namespace lyrevale::test
{
/** The settings file in a folder laid out as a user's configuration folder is:
    root / "Verdanta/Lyrevale Pro/Lyrevale.settings.xml". The folders the store keeps beside and above
    its file ("cache", an older install) then stay inside `root`.
*/
juce::File settingsFileIn (const juce::File& root);

/** Writes a settings file as an older (or the current) program would have left it: plain entries
    as texts, and tree entries given as XML text (stored as child elements, as the settings store
    writes them). Creates the folder when needed; true when the file was written.
*/
bool writeSettingsFile (const juce::File& file, std::initializer_list<std::pair<const char*, juce::String>> entries);

/** Reads one entry of a settings file as the program would (empty when absent). */
juce::String readSettingsEntry (const juce::File& file, const juce::String& key);
} // namespace lyrevale::test
