// The MusicXML export of a long song: 400 bars of 4/4 with four pitched tracks, each holding n notes.
// The writer's document (quantising, voices, durations and lines) is measured beside a peer that
// reads the same notes and prints one plain line per note and bar without any notation rules, so
// the notation's own cost shows beside the cost of walking and printing the same data. It should
// stay below a second for 5000 notes a track and grow linearly in the number of notes.
#include "songsheet/musicxml/MusicXmlWriter.h"

#include <benchmark/benchmark.h>

namespace MusicXmlBenchDetail
{
constexpr int numBars = 400;
constexpr double barSeconds = 2.0;

struct LongSong
{
    juce::ValueTree settings { "SongSheet" };
    juce::ValueTree root { "SongData" }, sections { "Sections" }, beats { "Beats" }, tonal { "Tonal" },
        timeSigs { "TimeSigs" }, lyric { "Lyric" }, notes { "Markers" };
    SongSheetDataModel model;
    std::vector<MusicXmlExportTrackInfo> tracks;

    explicit LongSong (int notesPerTrack)
    {
        auto list = beats.getOrCreateChildWithName ("BeatTimings", nullptr);
        for (int i = 0; i <= numBars; ++i)
        {
            juce::ValueTree bar ("BarBeat");
            bar.setProperty ("bar", i, nullptr);
            bar.setProperty ("time", i * barSeconds, nullptr);
            list.appendChild (bar, nullptr);
        }
        beats.setProperty ("AvgBpm", 120.0, nullptr);
        auto chords = tonal.getOrCreateChildWithName ("Chords", nullptr);
        const char* labels[] { "G", "E:min7", "C:maj7", "D:7(b9)" };
        for (int i = 0; i < numBars; ++i)
        {
            juce::ValueTree m ("Marker");
            m.setProperty ("startTime", i * barSeconds, nullptr);
            m.setProperty ("endTime", (i + 1) * barSeconds, nullptr);
            m.setProperty ("markerText", labels[i % 4], nullptr);
            chords.appendChild (m, nullptr);
        }
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        model.setSongData (root, sections, beats, tonal, timeSigs, lyric, notes, numBars * barSeconds);
        model.rebuild();

        juce::Random random (7);
        const double length = numBars * barSeconds;
        for (int t = 0; t < 4; ++t)
        {
            auto events = std::make_shared<NoteEventList>();
            for (int n = 0; n < notesPerTrack; ++n)
            {
                const double start = length * n / notesPerTrack + random.nextDouble() * 0.05;
                const double duration = 0.1 + random.nextDouble() * 0.6;
                events->addEvent (40 + random.nextInt (40), 0.7f, (float) start, (float) (start + duration));
            }
            events->refreshSnapshot();
            MusicXmlExportTrackInfo info;
            info.instrumentName = "Track " + juce::String (t + 1);
            info.notes = events;
            info.staffLayout = (int) MusicXmlStaffLayout::Grand;
            tracks.push_back (info);
        }
    }
};
} // namespace MusicXmlBenchDetail

static void MusicXml_Document (benchmark::State& state)
{
    MusicXmlBenchDetail::LongSong song ((int) state.range (0));
    MusicXmlWriter::Options options;
    options.tracks = song.tracks;
    size_t bytes = 0;
    for (auto _ : state)
    {
        MusicXmlWriter writer (song.model);
        bytes = writer.buildDocumentText (options).getNumBytesAsUTF8();
        benchmark::DoNotOptimize (bytes);
    }
    state.counters["bytes"] = (double) bytes;
    state.SetComplexityN (state.range (0));
}
BENCHMARK (MusicXml_Document)->Arg (1250)->Arg (2500)->Arg (5000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);

static void MusicXml_PlainNoteLinesPeer (benchmark::State& state)
{
    MusicXmlBenchDetail::LongSong song ((int) state.range (0));
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::StringArray out;
        for (const auto& track : song.tracks)
        {
            const juce::SpinLock::ScopedLockType hold (track.notes->lock);
            for (const auto& e : track.notes->events)
                out.add ("      <note pitch=\"" + juce::String (e->pitch) + "\" start=\"" + juce::String (e->startTime)
                         + "\" end=\"" + juce::String (e->endTime) + "\"/>");
        }
        bytes = out.joinIntoString ("\n").getNumBytesAsUTF8();
        benchmark::DoNotOptimize (bytes);
    }
    state.counters["bytes"] = (double) bytes;
    state.SetComplexityN (state.range (0));
}
BENCHMARK (MusicXml_PlainNoteLinesPeer)->Arg (1250)->Arg (2500)->Arg (5000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
