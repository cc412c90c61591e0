// Loading and saving a large song file: 2,000 markers and an exact beat grid of 2,000 beats.
#include "document/Identifiers.h"
#include "document/SongFile.h"
#include "document/ValueText.h"

#include <benchmark/benchmark.h>

namespace
{
// Builds the song in memory from fixed formulas, so the save and load benchmarks work on the same
// content in every run. A ValueTree is a handle to shared data, so what is set on a child fetched
// from the song changes the song itself.
juce::ValueTree makeLargeSong()
{
    juce::ValueTree song (IDs::SongData);
    song.setProperty (IDs::songName, "Benchmark Song", nullptr);
    song.setProperty (IDs::audioFilename, "Band/Album/Benchmark Song.mp3", nullptr);
    // Has to come before the rest: the code below fetches Beats, Tonal, Lyric and Transport by
    // name and adds to them without creating them. A missing child would come back as an invalid
    // tree and its data would not reach the song.
    SongFile::normalise (song, nullptr, 1.0f);

    constexpr int numBeats = 2000, beatsPerBar = 4;
    constexpr double beatPeriod = 0.5;

    // The grid's stored text: beat times, then bar-line beat indices and per-bar metre records.
    juce::MemoryOutputStream grid;
    // The remainder term shifts beats by 0 to 6 ms, so the spacing is uneven: mostly 0.501 s, and
    // 0.494 s on each return to zero. Beat 8, for example, falls at 0.25 + 4.0 + 0.001 = 4.251 s.
    for (int i = 0; i < numBeats; ++i)
        grid.writeDouble (0.25 + beatPeriod * i + 0.001 * (i % 7));
    // The end is included, giving 501 lines for 500 bars; the last index, 2000, is one past the
    // last beat and closes the final bar.
    for (int bar = 0; bar <= numBeats / beatsPerBar; ++bar)
        grid.writeInt (bar * beatsPerBar);
    // Three ints for each bar. The stream comes to 2,000 * 8 + 501 * 4 + 500 * 12 = 24,004 bytes
    // before it is encoded.
    for (int bar = 0; bar < numBeats / beatsPerBar; ++bar)
    {
        grid.writeInt (beatsPerBar);
        grid.writeInt (4);
        grid.writeInt (0);
    }

    auto beats = song.getChildWithName (IDs::Beats);
    // This is JUCE's own encoding of a MemoryBlock, which puts the size in front and differs from
    // standard Base64, so it has to be read back with JUCE's matching fromBase64Encoding.
    beats.setProperty (IDs::ExactBeatGrid, grid.getMemoryBlock().toBase64Encoding(), nullptr);
    beats.setProperty (IDs::Bpm, 120.0, nullptr);
    juce::ValueTree barList (IDs::BeatTimings);
    // One entry per bar, at the even time without the grid's small shifts: bar 2 is listed at 4.25
    // s, where the grid has 4.251 s. Bars count from 0 here and beats from 1.
    for (int bar = 0; bar < numBeats / beatsPerBar; ++bar)
    {
        juce::ValueTree entry (IDs::BarBeat);
        entry.setProperty (IDs::time, 0.25 + beatPeriod * beatsPerBar * bar, nullptr);
        entry.setProperty (IDs::bar, bar, nullptr);
        entry.setProperty (IDs::beat, 1, nullptr);
        barList.appendChild (entry, nullptr);
    }
    beats.appendChild (barList, nullptr);

    // Chords on every beat for the first 1,500 beats, and 500 lyric lines.
    const char* chordNames[] = { "C", "Am", "F", "G7", "Dm7", "E7/G#" };
    juce::ValueTree chords (IDs::Chords);
    // Each chord ends exactly where the next begins, so the lane has no gaps; the six names repeat
    // in turn.
    for (int i = 0; i < 1500; ++i)
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, 0.25 + beatPeriod * i, nullptr);
        marker.setProperty (IDs::endTime, 0.25 + beatPeriod * (i + 1), nullptr);
        marker.setProperty (IDs::markerText, chordNames[i % 6], nullptr);
        marker.setProperty (IDs::markerColor, ValueText::colourToText (juce::Colour (0xffe1e8c9)), nullptr);
        chords.appendChild (marker, nullptr);
    }
    song.getChildWithName (IDs::Tonal).appendChild (chords, nullptr);

    auto lyric = song.getChildWithName (IDs::Lyric);
    // A line starts every 2 seconds and lasts 1.75, leaving gaps of 0.25 s. The last ends at
    // 999.75 s, still within the grid's 1,000 seconds or so.
    for (int i = 0; i < 500; ++i)
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, 2.0 * i, nullptr);
        marker.setProperty (IDs::endTime, 2.0 * i + 1.75, nullptr);
        marker.setProperty (IDs::markerText, "A line of the lyrics, number " + juce::String (i), nullptr);
        lyric.appendChild (marker, nullptr);
    }

    song.getChildWithName (IDs::Transport)
        .setProperty (IDs::loopRegion, ValueText::rangeToText ({ 12.5, 30.25 }), nullptr);
    return song;
}
} // namespace

