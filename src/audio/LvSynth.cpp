#include "audio/LvSynth.h"

#include <cmath>

// A juce::Synthesiser whose lock the owner may try without waiting.
class LvSynth::Synthesiser : public juce::Synthesiser
{
public:
    const juce::CriticalSection& getRenderLock() const noexcept { return lock; }
};

// The one sound: every channel, the notes of the instrument's range (changed while playing, so atomic).
class LvSynth::Sound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int midiNoteNumber) override
    {
        return midiNoteNumber >= lowestNote.load() && midiNoteNumber < endNote.load();
    }

    bool appliesToChannel (int) override { return true; }

    std::atomic<int> lowestNote { 0 };
    std::atomic<int> endNote { 128 };
};

// A sine tone: level 0.15 × velocity, released by a factor of 0.99 per sample down to 0.005.
class LvSynth::Voice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound* sound) override { return dynamic_cast<Sound*> (sound) != nullptr; }

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int) override
    {
        angle = 0.0;
        level = velocity * 0.15;
        tailOff = 0.0;

        const auto frequency = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber);
        angleStep = juce::MathConstants<double>::twoPi * frequency / getSampleRate();
    }

    void stopNote (float, bool allowTailOff) override
    {
        if (allowTailOff)
        {
            if (tailOff == 0.0)
                tailOff = 1.0;
        }
        else
        {
            clearCurrentNote();
            angleStep = 0.0;
        }
    }

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override
    {
        if (angleStep == 0.0)
            return;

        for (int i = startSample; i < startSample + numSamples; ++i)
        {
            auto sample = (float) (std::sin (angle) * level);

            if (tailOff > 0.0)
            {
                sample *= (float) tailOff;
                tailOff *= 0.99;
            }

            for (int channel = output.getNumChannels(); --channel >= 0;)
                output.addSample (channel, i, sample);

            angle += angleStep;

            if (tailOff > 0.0 && tailOff <= 0.005)
            {
                clearCurrentNote();
                angleStep = 0.0;
                break;
            }
        }
    }

private:
    double angle = 0.0;
    double angleStep = 0.0;
    double level = 0.0;
    double tailOff = 0.0;
};

//==============================================================================
LvSynth::LvSynth (juce::MidiKeyboardState* state)
    : keyboardState (state)
    , synth (std::make_unique<Synthesiser>())
{
    for (int i = 0; i < 16; ++i)
        synth->addVoice (new Voice());

    synth->addSound (new Sound());
    setInstrument ("piano", getInstrumentRange ("piano"));
}

LvSynth::~LvSynth()
{
    cancelPendingUpdate();
}

juce::Range<int> LvSynth::getInstrumentRange (const juce::String& name)
{
    if (name.equalsIgnoreCase ("drums"))
        return { 36, 52 };

    return { 21, 122 };
}

void LvSynth::setInstrument (const juce::String& name, juce::Range<int> range)
{
    instrumentName = name;
    noteRange = range;

    auto* sound = static_cast<Sound*> (synth->getSound (0).get());
    sound->lowestNote.store (range.getStart());
    sound->endNote.store (range.getEnd());
}

void LvSynth::prepareToPlay (int, double sampleRate)
{
    // Room for many more events than one block ever carries, so adding them never allocates.
    midiBuffer.ensureSize (16384);
    synth->setCurrentPlaybackSampleRate (sampleRate);
    currentSampleRate.store (sampleRate);
}

void LvSynth::releaseResources() {}

juce::Synthesiser& LvSynth::getSynthesiser()
{
    return *synth;
}

void LvSynth::getNextAudioBlock (const juce::AudioSourceChannelInfo& block)
{
    block.clearActiveBufferRegion();

    const juce::ScopedTryLock renderLock (synth->getRenderLock());

    if (!renderLock.isLocked())
    {
        skippedBlocks.fetch_add (1);
        return;
    }

    midiBuffer.clear();

    if (keyboardState != nullptr && active.load())
        keyboardState->processNextMidiBuffer (midiBuffer, block.startSample, block.numSamples, true);

    addQueuedMessages (externalQueue, block.startSample, block.numSamples);
    addQueuedMessages (audioQueue, block.startSample, block.numSamples);

    synth->renderNextBlock (*block.buffer, midiBuffer, block.startSample, block.numSamples);

    const auto gain = volume.load() * masterVolume.load();

    if (gain != 1.0f)
        for (int channel = 0; channel < block.buffer->getNumChannels(); ++channel)
            block.buffer->applyGain (channel, block.startSample, block.numSamples, gain);
}

void LvSynth::addQueuedMessages (MidiNoteQueue& queue, int startSample, int numSamples) noexcept
{
    const auto rate = currentSampleRate.load();
    const auto blockTime = MidiNoteQueue::now();
    MidiNoteQueue::Entry entry;

    while (queue.tryDequeue (entry))
    {
        // A message stamped ahead of now (an export's chord inside the block) keeps its distance;
        // anything due earlier plays at once.
        const auto offset = (int) std::lround ((entry.time - blockTime) * rate);
        midiBuffer.addEvent (entry.data, entry.size,
                             startSample + juce::jlimit (0, juce::jmax (0, numSamples - 1), offset));
    }
}

void LvSynth::allNotesOff (int midiChannel, bool allowTailOff)
{
    synth->allNotesOff (midiChannel, allowTailOff);
}

void LvSynth::resetQueues() noexcept
{
    for (auto* queue : { &audioQueue, &displayQueue, &externalQueue })
    {
        queue->clear();
        queue->clearOverflow();
    }
}

void LvSynth::handleAsyncUpdate()
{
    updateDisplayNow();
}

bool LvSynth::updateDisplayNow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto changed = false;
    MidiNoteQueue::Entry entry;

    while (displayQueue.tryDequeue (entry))
    {
        const auto message = entry.toMidiMessage();

        if (message.isNoteOnOrOff())
        {
            auto& shown = displayedNotes[(size_t) message.getNoteNumber()];
            changed = changed || shown != message.isNoteOn();
            shown = message.isNoteOn();
        }
        else if (message.isAllNotesOff() || message.isAllSoundOff())
        {
            for (auto& shown : displayedNotes)
            {
                changed = changed || shown;
                shown = false;
            }
        }
    }

    if (changed && onDisplayChanged != nullptr)
        onDisplayChanged();

    return changed;
}

bool LvSynth::isNoteDisplayed (int note) const noexcept
{
    return juce::isPositiveAndBelow (note, 128) && displayedNotes[(size_t) note];
}
