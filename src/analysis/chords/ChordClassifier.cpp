/*
 * Turns per-band chroma into a chord path: setModels builds one classifier per model set, and
 * classify scores the frames in parallel into a composite matrix, lifts the "N" column where no
 * chord stands out, and decodes the result into a path of label indices. Models must be installed
 * first, since without band classifiers classify just empties the path. The segment, lab file and
 * printing methods read that path later, with the frame timing classify handed to the band
 * classifiers. Label indices refer to the label list the bands share, and column 0 is taken as
 * "N".
 */
#include "analysis/chords/ChordClassifier.h"

#include "analysis/chords/ChordRecognitionModelData.h"
#include "analysis/chords/GmmClassifier.h"
#include "analysis/chords/ScoreMatrixFile.h"
#include "analysis/sections/files/ChordLabFiles.h"

#include "analysis/dsp/ParallelTasks.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <thread>

namespace chord_classifier_detail
{
// Added to a score before its logarithm, so that a zero score gives about -708.4 instead of minus
// infinity and a path through it can still be compared. The no-chord rule uses it as a floor for
// the same reason.
constexpr double smallestNormal = 2.2250738585072014e-308;

// The first test matters: calling an empty std::function throws, so a missing callback has to be
// answered here as "go on".
bool askStop (const ChordClassifier::ProgressCallback& progress, int percent)
{
    return progress && progress (percent);
}

/** {log of staying, log of moving} when every state stays with one probability and moves to each
    other state with another; nothing otherwise.
*/
std::optional<std::pair<double, double>> uniformTransitions (const Block2d<double>& logTransition, int numStates)
{
    // With a single state there is no entry (0, 1) to read as the moving value.
    if (numStates < 2)
        return std::nullopt;

    const double stay = logTransition.at (0, 0), move = logTransition.at (0, 1);
    // The comparison is exact, so a matrix whose entries differ by mere rounding, or that holds a
    // NaN, is left to the full search.
    for (int from = 0; from < numStates; ++from)
        for (int to = 0; to < numStates; ++to)
            if (logTransition.at (from, to) != (from == to ? stay : move))
                return std::nullopt;
    return std::pair { stay, move };
}
} // namespace chord_classifier_detail

ChordClassifier::ChordClassifier (const ChordRecognizerParams& paramsToUse,
                                  const ChordFeatureParams& featureParamsToUse)
    : params (paramsToUse)
    , featureParams (featureParamsToUse)
{
    // The clamp keeps a negative band count from turning into a huge size_t. This is just a
    // reservation; setModels decides how many classifiers there are.
    bandClassifiers.reserve ((size_t) std::clamp ((int) featureParams.numSubBands, 0, ChordFeatureParams::maxSubBands));
}

ChordClassifier::ChordClassifier (const std::string& modelFileName, int bandCount)
{
    params.m_gmm_models_filename = modelFileName;
    featureParams.numSubBands = bandCount;
}

ChordClassifier::~ChordClassifier() = default;

// The old classifiers go before the new data is checked, so a failed call leaves none behind,
// while modelData keeps pointing at the data that was passed.
bool ChordClassifier::setModels (std::shared_ptr<ChordRecognitionModelData> data)
{
    modelData = std::move (data);
    bandClassifiers.clear();

    const int numSets = modelData != nullptr ? (int) modelData->modelSets.size() : 0;
    // The model data overrides the band count given at construction.
    featureParams.numSubBands = numSets;
    if (numSets == 0)
        return false;

    for (const auto& set : modelData->modelSets)
    {
        auto band = std::make_unique<GmmClassifier> (params);
        band->setModels (set);
        bandClassifiers.push_back (std::move (band));
    }

    // The bands' scores are combined label by label: sets that name other labels cannot be.
    for (const auto& band : bandClassifiers)
        if (band->labels != bandClassifiers.front()->labels)
        {
            // With no classifiers left, hasModels answers false and classify gives an empty path.
            bandClassifiers.clear();
            return false;
        }

    const int numLabels = bandClassifiers.front()->getNumLabels();
    // A transition matrix that came with the data survives when its size fits; a 24-state HMM
    // under 25 labels is replaced. The change is made in the shared model data, so other holders
    // of it see it too.
    if (numLabels != modelData->hmm.numStates)
        modelData->hmm.setUniform (numLabels, params.uniFormTransitionDiagonal);
    return true;
}

