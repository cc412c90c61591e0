/*
 * Checks the chroma that the recogniser computes from audio, before any classification. The
 * constructor derives the settings, band weights and empty chroma objects; computeFeatures then
 * builds a spectrogram, folds it into twelve pitch classes for each sub-band and, with beatsync
 * on, merges the frames between beats. Most tests go through computeFor, which does both steps on
 * samples at 11025 Hz, and then look for the pitch classes of notes whose MIDI numbers are known.
 * The others cover silence, damaged samples, unusable tunings, stop requests and the optional
 * feature files.
 */
#include "analysis/chords/ChordFeatureSignals.h"
#include "analysis/chords/ChordRecognizer.h"
#include "analysis/sections/files/TaggedFeatureFiles.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace chord_feature_tests_detail
{
/** The settings of the shipped chord models (without their feature files). */
ChordFeatureParams chordSettings (int bands = 5)
{
    ChordFeatureParams p;
    p.cq_maxFreq = ChordFeatureParams::noteFrequency (108);
    p.numSubBands = bands;
    p.beatsync_neighborhood = 1.0f;
    p.beatsyncDoubleBpmIfLessThan = 0;
    p.verbose = false;
    return p;
}

/** Mean chroma of a band over its frames, the first and last half second left out. */
std::vector<double> meanChroma (const Chromagram& chroma)
{
    // The frames are added up without dividing by their number. The callers only compare the
    // twelve values with one another, so the scale does not matter.
    std::vector<double> mean (12, 0.0);
    // Five frames of 1024 / 11025 seconds are about 0.46 seconds. This leaves out the onset and
    // the end of the sound; with ten frames or fewer the result is all zeros.
    const int margin = 5;
    for (int r = margin; r < chroma.values.rows - margin; ++r)
        for (int c = 0; c < 12; ++c)
            mean[(size_t) c] += chroma.values.at (r, c);
    return mean;
}

std::set<int> strongestPitchClasses (const std::vector<double>& chroma, size_t count)
{
    std::vector<int> order (12);
    std::iota (order.begin(), order.end(), 0);
    // The sort is stable, so of equally strong classes the lower one wins. Returning a set frees
    // the callers from the order of strength.
    std::stable_sort (order.begin(), order.end(),
                      [&chroma] (int a, int b) { return chroma[(size_t) a] > chroma[(size_t) b]; });
    return { order.begin(), order.begin() + (std::ptrdiff_t) count };
}

std::unique_ptr<ChordRecognizer> computeFor (const std::vector<double>& samples, ChordFeatureParams params,
                                             std::vector<double> beats = {}, float referenceHz = 440.0f,
                                             float offset = 0.0f)
{
    auto recognizer = std::make_unique<ChordRecognizer> (params, referenceHz, offset);
    // An empty beat list is still passed as a valid pointer, not as null. EXPECT is used because a
    // failing ASSERT cannot return from a function with a result.
    EXPECT_TRUE (recognizer->computeFeatures (
        samples, 11025, "song", std::make_shared<std::vector<double>> (std::move (beats)), referenceHz, offset, {}));
    return recognizer;
}
} // namespace chord_feature_tests_detail

using namespace chord_feature_tests_detail;

