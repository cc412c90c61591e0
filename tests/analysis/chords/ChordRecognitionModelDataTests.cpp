/*
 * Checks how chord model data is loaded and refused. Models come from the embedded bytes, a binary
 * file or text files, and the transitions of the hidden Markov model come either from one uniform
 * self value or from a score matrix file, with the number of states following from the loaded
 * models. Refused input is tried on objects that already hold something, so that a test can tell
 * cleared, kept and overwritten state apart. The last two tests go down to the bytes of the matrix
 * file, since the transition files depend on that layout.
 */
#include "analysis/chords/ChordModelFiles.h"
#include "analysis/chords/ChordModelFixtures.h"
#include "analysis/chords/ChordRecognitionModelData.h"
#include "analysis/chords/EmbeddedChordModels.h"
#include "analysis/chords/ScoreMatrixFile.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace
{
// The smallest normal double. Added to a probability before the logarithm, it turns 0 into about
// -708.4 instead of minus infinity, while 1.0 + epsilon rounds back to 1.0, whose logarithm is
// exactly 0.
constexpr double epsilon = 2.2250738585072014e-308;

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

/** Writes a "ChordModels" file of `count` sets of the given models and returns it. */
juce::File writeModelFile (const lyrevale::test::TemporaryFolder& folder, const std::vector<std::string>& names, int count)
{
    std::vector<GmmModelSet> sets;
    for (int i = 0; i < count; ++i)
        sets.push_back (chord_model_fixtures::makeModelSet (names, 2, (std::uint32_t) (10 * i)));

    ChordFeatureParams params;
    params.numSubBands = count;
    const auto file = folder / "models.bin";
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and does not
    // compile in a function that returns a file.
    EXPECT_TRUE (WriteChordModelsToBinaryFile (pathOf (file), sets, params.toBytes()));
    return file;
}
} // namespace

TEST (ChordRecognitionModelData, LoadsTheEmbeddedModels)
{
    ChordRecognitionModelData data;
    ASSERT_TRUE (data.loadEmbedded (embedded_chord_models::getData(), embedded_chord_models::getSize()));

    EXPECT_EQ (data.modelSets.size(), 5u);
    EXPECT_EQ (data.modelsPerSet(), 34);
    // 34 models on 12 roots plus one more state: 34 * 12 + 1 = 409.
    EXPECT_EQ (data.numChordStates(), 409);
    EXPECT_EQ (data.params.numSubBands, 5);
    EXPECT_FLOAT_EQ (data.params.cq_maxFreq, 4186.009f);
    EXPECT_TRUE (data.params.featureOutputDirectory.empty());
}

TEST (ChordRecognitionModelData, AFailedLoadLeavesNoModelsAndTheParametersAsTheyWere)
{
    ChordRecognitionModelData data;
    ASSERT_TRUE (data.loadEmbedded (embedded_chord_models::getData(), embedded_chord_models::getSize()));
    // Comparing the serialised bytes covers the whole header at once, without naming its fields.
    const auto params = data.params.toBytes();

    lyrevale::test::StandardStreamCapture capture;
    // Cutting off the last 100 bytes makes the load fail on an object that is already filled: the
    // old models must go, so that none are used by mistake, but the parameters stay.
    EXPECT_FALSE (data.loadEmbedded (embedded_chord_models::getData(), embedded_chord_models::getSize() - 100));
    EXPECT_TRUE (data.modelSets.empty());
    EXPECT_EQ (data.modelsPerSet(), 0);
    EXPECT_EQ (data.params.toBytes(), params);

    lyrevale::test::TemporaryFolder folder;
    // The capture above has to be running before this call, because the message is looked up in
    // its output.
    EXPECT_FALSE (data.loadFile (folder / "absent.bin"));
    EXPECT_NE (capture.getOutput().find ("ERROR: ReadChordModelsFromBinaryFile file not found: "), std::string::npos);
}

TEST (ChordRecognitionModelData, UniformHmmHasTheChordJobsValues)
{
    struct Case
    {
        double self;
        double offDiagonal;
    };
    // The probability that is not spent on staying is shared equally by the other 408 states: 1 -
    // 0.96 = 0.04 and 1 - 0.045 = 0.955.
    for (const auto& c : { Case { 0.96, 0.04 / 408 }, Case { 0.045, 0.955 / 408 } })
    {
        ChordHmm hmm;
        hmm.setUniform (409, c.self);

        EXPECT_EQ (hmm.numStates, 409);
        EXPECT_EQ (hmm.selfTransition, c.self);
        ASSERT_EQ (hmm.logInitial.size(), 409u);
        EXPECT_DOUBLE_EQ (hmm.logInitial[200], std::log (1.0 / 409 + epsilon));
        ASSERT_EQ (hmm.logTransition.rows, 409);
        ASSERT_EQ (hmm.logTransition.cols, 409);
        // The first two states, a middle one and the last. The modulo wraps state 408 round to
        // column 0 and to row 4, so the corners of the matrix are covered too.
        for (int i : { 0, 1, 207, 408 })
        {
            EXPECT_DOUBLE_EQ (hmm.logTransition.at (i, i), std::log (c.self + epsilon));
            EXPECT_DOUBLE_EQ (hmm.logTransition.at (i, (i + 1) % 409), std::log (c.offDiagonal + epsilon));
            EXPECT_DOUBLE_EQ (hmm.logTransition.at ((i + 5) % 409, i), std::log (c.offDiagonal + epsilon));
        }
    }
}

