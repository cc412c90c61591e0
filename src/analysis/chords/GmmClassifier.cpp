/*
 * Scores chroma frames against chord mixtures, giving one row per frame and one column per label.
 * setModels comes first: it indexes the mixtures by name and has buildLabels lay out the columns
 * that scoreFrame later fills. classify and classifyWithFrameTimes differ only in the timing they
 * store, and both hand over to scoreFrames. scoreFrame reads the shared tables but writes only to
 * the scratch and row it is given, and ends with normalizeScoreRow.
 */
#include "analysis/chords/GmmClassifier.h"

#include "analysis/chords/ChordModelFiles.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/NoteNaming.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace gmm_classifier_detail
{
constexpr double soundingNoChordScore = 1e-40;
constexpr double silentNoChordScore = 0.99;
} // namespace gmm_classifier_detail

GmmClassifier::GmmClassifier() = default;

GmmClassifier::GmmClassifier (const ChordRecognizerParams& paramsToUse)
    : params (paramsToUse)
{
}

GmmClassifier::~GmmClassifier() = default;

void GmmClassifier::setModels (GmmModelSet set)
{
    models = std::move (set);
    // The map holds plain pointers into the set, which are valid only while models keeps that set
    // alive, so the two must change together.
    modelsByName.clear();
    if (models != nullptr)
        for (const auto& mixture : *models)
            modelsByName.emplace (mixture->name, mixture.get()); // the first of a name stays

    buildLabels();
}

void GmmClassifier::buildLabels()
{
    labels.clear();
    labelIndex.clear();
    firstLabelIndex.clear();

    // "N" has to be column 0, because scoreFrame writes the no-chord score there without a lookup.
    // It exists even when there are no models.
    labels.push_back ("N");
    labelIndex["N"] = 0;
    firstLabelIndex["N"] = 0;

    if (models == nullptr)
        return;

    for (const auto& mixture : *models)
    {
        const auto& name = mixture->name;
        // A repeated name gets no second block of columns, which matches the map in setModels,
        // where the first mixture of a name stays.
        if (name == "N" || firstLabelIndex.count (name) != 0)
            continue;

        firstLabelIndex[name] = (int) labels.size();

        std::string quality = name, bass;
        // Only a name with exactly one slash is split: "maj/3" becomes quality "maj" and bass "3".
        // Any other name is kept whole as the quality.
        if (const auto slash = name.find ('/');
            slash != std::string::npos && name.find ('/', slash + 1) == std::string::npos)
        {
            quality = name.substr (0, slash);
            bass = name.substr (slash + 1);
        }
        qualityDisplayName (quality);
        const auto suffix =
            (quality.empty() ? std::string() : ":" + quality) + (bass.empty() ? std::string() : "/" + bass);

        // The twelve labels of a name are contiguous and in root order, so the column is the first
        // index plus the root; scoreFrame relies on this.
        for (int root = 0; root < 12; ++root)
        {
            const auto label = std::string (spelledNoteName (root, 0)) + suffix;
            labelIndex[label] = (int) labels.size();
            labels.push_back (label);
        }
    }
}

bool GmmClassifier::loadModelFile (const std::string& path)
{
    const auto& file = path.empty() ? params.m_gmm_models_filename : path;

    // Emptying the set in place would empty it for the model data and the other bands as well:
    // only this classifier's share is dropped.
    modelsByName.clear();
    models.reset();

    auto set = readGmmText (file);
    if (set == nullptr)
    {
        std::cout << "\nERROR: Model file not file: " << file << "\n\n";
        return false;
    }

    setModels (std::move (set));
    return true;
}

bool GmmClassifier::classify (const Block2d<float>& features, double period)
{
    framePeriod = period;
    frameTimes.clear();
    scoreFrames (features);
    return true;
}

bool GmmClassifier::classifyWithFrameTimes (const Block2d<float>& features, const std::vector<double>& times)
{
    framePeriod = 0.0;
    frameTimes = times;
    scoreFrames (features);
    return true;
}

void GmmClassifier::setFrameTiming (double period, const std::vector<double>& times)
{
    framePeriod = period;
    // A period of exactly 0 marks rows timed by their own start times; with any other period the
    // list is dropped.
    frameTimes = period == 0.0 ? times : std::vector<double>();
}

int GmmClassifier::getScoringDimension (int numColumns) const
{
    // Room for the largest mixture dimension, so a narrower frame reads zeros rather than past its end.
    int dimension = numColumns;
    if (models != nullptr)
        for (const auto& mixture : *models)
            dimension = std::max (dimension, mixture->getDimension());
    return dimension;
}