TEST (ChordRecognizerFeatures, ChordSettingsDeriveFrameRateKernelAndBands)
{
    ChordRecognizer recognizer (chordSettings(), 440.0, 0.0f);
    // 11025 samples per second in hops of 1024: 11025 / 1024 = 10.7666.
    EXPECT_NEAR (recognizer.framesPerSecond, 10.7666, 1e-4);
    EXPECT_EQ (recognizer.backgroundKernel.size(), 31u);
    EXPECT_EQ (recognizer.getMinMidi(), 24);
    EXPECT_EQ (recognizer.getMaxMidi(), 108);
    ASSERT_EQ (recognizer.bandWeights.size(), 5u);
    ASSERT_EQ (recognizer.frameChroma.size(), 5u);
    ASSERT_EQ (recognizer.beatChroma.size(), 5u);
    // The band weights add up to 1: 0.16 + 0.2 + 0.24 + 0.2 + 0.2.
    const double weights[] = { 0.16, 0.2, 0.24, 0.2, 0.2 };
    for (size_t b = 0; b < 5; ++b)
    {
        // One weight for each semitone from 24 up to, but not including, 108.
        EXPECT_EQ (recognizer.bandWeights[b].size(), 84u);
        EXPECT_DOUBLE_EQ (recognizer.params.bandScoreWeights[b], weights[b]);
    }
    // The constructor makes no classifier; whoever wants chords attaches one before calling run.
    EXPECT_FALSE (recognizer.classifier);

    const auto song = lyrevale::test::renderChord ({ 48, 52, 55 }, lyrevale::test::ChordVoice::sine, 2.0);
    const auto computed = computeFor (song, chordSettings());
    EXPECT_EQ (computed->spectrogram->getBandsPerOctave(), 60);
    // Two seconds are 22050 samples, and 22050 / 1024 = 21.5 gives 21 whole frames.
    EXPECT_EQ (computed->frameChroma[0]->values.rows, (int) song.size() >> 10);
    EXPECT_NEAR (computed->frameChroma[0]->framePeriod, 0.0928798f, 1e-6f);
    EXPECT_EQ (computed->audioSampleRate, 11025);
    EXPECT_EQ (computed->analysisName, "song");

    // Zero settings take their defaults; the alternative front-end settings replace theirs.
    ChordFeatureParams zero = chordSettings();
    zero.cq_nhop = 0;
    zero.cq_minFreq = 0;
    // The default upper limit is half the sample rate, 11025 / 2 = 5512.5.
    zero.cq_maxFreq = 0;
    zero.cq_bpo = 0;
    const ChordRecognizer defaults (zero, 440.0, 0.0f);
    EXPECT_EQ (defaults.params.cq_nhop, 1103);
    EXPECT_EQ (defaults.params.cq_minFreq, 100.0f);
    EXPECT_EQ (defaults.params.cq_maxFreq, 5512.5f);
    EXPECT_EQ (defaults.params.cq_bpo, 60);

    for (const bool dnn : { false, true })
    {
        auto alternative = chordSettings();
        (dnn ? alternative.useDnnConstQ : alternative.useBPConstQ) = true;
        // Switched on beforehand, so that the check below can see the front end switch it off
        // again.
        alternative.subtractBG = true;
        const ChordRecognizer other (alternative, 440.0, 0.0f);
        EXPECT_EQ (other.params.sampleRate, 22050);
        EXPECT_EQ (other.params.cq_nhop, dnn ? 1024 : 256);
        EXPECT_EQ (other.params.cq_bpo, 12);
        EXPECT_EQ (other.params.cq_maxFreq, 4434.921875f);
        EXPECT_FALSE (other.params.subtractBG);
        EXPECT_EQ (other.backgroundKernel.size(), 7u);
    }

    // A header cannot weight more bands than it has weights for; weights that sum to 0 stay as they are.
    auto many = chordSettings (12);
    // A sum of 0 is the case in which scaling the weights to a total of 1 would divide by zero.
    many.bandScoreWeights.fill (0.0);
    const ChordRecognizer capped (many, 440.0, 0.0f);
    EXPECT_EQ (capped.frameChroma.size(), (size_t) ChordFeatureParams::maxSubBands);
    EXPECT_EQ (capped.bandWeights.size(), (size_t) ChordFeatureParams::maxSubBands);
    EXPECT_EQ (capped.params.bandScoreWeights[0], 0.0);

    // A highest frequency above half the audio's rate is lowered before the semitones are counted.
    auto high = chordSettings();
    // MIDI 120 is about 8372 Hz, above the 5512.5 Hz that audio at 11025 Hz can hold. The lowered
    // limit lies at 69 + 12 * log2 (5512.5 / 440) = 112.8, which rounds to MIDI 113.
    high.cq_maxFreq = ChordFeatureParams::noteFrequency (120);
    const auto lowered = computeFor (song, high);
    EXPECT_EQ (lowered->params.cq_maxFreq, 5512.5f);
    EXPECT_EQ (lowered->getMaxMidi(), 113);
}

