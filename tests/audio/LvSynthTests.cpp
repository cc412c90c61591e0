#include "audio/LvSynth.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"
#include "support/ToneMeasure.h"

#include <gtest/gtest.h>

using lyrevale::test::measureToneAmplitude;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

double noteHz (int note)
{
    return lyrevale::test::midiNoteToHz (note, 440.0);
}

// Renders whole blocks of a synthesiser into one stereo buffer, as a device callback would.
juce::AudioBuffer<float> render (LvSynth& synth, int numBlocks)
{
    juce::AudioBuffer<float> out (2, numBlocks * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        synth.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        for (int channel = 0; channel < 2; ++channel)
            out.copyFrom (channel, b * blockSize, block, channel, 0, blockSize);
    }

    return out;
}

struct PreparedSynth
{
    explicit PreparedSynth (juce::MidiKeyboardState* keyboard = nullptr)
        : synth (keyboard)
    {
        synth.prepareToPlay (blockSize, sampleRate);
    }

    LvSynth synth;
};
} // namespace

TEST (LvSynth, QueuedNotesSoundAtTheirPitchAndEndWithARelease)
{
    PreparedSynth prepared;
    auto& synth = prepared.synth;

    synth.getAudioQueue().push (juce::MidiMessage::noteOn (1, 69, 0.8f));
    const auto held = render (synth, 8);

    EXPECT_NEAR (measureToneAmplitude (held, 0, 0, 440.0, sampleRate), 0.15 * 0.8, 0.01);
    EXPECT_NEAR (measureToneAmplitude (held, 1, 0, 440.0, sampleRate), 0.15 * 0.8, 0.01);
    EXPECT_LT (measureToneAmplitude (held, 0, 0, noteHz (70), sampleRate), 0.01);

    synth.getAudioQueue().push (juce::MidiMessage::noteOff (1, 69));
    const auto released = render (synth, 4);
    EXPECT_GT (released.getMagnitude (0, 0, blockSize), 0.0f);
    EXPECT_EQ (released.getMagnitude (0, 2 * blockSize, 2 * blockSize), 0.0f);
}

TEST (LvSynth, PlaysTheKeyboardOnlyWhileActiveAndOnlyNotesOfItsInstrument)
{
    juce::MidiKeyboardState keyboard;
    PreparedSynth prepared (&keyboard);
    auto& synth = prepared.synth;

    keyboard.noteOn (1, 60, 1.0f);
    EXPECT_EQ (render (synth, 4).getMagnitude (0, 0, 4 * blockSize), 0.0f)
        << "inactive: the keyboard plays another synthesiser";

    synth.setActive (true);
    keyboard.noteOff (1, 60, 0.0f);
    keyboard.noteOn (1, 60, 1.0f);
    EXPECT_NEAR (measureToneAmplitude (render (synth, 8), 0, 0, noteHz (60), sampleRate), 0.15, 0.015);

    keyboard.allNotesOff (0);
    render (synth, 4);

    // The drum range ends at 51: middle C is outside it, the kick drum's note inside.
    synth.setInstrument ("drums", LvSynth::getInstrumentRange ("DRUMS"));
    EXPECT_EQ (synth.getInstrumentName(), "drums");
    keyboard.noteOn (1, 60, 1.0f);
    keyboard.noteOn (1, 36, 1.0f);
    const auto drums = render (synth, 8);
    EXPECT_LT (measureToneAmplitude (drums, 0, 0, noteHz (60), sampleRate), 0.005);
    EXPECT_GT (measureToneAmplitude (drums, 0, 0, noteHz (36), sampleRate), 0.1);
}

TEST (LvSynth, ScalesByVolumeTimesMasterVolumeAndHonoursTheBlockStart)
{
    PreparedSynth prepared;
    auto& synth = prepared.synth;
    synth.setVolume (0.5f);
    synth.setMasterVolume (0.5f);
    synth.getAudioQueue().push (juce::MidiMessage::noteOn (1, 69, 1.0f));

    // A block that starts inside the buffer leaves the samples before it alone.
    juce::AudioBuffer<float> buffer (1, 4 * blockSize);
    buffer.clear();
    buffer.setSample (0, 0, 0.25f);
    synth.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 1, 4 * blockSize - 1));

    EXPECT_EQ (buffer.getSample (0, 0), 0.25f);
    EXPECT_NEAR (measureToneAmplitude (buffer, 0, 1, 440.0, sampleRate), 0.15 * 0.25, 0.005);
}

TEST (LvSynth, ExternalKeyboardMessagesPlayAndTheDisplayQueueShowsNotesOnTheMessageThread)
{
    PreparedSynth prepared;
    auto& synth = prepared.synth;

    synth.getMidiInputCollector().handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 57, 1.0f));
    EXPECT_NEAR (measureToneAmplitude (render (synth, 8), 0, 0, 220.0, sampleRate), 0.15, 0.015);

    int changes = 0;
    synth.onDisplayChanged = [&changes] { ++changes; };
    synth.getDisplayQueue().push (juce::MidiMessage::noteOn (1, 64, 0.5f));
    synth.getDisplayQueue().push (juce::MidiMessage::noteOn (1, 67, 0.5f));
    synth.triggerDisplayUpdate();
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return changes > 0; }, 2000));
    EXPECT_TRUE (synth.isNoteDisplayed (64));
    EXPECT_TRUE (synth.isNoteDisplayed (67));
    EXPECT_FALSE (synth.isNoteDisplayed (128));

    synth.getDisplayQueue().push (juce::MidiMessage::noteOff (1, 64));
    EXPECT_TRUE (synth.updateDisplayNow());
    EXPECT_FALSE (synth.isNoteDisplayed (64));
    EXPECT_TRUE (synth.isNoteDisplayed (67));
    EXPECT_FALSE (synth.updateDisplayNow());
}

TEST (LvSynth, ANoteTrackRendersItsOwnMidiThroughTheSynthesiser)
{
    PreparedSynth prepared;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 81, 1.0f), 0);

    juce::AudioBuffer<float> buffer (2, 8 * blockSize);
    buffer.clear();
    TrackSynthesiser& trackSynth = prepared.synth;
    trackSynth.getSynthesiser().renderNextBlock (buffer, midi, 0, buffer.getNumSamples());

    EXPECT_NEAR (measureToneAmplitude (buffer, 0, 0, 880.0, sampleRate), 0.15, 0.015);
}
