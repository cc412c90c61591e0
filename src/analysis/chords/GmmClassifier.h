#pragma once

#include "analysis/chords/ChordRecognizerParams.h"
#include "analysis/chords/GaussianMixtureDiagonal.h"
#include "analysis/dsp/Block2d.h"

#include <map>
#include <string>
#include <vector>

/** Scores chroma frames against one model set of chord-type mixtures: one score per chord label
    and frame, the label list being "N" (no chord) and every chord type on each of the 12 roots.

    The mixtures describe chords on the root C; a chord on root r is scored by rotating the frame's
    chroma r places, so one mixture serves all roots. Used by one thread at a time; the model set
    is shared read-only with the model data and the other band classifiers.
*/
class GmmClassifier
{
public:
    GmmClassifier();
    explicit GmmClassifier (const ChordRecognizerParams& params);
    virtual ~GmmClassifier();

    /** Takes the model set and builds the label list: "N" at column 0, then per distinct model name,
        in stored order, its 12 labels from root C to B ("C:7" … "B:7", "C/3" for "maj/3"). A later
        mixture with a name already seen is left out.
    */
    virtual void setModels (GmmModelSet set);

    /** Reads a ".gmmtext" model set (the params' model file when path is empty) and takes it. False,
        with a message on the standard output and the old labels kept, when nothing could be read.
    */
    virtual bool loadModelFile (const std::string& path);

    /** Scores every row of the features (rows are frames of framePeriod seconds), then normalises
        each frame's scores as the params ask. Always true.
    */
    virtual bool classify (const Block2d<float>& features, double framePeriod);

    /** The same for rows that start at the given times (beat chroma); framePeriod becomes 0. */
    virtual bool classifyWithFrameTimes (const Block2d<float>& features, const std::vector<double>& times);

    int getNumLabels() const noexcept { return (int) labels.size(); }

    /** Working room of scoreFrame: one per thread. */
    struct FrameScratch
    {
        std::vector<double> x, y;
    };

    /** Scores one frame of numColumns chroma values into row (getNumLabels() values) and normalises
        it, exactly as classify scores each of its rows. Reads only the model set and the labels, so
        any number of threads may score frames at once, each with its own scratch.
    */
    void scoreFrame (const float* frame, int numColumns, FrameScratch& scratch, double* row) const;

    /** Sets the frame times as classify (period > 0) or classifyWithFrameTimes (period 0) would,
        without scoring anything.
    */
    void setFrameTiming (double period, const std::vector<double>& times);

    /** The label of a column; the empty text out of range. */
    std::string labelText (int column) const;

    /** The column of a label; -1 for an unknown one. */
    int columnOf (const std::string& label) const;

    std::vector<std::string> labels;
    std::map<std::string, const GaussianMixtureDiagonal*> modelsByName;
    GmmModelSet models;
    ChordRecognizerParams params;
    std::map<std::string, int> labelIndex;
    std::map<std::string, int> firstLabelIndex;
    double framePeriod = 0.0;
    std::vector<double> frameTimes;
    std::vector<std::vector<double>> scores;


private:
    void buildLabels();
    void scoreFrames (const Block2d<float>& features);
    int getScoringDimension (int numColumns) const;
};

/** Normalises one frame's scores in place: L1 by the sum of magnitudes, L2 by the Euclidean length
    (1 / sqrt n each when that is not above 1e-4), MinMax to 0 .. 1; None, Max and unknown kinds leave
    them. A row L1 or MinMax cannot scale (zero sum, no spread) is left as it is.
*/
void normalizeScoreRow (std::vector<double>& row, ScoreNormalization kind);
void normalizeScoreRow (double* row, int size, ScoreNormalization kind);