TEST (ChordRecognizerFeatures, TriadsPeakAtTheirPitchClassesInEveryBand)
{
    using lyrevale::test::ChordVoice;
    struct Case
    {
        std::vector<int> notes;
        std::set<int> pitchClasses;
    };
    // The pitch class is the MIDI number modulo 12, with C as 0: 33, 36 and 40 give 9, 0 and 4.
    // The sets have no order, so the root need not come first.
    const Case cases[] = {
        { { 36, 40, 43 }, { 0, 4, 7 } },  // C
        { { 33, 36, 40 }, { 9, 0, 4 } },  // A minor
        { { 42, 46, 49 }, { 6, 10, 1 } }, // F sharp
        { { 29, 32, 35 }, { 5, 8, 11 } }, // F diminished
        { { 31, 35, 39 }, { 7, 11, 3 } }, // G augmented
    };
    for (const auto voice : { ChordVoice::sine, ChordVoice::piano })
        for (const auto& c : cases)
        {
            const auto song = lyrevale::test::renderChord (c.notes, voice, 3.0);
            const auto recognizer = computeFor (song, chordSettings());
            // Each band is judged alone, since the classifier has a separate model set for each
            // one and a weak band would be hidden in a sum.
            for (size_t b = 0; b < 5; ++b)
                EXPECT_EQ (strongestPitchClasses (meanChroma (*recognizer->frameChroma[b]), 3), c.pitchClasses)
                    << (voice == ChordVoice::sine ? "sine" : "piano") << " chord on " << c.notes[0] << ", band " << b;
        }
}

TEST (ChordRecognizerFeatures, TuningMovesTheBinsOntoTheSongsPitches)
{
    // A song a third of a semitone sharp, analysed on its own tuning and on 440 Hz.
    const float offset = 0.33f;
    // The last argument is the detuning in cents, 33 for the 0.33 semitones above.
    const auto song = lyrevale::test::renderChord ({ 40, 44, 47 }, lyrevale::test::ChordVoice::sine, 3.0, 33.0);
    // About 448.5 Hz. The reference and the offset describe the same shift and are passed
    // together.
    const auto reference = (float) (440.0 * std::exp2 (offset / 12.0));

    const auto tuned = computeFor (song, chordSettings(), {}, reference, offset);
    EXPECT_EQ (tuned->referenceFrequency, reference);
    EXPECT_EQ (tuned->tuningOffset, offset);
    for (size_t b = 0; b < 5; ++b)
        EXPECT_EQ (strongestPitchClasses (meanChroma (*tuned->frameChroma[b]), 3), (std::set<int> { 4, 8, 11 }));

    auto ignoring = chordSettings();
    ignoring.adjustTuning = false;
    // The tuning passed in is deliberately not 440 Hz, so the expected 440 and 0 show that it was
    // ignored.
    const auto untuned = computeFor (song, ignoring, {}, 446.0f, 0.24f);
    EXPECT_EQ (untuned->referenceFrequency, 440.0);
    EXPECT_EQ (untuned->tuningOffset, 0.0f);
}

TEST (ChordRecognizerFeatures, OneBandAddsEverySemitoneToItsPitchClass)
{
    // 24 is the lowest semitone analysed and 100 lies near the top, so both ends of the range are
    // folded as well as the middle. The expected classes are 9, 0, 6 and 4.
    for (const int note : { 69, 24, 30, 100 })
    {
        const auto sine = lyrevale::test::makeSine (lyrevale::test::midiNoteToHz (note, 440.0), 11025.0, 2.0, 0.5);
        const auto recognizer = computeFor (sine, chordSettings (1));
        const auto chroma = meanChroma (*recognizer->frameChroma[0]);
        EXPECT_EQ (std::max_element (chroma.begin(), chroma.end()) - chroma.begin(), note % 12) << "MIDI " << note;
    }
}