TEST (ChordRecognitionModelData, DegenerateUniformHmms)
{
    ChordHmm one;
    // With one state there is no other to take the remaining 0.04, so the self value is not used
    // as given: the expected logarithm 0 means a probability of 1.
    one.setUniform (1, 0.96);
    ASSERT_EQ (one.logTransition.data.size(), 1u);
    EXPECT_EQ (one.logTransition.at (0, 0), 0.0); // a single state always stays
    EXPECT_EQ (one.logInitial, std::vector<double> { 0.0 });

    ChordHmm none;
    none.setUniform (0, 0.96);
    EXPECT_EQ (none.numStates, 0);
    EXPECT_TRUE (none.logInitial.empty());
    EXPECT_TRUE (none.logTransition.data.empty());
}

TEST (ChordRecognitionModelData, TransitionMatrixFromAFileKeepsTheInitialProbabilities)
{
    lyrevale::test::TemporaryFolder folder;
    Block2d<double> matrix (3, 3);
    // Stored row by row, so the 0.7 is at (1, 1) and the 0.0 at (2, 0). Each row sums to 1.
    matrix.data = { 0.8, 0.1, 0.1, 0.2, 0.7, 0.1, 0.0, 0.5, 0.5 };
    writeScoreMatrix (pathOf (folder / "t.scoremat"), matrix);

    ChordHmm hmm;
    hmm.setUniform (3, 0.9);
    const auto initial = hmm.logInitial;
    ASSERT_TRUE (hmm.readTransitionMatrix (pathOf (folder / "t.scoremat")));

    // A matrix from a file has no single self value, so the 0.9 set before must not linger here.
    EXPECT_EQ (hmm.selfTransition, 0.0);
    EXPECT_EQ (hmm.logInitial, initial);
    EXPECT_DOUBLE_EQ (hmm.logTransition.at (1, 1), std::log (0.7 + epsilon));
    // An impossible transition gets a very low but finite score, which can still be added to
    // others without producing infinities.
    EXPECT_DOUBLE_EQ (hmm.logTransition.at (2, 0), std::log (epsilon));
    EXPECT_TRUE (std::isfinite (hmm.logTransition.at (2, 0)));

    // Files the model cannot take leave it as it is.
    const auto before = hmm.logTransition.data;
    // Two states where the model has three.
    Block2d<double> wrongSize (2, 2);
    writeScoreMatrix (pathOf (folder / "small.scoremat"), wrongSize);
    EXPECT_FALSE (hmm.readTransitionMatrix (pathOf (folder / "small.scoremat")));
    EXPECT_FALSE (hmm.readTransitionMatrix (pathOf (folder / "absent.scoremat")));
    EXPECT_EQ (hmm.logTransition.data, before);
}

TEST (ChordRecognitionModelData, LoadsWithAUniformOrAFileHmm)
{
    lyrevale::test::TemporaryFolder folder;
    const auto models = writeModelFile (folder, { "maj", "min", "N" }, 2);

    ChordRecognitionModelData uniform;
    ASSERT_TRUE (uniform.loadWithUniformHmm (models, 0.96));
    EXPECT_EQ (uniform.modelsPerSet(), 3);
    EXPECT_EQ (uniform.hmm.numStates, 25); // "N" and two chord models on 12 roots
    EXPECT_DOUBLE_EQ (uniform.hmm.logTransition.at (3, 4), std::log (0.04 / 24 + epsilon));

    Block2d<double> matrix (25, 25);
    for (int i = 0; i < 25; ++i)
        matrix.at (i, i) = 1.0;
    // The matrix must have the 25 rows and columns that follow from the model file. Its diagonal
    // of 1.0 comes back as the logarithm 0.
    writeScoreMatrix (pathOf (folder / "identity.scoremat"), matrix);

    ChordRecognitionModelData fromFile;
    ASSERT_TRUE (fromFile.loadWithTransitionFile (models, folder / "identity.scoremat"));
    EXPECT_EQ (fromFile.hmm.logInitial.size(), 25u);
    EXPECT_EQ (fromFile.hmm.logTransition.at (7, 7), 0.0);
    // The models can be read here, but a missing transition file fails the load as a whole.
    EXPECT_FALSE (fromFile.loadWithTransitionFile (models, folder / "absent.scoremat"));
}

