#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

/** Drum-to-MIDI mappings: which MIDI note a drum MIDI export writes for each of the nine drum
    classes that drum transcription finds.
*/
namespace DrumMidi
{
/** The number of drum classes. */
inline constexpr int numDrumClasses = 9;

/** The drum classes' keys in files, in class order (kick first, ride last). */
extern const std::array<const char*, numDrumClasses> DrumClassKeys;

/** The drum classes' display names, in class order. */
extern const std::array<const char*, numDrumClasses> DrumClassNames;

/** The largest revision a preset can have. */
inline constexpr int maxRevision = 2147483647;

/** The id of the General MIDI built-in, also used when no mapping is selected. */
inline const std::string generalMidiId = "builtin.general-midi";

/** One drum-to-MIDI mapping preset. A fresh record holds the General MIDI notes. */
struct Mapping
{
    std::string id;   ///< "builtin.<slug>" for built-ins, "user.<32 hex digits>" for user presets
    std::string name; ///< display name, kept trimmed
    std::array<int, numDrumClasses> notes { 36, 38, 42, 46, 43, 47, 50, 49, 51 };
    bool builtIn = false; ///< never stored in files
    int revision = 1;     ///< raised by every saved change of a user preset
    std::string sourcePresetId;
    std::string description;
};

/** The installed user presets and the file that holds each. */
struct State
{
    std::vector<Mapping> userPresets;
    std::map<std::string, juce::File> files;

    /** The mapping with exactly this id, built-ins first, then the user presets; null when none. */
    const Mapping* Find (const std::string& id) const;
};

/** How the selected mapping is read from and written to the application settings. */
struct SelectionSettings
{
    std::function<std::string()> getMappingId;
    std::function<std::string()> getMappingName;
    std::function<juce::Result (const Mapping&)> setMapping;
    /** Stores the mapping only while the stored id equals its id; ok and no change otherwise. */
    std::function<juce::Result (const Mapping&)> setMappingIfChanged;
};

/** The eight built-in mappings, General MIDI first. Safe to call from any thread. */
const std::vector<Mapping>& GetBuiltInMappings();

/** Name, revision and note range of one mapping; the first failure found. */
juce::Result ValidateMapping (const Mapping& mapping);

/** Every user preset valid, with a distinct "user." id that no built-in has. */
juce::Result ValidateState (const State& state);

/** Name comparison of mappings: trimmed, ignoring case. */
bool isSameName (const juce::String& a, const juce::String& b);

/** Texts of a std::string as UTF-8 and back. */
inline juce::String toJuce (const std::string& text) { return juce::String::fromUTF8 (text.c_str(), (int) text.size()); }
inline std::string toStd (const juce::String& text) { return text.toStdString(); }
} // namespace DrumMidi
