/*
 * Checks the chord models built into the program: that the byte image parses to its end, holds
 * mixtures of the expected shape and the expected header settings, writes back byte for byte, and
 * is refused when cut short. Four of the tests share one parsed copy from embeddedModels(), made
 * on first use and unchanged after that; the truncation test reads the raw bytes itself. The last
 * test scores synthetic chords from chordChroma() against every model and root, so it covers the
 * stored numbers as well as the layout.
 */
#include "analysis/chords/ChordModelFiles.h"
#include "analysis/chords/EmbeddedChordModels.h"
#include "analysis/chords/memstream.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Keeps the stream position after the parse beside its results, so that a test can tell whether
// bytes were left over.
struct EmbeddedModels
{
    std::vector<GmmModelSet> sets;
    ChordFeatureParams params;
    std::streamoff consumed = 0;
};

// The lambda runs once, on the first call, so its EXPECT_TRUE is reported in whichever test asks
// first. Later callers get the same object even after a failed parse.
const EmbeddedModels& embeddedModels()
{
    static const EmbeddedModels models = []
    {
        EmbeddedModels m;
        memstream in (embedded_chord_models::getData(), embedded_chord_models::getSize());
        EXPECT_TRUE (parseChordModels (in, m.params, m.sets));
        // tellg() gives -1 on a failed stream, so a parse that ran past the end shows up in this
        // value as well as one that stopped early.
        m.consumed = in.tellg();
        return m;
    }();
    return models;
}

// The chroma of a chord in root position: its root at 1, its other tones at 0.8, the rest at
// 0.05, scaled to unit length.
std::vector<double> chordChroma (int root, std::initializer_list<int> otherTones)
{
    std::vector<double> chroma (12, 0.05);
    for (int pc : otherTones)
        chroma[(size_t) pc] = 0.8;
    // Set after the other tones, so the root stays at 1 even if it is listed among them.
    chroma[(size_t) root] = 1.0;

    // For a triad the squares add up to 1 + 2 * 0.64 + 9 * 0.0025 = 2.3025, with a square root
    // near 1.517, so the chord's root ends at about 0.659, its other tones at 0.527 and the rest
    // at 0.033.
    double norm = 0.0;
    for (double v : chroma)
        norm += v * v;
    for (double& v : chroma)
        v /= std::sqrt (norm);
    return chroma;
}
} // namespace

TEST (EmbeddedChordModels, ParsesIntoFiveSetsOfTheThirtyFourModels)
{
    const auto& models = embeddedModels();

    EXPECT_EQ (embedded_chord_models::getSize(), embedded_chord_models::imageSize);
    EXPECT_EQ (models.consumed, (std::streamoff) embedded_chord_models::imageSize);
    ASSERT_EQ (models.sets.size(), 5u);

    double smallestVariance = 1.0;
    for (const auto& set : models.sets)
    {
        // Must stop the test on failure, because the loop below indexes modelNames with the same
        // m.
        ASSERT_EQ (set->size(), embedded_chord_models::modelNames.size());
        for (size_t m = 0; m < set->size(); ++m)
        {
            const auto& mixture = *(*set)[m];
            EXPECT_EQ (mixture.name, embedded_chord_models::modelNames[m]);
            EXPECT_EQ (mixture.numComponents, mixture.name == "#11" ? 127 : 140);
            EXPECT_EQ (mixture.getDimension(), 12);

            double weightSum = 0.0;
            for (double w : mixture.weights)
                weightSum += w;
            EXPECT_NEAR (weightSum, 1.0, 1e-12) << mixture.name;

            for (const auto& c : mixture.components)
            {
                EXPECT_EQ (c.dimension, 12);
                smallestVariance = std::min (smallestVariance, *std::min_element (c.variance.begin(), c.variance.end()));
            }
        }
    }
    EXPECT_GE (smallestVariance, 1e-6);
}

TEST (EmbeddedChordModels, HeaderHoldsTheModelsFeatureSettings)
{
    const auto& p = embeddedModels().params;

    EXPECT_EQ (p.numSubBands, 5);
    EXPECT_FLOAT_EQ (p.cq_maxFreq, 4186.009f);
    EXPECT_FLOAT_EQ (p.cq_minFreq, 32.7032f);
    EXPECT_TRUE (p.writeFeatures);
    EXPECT_EQ (p.beatsyncDoubleBpmIfLessThan, 0);
    EXPECT_EQ (p.beatsync_neighborhood, 1.0f);
    EXPECT_FALSE (p.verbose);
    EXPECT_FALSE (p.beatsync);
    EXPECT_EQ (p.chromaNormalize, ScoreNormalization::L2);
    EXPECT_EQ (p.cq_bpo, 60);
    EXPECT_EQ (p.cq_nhop, 1024);

    // Everything else is the default record's.
    ChordFeatureParams expected;
    // Comparing whole records also covers the fields not checked one by one above. Bytes must
    // match exactly, so the top frequency is computed here, while the float check above allows a
    // few units in the last place.
    expected.numSubBands = 5;
    expected.cq_maxFreq = ChordFeatureParams::noteFrequency (108);
    expected.writeFeatures = true;
    expected.beatsyncDoubleBpmIfLessThan = 0;
    expected.beatsync_neighborhood = 1.0f;
    expected.verbose = false;
    EXPECT_EQ (p.toBytes(), expected.toBytes());
}