// A file name without an extension is not opened: the data then stays as constructed, and
// setModels decides whether it holds any model set.
bool ChordClassifier::loadModels()
{
    auto data = std::make_shared<ChordRecognitionModelData>();
    const auto& fileName = params.m_gmm_models_filename;
    if (std::filesystem::path (fileName).has_extension())
        data->loadFile (juce::File::createFileWithoutCheckingPath (fileName));

    // This has to come before the matrix is read, because setModels may overwrite the HMM with a
    // uniform one. As data and modelData are the same object, the matrix read below goes straight
    // into the installed HMM.
    if (!setModels (data))
        return false;

    if (params.transitionMatrixFilename.empty())
        return true;

    try
    {
        return data->hmm.readTransitionMatrix (params.transitionMatrixFilename);
    }
    catch (const std::runtime_error& error)
    {
        // A matrix of other than doubles is an unusable model, not a reason to end the program.
        std::cerr << "ERROR: " << error.what() << '\n';
        // The band classifiers are already installed at this point, so hasModels stays true after
        // this failure.
        return false;
    }
}

void ChordClassifier::classify (const std::vector<std::unique_ptr<Chromagram>>& bands, const std::string& name,
                                const ProgressCallback& progress)
{
    using namespace chord_classifier_detail;
    const int numBands = (int) bandClassifiers.size();
    // The null test comes first and the first band is visited first, so bands.front() is known to
    // be non-null before its row count is read for comparison.
    if (numBands == 0 || (int) bands.size() != numBands ||
        std::any_of (bands.begin(), bands.end(),
                     [&bands] (const auto& band)
                     { return band == nullptr || band->values.rows != bands.front()->values.rows; }))
    {
        path.clear();
        return;
    }

    // Bands beyond maxSubBands get weight 0, and a score to the power 0 is 1, so they leave the
    // product unchanged.
    bandWeights.assign ((size_t) numBands, 0.0);
    for (int k = 0; k < numBands; ++k)
        bandWeights[(size_t) k] =
            k < ChordFeatureParams::maxSubBands ? featureParams.bandScoreWeights[(size_t) k] : 0.0;
    // Weights are scaled to sum to 1, for example 1, 1, 2 to 0.25, 0.25, 0.5. A zero sum is left
    // alone to avoid dividing by it.
    const double weightSum = std::accumulate (bandWeights.begin(), bandWeights.end(), 0.0);
    if (weightSum != 0.0)
        for (auto& w : bandWeights)
            w /= weightSum;

    // Frame times mean beat-synchronous frames of uneven length. A period of 0 then tells the
    // later time lookups to read the list instead of multiplying. The first band's timing is given
    // to all classifiers.
    const bool byBeats = !bands.front()->frameTimes.empty();
    for (auto& classifier : bandClassifiers)
        classifier->setFrameTiming (byBeats ? 0.0 : (double) bands.front()->framePeriod, bands.front()->frameTimes);

    // Every frame is scored against every band and combined into its composite row at once, on one
    // thread per core: the frames are independent, and no band's whole score matrix is ever held
    // (unless the result files ask for them).
    const int numFrames = bands.front()->values.rows;
    const int numLabels = bandClassifiers.front()->getNumLabels();
    // Exact comparison works here because equal weights divided by the same sum stay equal. It
    // spares one power per band and label in scoreCompositeRow.
    const bool equalWeights = std::all_of (bandWeights.begin(), bandWeights.end(),
                                           [this] (double w) { return w == bandWeights.front(); });

    // Left empty unless result files are wanted; scoreCompositeRow takes the emptiness as its sign
    // to use the scratch row.
    std::vector<Block2d<double>> bandMatrices;
    if (params.writeResultFiles)
        for (int k = 0; k < numBands; ++k)
            bandMatrices.emplace_back (numFrames, numLabels);

    // Sized before the threads start, since they write straight into its rows. A stop during
    // scoring leaves it partly filled while the path is still that of the previous run.
    composite = {};
    composite.resize (numFrames, numLabels);

    // The progress of the band scores keeps its steps, one per band, each reported once that share
    // of the frames is scored; only the calling thread reports.
    const auto callingThread = std::this_thread::get_id();
    std::atomic<int> framesDone { 0 };
    std::atomic<bool> stopRequested { false };
    // A plain int is enough because reportSteps runs on the calling thread alone.
    int stepsReported = 0;
    const auto reportSteps = [&] (int done)
    {
        // Cross-multiplied to stay in whole numbers, in long long against overflow. With 4 bands
        // and 1000 frames a step falls due at 250, 500, 750 and 1000 frames; a call that sees 600
        // done catches up on two steps.
        while (stepsReported < numBands && (long long) done * numBands >= (long long) numFrames * (stepsReported + 1))
        {
            const int step = ++stepsReported;
            // With 4 bands the first step gives 47 and the last 70; by beats the divisor is one
            // larger, giving 46 and 64.
            const int percent =
                byBeats ? (int) (40.0 + 30.0 * step / (numBands + 1)) : (int) (40.0 + 30.0 * step / numBands);
            if (askStop (progress, percent))
                return true;
        }
        return false;
    };

    forEachRunInParallel (
        numFrames, framesPerRun,
        [&] (int begin, int end)
        {
            // The scratch buffers belong to one run, so runs on different threads never write into
            // the same ones.
            GmmClassifier::FrameScratch scratch;
            std::vector<double> bandRow ((size_t) numLabels);

            // The flag is looked at between chunks, so a thread finishes at most framesPerCheck
            // frames after a stop is requested.
            for (int chunk = begin; chunk < end && !stopRequested.load (std::memory_order_relaxed);
                 chunk += framesPerCheck)
            {
                const int chunkEnd = std::min (end, chunk + framesPerCheck);
                for (int f = chunk; f < chunkEnd; ++f)
                    scoreCompositeRow (bands, f, equalWeights, scratch, bandRow, bandMatrices);

                // fetch_add returns the count before the addition, so the chunk is added again to
                // get the new total.
                const int done = framesDone.fetch_add (chunkEnd - chunk) + (chunkEnd - chunk);
                // Helper threads add to the count but never call progress; they learn of a stop
                // through the flag.
                if (std::this_thread::get_id() == callingThread && reportSteps (done))
                    stopRequested = true;
            }
        });

    // The last chunks may finish on helper threads, which do not report, so the steps still owed
    // are made up here once all frames are scored.
    if (stopRequested || reportSteps (numFrames))
        return; // the previous path stays

    // Asked even when the last band step has just reported 70, so a callback can see that value
    // twice.
    if (askStop (progress, 70))
        return;

    // Must sit between scoring and decoding: it changes column 0 of the composite, which the
    // decoder reads next.
    applyNoChordRule();

    // A stop while decoding returns an empty path, which replaces the old one; the callback is
    // then asked once more, with 95.
    path = decodeChordPath (composite, modelData->hmm.logInitial, modelData->hmm.logTransition, progress);

    if (askStop (progress, 95))
        return;

    writeScoreMatrices (bandMatrices, name);
    // The answer is ignored because no work is left to stop.
    askStop (progress, 97);
}

