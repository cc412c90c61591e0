// Scoring chroma frames against the embedded chord models, as the chord classifier does: every
// mixture of every sub-band's model set on each of the 12 roots (2,040 densities of 140 components
// per frame), for one frame and for the frames of a four-minute song (11025 Hz, hop 1024). Beside
// each, a plain scalar loop of the same maths over the components' own fields with std::exp.
#include "analysis/chords/ChordModelFiles.h"
#include "analysis/chords/ClampedExp.h"
#include "analysis/chords/EmbeddedChordModels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace chord_model_bench
{
const std::vector<GmmModelSet>& embeddedSets()
{
    static const auto sets = []
    {
        std::vector<GmmModelSet> s;
        ChordFeatureParams params;
        ReadChordModelsFromMemory (embedded_chord_models::getData(), embedded_chord_models::getSize(), s, params);
        return s;
    }();
    return sets;
}

/** Unit-length chroma rows, seeded: a triad per two seconds over a small noise floor. */
std::vector<std::vector<double>> songFrames (int count)
{
    std::mt19937 random (5u);
    std::uniform_real_distribution<double> floor (0.0, 0.1);
    std::vector<std::vector<double>> frames ((size_t) count, std::vector<double> (12));

    for (int f = 0; f < count; ++f)
    {
        auto& x = frames[(size_t) f];
        for (auto& v : x)
            v = floor (random);
        const int root = (f / 21) * 5 % 12;
        for (int tone : { 0, f % 2 == 0 ? 4 : 3, 7 })
            x[(size_t) ((root + tone) % 12)] += 1.0;

        double norm = 0.0;
        for (auto v : x)
            norm += v * v;
        for (auto& v : x)
            v /= std::sqrt (norm);
    }
    return frames;
}

double scalarLikelihood (const GaussianMixtureDiagonal& m, const double* x)
{
    double p = 0.0;
    for (size_t k = 0; k < m.components.size(); ++k)
    {
        const auto& c = m.components[k];
        double e = 0.0;
        for (int i = 0; i < c.dimension; ++i)
        {
            const double d = x[i] - c.mean[(size_t) i];
            e += d * d * c.inverseVariance[(size_t) i];
        }
        p += m.componentFactors[k] * std::exp (std::max (-0.5 * e, clampedExpMinimum));
    }
    return p;
}

/** Every density of one frame; the sum keeps the work observable. */
template<bool vectorised>
double scoreFrame (const std::vector<double>& frame)
{
    double total = 0.0;
    double y[12];
    for (const auto& set : embeddedSets())
    {
        for (const auto& mixture : *set)
        {
            std::copy (frame.begin(), frame.end(), y);
            for (int root = 0; root < 12; ++root)
            {
                if (root > 0)
                    std::rotate (y, y + 1, y + 12);
                total += vectorised ? mixture->likelihood (y) : scalarLikelihood (*mixture, y);
            }
        }
    }
    return total;
}

constexpr int songFrameCount = 240 * 11025 / 1024; // 2,583 frames
} // namespace chord_model_bench

template<bool vectorised>
static void BM_ChordModelsScoreOneFrame (benchmark::State& state)
{
    const auto frame = chord_model_bench::songFrames (1).front();
    for (auto _ : state)
        benchmark::DoNotOptimize (chord_model_bench::scoreFrame<vectorised> (frame));
    state.SetItemsProcessed (state.iterations() * 5 * 34 * 12);
}
BENCHMARK (BM_ChordModelsScoreOneFrame<true>)->Name ("BM_ChordModelsScoreOneFrame/vectorised")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChordModelsScoreOneFrame<false>)->Name ("BM_ChordModelsScoreOneFrame/scalar")->Unit (benchmark::kMicrosecond);

template<bool vectorised>
static void BM_ChordModelsScoreFourMinuteSong (benchmark::State& state)
{
    static const auto frames = chord_model_bench::songFrames (chord_model_bench::songFrameCount);
    for (auto _ : state)
    {
        double total = 0.0;
        for (const auto& frame : frames)
            total += chord_model_bench::scoreFrame<vectorised> (frame);
        benchmark::DoNotOptimize (total);
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) frames.size());
}
BENCHMARK (BM_ChordModelsScoreFourMinuteSong<true>)
    ->Name ("BM_ChordModelsScoreFourMinuteSong/vectorised")->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_ChordModelsScoreFourMinuteSong<false>)
    ->Name ("BM_ChordModelsScoreFourMinuteSong/scalar")->Unit (benchmark::kMillisecond)->Iterations (1);

static void BM_ChordModelsParseEmbeddedImage (benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<GmmModelSet> sets;
        ChordFeatureParams params;
        benchmark::DoNotOptimize (ReadChordModelsFromMemory (embedded_chord_models::getData(),
                                                             embedded_chord_models::getSize(), sets, params));
    }
    state.SetBytesProcessed (state.iterations() * (int64_t) embedded_chord_models::getSize());
}
BENCHMARK (BM_ChordModelsParseEmbeddedImage)->Unit (benchmark::kMillisecond);
