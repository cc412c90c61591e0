/*
 * Checks the JSON form of the chord experiment settings, from single values up to whole files. A
 * filled configuration is written to a temporary folder, read back and compared, with the feature
 * part compared through its stored bytes. Further tests start from valid JSON, change or remove
 * one key and expect either a conversion or an error that names the problem. Flags read through
 * jsonFlag are lenient, while the feature fields and top-level keys tested here are strict. A
 * failed read must leave the caller's configuration as it was.
 */
#include "analysis/chords/ChordParamsJson.h"

#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using Json = nlohmann::json;

/** A configuration whose every field differs from its default. */
ChordExperimentConfig sampleConfig()
{
    ChordExperimentConfig config;
    config.trainAudioList = "train.txt";
    config.evalAudioList = "eval.txt";
    config.startFromScratch = true;
    config.baseResultsDir = "results";
    config.featuresName = "chroma5";
    config.classifierName = "gmm";
    config.dataSetName = "factory";
    config.fixedFeaturesDir = "features";
    config.baseAudioPath = "audio";
    config.tidyChords = true;
    config.pretrain_chords = "maj,min";
    config.num_gmm_components = 12;

    auto& f = config.features;
    f.adjustTuning = false;
    f.hppssAlgo = 2;
    f.cq_nhop = 512;
    // Both limits are taken from note numbers because the JSON holds note names. A frequency
    // between two semitones would come back rounded and fail the byte comparison.
    f.cq_minFreq = ChordFeatureParams::noteFrequency (36);
    f.cq_maxFreq = ChordFeatureParams::noteFrequency (108);
    f.cq_bpo = 36;
    f.cq_gamma = 10;
    f.subMeanStdDevFromBG = true;
    f.subtractBG = true;
    f.numOutsideBinsToIgnore = 3;
    f.subtractBgMinThreshold = 0.25f;
    f.chromaNormalize = ScoreNormalization::MinMax;
    f.numSubBands = 3;
    // With numSubBands at 3, only the first three weights are taken from the JSON on reading. The
    // others have to equal the defaults, or the configuration read back would differ in its bytes.
    f.bandScoreWeights = { 0.5, 0.25, 2.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0 };
    f.useBassBand = true;
    f.applyGaussianFilterChroma = false;
    f.beatsync = true;
    f.beatsyncUseAverage = false;
    f.beatsyncDoubleBpmIfLessThan = 70;
    f.beatsync_neighborhood = 0.5f;
    f.verbose = false;
    f.showPlots = true;
    f.writeFeatures = true;
    f.useBPConstQ = true;
    f.useDnnConstQ = true;

    auto& c = config.classifier;
    c.normalizeScores = ScoreNormalization::Max;
    c.useHmm = false;
    c.transitionMatrixFilename = "transitions.scoremat";
    c.uniFormTransitionDiagonal = 0.045;
    c.verbose = false;
    c.writeLabFiles = false;
    c.writeResultFiles = true;
    c.m_gmm_models_filename = "models.bin";
    c.analyzeBassRootWithChord = true;
    return config;
}

// Compares the stored records, so a field that the record leaves out, such as
// featureOutputDirectory, is not compared here.
void expectSameFeatures (const ChordFeatureParams& a, const ChordFeatureParams& b)
{
    auto left = a.toBytes();
    auto right = b.toBytes();
    EXPECT_EQ (left, right);
}

// A complete, valid feature set under the key "features", for tests that then break one entry of
// it.
Json featureObject()
{
    Json object;
    featureParamsToJson (object, ChordFeatureParams {});
    return object;
}
} // namespace