TEST (ChordRecognizerFeatures, SilenceAndShortAudioGiveDefinedEmptyResults)
{
    struct Case
    {
        size_t samples;
        int frames;
    };
    // 22050 samples give 21 frames, while 1000 are fewer than one hop of 1024 and give none, just
    // as no audio does.
    for (const auto& c : { Case { 11025 * 2, 21 }, Case { 1000, 0 }, Case { 0, 0 } })
    {
        const std::vector<double> silence (c.samples, 0.0);
        auto params = chordSettings();
        params.beatsync = true;
        const auto recognizer = computeFor (silence, params, { 0.5, 1.0 });
        for (size_t b = 0; b < 5; ++b)
        {
            const auto& chroma = recognizer->frameChroma[b]->values;
            EXPECT_EQ (chroma.rows, c.frames);
            // The width stays 12 even without rows, so later code can rely on it.
            EXPECT_EQ (chroma.cols, 12);
            // Scaling a silent row to unit length must not divide 0 by 0. For a chroma without
            // rows this check passes by itself, and the row count above is what counts.
            EXPECT_TRUE (std::all_of (chroma.data.begin(), chroma.data.end(), [] (float v) { return v == 0.0f; }));

            const auto& beats = *recognizer->beatChroma[b];
            // The number of beats kept depends on the length of the audio, so the rows are
            // compared with beatTimes and not with a fixed number.
            EXPECT_EQ (beats.values.rows, (int) recognizer->beatTimes.size());
            EXPECT_EQ (beats.frameTimes, recognizer->beatTimes);
            EXPECT_TRUE (
                std::all_of (beats.values.data.begin(), beats.values.data.end(), [] (float v) { return v == 0.0f; }));
        }
    }

    // Beat synchronisation without beats has nothing to synchronise to.
    auto params = chordSettings();
    params.beatsync = true;
    const auto noBeats = computeFor (std::vector<double> (22050, 0.0), params, {});
    // The beat at 0 is added only in front of real beats; an empty list stays empty.
    EXPECT_TRUE (noBeats->beatTimes.empty());
    EXPECT_EQ (noBeats->beatChroma[0]->values.rows, 0);
}

TEST (ChordRecognizerFeatures, SamplesThatAreNoNumbersSoundAsSilenceAndSpoilNothingElse)
{
    // A C major triad for three seconds; a few damaged samples in its middle must not silence the
    // frames of the rest of the song.
    const auto song = lyrevale::test::renderProgression ({ { 36, 40, 43 } }, lyrevale::test::ChordVoice::sine, 3.0);
    const auto clean = computeFor (song, chordSettings());

    // Not a number, and plus and minus infinity. Without a guard, one such value would spread
    // through any sum or transform that includes it.
    for (const double bad : { std::nan (""), HUGE_VAL, -HUGE_VAL })
    {
        auto damaged = song;
        const size_t at = damaged.size() / 2;
        damaged[at] = bad;
        // Both damaged samples fall into the same frame: for 33075 samples these are 16537 and
        // 16544, and frame 16 covers 16384 to 17407.
        damaged[at + 7] = bad;
        const auto recognizer = computeFor (damaged, chordSettings());

        const int damagedFrame = (int) (at / 1024);
        for (size_t b = 0; b < 5; ++b)
        {
            const auto& values = recognizer->frameChroma[b]->values;
            const auto& expected = clean->frameChroma[b]->values;
            ASSERT_EQ (values.rows, expected.rows);
            // This includes the damaged frames: their chroma may differ from the clean song, but
            // it must be finite.
            EXPECT_TRUE (std::all_of (values.data.begin(), values.data.end(), [] (float v) { return std::isfinite (v); }));

            // Frames clear of the damage keep the chroma of the clean song.
            for (int f = 0; f < values.rows; ++f)
                if (std::abs (f - damagedFrame) > 3)
                    for (int c = 0; c < 12; ++c)
                        ASSERT_NEAR (values.at (f, c), expected.at (f, c), 0.01) << "band " << b << " frame " << f;
        }
    }
}

TEST (ChordRecognizerFeatures, AnUnusableTuningCountsAsInTune)
{
    // A damaged song file can hold any tuning: the chroma comes out as for a song in tune, or, for an
    // offset beyond an octave, as for an octave's offset, and the analysis goes on.
    const auto song = lyrevale::test::renderProgression ({ { 36, 40, 43 } }, lyrevale::test::ChordVoice::sine, 2.0);
    const auto inTune = computeFor (song, chordSettings());

    struct Case
    {
        float referenceHz, offset;
        // False for the huge finite offsets: they are limited to an octave and not discarded, so
        // their chroma is not compared with the song in tune.
        bool likeInTune;
    };
    const Case cases[] = {
        { -5.0f, 0.0f, true },        { 0.0f, 0.0f, true },      { HUGE_VALF, 0.0f, true },
        { std::nanf (""), 0.0f, true }, { 440.0f, HUGE_VALF, true }, { 440.0f, std::nanf (""), true },
        { 440.0f, 1.0e10f, false },   { 440.0f, -1.0e10f, false },
    };
    for (const auto& c : cases)
    {
        const auto recognizer = computeFor (song, chordSettings(), {}, c.referenceHz, c.offset);
        EXPECT_TRUE (std::isfinite (recognizer->referenceFrequency) && recognizer->referenceFrequency > 0.0);
        // 12 semitones is the limit in either direction. It holds for the infinite offsets and for
        // those that are not a number as well.
        EXPECT_LE (std::abs (recognizer->tuningOffset), 12.0f);
        for (size_t b = 0; b < 5; ++b)
        {
            const auto& values = recognizer->frameChroma[b]->values;
            ASSERT_EQ (values.rows, inTune->frameChroma[b]->values.rows);
            EXPECT_TRUE (std::all_of (values.data.begin(), values.data.end(), [] (float v) { return std::isfinite (v); }));
            // Compared exactly, because a discarded tuning must lead to the very same computation
            // as 440 Hz and offset 0.
            if (c.likeInTune)
                EXPECT_EQ (values.data, inTune->frameChroma[b]->values.data) << c.referenceHz << " Hz, " << c.offset;
        }
    }
}

