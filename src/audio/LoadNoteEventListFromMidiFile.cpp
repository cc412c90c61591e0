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
    midi.convertTimestampTicksToSeconds();

    const auto isDrums = detectDrums && detail::midifilenotes::allNoteOnsOnDrumChannel (midi);

    juce::MidiMessageSequence tempoEvents;
    if (isDrums)
        midi.findAllTempoEvents (tempoEvents);

    auto list = std::make_shared<NoteEventList>();

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto& track = *midi.getTrack (t);
        const auto trackEnd = track.getEndTime();
        auto secondsPerQuarter = 0.5;
        int nextTempo = 0;

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& message = track.getEventPointer (i)->message;
            if (!message.isNoteOn())
                continue;

            const auto start = message.getTimeStamp();

            // A note-on without a note-off would otherwise end before it starts and hang.
            auto end = track.getEventPointer (i)->noteOffObject != nullptr ? track.getTimeOfMatchingKeyUp (i) : trackEnd;
            end = juce::jmax (start, end);

            if (isDrums)
            {
                for (; nextTempo < tempoEvents.getNumEvents()
                       && tempoEvents.getEventPointer (nextTempo)->message.getTimeStamp() <= start;
                     ++nextTempo)
                {
                    const auto value = tempoEvents.getEventPointer (nextTempo)->message.getTempoSecondsPerQuarterNote();
                    if (value > 0.0)
                        secondsPerQuarter = value;
                }
                end = juce::jmax (end, start + secondsPerQuarter * 0.25);
            }

            list->addEvent (message.getNoteNumber(), message.getFloatVelocity(), (float) start, (float) end);
        }
    }

    list->refreshSnapshot();
    return list;
}
