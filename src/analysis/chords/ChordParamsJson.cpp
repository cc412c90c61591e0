/*
 * Converts the chord experiment settings to and from JSON text. Reading goes from file to text to
 * a parsed tree, then through the classifier and feature readers, whose helpers throw on a missing
 * key, a wrong type or a number out of range; readChordExperimentConfigText catches these and
 * turns them into false plus a message. The section readers fill their argument field by field, so
 * it is the copy made there that keeps a failed read from leaving half-changed settings. Writing
 * builds the same keys, with the output directories left blank.
 */
#include "analysis/chords/ChordParamsJson.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "analysis/sections/files/FileReplacement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace chord_params_json_detail
{
using Json = nlohmann::json;

// at() throws when the key is missing, where operator[] on a const object would be undefined
// behaviour. The reference points into the parent, which must outlive it.
const Json& member (const Json& object, const std::string& key)
{
    return object.at (key);
}

// type_name() gives the JSON kind that was found, so a quoted number is reported as, for example,
// "cq_nhop: type must be number, but is string".
[[noreturn]] void wrongType (const std::string& key, const char* expected, const Json& value)
{
    throw std::invalid_argument (key + ": type must be " + expected + ", but is " + value.type_name());
}

/** Any JSON number that fits the type; a fraction is cut towards zero. The library's own cast
    would turn a number out of range into undefined behaviour, so the range is checked first.
*/
template <typename Int>
Int readInt (const Json& object, const std::string& key)
{
    const auto& value = member (object, key);
    if (value.is_number_integer())
    {
        // The parser stores non-negative integers as unsigned and negative ones as signed, so each
        // is compared in its own 64-bit type. For a 32-bit target 2147483647 passes and 2147483648
        // is refused.
        if (value.is_number_unsigned())
        {
            const auto n = value.get<std::uint64_t>();
            if (n <= (std::uint64_t) std::numeric_limits<Int>::max())
                return (Int) n;
        }
        else
        {
            const auto n = value.get<std::int64_t>();
            if (n >= (std::int64_t) std::numeric_limits<Int>::min() && n <= (std::int64_t) std::numeric_limits<Int>::max())
                return (Int) n;
        }
        throw std::invalid_argument (key + ": number out of range");
    }
    if (value.is_number_float())
    {
        // The fraction goes before the range check: 512.9 becomes 512, and 2147483647.5 still fits
        // 32 bits. NaN fails both comparisons and is refused.
        const auto d = std::trunc (value.get<double>());
        if (d >= (double) std::numeric_limits<Int>::min() && d <= (double) std::numeric_limits<Int>::max())
            return (Int) d;
        throw std::invalid_argument (key + ": number out of range");
    }
    wrongType (key, "number", value);
}

double readDouble (const Json& object, const std::string& key)
{
    const auto& value = member (object, key);
    if (!value.is_number())
        wrongType (key, "number", value);
    return value.get<double>();
}

float readFloat (const Json& object, const std::string& key)
{
    const auto d = readDouble (object, key);
    // A finite double beyond the float range, such as 1e39, is refused; one that merely has more
    // digits than a float holds is rounded by the cast.
    if (std::isfinite (d) && std::abs (d) > (double) std::numeric_limits<float>::max())
        throw std::invalid_argument (key + ": number out of range");
    return (float) d;
}

bool readStrictBool (const Json& object, const std::string& key)
{
    const auto& value = member (object, key);
    if (!value.is_boolean())
        wrongType (key, "boolean", value);
    return value.get<bool>();
}

std::string readString (const Json& object, const std::string& key)
{
    const auto& value = member (object, key);
    if (!value.is_string())
        wrongType (key, "string", value);
    return value.get<std::string>();
}

// The file names a pitch instead of giving hertz. A negative result from noteNameToMidi counts as
// no note, and the error then quotes the text found.
float readNoteFrequency (const Json& object, const std::string& key)
{
    const auto name = readString (object, key);
    const auto note = noteNameToMidi (name);
    if (note < 0)
        throw std::invalid_argument (key + ": \"" + name + "\" is not a note name");
    return ChordFeatureParams::noteFrequency (note);
}

// The kind is checked here so that a wrong section is reported under its own name. Without this,
// jsonFlag would answer true for every flag looked up in something that is no object.
const Json& object (const Json& parent, const std::string& key)
{
    const auto& value = member (parent, key);
    if (!value.is_object())
        wrongType (key, "object", value);
    return value;
}
} // namespace chord_params_json_detail