// Runs on several threads at once: it writes just the given frame's row of the composite and of
// the band matrices, and otherwise the caller's own buffers.
void ChordClassifier::scoreCompositeRow (const std::vector<std::unique_ptr<Chromagram>>& bands, int frame,
                                         bool equalWeights, GmmClassifier::FrameScratch& scratch,
                                         std::vector<double>& bandRow, std::vector<Block2d<double>>& bandMatrices)
{
    // The same products, in the same order, as combineBandScores over whole band matrices.
    const int numLabels = composite.cols;
    double* out = composite.data.data() + (size_t) frame * (size_t) numLabels;
    // The row starts at 1, the neutral value of the product built up below.
    std::fill (out, out + numLabels, 1.0);

    for (size_t k = 0; k < bandClassifiers.size(); ++k)
    {
        const auto& values = bands[k]->values;
        double* row = bandMatrices.empty() ? bandRow.data() : bandMatrices[k].getRow (frame);
        bandClassifiers[k]->scoreFrame (values.getRow (frame), values.cols, scratch, row);

        if (equalWeights)
            for (int l = 0; l < numLabels; ++l)
                out[l] *= row[l];
        else
            for (int l = 0; l < numLabels; ++l)
                out[l] *= std::pow (row[l], bandWeights[k]);
    }

    // The shared exponent is applied once to the whole product: two bands with weight 0.5 and
    // scores 0.04 and 0.09 give 0.0036 to the power 0.5, which is 0.06.
    if (equalWeights)
        for (int l = 0; l < numLabels; ++l)
            out[l] = std::pow (out[l], bandWeights.front());
}

