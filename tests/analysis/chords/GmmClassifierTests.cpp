/*
 * Feeds small chroma blocks to the classifier and checks its score table: column 0 is "N", and
 * each different chord model then takes twelve columns, one per root. Models have to be set before
 * classify(), which fills one score row per frame. The helpers build the chroma rows and switch
 * score normalisation off, so that raw densities can be compared with the mixtures' own
 * likelihood(). Models come from fixtures with fixed seeds; the embedded names are used just for
 * their order and number.
 */
#include "analysis/chords/ChordModelFixtures.h"
#include "analysis/chords/EmbeddedChordModels.h"
#include "analysis/chords/GmmClassifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace gmm_classifier_tests_detail
{
ChordRecognizerParams unnormalised()
{
    ChordRecognizerParams params;
    params.normalizeScores = ScoreNormalization::None;
    return params;
}

/** Chroma rows, 12 values each. */
Block2d<float> chromaRows (const std::vector<std::vector<float>>& rows)
{
    // The width is fixed at 12 so that an empty list still gives a valid block without rows. A row
    // longer than 12 values would be copied past its end.
    Block2d<float> block ((int) rows.size(), 12);
    for (size_t r = 0; r < rows.size(); ++r)
        std::copy (rows[r].begin(), rows[r].end(), block.getRow ((int) r));
    return block;
}

// Three equal tones of 0.577, close to 1 / sqrt(3), give nearly unit length. Tones past 11 wrap
// around: triad (5, 3) sets 5, 8 and 0.
std::vector<float> triad (int root, int third)
{
    std::vector<float> chroma (12, 0.0f);
    for (const int tone : { 0, third, 7 })
        chroma[(size_t) ((root + tone) % 12)] = 0.577f;
    return chroma;
}
} // namespace gmm_classifier_tests_detail

using namespace gmm_classifier_tests_detail;

