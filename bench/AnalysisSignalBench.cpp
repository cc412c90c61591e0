// The song data the analyses and the waveform views are built from, for a five-minute stereo song at
// 44.1 kHz: the mono 11025 Hz analysis signal beside the sox program doing the same mixdown and rate
// conversion as a process, and the full min/max data (main display per channel, overview mixed) fed
// in the loader's blocks.
#include "FiveMinuteStereoSong.h"
#include "PeerPrograms.h"
#include "document/AnalysisSignalBuilder.h"
#include "document/WaveformDisplay.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace analysis_signal_bench
{
using namespace five_minute_stereo_song;
ReferenceCountedBuffer::Ptr getSong()
{
    return five_minute_stereo_song::get();
}
} // namespace analysis_signal_bench

static void BM_AnalysisSignalOfAFiveMinuteSong (benchmark::State& state)
{
    const auto song = analysis_signal_bench::getSong();
    for (auto _ : state)
    {
        auto signal = AnalysisSignalBuilder::fromBuffer (*song, analysis_signal_bench::rate);
        benchmark::DoNotOptimize (signal->data());
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) analysis_signal_bench::length);
}
BENCHMARK (BM_AnalysisSignalOfAFiveMinuteSong)->Unit (benchmark::kMillisecond);

// sox reads a 32-bit float WAV of the song, mixes it to mono and converts it to 11025 Hz.
static void BM_SoxProgramMonoAnalysisRate (benchmark::State& state)
{
    if (!juce::File ("/usr/bin/sox").existsAsFile())
    {
        state.SkipWithError ("sox is not installed");
        return;
    }

    juce::TemporaryFile input (".wav"), output (".wav");
    peer_programs::writeFloatWav (input.getFile(), analysis_signal_bench::getSong()->audio, analysis_signal_bench::rate,
                                  analysis_signal_bench::length);

    const juce::StringArray command {
        "/usr/bin/sox", input.getFile().getFullPathName(), "-c", "1", output.getFile().getFullPathName(), "rate",
        "11025"
    };
    for (auto _ : state)
    {
        if (!peer_programs::runToEnd (command, 300000))
        {
            state.SkipWithError ("sox failed");
            return;
        }
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) analysis_signal_bench::length);
}
BENCHMARK (BM_SoxProgramMonoAnalysisRate)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_FullMinMaxDataOfAFiveMinuteSong (benchmark::State& state)
{
    const auto song = analysis_signal_bench::getSong();
    constexpr int block = 32768;

    for (auto _ : state)
    {
        WaveformDisplay main (1024, analysis_signal_bench::length, analysis_signal_bench::rate, 2, false);
        WaveformDisplay overview ((int) std::ceil (analysis_signal_bench::length * 0.0005),
                                  analysis_signal_bench::length, analysis_signal_bench::rate, 2, true);

        for (int position = 0; position < analysis_signal_bench::length; position += block)
        {
            const auto count = juce::jmin (block, analysis_signal_bench::length - position);
            main.addAudioBlock (song->audio, position, count);
            overview.addAudioBlock (song->audio, position, count);
        }
        benchmark::DoNotOptimize (main.getData()->getChannelPoints (0));
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) analysis_signal_bench::length);
}
BENCHMARK (BM_FullMinMaxDataOfAFiveMinuteSong)->Unit (benchmark::kMillisecond);
