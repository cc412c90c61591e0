// The song factory (tools/songfactory) making songs of the training set's kind one at a time, as
// one process of a set run: arrangement, synthesis, mixing, FLAC and labels.
#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

static void BM_SongFactoryOneSong (benchmark::State& state)
{
    const juce::TemporaryFile folder;
    // Raised by one in each iteration, so the runs ask for 900000, 900001 and 900002 and no song
    // is made twice.
    int seed = 900000;
    double audioSeconds = 0.0;

    for (auto _ : state)
    {
        juce::ChildProcess factory;
        const juce::StringArray command { LYREVALE_BENCH_PYTHON,
                                          LYREVALE_BENCH_SOURCE_DIR "/tools/songfactory/make_set.py",
                                          "custom", "--first", juce::String (seed++), "--count", "1",
                                          "--jobs", "1", "--out", folder.getFile().getFullPathName() };
        // The checks run in order: the exit code is only asked for once the process has started
        // and has finished within ten minutes (600,000 ms).
        if (!factory.start (command) || !factory.waitForProcessToFinish (600000) || factory.getExitCode() != 0)
        {
            state.SkipWithError ("the song factory failed (python3-mido, fluidsynth, fluid-soundfont-gm)");
            return;
        }
    }

    // The durations are added up from the label files after the loop, so reading and parsing them
    // is not timed.
    for (const auto& labels : folder.getFile().findChildFiles (juce::File::findFiles, false, "song-*.json"))
        audioSeconds += (double) juce::JSON::parse (labels)["duration"];

    // kIsRate divides the value by the elapsed time in seconds, so the factor 60 turns it into
    // songs per minute: three songs in 90 s give 3 * 60 / 90 = 2. UseRealTime makes that elapsed
    // time wall-clock time, which covers the child process.
    state.counters["songs_per_minute"] =
        benchmark::Counter ((double) state.iterations() * 60.0, benchmark::Counter::kIsRate);
    state.counters["audio_seconds_per_song"] = audioSeconds / (double) state.iterations();
    folder.getFile().deleteRecursively();
}
BENCHMARK (BM_SongFactoryOneSong)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();