TEST (ChordRecognizerFeatures, BeatSynchronisationMergesTheFramesOfEachBeat)
{
    const auto song = lyrevale::test::renderChord ({ 43, 47, 50 }, lyrevale::test::ChordVoice::sine, 2.2);
    auto params = chordSettings();
    params.beatsync = true;
    const auto recognizer = computeFor (song, params, { 0.5, 1.0, 1.5 });

    // 2.2 seconds are 24255 samples, and 24255 / 1024 = 23.7 gives 23 frames.
    ASSERT_EQ (recognizer->frameChroma[0]->values.rows, 23);
    EXPECT_EQ (recognizer->beatTimes, (std::vector<double> { 0.0, 0.5, 1.0, 1.5 }));
    for (size_t b = 0; b < 5; ++b)
    {
        const auto& beats = *recognizer->beatChroma[b];
        const auto& frames = recognizer->frameChroma[b]->values;
        ASSERT_EQ (beats.values.rows, 4);
        EXPECT_EQ (beats.framePeriod, 0.0f);
        EXPECT_EQ (beats.frameTimes, recognizer->beatTimes);

        // The last beat runs from frame 16 to the end of the chroma.
        std::vector<float> expected (12, 0.0f);
        // The beat at 1.5 seconds starts at frame 1.5 * 10.7666 = 16.1, hence 16. Seven frames, 16
        // to 22, are averaged.
        for (int r = 16; r < 23; ++r)
            for (int c = 0; c < 12; ++c)
                expected[(size_t) c] += frames.at (r, c) / 7.0f;
        // The averaged row is scaled to a Euclidean length of 1, so beats of different lengths and
        // loudness can be compared.
        const auto length = std::sqrt (std::inner_product (expected.begin(), expected.end(), expected.begin(), 0.0f));
        for (int c = 0; c < 12; ++c)
            EXPECT_NEAR (beats.values.at (3, c), expected[(size_t) c] / length, 1e-5f);
    }

    // Below the doubling tempo every beat gets a midpoint.
    params.beatsyncDoubleBpmIfLessThan = 130;
    const auto doubled = computeFor (song, params, { 0.5, 1.0, 1.5 });
    // The last beat has no successor, so its midpoint is taken towards the end of the song: (1.5 +
    // 2.2) / 2 = 1.85. The beat added at 0 gets a midpoint too.
    EXPECT_EQ (doubled->beatTimes, (std::vector<double> { 0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.85 }));
    EXPECT_EQ (doubled->beatChroma[2]->values.rows, 8);
}

