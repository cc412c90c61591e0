/*
 * Fills the recogniser's models from a memory image, a binary file or numbered text files, and
 * sizes the chord HMM to match them. The two HMM loaders read the models first, because the state
 * count comes from the names in the first set, and a failed model load returns before the HMM is
 * touched.
 */
#include "analysis/chords/ChordRecognitionModelData.h"

#include "analysis/chords/ChordModelFiles.h"

#include <juce_core/juce_core.h>

#include <set>

bool ChordRecognitionModelData::loadEmbedded (const void* data, std::size_t size)
{
    modelSets.clear();
    return ReadChordModelsFromMemory (data, size, modelSets, params);
}

bool ChordRecognitionModelData::loadFile (const juce::File& file)
{
    modelSets.clear();
    return ReadChordModelsFromBinaryFile (file.getFullPathName().toStdString(), modelSets, params);
}

bool ChordRecognitionModelData::loadTextModelSets (const std::string& path, int count)
{
    const auto dot = path.find_last_of ('.');
    const auto slash = path.find_last_of ("/\\");
    // A dot before the last slash belongs to a folder: "a.b/bands" has its dot at 1 and its slash
    // at 3, so it is refused while the sets already loaded are still in place.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;

    modelSets.clear();
    std::vector<GmmModelSet> sets;
    if (! readGmmTextModelSets (path.substr (0, dot), count, sets))
        return false;

    modelSets = std::move (sets);
    return true;
}

int ChordRecognitionModelData::modelsPerSet() const
{
    return modelSets.empty() || modelSets.front() == nullptr ? 0 : (int) modelSets.front()->size();
}

int ChordRecognitionModelData::numChordStates() const
{
    if (modelsPerSet() == 0)
        return 0;

    // As the band classifiers label them: "N" first, then every other distinct model name on
    // each of the 12 roots.
    std::set<std::string> chordModels;
    for (const auto& mixture : *modelSets.front())
        if (mixture->name != "N")
            chordModels.insert (mixture->name);

    // Models named "N", "maj", "min" and "maj" leave two distinct names, giving 1 + 12 * 2 = 25
    // states.
    return 1 + 12 * (int) chordModels.size();
}

bool ChordRecognitionModelData::loadWithUniformHmm (const juce::File& file, double self)
{
    if (! loadFile (file))
        return false;

    hmm.setUniform (numChordStates(), self);
    return true;
}

bool ChordRecognitionModelData::loadWithTransitionFile (const juce::File& file, const juce::File& matrixFile)
{
    if (! loadFile (file))
        return false;

    hmm.numStates = numChordStates();
    hmm.resetInitial();
    return hmm.readTransitionMatrix (matrixFile.getFullPathName().toStdString());
}
