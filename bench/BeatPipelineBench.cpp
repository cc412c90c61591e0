// The whole beat analysis of a five-minute song (reading the file, log-frequency spectrogram, beat
// network, DBN tracker) beside aubio's beat tracker (aubiotrack) run as a process on the same file
// in the same run. Both report how many of the song's true beats they found within 70 ms.
#include "analysis/beats/BeatActivationModel.h"
#include "jobs/AudioFileAnalysis.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace beat_pipeline_bench
{
constexpr double songRate = 11025.0;
constexpr double songSeconds = 300.0;
constexpr double songBpm = 112.0;

std::vector<double> getTrueBeats()
{
    std::vector<double> beats;
    for (double t = 1.0; t < songSeconds - 1.0; t += 60.0 / songBpm)
        beats.push_back (t);
    return beats;
}

/** A four-to-the-bar groove: kick on 1 and 3, snare on 2 and 4, closed hats on eighths, and a
    sustained two-chord pad, from a fixed seed.
*/
std::vector<float> makeSong()
{
    std::vector<float> song ((size_t) (songRate * songSeconds), 0.0f);
    std::mt19937 random (7u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const auto beats = getTrueBeats();
    const auto add = [&song] (size_t at, float value)
    {
        if (at < song.size())
            song[at] += value;
    };

    for (size_t b = 0; b < beats.size(); ++b)
    {
        const auto start = (size_t) std::lround (beats[b] * songRate);
        for (size_t i = 0; i < (size_t) (0.15 * songRate); ++i)
        {
            const auto t = (double) i / songRate;
            if (b % 2 == 0) // kick: a falling sine
                add (start + i,
                     (float) (0.6 * std::sin (2.0 * std::numbers::pi * (50.0 + 60.0 * std::exp (-t / 0.03)) * t) *
                              std::exp (-t / 0.08)));
            else // snare: noise and a tone
                add (start + i, (float) ((0.4 * noise (random) + 0.2 * std::sin (2.0 * std::numbers::pi * 190.0 * t)) *
                                         std::exp (-t / 0.05)));
        }
        for (const auto offset : { 0.0, 30.0 / songBpm })
        {
            const auto hat = (size_t) std::lround ((beats[b] + offset) * songRate);
            for (size_t i = 0; i < (size_t) (0.03 * songRate); ++i)
                add (hat + i, 0.15f * noise (random) * (float) std::exp (-(double) i / (0.008 * songRate)));
        }
    }

    for (size_t i = 0; i < song.size(); ++i)
    {
        const auto t = (double) i / songRate;
        const double root = ((int) (t / (480.0 / songBpm)) % 2 == 0) ? 220.0 : 196.0;
        double pad = 0.0;
        for (const auto ratio : { 1.0, 1.25, 1.5 })
            pad += 0.04 * std::sin (2.0 * std::numbers::pi * root * ratio * t);
        song[i] += (float) pad;
    }
    return song;
}

/** The song written once per run as a 16-bit mono WAV file. */
const juce::File& getSongFile()
{
    static const juce::TemporaryFile temp (".wav");
    static const bool written = []
    {
        const auto song = makeSong();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (temp.getFile().createOutputStream().release(), songRate, 1, 16, {}, 0));
        const float* channels[] = { song.data() };
        return writer != nullptr && writer->writeFromFloatArrays (channels, 1, (int) song.size());
    }();
    jassert (written);
    juce::ignoreUnused (written);
    return temp.getFile();
}

std::vector<float> readSongFile (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

/** Share of the true beats that have a found beat within 70 ms. */
double getRecall (const std::vector<double>& found)
{
    const auto truth = getTrueBeats();
    int hits = 0;
    for (const auto beat : truth)
        for (const auto f : found)
            if (std::abs (f - beat) < 0.07)
            {
                ++hits;
                break;
            }
    return (double) hits / (double) truth.size();
}
} // namespace beat_pipeline_bench

static void BM_BeatPipelineFiveMinuteSong (benchmark::State& state)
{
    using namespace beat_pipeline_bench;
    const auto& file = getSongFile();
    BeatActivationModel model;
    model.loadEmbeddedModel();

    std::shared_ptr<std::vector<double>> beats;
    for (auto _ : state)
    {
        const auto samples = readSongFile (file);
        beats = model.computeBeats (samples, songRate);
        benchmark::DoNotOptimize (beats.get());
    }

    state.counters["beats"] = beats != nullptr ? (double) beats->size() : 0.0;
    state.counters["recall"] = beats != nullptr ? getRecall (*beats) : 0.0;
}
BENCHMARK (BM_BeatPipelineFiveMinuteSong)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

// The command-line analysis entry on the same file: the song loader at the working rate, the
// analysis signal and the beat detection job, as lyrevale_analyse runs them.
static void BM_AnalysisEntryBeatsFiveMinuteSong (benchmark::State& state)
{
    using namespace beat_pipeline_bench;
    const auto& file = getSongFile();
    AudioFileAnalysis::Request request;
    request.beats = true;

    std::vector<double> beats;
    for (auto _ : state)
    {
        AudioFileAnalysis analysis;
        if (analysis.analyse (file, request).failed())
        {
            state.SkipWithError ("the analysis entry could not read the song");
            return;
        }
        beats.clear();
        const auto json = juce::JSON::parse (analysis.getJson());
        if (const auto* list = json["beats"].getArray())
            for (const auto& t : *list)
                beats.push_back ((double) t);
    }

    state.counters["beats"] = (double) beats.size();
    state.counters["recall"] = getRecall (beats);
}
BENCHMARK (BM_AnalysisEntryBeatsFiveMinuteSong)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

static void BM_AubioTrackFiveMinuteSong (benchmark::State& state)
{
    using namespace beat_pipeline_bench;
    const auto& file = getSongFile();

    // Window and hop scaled to the file's rate: the same durations as aubio's defaults at 44.1 kHz.
    const auto command = "aubiotrack -B 256 -H 128 -i '" + file.getFullPathName().toStdString() + "' 2>/dev/null";

    std::vector<double> beats;
    for (auto _ : state)
    {
        beats.clear();
        auto* aubio = popen (command.c_str(), "r");
        if (aubio == nullptr)
        {
            state.SkipWithError ("aubiotrack could not be started (Debian package aubio-tools)");
            return;
        }
        double seconds = 0.0;
        while (std::fscanf (aubio, "%lf", &seconds) == 1)
            beats.push_back (seconds);
        if (pclose (aubio) != 0)
        {
            state.SkipWithError ("aubiotrack failed (Debian package aubio-tools)");
            return;
        }
        benchmark::DoNotOptimize (beats.data());
    }

    state.counters["beats"] = (double) beats.size();
    state.counters["recall"] = getRecall (beats);
}
BENCHMARK (BM_AubioTrackFiveMinuteSong)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
