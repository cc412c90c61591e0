/*
 * Feeds hand-made chroma frames to the chord template classifier and checks the labels, scores,
 * path and files that come out. A label index is the template's place times 12 plus the root, and
 * the path holds one such index per frame. The first test turns the HMM and lab files off so that
 * each frame stands alone; the second turns both on and looks for the output in a temporary
 * folder. `classify` has to run before scores or path are read.
 */
#include "analysis/chords/ChordTemplateClassifier.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chord_template_tests_detail
{
// Turns each inner list into one frame, with 1.0 in the column of every pitch class named, counted
// from C = 0 up to 11. An empty list makes a silent frame. The matrix is wrapped in a one-element
// list, which owns it, because `classify` takes a list of chromagrams.
std::vector<std::unique_ptr<Chromagram>> frames (const std::vector<std::vector<int>>& pitchClassSets)
{
    auto chroma = std::make_unique<Chromagram>();
    chroma->values.resize ((int) pitchClassSets.size(), 12);
    for (size_t f = 0; f < pitchClassSets.size(); ++f)
        for (const int pc : pitchClassSets[f])
            chroma->values.at ((int) f, pc) = 1.0f;
    std::vector<std::unique_ptr<Chromagram>> bands;
    bands.push_back (std::move (chroma));
    return bands;
}

ChordRecognizerParams withoutHmm()
{
    ChordRecognizerParams params;
    params.useHmm = false;
    params.writeLabFiles = false;
    return params;
}
} // namespace chord_template_tests_detail

using namespace chord_template_tests_detail;

TEST (ChordTemplateClassifier, LabelsAndBestTemplatePerFrame)
{
    ChordTemplateClassifier classifier (withoutHmm(), ChordFeatureParams());
    // Major and minor over 12 roots give 24. Index 23 is 12 + 11, B minor. An unknown label gives
    // 0, the same index as C.
    ASSERT_EQ (classifier.getNumLabels(), 24);
    EXPECT_EQ (classifier.labelText (0), "C");
    EXPECT_EQ (classifier.labelText (12), "C:min");
    EXPECT_EQ (classifier.labelText (23), "B:min");
    EXPECT_EQ (classifier.labelIndexOf ("Bb"), 10);
    EXPECT_EQ (classifier.labelIndexOf ("X:unknown"), 0);

    // D, F#, A is D major, index 2; A, C, E is A minor, 12 + 9 = 21.
    ASSERT_TRUE (classifier.classify (frames ({ { 2, 6, 9 }, { 9, 0, 4 }, {} }), "song"));
    EXPECT_DOUBLE_EQ (classifier.getScores()[0][2], 1.0);
    EXPECT_EQ (classifier.getPath(), (std::vector<int> { 2, 21, 0 })); // a silent frame scores 0 everywhere
    EXPECT_DOUBLE_EQ (classifier.getFramePeriod(), 1024.0 / 11025.0);

    // Templates are numbered in the order asked for, and "sus9" yields no labels and leaves no
    // gap: three templates make 36, with "maj" at 24 to 35.
    ChordTemplateClassifier all (withoutHmm(), ChordFeatureParams(), { "root", "5th", "sus9", "maj" });
    EXPECT_EQ (all.getNumLabels(), 36);
    EXPECT_EQ (all.labelText (0), "C:root");
    EXPECT_EQ (all.labelText (12), "C:5th");
    EXPECT_EQ (all.labelText (35), "B");

    for (const auto& t : ChordTemplateClassifier::normalizedTemplates())
    {
        double squares = 0.0;
        for (const auto v : t.values)
            squares += v * v;
        EXPECT_DOUBLE_EQ (squares, 1.0) << t.name;
    }
}

TEST (ChordTemplateClassifier, TheHmmSmoothsTheFramesAndFilesAreWrittenWhenAsked)
{
    const lyrevale::test::TemporaryFolder folder;
    ChordRecognizerParams params;
    params.useHmm = true;
    params.writeLabFiles = true;
    params.writeResultFiles = true;
    params.baseOutputDirectory = folder.getFile().getFullPathName().toStdString();
    params.resultsOutputDirectory = "/scores";
    params.labFileDirectory = "/labs";
    (folder / "scores").createDirectory();

    // A minor frame inside a run of C major: with the HMM it stays C.
    ChordTemplateClassifier classifier (params, ChordFeatureParams());
    // Frame by frame the middle one would be 21, A minor, but it shares C and E with its
    // neighbours. The "labs" folder is not made beforehand, yet its files must appear.
    classifier.classify (frames ({ { 0, 4, 7 }, { 0, 4, 7 }, { 9, 0, 4 }, { 0, 4, 7 }, { 0, 4, 7 } }), "song");
    EXPECT_EQ (classifier.getPath(), (std::vector<int> (5, 0)));
    EXPECT_TRUE ((folder / "scores/song.scoremat").existsAsFile());
    EXPECT_TRUE ((folder / "labs/song.lab").existsAsFile());
    EXPECT_TRUE ((folder / "labs/song_frames.txt").existsAsFile());
}