// getFrameStarts counts composite rows, so it returns an empty list after this; call it first if
// the starts are needed.
void ChordClassifier::releaseScores()
{
    composite = {};
    for (auto& band : bandClassifiers)
        band->scores = {};
}

void ChordClassifier::writeScoreMatrices (const std::vector<Block2d<double>>& bandMatrices,
                                          const std::string& name) const
{
    if (params.writeResultFiles)
    {
        for (size_t b = 0; b < bandMatrices.size(); ++b)
            writeScoreMatrix (params.resultsOutputDirectory + "/" + name + "_" + std::to_string (b) + ".scoremat",
                              bandMatrices[b]);
        // This matrix already has the lifted "N" column, whereas the band matrices hold the scores
        // before combination.
        writeScoreMatrix (params.resultsOutputDirectory + "/" + name + "_Composite.scoremat", composite);
    }

    if (params.writeLabFiles)
        writeLabFile (name, 0);
}

// The band picks just the labels and the timing; the path written is the combined one.
void ChordClassifier::writeLabFile (const std::string& name, int band) const
{
    const auto& classifier = *bandClassifiers[(size_t) band];
    const auto file = (std::filesystem::path (params.labFileDirectory) / (name + ".lab")).string();
    const std::vector<int32_t> noBass (path.size(), 0);
    writeChordLabFile (file.c_str(), true, classifier.labels, path, noBass, classifier.frameTimes,
                       classifier.framePeriod);
}

// Null without models, which callers check. With two or more bands it is the second one; classify
// gives the bands equal timing, so the choice does not shift the times.
const GmmClassifier* ChordClassifier::timeBase() const
{
    if (bandClassifiers.empty())
        return nullptr;
    return bandClassifiers.size() >= 2 ? bandClassifiers[1].get() : bandClassifiers[0].get();
}

void ChordClassifier::toLabeledSegments (std::vector<LabeledSegment>& segments) const
{
    if (const auto* base = timeBase())
        appendPathSegments (path, bandClassifiers.front()->labels, base->framePeriod, base->frameTimes, segments);
}

// The path is not decoded again, so the new value takes effect at the next classify.
void ChordClassifier::setSelfTransition (double value)
{
    if (bandClassifiers.empty() || modelData == nullptr)
        return;

    const int numLabels = bandClassifiers.front()->getNumLabels();
    if (numLabels != modelData->hmm.numStates || value != modelData->hmm.selfTransition)
    {
        // Kept in the params so that a later setModels that needs a uniform HMM uses the same
        // value.
        params.uniFormTransitionDiagonal = value;
        modelData->hmm.setUniform (numLabels, value);
    }
}

