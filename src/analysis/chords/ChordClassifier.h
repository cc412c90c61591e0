#pragma once

#include "analysis/chords/ChordFeatureParams.h"
#include "analysis/chords/ChordRecognizerParams.h"
#include "analysis/chords/GmmClassifier.h"
#include "analysis/chords/Chromagram.h"
#include "analysis/dsp/Block2d.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class ChordRecognitionModelData;

/** Labels chroma frames with chords: every sub-band is scored by its own band classifier (one
    Gaussian-mixture model set each), the band scores are combined by a weighted geometric mean and
    a chord HMM is decoded over the result with the Viterbi algorithm. Runs of one label become the
    chord segments.

    Built without models; setModels (or loadModels) makes it ready. Used on one worker thread, which
    classify joins with one helper thread per core while it scores the frames.
*/
class ChordClassifier
{
public:
    /** One chord of a chord sequence: its time span in seconds and its chord label text. */
    struct LabeledSegment
    {
        double start = 0.0;
        double end = 0.0;
        std::string label;

        bool operator== (const LabeledSegment&) const = default;
    };

    /** Gets a percentage and answers true when the work must stop; an empty one never stops it. */
    using ProgressCallback = std::function<bool (int)>;

    /** The form the chord job uses: copies both records. */
    ChordClassifier (const ChordRecognizerParams& params, const ChordFeatureParams& featureParams);

    /** Default records, the model file name and the band count set. */
    ChordClassifier (const std::string& modelFileName, int bandCount);

    virtual ~ChordClassifier();

    /** Installs the model data and builds one band classifier per model set, then makes the HMM
        uniform over the labels when its state count differs. False, with no band classifiers, when
        the data holds no model set or the sets do not give the same labels.
    */
    virtual bool setModels (std::shared_ptr<ChordRecognitionModelData> data);

    /** Scores, combines and decodes the chromagrams (one per band classifier, in band order), reporting
        40 to 70 over the bands, then 70 to 95 while decoding, 95 and 97. A true answer ends the work at
        once: during the band scores or at 70 the previous path stays, during decoding it is emptied,
        at 95 the new path stays but no debug files are written. Chromagrams that do not match the band
        classifiers (another count, another number of rows) give an empty path.
    */
    virtual void classify (const std::vector<std::unique_ptr<Chromagram>>& bands, const std::string& name,
                           const ProgressCallback& progress);

    /** Reads the model file named by the params into new model data and installs it; with a
        transition matrix file, reads that into its HMM. False when either cannot be read.
    */
    virtual bool loadModels();

    /** Appends the chord segments of the decoded path: each run of one label from its first frame's
        time to the next run's; the last run ends at the last frame's time and is left out when it is
        that frame alone.
    */
    void toLabeledSegments (std::vector<LabeledSegment>& segments) const;

    /** Frees the composite scores and the band classifiers' scores; the path, the models and the
        frame times stay, so the segments can still be read.
    */
    void releaseScores();

    /** Rebuilds the uniform HMM with another self-transition probability (when it differs). */
    void setSelfTransition (double value);

    /** Lifts "N" in every composite row whose best score is weak (below 6 / labels) to 1.1 times it. */
    void boostNoChord();

    /** The recogniser's no-chord rule: a frame that no chord stands out in, whose fit (the natural
        logarithm of the best chord's share of all chords' combined scores) stays below the
        threshold, is heard as "N" (drums, noise); the chord HMM still smooths the path. Trained on
        the song factory's drum stems, noise and mixes (tools/train_chords/no_chord.py,
        resources/models/no_chord_rule.json).
    */
    static constexpr double trainedNoChordFit = -2.45;

    /** The fit below which a frame is taken as "N"; minus infinity switches the rule off. */
    void setNoChordFitThreshold (double threshold) noexcept { noChordFitThreshold = threshold; }

    /** Per frame of the last classification, its fit as the no-chord rule measures it. */
    const std::vector<double>& getFrameFit() const noexcept { return frameFit; }

    /** Start times of the frames of the last classification, in seconds. */
    std::vector<double> getFrameStarts() const;

    /** The label text of a column of the first band classifier; the empty text without one. */
    std::string labelText (int index) const;

    /** Writes the heading and the chord segments to the standard output and, when the results
        folder is set, the frame list to "chordsDump.txt" in it.
    */
    void printProgression() const;

    bool hasModels() const noexcept { return !bandClassifiers.empty(); }
    int getNumBands() const noexcept { return (int) bandClassifiers.size(); }
    const std::vector<int>& getPath() const noexcept { return path; }
    const Block2d<double>& getComposite() const noexcept { return composite; }
    const std::vector<double>& getBandWeights() const noexcept { return bandWeights; }
    const GmmClassifier& getBandClassifier (int band) const { return *bandClassifiers[(size_t) band]; }
    const ChordRecognizerParams& getParams() const noexcept { return params; }
    const std::shared_ptr<ChordRecognitionModelData>& getModelData() const noexcept { return modelData; }

private:
    // Frames a scoring thread takes at least, and frames between two looks at the stop request.
    static constexpr int framesPerRun = 64;
    static constexpr int framesPerCheck = 16;

    void scoreCompositeRow (const std::vector<std::unique_ptr<Chromagram>>& bands, int frame, bool equalWeights,
                            GmmClassifier::FrameScratch& scratch, std::vector<double>& bandRow,
                            std::vector<Block2d<double>>& bandMatrices);
    void writeScoreMatrices (const std::vector<Block2d<double>>& bandMatrices, const std::string& name) const;
    void writeLabFile (const std::string& name, int band) const;
    const GmmClassifier* timeBase() const;
    void applyNoChordRule();

    std::shared_ptr<ChordRecognitionModelData> modelData;
    ChordRecognizerParams params;
    ChordFeatureParams featureParams;
    std::vector<std::unique_ptr<GmmClassifier>> bandClassifiers;
    std::vector<double> bandWeights;
    Block2d<double> composite;
    std::vector<int> path;
    std::vector<double> frameFit;
    double noChordFitThreshold = trainedNoChordFit;
};

/** Appends the segments of a path of label indices: each run of one label from its first frame's
    time to the next run's; the last run ends at the last frame's time and is left out when it is
    that frame alone. Frame f starts at f x framePeriod, or at frameTimes[f] when the period is 0.
*/
void appendPathSegments (const std::vector<int>& path, const std::vector<std::string>& labels, double framePeriod,
                         const std::vector<double>& frameTimes, std::vector<ChordClassifier::LabeledSegment>& segments);

/** composite[f][l] = product over bands k of bands[k][f][l] ^ weights[k]; with equal weights the
    product is raised once. The composite keeps its size; every band must hold at least as many cells.
*/
void combineBandScores (const std::vector<Block2d<double>>& bands, const std::vector<double>& weights,
                        Block2d<double>& composite);

/** Viterbi decoding of a frames x states score matrix (linear scores, taken as ln (score + the
    smallest normal double)) under log initial and log transition probabilities; on equal scores the
    lower state wins. progress is asked after every frame with 70 + 25 x frame / frames; a true
    answer ends the decoding with an empty path. Returns the path (one state per frame).
*/
std::vector<int> decodeChordPath (const Block2d<double>& scores, const std::vector<double>& logInitial,
                                  const Block2d<double>& logTransition,
                                  const ChordClassifier::ProgressCallback& progress);
