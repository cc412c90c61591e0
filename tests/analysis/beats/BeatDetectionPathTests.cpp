// Audio to beats: log-frequency spectrogram, the embedded beat network and the DBN tracker.
#include "analysis/beats/BeatActivationModel.h"
#include "document/AnalysisSignalBuilder.h"
#include "support/RhythmSignals.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <ModelData.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <utility>

namespace
{
std::vector<float> toFloat (const std::vector<double>& samples)
{
    // Iterators do not convert to float, so the braces pick the range constructor, which narrows
    // each sample.
    return { samples.begin(), samples.end() };
}

// Each gap uses the tempo of the last section that has started by the current click, so the
// sections must be non-empty and sorted by start time. A change takes effect at the first click on
// or after it: with 96 BPM and then 132 BPM from 15 s, the click at 14.875 s is still followed by
// one at 15.5 s, and the next comes 60 / 132, about 0.455 s, later.
std::vector<double> clickTimes (double firstSeconds, const std::vector<std::pair<double, double>>& sections,
                                double endSeconds)
{
    std::vector<double> times;
    for (double t = firstSeconds; t < endSeconds;)
    {
        times.push_back (t);
        double bpm = sections.front().second;
        for (const auto& [from, sectionBpm] : sections)
            if (t >= from)
                bpm = sectionBpm;
        t += 60.0 / bpm;
    }
    return times;
}

BeatActivationModel& getLoadedModel()
{
    // One model is shared by the cases that only need beats, so their results must not depend on
    // what ran before. Cases about loading, failures or concurrency build their own.
    static BeatActivationModel model;
    model.loadEmbeddedModel();
    return model;
}
} // namespace

