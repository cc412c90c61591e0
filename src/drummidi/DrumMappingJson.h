#pragma once

#include "drummidi/DrumMapping.h"

/** The JSON form of drum mappings: preset files, import and export texts, and the single-line
    texts that compare mappings and fingerprint a set of presets.
*/
namespace DrumMidi
{
/** The preset object: id, name, revision, sourcePresetId and description (when not empty), notes. */
juce::var MappingToVar (const Mapping& mapping);

/** Reads a preset object into `mapping`, which the caller has made fresh; the first failure found. */
juce::Result MappingFromVar (const juce::var& value, Mapping& mapping);

/** The fingerprint form: "schemaVersion" 1 and "userPresets", the preset objects in order. */
juce::var StateToVar (const State& state);

/** The preset-file and export form: "schemaVersion" 1 and "preset". */
juce::var PresetFileToVar (const Mapping& mapping);

/** A value as JSON on one line (comparisons, fingerprints). */
juce::String singleLineText (const juce::var& value);

/** A value as indented JSON with CR LF line ends (files, export texts). */
juce::String multiLineText (const juce::var& value);

/** Two mappings hold the same fields (all but builtIn). */
bool equalInContent (const Mapping& a, const Mapping& b);

/** Parses outside JSON text. Nesting deeper than any mapping text needs, and numbers longer than
    18 digits, are refused before the framework's parser sees them: it descends recursively and
    lets long integers wrap around.
*/
juce::Result parseJson (const juce::String& text, juce::var& result);

/** How a preset file's text reads. */
enum class PresetFileContent
{
    preset,  ///< one preset, read into the mapping
    ignored  ///< a file of an older layout that is skipped without a warning
};

/** Reads the text of one preset file. Fails with the reason when the file cannot be used. */
juce::Result readPresetFileText (const juce::String& text, Mapping& mapping, PresetFileContent& content);

/** Reads an import text: "schemaVersion" 1 and either "preset" or the array "presets". Every
    preset's id must start with "user.". The first failure is returned and `presets` is left alone.
*/
juce::Result readImportText (const juce::String& text, std::vector<Mapping>& presets);

/** The file name (with ".json") that a preset of this name is stored under. */
juce::String fileNameForPresetName (const juce::String& name);
} // namespace DrumMidi
