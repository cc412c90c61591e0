/*
 * Rates each chroma frame against small patterns of ones and zeros, tried on all 12 roots, and
 * turns the ratings into one chord label per frame. Adding templates only marks the label table as
 * stale; the methods that read the table rebuild it first. A label's index is the base of its
 * template plus the root, and classify puts its scores in the same order, so a score column and a
 * label text always share an index. The results stay in the object for the getters until the next
 * classify.
 */
#include "analysis/chords/ChordTemplateClassifier.h"

#include "analysis/chords/ChordClassifier.h"
#include "analysis/chords/ChordHmm.h"
#include "analysis/chords/ScoreMatrixFile.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "analysis/sections/files/ChordLabFiles.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace chord_template_detail
{
// Tones are semitones above the root, with the root at index 0: "min" sets entries 0, 3 and 7 to 1
// and leaves the other nine at 0. An unknown name gives nullopt, which addTemplates skips.
std::optional<ChordTemplateClassifier::Template> templateNamed (const std::string& name)
{
    ChordTemplateClassifier::Template t { name, {} };
    std::vector<int> tones;
    if (name == "maj")
        tones = { 0, 4, 7 };
    else if (name == "min")
        tones = { 0, 3, 7 };
    else if (name == "5th")
        tones = { 0, 7 };
    else if (name == "root")
        tones = { 0 };
    else
        return std::nullopt;

    for (const int tone : tones)
        t.values[(size_t) tone] = 1.0;
    return t;
}
} // namespace chord_template_detail

ChordTemplateClassifier::ChordTemplateClassifier (const ChordRecognizerParams& paramsToUse,
                                                  const ChordFeatureParams& featureParamsToUse,
                                                  const std::vector<std::string>& templateNames)
    : params (paramsToUse)
    , featureParams (featureParamsToUse)
{
    addTemplates (templateNames);
}

const std::vector<std::string>& ChordTemplateClassifier::defaultTemplateNames()
{
    static const std::vector<std::string> names { "maj", "min" };
    return names;
}

void ChordTemplateClassifier::addTemplates (const std::vector<std::string>& names)
{
    for (const auto& name : names)
        if (const auto t = chord_template_detail::templateNamed (name))
            templates.push_back (*t);
    labelsDirty = true;
}

// Lays the labels out in blocks of 12, one block per template in the order they were added. With
// the default names, "maj" fills 0 to 11 and "min" 12 to 23, so index 14 is the minor chord on
// root 2.
void ChordTemplateClassifier::buildLabels()
{
    labels.assign (12 * templates.size(), {});
    labelIndex.clear();
    templateBaseIndex.clear();

    int next = 0;
    for (const auto& t : templates)
    {
        templateBaseIndex[t.name] = next;
        // Major chords are written as the bare note name; the other templates add a colon and
        // their name.
        const auto suffix = t.name == "maj" ? std::string() : ":" + t.name;
        for (int root = 0; root < 12; ++root)
        {
            const auto label = std::string (spelledNoteName (root, 0)) + suffix;
            labelIndex[label] = next;
            labels[(size_t) next++] = label;
        }
    }
    labelsDirty = false;
}

int ChordTemplateClassifier::getNumLabels()
{
    if (labelsDirty)
        buildLabels();
    return (int) labels.size();
}

std::string ChordTemplateClassifier::labelText (int index)
{
    if (labelsDirty)
        buildLabels();
    return index >= 0 && index < (int) labels.size() ? labels[(size_t) index] : std::string();
}

int ChordTemplateClassifier::labelIndexOf (const std::string& label)
{
    if (labelsDirty)
        buildLabels();
    // emplace leaves a known label alone and enters an unknown one with 0, which is also the index
    // of the first label, so the result alone does not tell the two apart. The next rebuild drops
    // such entries.
    return labelIndex.emplace (label, 0).first->second;
}

// Loudness cancels out, only the shape counts. A frame with equal energy on 0, 4 and 7 scores 3 /
// (√3 · √3) = 1 against "maj", but 2/3 against "min", which shares just two of its tones.
double ChordTemplateClassifier::cosineSimilarity (const std::array<double, 12>& y, const std::array<double, 12>& t)
{
    double dot = 0.0, yy = 0.0, tt = 0.0;
    for (size_t i = 0; i < 12; ++i)
    {
        dot += y[i] * t[i];
        yy += y[i] * y[i];
        tt += t[i] * t[i];
    }
    const double lengths = std::sqrt (tt) * std::sqrt (yy);
    return lengths > 0.0 ? dot / lengths : 0.0;
}

