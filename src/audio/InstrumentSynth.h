#pragma once

#include "audio/LvSynth.h"

#include <memory>

/** The sample set that plays an instrument: the drum kit for "drums", the piano for every other
    name ("piano", "vocals", an empty name ...), by the rule of SynthSamples::getTableForInstrument.
*/
const SynthSampleTable& getInstrumentSampleSet (juce::String instrumentName);

/** Makes a synthesiser for an instrument on the given sample provider (the audio engine's format
    manager) and writes it into `result`, which is also returned. A null provider leaves `result`
    empty; an exception while building destroys the new synth and leaves `result` as it was.
    Message thread.
*/
std::unique_ptr<LvSynth>& makeInstrumentSynth (juce::AudioFormatManager*& provider, std::unique_ptr<LvSynth>& result,
                                               juce::String instrumentName);
