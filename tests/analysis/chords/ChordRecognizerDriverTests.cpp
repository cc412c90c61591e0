/*
 * Runs chord recognition as a whole on synthesised audio, from samples to the decoded path and its
 * labelled segments. makeRecognizer joins a recogniser to a classifier and, if asked, to small
 * fixture models. run computes the features first and classifies afterwards, so missing models
 * still leave the chroma in place, while a stop during the features leaves the path empty. The
 * progress callback serves two purposes: it receives the percentage, and it asks for a stop by
 * returning true. Further tests feed in a ready spectrogram, estimate the tuning and try the
 * embedded models on a known progression.
 */
#include "analysis/chords/ChordClassifier.h"
#include "analysis/chords/ChordFeatureSignals.h"
#include "analysis/chords/ChordModelFixtures.h"
#include "analysis/chords/ChordRecognitionModelData.h"
#include "analysis/chords/ChordRecognizer.h"
#include "analysis/chords/EmbeddedChordModels.h"
#include "analysis/chords/GmmClassifier.h"
#include "analysis/dsp/GaborConstQSpectrogram.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chord_driver_tests_detail
{
ChordFeatureParams featureSettings (int bands)
{
    ChordFeatureParams params;
    params.cq_maxFreq = ChordFeatureParams::noteFrequency (108);
    params.numSubBands = bands;
    params.verbose = false;
    params.beatsync_neighborhood = 1.0f;
    // 0 switches off the extra midpoints for slow songs, so the beat rows match the beats that a
    // test passes in.
    params.beatsyncDoubleBpmIfLessThan = 0;
    return params;
}

ChordRecognizerParams jobParams (bool beatsync)
{
    ChordRecognizerParams params;
    params.normalizeScores = ScoreNormalization::L1;
    // The self transition has to suit the length of a row. At 0.96 a state lasts 1 / 0.04 = 25
    // frames on average, about 2.3 seconds; at 0.045 it lasts 1 / 0.955, hardly more than one
    // beat.
    params.uniFormTransitionDiagonal = beatsync ? 0.045 : 0.96;
    params.writeLabFiles = false;
    params.writeResultFiles = false;
    return params;
}

/** A recogniser with a classifier of `bands` small model sets, as the chord job builds it. */
std::unique_ptr<ChordRecognizer> makeRecognizer (ChordFeatureParams features, bool withModels)
{
    auto recognizer = std::make_unique<ChordRecognizer> (features, 440.0, 0.0f);
    // Built from the recogniser's own params and not from `features`, because the constructor may
    // have adjusted them, for example by filling in defaults.
    recognizer->classifier = std::make_unique<ChordClassifier> (jobParams (features.beatsync), recognizer->params);
    if (withModels)
    {
        auto data = std::make_shared<ChordRecognitionModelData>();
        // One model set for each sub-band. The hmm is left alone here.
        for (int b = 0; b < features.numSubBands; ++b)
            data->modelSets.push_back (chord_model_fixtures::makeModelSet ({ "maj", "min" }, 2, 5 + (std::uint32_t) b));
        recognizer->classifier->setModels (data);
    }
    return recognizer;
}

std::shared_ptr<std::vector<double>> beatsEvery (double seconds, double length)
{
    auto beats = std::make_shared<std::vector<double>>();
    // The first beat is at `seconds`, not at 0, and `length` itself is left out: (0.5, 3.0) gives
    // 0.5, 1.0, 1.5, 2.0 and 2.5.
    for (double t = seconds; t < length; t += seconds)
        beats->push_back (t);
    return beats;
}
} // namespace chord_driver_tests_detail

using namespace chord_driver_tests_detail;

