// Reading the pitch-spectrum cache of a ten-minute song: 88 pitch rows of 25,000 frames (24 ms
// each) at one byte per value, converted back to floats (the target is under 50 ms). Beside it,
// loading the same file's bytes alone, and reading a note cache of 20,000 notes.
#include "transcription/NoteEventsCacheFile.h"
#include "transcription/PitchSpectrumCacheFile.h"

#include <benchmark/benchmark.h>

#include <random>

namespace note_cache_bench
{
// 25,000 frames of 0.024 s make 600 s, and with 88 rows the spectrum holds 2,200,000 values.
constexpr int pitchRows = 88;
constexpr int tenMinutesOfFrames = 25000;

// Writes both cache files when built and removes them when destroyed, so the benchmarks only read.
struct CacheFiles
{
    CacheFiles()
    {
        // TemporaryFile only picks an unused path; the folder has to exist before the two writes
        // below.
        folder.getFile().createDirectory();

        Block2d<float> spectrum (pitchRows, tenMinutesOfFrames);
        // The fixed seed gives the same values, and so the same work, on every run.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> level (0.0f, 1.0f);
        for (auto& value : spectrum.data)
            value = level (random);
        writePitchSpectrumCache (pitches(), spectrum, 0.024f, 27.5f, 4186.0f, 12);

        AAudioToPitch::OutputResults results;
        results.notes = std::make_shared<NoteEventList>();
        // Pitches cycle through 21 to 108. Starts are 0.03 s apart and notes last 0.2 s, so about
        // seven overlap; the last starts near 599.97 s.
        for (int i = 0; i < 20000; ++i)
            results.notes->addEvent (21 + i % 88, level (random), (float) i * 0.03f, (float) i * 0.03f + 0.2f);
        WriteAllNoteEventsToFile (notes(), results);
    }

    // Runs before the member's own destructor, which would not remove a folder that still has
    // files in it.
    ~CacheFiles() { folder.getFile().deleteRecursively(); }

    juce::File pitches() const { return folder.getFile().getChildFile ("Piano.pitches"); }
    juce::File notes() const { return folder.getFile().getChildFile ("Piano.notes"); }

    juce::TemporaryFile folder;
};

const CacheFiles& getFiles()
{
    // Built on the first call and shared by all three benchmarks until the program exits.
    static const CacheFiles files;
    return files;
}
} // namespace note_cache_bench

static void BM_ReadTenMinutePitchCache (benchmark::State& state)
{
    // Fetched ahead of the loop, so writing the files is never timed.
    const auto file = note_cache_bench::getFiles().pitches();
    for (auto _ : state)
    {
        // A new block each pass keeps its allocation in the measured time.
        Block2d<float> spectrum;
        float secondsPerFrame = 0, lowest = 0, highest = 0;
        int32_t binsPerOctave = 0;
        if (!readPitchSpectrumCache (file, spectrum, secondsPerFrame, lowest, highest, binsPerOctave))
        {
            state.SkipWithError ("the cache did not read");
            break;
        }
        benchmark::DoNotOptimize (spectrum.data.data());
    }
}
// Wall-clock time also counts waiting on the disk, which CPU time would miss.
BENCHMARK (BM_ReadTenMinutePitchCache)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_LoadTenMinutePitchCacheBytesOnly (benchmark::State& state)
{
    const auto file = note_cache_bench::getFiles().pitches();
    for (auto _ : state)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        benchmark::DoNotOptimize (bytes.getData());
    }
}
BENCHMARK (BM_LoadTenMinutePitchCacheBytesOnly)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_ReadNoteCacheOf20000Notes (benchmark::State& state)
{
    const auto file = note_cache_bench::getFiles().notes();
    for (auto _ : state)
    {
        AAudioToPitch::OutputResults results;
        if (!readNoteEventsFile (file, results))
        {
            state.SkipWithError ("the cache did not read");
            break;
        }
        benchmark::DoNotOptimize (results.notes.get());
    }
}
BENCHMARK (BM_ReadNoteCacheOf20000Notes)->Unit (benchmark::kMillisecond)->UseRealTime();