void GmmClassifier::scoreFrame (const float* frame, int numColumns, FrameScratch& scratch, double* row) const
{
    using namespace gmm_classifier_detail;
    const int numLabels = (int) labels.size();
    auto& x = scratch.x;
    auto& y = scratch.y;
    const auto dimension = (size_t) getScoringDimension (numColumns);
    // Reallocates only when the dimension changes, so frames of one width share the same buffers.
    if (x.size() != dimension)
    {
        x.assign (dimension, 0.0);
        y.assign (dimension, 0.0);
    }

    std::fill (x.begin(), x.end(), 0.0);
    double sum = 0.0;
    for (int c = 0; c < numColumns; ++c)
    {
        x[(size_t) c] = frame[c];
        sum += frame[c];
    }

    // A frame whose mean is not at least 0.1 (not-a-number included) is silence.
    double noChord = soundingNoChordScore;
    // The factor is 1/12, so it yields the mean of twelve columns: a sum of 1.08 gives 0.09 and is
    // silence, while 1.44 gives 0.12 and is scored.
    if (!(sum * 0.08333333333333333 >= 0.1))
    {
        // The chords share what the no-chord score leaves, so the row adds up to 1: with 25 labels
        // each of the 24 chords gets 0.01 / 24, about 0.00042.
        const double silentChordScore = numLabels > 1 ? (1.0 - silentNoChordScore) / (numLabels - 1) : 0.0;
        std::fill (row, row + numLabels, silentChordScore);
        noChord = silentNoChordScore;
    }
    else
    {
        // The mixtures below score every label; the zeros keep a reused row from showing an older frame.
        std::fill (row, row + numLabels, 0.0);
    }
    // Replaces the value that the fill put in column 0. In a sounding frame 1e-40 lets "N" lead
    // only if every chord density is smaller still.
    if (numLabels > 0)
        row[0] = noChord;

    if (noChord < 0.9 && models != nullptr)
    {
        for (const auto& mixture : *models)
        {
            // Of several mixtures with one name only the one in the map is evaluated, so a later
            // one cannot overwrite its columns.
            const auto found = modelsByName.find (mixture->name);
            if (found == modelsByName.end() || found->second != mixture.get())
                continue;

            const auto first = firstLabelIndex.find (mixture->name);
            if (first == firstLabelIndex.end())
                continue;

            if (mixture->name == "N")
            {
                row[first->second] = mixture->likelihood (x.data());
                continue;
            }

            y = x;
            for (int root = 0; root < 12; ++root)
            {
                // Each step turns the chroma left by one, which brings the candidate root to
                // element 0: at root 7, y[0] holds x[7], and a mixture stored relative to its root
                // is tested on G. The zeros beyond numColumns stay in place.
                if (root > 0 && numColumns > 0)
                    std::rotate (y.begin(), y.begin() + 1, y.begin() + numColumns);
                row[first->second + root] = mixture->likelihood (y.data());
            }
        }
    }

    normalizeScoreRow (row, numLabels, params.normalizeScores);
}

void GmmClassifier::scoreFrames (const Block2d<float>& features)
{
    const auto numLabels = labels.size();
    // The rows get their full width here because scoreFrame writes through a bare pointer and
    // cannot grow them.
    scores.assign ((size_t) features.rows, std::vector<double> (numLabels));
    FrameScratch scratch;
    for (int m = 0; m < features.rows; ++m)
        scoreFrame (features.getRow (m), features.cols, scratch, scores[(size_t) m].data());
}

std::string GmmClassifier::labelText (int column) const
{
    return column >= 0 && column < (int) labels.size() ? labels[(size_t) column] : std::string();
}

int GmmClassifier::columnOf (const std::string& label) const
{
    const auto found = labelIndex.find (label);
    // An unknown label gives -1, which labelText in turn answers with an empty string.
    return found != labelIndex.end() ? found->second : -1;
}

void normalizeScoreRow (std::vector<double>& row, ScoreNormalization kind)
{
    normalizeScoreRow (row.data(), (int) row.size(), kind);
}

void normalizeScoreRow (double* row, int size, ScoreNormalization kind)
{
    const auto end = row + std::max (0, size);
    switch (kind)
    {
        case ScoreNormalization::L1:
        {
            double sum = 0.0;
            for (auto* v = row; v != end; ++v)
                sum += std::abs (*v);
            // A row of zeros stays as it is, since there is nothing to divide by; 1 and 3 become
            // 0.25 and 0.75.
            if (sum > 0.0)
                for (auto* v = row; v != end; ++v)
                    *v /= sum;
            break;
        }
        case ScoreNormalization::L2:
        {
            double squares = 0.0;
            for (auto* v = row; v != end; ++v)
                squares += *v * *v;
            const double length = std::sqrt (squares);
            // 3 and 4 have length 5 and become 0.6 and 0.8. A row too short to scale, or one
            // holding not-a-number, is replaced by equal values of unit length: four entries
            // become 0.5 each.
            if (length > 1e-4)
                for (auto* v = row; v != end; ++v)
                    *v /= length;
            else
                std::fill (row, end, 1.0 / std::sqrt ((double) size));
            break;
        }
        case ScoreNormalization::MinMax:
        {
            // On an empty range minmax_element returns the end pointer, which must not be read.
            if (row == end)
                break;
            const auto [lowest, highest] = std::minmax_element (row, end);
            const double lo = *lowest, hi = *highest;
            // 2, 4 and 6 become 0, 0.5 and 1. A row of equal values has no range to divide by and
            // is left unchanged.
            if (hi > lo)
                for (auto* v = row; v != end; ++v)
                    *v = (*v - lo) * (1.0 / (hi - lo));
            break;
        }
        case ScoreNormalization::None:
        case ScoreNormalization::Max:
        default:
            break;
    }
}