TEST (ChordParamsJson, ConfigurationRoundTripsThroughAFile)
{
    lyrevale::test::TemporaryFolder folder;
    const auto path = (folder / "run.json").getFullPathName().toStdString();
    const auto written = sampleConfig();
    // ASSERT stops the test here on failure, because the checks below need the file.
    ASSERT_TRUE (writeChordExperimentConfig (path, written));

    ChordExperimentConfig read;
    std::string error;
    ASSERT_TRUE (readChordExperimentConfig (path, read, &error)) << error;

    EXPECT_EQ (read.trainAudioList, "train.txt");
    EXPECT_EQ (read.evalAudioList, "eval.txt");
    EXPECT_TRUE (read.startFromScratch);
    EXPECT_EQ (read.baseResultsDir, "results");
    EXPECT_EQ (read.featuresName, "chroma5");
    EXPECT_EQ (read.classifierName, "gmm");
    EXPECT_EQ (read.dataSetName, "factory");
    EXPECT_EQ (read.fixedFeaturesDir, "features");
    EXPECT_EQ (read.baseAudioPath, "audio");
    EXPECT_TRUE (read.tidyChords);
    EXPECT_EQ (read.pretrain_chords, "maj,min");
    EXPECT_EQ (read.num_gmm_components, 12);
    expectSameFeatures (read.features, written.features);

    const auto& c = read.classifier;
    EXPECT_EQ (c.normalizeScores, ScoreNormalization::Max);
    EXPECT_FALSE (c.useHmm);
    EXPECT_EQ (c.transitionMatrixFilename, "transitions.scoremat");
    EXPECT_EQ (c.uniFormTransitionDiagonal, 0.045);
    EXPECT_FALSE (c.verbose);
    EXPECT_FALSE (c.writeLabFiles);
    EXPECT_TRUE (c.writeResultFiles);
    EXPECT_EQ (c.m_gmm_models_filename, "models.bin");
    EXPECT_TRUE (c.analyzeBassRootWithChord);
    EXPECT_EQ (c.resultsOutputDirectory, "");
    EXPECT_EQ (c.labFileDirectory, "");

    // Pretty-printed with an indent of 4, members in key order, a line feed at the end.
    const auto text = juce::File (path).loadFileAsString().toStdString();
    EXPECT_EQ (text.back(), '\n');
    EXPECT_NE (text.find ("\n    \"baseAudioPath\""), std::string::npos);
    // The default nlohmann object sorts its keys, so "baseAudioPath" comes before "trainAudioList"
    // whatever the order of assignment.
    EXPECT_LT (text.find ("\"baseAudioPath\""), text.find ("\"trainAudioList\""));
}

TEST (ChordParamsJson, WrittenFeatureSetNamesNotesAndAllWeights)
{
    std::ostringstream stream;
    writeFeatureParams (stream, ChordFeatureParams {});
    const auto object = Json::parse (stream.str());

    ASSERT_EQ (object.size(), 1u);
    const auto& f = object.at ("features");
    EXPECT_EQ (f.at ("cq_minFreq"), "C1");
    EXPECT_EQ (f.at ("cq_maxFreq"), "C9");
    EXPECT_EQ (f.at ("chromaNormalize"), "L2");
    // All ten weights are written although the default numSubBands is 1; the limit applies only on
    // reading.
    EXPECT_EQ (f.at ("bandScoreWeights").size(), 10u);
    EXPECT_EQ (f.at ("featureOutputDirectory"), "");
    // These values are not carried by the JSON, so a reader keeps whatever the receiving object
    // already holds.
    EXPECT_FALSE (f.contains ("sampleRate"));
    EXPECT_FALSE (f.contains ("tuningFftSize"));
    EXPECT_EQ (stream.str().back(), '\n');

    // A frequency between semitones is written as the nearest note and read back as that note.
    ChordFeatureParams between;
    // 12 * log2 (33.5 / 32.7032) is about 0.42 semitones, which rounds down to C1.
    between.cq_minFreq = 33.5f; // nearer C1 (32.70) than C#1 (34.65)
    Json object2;
    featureParamsToJson (object2, between);
    EXPECT_EQ (object2["features"]["cq_minFreq"], "C1");
    ChordFeatureParams read;
    // Starts from zero so that the check below passes only if the reader really sets the field.
    read.cq_minFreq = 0.0f;
    featureParamsFromJson (object2, read);
    EXPECT_FLOAT_EQ (read.cq_minFreq, 32.7032f);
}

