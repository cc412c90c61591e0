#pragma once

#include "analysis/chords/ScoreNormalization.h"

#include <cstdint>
#include <string>

/** How the chord classifier decodes and which debug files it writes. The chord classifier and each
    of its band classifiers keep their own copy.
*/
struct ChordRecognizerParams
{
    /** Normalisation of each frame's model scores in the band classifiers. */
    ScoreNormalization normalizeScores = ScoreNormalization::L1;

    /** Decode with the HMM (the template classifier reads it; the chord classifier always does). */
    bool useHmm = true;

    /** File holding a transition matrix as a score matrix; empty selects the uniform matrix. */
    std::string transitionMatrixFilename;

    /** Self-transition probability of the uniform matrix. */
    double uniFormTransitionDiagonal = 0.96;

    bool verbose = true; // carried, never read
    bool writeLabFiles = true;
    bool writeResultFiles = false;

    /** Put by the template classifier in front of both output folders. */
    std::string baseOutputDirectory;
    std::string resultsOutputDirectory = "_testOutput";
    std::string labFileDirectory = "_testOutput";

    /** The model file that loading the classifier's models reads when it is given no path. */
    std::string m_gmm_models_filename;

    bool analyzeBassRootWithChord = false; // carried, never read
};
