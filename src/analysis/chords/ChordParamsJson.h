#pragma once

#include "analysis/chords/ChordExperimentConfig.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>

// The JSON forms of the chord recogniser's parameter sets, for training and evaluation runs.
// Members are written in key order; flags, numbers and texts are written as JSON booleans,
// numbers and strings, a ScoreNormalization as its name and the constant-Q range as note names.
//
// The converters from JSON throw nlohmann::json::exception (or std::invalid_argument for a value
// of the right type that the record cannot hold) on a value of the wrong type or a missing key;
// the file and text readers catch every one of them and report it as an error.

/** "None", "L1", "L2", "MinMax" or "Max"; the empty text for any other value. */
std::string normalisationName (ScoreNormalization normalisation);

/** The normalisation named by a text, in any case ("l1", "MINMAX"); None for anything else. */
ScoreNormalization parseNormalisation (std::string text);

/** A switch read leniently: a boolean gives its value; any other value, and a missing key, gives
    true unless the value is the number 0.
*/
bool jsonFlag (const nlohmann::json& object, const std::string& key);

/** Sets object[key] to the classifier set. The output folders are written as empty texts. */
void classifierParamsToJson (nlohmann::json& object, const ChordRecognizerParams& params, const std::string& key);

/** Reads the classifier set from object[key]; the output folders become empty texts. */
void classifierParamsFromJson (const nlohmann::json& object, ChordRecognizerParams& params, const std::string& key);

/** Sets object["features"] to the feature set (all ten band weights; no output folder). */
void featureParamsToJson (nlohmann::json& object, const ChordFeatureParams& params);

/** Reads the feature set from object["features"]. numSubBands must lie in 1..10 and
    "bandScoreWeights" hold at least that many numbers; the first numSubBands are taken and the
    other weights keep their values. featureOutputDirectory becomes the empty text, and the fields
    without a JSON key keep their values.
*/
void featureParamsFromJson (const nlohmann::json& object, ChordFeatureParams& params);

/** Writes {"features": ...} to the stream, indented by 4, with a line feed, and flushes it. */
void writeFeatureParams (std::ostream& stream, const ChordFeatureParams& params);

/** Reads a configuration from JSON text (comments allowed). On success the config is replaced and
    true is returned; on any error the config is left as it was, the message goes to `error` when it
    is given, and false is returned.
*/
bool readChordExperimentConfigText (const std::string& text, ChordExperimentConfig& config, std::string* error = nullptr);

/** Reads a configuration file as readChordExperimentConfigText does. An error other than an
    unopenable file is also printed on the standard output after the line "ERROR READING CONFIG".
*/
bool readChordExperimentConfig (const std::string& path, ChordExperimentConfig& config, std::string* error = nullptr);

/** The JSON object of a configuration, every key that readChordExperimentConfig reads included. */
nlohmann::json chordExperimentConfigToJson (const ChordExperimentConfig& config);

/** Writes a configuration file, indented by 4 and ending with a line feed, through a temporary file
    that then replaces the old one. False when the file cannot be written.
*/
bool writeChordExperimentConfig (const std::string& path, const ChordExperimentConfig& config);
