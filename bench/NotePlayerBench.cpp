// Note-track playback: finding the place in a 50,000-note track after a jump, and one 512-frame
// device block of the note-track player with 8 playing tracks whose piano synths keep all 24 of
// their voices sounding.
#include "audio/LvSynth.h"
#include "audio/MultiMidiTrackPlayer.h"
#include "audio/NoteEventTrackPlayer.h"
#include "PianoNoteTracks.h"

#include <benchmark/benchmark.h>

namespace note_player_bench
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** 50,000 notes over about 40 minutes: every 50 ms a note of 0.1 to 2 s on a changing pitch. */
NoteEventList::Ptr makeLongTrack()
{
    auto list = std::make_shared<NoteEventList>();
    juce::Random random (1234);
    for (int i = 0; i < 50000; ++i)
    {
        const auto start = (float) i * 0.05f;
        list->addEvent (30 + random.nextInt (70), 0.5f + 0.5f * random.nextFloat(), start,
                        start + 0.1f + 1.9f * random.nextFloat());
    }
    list->refreshSnapshot();
    return list;
}

} // namespace note_player_bench

static void BM_NoteTrackSeekIn50000Notes (benchmark::State& state)
{
    NoteEventTrackPlayer player;
    player.setSampleRate (note_player_bench::rate);
    player.setNoteEvents (note_player_bench::makeLongTrack(), 0.0);

    juce::Random random (99);
    for (auto _ : state)
    {
        player.seek (random.nextDouble() * 2500.0);
        benchmark::DoNotOptimize (player.getNoteOnIndex());
    }
}
BENCHMARK (BM_NoteTrackSeekIn50000Notes);

static void BM_NotePlayerBlockOf8TracksWith24Voices (benchmark::State& state)
{
    using namespace note_player_bench;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    MultiMidiTrackPlayer player;
    auto tracks = piano_note_tracks::addTo (player, formats, 8, 600);
    player.prepareToPlay (blockSize, rate);

    // Without a transport the tracks are enabled stopped; a running song sets them playing.
    for (auto& track : tracks)
        track->setPlayState (MidiTrack::playing);

    juce::AudioBuffer<float> block (2, blockSize);
    const auto render = [&]
    {
        block.clear();
        player.setPlaybackSpeed (1.0);
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    };
    for (int i = 0; i < 16; ++i)
        render();

    int blocks = 0;
    for (auto _ : state)
    {
        render();
        benchmark::DoNotOptimize (block.getReadPointer (0));

        // Ten minutes of notes: start again before they run out.
        if (++blocks == 500 * (int) rate / blockSize)
        {
            for (auto& track : tracks)
                track->seek (0.0);
            blocks = 0;
        }
    }
    state.SetItemsProcessed (state.iterations() * blockSize);

    // How many voices were sounding at the end, over all tracks.
    int sounding = 0;
    for (auto& track : tracks)
        for (int v = 0; v < track->getSynthesiser()->getSynthesiser().getNumVoices(); ++v)
            sounding += track->getSynthesiser()->getSynthesiser().getVoice (v)->isVoiceActive() ? 1 : 0;
    state.counters["voices"] = sounding;
}
BENCHMARK (BM_NotePlayerBlockOf8TracksWith24Voices)->Unit (benchmark::kMicrosecond);
