/*
 * Picks the sample table for an instrument name and loads it into a newly built synth.
 */
#include "audio/InstrumentSynth.h"

const SynthSampleTable& getInstrumentSampleSet (juce::String instrumentName)
{
    return SynthSamples::getTableForInstrument (instrumentName);
}

std::unique_ptr<LvSynth>& makeInstrumentSynth (juce::AudioFormatManager*& provider, std::unique_ptr<LvSynth>& result,
                                               juce::String instrumentName)
{
    if (provider == nullptr)
    {
        result.reset();
        return result;
    }

    // The synth is loaded before it replaces the old one, so both exist until the move.
    auto synth = std::make_unique<LvSynth> (nullptr, *provider);
    loadSynthSample (*synth, instrumentName, getInstrumentSampleSet (instrumentName));
    result = std::move (synth);
    return result;
}