TEST (ChordRecognizerDriver, RunClassifiesOrSaysWhyNot)
{
    const auto song = lyrevale::test::renderChord ({ 36, 40, 43 }, lyrevale::test::ChordVoice::sine, 2.5);

    // Models: the whole progress scale, result 0, a decoded path.
    auto ready = makeRecognizer (featureSettings (5), true);
    std::vector<int> reported;
    EXPECT_EQ (ready->run (song, 11025, "RefName", beatsEvery (0.5, 2.5), 440.0f, 0.0f,
                           [&reported] (int percent)
                           {
                               reported.push_back (percent);
                               return false;
                           }),
               ChordRecognizer::classified);
    // Eleven fixed values at the start and two at the end are read below, so fewer than 13 would
    // index outside the vector.
    ASSERT_GE (reported.size(), 13u);
    // The features end at 40. The five bands then share the range up to 70 in steps of 30 / 5 = 6,
    // and 70 is reported once more when the next stage starts.
    EXPECT_EQ (std::vector (reported.begin(), reported.begin() + 11),
               (std::vector<int> { 5, 10, 20, 30, 40, 46, 52, 58, 64, 70, 70 }));
    EXPECT_TRUE (std::is_sorted (reported.begin(), reported.end()));
    EXPECT_EQ (reported[reported.size() - 2], 95);
    EXPECT_EQ (reported.back(), 97);
    // Without beat synchronisation the path holds one state for each chroma frame.
    EXPECT_EQ (ready->classifier->getPath().size(), (size_t) ready->frameChroma[0]->values.rows);
    EXPECT_TRUE (ready->errorText.empty());

    // No models and no model file: result 1 with its message, nothing classified.
    for (const bool withClassifier : { true, false })
    {
        auto none = makeRecognizer (featureSettings (5), false);
        if (!withClassifier)
            none->classifier.reset();
        EXPECT_EQ (none->run (song, 11025, "RefName", nullptr, 440.0f, 0.0f, {}), ChordRecognizer::noModels);
        EXPECT_EQ (none->errorText, "ERROR: Model file was not found.");
        // The features are finished before the models are missed. Each 1024 samples give one
        // frame, and a remainder is dropped.
        EXPECT_EQ (none->frameChroma[0]->values.rows, (int) song.size() >> 10);
    }

    // Stopped in the features: result 2, the classifier never runs.
    for (const int stopAt : { 5, 20, 40 })
    {
        auto stopped = makeRecognizer (featureSettings (5), true);
        EXPECT_EQ (stopped->run (song, 11025, "RefName", nullptr, 440.0f, 0.0f,
                                 [stopAt] (int percent) { return percent == stopAt; }),
                   ChordRecognizer::stopped);
        EXPECT_TRUE (stopped->classifier->getPath().empty());
        // At 5 the spectrogram does not exist yet; at 20 and 40 it does, and it is kept after the
        // stop.
        EXPECT_EQ (stopped->spectrogram == nullptr, stopAt == 5);
    }
}

TEST (ChordRecognizerDriver, BeatSynchronousRunsClassifyBeats)
{
    auto features = featureSettings (3);
    features.beatsync = true;
    auto recognizer = makeRecognizer (features, true);
    const auto song = lyrevale::test::renderChord ({ 38, 42, 45 }, lyrevale::test::ChordVoice::sine, 3.0);
    ASSERT_EQ (recognizer->run (song, 11025, "RefName", beatsEvery (0.5, 3.0), 440.0f, 0.0f, {}),
               ChordRecognizer::classified);

    // The beats passed in start at 0.5. A beat at 0 is put in front, so that the opening of the
    // song belongs to a row as well.
    EXPECT_EQ (recognizer->beatTimes, (std::vector<double> { 0, 0.5, 1.0, 1.5, 2.0, 2.5 }));
    const auto& band = recognizer->classifier->getBandClassifier (1);
    EXPECT_EQ (band.frameTimes, recognizer->beatTimes);
    // Beats need not be evenly spaced, so the period is 0 and the times of the rows come from
    // frameTimes.
    EXPECT_EQ (band.framePeriod, 0.0);
    EXPECT_EQ (recognizer->classifier->getPath().size(), 6u);
    // The fixture data carried no transitions, so this value shows that they were built from
    // uniFormTransitionDiagonal.
    EXPECT_EQ (recognizer->classifier->getModelData()->hmm.logTransition.at (0, 0),
               std::log (0.045 + 2.2250738585072014e-308));

    std::vector<ChordClassifier::LabeledSegment> segments;
    recognizer->classifier->toLabeledSegments (segments);
    ASSERT_FALSE (segments.empty());
    EXPECT_EQ (segments.front().start, 0.0);
    // The last segment ends at the time of the last beat, 2.5, although the song lasts 3 seconds.
    EXPECT_EQ (segments.back().end, 2.5);
}

TEST (ChordRecognizerDriver, FeaturesFromAGivenSpectrogramMatchTheirOwn)
{
    const auto song = lyrevale::test::renderChord ({ 40, 43, 47 }, lyrevale::test::ChordVoice::sine, 2.0);
    auto own = makeRecognizer (featureSettings (2), false);
    ASSERT_TRUE (own->computeFeatures (song, 11025, "a", nullptr, 440.0f, 0.0f, {}));

    // Frequencies are given as fractions of the sample rate. The lowest one is read from the
    // finished recogniser, so both spectrograms cover the same bins.
    const ConstQParameters settings (LogFrequencyScale (60, own->params.cq_minFreq / 11025.0, 440.0 / 11025.0));
    auto spectrogram = std::make_unique<GaborConstQSpectrogram> (settings, 10, 11025.0, (int) song.size());
    spectrogram->compute (song, 0.0f);

    auto given = makeRecognizer (featureSettings (2), false);
    std::vector<int> reported;
    // The recogniser takes ownership of the spectrogram. No sample rate is passed, so the 11025
    // checked below has to come from the spectrogram itself.
    ASSERT_TRUE (given->computeFeaturesFromSpectrogram (std::move (spectrogram), 2.0, "b", nullptr, 440.0f, 0.0f,
                                                        [&reported] (int percent)
                                                        {
                                                            reported.push_back (percent);
                                                            return false;
                                                        }));
    EXPECT_EQ (reported, (std::vector<int> { 5, 10, 20, 30, 40 }));
    EXPECT_EQ (given->audioSampleRate, 11025);
    // Compared exactly: both ways must run the same computation from the spectrogram onwards.
    for (size_t b = 0; b < 2; ++b)
        EXPECT_EQ (given->frameChroma[b]->values.data, own->frameChroma[b]->values.data);
}

