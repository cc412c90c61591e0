// The note decoders on a ten-minute song's activations (targets under 50 ms each), and the level
// gate and the drum loudness normalisation over 26 million samples (about ten minutes of stereo
// at 44.1 kHz; targets under 100 ms). Beside them, the peers on the same input: one copy of the
// activations a decoder reads, and one sum of squares over the samples.
#include "transcription/DrumDecoder.h"
#include "transcription/DrumProcessor.h"
#include "transcription/LevelGate.h"
#include "transcription/OVF_Decoder.h"
#include "transcription/PitchGramsToNoteEvents.h"

#include <benchmark/benchmark.h>

#include <random>

namespace transcription_decode_bench
{
// Times note and drum decoders, a level gate and a loudness normaliser on synthetic input made
// from fixed seeds. makeActivations() builds the decoder input and longSignal() the sample input.
// Each data set is a function-local static, built on first use and then shared by reference, and
// the benchmarks fetch it before their timed loop so that building it is not measured. The
// activation blocks sit behind shared pointers, so code that writes through them would change the
// input of later benchmarks.
constexpr double songSeconds = 600.0;

/** Activations of rows × frames with a note every 1.5 to 4 s on each row: an onset peak, a
    sustain of 0.2 to 1.5 s and a little noise everywhere.
*/
AAudioToPitch::OutputResults makeActivations (int rows, double framesPerSecond, std::initializer_list<const char*> names,
                                              int contourRows = 0)
{
    // The product is truncated: 600 s at 44100 / 512 = 86.1328125 frames per second is 51,679.69,
    // so 51,679 frames.
    const auto frames = (int) (songSeconds * framesPerSecond);
    AAudioToPitch::OutputResults results;
    for (const auto* name : names)
        results.activations[name] = std::make_shared<Block2d<float>> (rows, frames);
    if (contourRows > 0)
        results.activations["contour"] = std::make_shared<Block2d<float>> (contourRows, frames);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (0.0f, 0.05f);
    std::uniform_real_distribution<double> gap (1.5, 4.0), length (0.2, 1.5);
    // Noise goes in first because the notes below overwrite it; the other way round it would erase
    // them.
    for (auto& [name, block] : results.activations)
        for (auto& v : block->data)
            v = noise (random);

    // The count() check comes first because operator[] would add an empty entry for a missing
    // name.
    auto* onset = results.activations.count ("onset") ? results.activations["onset"].get() : nullptr;
    // Notes start before 598 s and last under 1.5 s, so onset frame start + 1 stays inside the
    // block without an upper check. The shortest gap equals the longest length, so sustains on one
    // row can touch but never overlap. With a mean gap of 2.75 s a row gets about 217 notes, or
    // some 19,000 over 88 rows.
    for (int r = 0; r < rows; ++r)
        for (double t = gap (random); t < songSeconds - 2.0; t += gap (random))
        {
            const auto start = (int) (t * framesPerSecond);
            const auto end = start + (int) (length (random) * framesPerSecond);
            // The peak is three frames wide, 0.6, 0.95, 0.6, so its maximum is at start alone.
            if (onset != nullptr)
                for (int f = std::max (start - 1, 0); f <= start + 1; ++f)
                    onset->at (r, f) = f == start ? 0.95f : 0.6f;
            for (const auto* name : { "note", "velocity" })
                if (results.activations.count (name))
                    for (int f = start; f < end && f < frames; ++f)
                        results.activations[name]->at (r, f) = 0.8f;
            // Row r lights the middle of its three contour rows: row 0 gives 1 and row 87 gives
            // 262 of 264. The min() only matters when there are fewer than three contour rows per
            // note row.
            if (contourRows > 0)
                for (int f = start; f < end && f < frames; ++f)
                    results.activations["contour"]->at (std::min (3 * r + 1, contourRows - 1), f) = 0.9f;
        }
    return results;
}

const AAudioToPitch::OutputResults& noteActivations()
{
    static const auto results = makeActivations (88, 1.0 / 0.024, { "onset", "note", "velocity" });
    return results;
}

// The 9 is a literal, so a change to numDrumClasses does not reach these rows.
const AAudioToPitch::OutputResults& drumActivations()
{
    static const auto results = makeActivations (9, 44100.0 / 512.0, { "onset", "velocity" });
    return results;
}

// The 264 contour rows are three fifths of the 440 rows in this set, about 22.7 million values in
// all.
const AAudioToPitch::OutputResults& contourActivations()
{
    static const auto results = makeActivations (88, 22050.0 / 256.0, { "onset", "note" }, 264);
    return results;
}

/** 26 million samples: music-like bursts with quiet stretches between them. */
const std::vector<float>& longSignal()
{
    static const auto samples = [] {
        std::vector<float> s (26'000'000);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        // Stretches are 88,200 samples, one second of interleaved stereo at 44.1 kHz, and the
        // fifth of each five is quiet. The first quiet one runs from sample 352,800 to 440,999.
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = noise (random) * ((i / 88'200) % 5 == 4 ? 0.0005f : 0.3f);
        return s;
    }();
    return samples;
}

// Dereferencing the pointer copies the values; copying the pointer would cost almost nothing and
// make the comparison meaningless. Allocating and freeing each copy is part of the measured time.
void copyActivations (benchmark::State& state, const AAudioToPitch::OutputResults& results)
{
    for (auto _ : state)
    {
        size_t copied = 0;
        for (const auto& [name, block] : results.activations)
        {
            auto copy = *block;
            copied += copy.data.size();
            benchmark::DoNotOptimize (copy.data.data());
        }
        benchmark::DoNotOptimize (copied);
    }
}
} // namespace transcription_decode_bench

using namespace transcription_decode_bench;

static void BM_OvfDecodeTenMinutes (benchmark::State& state)
{
    const auto& results = noteActivations();
    for (auto _ : state)
    {
        // A new decoder per pass keeps results of the previous pass out, and puts construction and
        // setActivations() inside the measured time.
        OVF_Decoder decoder;
        decoder.setActivations (results);
        const auto notes = decoder.decode();
        benchmark::DoNotOptimize (notes.get());
        state.counters["notes"] = notes->size();
    }
}
BENCHMARK (BM_OvfDecodeTenMinutes)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_CopyTenMinuteNoteActivations (benchmark::State& state)
{
    copyActivations (state, noteActivations());
}
BENCHMARK (BM_CopyTenMinuteNoteActivations)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_DrumDecodeTenMinutes (benchmark::State& state)
{
    const auto& results = drumActivations();
    DrumDecodingParams params;
    // Noise stays at or below 0.05 and the onset shoulders are 0.6, so 0.5 separates them: three
    // frames per stroke exceed it.
    params.thresholds.onsetThreshold = 0.5f;
    for (int c = 0; c < numDrumClasses; ++c)
        params.classPriors[(size_t) c] = drumClasses[(size_t) c].defaultPrior;
    for (auto _ : state)
    {
        DrumDecoder decoder (params);
        decoder.setActivations (results);
        const auto hits = decoder.decode();
        benchmark::DoNotOptimize (hits.get());
        state.counters["hits"] = hits->size();
    }
}
BENCHMARK (BM_DrumDecodeTenMinutes)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_CopyTenMinuteDrumActivations (benchmark::State& state)
{
    copyActivations (state, drumActivations());
}
BENCHMARK (BM_CopyTenMinuteDrumActivations)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_ContourDecodeTenMinutes (benchmark::State& state)
{
    const auto& results = contourActivations();
    for (auto _ : state)
    {
        PitchGramsToNoteEvents decoder;
        decoder.setActivations (results);
        const auto notes = decoder.decode();
        benchmark::DoNotOptimize (notes.get());
        state.counters["notes"] = notes->size();
    }
}
BENCHMARK (BM_ContourDecodeTenMinutes)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_ContourDecodeTenMinutesWithBends (benchmark::State& state)
{
    const auto& results = contourActivations();
    PitchGramsToNoteEvents::Parameters params;
    params.withPitchBends = true;
    for (auto _ : state)
    {
        // Hop and rate must match the 22050 / 256 frames per second that contourActivations() was
        // made with.
        PitchGramsToNoteEvents decoder (256, 22050.0f, params);
        decoder.setActivations (results);
        const auto notes = decoder.decode();
        benchmark::DoNotOptimize (notes.get());
        state.counters["notes"] = notes->size();
    }
}
BENCHMARK (BM_ContourDecodeTenMinutesWithBends)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_CopyTenMinuteContourActivations (benchmark::State& state)
{
    copyActivations (state, contourActivations());
}
BENCHMARK (BM_CopyTenMinuteContourActivations)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_LevelGate26MSamples (benchmark::State& state)
{
    auto samples = longSignal();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The gate works on the buffer in place, so each pass needs the original signal again. The
        // 104 MB copy runs with the timer paused and reuses the storage, as the sizes are equal.
        samples = longSignal();
        state.ResumeTiming();
        applyBlockLevelGate (samples.data(), (int64_t) samples.size(), 512, 0.001f);
        benchmark::DoNotOptimize (samples.data());
    }
}
BENCHMARK (BM_LevelGate26MSamples)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_DrumLoudnessNormalisation26MSamples (benchmark::State& state)
{
    auto samples = longSignal();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Refilled so that no pass starts from samples the previous one may have scaled.
        samples = longSignal();
        state.ResumeTiming();
        benchmark::DoNotOptimize (DrumProcessor::normaliseLoudness (samples));
    }
}
BENCHMARK (BM_DrumLoudnessNormalisation26MSamples)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_SumOfSquares26MSamples (benchmark::State& state)
{
    // The samples are only read here, so one shared signal serves every pass without a copy or a
    // paused timer.
    const auto& samples = longSignal();
    for (auto _ : state)
        benchmark::DoNotOptimize (blockMeanSquare (samples.data(), (int64_t) samples.size(), false));
}
BENCHMARK (BM_SumOfSquares26MSamples)->Unit (benchmark::kMillisecond)->UseRealTime();
