// The song sheet of a long song: 300 bars with 600 chords, 12 sections and a lyric line per bar.
// "Rebuild" makes the model's bars, chords, sections and text lines from the song's trees;
// "Relayout" lays the sheet's blocks and rows out again at 1600 px. Each must stay well below 5 ms.
// The peer reads the same trees' properties into plain records without any of the sheet's rules
// (a plain copy of the same data), so the rebuild's own work shows beside the cost of reading.
#include "songsheet/SongSheetComponent.h"

#include <benchmark/benchmark.h>

namespace SongSheetBenchDetail
{
constexpr int numBars = 300;
// Two seconds is one 4/4 bar at the 120 BPM set below, so 300 bars make a 600-second song. The
// chord, section and time signature times further down are written for that length, so changing
// either constant means changing them too.
constexpr double barSeconds = 2.0;

// Passing nullptr as the undo manager keeps these writes out of any undo history. The returned
// tree is a handle to shared data, so appending it to a list copies no properties.
juce::ValueTree marker (double start, double end, const juce::String& text)
{
    juce::ValueTree m ("Marker");
    m.setProperty ("startTime", start, nullptr);
    m.setProperty ("endTime", end, nullptr);
    m.setProperty ("markerText", text, nullptr);
    m.setProperty ("markerColor", "ff3366cc", nullptr);
    return m;
}

struct LongSong
{
    // These are separate trees rather than children of root, because the model takes each as an
    // argument of its own. Root and notes stay empty in this song.
    juce::ValueTree root { "SongData" }, sections { "Sections" }, beats { "Beats" }, tonal { "Tonal" },
        timeSigs { "TimeSigs" }, lyric { "Lyric" }, notes { "Markers" };

    LongSong()
    {
        auto list = beats.getOrCreateChildWithName ("BeatTimings", nullptr);
        // The inclusive bound adds a 301st entry at 600 s, the song's end, so that bar 300 has an
        // end time as well as a start.
        for (int i = 0; i <= numBars; ++i)
        {
            juce::ValueTree bar ("BarBeat");
            bar.setProperty ("bar", i + 1, nullptr);
            bar.setProperty ("time", i * barSeconds, nullptr);
            list.appendChild (bar, nullptr);
        }
        beats.setProperty ("AvgBpm", 120.0, nullptr);
        tonal.setProperty ("Key", "G", nullptr);

        const char* labels[] { "G", "E:min7", "C:maj7", "D:7/3", "A:min", "B:7(b9)" };
        auto chords = tonal.getOrCreateChildWithName ("Chords", nullptr);
        // One chord a second gives two per two-second bar, and the six labels come round every
        // three bars.
        for (int i = 0; i < numBars * 2; ++i)
            chords.appendChild (marker (i, i + 1.0, labels[i % 6]), nullptr);

        auto timings = sections.getOrCreateChildWithName ("SectionTimings", nullptr);
        const char* names[] { "Intro", "Verse", "Chorus", "Bridge" };
        // Each section lasts 50 s, or 25 bars, so twelve of them fill the 600 s exactly and the
        // four names run through three times.
        for (int s = 0; s < 12; ++s)
            timings.appendChild (marker (s * 50.0, (s + 1) * 50.0, names[s % 4]), nullptr);

        timeSigs.appendChild (marker (0.0, 0.0, "4/4"), nullptr);
        // The change falls on a bar line: 300 s is the start of bar 151 and 340 s that of bar 171,
        // so twenty bars are in 6/8. These markers have equal start and end times, as each marks a
        // point and not a span.
        timeSigs.appendChild (marker (300.0, 300.0, "6/8"), nullptr);
        timeSigs.appendChild (marker (340.0, 340.0, "4/4"), nullptr);

        // Each line starts 0.5 s into its bar and ends 0.5 s before the next, so no lyric crosses
        // a bar line.
        for (int i = 0; i < numBars; ++i)
            lyric.appendChild (marker (i * barSeconds + 0.5, i * barSeconds + 1.5, "words sung in bar " + juce::String (i)),
                               nullptr);
    }

    void bind (SongSheetDataModel& model) const
    {
        model.setSongData (root, sections, beats, tonal, timeSigs, lyric, notes, numBars * barSeconds);
    }
};

// Member order matters here: the component holds a pointer to the model, so it is declared after
// it and destroyed before it. The constructor initialises the model, gives it the song and sets
// the width before asking for a layout.
struct Sheet
{
    Sheet()
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        song.bind (model);
        sheet.setDataModel (&model);
        sheet.setViewWidth (1600);
        sheet.rebuildLayout();
    }

    juce::ValueTree settings { "SongSheet" };
    LongSong song;
    SongSheetDataModel model;
    SongSheetComponent sheet { "songsheet", nullptr };
};
} // namespace SongSheetBenchDetail

using namespace SongSheetBenchDetail;

static void BM_SongSheetRebuild (benchmark::State& state)
{
    Sheet sheet;
    for (auto _ : state)
    {
        sheet.model.rebuild();
        benchmark::DoNotOptimize (sheet.model.getBars().data());
    }
    // Chords are counted after the timed loop, from the bars the last rebuild left.
    size_t chords = 0;
    for (const auto& bar : sheet.model.getBars())
        chords += bar.chords.size();
    // The entry at the song's end is not a playable bar, so one is taken off. The cast comes
    // before the subtraction, which therefore cannot wrap round on an empty list.
    state.counters["bars"] = (double) sheet.model.getBars().size() - 1;
    state.counters["chords"] = (double) chords;
}
BENCHMARK (BM_SongSheetRebuild)->Unit (benchmark::kMillisecond);

static void BM_SongSheetPlainCopyOfTheSameTrees (benchmark::State& state)
{
    LongSong song;
    struct Record
    {
        double start, end;
        juce::String text, colour;
    };
    // The vectors live outside the loop and are cleared rather than remade, so later passes reuse
    // their capacity and mostly time the property reads and string handling.
    std::vector<double> barTimes;
    std::vector<Record> chords, sections, lyrics;

    for (auto _ : state)
    {
        barTimes.clear();
        for (const auto& bar : song.beats.getChildWithName ("BeatTimings"))
            barTimes.push_back (bar.getProperty ("time"));

        const auto copy = [] (const juce::ValueTree& tree, std::vector<Record>& out)
        {
            out.clear();
            for (const auto& m : tree)
                out.push_back ({ m.getProperty ("startTime"), m.getProperty ("endTime"), m.getProperty ("markerText").toString(),
                                 m.getProperty ("markerColor").toString() });
        };
        copy (song.tonal.getChildWithName ("Chords"), chords);
        copy (song.sections.getChildWithName ("SectionTimings"), sections);
        copy (song.lyric, lyrics);
        benchmark::DoNotOptimize (chords.data());
    }
}
BENCHMARK (BM_SongSheetPlainCopyOfTheSameTrees)->Unit (benchmark::kMillisecond);

static void BM_SongSheetRelayout (benchmark::State& state)
{
    Sheet sheet;
    for (auto _ : state)
    {
        // Model and width stay the same between passes, so the bars are not rebuilt here and each
        // pass lays out the same content.
        sheet.sheet.rebuildLayout();
        benchmark::DoNotOptimize (sheet.sheet.getBarGeometry().data());
    }
    state.counters["blocks"] = (double) sheet.sheet.getSectionBlocks().size();
    state.counters["height"] = sheet.sheet.getHeight();
}
BENCHMARK (BM_SongSheetRelayout)->Unit (benchmark::kMillisecond);
