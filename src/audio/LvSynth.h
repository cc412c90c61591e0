#pragma once

#include "audio/SynthBase.h"
#include "audio/SynthSamples.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** The sample-playback synthesiser behind the on-screen keyboards, note-track playback and
    instrument previews: 24 VrdnSamplerVoices playing the built-in piano or drum samples (or any
    sample table), fed through the collector of SynthBase.

    It starts without an instrument (silent) until loadSynthSample gives it one. Samples are read
    through the given format manager (the audio engine's), which must outlive the synth.
*/
class alignas (64) LvSynth : public SynthBase
{
public:
    static constexpr int numVoices = 24;

    LvSynth (juce::MidiKeyboardState* keyboardState, juce::AudioFormatManager& formatManager);
    ~LvSynth() override;

    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }
    const juce::String& getInstrumentName() const noexcept { return instrumentName; }
    bool isDrumMode() const noexcept { return drumMode != 0; }

    /** Makes `name` the instrument and loads the table's samples into the synthesiser, unless that
        instrument is already loaded; in both cases sets drum mode for the name "drums" (any case).
        A row whose sample cannot be read is left out and logged; the others still load.
        Message thread.
    */
    void selectInstrument (const juce::String& name, const SynthSampleTable& table);

private:
    juce::AudioFormatManager& formatManager;
    juce::String instrumentName;
    bool hasInstrument = false;
    int drumMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LvSynth)
};

/** Gives a synth an instrument: `synth.selectInstrument (name, table)`. Returns true. */
bool loadSynthSample (LvSynth& synth, const juce::String& instrumentName, const SynthSampleTable& table);

/** The same with the built-in table of the name: drums for "drums" (any case), else the piano. */
bool loadSynthSample (LvSynth& synth, const juce::String& instrumentName);
