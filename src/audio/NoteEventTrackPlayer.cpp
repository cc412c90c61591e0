#include "audio/NoteEventTrackPlayer.h"

#include <algorithm>
#include <cmath>

std::atomic<int> NoteEventTrackPlayer::skippedBlocks { 0 };
std::atomic<int> NoteEventTrackPlayer::exceptions { 0 };

void NoteEventTrackPlayer::setNoteEvents (NoteEventList::Ptr list, double newTimeOffset)
{
    NoteEventList::Ptr previous;
    {
        const juce::SpinLock::ScopedLockType scopedLock (lock);
        previous = std::exchange (noteEvents, std::move (list));
        timeOffset = newTimeOffset;
        needsReseek.store (1);
        noteOnIndex.store (0);
        noteOffIndex.store (0);
        seenListVersion = 0;
    }
    // The old list, if this was its last holder, is freed here, outside the lock.
}

NoteEventList::Ptr NoteEventTrackPlayer::getNoteEvents() const
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    return noteEvents;
}

void NoteEventTrackPlayer::seek (double seconds)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    // The position is kept even without a list, so a list installed later starts in step; and
    // before the rate is known, as seconds for when it is.
    playPosition.store (seconds * sampleRate.load());
    secondsBeforeRate = seconds;

    if (noteEvents == nullptr)
        return;

    if (noteEvents->lock.tryEnter())
    {
        const auto [onIndex, offIndex] = noteEvents->findPlayIndices ((float) (seconds - timeOffset));
        noteOnIndex.store (onIndex);
        noteOffIndex.store (offIndex);
        noteEvents->lock.exit();
    }
    else
    {
        // A writer holds the list: the next block finds the place once it has finished.
        needsReseek.store (1);
    }
}

void NoteEventTrackPlayer::setSampleRate (double newSampleRate)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    const auto oldRate = sampleRate.load();
    if (oldRate > 0.0 && newSampleRate > 0.0 && oldRate != newSampleRate)
        playPosition.store (playPosition.load() * newSampleRate / oldRate);
    else if (oldRate <= 0.0)
        playPosition.store (secondsBeforeRate * newSampleRate);
    sampleRate.store (newSampleRate);
}

void NoteEventTrackPlayer::renderMidi (juce::MidiBuffer& midi, int numSamples, float speed)
{
    if (playMode.load() != 1)
    {
        // A stopped track's synthesiser has been silenced.
        struckKeys.fill (0);
        return;
    }

    const auto advance = (double) numSamples * (double) speed;

    const juce::SpinLock::ScopedTryLockType trackLock (lock);
    if (!trackLock.isLocked())
    {
        // A seek or a new list is being installed: no events, but time moves on unless the seek
        // has already set the new place.
        auto position = playPosition.load();
        playPosition.compare_exchange_strong (position, position + advance);
        return;
    }

    const auto position = playPosition.load();
    const auto blockEnd = position + advance;
    auto* list = noteEvents.get();

    if (list != nullptr && sampleRate.load() > 0.0 && numSamples > 0 && speed > 0.0f)
    {
        const auto semitones = transpose.load();
        if (semitones != lastTranspose)
        {
            // Sounding notes were started under the old transposition; their note-offs would miss.
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 0);
            lastTranspose = semitones;
            struckKeys.fill (0);
        }

        if (list->lock.tryEnter())
        {
            // An empty list is still looked at: the edit that emptied it may have taken a sounding
            // note away.
            if (playMode.load() == 1)
                addDueEvents (*list, midi, numSamples, position, blockEnd, speed);
            list->lock.exit();
        }
        else
        {
            skippedBlocks.fetch_add (1);
        }
    }

    playPosition.store (blockEnd);
}

