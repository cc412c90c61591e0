/*
 * A fixed pool of voices is made once, and choosing another instrument only swaps the sounds they
 * play. Both loadSynthSample overloads end in selectInstrument, the shorter one after looking up
 * the built-in table by name.
 */
#include "audio/LvSynth.h"

#include "audio/SynthSampleCache.h"
#include "audio/VrdnSamplerVoice.h"

LvSynth::LvSynth (juce::MidiKeyboardState* keyboardState, juce::AudioFormatManager& manager)
    : SynthBase (keyboardState, false)
    , formatManager (manager)
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new VrdnSamplerVoice());
}

LvSynth::~LvSynth() = default;

void LvSynth::selectInstrument (const juce::String& name, const SynthSampleTable& table)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto drums = SynthSamples::isDrumInstrument (name);
    drumMode = drums ? 1 : 0;
    // Runs before the early return below, so the voices follow the drum mode even when no samples
    // are loaded.
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<VrdnSamplerVoice*> (synth.getVoice (i)))
            voice->setDrumMode (drums);

    // The name alone decides: the same name with another table keeps the sounds already loaded.
    // hasInstrument makes the first call load whatever its name is.
    if (hasInstrument && name == instrumentName)
        return;

    instrumentName = name;
    hasInstrument = true;
    synth.clearSounds();

    for (const auto& row : table)
    {
        if (auto sound = SynthSampleCache::getSound (row, formatManager))
            synth.addSound (juce::SynthesiserSound::Ptr (sound.get()));
        else
            juce::Logger::writeToLog ("ERROR: Failed to load audio sample: " +
                                      (row.isEmbedded() ? juce::String ("bin_resource") : row.filePath));
    }
}

bool loadSynthSample (LvSynth& synth, const juce::String& instrumentName, const SynthSampleTable& table)
{
    synth.selectInstrument (instrumentName, table);
    return true;
}

bool loadSynthSample (LvSynth& synth, const juce::String& instrumentName)
{
    return loadSynthSample (synth, instrumentName, SynthSamples::getTableForInstrument (instrumentName));
}