TEST (ChordParamsJson, LenientFlagsAndNormalisationNames)
{
    // Only false and a numeric zero count as off. Text, null and a missing key count as on, so
    // even "no" is true.
    const Json object = Json::parse (R"({"zero": 0, "two": 2, "no": "no", "f": false, "t": true, "half": 0.0, "nul": null})");
    EXPECT_FALSE (jsonFlag (object, "zero"));
    EXPECT_FALSE (jsonFlag (object, "half"));
    EXPECT_FALSE (jsonFlag (object, "f"));
    EXPECT_TRUE (jsonFlag (object, "two"));
    EXPECT_TRUE (jsonFlag (object, "no"));
    EXPECT_TRUE (jsonFlag (object, "t"));
    EXPECT_TRUE (jsonFlag (object, "nul"));
    EXPECT_TRUE (jsonFlag (object, "missing"));

    // Names match without regard to case, and an unknown or empty name falls back to None instead
    // of failing.
    const std::pair<const char*, ScoreNormalization> names[] = {
        { "MINMAX", ScoreNormalization::MinMax }, { "max", ScoreNormalization::Max }, { "l1", ScoreNormalization::L1 },
        { "L2", ScoreNormalization::L2 },         { "none", ScoreNormalization::None }, { "Median", ScoreNormalization::None },
        { "", ScoreNormalization::None },
    };
    for (const auto& [text, expected] : names)
        EXPECT_EQ (parseNormalisation (text), expected) << text;

    EXPECT_EQ (normalisationName (ScoreNormalization::MinMax), "MinMax");
    EXPECT_EQ (normalisationName (ScoreNormalization::None), "None");
    // A value outside the enumeration has no name and gives empty text; the binary record, by
    // contrast, keeps such a number.
    EXPECT_EQ (normalisationName ((ScoreNormalization) 9), "");

    Json classifier;
    classifierParamsToJson (classifier, ChordRecognizerParams {}, "c");
    classifier["c"]["useHmm"] = 0;
    // With the key gone the flag reads as true. The object starts with verbose off to show that
    // the reader overwrites it instead of keeping the old value.
    classifier["c"].erase ("verbose");
    classifier["c"]["normalizeScores"] = "Median";
    ChordRecognizerParams read;
    read.verbose = false;
    classifierParamsFromJson (classifier, read, "c");
    EXPECT_FALSE (read.useHmm);
    EXPECT_TRUE (read.verbose);
    EXPECT_EQ (read.normalizeScores, ScoreNormalization::None);
}

TEST (ChordParamsJson, FeatureValuesAreConvertedOrRefused)
{
    {
        auto object = featureObject();
        // A fraction is cut off, not rounded: 2.9 becomes 2.
        object["features"]["hppssAlgo"] = 2.9;
        object["features"]["numSubBands"] = 2;
        // More weights than sub-bands is allowed. With two sub-bands, 3.0 and 4.0 are used and 5.0
        // and 6.0 are ignored.
        object["features"]["bandScoreWeights"] = { 3.0, 4.0, 5.0, 6.0 };
        ChordFeatureParams read;
        featureParamsFromJson (object, read);
        EXPECT_EQ (read.hppssAlgo, 2);
        EXPECT_EQ (read.bandScoreWeights[0], 3.0);
        EXPECT_EQ (read.bandScoreWeights[1], 4.0);
        EXPECT_EQ (read.bandScoreWeights[2], 1.2); // beyond numSubBands: kept
    }

    // Each edit makes the feature set unreadable, with a message naming what is wrong.
    struct Case
    {
        const char* key;
        Json value;
        // A part of the expected error text, searched for anywhere in the message.
        const char* message;
    };
    // Each value is wrong in type or range. The empty array is shorter than the default single
    // sub-band, 11 exceeds the ten weights, 1.0e30 does not fit an int and 1.0e300 does not fit a
    // float. Unlike the lenient flags, applyGaussianFilterChroma refuses the number 1.
    const Case cases[] = {
        { "hppssAlgo", "two", "type must be number, but is string" },
        { "bandScoreWeights", 1.0, "type must be array, but is number" },
        { "bandScoreWeights", Json::array(), "bandScoreWeights" },
        { "bandScoreWeights", Json::array ({ "1" }), "type must be number" },
        { "numSubBands", 11, "numSubBands" },
        { "numSubBands", 0, "numSubBands" },
        { "cq_nhop", nullptr, "cq_nhop" },
        { "cq_nhop", 1.0e30, "out of range" },
        { "subtractBgMinThreshold", 1.0e300, "out of range" },
        { "cq_minFreq", "H2", "not a note name" },
        { "cq_minFreq", 32.7, "type must be string" },
        { "applyGaussianFilterChroma", 1, "type must be boolean" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        auto object = featureObject();
        object["features"][c.key] = c.value;
        ChordFeatureParams read;
        try
        {
            featureParamsFromJson (object, read);
            // Reached only when the reader accepts the bad value; without it such a case would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        }
        catch (const std::exception& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.message), std::string::npos) << e.what();
        }
    }

    // A missing feature key is an error too, with no fallback to the value already in the object.
    auto missing = featureObject();
    missing["features"].erase ("cq_nhop");
    ChordFeatureParams read;
    EXPECT_ANY_THROW (featureParamsFromJson (missing, read));
}

