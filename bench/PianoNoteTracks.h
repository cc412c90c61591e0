#pragma once

#include "audio/LvSynth.h"
#include "audio/MultiMidiTrackPlayer.h"
#include "audio/NoteEventTrackPlayer.h"

#include <vector>

/** Note tracks for the benchmarks: each strikes 24 pitches once a second and holds them for 0.9 s,
    so that its piano synth keeps 24 voices sounding.
*/
namespace piano_note_tracks
{
inline NoteEventList::Ptr makeChordTrack (int track, int seconds)
{
    auto list = std::make_shared<NoteEventList>();
    for (int second = 0; second < seconds; ++second)
        for (int voice = 0; voice < 24; ++voice)
            list->addEvent (36 + voice * 2 + track % 2, 0.8f, (float) second, (float) second + 0.9f);
    list->refreshSnapshot();
    return list;
}

/** Adds `count` such tracks of `seconds`, enabled, each with the piano sample, to the player. */
inline std::vector<MidiTrack::Ptr> addTo (MultiMidiTrackPlayer& player, juce::AudioFormatManager& formats, int count,
                                          int seconds)
{
    std::vector<MidiTrack::Ptr> tracks;
    for (int t = 0; t < count; ++t)
    {
        auto notes = std::make_unique<NoteEventTrackPlayer>();
        notes->setNoteEvents (makeChordTrack (t, seconds), 0.0);
        auto synth = std::make_unique<LvSynth> (nullptr, formats);
        loadSynthSample (*synth, "piano");

        auto track = std::make_shared<MidiTrack> (std::move (notes));
        track->setSynthesiser (std::move (synth));
        tracks.push_back (track);
        player.addTrack (juce::String (t), track);
        player.setTrackEnabled (juce::String (t), true);
    }
    return tracks;
}
} // namespace piano_note_tracks
