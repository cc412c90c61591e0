// Loading a five-minute 48 kHz stereo song into memory at 44.1 kHz (decode, resample, fill the shared
// buffer, deliver the reports), beside the ffmpeg program doing the same decode and conversion to
// 32-bit float at 44.1 kHz as a process. Argument: 0 = 16-bit WAV, 1 = FLAC.
#include "AudioLoadRuns.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <numbers>

namespace audio_load_bench
{
constexpr double sourceRate = 48000.0;
constexpr int seconds = 300;

/** The song files, written once per run into a temporary folder. */
struct SongFiles
{
    SongFiles()
    {
        folder.getFile().createDirectory();

        // Comes to 48000 * 300 = 14,400,000 samples per channel, which fits an int.
        const auto length = (int) sourceRate * seconds;
        juce::AudioBuffer<float> samples (2, length);
        // The left channel carries 220 Hz and the right 330 Hz, both with a quieter 3520 Hz tone.
        // The amplitudes add up to at most 0.4, so the 16-bit conversion cannot clip.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                samples.setSample (
                    ch, i,
                    0.3f * (float) std::sin (2.0 * std::numbers::pi * (220.0 + 110.0 * ch) * i / sourceRate) +
                        0.1f * (float) std::sin (2.0 * std::numbers::pi * 3520.0 * i / sourceRate));

        wav = folder.getFile().getChildFile ("song.wav");
        juce::WavAudioFormat format;
        // The writer takes over the released stream and deletes it when it is itself destroyed.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (wav.createOutputStream().release(), sourceRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (samples, 0, length);
        // Destroying the writer completes the WAV header and closes the file, which has to happen
        // before the encoder below reads it.
        writer.reset();

        flac = folder.getFile().getChildFile ("song.flac");
        // When the encoder cannot be started, no FLAC file appears, and the benchmarks'
        // existsAsFile checks then skip argument 1 with an error.
        juce::ChildProcess encoder;
        if (encoder.start (juce::StringArray { "flac", "--silent", "--force", "-o", flac.getFullPathName(),
                                               wav.getFullPathName() }))
            encoder.waitForProcessToFinish (300000);
    }

    // The folder still holds the songs here, and the TemporaryFile's own deletion does not remove
    // a folder with files in it.
    ~SongFiles() { folder.getFile().deleteRecursively(); }

    const juce::File& get (int index) const { return index == 0 ? wav : flac; }

    juce::TemporaryFile folder;
    juce::File wav, flac;
};

const SongFiles& getSongFiles()
{
    // Built on the first call and shared by both benchmarks, which call this before their timed
    // loops, so writing and encoding the songs is not measured.
    static const SongFiles files;
    return files;
}
} // namespace audio_load_bench

static void BM_LoadSongAtWorkingRate (benchmark::State& state)
{
    const auto& file = audio_load_bench::getSongFiles().get ((int) state.range (0));
    if (!file.existsAsFile())
    {
        state.SkipWithError ("the song file could not be written");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (audio_load_runs::loadAtWorkingRate (file));

    // Counts samples per channel at the source rate, 14,400,000 a load, not the fewer that remain
    // after conversion to 44.1 kHz.
    state.SetItemsProcessed (state.iterations() * (int64_t) audio_load_bench::sourceRate * audio_load_bench::seconds);
}
BENCHMARK (BM_LoadSongAtWorkingRate)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_FfmpegProgramDecodeToWorkingRate (benchmark::State& state)
{
    const auto& file = audio_load_bench::getSongFiles().get ((int) state.range (0));
    if (!file.existsAsFile() || !juce::File ("/usr/bin/ffmpeg").existsAsFile())
    {
        state.SkipWithError ("ffmpeg or the song file is missing");
        return;
    }

    for (auto _ : state)
    {
        if (!audio_load_runs::decodeWithFfmpegProgram (file))
        {
            state.SkipWithError ("ffmpeg failed");
            return;
        }
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) audio_load_bench::sourceRate * audio_load_bench::seconds);
}
// The decoding happens in a child process, whose work this process's own CPU time would leave out,
// hence the wall clock.
BENCHMARK (BM_FfmpegProgramDecodeToWorkingRate)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
