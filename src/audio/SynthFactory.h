#pragma once

#include "audio/LvSynth.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Makes the note-playback synthesisers: a slot that the application points at the audio engine's
    format manager once the engine exists, registered in the data-model store as "SynthFactory".
    Message thread.
*/
class SynthFactory
{
public:
    static constexpr const char* storeName = "SynthFactory";

    void setFormatManager (juce::AudioFormatManager* manager) noexcept { formatManager = manager; }
    juce::AudioFormatManager* getFormatManager() const noexcept { return formatManager; }

    /** A new synth with the instrument's samples: drums for "drums" (any case); the piano for
        "piano", "vocals", an empty name and every other name. Null while the slot points nowhere.
    */
    std::unique_ptr<LvSynth> createSynth (const juce::String& instrumentName,
                                          juce::MidiKeyboardState* keyboardState = nullptr) const;

private:
    juce::AudioFormatManager* formatManager = nullptr;
};
