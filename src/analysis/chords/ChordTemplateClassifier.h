#pragma once

#include "analysis/chords/ChordFeatureParams.h"
#include "analysis/chords/ChordRecognizerParams.h"
#include "analysis/chords/Chromagram.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** Labels chroma frames by their likeness to fixed chord templates of zeros and ones on all 12
    roots ("maj", "min", "5th", "root"): an alternative to the trained classifier that needs no
    models. Used by one thread at a time.
*/
class ChordTemplateClassifier
{
public:
    struct Template
    {
        std::string name;
        std::array<double, 12> values {};
    };

    /** Copies the records and adds the named templates. */
    ChordTemplateClassifier (const ChordRecognizerParams& params, const ChordFeatureParams& featureParams,
                             const std::vector<std::string>& templateNames = defaultTemplateNames());

    /** "maj" and "min". */
    static const std::vector<std::string>& defaultTemplateNames();

    /** Appends the templates of the known names ("maj", "min", "5th", "root"); others are skipped. */
    void addTemplates (const std::vector<std::string>& names);

    /** Scores every frame of the first band against every template on every root (cosine
        similarity, 0 for a silent frame) and picks the best label per frame: the lowest index among
        equals, or with useHmm the best path through a uniform chord HMM over the scores. Writes the
        scores and the lab file when the params ask. Always true.
    */
    bool classify (const std::vector<std::unique_ptr<Chromagram>>& bands, const std::string& name);

    int getNumLabels();
    std::string labelText (int index);

    /** The index of a label; a label not known yet is entered with index 0. */
    int labelIndexOf (const std::string& label);

    /** "5th", "maj" and "min", each scaled to unit length. */
    static std::vector<Template> normalizedTemplates();

    /** (y . t) / (|t| |y|); 0 when either has no length. */
    static double cosineSimilarity (const std::array<double, 12>& y, const std::array<double, 12>& t);

    const std::vector<int>& getPath() const noexcept { return path; }
    const std::vector<std::vector<double>>& getScores() const noexcept { return scores; }
    double getFramePeriod() const noexcept { return framePeriod; }

private:
    void buildLabels();

    ChordRecognizerParams params;
    ChordFeatureParams featureParams;
    std::vector<Template> templates;
    bool labelsDirty = true;
    std::vector<std::string> labels;
    std::map<std::string, int> labelIndex;
    std::map<std::string, int> templateBaseIndex;
    std::vector<int> path;
    double framePeriod = 0.0;
    std::vector<std::vector<double>> scores;
};