// parseNormalisation reads these names back, so the two must change together. A value outside the
// enumeration gives an empty string, which reads back as None.
std::string normalisationName (ScoreNormalization normalisation)
{
    switch (normalisation)
    {
        case ScoreNormalization::None: return "None";
        case ScoreNormalization::L1: return "L1";
        case ScoreNormalization::L2: return "L2";
        case ScoreNormalization::MinMax: return "MinMax";
        case ScoreNormalization::Max: return "Max";
    }
    return {};
}

ScoreNormalization parseNormalisation (std::string text)
{
    // The characters pass through unsigned char because tolower is undefined for negative values
    // other than EOF, and bytes above 127 are negative where char is signed.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    if (text == "l1")
        return ScoreNormalization::L1;
    if (text == "l2")
        return ScoreNormalization::L2;
    if (text == "minmax")
        return ScoreNormalization::MinMax;
    if (text == "max")
        return ScoreNormalization::Max;
    // Any text not matched above means None, so "L3" selects no normalisation and raises no error.
    return ScoreNormalization::None;
}

// A lenient flag: it is false only for a JSON false or a number equal to zero. A missing key, a
// null and even the string "false" give true, so a flag has to be written out to be switched off.
bool jsonFlag (const nlohmann::json& object, const std::string& key)
{
    if (!object.is_object())
        return true;
    const auto found = object.find (key);
    if (found == object.end())
        return true;
    if (found->is_boolean())
        return found->get<bool>();
    return !(found->is_number() && found->get<double>() == 0.0);
}

void classifierParamsToJson (nlohmann::json& object, const ChordRecognizerParams& params, const std::string& key)
{
    // The library turns a list of pairs that each start with a string into an object, so every row
    // is a key and its value. The assignment replaces whatever stood under this key before.
    object[key] = {
        { "useHmm", params.useHmm },
        { "uniFormTransitionDiagonal", params.uniFormTransitionDiagonal },
        { "transitionMatrixFilename", params.transitionMatrixFilename },
        { "normalizeScores", normalisationName (params.normalizeScores) },
        { "verbose", params.verbose },
        { "writeLabFiles", params.writeLabFiles },
        { "writeResultFiles", params.writeResultFiles },
        { "resultsOutputDirectory", "" },
        { "labFileDirectory", "" },
        { "m_gmm_models_filename", params.m_gmm_models_filename },
        { "analyzeBassRootWithChord", params.analyzeBassRootWithChord },
    };
}

// Throws at the first bad value with the earlier fields already changed, so a caller that needs
// the old settings after a failure must pass a copy.
void classifierParamsFromJson (const nlohmann::json& object, ChordRecognizerParams& params, const std::string& key)
{
    using namespace chord_params_json_detail;
    const auto& in = chord_params_json_detail::object (object, key);

    params.useHmm = jsonFlag (in, "useHmm");
    params.uniFormTransitionDiagonal = readDouble (in, "uniFormTransitionDiagonal");
    params.transitionMatrixFilename = readString (in, "transitionMatrixFilename");
    params.normalizeScores = parseNormalisation (readString (in, "normalizeScores"));
    params.verbose = jsonFlag (in, "verbose");
    params.writeLabFiles = jsonFlag (in, "writeLabFiles");
    params.writeResultFiles = jsonFlag (in, "writeResultFiles");
    // The two directory entries of the file are not read: the writer leaves them blank and a read
    // clears them, so a directory has to be set after loading.
    params.resultsOutputDirectory.clear();
    params.labFileDirectory.clear();
    params.m_gmm_models_filename = readString (in, "m_gmm_models_filename");
    params.analyzeBassRootWithChord = jsonFlag (in, "analyzeBassRootWithChord");
}