TEST (ChordRecognitionModelData, TextModelSetsAreNamedAfterThePathWithoutItsExtension)
{
    lyrevale::test::TemporaryFolder folder;
    const std::vector<GmmModelSet> sets { chord_model_fixtures::makeModelSet ({ "maj", "min" }, 2, 1),
                                          chord_model_fixtures::makeModelSet ({ "maj", "min" }, 2, 5) };
    ASSERT_TRUE (writeGmmTextModelSets (pathOf (folder / "bands"), sets));

    ChordRecognitionModelData data;
    // The writer takes the path without an extension, whereas the loader needs the name with
    // ".gmmtext" and refuses the bare one.
    EXPECT_FALSE (data.loadTextModelSets (pathOf (folder / "bands"), 2));
    ASSERT_TRUE (data.loadTextModelSets (pathOf (folder / "bands.gmmtext"), 2));
    EXPECT_EQ (data.modelSets.size(), 2u);
    // The second set is compared because it was made with another number than the first (5 against
    // 1).
    EXPECT_EQ ((*data.modelSets[1])[1]->weights, (*sets[1])[1]->weights);

    lyrevale::test::StandardStreamCapture capture;
    // Only two sets were written. Asking for three fails and also drops the two loaded before.
    EXPECT_FALSE (data.loadTextModelSets (pathOf (folder / "bands.gmmtext"), 3));
    EXPECT_TRUE (data.modelSets.empty());
}

TEST (ScoreMatrixFile, HoldsOneTaggedBlockOfDoubles)
{
    lyrevale::test::TemporaryFolder folder;
    const auto path = pathOf (folder / "m.scoremat");
    Block2d<double> matrix (3, 2);
    // 1e-300 would become 0 in a float, so the exact comparison below shows that full doubles are
    // stored.
    matrix.data = { 1.5, -2.0, 0.25, 1e-300, 7.0, 8.0 };
    writeScoreMatrix (path, matrix);

    juce::MemoryBlock bytes;
    ASSERT_TRUE ((folder / "m.scoremat").loadFileAsData (bytes));
    // 19 bytes of header and 3 * 2 values of 8 bytes. The header holds zero bytes, so the strings
    // below are built with an explicit length.
    ASSERT_EQ (bytes.getSize(), 19u + 48u);
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), 19),
               std::string ("blok\1\0\x33\3\0\0\0\2\0\0\0\2\0\0\0", 19));

    Block2d<double> read;
    ASSERT_TRUE (readScoreMatrix (path, read));
    EXPECT_EQ (read.rows, 3);
    EXPECT_EQ (read.cols, 2);
    EXPECT_EQ (read.data, matrix.data);
}

TEST (ScoreMatrixFile, RefusesOtherRecordsAndElementTypes)
{
    lyrevale::test::TemporaryFolder folder;
    auto writeBytes = [&folder] (const std::string& name, const std::string& bytes)
    {
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is returned.
        std::ofstream (pathOf (folder / name), std::ios::binary) << bytes;
        return pathOf (folder / name);
    };

    // The 42 is a marker: it must survive each refused read.
    Block2d<double> block (1, 1);
    block.data = { 42.0 };
    EXPECT_FALSE (readScoreMatrix (writeBytes ("tag", std::string ("vect\1\0\x33\1\0\0\0\1\0\0\0\1\0\0\0", 19) + std::string (8, '\0')), block));
    // The header promises 2 * 2 doubles, 32 bytes, but only 24 follow.
    EXPECT_FALSE (readScoreMatrix (writeBytes ("short", std::string ("blok\1\0\x33\2\0\0\0\2\0\0\0\2\0\0\0", 19) + std::string (24, '\0')), block));
    EXPECT_FALSE (readScoreMatrix (writeBytes ("negative", std::string ("blok\1\0\x33\xff\xff\xff\xff\2\0\0\0\2\0\0\0", 19)), block));
    EXPECT_EQ (block.data, std::vector<double> { 42.0 });

    const auto floats = writeBytes ("floats", std::string ("blok\1\0\x32\1\0\0\0\1\0\0\0\1\0\0\0", 19) + std::string (4, '\0'));
    try
    {
        // Another element type is reported by an exception and not by false, so a plain return
        // from this call is a failure.
        readScoreMatrix (floats, block);
        FAIL() << "a float block was read as doubles";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "data in file is not same as for block!");
    }
}