TEST (ChordRecognizerDriver, ReferencePitchFromTheSamples)
{
    // A note 0.3 semitones sharp, at 440 * 2^(0.3 / 12), about 447.7 Hz, with overtones.
    const auto sharp = lyrevale::test::makeTone (
        lyrevale::test::makeHarmonicNote (440.0 * std::exp2 (0.3 / 12.0), 6, 0.3), 11025.0, 4.0);
    const auto [reference, offset] = estimateReferencePitch (sharp, 11025);
    EXPECT_NEAR (offset, 0.3, 0.02);
    // Uses the returned offset and not 0.3: the estimate may be a little off, but the two returned
    // values must agree with each other.
    EXPECT_NEAR (reference, 440.0 * std::exp2 (offset / 12.0), 1e-9);

    // Silence has no pitch to measure, so exactly 440 Hz and no offset are expected.
    const auto [silentReference, silentOffset] = estimateReferencePitch (std::vector<double> (22050, 0.0), 11025);
    EXPECT_EQ (silentReference, 440.0);
    EXPECT_EQ (silentOffset, 0.0);
}

TEST (ChordRecognizerDriver, TheShippedModelsRecogniseATriadProgression)
{
    // C, F, G, A minor for two seconds each at 120 beats per minute, as the chord job runs it.
    auto data = std::make_shared<ChordRecognitionModelData>();
    ASSERT_TRUE (data->loadEmbedded (embedded_chord_models::getData(), embedded_chord_models::getSize()));
    // The features use the settings that come with the models, as the models only fit chroma made
    // in that way. Just the output switches are changed.
    auto features = data->params;
    features.verbose = false;
    features.showPlots = false;
    features.writeFeatures = false;

    const auto song = lyrevale::test::renderProgression (
        { { 36, 40, 43 }, { 41, 45, 48 }, { 31, 35, 38 }, { 33, 36, 40 } }, lyrevale::test::ChordVoice::sine, 2.0);
    ChordRecognizer recognizer (features, 440.0, 0.0f);
    recognizer.classifier = std::make_unique<ChordClassifier> (jobParams (false), recognizer.params);
    // The models have to be set before run, which otherwise ends with noModels.
    recognizer.classifier->setModels (data);
    ASSERT_EQ (recognizer.run (song, 11025, "RefName", beatsEvery (0.5, 8.0), 440.0f, 0.0f, {}),
               ChordRecognizer::classified);

    std::vector<ChordClassifier::LabeledSegment> segments;
    recognizer.classifier->toLabeledSegments (segments);

    // Each chord holds its own segment, which ends within one frame of the change. Across a change the
    // frames hold the notes of both chords, which these models may call the extended chord holding both
    // (G:11 between F and G): such a segment lasts no more than two frames.
    const double frame = 1024.0 / 11025.0;
    std::vector<ChordClassifier::LabeledSegment> chords;
    for (const auto& segment : segments)
    {
        // 2.5 frames lies between the two frames that a transition may last and the three or more
        // of a real chord. A short segment is accepted only after the first real chord, never at
        // the start of the song.
        if (segment.end - segment.start > 2.5 * frame)
            chords.push_back (segment);
        else
            EXPECT_FALSE (chords.empty()) << segment.label << " at " << segment.start;
    }

    ASSERT_EQ (chords.size(), 4u);
    const char* labels[] = { "C", "F", "G", "A:m" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (chords[i].label, labels[i]) << i;
        // The changes are due at 2, 4 and 6 seconds. The last chord has no change after it; the
        // end of the song is checked below with a wider margin.
        if (i < 3)
        {
            EXPECT_NEAR (chords[i].end, 2.0 * (double) (i + 1), frame) << labels[i];
        }
    }
    EXPECT_EQ (segments.front().start, 0.0);
    EXPECT_NEAR (segments.back().end, 8.0, 2.0 * frame);
}
