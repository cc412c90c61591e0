// The chord stage of the automatic analysis on its own, as the chord job runs it (tuning given,
// features, five band classifiers, combination, decoding, the recogniser kept for the chord model),
// on a song's analysis signal (11025 Hz, a chord every half second, beats every half second).
//
// Beside it, on the same signal in the same run, the stage as it was before its frames were scored
// in parallel: every band scored as a whole matrix on one thread, the matrices copied and combined,
// and the path decoded over every pair of states. Both give the same chords.
//
// Counters: peak_MiB is the most the process held during the stage above what it held before it
// (the signal is made before), kept_MiB what it still holds once the chords are out and freed
// memory has gone back to the system; chords is the number of chord segments.
#include "ChordSong.h"
#include "ProcessMemory.h"
#include "analysis/chords/ChordRecognitionModelData.h"
#include "analysis/chords/ChordRecognizer.h"
#include "analysis/chords/EmbeddedChordModels.h"
#include "analysis/chords/GmmClassifier.h"
#include "jobs/ChordEstimatorJob.h"
#include "jobs/FreedMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace chord_stage_bench
{
constexpr int rate = 11025;

std::shared_ptr<const std::vector<double>> getSignal (int minutes)
{
    static std::map<int, std::shared_ptr<const std::vector<double>>> signals;
    auto& signal = signals[minutes];
    if (signal == nullptr)
        signal = std::make_shared<const std::vector<double>> (bench_songs::makeChordSong ((double) rate, 60.0 * minutes));
    return signal;
}

std::shared_ptr<const std::vector<double>> beatsOf (int minutes)
{
    auto beats = std::make_shared<std::vector<double>>();
    for (double t = 0.0; t < 60.0 * minutes; t += 0.5)
        beats->push_back (t);
    return beats;
}

/** What the stage kept as it was: the recogniser with its features and every band's scores. */
struct KeptBefore
{
    std::unique_ptr<ChordRecognizer> recognizer;
    std::vector<GmmClassifier> classifiers;
    Block2d<double> composite;
    std::vector<ChordClassifier::LabeledSegment> segments;
};

/** The stage as it was: band by band on one thread, whole matrices, the full pairwise search. */
std::unique_ptr<KeptBefore> runAsBefore (const std::vector<double>& signal,
                                         std::shared_ptr<const std::vector<double>> beats)
{
    auto kept = std::make_unique<KeptBefore>();
    auto models = std::make_shared<ChordRecognitionModelData>();
    if (!models->loadEmbedded (embedded_chord_models::getData(), embedded_chord_models::getSize()))
        return kept;

    auto features = models->params;
    features.verbose = false;
    features.writeFeatures = false;
    ChordRecognizerParams params;
    params.normalizeScores = ScoreNormalization::L1;
    params.uniFormTransitionDiagonal = models->params.beatsync ? 0.045 : 0.96;
    params.writeLabFiles = false;
    params.writeResultFiles = false;

    kept->recognizer = std::make_unique<ChordRecognizer> (features, 440.0, 0.0f);
    auto& recognizer = *kept->recognizer;
    recognizer.classifier = std::make_unique<ChordClassifier> (params, recognizer.params);
    recognizer.classifier->setModels (models);
    if (!recognizer.computeFeatures (signal, rate, "RefName", std::move (beats), 440.0f, 0.0f, {}))
        return kept;

    const auto& bands = recognizer.params.beatsync ? recognizer.beatChroma : recognizer.frameChroma;
    auto& classifiers = kept->classifiers;
    classifiers.reserve (bands.size());
    std::vector<Block2d<double>> matrices;
    for (size_t k = 0; k < bands.size(); ++k)
    {
        auto& band = classifiers.emplace_back (params);
        band.setModels (models->modelSets[k]);
        band.classify (bands[k]->values, bands[k]->framePeriod);
        Block2d<double> matrix ((int) band.scores.size(), band.getNumLabels());
        for (size_t f = 0; f < band.scores.size(); ++f)
            std::copy (band.scores[f].begin(), band.scores[f].end(), matrix.getRow ((int) f));
        matrices.push_back (std::move (matrix));
    }

    std::vector<double> weights (features.bandScoreWeights.begin(),
                                 features.bandScoreWeights.begin() + (std::ptrdiff_t) bands.size());
    double sum = 0.0;
    for (auto w : weights)
        sum += w;
    for (auto& w : weights)
        w /= sum;
    auto& composite = kept->composite;
    composite.resize (matrices.front().rows, matrices.front().cols);
    std::fill (composite.data.begin(), composite.data.end(), 1.0);
    combineBandScores (matrices, weights, composite);

    // Viterbi over every pair of states.
    const auto& hmm = models->hmm;
    const int frames = composite.rows, states = composite.cols;
    const double tiny = 2.2250738585072014e-308;
    std::vector<double> into ((size_t) states * (size_t) states);
    for (int from = 0; from < states; ++from)
        for (int to = 0; to < states; ++to)
            into[(size_t) to * (size_t) states + (size_t) from] = hmm.logTransition.at (from, to);
    std::vector<double> delta ((size_t) states), next ((size_t) states);
    std::vector<int> back ((size_t) frames * (size_t) states);
    for (int l = 0; l < states; ++l)
        delta[(size_t) l] = hmm.logInitial[(size_t) l] + std::log (composite.at (0, l) + tiny);
    for (int f = 1; f < frames; ++f)
    {
        for (int l = 0; l < states; ++l)
        {
            const double* column = into.data() + (size_t) l * (size_t) states;
            double best = column[0] + delta[0];
            int from = 0;
            for (int j = 1; j < states; ++j)
                if (column[j] + delta[(size_t) j] > best)
                {
                    best = column[j] + delta[(size_t) j];
                    from = j;
                }
            next[(size_t) l] = best + std::log (composite.at (f, l) + tiny);
            back[(size_t) f * (size_t) states + (size_t) l] = from;
        }
        delta.swap (next);
    }
    std::vector<int> path ((size_t) frames);
    path.back() = (int) (std::max_element (delta.begin(), delta.end()) - delta.begin());
    for (int f = frames - 2; f >= 0; --f)
        path[(size_t) f] = back[(size_t) (f + 1) * (size_t) states + (size_t) path[(size_t) f + 1]];

    const auto& timing = classifiers.size() >= 2 ? classifiers[1] : classifiers[0];
    appendPathSegments (path, classifiers.front().labels, timing.framePeriod, timing.frameTimes, kept->segments);
    return kept;
}

template<typename Stage>
void measure (benchmark::State& state, int minutes, Stage&& stage)
{
    const auto signal = getSignal (minutes);
    const auto beats = beatsOf (minutes);
    size_t chords = 0;
    double peak = 0.0, kept = 0.0;

    for (auto _ : state)
    {
        returnFreedMemory();
        const auto before = process_memory::residentMiB();
        process_memory::resetPeak();
        {
            const auto held = stage (signal, beats, chords);
            peak = std::max (peak, process_memory::peakMiB() - before);
            returnFreedMemory();
            kept = process_memory::residentMiB() - before;
        }
    }

    state.counters["peak_MiB"] = peak;
    state.counters["kept_MiB"] = kept;
    state.counters["chords"] = (double) chords;
    state.counters["audio_minutes"] = minutes;
}
} // namespace chord_stage_bench

