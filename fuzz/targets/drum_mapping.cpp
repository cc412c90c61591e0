// Drum mapping preset files and import texts (JSON).
#include "FuzzInput.h"
#include "drummidi/DrumMappingJson.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = lyrevale::fuzz::asText (data, size);

    DrumMidi::Mapping preset;
    auto content = DrumMidi::PresetFileContent::preset;
    if (DrumMidi::readPresetFileText (text, preset, content).wasOk() && content == DrumMidi::PresetFileContent::preset)
    {
        // What the store does with a preset it has read: validate, compare, write back.
        DrumMidi::State state;
        state.userPresets.push_back (preset);
        DrumMidi::ValidateState (state);
        DrumMidi::multiLineText (DrumMidi::PresetFileToVar (preset));
        DrumMidi::fileNameForPresetName (DrumMidi::toJuce (preset.name));
    }

    std::vector<DrumMidi::Mapping> presets;
    DrumMidi::readImportText (text, presets);
    return 0;
}
