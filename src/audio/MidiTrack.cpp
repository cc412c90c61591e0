/*
 * Renders one track in two stages: the note source writes a block's events into midiBuffer, then
 * the synthesiser turns them into sound in scratchBuffer, which is added to the output. Either of
 * the two may be absent. Volume, pan gains and play state are atomics, so they can change while a
 * block renders. prepare has to give the scratch buffer a size first, since renderBlock stops
 * after the MIDI stage while it is empty.
 */
#include "audio/MidiTrack.h"

#include "audio/PanLaw.h"

MidiTrack::MidiTrack (std::unique_ptr<TrackNoteSource> noteSource)
    : notes (std::move (noteSource))
{
    midiBuffer.ensureSize (midiReserveBytes);
    sliceMidiBuffer.ensureSize (midiReserveBytes);
}

MidiTrack::~MidiTrack() = default;

void MidiTrack::setPlayState (int state)
{
    if (state == stopped)
        silence();

    playState.store (state);
    if (notes != nullptr)
        notes->setPlayMode (state);
}

void MidiTrack::silence()
{
    if (synth == nullptr)
        return;

    // Channel 0 alone already stops every voice; each channel is named all the same.
    auto& synthesiser = synth->getSynthesiser();
    for (int channel = 0; channel < 16; ++channel)
        synthesiser.allNotesOff (channel, false);
}

void MidiTrack::seek (double seconds)
{
    if (notes != nullptr)
        notes->seek (seconds);
}

void MidiTrack::setFollowsTransposition (bool shouldFollow)
{
    followsTranspose = shouldFollow;
    // Sends the remembered transposition again: with 3 recorded, switching following off passes 0
    // to the notes and switching it on passes 3.
    setTransposition (transposition);
}

void MidiTrack::setTransposition (int semitones)
{
    transposition = semitones;
    if (notes != nullptr)
        notes->setTranspose (followsTranspose ? semitones : 0);
}

void MidiTrack::prepare (int newBlockSize, double newSampleRate)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    if (notes != nullptr)
        notes->setSampleRate (newSampleRate);

    if (synth != nullptr)
        synth->prepareToPlay (newBlockSize, newSampleRate);

    if (scratchBuffer.getNumChannels() != 2 || scratchBuffer.getNumSamples() != newBlockSize)
        scratchBuffer.setSize (2, juce::jmax (0, newBlockSize));
}

void MidiTrack::setSynthesiser (std::unique_ptr<TrackSynthesiser> newSynth)
{
    // Until prepare has run, the new synthesiser is prepared with the defaults, 512 samples at
    // 44100 Hz.
    synth = std::move (newSynth);
    if (synth != nullptr)
        synth->prepareToPlay (blockSize, sampleRate);
}

void MidiTrack::setPan (float pan) noexcept
{
    const auto gains = equalPowerPanGains (pan);
    panGainLeft.store (gains.left);
    panGainRight.store (gains.right);
}

void MidiTrack::renderBlock (const juce::AudioSourceChannelInfo& info, float gain, double speed)
{
    auto& out = *info.buffer;
    const auto n = info.numSamples;

    midiBuffer.clear();
    if (notes != nullptr)
        notes->renderMidi (midiBuffer, n, (float) speed);

    const auto trackGain = volume.load() * gain;
    // With volume 0.5, gain 0.8 and a centred pan, a mono output gets 0.4 and each stereo side
    // about 0.283.
    const float gains[2] = { out.getNumChannels() == 1 ? trackGain : panGainLeft.load() * trackGain,
                             trackGain * panGainRight.load() };

    const auto sliceLength = scratchBuffer.getNumSamples();
    if (synth == nullptr || sliceLength <= 0 || n <= 0)
        return;

    auto& synthesiser = synth->getSynthesiser();
    const auto channels = juce::jmin (out.getNumChannels(), scratchBuffer.getNumChannels());

    // A block longer than the scratch buffer is rendered in slices, each with its own events.
    for (int offset = 0; offset < n; offset += sliceLength)
    {
        // The last slice may be shorter: 1200 samples with a scratch length of 512 give counts of
        // 512, 512 and 176.
        const auto count = juce::jmin (sliceLength, n - offset);
        scratchBuffer.clear();

        if (offset == 0 && count == n)
        {
            synthesiser.renderNextBlock (scratchBuffer, midiBuffer, 0, count);
        }
        else
        {
            sliceMidiBuffer.clear();
            // Event times must count from the start of the slice, so an event at sample 600 is
            // moved to 88 in the slice that begins at 512.
            sliceMidiBuffer.addEvents (midiBuffer, offset, count, -offset);
            synthesiser.renderNextBlock (scratchBuffer, sliceMidiBuffer, 0, count);
        }

        // The flag set by clear holds until something asks for write access, so a slice the
        // synthesiser did not write to is not mixed.
        if (scratchBuffer.hasBeenCleared())
            continue;

        for (int c = 0; c < channels; ++c)
            out.addFrom (c, info.startSample + offset, scratchBuffer, 0, 0, count, gains[c]);
    }
}
