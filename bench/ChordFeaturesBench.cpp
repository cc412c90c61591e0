// The whole chord recognition of a four-minute song with the shipped models, as the chord job runs it
// (features, five band classifiers of 409 labels, combination and decoding).
//
// The chord features of a four-minute song at the shipped models' settings (11025 Hz, hop 1024, 60 bands
// per octave from C1 to C8, five sub-bands): constant-Q spectrogram, semitone spectra and sub-band
// chroma. Beside it the same transform in numpy (bench/chord_features_numpy.py) run as a process on the
// same samples; its counters give its own computing time and how far its chroma lies from ours.
#include "ChordSong.h"
#include "analysis/chords/ChordRecognitionModelData.h"
#include "analysis/chords/ChordRecognizer.h"
#include "analysis/chords/EmbeddedChordModels.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace chord_features_bench
{
constexpr double seconds = 240.0;

const std::vector<double>& getSong()
{
    static const auto song = bench_songs::makeChordSong (11025.0, seconds);
    return song;
}

ChordFeatureParams chordSettings()
{
    ChordFeatureParams params;
    params.cq_maxFreq = ChordFeatureParams::noteFrequency (108);
    params.numSubBands = 5;
    params.verbose = false;
    return params;
}

std::unique_ptr<ChordRecognizer> computeFeatures()
{
    auto recognizer = std::make_unique<ChordRecognizer> (chordSettings(), 440.0, 0.0f);
    recognizer->computeFeatures (getSong(), 11025, "bench", nullptr, 440.0f, 0.0f, {});
    return recognizer;
}
} // namespace chord_features_bench

static void BM_ChordFeaturesFourMinutes (benchmark::State& state)
{
    chord_features_bench::getSong(); // made once, outside the timing
    for (auto _ : state)
    {
        auto recognizer = chord_features_bench::computeFeatures();
        benchmark::DoNotOptimize (recognizer->frameChroma[0]->values.data.data());
    }
    state.counters["audio_seconds"] = chord_features_bench::seconds;
}
BENCHMARK (BM_ChordFeaturesFourMinutes)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_ChordFeaturesFourMinutesNumpy (benchmark::State& state)
{
    const juce::File script (LYREVALE_BENCH_SOURCE_DIR "/bench/chord_features_numpy.py");
    const juce::TemporaryFile samplesFile (".f64"), chromaFile (".f32");
    const auto& song = chord_features_bench::getSong();
    if (!samplesFile.getFile().replaceWithData (song.data(), song.size() * sizeof (double)))
    {
        state.SkipWithError ("cannot write the samples");
        return;
    }

    const juce::StringArray command { LYREVALE_BENCH_PYTHON, script.getFullPathName(),
                                      samplesFile.getFile().getFullPathName(), chromaFile.getFile().getFullPathName() };
    double computeSeconds = 0.0, computeCpuSeconds = 0.0;
    for (auto _ : state)
    {
        juce::ChildProcess process;
        if (!process.start (command))
        {
            state.SkipWithError ("python3 did not start");
            return;
        }
        const auto output = process.readAllProcessOutput();
        if (process.getExitCode() != 0)
        {
            state.SkipWithError ("the numpy reference failed (python3-numpy)");
            return;
        }
        const auto times = juce::StringArray::fromTokens (output.trim(), " ", "");
        computeSeconds += times[0].getDoubleValue();
        computeCpuSeconds += times[1].getDoubleValue();
    }

    // How far numpy's chroma lies from ours, over every band, frame and pitch class.
    const auto ours = chord_features_bench::computeFeatures();
    juce::MemoryBlock theirs;
    chromaFile.getFile().loadFileAsData (theirs);
    const auto* values = static_cast<const float*> (theirs.getData());
    const auto frames = (size_t) ours->frameChroma[0]->values.rows;
    double largest = 0.0;
    if (theirs.getSize() == 5 * frames * 12 * sizeof (float))
        for (size_t b = 0; b < 5; ++b)
            for (size_t i = 0; i < frames * 12; ++i)
                largest = std::max (
                    largest, (double) std::abs (values[b * frames * 12 + i] - ours->frameChroma[b]->values.data[i]));
    else
        largest = -1.0; // sizes differ

    const auto runs = (double) state.iterations();
    state.counters["numpy_compute_s"] = computeSeconds / runs;
    state.counters["numpy_compute_cpu_s"] = computeCpuSeconds / runs;
    state.counters["max_chroma_difference"] = largest;
}
BENCHMARK (BM_ChordFeaturesFourMinutesNumpy)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();

static void BM_ChordRecognitionFourMinutes (benchmark::State& state)
{
    size_t segments = 0;
    chord_features_bench::getSong();
    for (auto _ : state)
    {
        auto data = std::make_shared<ChordRecognitionModelData>();
        if (!data->loadEmbedded (embedded_chord_models::getData(), embedded_chord_models::getSize()))
        {
            state.SkipWithError ("the embedded chord models did not load");
            return;
        }
        auto features = data->params;
        features.verbose = false;
        features.writeFeatures = false;

        ChordRecognizerParams params;
        params.writeLabFiles = false;
        ChordRecognizer recognizer (features, 440.0, 0.0f);
        recognizer.classifier = std::make_unique<ChordClassifier> (params, recognizer.params);
        recognizer.classifier->setModels (data);
        recognizer.run (chord_features_bench::getSong(), 11025, "RefName", nullptr, 440.0f, 0.0f, {});

        std::vector<ChordClassifier::LabeledSegment> chords;
        recognizer.classifier->toLabeledSegments (chords);
        segments = chords.size();
    }
    state.counters["audio_seconds"] = chord_features_bench::seconds;
    state.counters["segments"] = (double) segments;
}
BENCHMARK (BM_ChordRecognitionFourMinutes)->Unit (benchmark::kMillisecond)->Iterations (2);
