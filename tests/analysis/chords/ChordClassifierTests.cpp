/*
 * Tests chord classification from chroma bands to labelled segments. Fixture models and random
 * chromagrams feed ChordClassifier, and its composite scores and path are compared with plain
 * reference versions kept here: scoreBandsOneByOne scores one band at a time, and
 * decodeOverEveryPair runs the Viterbi search without shortcuts. Free functions such as
 * decodeChordPath and appendPathSegments also get small hand-made inputs. Models go in through
 * setModels or loadModels before classify, and segments are read from the path that classify
 * leaves. Progress callbacks return true to stop a run.
 */
#include "analysis/chords/ChordClassifier.h"
#include "analysis/chords/ChordModelFiles.h"
#include "analysis/chords/ChordModelFixtures.h"
#include "analysis/chords/ChordRecognitionModelData.h"
#include "analysis/chords/GmmClassifier.h"
#include "analysis/sections/files/TaggedFeatureFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

namespace chord_classifier_tests_detail
{
/** Chord model data of `bands` model sets over the same names. */
std::shared_ptr<ChordRecognitionModelData> makeModelData (int bands, const std::vector<std::string>& names)
{
    // Twelve roots per name plus the no-chord label make up the labels, so one name leads to 13,
    // two to 25 and three to 37. The sizes expected further down follow from this.
    auto data = std::make_shared<ChordRecognitionModelData>();
    // The seed 10 + b differs from band to band, so the bands hold different models and a mix-up
    // of bands changes the scores.
    for (int b = 0; b < bands; ++b)
        data->modelSets.push_back (chord_model_fixtures::makeModelSet (names, 2, 10 + (std::uint32_t) b));
    // Kept equal to the number of sets. When the data is written to a file, this count tells the
    // reader how many sets follow the header.
    data->params.numSubBands = bands;
    return data;
}

// Frames at a fixed interval come with a positive framePeriod. Beat rows come with a period of 0
// and one start time per row in frameTimes.
std::vector<std::unique_ptr<Chromagram>> chromaBands (int bands, int frames, float framePeriod,
                                                      std::vector<double> frameTimes = {})
{
    std::vector<std::unique_ptr<Chromagram>> result;
    for (int b = 0; b < bands; ++b)
    {
        auto chroma = std::make_unique<Chromagram>();
        chroma->values.resize (frames, 12);
        // The seed f * 31 + b does not repeat for up to 31 bands: frame 2 of band 1 uses 63. A
        // fixed seed also lets a test call this function twice and rely on equal input.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < 12; ++c)
                chroma->values.at (f, c) =
                    (float) chord_model_fixtures::randomVector (12, (std::uint32_t) (f * 31 + b))[(size_t) c];
        chroma->framePeriod = framePeriod;
        chroma->frameTimes = frameTimes;
        result.push_back (std::move (chroma));
    }
    return result;
}

/** Each band scored on its own by a band classifier of the same models, as whole matrices. */
std::vector<Block2d<double>> scoreBandsOneByOne (const ChordClassifier& classifier,
                                                 const std::vector<std::unique_ptr<Chromagram>>& bands)
{
    std::vector<Block2d<double>> matrices;
    for (int k = 0; k < classifier.getNumBands(); ++k)
    {
        // A fresh GmmClassifier with the same parameters and models yields band scores that have
        // not passed through the combining step of the classifier under test.
        GmmClassifier band (classifier.getParams());
        band.setModels (classifier.getBandClassifier (k).models);
        band.classify (bands[(size_t) k]->values, bands[(size_t) k]->framePeriod);
        // Rows are frames and columns are labels, the layout that combineBandScores and the
        // decoders work on.
        Block2d<double> matrix ((int) band.scores.size(), band.getNumLabels());
        for (size_t f = 0; f < band.scores.size(); ++f)
            std::copy (band.scores[f].begin(), band.scores[f].end(), matrix.getRow ((int) f));
        matrices.push_back (std::move (matrix));
    }
    return matrices;
}

/** Viterbi decoding by the plain search over every pair of states. */
std::vector<int> decodeOverEveryPair (const Block2d<double>& scores, const std::vector<double>& logInitial,
                                      const Block2d<double>& logTransition)
{
    // The smallest normal double keeps the logarithm finite: a score of 0 counts as about -708
    // instead of minus infinity.
    const double tiny = 2.2250738585072014e-308;
    const int frames = scores.rows, states = scores.cols;
    std::vector<double> delta ((size_t) states), next ((size_t) states);
    // Holds, for frame f and state l, the best state of frame f - 1. Row 0 stays unused, because
    // the walk back ends with row 1.
    std::vector<int> back ((size_t) frames * (size_t) states);
    for (int l = 0; l < states; ++l)
        delta[(size_t) l] = logInitial[(size_t) l] + std::log (scores.at (0, l) + tiny);
    for (int f = 1; f < frames; ++f)
    {
        for (int l = 0; l < states; ++l)
        {
            // The strict comparison keeps the lowest state on a tie. It is also false when either
            // side is not a number, so such a total in a state above 0 is never taken as the
            // predecessor.
            int from = 0;
            for (int j = 1; j < states; ++j)
                if (logTransition.at (j, l) + delta[(size_t) j] > logTransition.at (from, l) + delta[(size_t) from])
                    from = j;
            next[(size_t) l] = logTransition.at (from, l) + delta[(size_t) from] + std::log (scores.at (f, l) + tiny);
            back[(size_t) f * (size_t) states + (size_t) l] = from;
        }
        delta.swap (next);
    }
    std::vector<int> path ((size_t) frames);
    // max_element returns the first of equal maxima, so the final state obeys the same
    // lowest-state rule. At least one frame is needed here, as this line and the start of delta
    // use the rows without a check.
    path.back() = (int) (std::max_element (delta.begin(), delta.end()) - delta.begin());
    for (int f = frames - 2; f >= 0; --f)
        path[(size_t) f] = back[(size_t) (f + 1) * (size_t) states + (size_t) path[(size_t) f + 1]];
    return path;
}

// With both switches off a classifier writes neither lab nor score files. DebugFilesOnlyWhenAsked
// starts from this and turns them on one at a time.
ChordRecognizerParams quietParams()
{
    ChordRecognizerParams params;
    params.writeLabFiles = false;
    params.writeResultFiles = false;
    return params;
}

// Sets the band count and leaves the band weights at their defaults, which the first test expects
// to be 0.16, 0.2, 0.24, 0.2 and 0.2.
ChordFeatureParams fiveBands()
{
    ChordFeatureParams params;
    params.numSubBands = 5;
    return params;
}
} // namespace chord_classifier_tests_detail

