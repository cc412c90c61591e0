#include "drummidi/SelectionSettingsFor.h"

#include "settings/AppSettings.h"

namespace DrumMidi
{
SelectionSettings SettingsFor (AppSettings& settings)
{
    SelectionSettings selection;
    selection.getMappingId = [&settings] { return toStd (settings.getDrumMidiMappingId()); };
    selection.getMappingName = [&settings] { return toStd (settings.getDrumMidiMappingName()); };
    selection.setMapping = [&settings] (const Mapping& m)
    { return settings.setDrumMidiMapping (toJuce (m.id), toJuce (m.name)); };
    // Brings the stored name of the still-selected mapping up to date, and never switches the
    // selection to another mapping (AppSettings::setDrumMidiMappingIfChanged would do just that).
    selection.setMappingIfChanged = [&settings] (const Mapping& m)
    {
        if (settings.getDrumMidiMappingId() != toJuce (m.id))
            return juce::Result::ok();
        return settings.setDrumMidiMapping (toJuce (m.id), toJuce (m.name));
    };
    return selection;
}
} // namespace DrumMidi
