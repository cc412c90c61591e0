/*
 * Renders a software synthesiser into audio blocks and chooses which voice gives way when a new
 * note finds none free. Each block is cleared first, then the synthesiser's lock is tried; only
 * with the lock held are waiting MIDI events moved from the collector through a reused buffer into
 * the synthesiser and the result scaled. The voice choice runs inside that rendering, so it works
 * by plain scans over the voices.
 */
#include "audio/SynthBase.h"

#include "audio/SineWaveVoice.h"

juce::SynthesiserVoice* NonBlockingRenderSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int,
                                                                        int midiNoteNumber) const
{
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    // Finds the lowest and highest notes still held. Released voices don't count, so with 40, 52
    // and 64 held, 40 and 64 are protected and 52 can go.
    for (auto* voice : voices)
    {
        if (!voice->canPlaySound (soundToPlay) || voice->isPlayingButReleased())
            continue;

        const auto note = voice->getCurrentlyPlayingNote();
        if (low == nullptr || note < low->getCurrentlyPlayingNote())
            low = voice;
        if (top == nullptr || note > top->getCurrentlyPlayingNote())
            top = voice;
    }

    // With a single held note, that note is the one to protect.
    if (top == low)
        top = nullptr;

    // Scans all voices afresh for each rule and gives null when none matches, which lets the next
    // rule try.
    const auto oldestWhere = [&] (auto&& isCandidate) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* oldest = nullptr;
        for (auto* voice : voices)
            if (voice->canPlaySound (soundToPlay) && isCandidate (*voice) &&
                (oldest == nullptr || voice->wasStartedBefore (*oldest)))
                oldest = voice;
        return oldest;
    };

    const auto unprotected = [&] (const juce::SynthesiserVoice& voice) { return &voice != low && &voice != top; };

    if (auto* voice = oldestWhere ([&] (const juce::SynthesiserVoice& v)
                                   { return v.getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;
    if (auto* voice =
            oldestWhere ([&] (const juce::SynthesiserVoice& v) { return unprotected (v) && v.isPlayingButReleased(); }))
        return voice;
    if (auto* voice = oldestWhere ([&] (const juce::SynthesiserVoice& v) { return unprotected (v) && !v.isKeyDown(); }))
        return voice;
    if (auto* voice = oldestWhere (unprotected))
        return voice;

    // Reached when only protected voices remain: of 40 and 64, the voice on 64 goes. It is null if
    // no voice can play the sound.
    return top != nullptr ? top : low;
}

//==============================================================================
SynthBase::SynthBase (juce::MidiKeyboardState* state, bool withSineVoices)
    : keyboardState (state)
    , collector (state)
{
    if (withSineVoices)
    {
        // The synthesiser takes ownership of the voices and deletes them itself.
        for (int i = 0; i < 16; ++i)
            synth.addVoice (new SineWaveVoice());
        synth.addSound (new SineWaveSound());
    }
}

SynthBase::~SynthBase() = default;

void SynthBase::prepareToPlay (int, double newSampleRate)
{
    sampleRate.store ((int) newSampleRate);
    collector.reset (newSampleRate);
    // Clearing the buffer later keeps this storage, so blocks whose events fit need no allocation.
    midiBuffer.ensureSize (midiBufferBytes);
    synth.setCurrentPlaybackSampleRate (newSampleRate);
}

void SynthBase::getNextAudioBlock (const juce::AudioSourceChannelInfo& block)
{
    // Must come before the early return, which would otherwise leave old samples in the block.
    block.clearActiveBufferRegion();

    const juce::ScopedTryLock lock (synth.getLock());
    // Returning before the collector is emptied leaves the waiting events there for a later block.
    if (!lock.isLocked() || block.numSamples <= 0)
        return;

    // The events are placed within the block's own span, and the gains touch nothing outside it.
    midiBuffer.clear();
    collector.removeNextBlockOfMessages (midiBuffer, block.numSamples, juce::Time::getMillisecondCounterHiRes(),
                                         block.startSample);
    synth.renderNextBlock (*block.buffer, midiBuffer, block.startSample, block.numSamples);

    const auto gain = volume.load() * masterVolume.load();
    if (gain != 1.0f)
        block.buffer->applyGain (block.startSample, block.numSamples, gain);
}