using namespace chord_classifier_tests_detail;

TEST (ChordClassifier, BandWeightsAndTheGeometricMean)
{
    ChordClassifier classifier (quietParams(), fiveBands());
    ASSERT_TRUE (classifier.setModels (makeModelData (5, { "maj", "min" })));
    EXPECT_EQ (classifier.getNumBands(), 5);
    classifier.classify (chromaBands (5, 4, 0.1f), "RefName", {});
    const double expected[] = { 0.16, 0.2, 0.24, 0.2, 0.2 };
    for (size_t k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ (classifier.getBandWeights()[k], expected[k]);

    // Weighted: each factor raised to its own weight.
    const auto& composite = classifier.getComposite();
    ASSERT_EQ (composite.rows, 4);
    ASSERT_EQ (composite.cols, 25);
    const auto bandScores = scoreBandsOneByOne (classifier, chromaBands (5, 4, 0.1f));
    // Samples the first cell, one in the middle and the last cell of the 4 by 25 matrix.
    for (const auto& [f, l] : { std::pair { 0, 0 }, std::pair { 2, 7 }, std::pair { 3, 24 } })
    {
        double product = 1.0;
        for (int k = 0; k < 5; ++k)
            product *= std::pow (bandScores[(size_t) k].at (f, l), expected[k]);
        // The tolerance is relative, because a product of densities can lie far from 1 and a fixed
        // bound would then be too loose or too strict.
        EXPECT_NEAR (composite.at (f, l), product, 1e-12 * product);
    }

    // Equal weights: the fifth root of the product.
    std::vector<Block2d<double>> bands;
    for (double base : { 2.0, 3.0, 4.0, 5.0, 6.0 })
    {
        Block2d<double> band (1, 2);
        band.data = { base, 1.0 };
        bands.push_back (band);
    }
    // The output is handed over filled with ones, the neutral start of a product. Column 0 becomes
    // (2 * 3 * 4 * 5 * 6) ^ 0.2 = 720 ^ 0.2, about 3.73, and a column of ones stays 1.
    Block2d<double> equal (1, 2);
    equal.data = { 1.0, 1.0 };
    combineBandScores (bands, std::vector<double> (5, 0.2), equal);
    EXPECT_DOUBLE_EQ (equal.at (0, 0), std::pow (720.0, 0.2));
    EXPECT_DOUBLE_EQ (equal.at (0, 1), 1.0);
}

TEST (ChordClassifier, FramesScoredOnManyThreadsGiveTheSameResultsBitForBit)
{
    // Long enough to be split over every core; weighted and equal band weights.
    struct Case
    {
        int bands;
        std::vector<double> weights;
    };
    const Case cases[] = { { 5, { 0.16, 0.2, 0.24, 0.2, 0.2 } }, { 3, { 1.0, 1.0, 1.0 } } };
    for (const auto& c : cases)
    {
        auto features = fiveBands();
        features.numSubBands = c.bands;
        // Replaces the first c.bands weights; entries after them keep their defaults.
        std::copy (c.weights.begin(), c.weights.end(), features.bandScoreWeights.begin());
        ChordClassifier classifier (quietParams(), features);
        ASSERT_TRUE (classifier.setModels (makeModelData (c.bands, { "maj", "min", "7" })));
        const auto bands = chromaBands (c.bands, 1500, 0.1f);
        classifier.classify (bands, "RefName", {});

        auto composite = Block2d<double> (1500, classifier.getComposite().cols);
        std::fill (composite.data.begin(), composite.data.end(), 1.0);
        // The reference uses the weights the classifier reports and is compared with ==, without a
        // tolerance. A different order of multiplication that changes the last bit is enough to
        // fail.
        combineBandScores (scoreBandsOneByOne (classifier, bands), classifier.getBandWeights(), composite);
        EXPECT_TRUE (composite.data == classifier.getComposite().data) << c.bands << " bands";

        const auto& hmm = classifier.getModelData()->hmm;
        // The reference search runs on the recomputed composite, so a wrong path cannot hide
        // behind a wrong score matrix.
        EXPECT_EQ (classifier.getPath(), decodeOverEveryPair (composite, hmm.logInitial, hmm.logTransition));

        // Once the chords are read the scores go; the path and its times stay.
        std::vector<ChordClassifier::LabeledSegment> before, after;
        classifier.toLabeledSegments (before);
        classifier.releaseScores();
        classifier.toLabeledSegments (after);
        EXPECT_TRUE (classifier.getComposite().isEmpty());
        EXPECT_EQ (after, before);
    }
}

// When the off-diagonal transitions share one value, the best predecessor of a state is either the
// state itself or the best state of the whole previous frame. A decoder can use that to skip the
// comparison of pairs, but its tie rule must still agree with the full search.
TEST (ChordClassifier, TheUniformModelsShortcutFindsThePathOfTheFullSearch)
{
    // Scores on a coarse grid tie often, so the lower-state rule is exercised; a rare weak frame and
    // a not-a-number score too.
    struct Case
    {
        int states;
        double self;
        int levels;
    };
    // With 25 states a self value of 0.045 leaves 0.955 / 24, about 0.0398, for each other state,
    // so staying is barely favoured. A self value of 0.96 leaves about 0.0017, so changes are
    // rare.
    const Case cases[] = { { 2, 0.96, 3 }, { 3, 0.5, 2 }, { 25, 0.045, 4 }, { 25, 0.96, 50 }, { 61, 0.3, 5 } };
    for (const auto& c : cases)
    {
        std::mt19937 random ((std::uint32_t) c.states * 7u + (std::uint32_t) c.levels);
        std::uniform_int_distribution<int> level (0, c.levels - 1);
        Block2d<double> scores (300, c.states);
        // Adding 1 keeps the scores above 0: three levels give 1/3, 2/3 and 1.
        for (auto& v : scores.data)
            v = (level (random) + 1.0) / c.levels;
        ChordHmm hmm;
        hmm.setUniform (c.states, c.self);
        EXPECT_EQ (decodeChordPath (scores, hmm.logInitial, hmm.logTransition, {}),
                   decodeOverEveryPair (scores, hmm.logInitial, hmm.logTransition))
            << c.states << " states, " << c.levels << " levels";

        // Put into the highest state of a middle frame, so that in the next frame the decoder has
        // to pass over a candidate whose total is not a number.
        scores.at (150, c.states - 1) = std::nan ("");
        EXPECT_EQ (decodeChordPath (scores, hmm.logInitial, hmm.logTransition, {}),
                   decodeOverEveryPair (scores, hmm.logInitial, hmm.logTransition))
            << c.states << " states with a score that is not a number";
    }
}

// A run of equal states lasts from the start of its first frame to the start of the next run, and
// the last run ends where the last frame starts. With frames of 0.5 s, { 3, 3, 7, 7, 7 } gives D
// from 0 to 1 and Gb from 1 to 2, not 2.5. A run made of the last frame alone has no length and
// gives no segment.
TEST (ChordClassifier, PathsBecomeSegments)
{
    struct Case
    {
        std::vector<int> path;
        std::vector<ChordClassifier::LabeledSegment> segments;
    };
    const Case cases[] = {
        { { 3, 3, 7, 7, 7 }, { { 0.0, 1.0, "D" }, { 1.0, 2.0, "Gb" } } },
        { { 3, 3, 7 }, { { 0.0, 1.0, "D" } } },
        { { 0, 1, 1 }, { { 0.0, 0.5, "N" }, { 0.5, 1.0, "C" } } },
        { { 5 }, {} },
        { {}, {} },
    };
    const std::vector<std::string> labels { "N", "C", "Db", "D", "Eb", "E", "F", "Gb", "G" };
    for (const auto& c : cases)
    {
        // The entry already present shows that segments are appended: clearing the list first
        // would leave one element too few.
        std::vector<ChordClassifier::LabeledSegment> segments { { 9.0, 9.5, "kept" } };
        appendPathSegments (c.path, labels, 0.5, {}, segments);
        // Has to be a fatal check, since begin() + 1 below needs at least one element.
        ASSERT_EQ (segments.size(), c.segments.size() + 1);
        EXPECT_EQ (std::vector (segments.begin() + 1, segments.end()), c.segments);
    }

    // Beat rows take their times from the list.
    std::vector<ChordClassifier::LabeledSegment> beats;
    // The frame period of 0 goes with explicit row times. C runs from row 0 at 0.0 to row 2 at
    // 1.1, and Db from there to the time of the last row, 1.6.
    appendPathSegments ({ 1, 1, 2, 2 }, labels, 0.0, { 0.0, 0.4, 1.1, 1.6 }, beats);
    EXPECT_EQ (beats, (std::vector<ChordClassifier::LabeledSegment> { { 0.0, 1.1, "C" }, { 1.1, 1.6, "Db" } }));
}

TEST (ChordClassifier, ViterbiKeepsTheLowerStateOnTiesAndFollowsTheScores)
{
    // Two frames: label 5 then label 9 under a uniform model.
    Block2d<double> scores (2, 12);
    std::fill (scores.data.begin(), scores.data.end(), 0.01);
    scores.at (0, 5) = 0.9;
    scores.at (1, 9) = 0.9;
    ChordHmm hmm;
    // A change of state costs 0.5 / 11, about 0.045. Going from 5 to 9 still scores 0.9 * 0.045 *
    // 0.9, about 0.037, against 0.9 * 0.5 * 0.01 = 0.0045 for staying on 5.
    hmm.setUniform (12, 0.5);
    EXPECT_EQ (decodeChordPath (scores, hmm.logInitial, hmm.logTransition, {}), (std::vector<int> { 5, 9 }));

    // Equal scores everywhere: the lowest state.
    Block2d<double> flat (3, 4);
    std::fill (flat.data.begin(), flat.data.end(), 0.25);
    // Staying has 0.7 against 0.1 for a change, so the four constant paths tie for the best total
    // and state 0 has to win.
    hmm.setUniform (4, 0.7);
    EXPECT_EQ (decodeChordPath (flat, hmm.logInitial, hmm.logTransition, {}), (std::vector<int> { 0, 0, 0 }));

    // A strong self-transition carries a state over one weaker frame.
    Block2d<double> blip (3, 2);
    // State 1 leads the middle frame with 0.55 to 0.45. Staying on state 0 scores 0.9 * 0.96 *
    // 0.45 * 0.96 * 0.9, about 0.336, while the detour pays the transition of 0.04 twice and ends
    // near 0.0007.
    blip.data = { 0.9, 0.1, 0.45, 0.55, 0.9, 0.1 };
    hmm.setUniform (2, 0.96);
    EXPECT_EQ (decodeChordPath (blip, hmm.logInitial, hmm.logTransition, {}), (std::vector<int> { 0, 0, 0 }));

    // Asked after every frame; a stop empties the path.
    std::vector<int> asked;
    Block2d<double> long400 (400, 2);
    std::fill (long400.data.begin(), long400.data.end(), 0.5);
    const auto stopped = decodeChordPath (long400, hmm.logInitial, hmm.logTransition,
                                          [&asked] (int percent)
                                          {
                                              asked.push_back (percent);
                                              // True on the third question stops the decoding; a
                                              // fourth entry in asked would mean that the answer
                                              // was ignored. So few of 400 frames do not yet move
                                              // the whole-number percentage off 70.
                                              return asked.size() == 3;
                                          });
    EXPECT_TRUE (stopped.empty());
    EXPECT_EQ (asked, (std::vector<int> { 70, 70, 70 }));
    // Without rows there is no final state to trace back from, so the result is an empty path.
    EXPECT_TRUE (decodeChordPath (Block2d<double>(), hmm.logInitial, hmm.logTransition, {}).empty());
}

TEST (ChordClassifier, InstallingModelsBuildsTheUniformModelOfTheLabels)
{
    for (const double self : { 0.96, 0.045 })
    {
        auto params = quietParams();
        params.uniFormTransitionDiagonal = self;
        ChordClassifier classifier (params, fiveBands());
        const std::vector<std::string> names { "maj", "min", "7" };
        auto data = makeModelData (2, names);
        ASSERT_TRUE (classifier.setModels (data));
        // Read through the pointer the test kept, which shows that setModels fills the transition
        // model inside the shared data object and not in a private copy.
        EXPECT_EQ (data->hmm.numStates, 37);
        EXPECT_DOUBLE_EQ (data->hmm.logTransition.at (3, 3), std::log (self + data->hmm.epsilon));
        // What the diagonal leaves is shared by the 36 other states: 0.04 / 36, about 0.0011, for
        // a self value of 0.96, and 0.955 / 36, about 0.0265, for 0.045.
        EXPECT_DOUBLE_EQ (data->hmm.logTransition.at (3, 4), std::log ((1.0 - self) / 36 + data->hmm.epsilon));
        EXPECT_EQ (classifier.labelText (1), "C");
    }

    ChordClassifier none (quietParams(), fiveBands());
    EXPECT_FALSE (none.setModels (std::make_shared<ChordRecognitionModelData>()));
    EXPECT_FALSE (none.hasModels());

    // Bands that name other chords cannot be combined.
    auto mixed = makeModelData (1, { "maj" });
    mixed->modelSets.push_back (chord_model_fixtures::makeModelSet ({ "min" }, 2, 3));
    EXPECT_FALSE (none.setModels (mixed));
    EXPECT_FALSE (none.hasModels());
}

TEST (ChordClassifier, ProgressAndStops)
{
    struct Case
    {
        int stopAt;
        bool beatRows;
        std::vector<int> reported; // up to the first decoding report
        bool pathKept;
    };
    // Five bands add 6 percent each to 40 when there is a frame period, hence 46 to 70, and 5
    // percent each on beat rows, hence 45 to 65. A stopAt of -1 matches no percentage, so those
    // runs finish.
    const Case cases[] = {
        { -1, false, { 46, 52, 58, 64, 70, 70 }, false },
        { -1, true, { 45, 50, 55, 60, 65, 70, 74 }, false },
        { 52, false, { 46, 52 }, true }, // the remaining bands are not scored
        { 70, false, { 46, 52, 58, 64, 70 }, true },
    };
    for (const auto& c : cases)
    {
        ChordClassifier classifier (quietParams(), fiveBands());
        classifier.setModels (makeModelData (5, { "maj", "min" }));
        std::vector<double> times;
        for (int f = 0; f < 6; ++f)
            times.push_back (f * 0.5);
        // A complete first run leaves a path of six frames, the one a stopped second run has to
        // keep.
        classifier.classify (chromaBands (5, 6, 0.1f), "first", {});
        const auto previous = classifier.getPath();
        ASSERT_EQ (previous.size(), 6u);

        std::vector<int> reported;
        const auto bands = c.beatRows ? chromaBands (5, 6, 0.0f, times) : chromaBands (5, 6, 0.1f);
        classifier.classify (bands, "second",
                             [&] (int percent)
                             {
                                 reported.push_back (percent);
                                 return percent == c.stopAt;
                             });
        // Bounded by the shorter list, so a run with too few reports fails the comparison instead
        // of reading past the end of the vector.
        const auto prefix = std::vector (
            reported.begin(), reported.begin() + (std::ptrdiff_t) std::min (reported.size(), c.reported.size()));
        EXPECT_EQ (prefix, c.reported) << c.stopAt;
        if (c.stopAt < 0)
        {
            // A finished run closes with 95 and 97. The debug file test stops at 95 to show that
            // the lab file is written later than that.
            EXPECT_EQ (reported[reported.size() - 2], 95);
            EXPECT_EQ (reported.back(), 97);
            EXPECT_EQ (classifier.getPath().size(), 6u);
        }
        if (c.pathKept)
        {
            EXPECT_EQ (classifier.getPath(), previous);
        }
    }
}

TEST (ChordClassifier, DebugFilesOnlyWhenAsked)
{
    const lyrevale::test::TemporaryFolder folder;
    const auto dir = folder.getFile().getFullPathName().toStdString();
    auto params = quietParams();
    params.resultsOutputDirectory = dir + "/results";
    params.labFileDirectory = dir + "/labs";
    (folder / "results").createDirectory();

    params.writeResultFiles = true;
    ChordClassifier dumps (params, fiveBands());
    dumps.setModels (makeModelData (5, { "maj", "min" }));
    dumps.classify (chromaBands (5, 6, 0.1f), "RefName", {});
    // Five band matrices, numbered from 0 to 4, and the composite make six files.
    EXPECT_EQ ((folder / "results").getNumberOfChildFiles (juce::File::findFiles), 6);
    EXPECT_TRUE ((folder / "results/RefName_Composite.scoremat").existsAsFile());
    EXPECT_TRUE ((folder / "results/RefName_4.scoremat").existsAsFile());
    EXPECT_FALSE ((folder / "labs").exists());

    params.writeResultFiles = false;
    params.writeLabFiles = true;
    ChordClassifier lab (params, fiveBands());
    lab.setModels (makeModelData (5, { "maj", "min" }));
    // classify asks at 95 before it creates the lab folder and its file, so a stop there leaves no
    // folder behind. The same object can be run again afterwards.
    lab.classify (chromaBands (5, 6, 0.1f), "Song", [] (int percent) { return percent == 95; });
    EXPECT_FALSE ((folder / "labs").exists()); // stopped at 95: nothing written
    lab.classify (chromaBands (5, 6, 0.1f), "Song", {});
    EXPECT_TRUE ((folder / "labs/Song.lab").existsAsFile());
    // Has to come before printProgression, which puts chordsDump.txt into this same folder and
    // would raise the count.
    EXPECT_EQ ((folder / "results").getNumberOfChildFiles (juce::File::findFiles), 6);

    // The progression goes to the standard output; its frame list only into a chosen folder.
    testing::internal::CaptureStdout();
    lab.printProgression();
    // A search by rfind from position 0 can match at the start alone, so this compares a prefix.
    EXPECT_EQ (testing::internal::GetCapturedStdout().rfind ("== Recognized Progression == \n", 0), 0u);
    EXPECT_TRUE ((folder / "results/chordsDump.txt").existsAsFile());
}

TEST (ChordClassifier, ModelsThatCannotLoadAreRefusedWithoutACrash)
{
    const lyrevale::test::TemporaryFolder folder;
    ChordClassifier missing ("", 5);
    EXPECT_FALSE (missing.loadModels());
    ChordClassifier absent ((folder / "none.bin").getFullPathName().toStdString(), 5);
    EXPECT_FALSE (absent.loadModels());

    // A transition matrix of floats instead of doubles.
    const auto modelFile = folder / "models.bin";
    auto data = makeModelData (1, { "maj" });
    ASSERT_TRUE (WriteChordModelsToBinaryFile (modelFile.getFullPathName().toStdString(), data->modelSets,
                                               data->params.toBytes()));
    // One chord name needs 13 by 13, so the size is right and the element type is what remains to
    // be refused.
    Block2d<float> floats (13, 13);
    writeBlockMatrixFile ((folder / "floats.scoremat").getFullPathName().toStdString(), floats);

    // Loading the same models without a matrix succeeds and builds a 13-state model, so the
    // refusal further down comes from the matrix and not from the model file.
    ChordClassifier fromFile (modelFile.getFullPathName().toStdString(), 1);
    EXPECT_TRUE (fromFile.loadModels());
    EXPECT_EQ (fromFile.getModelData()->hmm.numStates, 13);

    ChordRecognizerParams params;
    params.m_gmm_models_filename = modelFile.getFullPathName().toStdString();
    params.transitionMatrixFilename = (folder / "floats.scoremat").getFullPathName().toStdString();
    ChordClassifier badMatrix (params, ChordFeatureParams());
    testing::internal::CaptureStderr();
    EXPECT_FALSE (badMatrix.loadModels());
    EXPECT_NE (testing::internal::GetCapturedStderr().find ("data in file is not same as for block!"),
               std::string::npos);
}