static void BM_ChordStage (benchmark::State& state)
{
    using namespace chord_stage_bench;
    measure (state, (int) state.range (0),
             [] (std::shared_ptr<const std::vector<double>> signal, std::shared_ptr<const std::vector<double>> beats,
                 size_t& chords)
             {
                 // The job keeps the recogniser it hands the chord model.
                 auto job = std::make_unique<ChordEstimatorJob> (
                     std::move (signal), 440.0f, 0.0f, std::move (beats), "bench",
                     nullptr, [] (const juce::ValueTree&, std::shared_ptr<ChordRecognizer>, auto) {});
                 std::vector<ChordClassifier::LabeledSegment> segments;
                 job->computeChords (segments, 440.0f, 0.0f);
                 chords = segments.size();
                 return job;
             });
}
BENCHMARK (BM_ChordStage)->Arg (5)->Arg (22)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);

static void BM_ChordStageAsBefore (benchmark::State& state)
{
    using namespace chord_stage_bench;
    measure (state, (int) state.range (0),
             [] (std::shared_ptr<const std::vector<double>> signal, std::shared_ptr<const std::vector<double>> beats,
                 size_t& chords)
             {
                 auto kept = runAsBefore (*signal, std::move (beats));
                 chords = kept->segments.size();
                 return kept;
             });
}
BENCHMARK (BM_ChordStageAsBefore)->Arg (5)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