// The fit is ln (best / sum) over the chord columns. If 24 chords score alike it is ln (1 / 24),
// about -3.18, below the trained threshold of -2.45, and "N" is lifted; a best share of 0.1 gives
// about -2.30 and the row stays as it is.
void ChordClassifier::applyNoChordRule()
{
    using namespace chord_classifier_detail;
    const auto rows = (size_t) composite.rows;
    const auto cols = composite.cols;
    // One entry per row even when there are no chord columns to measure; the fits are then 0.
    frameFit.assign (rows, 0.0);
    if (cols < 2)
        return;

    // Lifted far enough above every chord that a few such frames in a row outweigh the HMM's
    // reluctance to change label, but a lone frame inside a chord can still be smoothed over.
    constexpr double noChordLift = 1.0e4;
    for (size_t r = 0; r < rows; ++r)
    {
        double* row = composite.getRow ((int) r);
        double best = 0.0, sum = 0.0;
        // Starts at 1 so that the score of "N" itself does not count as a chord.
        for (int c = 1; c < cols; ++c)
        {
            best = std::max (best, row[c]);
            sum += row[c];
        }
        // The floors avoid 0 / 0 and ln (0). A row of zeros gives ln (1) = 0, the best possible
        // fit, so it is not lifted.
        frameFit[r] = std::log (std::max (best, smallestNormal) / std::max (sum, smallestNormal));
        // The max keeps a score of "N" that is already higher. A best chord of 0.002 puts "N" at
        // 20 or more, so composite values can exceed 1; in the decoder the lift is worth about 9.2
        // per frame.
        if (frameFit[r] < noChordFitThreshold)
            row[0] = std::max (row[0], best * noChordLift);
    }
}

std::vector<double> ChordClassifier::getFrameStarts() const
{
    std::vector<double> starts;
    if (const auto* base = timeBase())
    {
        const auto count = (size_t) composite.rows;
        // A frame beyond the end of the time list starts at 0, as in appendPathSegments.
        for (size_t f = 0; f < count; ++f)
            starts.push_back (base->framePeriod != 0.0 ? (double) f * base->framePeriod
                              : f < base->frameTimes.size() ? base->frameTimes[f]
                                                            : 0.0);
    }
    return starts;
}

// Changes the composite alone; a path already decoded stays as it was.
void ChordClassifier::boostNoChord()
{
    if (composite.cols == 0)
        return;

    // With 25 columns the limit is 0.24: a row whose best score is 0.1 gets 0.11 in column 0, just
    // enough to win that row.
    const double weak = 6.0 / composite.cols;
    for (int r = 0; r < composite.rows; ++r)
    {
        double* row = composite.getRow (r);
        const double best = *std::max_element (row, row + composite.cols);
        if (best < weak)
            row[0] = 1.1 * best;
    }
}

std::string ChordClassifier::labelText (int index) const
{
    return bandClassifiers.empty() ? std::string() : bandClassifiers.front()->labelText (index);
}

void ChordClassifier::printProgression() const
{
    // The heading is printed even when there are no classifiers and nothing follows it.
    std::cout << "== Recognized Progression == " << std::endl;
    const auto* base = timeBase();
    if (base == nullptr)
        return;

    const std::vector<int32_t> noBass (path.size(), 0);
    formatChordLabLines (std::cout, true, base->labels, path, noBass, base->frameTimes, base->framePeriod);

    if (!params.resultsOutputDirectory.empty())
        writeChordLabFile ((std::filesystem::path (params.resultsOutputDirectory) / "chordsDump.txt").string().c_str(),
                           false, base->labels, path, noBass, base->frameTimes, base->framePeriod);
}