TEST (BeatDetectionPath, ClickTracksGiveBeatsOnTheClicks)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        std::vector<std::pair<double, double>> sections;
    };
    const Case cases[] = {
        { "120 BPM", 11025.0, { { 0.0, 120.0 } } },
        { "120 BPM at 22050 Hz", 22050.0, { { 0.0, 120.0 } } },
        { "120 BPM at 44100 Hz", 44100.0, { { 0.0, 120.0 } } },
        { "96 then 132 BPM", 11025.0, { { 0.0, 96.0 }, { 15.0, 132.0 } } },
        { "150 then 110 BPM", 11025.0, { { 0.0, 150.0 }, { 15.0, 110.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double seconds = 30.0;
        // The clicks stay half a second away from both ends. At 120 BPM they run from 0.5 to 29.0
        // s, which makes 58.
        const auto clicks = clickTimes (0.5, c.sections, seconds - 0.5);
        const auto audio = toFloat (lyrevale::test::makeClicks (clicks, c.sampleRate, seconds));

        const auto beats = getLoadedModel().computeBeats (audio, c.sampleRate);
        ASSERT_NE (beats, nullptr);
        // Fatal, because the loop below indexes both lists with the same counter.
        ASSERT_EQ (beats->size(), clicks.size());
        for (size_t i = 0; i < clicks.size(); ++i)
        {
            // One hop lasts 128 / 11025, about 11.6 ms, at each of the three rates. The raw beat
            // may therefore be 20 ms off, while the corrected one must be within 10 ms. That is
            // less than a hop, so a network without the lead would fail the second check.
            EXPECT_NEAR ((*beats)[i], clicks[i], 0.020) << "click " << i;
            // The network leads by one hop, which the beat detection job adds back.
            EXPECT_NEAR ((*beats)[i] + 128.0 / 11025.0, clicks[i], 0.010) << "click " << i;
        }
    }
}

TEST (BeatDetectionPath, SilenceAndAudioShorterThanOneHopGiveNoBeats)
{
    struct Case
    {
        const char* name;
        size_t numSamples;
    };
    // The sizes 127 and 128 lie on either side of one full hop, and 110250 samples are ten seconds
    // at 11025 Hz. Too little audio is not a failure, so the list must exist and be empty.
    for (const auto& c : { Case { "no samples", 0 }, Case { "shorter than one hop", 127 },
                           Case { "exactly one hop", 128 }, Case { "ten seconds of silence", 110250 } })
    {
        const std::vector<float> audio (c.numSamples, 0.0f);
        const auto beats = getLoadedModel().computeBeats (audio, 11025.0);
        ASSERT_NE (beats, nullptr) << c.name;
        EXPECT_TRUE (beats->empty()) << c.name;
    }
}

// The song path scales the analysis signal to its peak, so faint noise reaches the network as loud
// noise: the network itself must find no beat in it.
TEST (BeatDetectionPath, FaintNoiseSteadyTonesAndSilenceGiveNoBeats)
{
    struct Case
    {
        const char* name;
        std::vector<double> samples;
    };
    const double rate = 11025.0, seconds = 20.0;
    const auto size = (size_t) (rate * seconds);
    // -86 dBFS is an amplitude of about 0.00005, which the normalising below brings up to the
    // level of loud noise.
    auto faintNoise = lyrevale::test::makeNoise (size, 3u, std::pow (10.0, -86.0 / 20.0));
    auto chord = lyrevale::test::makeTone ({ { 220.0, 0.3 }, { 277.18, 0.3 }, { 329.63, 0.3 } }, rate, seconds);
    const Case cases[] = {
        { "silence", std::vector<double> (size, 0.0) },
        { "noise at -86 dBFS", faintNoise },
        { "noise at -20 dBFS", lyrevale::test::makeNoise (size, 4u, 0.1) },
        { "steady 440 Hz tone", lyrevale::test::makeSine (440.0, rate, seconds, 0.5) },
        { "steady 110 Hz tone", lyrevale::test::makeSine (110.0, rate, seconds, 0.5) },
        { "steady chord", chord },
    };

    // Each case is copied because normalise() changes the samples in place. The silent case also
    // takes this path, with a peak of 0.
    for (auto c : cases)
    {
        AnalysisSignalBuilder::normalise (c.samples);
        const auto beats = getLoadedModel().computeBeats (toFloat (c.samples), rate);
        ASSERT_NE (beats, nullptr) << c.name;
        EXPECT_TRUE (beats->empty()) << c.name << ": " << beats->size() << " beats";
    }
}

TEST (BeatDetectionPath, MusicBetweenSilencesGetsBeatsOnlyWhereItPlays)
{
    auto drums = lyrevale::test::makeDrumLoop (100.0, 12, 11025.0, 6.0);
    // Appends 66150 zero samples, six seconds of silence after the last drum sound.
    drums.samples.resize (drums.samples.size() + (size_t) (6.0 * 11025.0), 0.0);
    AnalysisSignalBuilder::normalise (drums.samples);

    const auto beats = getLoadedModel().computeBeats (toFloat (drums.samples), 11025.0);
    ASSERT_NE (beats, nullptr);
    ASSERT_FALSE (beats->empty());
    // A tenth of a second of slack at each end allows for the network's lead but not for beats
    // well inside the silence.
    EXPECT_GT (beats->front(), drums.beats.front() - 0.1);
    EXPECT_LT (beats->back(), drums.beats.back() + 0.1);
    // Up to two beats may be missed. The 2 is added on the left because subtracting it from an
    // unsigned size could wrap around.
    EXPECT_GE (beats->size() + 2, drums.beats.size());
}

TEST (BeatDetectionPath, ComputingBeforeLoadingIsRefusedWithAMessage)
{
    BeatActivationModel model;
    const auto audio = toFloat (lyrevale::test::makeClickTrack (120.0, 11025.0, 5.0));

    // The capture surrounds just the one call, so the comparison covers its whole error output. A
    // refusal gives a null list, unlike silence, which gives an empty one.
    testing::internal::CaptureStderr();
    const auto beats = model.computeBeats (audio, 11025.0);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "ERROR: Must call LoadModel() first!\n");
    EXPECT_EQ (beats, nullptr);
    EXPECT_FALSE (model.isLoaded());
}

TEST (BeatDetectionPath, AReloadAfterAComputationKeepsTheFrameRate)
{
    BeatActivationModel model;
    model.loadEmbeddedModel();
    const auto audio = toFloat (lyrevale::test::makeClickTrack (120.0, 11025.0, 5.0));
    const auto before = model.computeBeats (audio, 11025.0);
    ASSERT_NE (before, nullptr);

    ASSERT_TRUE (model.loadModelFromMemory (ModelData::beat_activation_onnx, ModelData::beat_activation_onnxSize));
    // The rate is held by both the model and its tracker, and the two must still agree after the
    // reload.
    EXPECT_DOUBLE_EQ (model.getFramesPerSecond(), 86.1328125);
    EXPECT_DOUBLE_EQ (model.getTracker()->getFramesPerSecond(), 86.1328125);

    const auto after = model.computeBeats (audio, 11025.0);
    ASSERT_NE (after, nullptr);
    // Compares the lists behind the pointers without a tolerance: the same audio has to give
    // identical times after the reload.
    EXPECT_EQ (*after, *before);
}

TEST (BeatDetectionPath, DetectionReportsFailuresInsteadOfThrowing)
{
    const auto audio = toFloat (lyrevale::test::makeClickTrack (120.0, 11025.0, 5.0));

    // A network with another interface: the runtime refuses the run.
    juce::MemoryBlock addOne;
    ASSERT_TRUE (lyrevale::test::getGeneratedDataDir().getChildFile ("add_one.onnx").loadFileAsData (addOne));
    BeatActivationModel wrongModel;
    // Loading this network is expected to work, since a model is not tied to its interface until
    // it runs. The failure then has to come back as a result with a message and null beats, not as
    // an exception.
    wrongModel.LoadModel (addOne.getData(), (int) addOne.getSize());
    const auto failed = wrongModel.detectBeats (audio, 11025.0);
    EXPECT_TRUE (failed.result.failed());
    EXPECT_TRUE (failed.result.getErrorMessage().startsWith ("Beat detection failed: "))
        << failed.result.getErrorMessage();
    EXPECT_EQ (failed.beats, nullptr);

    // Nothing loads this model explicitly, so the success further down shows that detectBeats()
    // sees to it itself, and that a refused sample rate does not spoil later detections.
    BeatActivationModel model;
    const auto wrongRate = model.detectBeats (audio, 48000.0);
    EXPECT_EQ (wrongRate.result.getErrorMessage(),
               "Beat detection needs audio at 11025, 22050 or 44100 Hz, not 48000 Hz.");

    const auto detected = model.detectBeats (audio, 11025.0);
    EXPECT_TRUE (detected.result.wasOk());
    ASSERT_NE (detected.beats, nullptr);
    EXPECT_EQ (detected.beats->size(), 9u);
}

TEST (BeatDetectionPath, DetectionsOnOneNetworkTakeTurnsAndAWaitingOneCanBeStopped)
{
    BeatActivationModel model;
    const auto audio = toFloat (lyrevale::test::makeClickTrack (120.0, 11025.0, 5.0));

    // The first detection stops inside its run (at its first stop query) until released.
    juce::WaitableEvent firstInside, releaseFirst;
    std::shared_ptr<std::vector<double>> firstBeats;
    auto first = std::async (std::launch::async,
                             [&]
                             {
                                 // exchange() returns the old value, so only the first query
                                 // signals and blocks. Later ones must pass straight through: the
                                 // event resets after a released wait, and a second wait would
                                 // last the full 20 seconds.
                                 bool asked = false;
                                 return model.detectBeats (audio, 11025.0,
                                                           [&]
                                                           {
                                                               if (!std::exchange (asked, true))
                                                               {
                                                                   firstInside.signal();
                                                                   releaseFirst.wait (20000);
                                                               }
                                                               return false;
                                                           });
                             });
    ASSERT_TRUE (firstInside.wait (20000));

    // A second detection waits for the first, asking its own stop query meanwhile; stopped, it
    // leaves without beats while the first still holds the network.
    std::atomic<int> secondQueries { 0 };
    // Atomic because the test thread and the second detection's thread both use these. They are
    // declared before the future, whose destructor waits for its task, so they outlive the lambda
    // that refers to them.
    std::atomic<bool> stopSecond { false };
    auto second = std::async (std::launch::async,
                              [&]
                              {
                                  return model.detectBeats (audio, 11025.0,
                                                            [&]
                                                            {
                                                                ++secondQueries;
                                                                return stopSecond.load();
                                                            });
                              });

    // Three queries show that the waiting detection keeps polling, rather than asking once and
    // then blocking.
    while (secondQueries.load() < 3)
        juce::Thread::sleep (5);

    // However long it is given, it cannot get the network while the first holds it.
    EXPECT_EQ (second.wait_for (std::chrono::milliseconds (500)), std::future_status::timeout);
    stopSecond = true;
    const auto stopped = second.get();
    // Being stopped is no error: the result is ok and the list is empty, not null.
    EXPECT_TRUE (stopped.result.wasOk());
    ASSERT_NE (stopped.beats, nullptr);
    EXPECT_TRUE (stopped.beats->empty());
    // A wait of zero only polls. The first detection is still running, so the second cannot have
    // left because the network became free.
    EXPECT_EQ (first.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout);

    releaseFirst.signal();
    // The interrupted wait must not have disturbed the first detection, which still finds all its
    // beats.
    const auto finished = first.get();
    EXPECT_TRUE (finished.result.wasOk());
    ASSERT_NE (finished.beats, nullptr);
    EXPECT_EQ (finished.beats->size(), 9u);

    // A stop between the steps ends a detection with an empty list.
    const auto stoppedAtOnce = model.detectBeats (audio, 11025.0, [] { return true; });
    ASSERT_NE (stoppedAtOnce.beats, nullptr);
    EXPECT_TRUE (stoppedAtOnce.beats->empty());
}