void NoteEventTrackPlayer::addDueEvents (NoteEventList& list, juce::MidiBuffer& midi, int numSamples, double position,
                                         double blockEnd, float speed)
{
    const auto rate = sampleRate.load();
    const auto semitones = lastTranspose;

    if (seenListVersion != list.getLastChangeTime() || needsReseek.load() != 0)
    {
        needsReseek.store (0);
        seenListVersion = list.getLastChangeTime();
        const auto t = (float) (position / rate - timeOffset);
        const auto [onIndex, offIndex] = list.findPlayIndices (t);
        noteOnIndex.store (onIndex);
        noteOffIndex.store (offIndex);
        releaseKeysNoLongerHeld (list, midi, t);
    }

    const auto velocityOf = [] (float velocity) { return juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f)); };

    const auto offsetOf = [&] (double eventPosition)
    { return (int) juce::jlimit<long> (0, numSamples - 1, std::lround ((eventPosition - position) / speed)); };

    // Adds the events of one order that are due by the block's end, from `index` on: each at its
    // song time over the speed, its note transposed (notes that leave 0..127 are skipped), those
    // that `include` turns down left out.
    const auto addDue = [&] (const auto& order, int& index, auto timeOf, auto makeMessage, auto include)
    {
        for (const auto count = (int) order.size(); index < count; ++index)
        {
            const NoteEvent& note = *order[(size_t) index];
            const auto seconds = (double) timeOf (note) + timeOffset;
            const auto eventPosition = seconds * rate;
            if (eventPosition > blockEnd)
                break;

            const auto number = note.pitch + semitones;
            if (number < 0 || number > 127 || !include (note))
                continue;

            auto message = makeMessage (number, note);
            message.setTimeStamp (seconds);
            midi.addEvent (message, offsetOf (eventPosition));

            auto& struck = struckKeys[(size_t) number];
            if (message.isNoteOn())
                struck = (uint8_t) std::min (255, struck + 1);
            else if (struck > 0)
                --struck;
        }
    };

    auto offIndex = noteOffIndex.load();
    auto onIndex = noteOnIndex.load();
    const auto firstOffIndex = offIndex;
    const auto firstOnIndex = onIndex;

    // Releases come before strikes at the same sample, so a note that ends where the next of its
    // key begins lets that one sound. A note struck in this block that also ends on its strike's
    // sample (no length, or less than a sample) is released after the strike instead.
    const auto endsOnItsStrike = [&] (const NoteEvent& note)
    {
        return firstOnIndex < (int) list.events.size() &&
               !NoteEventList::isBeforeInStartOrder (&note, list.events[(size_t) firstOnIndex].get()) &&
               offsetOf (((double) note.startTime + timeOffset) * rate) ==
                   offsetOf (((double) note.endTime + timeOffset) * rate);
    };
    const auto noteOff = [&] (int number, const NoteEvent& note)
    { return juce::MidiMessage::noteOff (1, number, (juce::uint8) velocityOf (note.velocity)); };
    const auto endOf = [] (const NoteEvent& note) { return note.endTime; };

    try
    {
        addDue (list.eventsByEnd, offIndex, endOf, noteOff,
                [&] (const NoteEvent& note) { return !endsOnItsStrike (note); });

        // A velocity that rounds to 0 would read as a note-off: the quietest note-on is 1.
        addDue (
            list.events, onIndex, [] (const NoteEvent& note) { return note.startTime; },
            [&] (int number, const NoteEvent& note)
            { return juce::MidiMessage::noteOn (1, number, (juce::uint8) juce::jmax (1, velocityOf (note.velocity))); },
            [] (const NoteEvent&) { return true; });

        auto lateOffIndex = firstOffIndex;
        addDue (list.eventsByEnd, lateOffIndex, endOf, noteOff, endsOnItsStrike);
    }
    catch (...)
    {
        exceptions.fetch_add (1);
    }

    noteOffIndex.store (offIndex);
    noteOnIndex.store (onIndex);
}

void NoteEventTrackPlayer::releaseKeysNoLongerHeld (const NoteEventList& list, juce::MidiBuffer& midi, float t)
{
    if (std::none_of (struckKeys.begin(), struckKeys.end(), [] (uint8_t count) { return count > 0; }))
        return;

    // The notes held down at t start within the longest note's length before it.
    std::array<bool, 128> held {};
    const auto semitones = lastTranspose;
    const auto first = list.findPlayIndices (t - list.getMaxDuration()).first;
    const auto last = list.findPlayIndices (t).first;
    for (auto i = first; i < last; ++i)
    {
        const auto& note = *list.events[(size_t) i];
        const auto number = note.pitch + semitones;
        if (note.endTime >= t && number >= 0 && number < 128)
            held[(size_t) number] = true;
    }

    for (size_t key = 0; key < struckKeys.size(); ++key)
    {
        if (struckKeys[key] == 0 || held[key])
            continue;
        midi.addEvent (juce::MidiMessage::noteOff (1, (int) key), 0);
        struckKeys[key] = 0;
    }
}