TEST (GmmClassifier, LabelsEveryModelOnEveryRootAfterNoChord)
{
    const std::vector<std::string> names (embedded_chord_models::modelNames.begin(),
                                          embedded_chord_models::modelNames.end());
    GmmClassifier classifier;
    classifier.setModels (chord_model_fixtures::makeModelSet (names, 2, 1));

    // One column for "N" plus 34 * 12 for the models.
    ASSERT_EQ (classifier.getNumLabels(), 409);
    struct Case
    {
        int column;
        const char* label;
    };
    // The column is 1 + 12 * model + root. So 91 is model 7 on root 6, "Gb", and 408 is model 33
    // on root 11, "B:m13".
    const Case cases[] = {
        { 0, "N" },      { 1, "C:7" },     { 2, "Db:7" },     { 12, "B:7" },     { 13, "C/3" },
        { 25, "C:m/5" }, { 85, "C" },      { 91, "Gb" },      { 73, "C:m/b3" },  { 145, "C:1" },
        { 133, "C:6" },  { 313, "C:mM7" }, { 229, "C:maj7" }, { 205, "C:m/b7" }, { 408, "B:m13" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (classifier.labelText (c.column), c.label) << c.column;
        // The reverse lookup has to land on the same column, so no earlier label may have the same
        // text.
        EXPECT_EQ (classifier.columnOf (c.label), c.column) << c.label;
    }
    EXPECT_EQ (classifier.firstLabelIndex.at ("N"), 0);
    // First column of the last model: 1 + 12 * 33 = 397.
    EXPECT_EQ (classifier.firstLabelIndex.at ("min13"), 397);
    EXPECT_EQ (classifier.labelText (409), "");
    EXPECT_EQ (classifier.columnOf ("H"), -1);
}

TEST (GmmClassifier, SilentFramesAreNoChordAndSoundingFramesScoreEveryRoot)
{
    GmmClassifier classifier (unnormalised());
    classifier.setModels (chord_model_fixtures::makeModelSet ({ "maj", "min" }, 3, 7));
    ASSERT_EQ (classifier.getNumLabels(), 25);

    const auto silent = std::vector<float> (12, 0.05f); // mean 0.05
    std::vector<float> notANumber (12, 1.0f);
    // One NaN makes the mean of the whole frame NaN, which compares false with any threshold. Such
    // a frame has to be treated like a silent one and not reach the mixtures.
    notANumber[3] = std::nanf ("");
    ASSERT_TRUE (classifier.classify (chromaRows ({ silent, triad (2, 4), notANumber }), 0.5));
    EXPECT_EQ (classifier.framePeriod, 0.5);
    EXPECT_TRUE (classifier.frameTimes.empty());
    ASSERT_EQ (classifier.scores.size(), 3u);

    for (const size_t frame : { 0u, 2u })
    {
        // "N" takes 0.99 and the remaining 0.01 is shared equally by the 24 chord columns, so the
        // row sums to one.
        EXPECT_EQ (classifier.scores[frame][0], 0.99);
        for (size_t l = 1; l < 25; ++l)
            EXPECT_EQ (classifier.scores[frame][l], (1.0 - 0.99) / 24) << l;
    }

    // A sounding frame: "N" negligible, every other column the mixture's density of the chroma
    // rotated to that root.
    const auto& sounding = classifier.scores[1];
    EXPECT_EQ (sounding[0], 1e-40);
    const auto chroma = triad (2, 4);
    for (int root = 0; root < 12; ++root)
    {
        std::vector<double> rotated (12);
        // Reading from i + root brings the tested root to index 0. At root 2 the chord's own root
        // stands there, with its third at 4 and its fifth at 7.
        for (int i = 0; i < 12; ++i)
            rotated[(size_t) i] = chroma[(size_t) ((i + root) % 12)];
        EXPECT_DOUBLE_EQ (sounding[(size_t) (1 + root)], (*classifier.models)[0]->likelihood (rotated)) << root;
        EXPECT_DOUBLE_EQ (sounding[(size_t) (13 + root)], (*classifier.models)[1]->likelihood (rotated)) << root;
    }

    // A second call replaces everything from the first: the old rows go, and the frame times take
    // the place of the frame period, which returns to 0.
    ASSERT_TRUE (classifier.classifyWithFrameTimes (chromaRows ({}), { 1.0 }));
    EXPECT_TRUE (classifier.scores.empty());
    EXPECT_EQ (classifier.framePeriod, 0.0);
    EXPECT_EQ (classifier.frameTimes, std::vector<double> { 1.0 });
}

// A model named "N" gets no columns of its own but supplies the score of column 0. That leaves 1 +
// 12 columns for the one distinct chord name.
TEST (GmmClassifier, ANoChordModelScoresTheUnrotatedFrame)
{
    GmmClassifier classifier (unnormalised());
    classifier.setModels (chord_model_fixtures::makeModelSet ({ "maj", "N", "maj" }, 2, 3));
    ASSERT_EQ (classifier.getNumLabels(), 13); // the second "maj" adds nothing
    EXPECT_EQ (classifier.labelText (0), "N");
    EXPECT_EQ (classifier.labelText (1), "C");

    const auto chroma = triad (5, 3);
    classifier.classify (chromaRows ({ chroma }), 0.1);
    const std::vector<double> frame (chroma.begin(), chroma.end());
    EXPECT_DOUBLE_EQ (classifier.scores[0][0], (*classifier.models)[1]->likelihood (frame));
    // Column 1 is root C, which needs no rotation, and it must come from the first "maj", not from
    // the repeated one.
    EXPECT_DOUBLE_EQ (classifier.scores[0][1], (*classifier.models)[0]->likelihood (frame));

    GmmClassifier empty (unnormalised());
    empty.setModels (chord_model_fixtures::makeModelSet ({}, 1, 1));
    ASSERT_EQ (empty.getNumLabels(), 1);
    empty.classify (chromaRows ({ std::vector<float> (12, 0.0f), chroma }), 0.1);
    // With "N" as the single label there are no other columns to share the remaining 0.01, so the
    // row must be just 0.99.
    EXPECT_EQ (empty.scores[0], std::vector<double> { 0.99 });
    EXPECT_EQ (empty.scores[1], std::vector<double> { 1e-40 });
}

TEST (GmmClassifier, ScoreRowsAreNormalisedAsAsked)
{
    struct Case
    {
        ScoreNormalization kind;
        std::vector<double> row, expected;
    };
    // L1 divides by the sum of magnitudes, here 8, and keeps signs. L2 replaces a row of almost no
    // length by equal values of unit length, 1 / sqrt(4) = 0.5 for four columns. MinMax maps 3
    // between 1 and 5 to 0.5 and leaves a row without spread alone. Max changes nothing, and a
    // zero row stays zero under L1.
    const Case cases[] = {
        { ScoreNormalization::L1, { 1, -3, 4 }, { 0.125, -0.375, 0.5 } },
        { ScoreNormalization::L2, { 3, 4 }, { 0.6, 0.8 } },
        { ScoreNormalization::L2, { 0, 1e-5, 0, 0 }, { 0.5, 0.5, 0.5, 0.5 } },
        { ScoreNormalization::MinMax, { 3, 1, 5 }, { 0.5, 0, 1 } },
        { ScoreNormalization::MinMax, { 2, 2 }, { 2, 2 } },
        { ScoreNormalization::Max, { 3, 1, 5 }, { 3, 1, 5 } },
        { ScoreNormalization::None, { 3, 1, 5 }, { 3, 1, 5 } },
        { ScoreNormalization::L1, { 0, 0 }, { 0, 0 } },
    };
    for (const auto& c : cases)
    {
        auto row = c.row;
        normalizeScoreRow (row, c.kind);
        ASSERT_EQ (row.size(), c.expected.size());
        for (size_t i = 0; i < row.size(); ++i)
            EXPECT_DOUBLE_EQ (row[i], c.expected[i]) << (int) c.kind;
    }

    // A silent frame of the embedded label count sums to one under L1.
    const std::vector<std::string> names (embedded_chord_models::modelNames.begin(),
                                          embedded_chord_models::modelNames.end());
    GmmClassifier classifier;
    classifier.setModels (chord_model_fixtures::makeModelSet (names, 1, 1));
    classifier.classify (chromaRows ({ std::vector<float> (12, 0.0f) }), 0.1);
    EXPECT_NEAR (std::accumulate (classifier.scores[0].begin(), classifier.scores[0].end(), 0.0), 1.0, 1e-12);
}

TEST (GmmClassifier, ModelFilesThatCannotBeReadKeepTheLabels)
{
    GmmClassifier classifier;
    classifier.setModels (chord_model_fixtures::makeModelSet ({ "maj" }, 1, 1));
    // Capturing has to begin before the load and end with GetCapturedStdout() below, or the
    // message would go to the test log.
    testing::internal::CaptureStdout();
    EXPECT_FALSE (classifier.loadModelFile ("/nonexistent/models.gmmtext"));
    EXPECT_NE (testing::internal::GetCapturedStdout().find ("ERROR: Model file not file: /nonexistent/models.gmmtext"),
               std::string::npos);
    EXPECT_EQ (classifier.getNumLabels(), 13);
    // The labels survive a failed load while the models do not, so a label count above one does
    // not show that models are present.
    EXPECT_EQ (classifier.models, nullptr);
}
