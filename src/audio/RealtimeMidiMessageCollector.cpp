/*
 * Copies short MIDI messages into time-stamped queue entries and hands them on along two paths:
 * synth queues, which removeNextBlockOfMessages empties once per audio block, and display queues,
 * which updateKeyboardNow empties into the keyboard state. Each block maps the time since the
 * previous call onto its own samples, so lastBlockTime ties one call to the next and reset gives
 * it a fresh start. Applying display notes calls the keyboard state's listeners, this class among
 * them, and updatingKeyboard keeps those notes from being queued a second time.
 */
#include "audio/RealtimeMidiMessageCollector.h"

#include <cmath>

RealtimeMidiMessageCollector::RealtimeMidiMessageCollector (juce::MidiKeyboardState* state)
    : keyboardState (state)
{
    if (keyboardState != nullptr)
        keyboardState->addListener (this);
}

RealtimeMidiMessageCollector::~RealtimeMidiMessageCollector()
{
    // An update still pending must not be delivered to an object being torn down, so it is
    // cancelled first.
    cancelPendingUpdate();
    if (keyboardState != nullptr)
        keyboardState->removeListener (this);
}

//==============================================================================
bool RealtimeMidiMessageCollector::makeEntry (const juce::MidiMessage& message, MidiNoteQueue::Entry& entry) noexcept
{
    const auto numBytes = message.getRawDataSize();
    // Empty messages and long ones such as SysEx are refused, and the callers then queue nothing
    // at all.
    if (numBytes < 1 || numBytes > 3)
        return false;

    // A message built without a stamp carries 0, as the notes from handleNoteOn and handleNoteOff
    // do, and counts as played now.
    entry.time = message.getTimeStamp() > 0.0 ? message.getTimeStamp() : MidiNoteQueue::now();
    entry.size = (juce::uint8) numBytes;
    for (int i = 0; i < numBytes; ++i)
        entry.data[i] = message.getRawData()[i];
    return true;
}

bool RealtimeMidiMessageCollector::isDisplayMessage (const juce::MidiMessage& message) noexcept
{
    // A note-on with velocity 0 passes as well; applyDisplayQueue then handles it as a note-off.
    return message.isNoteOnOrOff() || message.isAllNotesOff();
}

void RealtimeMidiMessageCollector::pushToSynth (MidiNoteQueue& queue, const MidiNoteQueue::Entry& entry) noexcept
{
    // A full queue sets its overflow flag, which the next block turns into an all-notes-off reset.
    queue.tryEnqueue (entry);
}

void RealtimeMidiMessageCollector::pushToDisplay (MidiNoteQueue& queue, const MidiNoteQueue::Entry& entry) noexcept
{
    queue.tryEnqueue (entry);
}

void RealtimeMidiMessageCollector::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    MidiNoteQueue::Entry entry;
    if (!makeEntry (message, entry))
        return;

    // The keyboard link is not consulted here: MIDI input sounds either way, and updateKeyboardNow
    // discards the display copy when the link is off.
    pushToSynth (inputSynthQueue, entry);

    if (isDisplayMessage (message))
    {
        pushToDisplay (inputDisplayQueue, entry);
        triggerAsyncUpdate();
    }
}

bool RealtimeMidiMessageCollector::playMessage (const juce::MidiMessage& message)
{
    MidiNoteQueue::Entry entry;
    if (!makeEntry (message, entry))
        return false;

    // The result speaks for the synth queue alone; the display copy is pushed even when this one
    // is refused.
    const auto queued = playedSynthQueue.tryEnqueue (entry);

    if (isDisplayMessage (message))
    {
        pushToDisplay (playedDisplayQueue, entry);
        triggerAsyncUpdate();
    }

    return queued;
}

void RealtimeMidiMessageCollector::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                                                 float velocity)
{
    playKeyboardNote (juce::MidiMessage::noteOn (midiChannel, midiNoteNumber, velocity));
}

void RealtimeMidiMessageCollector::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                                                  float velocity)
{
    playKeyboardNote (juce::MidiMessage::noteOff (midiChannel, midiNoteNumber, velocity));
}

void RealtimeMidiMessageCollector::playKeyboardNote (const juce::MidiMessage& message)
{
    // The keyboard already shows its own notes; and the ones the collector lit itself are not played twice.
    if (!keyboardLink.load() || updatingKeyboard)
        return;

    MidiNoteQueue::Entry entry;
    if (makeEntry (message, entry))
        pushToSynth (playedSynthQueue, entry);
}

//==============================================================================
void RealtimeMidiMessageCollector::handleAsyncUpdate()
{
    updateKeyboardNow();
}

void RealtimeMidiMessageCollector::discardDisplayQueues() noexcept
{
    playedDisplayQueue.clear();
    inputDisplayQueue.clear();
}

void RealtimeMidiMessageCollector::applyDisplayQueue (MidiNoteQueue& queue)
{
    MidiNoteQueue::Entry entry;
    while (queue.tryDequeue (entry))
    {
        const auto message = entry.toMidiMessage();
        if (message.isNoteOn())
            keyboardState->noteOn (message.getChannel(), message.getNoteNumber(), message.getFloatVelocity());
        else if (message.isNoteOff())
            keyboardState->noteOff (message.getChannel(), message.getNoteNumber(), message.getFloatVelocity());
        else if (message.isAllNotesOff())
            keyboardState->allNotesOff (message.getChannel());
    }
}