TEST (EmbeddedChordModels, WritingTheParsedModelsGivesTheSameBytes)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "models.bin";
    const auto& models = embeddedModels();

    ASSERT_TRUE (WriteChordModelsToBinaryFile (file.getFullPathName().toStdString(), models.sets, models.params.toBytes()));

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // Equal sizes are required first, or memcmp could read beyond the shorter buffer.
    ASSERT_EQ (written.getSize(), embedded_chord_models::getSize());
    EXPECT_EQ (std::memcmp (written.getData(), embedded_chord_models::getData(), written.getSize()), 0);
}

TEST (EmbeddedChordModels, TruncatedImagesAreErrorsNeverCrashes)
{
    // Cuts in the file head, the header, a block head, the first record's name, weights and
    // components, the boundary of two records and the last record's last value.
    const std::size_t cuts[] = { 0, 11, 13, 15, 100, 207, 208, 215, 222, 230, 250, 2000, 208 + 15 + 28303,
                                 208 + 15 + 28303 + 1, 959691, 208 + 959691, embedded_chord_models::imageSize - 8,
                                 embedded_chord_models::imageSize - 1 };

    for (auto size : cuts)
    {
        std::vector<GmmModelSet> sets;
        ChordFeatureParams params;
        // A marker value: if it survives, the failed read has not written its partly read header
        // into the caller's record.
        params.sampleRate = 1234;

        // Made anew for each cut, so the message of one cut cannot satisfy the check of the next.
        lyrevale::test::StandardStreamCapture capture;
        EXPECT_FALSE (ReadChordModelsFromMemory (embedded_chord_models::getData(), size, sets, params)) << size;
        EXPECT_TRUE (sets.empty()) << size;
        EXPECT_EQ (params.sampleRate, 1234) << size;
        EXPECT_NE (capture.getOutput().find ("ERROR: "), std::string::npos) << size;
    }
}

TEST (EmbeddedChordModels, CleanChordsScoreBestOnTheirOwnModelAndRoot)
{
    // A clean root-position chord, the same in every band, scores best on its own model and root
    // through all twelve rotations once the bands are combined by their weights, as the chord
    // classifier combines them.
    struct Case
    {
        std::vector<double> chroma;
        const char* model;
        int root;
    };
    const Case cases[] = {
        { chordChroma (0, { 4, 7 }), "maj", 0 },
        { chordChroma (9, { 0, 4 }), "min", 9 },
        { chordChroma (7, { 11, 2, 5 }), "7", 7 },
        { chordChroma (11, { 2, 5, 9 }), "hdim7", 11 },
    };

    const auto& models = embeddedModels();
    for (const auto& c : cases)
    {
        double best = -std::numeric_limits<double>::infinity();
        std::string bestModel;
        int bestRoot = -1;
        for (size_t m = 0; m < embedded_chord_models::modelNames.size(); ++m)
        {
            // Starts again from the unrotated chord for each model, since the rotations below add
            // up from root to root.
            auto rotated = c.chroma;
            for (int root = 0; root < 12; ++root)
            {
                // One more step to the left, so after r steps pitch class r stands at index 0. For
                // the minor chord on 9, nine steps put its tones 9, 0 and 4 at 0, 3 and 7.
                if (root > 0)
                    std::rotate (rotated.begin(), rotated.begin() + 1, rotated.end());
                // A weighted sum of logarithms, one per band. The added 1e-300 turns a density of
                // zero into about -690.8 instead of minus infinity.
                double score = 0.0;
                for (size_t band = 0; band < models.sets.size(); ++band)
                    score += models.params.bandScoreWeights[band]
                             * std::log ((*models.sets[band])[m]->likelihood (rotated) + 1e-300);
                if (score > best)
                {
                    best = score;
                    // Taking the name from the first set relies on all sets listing their models
                    // in the same order.
                    bestModel = (*models.sets.front())[m]->name;
                    bestRoot = root;
                }
            }
        }
        EXPECT_EQ (bestModel, c.model);
        EXPECT_EQ (bestRoot, c.root) << c.model;
    }
}