TEST (ChordRecognizerFeatures, ProgressCheckpointsAndStops)
{
    const auto song = lyrevale::test::renderChord ({ 48, 52, 55 }, lyrevale::test::ChordVoice::sine, 2.2);
    const auto beats = std::make_shared<std::vector<double>> (std::vector<double> { 0.5, 1.0, 1.5 });

    struct Case
    {
        bool beatsync;
        int stopAt;
        std::vector<int> reported;
        bool result;
    };
    // A stopAt of -1 matches no reported percentage, so these runs finish. With beatsync the
    // merging of the bands repeats 30 and 40, and a stop at 30 takes effect at the first of them.
    const Case cases[] = {
        { false, -1, { 5, 10, 20, 30, 40 }, true },
        { true, -1, { 5, 10, 20, 30, 30, 30, 30, 30, 40, 40 }, true },
        { false, 5, { 5 }, false },
        { false, 20, { 5, 10, 20 }, false },
        { true, 30, { 5, 10, 20, 30 }, false },
        { true, 40, { 5, 10, 20, 30, 30, 30, 30, 30, 40, 40 }, false }, // asked after the last band and again
    };
    for (const auto& c : cases)
    {
        auto params = chordSettings();
        params.beatsync = c.beatsync;
        ChordRecognizer recognizer (params, 440.0, 0.0f);
        std::vector<int> reported;
        const bool result = recognizer.computeFeatures (song, 11025, "song", beats, 440.0f, 0.0f,
                                                        [&] (int percent)
                                                        {
                                                            reported.push_back (percent);
                                                            // At 40 this returns true twice. The first request
                                                            // does not cut the sequence short, yet the result is
                                                            // still false.
                                                            return percent == c.stopAt;
                                                        });
        EXPECT_EQ (result, c.result);
        EXPECT_EQ (reported, c.reported) << "stop at " << c.stopAt;
        EXPECT_EQ (recognizer.spectrogram != nullptr, c.stopAt != 5);
        // The condition groups as (5 or 20) ? 0 : 23. The chroma is filled between the checkpoints
        // 20 and 30, so a stop at 30 already leaves all the frames. The chroma objects exist from
        // construction on, which makes the access valid after an early stop.
        EXPECT_EQ (recognizer.frameChroma[0]->values.rows, c.stopAt == 5 || c.stopAt == 20 ? 0 : 23);
    }
}

TEST (ChordRecognizerFeatures, FeatureFilesOnlyWhenAsked)
{
    const auto song = lyrevale::test::renderChord ({ 48, 52, 55 }, lyrevale::test::ChordVoice::sine, 2.2);
    const lyrevale::test::TemporaryFolder folder;
    auto params = chordSettings (2);
    params.beatsync = true;
    // The folder is set for both runs, so writeFeatures alone decides whether anything is written.
    params.featureOutputDirectory = folder.getFile().getFullPathName().toStdString();

    const auto quiet = computeFor (song, params, { 1.0 });
    // The semitone spectrum is kept only for writing and stays null otherwise.
    EXPECT_FALSE (quiet->pitchSpectrum);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 0);

    params.writeFeatures = true;
    params.verbose = true;
    // Has to start before computeFor, which prints while it computes.
    lyrevale::test::StandardStreamCapture capture;
    const auto written = computeFor (song, params, { 1.0 });
    EXPECT_NE (capture.getOutput().find ("Tuning Estimate  : 440\n"), std::string::npos) << capture.getOutput();
    EXPECT_NE (capture.getOutput().find ("chroma : 23 x 12\n"), std::string::npos);

    ASSERT_TRUE (written->pitchSpectrum);
    EXPECT_EQ (written->pitchSpectrum->rows, 23);
    // The semitones from 24 to 108 with both ends included, 108 - 24 + 1 = 85, one more than the
    // band weights cover.
    EXPECT_EQ (written->pitchSpectrum->cols, 85);

    // The spectra are written once for each song, the chroma and beat chroma once for each of the
    // two bands with the band's index in the name.
    for (const auto* name :
         { "song.spec", "song.pspec", "song_0.chroma", "song_1.chroma", "song_0.beatchroma", "song_1.beatchroma" })
        EXPECT_TRUE ((folder / name).existsAsFile()) << name;

    Block2d<float> chroma;
    float period = 0.0f;
    ASSERT_TRUE (ReadChroma ((folder / "song_1.chroma").getFullPathName().toStdString(), chroma, period));
    // Compared exactly: the floats must come back from the file without rounding.
    EXPECT_EQ (chroma.data, written->frameChroma[1]->values.data);
    EXPECT_FLOAT_EQ (period, 1024.0f / 11025.0f);

    std::vector<double> rowTimes;
    ASSERT_TRUE (ReadBeatSyncChroma ((folder / "song_0.beatchroma").getFullPathName().toStdString(), chroma, rowTimes));
    // The single beat at 1.0 and the one added at 0, as the beat file stores a time for each row
    // instead of a period.
    EXPECT_EQ (rowTimes, (std::vector<double> { 0.0, 1.0 }));
    EXPECT_EQ (chroma.data, written->beatChroma[0]->values.data);
}