std::vector<ChordTemplateClassifier::Template> ChordTemplateClassifier::normalizedTemplates()
{
    std::vector<Template> result;
    for (const auto* name : { "5th", "maj", "min" })
    {
        // Dereferencing is fine here because templateNamed knows all three names; a new name in
        // this list must be added there as well.
        auto t = *chord_template_detail::templateNamed (name);
        double squares = 0.0;
        for (const auto v : t.values)
            squares += v * v;
        const double length = std::sqrt (squares);
        // Each tone of "maj" becomes 1/√3, about 0.577. A pattern without length would become the
        // flat unit vector instead of dividing by zero.
        for (auto& v : t.values)
            v = length > 0.0001 ? v / length : 1.0 / std::sqrt (12.0);
        result.push_back (t);
    }
    return result;
}

bool ChordTemplateClassifier::classify (const std::vector<std::unique_ptr<Chromagram>>& bands, const std::string& name)
{
    if (labelsDirty)
        buildLabels();
    framePeriod = featureParams.sampleRate != 0 ? (double) featureParams.cq_nhop / featureParams.sampleRate : 0.0;

    static const Block2d<float> none;
    // Only the first band is read; with no band, or a null one, the empty block stands in for it.
    const auto& frames = !bands.empty() && bands.front() != nullptr ? bands.front()->values : none;
    const int numFrames = frames.rows, numLabels = (int) labels.size();
    scores.resize ((size_t) numFrames);
    path.resize ((size_t) numFrames, 0);

    for (int f = 0; f < numFrames; ++f)
    {
        // Missing chroma columns stay 0 and columns past the twelfth are ignored.
        std::array<double, 12> x {};
        for (int c = 0; c < std::min (12, frames.cols); ++c)
            x[(size_t) c] = frames.at (f, c);

        auto& row = scores[(size_t) f];
        row.assign ((size_t) numLabels, 0.0);
        for (const auto& t : templates)
        {
            const int base = templateBaseIndex[t.name];
            auto y = x;
            for (int root = 0; root < 12; ++root)
            {
                // The frame turns while the template stays put: after r single steps, y[0] holds
                // pitch class r. For root 2, the tones 2, 6 and 9 have moved to 0, 4 and 7 and
                // match "maj". The steps add up, so root 0 must come first and unrotated.
                if (root > 0)
                    std::rotate (y.begin(), y.begin() + 1, y.end());
                row[(size_t) (base + root)] = cosineSimilarity (y, t.values);
            }
        }

        // max_element returns the first of equal scores, so a silent frame, with 0 everywhere,
        // gets label 0.
        if (!params.useHmm && numLabels > 0)
            path[(size_t) f] = (int) (std::max_element (row.begin(), row.end()) - row.begin());
    }

    if (params.useHmm && numFrames > 0 && numLabels > 0)
    {
        // The similarities are decoded as scores under a uniform chord model.
        ChordHmm hmm;
        hmm.setUniform (numLabels, params.uniFormTransitionDiagonal);
        Block2d<double> matrix (numFrames, numLabels);
        for (int f = 0; f < numFrames; ++f)
            std::copy (scores[(size_t) f].begin(), scores[(size_t) f].end(), matrix.getRow (f));
        // Replaces the whole path, weighing each frame's scores against the cost of changing
        // chord.
        path = decodeChordPath (matrix, hmm.logInitial, hmm.logTransition, {});
    }

    // The base directory is joined without a separator, so it has to end in one itself: "out/"
    // gives "out/_testOutput/" and the name.
    if (params.writeResultFiles)
        writeScoreMatFile (params.baseOutputDirectory + params.resultsOutputDirectory + "/" + name, scores);

    if (params.writeLabFiles)
    {
        const std::vector<int32_t> noBass (path.size(), 0);
        const auto folder = params.baseOutputDirectory + params.labFileDirectory + "/" + name;
        writeChordLabFile ((folder + ".lab").c_str(), true, labels, path, noBass, {}, framePeriod);
        writeChordLabFile ((folder + "_frames.txt").c_str(), false, labels, path, noBass, {}, framePeriod);
    }
    return true;
}