void RealtimeMidiMessageCollector::updateKeyboardNow()
{
    // The single | calls takeOverflow on both queues; with || a hit on the first would skip the
    // second and leave its overflow for a later update.
    const auto overflowed = playedDisplayQueue.takeOverflow() | inputDisplayQueue.takeOverflow();

    if (keyboardState == nullptr || !keyboardLink.load())
    {
        // Waiting notes are dropped rather than kept, so they neither fill the queues nor light up
        // keys when the link is switched on later.
        discardDisplayQueues();
        return;
    }

    // The keyboard's own callbacks must not send these notes back to the synth.
    updatingKeyboard = true;

    if (overflowed)
    {
        // After a loss the remaining messages no longer pair up, so they go too; channel 0 stands
        // for all channels in allNotesOff.
        discardDisplayQueues();
        keyboardState->allNotesOff (0);
    }
    else
    {
        applyDisplayQueue (playedDisplayQueue);
        applyDisplayQueue (inputDisplayQueue);
    }

    updatingKeyboard = false;
}

//==============================================================================
void RealtimeMidiMessageCollector::reset (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // The first block after a reset measures its elapsed time from here, not from the clock's
    // start.
    lastBlockTime = juce::Time::getMillisecondCounterHiRes();

    playedSynthQueue.clear();
    inputSynthQueue.clear();
    discardDisplayQueues();

    // Flags left from before the reset would otherwise turn the next block into an all-notes-off.
    for (auto* queue : { &playedSynthQueue, &inputSynthQueue, &playedDisplayQueue, &inputDisplayQueue })
        queue->clearOverflow();
}

void RealtimeMidiMessageCollector::discardQueues()
{
    cancelPendingUpdate();
    reset (sampleRate);
}

void RealtimeMidiMessageCollector::removeNextBlockOfMessages (juce::MidiBuffer& destination, int numSamples)
{
    removeNextBlockOfMessages (destination, numSamples, juce::Time::getMillisecondCounterHiRes());
}

void RealtimeMidiMessageCollector::removeNextBlockOfMessages (juce::MidiBuffer& destination, int numSamples,
                                                              double nowMilliseconds, int firstSample)
{
    // A collector that was never reset measures from the clock's start: held to a sane range.
    const auto elapsed = juce::jlimit (0.0, 1.0e9, (nowMilliseconds - lastBlockTime) * 0.001 * sampleRate);
    auto elapsedSamples = (int) std::lround (elapsed);
    // The count is later a divisor in addBlockMessages, so it must never be 0, even when two calls
    // share the same time.
    if (elapsedSamples < 2)
        elapsedSamples = 1;

    // Taken before lastBlockTime moves on: stamps are measured from the previous call, so a
    // message sounds in the block after the interval in which it arrived, with its spacing kept.
    const auto timeBase = lastBlockTime * 0.001;
    lastBlockTime = nowMilliseconds;

    const auto overflowed = playedSynthQueue.takeOverflow() | inputSynthQueue.takeOverflow();
    if (overflowed)
    {
        // Some note-offs may have been lost: silence everything rather than leave notes hanging.
        playedSynthQueue.clear();
        inputSynthQueue.clear();
        for (int channel = 1; channel <= 16; ++channel)
            destination.addEvent (juce::MidiMessage::allNotesOff (channel), firstSample);
        return;
    }

    // There is no sample to place anything on, and addBlockMessages relies on a length above 0;
    // the waiting messages are dropped, not saved for the next block.
    if (numSamples <= 0)
    {
        playedSynthQueue.clear();
        inputSynthQueue.clear();
        return;
    }

    addBlockMessages (playedSynthQueue, destination, numSamples, elapsedSamples, timeBase, firstSample);
    addBlockMessages (inputSynthQueue, destination, numSamples, elapsedSamples, timeBase, firstSample);
}

void RealtimeMidiMessageCollector::addBlockMessages (MidiNoteQueue& queue, juce::MidiBuffer& destination,
                                                     int numSamples, int elapsedSamples, double timeBase,
                                                     int firstSample)
{
    const auto n = numSamples;
    const auto d = elapsedSamples;

    // When more time passed than the block covers (a late callback), the last 32 blocks' worth of
    // messages are squeezed into this block in their order; older ones are dropped. Otherwise
    // messages keep their spacing and late ones gather at the block's end.
    const auto window = 32 * n;
    // With n = 512 the window is 16384 samples: for d = 20000 it starts at 3616, while for d =
    // 1024 it starts at 0 and nothing is cut off.
    const auto windowStart = juce::jmax (0, d - window);
    // Fixed-point factor in which 1024 means 1.0. For n = 512 and d = 1024 it is 512, or one half;
    // once d reaches the window it stays at 32.
    const auto scale = (n * 1024) / juce::jmin (window, d);

    MidiNoteQueue::Entry entry;
    while (queue.tryDequeue (entry))
    {
        // Stamps from far away (another clock) are held to a range where the arithmetic stays exact.
        const auto offset = juce::jlimit (-1.0e12, 1.0e12, (entry.time - timeBase) * sampleRate);
        const auto p = (juce::int64) std::llround (offset);
        juce::int64 position;

        if (n < d)
        {
            if (p < windowStart)
                continue;
            // The shift by 10 undoes the factor of 1024: with n = 512 and d = 1024, a message at p
            // = 600 lands on 600 * 512 / 1024 = 300.
            position = ((p - windowStart) * scale) >> 10;
        }
        else
        {
            // The elapsed span is aligned with the block's end: with n = 512 and d = 500, p = 0
            // lands on 12 and p = 499 on 511.
            position = p + n - d;
        }

        // The clamp keeps each event inside the block, so p = 600 in that last case gives 612 and
        // is held at 511. firstSample is added afterwards, so the limits stay relative to the
        // block.
        destination.addEvent (entry.data, (int) entry.size,
                              firstSample + (int) juce::jlimit<juce::int64> (0, n - 1, position));
    }
}
