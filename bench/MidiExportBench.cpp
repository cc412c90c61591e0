// The MIDI export of a long transcription: 100 000 notes, every fourth with a short pitch bend,
// built into one track, converted to ticks and written as a standard MIDI file. Beside it the same
// notes are written by mido (Python) from a plain text list, a peer that builds and writes the same
// note and pitch-wheel messages. The export should stay well below 200 ms.
#include "transcription/MidiFileWriter.h"
#include "transcription/NoteGroupMidiExport.h"

#include "PeerPrograms.h"

#include <benchmark/benchmark.h>

namespace MidiExportBenchDetail
{
constexpr int numNotes = 100000;
// The spacing of the pitch bend values, about 11.6 ms. The peer's script spells out the same
// 512/44100, so the two must change together.
constexpr double frameSeconds = 512.0 / 44100.0;

struct Transcription
{
    NoteEventList notes;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("midi-export-bench", {});

    Transcription()
    {
        // The fixed seed gives the same notes in each run, which keeps times and file sizes
        // comparable.
        juce::Random random (11);
        for (int n = 0; n < numNotes; ++n)
        {
            // Starts lie 50 ms apart with less than 10 ms of jitter, so they stay in ascending
            // order, while lengths of 50 to 450 ms make many notes overlap.
            const float start = (float) n * 0.05f + random.nextFloat() * 0.01f;
            auto& note = notes.addEvent (30 + random.nextInt (60), 0.3f + 0.7f * random.nextFloat(), start,
                                         start + 0.05f + random.nextFloat() * 0.4f);
            if (n % 4 == 0)
                note.pitchBends = { 0, 1, 2, 3, 2, 1 };
        }
        notes.refreshSnapshot();
        folder.createDirectory();
    }

    ~Transcription() { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }
};

Transcription& transcription()
{
    // Built on the first call, ahead of the timed loops, and shared by both benchmarks so that
    // they write the same notes. Its destructor removes the folder at program exit.
    static Transcription shared;
    return shared;
}
} // namespace MidiExportBenchDetail

static void MidiExport_HundredThousandNotes (benchmark::State& state)
{
    auto& song = MidiExportBenchDetail::transcription();
    const auto target = song.file ("export.mid");
    for (auto _ : state)
    {
        auto track = createMidiTrackFromNotes ("Bass", song.notes, MidiExportBenchDetail::frameSeconds, 0.0, true, 0,
                                               0.0, 1.0e9, 34);
        // The peer's factor of 1920 ticks a second is the same tempo: 960 ticks a beat at 120 BPM,
        // two beats a second.
        toMidiTicks (*track, 120.0);
        juce::MidiFile midi;
        midi.addTrack (*track);
        benchmark::DoNotOptimize (writeMidiFile (target, midi));
    }
    state.counters["bytes"] = (double) target.getSize();
}
BENCHMARK (MidiExport_HundredThousandNotes)->Unit (benchmark::kMillisecond);

static void MidiExport_HundredThousandNotesMidoPeer (benchmark::State& state)
{
    auto& song = MidiExportBenchDetail::transcription();
    const auto list = song.file ("notes.txt");
    if (!list.existsAsFile())
    {
        juce::String text;
        for (const auto& note : song.notes.events)
        {
            // One line per note: pitch, velocity scaled from 0..1 to 0..127, start, end, then the
            // bends. The script reads these fields by position, so their order must stay.
            text << note->pitch << ' ' << juce::roundToInt (note->velocity * 127.0f) << ' ' << note->startTime << ' '
                 << note->endTime;
            for (const auto bend : note->pitchBends)
                text << ' ' << (int) bend;
            text << '\n';
        }
        list.replaceWithText (text);
    }
    // The second sort key settles events on the same tick: note-on first, then bends, then
    // note-off. Sorting comes before the delta times are taken, since each message stores its
    // distance from the previous one. A bend of 3 becomes int(3/6*8191) = 4095.
    const juce::String script =
        "import mido,sys\n"
        "f=mido.MidiFile(ticks_per_beat=960);t=mido.MidiTrack();f.tracks.append(t)\n"
        "ev=[]\n"
        "for line in open(sys.argv[1]):\n"
        "  p=line.split();n=int(p[0]);v=max(1,min(127,int(p[1])));s=float(p[2]);e=float(p[3])\n"
        "  ev.append((round(s*1920),0,mido.Message('note_on',note=n,velocity=v)))\n"
        "  for i,b in enumerate(p[4:]):\n"
        "    ev.append((round((s+i*512/44100)*1920),1,mido.Message('pitchwheel',pitch=max(-8192,min(8191,int(int(b)/6*8191))))))\n"
        "  ev.append((round(e*1920),2,mido.Message('note_off',note=n)))\n"
        "ev.sort(key=lambda x:(x[0],x[1]))\n"
        "last=0\n"
        "for tick,_,m in ev:\n"
        "  t.append(m.copy(time=tick-last));last=tick\n"
        "f.save(sys.argv[2])\n";
    const auto target = song.file ("peer.mid");
    // The timing covers the whole process, so Python's start and the parsing of the list count
    // too.
    for (auto _ : state)
        benchmark::DoNotOptimize (peer_programs::runToEnd (
            { "/usr/bin/python3", "-c", script, list.getFullPathName(), target.getFullPathName() }, 600000));
    state.counters["bytes"] = (double) target.getSize();
}
BENCHMARK (MidiExport_HundredThousandNotesMidoPeer)->Unit (benchmark::kMillisecond)->Iterations (2);