void featureParamsToJson (nlohmann::json& object, const ChordFeatureParams& params)
{
    // The two frequencies leave as note names and come back as the frequency of the named note, so
    // a value between two notes does not survive a round trip. bandScoreWeights goes out with all
    // its entries, while the reader takes only the first numSubBands of them.
    object["features"] = {
        { "adjustTuning", params.adjustTuning },
        { "useBPConstQ", params.useBPConstQ },
        { "useDnnConstQ", params.useDnnConstQ },
        { "cq_minFreq", frequencyNoteName (params.cq_minFreq, 440.0f) },
        { "cq_maxFreq", frequencyNoteName (params.cq_maxFreq, 440.0f) },
        { "cq_nhop", params.cq_nhop },
        { "cq_bpo", params.cq_bpo },
        { "cq_gamma", params.cq_gamma },
        { "applyGaussianFilterChroma", params.applyGaussianFilterChroma },
        { "hppssAlgo", params.hppssAlgo },
        { "subMeanStdDevFromBG", params.subMeanStdDevFromBG },
        { "subtractBG", params.subtractBG },
        { "numOutsideBinsToIgnore", params.numOutsideBinsToIgnore },
        { "subtractBgMinThreshold", params.subtractBgMinThreshold },
        { "chromaNormalize", normalisationName (params.chromaNormalize) },
        { "numSubBands", params.numSubBands },
        { "bandScoreWeights", params.bandScoreWeights },
        { "beatsync", params.beatsync },
        { "beatsyncUseAverage", params.beatsyncUseAverage },
        { "beatsyncDoubleBpmIfLessThan", params.beatsyncDoubleBpmIfLessThan },
        { "beatsync_neighborhood", params.beatsync_neighborhood },
        { "useBassBand", params.useBassBand },
        { "verbose", params.verbose },
        { "showPlots", params.showPlots },
        { "writeFeatures", params.writeFeatures },
        { "featureOutputDirectory", "" },
    };
}

// Can throw partway with some fields already set, as classifierParamsFromJson can. The section
// name is fixed here, while the classifier's is passed in.
void featureParamsFromJson (const nlohmann::json& object, ChordFeatureParams& params)
{
    using namespace chord_params_json_detail;
    const auto& in = chord_params_json_detail::object (object, "features");

    params.adjustTuning = jsonFlag (in, "adjustTuning");
    params.useBPConstQ = jsonFlag (in, "useBPConstQ");
    params.useDnnConstQ = jsonFlag (in, "useDnnConstQ");
    params.cq_minFreq = readNoteFrequency (in, "cq_minFreq");
    params.cq_maxFreq = readNoteFrequency (in, "cq_maxFreq");
    params.cq_nhop = readInt<std::int32_t> (in, "cq_nhop");
    params.cq_bpo = readInt<std::int32_t> (in, "cq_bpo");
    params.cq_gamma = readInt<std::int32_t> (in, "cq_gamma");
    // Unlike the flags around it, this one must be present and a real boolean; 0 or 1 is refused.
    params.applyGaussianFilterChroma = readStrictBool (in, "applyGaussianFilterChroma");
    params.hppssAlgo = readInt<std::int32_t> (in, "hppssAlgo");
    params.subMeanStdDevFromBG = jsonFlag (in, "subMeanStdDevFromBG");
    params.subtractBG = jsonFlag (in, "subtractBG");
    params.numOutsideBinsToIgnore = readInt<std::int32_t> (in, "numOutsideBinsToIgnore");
    params.subtractBgMinThreshold = readFloat (in, "subtractBgMinThreshold");
    params.chromaNormalize = parseNormalisation (readString (in, "chromaNormalize"));

    // The record weights at most ten bands, and a band without a weight would be scored by
    // whatever the record held before; both are refused rather than guessed.
    const auto bands = readInt<std::int32_t> (in, "numSubBands");
    if (bands < 1 || bands > ChordFeatureParams::maxSubBands)
        throw std::invalid_argument ("numSubBands: " + std::to_string (bands) + " is outside 1..10");
    params.numSubBands = bands;

    const auto& weights = member (in, "bandScoreWeights");
    if (!weights.is_array())
        wrongType ("bandScoreWeights", "array", weights);
    // More weights than bands are accepted: with 4 bands and 10 weights the first 4 are read, and
    // the record's other entries keep their values. With 4 bands and 3 weights the read fails.
    if (weights.size() < (size_t) bands)
        throw std::invalid_argument ("bandScoreWeights: " + std::to_string (weights.size()) + " values for "
                                     + std::to_string (bands) + " sub-bands");
    for (int i = 0; i < bands; ++i)
    {
        // Indexing a const array is unchecked in the library; the size test above keeps i inside
        // it.
        const auto& weight = weights[(size_t) i];
        if (!weight.is_number())
            wrongType ("bandScoreWeights", "number", weight);
        params.bandScoreWeights[(size_t) i] = weight.get<double>();
    }

    params.beatsync = jsonFlag (in, "beatsync");
    params.beatsyncUseAverage = jsonFlag (in, "beatsyncUseAverage");
    params.beatsyncDoubleBpmIfLessThan = readInt<std::int32_t> (in, "beatsyncDoubleBpmIfLessThan");
    params.beatsync_neighborhood = readFloat (in, "beatsync_neighborhood");
    params.useBassBand = jsonFlag (in, "useBassBand");
    params.verbose = jsonFlag (in, "verbose");
    params.showPlots = jsonFlag (in, "showPlots");
    params.writeFeatures = jsonFlag (in, "writeFeatures");
    params.featureOutputDirectory.clear();
}