void appendPathSegments (const std::vector<int>& path, const std::vector<std::string>& labels, double framePeriod,
                         const std::vector<double>& frameTimes, std::vector<ChordClassifier::LabeledSegment>& segments)
{
    if (path.empty())
        return;

    auto timeOf = [&] (size_t frame)
    {
        if (framePeriod != 0.0)
            return (double) frame * framePeriod;
        return frame < frameTimes.size() ? frameTimes[frame] : 0.0;
    };
    // An index outside the label list gives an empty text instead of reading past its end.
    auto labelOf = [&labels] (int index)
    { return index >= 0 && index < (int) labels.size() ? labels[(size_t) index] : std::string(); };

    segments.reserve (segments.size() + path.size() / 2);
    const size_t n = path.size();
    size_t start = 0;
    for (size_t t = 1; t < n; ++t)
        if (path[t] != path[start])
        {
            segments.push_back ({ timeOf (start), timeOf (t), labelOf (path[start]) });
            start = t;
        }

    // n is at least 1 here because an empty path has returned, so n - 1 cannot wrap around.
    if (start < n - 1)
        segments.push_back ({ timeOf (start), timeOf (n - 1), labelOf (path[start]) });
}

// Multiplies into what the composite already holds, so the caller fills it with 1 to get the plain
// product. Bands without a weight, or weights without a band, are ignored.
void combineBandScores (const std::vector<Block2d<double>>& bands, const std::vector<double>& weights,
                        Block2d<double>& composite)
{
    const size_t cells = composite.data.size();
    const size_t numBands = std::min (bands.size(), weights.size());
    if (numBands == 0)
        return;

    const bool equal = std::all_of (weights.begin(), weights.begin() + (std::ptrdiff_t) numBands,
                                    [&weights] (double w) { return w == weights.front(); });
    for (size_t b = 0; b < numBands; ++b)
    {
        const auto& band = bands[b].data;
        const size_t count = std::min (cells, band.size());
        for (size_t i = 0; i < count; ++i)
            composite.data[i] *= equal ? band[i] : std::pow (band[i], weights[b]);
    }

    // The power covers the whole cell, including whatever the composite held on entry.
    if (equal)
        for (auto& v : composite.data)
            v = std::pow (v, weights.front());
}

