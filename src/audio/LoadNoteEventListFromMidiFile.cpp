#include "audio/LoadNoteEventListFromMidiFile.h"

#include "document/RegularFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace detail::midifilenotes
{
bool allNoteOnsOnDrumChannel (const juce::MidiFile& midi)
{
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
            if (holder->message.isNoteOn() && holder->message.getChannel() != 10)
                return false;
    return true;
}
} // namespace detail::midifilenotes

NoteEventList::Ptr loadNoteEventListFromMidiFile (const juce::File& file, bool detectDrums)
{
    // Only a regular file: opening a pipe named like a MIDI file would hold the program until
    // something wrote to it.
    if (!isRegularFile (file))
        return {};

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return {};

    juce::MidiFile midi;
    if (!midi.readFrom (*stream, true))
        return {};

    // A time division that counts no ticks (none a quarter note, or none an SMPTE frame) leaves the
    // events without times in seconds.
    const auto timeFormat = midi.getTimeFormat();
    if (timeFormat == 0 || (timeFormat < 0 && (timeFormat & 0xff) == 0))
        return {};
    midi.convertTimestampTicksToSeconds();

    const auto isDrums = detectDrums && detail::midifilenotes::allNoteOnsOnDrumChannel (midi);
    const auto fileEnd = midi.getLastTimestamp();

    juce::MidiMessageSequence tempoEvents;
    midi.findAllTempoEvents (tempoEvents);

    auto list = std::make_shared<NoteEventList>();

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto& track = *midi.getTrack (t);
        auto secondsPerQuarter = 0.5;
        int nextTempo = 0;

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& message = track.getEventPointer (i)->message;
            if (!message.isNoteOn())
                continue;

            const auto start = message.getTimeStamp();
            for (; nextTempo < tempoEvents.getNumEvents() &&
                   tempoEvents.getEventPointer (nextTempo)->message.getTimeStamp() <= start;
                 ++nextTempo)
            {
                const auto value = tempoEvents.getEventPointer (nextTempo)->message.getTempoSecondsPerQuarterNote();
                if (value > 0.0)
                    secondsPerQuarter = value;
            }

            // A note that is never released lasts to the end of the file, or a beat when the file
            // ends with it: a note that ended where it starts would not be seen.
            const auto released = track.getEventPointer (i)->noteOffObject != nullptr;
            auto end = juce::jmax (start, released ? track.getTimeOfMatchingKeyUp (i) : fileEnd);
            if (!released && end <= start)
                end = start + secondsPerQuarter;

            if (isDrums)
                end = juce::jmax (end, start + secondsPerQuarter * 0.25);

            list->addEvent (message.getNoteNumber(), message.getFloatVelocity(), (float) start, (float) end);
        }
    }

    list->refreshSnapshot();
    return list;
}
