#pragma once

#include "analysis/chords/ChordFeatureParams.h"
#include "analysis/chords/ChordHmm.h"
#include "analysis/chords/GaussianMixtureDiagonal.h"

#include <cstddef>
#include <string>
#include <vector>

namespace juce
{
class File;
}

/** What the chord recogniser runs on: the feature parameters its models were trained with, one
    Gaussian-mixture model set per chroma sub-band (set k scores sub-band k) and the chord HMM.

    Made per chord analysis, filled once on the analysis thread, then shared read-only (by
    std::shared_ptr) between the recogniser and its classifiers. A failed load never leaves a
    half-loaded model: the sets are empty and the parameters as they were.
*/
class ChordRecognitionModelData
{
public:
    ChordFeatureParams params;
    std::vector<GmmModelSet> modelSets;
    ChordHmm hmm;

    /** Loads a "ChordModels" image held in memory (the embedded models), read in place. */
    bool loadEmbedded (const void* data, std::size_t size);

    /** Loads a "ChordModels" file. */
    bool loadFile (const juce::File& file);

    /** Loads `count` model sets from text files named after `path` without its extension, then
        the set index and ".gmmtext": "bands.gmmtext" stands for "bands0.gmmtext",
        "bands1.gmmtext", … False without reading when the path has no extension. */
    bool loadTextModelSets (const std::string& path, int count);

    /** The number of mixtures in the first model set, 0 when there is none. */
    int modelsPerSet() const;

    /** The number of chord labels the band classifiers make of the first set's models, one HMM
        state each: "N", then every other distinct model name on each of the 12 roots (409 for
        the 34 embedded models); 0 without models. */
    int numChordStates() const;

    /** Loads a "ChordModels" file and builds a uniform HMM over numChordStates() with the given
        self-transition probability. */
    bool loadWithUniformHmm (const juce::File& file, double self);

    /** Loads a "ChordModels" file, then reads the transition matrix of its numChordStates()
        states from a score-matrix file, with equal initial probabilities. */
    bool loadWithTransitionFile (const juce::File& file, const juce::File& matrixFile);
};