// Keeps, for each state, the log score of the best path ending there, frame by frame, and
// remembers the predecessor it came from; the path is then read backwards from the best final
// state.
std::vector<int> decodeChordPath (const Block2d<double>& scores, const std::vector<double>& logInitial,
                                  const Block2d<double>& logTransition,
                                  const ChordClassifier::ProgressCallback& progress)
{
    using namespace chord_classifier_detail;
    const int numFrames = scores.rows, numStates = scores.cols;
    // Larger tables are accepted and their surplus is not read; smaller ones would be read past
    // their end, so they give an empty path.
    if (numFrames == 0 || numStates == 0 || (int) logInitial.size() < numStates || logTransition.rows < numStates ||
        logTransition.cols < numStates)
        return {};

    // With one probability of staying and one of moving (the uniform HMM), the best way into a state
    // is either staying or the best other state: the two best candidates of the whole frame give it
    // without looking at every pair, and with the same winner on equal scores (the lower state).
    const auto uniform = uniformTransitions (logTransition, numStates);

    // Transposed, so that the predecessors of one state lie side by side.
    std::vector<double> into (uniform.has_value() ? 0 : (size_t) numStates * (size_t) numStates);
    if (!uniform.has_value())
        for (int from = 0; from < numStates; ++from)
            for (int to = 0; to < numStates; ++to)
                into[(size_t) to * (size_t) numStates + (size_t) from] = logTransition.at (from, to);

    // Two rows of scores are enough, as a frame depends on the one before it alone. The
    // predecessors are needed for all frames, so back grows with frames times states.
    std::vector<double> delta ((size_t) numStates), next ((size_t) numStates);
    std::vector<int> back ((size_t) numFrames * (size_t) numStates, 0);
    for (int l = 0; l < numStates; ++l)
        delta[(size_t) l] = logInitial[(size_t) l] + std::log (scores.at (0, l) + smallestNormal);

    std::vector<double> moving ((size_t) numStates);

    for (int f = 1; f < numFrames; ++f)
    {
        const double* observation = scores.getRow (f);
        int* pointers = back.data() + (size_t) f * (size_t) numStates;

        // A score that is not a number takes the full search, which treats it as the pairs do.
        if (uniform.has_value() && std::none_of (delta.begin(), delta.end(), [] (double d) { return std::isnan (d); }))
        {
            const auto [stay, move] = *uniform;
            // Finds the best and second-best state to move from. For delta -1, -3, -2 and move -1
            // the candidates are -2, -4, -3, so first is 0 and second is 2. Strict comparisons
            // keep the lower state on ties.
            int first = 0, second = -1;
            for (int j = 0; j < numStates; ++j)
            {
                moving[(size_t) j] = move + delta[(size_t) j];
                if (j == 0)
                    continue;
                if (moving[(size_t) j] > moving[(size_t) first])
                {
                    second = first;
                    first = j;
                }
                else if (second < 0 || moving[(size_t) j] > moving[(size_t) second])
                {
                    second = j;
                }
            }

            for (int l = 0; l < numStates; ++l)
            {
                const double staying = stay + delta[(size_t) l];
                // The best state cannot move into itself, so it is compared with the runner-up.
                // Continuing the example with stay -0.1, state 0 stays at -1.1 over -3, while
                // state 1 prefers -2 from state 0 over staying at -3.1.
                const int other = l != first ? first : second;
                double best = staying;
                int bestFrom = l;
                if (other >= 0)
                {
                    const double moved = moving[(size_t) other];
                    // On a tie the lower state number wins, which is what the full search below
                    // gives by scanning upwards.
                    if (moved > staying || (moved == staying && other < l))
                    {
                        best = moved;
                        bestFrom = other;
                    }
                }
                next[(size_t) l] = best + std::log (observation[l] + smallestNormal);
                pointers[l] = bestFrom;
            }
        }
        else
        {
            // Empty here means the uniform shortcut was in use until a NaN turned up. The table is
            // then built once, in the same layout, and kept for later frames.
            if (into.empty())
                for (int to = 0; to < numStates; ++to)
                    for (int from = 0; from < numStates; ++from)
                        into.push_back (logTransition.at (from, to));

            for (int l = 0; l < numStates; ++l)
            {
                const double* column = into.data() + (size_t) l * (size_t) numStates;
                double best = column[0] + delta[0];
                int bestFrom = 0;
                for (int j = 1; j < numStates; ++j)
                {
                    const double candidate = column[j] + delta[(size_t) j];
                    // A NaN candidate fails this test and so never displaces the best, while a NaN
                    // from state 0 is never displaced itself.
                    if (candidate > best)
                    {
                        best = candidate;
                        bestFrom = j;
                    }
                }
                next[(size_t) l] = best + std::log (observation[l] + smallestNormal);
                pointers[l] = bestFrom;
            }
        }
        // The old row becomes the buffer for the next frame, which overwrites all of it.
        delta.swap (next);

        // The value is cut to a whole number and stays below 95: frame 50 of 100 reports 82.
        if (askStop (progress, (int) (70.0 + 25.0 * f / numFrames)))
            return {};
    }

    std::vector<int> path ((size_t) numFrames);
    // max_element returns the first maximum, so the lower state wins here as well.
    path.back() = (int) (std::max_element (delta.begin(), delta.end()) - delta.begin());
    // The pointers of frame f + 1 name the state at frame f, so the walk needs the later state
    // first. Row 0 of back is never read.
    for (int f = numFrames - 2; f >= 0; --f)
        path[(size_t) f] = back[(size_t) (f + 1) * (size_t) numStates + (size_t) path[(size_t) f + 1]];
    return path;
}