TEST (ChordParamsJson, BrokenConfigurationsLeaveTheSettingsWholeAndSayWhy)
{
    const auto valid = chordExperimentConfigToJson (sampleConfig());
    // Both helpers edit a copy, so valid stays intact for the next case, and return text because
    // the reader under test parses text.
    auto withoutKey = [&] (const char* key) {
        auto copy = valid;
        copy.erase (key);
        return copy.dump();
    };
    auto withKey = [&] (const char* key, Json value) {
        auto copy = valid;
        copy[key] = std::move (value);
        return copy.dump();
    };

    // The cases go from text that does not parse, through JSON whose top level is not an object,
    // to objects with one key missing or of the wrong type.
    const std::pair<std::string, const char*> cases[] = {
        { "", "parse error" },
        { "{\"trainAudioList\": ", "parse error" },
        { "[1, 2]", "type must be object" },
        { "\"text\"", "type must be object" },
        { withoutKey ("fixedFeaturesDir"), "fixedFeaturesDir" },
        { withoutKey ("gmmTraining"), "gmmTraining" },
        { withoutKey ("features"), "features" },
        { withKey ("tidyChords", 1), "type must be boolean" },
        { withKey ("trainAudioList", 5), "type must be string" },
        { withKey ("classifier", "none"), "type must be object" },
    };
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE (text.substr (0, 60));
        ChordExperimentConfig config;
        // Most of the cases hold a valid "trainAudioList" of "train.txt". If the reader stored
        // fields as it went and failed later, that would replace "kept".
        config.trainAudioList = "kept";
        std::string error;
        EXPECT_FALSE (readChordExperimentConfigText (text, config, &error));
        EXPECT_NE (error.find (message), std::string::npos) << error;
        EXPECT_EQ (config.trainAudioList, "kept");
    }

    // Comments are allowed; the file reader prints the error after its heading.
    ChordExperimentConfig config;
    // The line feed after "// run" ends that comment; without it the opening brace would be part
    // of the comment.
    EXPECT_TRUE (readChordExperimentConfigText ("// run\n" + valid.dump (2) + "/* end */", config));
    EXPECT_EQ (config.num_gmm_components, 12);

    lyrevale::test::TemporaryFolder folder;
    const auto broken = folder.write ("broken.json", withKey ("tidyChords", "yes")).getFullPathName().toStdString();
    // Has to exist before the read, since it collects what the reader prints.
    lyrevale::test::StandardStreamCapture capture;
    std::string error;
    EXPECT_FALSE (readChordExperimentConfig (broken, config, &error));
    // rfind with position 0 can match only at the very start, so this tests that the output begins
    // with the heading.
    EXPECT_EQ (capture.getOutput().rfind ("ERROR READING CONFIG\n", 0), 0u);
    EXPECT_NE (capture.getOutput().find (error), std::string::npos);

    // A file that cannot be opened is reported by the return value, as is a write into a folder
    // that does not exist; the writer does not create the missing folders.
    EXPECT_FALSE (readChordExperimentConfig ((folder / "missing.json").getFullPathName().toStdString(), config, &error));
    EXPECT_FALSE (writeChordExperimentConfig ((folder / "no/such/folder/run.json").getFullPathName().toStdString(), config));
}