static void BM_SongFileSave (benchmark::State& state)
{
    const auto song = makeLargeSong();
    // Used for its unique path only, which is turned into a directory so that the song can have a
    // fixed file name inside it.
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto file = folder.getFile().getChildFile ("Benchmark Song.song");

    for (auto _ : state)
    {
        auto result = SongFile::write (song, file, SongFile::documentLineWrap);
        if (result.failed())
            state.SkipWithError (result.getErrorMessage().toRawUTF8());
    }
    // The size is read after the loop, once the file has been written; each iteration replaces the
    // same file with the same content, so one size holds for all.
    state.SetBytesProcessed (state.iterations() * file.getSize());
    // TemporaryFile's own clean-up does not remove a directory that still has files in it, so the
    // folder is deleted here with its contents.
    folder.getFile().deleteRecursively();
}
BENCHMARK (BM_SongFileSave)->Unit (benchmark::kMillisecond);

static void BM_SongFileLoadAndNormalise (benchmark::State& state)
{
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto file = folder.getFile().getChildFile ("Benchmark Song.song");
    // Written once before the timing, so that the loop measures reading only.
    SongFile::write (makeLargeSong(), file, SongFile::documentLineWrap);

    for (auto _ : state)
    {
        // A new tree for each pass, so that normalise works on what was just loaded and not on the
        // result of the pass before.
        juce::ValueTree song;
        auto result = SongFile::load (file, song);
        if (result.failed())
            state.SkipWithError (result.getErrorMessage().toRawUTF8());
        SongFile::normalise (song, nullptr, 1.0f);
        benchmark::DoNotOptimize (song.getNumChildren());
    }
    state.SetBytesProcessed (state.iterations() * file.getSize());
    folder.getFile().deleteRecursively();
}
BENCHMARK (BM_SongFileLoadAndNormalise)->Unit (benchmark::kMillisecond);

namespace
{
// A song whose one marker lane holds `count` markers: the shape of a crafted song of tens of MB.
juce::ValueTree makeSongOfManyMarkers (int count)
{
    juce::ValueTree song (IDs::SongData);
    SongFile::normalise (song, nullptr, 1.0f);
    auto markers = song.getChildWithName (IDs::Markers);
    // Start and end are equal, so the markers have no length; they stand half a second apart, the
    // last of 80,000 at 39,999.5 s.
    for (int i = 0; i < count; ++i)
        markers.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, 0.5 * i },
                                                             { IDs::endTime, 0.5 * i },
                                                             { IDs::markerText, "Marker " + juce::String (i) } }),
                             nullptr);
    return song;
}
} // namespace

// Saving a song of many markers, beside the framework's own writing of the same XML (made once,
// outside the timing): the save takes time in proportion to the markers, as the writing does, where
// it once grew with their number squared (80,000 markers took minutes).
static void BM_SongFileSaveOfManyMarkers (benchmark::State& state)
{
    const auto song = makeSongOfManyMarkers ((int) state.range (0));
    juce::TemporaryFile file (".song");
    for (auto _ : state)
        if (auto result = SongFile::write (song, file.getFile(), SongFile::plainLineWrap); result.failed())
            state.SkipWithError (result.getErrorMessage().toRawUTF8());
    // Counts markers, not bytes, so the rate stays about level between the two sizes as long as
    // the time grows in proportion to them.
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
// The sizes are a factor of four apart: time in proportion shows as about 4 times as long, growth
// with the square as about 16 times.
BENCHMARK (BM_SongFileSaveOfManyMarkers)->Arg (20000)->Arg (80000)->Unit (benchmark::kMillisecond);

static void BM_XmlWriteOfManyMarkers (benchmark::State& state)
{
    const auto xml = SongFile::createXml (makeSongOfManyMarkers ((int) state.range (0)));
    juce::TemporaryFile file (".song");
    for (auto _ : state)
    {
        juce::FileOutputStream out (file.getFile());
        // A FileOutputStream on an existing file starts at its end. Going back to 0 and then
        // cutting the file at that position makes each pass replace the last; without both steps
        // the file would grow with every iteration.
        out.setPosition (0);
        out.truncate();
        juce::XmlElement::TextFormat format;
        // The same wrap length as in the save benchmark, so that both lay out their lines alike
        // and the times can be compared.
        format.lineWrapLength = SongFile::plainLineWrap;
        xml->writeTo (out, format);
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_XmlWriteOfManyMarkers)->Arg (20000)->Arg (80000)->Unit (benchmark::kMillisecond);
