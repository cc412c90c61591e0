/*
 * Builds a synth around the shared format manager and loads the instrument's samples before
 * passing sole ownership to the caller.
 */
#include "audio/SynthFactory.h"

std::unique_ptr<LvSynth> SynthFactory::createSynth (const juce::String& instrumentName,
                                                    juce::MidiKeyboardState* keyboardState) const
{
    if (formatManager == nullptr)
        return nullptr;

    auto synth = std::make_unique<LvSynth> (keyboardState, *formatManager);
    loadSynthSample (*synth, instrumentName);
    return synth;
}