void writeFeatureParams (std::ostream& stream, const ChordFeatureParams& params)
{
    nlohmann::json object = nlohmann::json::object();
    featureParamsToJson (object, params);
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8; the default handler
    // would throw out of this function.
    stream << object.dump (4, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    stream.flush();
}

bool readChordExperimentConfigText (const std::string& text, ChordExperimentConfig& config, std::string* error)
{
    using namespace chord_params_json_detail;

    try
    {
        const auto root = Json::parse (text, nullptr, true, true);
        // Valid JSON need not be an object: a bare array or number parses well and is refused
        // here.
        if (!root.is_object())
            wrongType ("configuration", "object", root);

        // Read into a copy, so that a file with an error leaves the caller's settings whole.
        auto read = config;
        read.trainAudioList = readString (root, "trainAudioList");
        read.evalAudioList = readString (root, "evalAudioList");
        read.startFromScratch = jsonFlag (root, "startFromScratch");
        read.baseResultsDir = readString (root, "baseResultsDir");
        read.featuresName = readString (root, "featuresName");
        read.classifierName = readString (root, "classifierName");
        read.dataSetName = readString (root, "dataSetName");
        read.fixedFeaturesDir = readString (root, "fixedFeaturesDir");
        // Strict, unlike startFromScratch: a missing tidyChords is an error, not true.
        read.tidyChords = readStrictBool (root, "tidyChords");
        read.baseAudioPath = readString (root, "baseAudioPath");
        const auto& training = chord_params_json_detail::object (root, "gmmTraining");
        read.pretrain_chords = readString (training, "pretrain_chords");
        read.num_gmm_components = readInt<int> (training, "num_gmm_components");
        classifierParamsFromJson (root, read.classifier, "classifier");
        featureParamsFromJson (root, read.features);

        // Reached only when every field was read; nothing before this line changes config.
        config = std::move (read);
        return true;
    }
    catch (const std::exception& e) // the library's parse, type and missing-key errors, and ours
    {
        if (error != nullptr)
            *error = e.what();
        return false;
    }
}

bool readChordExperimentConfig (const std::string& path, ChordExperimentConfig& config, std::string* error)
{
    std::ifstream file (path, std::ios::binary);
    if (!file)
    {
        // A file that cannot be opened is told only through error, while one whose content is
        // refused is also printed below.
        if (error != nullptr)
            *error = "cannot open " + path;
        return false;
    }

    std::ostringstream text;
    // An empty file inserts nothing and leaves an empty text, which the parser then rejects as a
    // syntax error.
    text << file.rdbuf();

    // Collected locally, so that the reason can be printed even when the caller passed no error
    // pointer.
    std::string message;
    if (readChordExperimentConfigText (text.str(), config, &message))
        return true;

    std::cout << "ERROR READING CONFIG" << std::endl << message << std::endl;
    if (error != nullptr)
        *error = message;
    return false;
}

// Writes the keys that readChordExperimentConfigText looks up. A field added to the reader must be
// added here too, or the files written here would fail to load for lack of it, or, for a lenient
// flag, load as true.
nlohmann::json chordExperimentConfigToJson (const ChordExperimentConfig& config)
{
    nlohmann::json object = {
        { "trainAudioList", config.trainAudioList },
        { "evalAudioList", config.evalAudioList },
        { "startFromScratch", config.startFromScratch },
        { "baseResultsDir", config.baseResultsDir },
        { "featuresName", config.featuresName },
        { "classifierName", config.classifierName },
        { "dataSetName", config.dataSetName },
        { "fixedFeaturesDir", config.fixedFeaturesDir },
        { "baseAudioPath", config.baseAudioPath },
        { "tidyChords", config.tidyChords },
        { "gmmTraining",
          { { "pretrain_chords", config.pretrain_chords }, { "num_gmm_components", config.num_gmm_components } } },
    };
    classifierParamsToJson (object, config.classifier, "classifier");
    featureParamsToJson (object, config.features);
    return object;
}

bool writeChordExperimentConfig (const std::string& path, const ChordExperimentConfig& config)
{
    // The whole text is built before the file is touched. A path holding bytes that are not UTF-8
    // is written with replacement characters, so it reads back as a different string.
    return replaceFileWithBytes (path, chordExperimentConfigToJson (config).dump (4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}
