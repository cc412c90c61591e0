#pragma once

#include "drummidi/DrumMappingJson.h"
#include "drummidi/MappingStore.h"
#include "support/TemporaryFolder.h"

namespace lyrevale::test
{
/** A selection kept in memory, as the application settings keep it; `failWrites` makes every
    store fail with the settings' text.
*/
struct MemorySelection
{
    std::string id = "builtin.general-midi";
    std::string name = "General MIDI";
    bool failWrites = false;
    int writes = 0;

    DrumMidi::SelectionSettings settings()
    {
        DrumMidi::SelectionSettings s;
        s.getMappingId = [this] { return id; };
        s.getMappingName = [this] { return name; };
        s.setMapping = [this] (const DrumMidi::Mapping& m) { return store (m); };
        s.setMappingIfChanged = [this] (const DrumMidi::Mapping& m)
        { return m.id == id ? store (m) : juce::Result::ok(); };
        return s;
    }

    juce::Result store (const DrumMidi::Mapping& m)
    {
        if (failWrites)
            return juce::Result::fail ("Cannot save the selected drum mapping to application settings.");
        id = m.id;
        name = m.name;
        ++writes;
        return juce::Result::ok();
    }
};

/** A user preset with the given id, name and notes. */
inline DrumMidi::Mapping userPreset (const std::string& id, const std::string& name,
                                     std::array<int, 9> notes = { 36, 38, 42, 46, 43, 47, 50, 49, 51 },
                                     int revision = 1)
{
    DrumMidi::Mapping m;
    m.id = id;
    m.name = name;
    m.notes = notes;
    m.revision = revision;
    return m;
}

/** The text of a preset file holding the mapping. */
inline juce::String presetFileText (const DrumMidi::Mapping& m)
{
    return DrumMidi::multiLineText (DrumMidi::PresetFileToVar (m));
}

/** Writes a preset file by hand, as another program or an older instance might have. */
inline juce::File writePresetFile (const TemporaryFolder& folder, const juce::String& fileName, const DrumMidi::Mapping& m)
{
    return folder.write (fileName, presetFileText (m));
}

/** The names of the "*.json" files of a folder, sorted, and whether any temporary is left. */
inline juce::StringArray jsonFileNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace lyrevale::test
