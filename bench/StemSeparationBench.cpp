// Separating a five-minute stereo song into stems with the networks the build installs
// ("assets4.dat", 4 stems, and "assets3.dat", 6 stems) through the Quillon backend as the
// "Separate Tracks" job runs it at quality 0, beside the harmonic/percussive median-filter split of
// the same song (the program's own short-time transform and masks: a 2048-point spectrogram,
// hop 512, 31-frame and 31-bin medians, soft masks, both channels) in the same run. Reports the
// added peak memory of each.
#include "FiveMinuteStereoSong.h"
#include "ProcessMemory.h"

#include "stems/HarmonicPercussiveMasks.h"
#include "stems/Quillon_Backend.h"
#include "stems/ShortTimeTransforms.h"

#include <benchmark/benchmark.h>

static void BM_QuillonSeparateFiveMinuteSong (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const auto model = juce::File (LYREVALE_BENCH_STEM_MODELS).getChildFile (count == 4 ? "assets4.dat" : "assets3.dat");
    const auto song = five_minute_stereo_song::get();
    const float* channels[2] = { song->audio.getReadPointer (0), song->audio.getReadPointer (1) };

    double peakAdded = 0.0;
    for (auto _ : state)
    {
        Quillon_Backend backend; // a fresh backend loads the model, as every generation does
        backend.setModelFile (model.getFullPathName().toWideCharPointer());
        backend.setQuality (0);
        process_memory::resetPeak();
        const auto before = process_memory::residentMiB();
        StemBufferMap stems;
        if (!backend.Process (channels, five_minute_stereo_song::length, stems, nullptr, false))
        {
            state.SkipWithError (("the separation failed; is " + model.getFullPathName() + " installed?").toRawUTF8());
            return;
        }
        peakAdded = process_memory::peakMiB() - before;
        benchmark::DoNotOptimize (stems.size());
    }
    state.counters["peak_added_MiB"] = peakAdded;
    state.counters["song_seconds"] = five_minute_stereo_song::seconds;
}
BENCHMARK (BM_QuillonSeparateFiveMinuteSong)->Arg (4)->Arg (6)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

static void BM_HarmonicPercussiveSplitFiveMinuteSong (benchmark::State& state)
{
    constexpr int size = 2048, hop = 512, kernel = 31;
    const auto song = five_minute_stereo_song::get();
    const int length = five_minute_stereo_song::length;

    double peakAdded = 0.0;
    for (auto _ : state)
    {
        process_memory::resetPeak();
        const auto before = process_memory::residentMiB();
        std::vector<std::vector<float>> parts;
        for (int channel = 0; channel < 2; ++channel)
        {
            auto spectrum = stft (song->audio.getReadPointer (channel), length, size, hop, true, "reflect", 0, 0);
            Block2d<float> power (spectrum.numFrames, spectrum.numBins);
            for (size_t i = 0; i < spectrum.values.size(); ++i)
                power.data[i] = std::norm (spectrum.values[i]);
            Block2d<float> harmonic, percussive;
            computeHarmonicPercussiveMasks (power, false, false, kernel, kernel, 1.0f, 1.0f, false, harmonic, percussive,
                                            {});
            for (const auto* mask : { &harmonic, &percussive })
            {
                auto masked = spectrum;
                for (size_t i = 0; i < masked.values.size(); ++i)
                    masked.values[i] *= mask->data[i];
                parts.push_back (istft (masked, size, hop, true, "hann", length, 0, 0));
            }
        }
        peakAdded = process_memory::peakMiB() - before;
        benchmark::DoNotOptimize (parts.data());
    }
    state.counters["peak_added_MiB"] = peakAdded;
    state.counters["song_seconds"] = five_minute_stereo_song::seconds;
}
BENCHMARK (BM_HarmonicPercussiveSplitFiveMinuteSong)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
