#pragma once

#include "analysis/chords/ChordFeatureParams.h"
#include "analysis/chords/ChordRecognizerParams.h"

#include <string>

/** The settings of a chord-model training or evaluation run: audio lists, result folders, data-set
    names and mixture training settings, together with the feature and classifier sets the run uses.
    Kept as a JSON file (see ChordParamsJson.h).
*/
struct ChordExperimentConfig
{
    std::string trainAudioList;
    std::string evalAudioList;
    bool startFromScratch = false;
    std::string baseResultsDir;
    std::string featuresName;
    std::string classifierName;
    std::string dataSetName;
    std::string fixedFeaturesDir;
    std::string baseAudioPath;
    bool tidyChords = false;
    std::string pretrain_chords; // in the JSON object "gmmTraining"
    int num_gmm_components = 0; // in the JSON object "gmmTraining"
    ChordFeatureParams features;
    ChordRecognizerParams classifier;
};
