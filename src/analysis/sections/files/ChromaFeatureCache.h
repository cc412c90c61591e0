#pragma once

#include "analysis/chords/Chromagram.h"

#include <memory>
#include <string>
#include <vector>

// Lookups of the chroma feature files that the chord features leave beside an audio file or a
// model file. They raise std::runtime_error "Failed to find model file: ..." where a file cannot
// be read; errors of the record readers pass through.

/** Reads the chroma of an audio file from "<folder>/<stem>.beatchroma" when beatSynchronous is set
    and that file exists (into values and frameTimes), else from "<folder>/<stem>.chroma" (into
    values and framePeriod). Returns true or throws.
*/
bool loadChromaFeatureCache (const std::string& audioPath, Chromagram& features, bool beatSynchronous);

/** The per-band chroma files "<folder>/<stem>_<i>.chroma" of a model file, i = 0 .. count - 1, in
    order; stops at the first that cannot be read with an error that names the stem only.
*/
std::vector<std::unique_ptr<Chromagram>> loadChromaModelSet (const std::string& modelPath, int count);

/** The same for the beat-synchronous "<folder>/<stem>_<i>.beatchroma" files. */
std::vector<std::unique_ptr<Chromagram>> loadBeatChromaModelSet (const std::string& modelPath, int count);
