/*
 * Drives the audio model through real loads of generated files and checks what it announces and
 * what it holds afterwards. The fixture listens to the model and appends each callback to one
 * list; a test starts a load, pumps messages until a finishing entry appears, then compares the
 * list with the model's sources, displays and analysis signal. Because the wait looks through the
 * whole list, a test that loads again has to clear it first. Expected sizes follow from the
 * working rate of 44100 Hz.
 */
#include "audio/AudioEngine.h"
#include "document/AnalysisSignalBuilder.h"
#include "document/AnalysisSignalFollower.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "jobs/ProgressMonitorTask.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using Status = AudioLoadStatus;

namespace
{
// An upper limit for one load, not a delay: the wait ends as soon as the finishing callback has
// been recorded.
constexpr int waitMs = 60000;

/** What the model announced, one entry per callback. */
struct Announcement
{
    // The kind tells which callback made the entry; fields that this callback does not supply keep
    // their defaults, so they say nothing about the model.
    juce::String kind; // "file", "source", "mixer", "samples", "finished"
    std::shared_ptr<juce::PositionableAudioSource> source;
    double length = 0.0;
    bool isStemMixer = false;
    Status status = Status::NoAudio;
    int first = 0, end = 0;
    juce::String name;
};

// Connects a model to a real engine, job pool and thumbnail model, and records its callbacks. The
// list has no lock, so callbacks must arrive on the thread that pumps the messages and reads the
// list.
class AudioDataModelTest : public ::testing::Test, public AudioDataModel::Listener
{
protected:
    AudioDataModelTest()
    {
        // The context gets its engine and pool, and the store both models, before connectModels
        // runs; afterwards the model's thumbnailModel points at the thumbnails member.
        context.audioEngine = &engine;
        context.jobPool = &pool;
        context.store.add (thumbnails);
        context.store.add (model);
        model.connectModels();
        model.addListener (this);
    }

    // Runs before the members are destroyed, so the model is still alive here and cannot call a
    // fixture that is half gone.
    ~AudioDataModelTest() override { model.removeListener (this); }

    void primaryAudioFileChanged (const juce::String& name) override
    {
        announced.push_back ({ "file", {}, 0.0, false, Status::NoAudio, 0, 0, name });
    }

    void onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double length,
                                      bool isStemMixer, Status status) override
    {
        announced.push_back ({ "source", source, length, isStemMixer, status });
    }

    void onStemMixerChanged (std::shared_ptr<MultiMixer> mixer, double length) override
    {
        announced.push_back ({ "mixer", mixer, length });
    }

    void onAudioSamplesAdded (std::shared_ptr<juce::PositionableAudioSource> source, int first, int end) override
    {
        announced.push_back ({ "samples", source, 0.0, false, Status::NoAudio, first, end });
    }

    void onAudioFileFinishedLoading (Status status, std::shared_ptr<juce::PositionableAudioSource> source,
                                     double length) override
    {
        announced.push_back ({ "finished", source, length, false, status });
    }

    // Returns at once if an earlier load left a finishing entry in the list, and false if none
    // arrives within the limit. Pumping is what lets the loader's reports reach the listener.
    bool waitForFinished()
    {
        return lyrevale::test::pumpMessagesUntil (
            [this]
            { return std::any_of (announced.begin(), announced.end(), [] (auto& a) { return a.kind == "finished"; }); },
            waitMs);
    }

    // Folds a run of neighbouring sample reports into one entry. Their number depends on how the
    // loader cuts the song into blocks, whereas the order of the other callbacks is fixed and can
    // be compared exactly.
    juce::StringArray kinds() const
    {
        juce::StringArray result;
        for (const auto& a : announced)
            if (result.isEmpty() || a.kind != "samples" || result[result.size() - 1] != "samples")
                result.add (a.kind);
        return result;
    }

    // Channels carry sines at multiples of 441 Hz, the first at 441 and the fifth at 2205, so a
    // test can tell which one it hears. An amplitude of 0 gives a silent file. A failed write is
    // recorded, but the file is returned all the same.
    juce::File writeSong (const juce::String& name, int channels, double rate, int length, float amplitude = 0.5f)
    {
        const auto file = folder / name;
        const auto result = lyrevale::test::writeAudioFile (
            file, lyrevale::test::makeChannelSines (channels, rate, length, 441.0, amplitude), rate);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return file;
    }

    // Members are destroyed in reverse order: the recorded sources go first, then the folder and
    // the models, while pool, engine and context outlive the models that use them. Keep this order
    // when adding members.
    lyrevale::test::TestAppContext context;
    AudioEngine engine;
    ProgressMonitoredThreadPool pool;
    AudioThumbnailDataModel thumbnails;
    AudioDataModel model;
    lyrevale::test::TemporaryFolder folder;
    std::vector<Announcement> announced;
};
} // namespace

TEST_F (AudioDataModelTest, WorksAtTheWorkingRateFromTheStart)
{
    EXPECT_EQ (model.sampleRate.get(), 44100.0);

    // A ValueTree is a handle to shared data, so the rate that the model writes while it is
    // constructed shows up in this variable too, replacing the stored 48000.
    juce::ValueTree stale (IDs::AudioData);
    stale.setProperty (IDs::sampleRate, 48000.0, nullptr);
    AudioDataModel restored (stale);
    EXPECT_EQ ((double) stale[IDs::sampleRate], 44100.0);

    model.connectModels(); // a second time does nothing
    EXPECT_EQ (model.thumbnailModel, &thumbnails);
}

TEST_F (AudioDataModelTest, AnEmptyNameLoadsNothing)
{
    // No task is created, so there is nothing to wait for: the single announcement has been made
    // by the time the call returns.
    EXPECT_EQ (model.LoadPrimaryAudio ({}, true), nullptr);

    ASSERT_EQ (announced.size(), 1u);
    EXPECT_EQ (announced[0].kind, "source");
    EXPECT_EQ (announced[0].source, nullptr);
    EXPECT_EQ (announced[0].status, Status::NoAudio);
    EXPECT_EQ (model.getAudioLength(), 0.0);
    EXPECT_EQ (model.memorySource, nullptr);
}

TEST_F (AudioDataModelTest, AStereoFileAnnouncesItsSourceItsSamplesAndItsEnd)
{
    const auto file = writeSong ("stereo.wav", 2, 44100.0, 441000);
    ASSERT_NE (model.LoadPrimaryAudio (file.getFullPathName(), true), nullptr);
    ASSERT_TRUE (waitForFinished());

    // The first source entry is the reset to no audio, the second the new source, announced while
    // its samples are still loading.
    EXPECT_EQ (kinds(), juce::StringArray ({ "source", "file", "source", "samples", "finished" }));
    EXPECT_EQ (announced[0].status, Status::NoAudio);
    EXPECT_EQ (announced[1].name, file.getFullPathName());

    const auto& created = announced[2];
    EXPECT_EQ (created.source, std::static_pointer_cast<juce::PositionableAudioSource> (model.memorySource));
    EXPECT_DOUBLE_EQ (created.length, 10.0); // the full length, before the samples arrived
    EXPECT_FALSE (created.isStemMixer);
    EXPECT_EQ (created.status, Status::Started);

    // The waveform follows the loader block by block, without gaps.
    int expectedFirst = 0;
    // Each report has to start where the one before ended, so a gap, an overlap or a swapped pair
    // fails here, and the last end must be the song's length.
    for (const auto& a : announced)
        if (a.kind == "samples")
        {
            EXPECT_EQ (a.first, expectedFirst);
            expectedFirst = a.end;
        }
    EXPECT_EQ (expectedFirst, 441000);

    const auto& finished = announced.back();
    EXPECT_EQ (finished.status, Status::Finished);
    EXPECT_EQ (finished.source, created.source);
    EXPECT_DOUBLE_EQ (finished.length, 10.0);

    // Displays: the main one per channel, the overview mixed, about 2000 points.
    ASSERT_NE (model.mainDisplay, nullptr);
    EXPECT_EQ (model.mainDisplay->getData()->getNumChannels(), 2);
    EXPECT_EQ (model.mainDisplay->getData()->getNumPointsPerChannel(), 431);
    EXPECT_EQ (model.mainDisplay->getSource(), model.memorySource.get());
    // 441000 samples over 2000 points are 220.5 each, rounded up to 221; 441000 / 221 is 1995.5,
    // so the last, partly filled point makes 1996.
    EXPECT_EQ (model.overviewDisplay->getData()->getSamplesPerPoint(), 221);
    EXPECT_EQ (model.overviewDisplay->getData()->getNumPointsPerChannel(), 1996);
    EXPECT_EQ (model.overviewDisplay->getData()->getSamplesAdded(), 441000);
    EXPECT_EQ (thumbnails.getLargeThumbnail(), model.mainDisplay);
    EXPECT_EQ (thumbnails.getSmallThumbnail(), model.overviewDisplay);
    EXPECT_EQ (thumbnails.getStemsThumbnail(), nullptr);

    // The analysis signal: a quarter of the samples plus four, peak 0.99, the unreached end still 0.
    const auto signal = model.getAnalysisSignal (true);
    ASSERT_NE (signal, nullptr);
    ASSERT_EQ (signal->size(), 110254u);
    const auto [low, high] = std::minmax_element (signal->begin(), signal->end());
    EXPECT_NEAR (std::max (-*low, *high), 0.99, 1.0e-12);
    EXPECT_EQ (signal->back(), 0.0);
    // Equal pointers, not just equal values: the second request hands back the signal that the
    // first one produced.
    EXPECT_EQ (model.getAnalysisSignal (true), signal); // computed once per load
}

TEST_F (AudioDataModelTest, AFileWithSixChannelsBecomesSixTracks)
{
    const auto file = writeSong ("surround.wav", 6, 44100.0, 100000);
    model.LoadPrimaryAudio (file.getFullPathName(), true);
    ASSERT_TRUE (waitForFinished());

    ASSERT_GE (announced.size(), 2u);
    // The mixer is announced just before the finishing callback, which itself carries no source
    // for such a file. A listener that wants the mixer has to take it from this entry.
    const auto& split = announced[announced.size() - 2];
    EXPECT_EQ (split.kind, "source");
    EXPECT_TRUE (split.isStemMixer);
    EXPECT_EQ (split.status, Status::Finished);
    EXPECT_NEAR (split.length, 100000.0 / 44100.0, 1.0e-9);

    const auto& finished = announced.back();
    EXPECT_EQ (finished.status, Status::Finished);
    EXPECT_EQ (finished.source, nullptr);
    EXPECT_NEAR (finished.length, 100000.0 / 44100.0, 1.0e-9);

    ASSERT_NE (model.stemMixer, nullptr);
    EXPECT_EQ (model.memorySource, nullptr);
    EXPECT_EQ (model.stemMixer->getNumTracks(), 6);
    // The parentheses matter: this is a vector of six ones, one channel per track, whereas braces
    // would make a vector of the two values 6 and 1.
    EXPECT_EQ (model.stemMixer->getChannelsPerTrack(), std::vector<int> (6, 1));

    // The per-channel display becomes the stems display; there is no main display any more.
    EXPECT_EQ (model.mainDisplay, nullptr);
    ASSERT_NE (model.stemsDisplay, nullptr);
    EXPECT_EQ (model.stemsDisplay->getData()->getNumChannels(), 6);
    EXPECT_EQ (model.stemsDisplay->getSource(), model.stemMixer.get());
    EXPECT_EQ (thumbnails.getStemsThumbnail(), model.stemsDisplay);
    EXPECT_EQ (thumbnails.getLargeThumbnail(), nullptr);

    // Track 4 plays channel 4 of the file: 441 × 5 Hz.
    juce::AudioBuffer<float> block (2, 44100);
    auto track = model.stemMixer->getTrackSource (4);
    track->setNextReadPosition (0);
    track->getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    // A sine crosses zero twice per cycle, so one second at 2205 Hz gives 4410 sign changes. The
    // margin of 4 allows for the block's edges; a neighbouring track would be off by 882.
    int crossings = 0;
    for (int i = 1; i < 44100; ++i)
        crossings += (block.getSample (0, i - 1) < 0.0f) != (block.getSample (0, i) < 0.0f);
    EXPECT_NEAR (crossings, 2 * 441 * 5, 4);
}

TEST_F (AudioDataModelTest, AFileAtAnotherRateLoadsAtTheWorkingRate)
{
    const auto file = writeSong ("rate48.wav", 2, 48000.0, 96000);
    model.LoadPrimaryAudio (file.getFullPathName(), true);
    ASSERT_TRUE (waitForFinished());

    EXPECT_EQ (announced.back().status, Status::Finished);
    EXPECT_NEAR (model.getAudioLength(), 2.0, 1.0e-9);
    ASSERT_NE (model.memorySource, nullptr);
    EXPECT_EQ (model.memorySource->getSampleRate(), 44100.0);
    // 96000 samples at 48000 Hz last 2 seconds, which is 88200 at the working rate; the analysis
    // signal then has 88200 / 4 + 4 = 22054 values.
    EXPECT_EQ (model.memorySource->getTotalLength(), 88200);
    EXPECT_EQ (model.getAnalysisSignal (true)->size(), 22054u);
}

TEST_F (AudioDataModelTest, ANewerLoadMakesTheOlderOnesReportsCountForNothing)
{
    const auto first = writeSong ("first.wav", 2, 44100.0, 400000);
    const auto second = writeSong ("second.wav", 1, 44100.0, 50000);

    // Both loads start before any message is pumped, so the second one is already current when
    // reports of the first could be delivered.
    model.LoadPrimaryAudio (first.getFullPathName(), true);
    model.LoadPrimaryAudio (second.getFullPathName(), true);
    ASSERT_TRUE (waitForFinished());
    // A callback that must not come cannot be waited for, so the test gives late reports a fixed
    // time to show up.
    lyrevale::test::pumpMessages (300); // whatever the first load still reports

    int finishedCount = 0;
    for (const auto& a : announced)
    {
        if (a.kind == "finished")
            ++finishedCount;
        if (a.kind == "samples")
        {
            // The second song has only 50000 samples, so a report that ends beyond them can only
            // belong to the first, which has 400000.
            EXPECT_LE (a.end, 50000) << "a sample report of the first load got through";
        }
    }
    EXPECT_EQ (finishedCount, 1);
    EXPECT_EQ (model.getAudioFilename(), second.getFullPathName());
    EXPECT_EQ (model.memorySource->getTotalLength(), 50000);

    // invalidatePendingLoads does the same without touching the audio.
    announced.clear();
    // The load is declared outdated before messages are pumped, so its end must not be announced
    // even though no newer load took its place.
    model.LoadPrimaryAudio (first.getFullPathName(), true);
    model.invalidatePendingLoads();
    lyrevale::test::pumpMessages (500);
    for (const auto& a : announced)
        EXPECT_NE (a.kind, "finished");
}

TEST_F (AudioDataModelTest, ACancelledOrFailedLoadResetsTheModel)
{
    lyrevale::test::LogCapture log;
    // About 45 seconds of audio, so that the abort request arrives while the load still has work
    // to do.
    const auto file = writeSong ("long.wav", 2, 44100.0, 2000000);

    auto task = model.LoadPrimaryAudio (file.getFullPathName(), true);
    ASSERT_NE (task, nullptr);
    task->requestAbort();
    ASSERT_TRUE (waitForFinished());

    // Cancelling still ends in the finishing callback, with no source and a length of 0, so a
    // listener can rely on that one callback for an abandoned load as well.
    EXPECT_TRUE (log.contains ("File load CANCELED for '" + file.getFullPathName() + "'"));
    EXPECT_EQ (announced.back().status, Status::Cancelled);
    EXPECT_EQ (announced.back().source, nullptr);
    EXPECT_EQ (announced.back().length, 0.0);
    EXPECT_EQ (model.memorySource, nullptr);
    EXPECT_EQ (model.getAudioLength(), 0.0);
    EXPECT_EQ (thumbnails.getLargeThumbnail(), nullptr);

    // Without this the wait below would find the cancelled load's finishing entry and return
    // before the missing file has been reported.
    announced.clear();
    model.LoadPrimaryAudio ((folder / "missing.wav").getFullPathName(), true);
    ASSERT_TRUE (waitForFinished());
    EXPECT_EQ (announced.back().status, Status::FileNotFound);
    EXPECT_EQ (model.getAnalysisSignal (true), nullptr);
}

TEST_F (AudioDataModelTest, SilentAndEmptyAudioGiveFiniteData)
{
    const auto silent = writeSong ("silent.wav", 2, 44100.0, 44100, 0.0f);
    model.LoadPrimaryAudio (silent.getFullPathName(), true);
    ASSERT_TRUE (waitForFinished());

    // Silence has a peak of 0, so scaling it to a peak must not divide by that. The exact
    // comparison also fails for a value that is not a number. The size is 44100 / 4 + 4.
    const auto signal = model.getAnalysisSignal (true);
    ASSERT_EQ (signal->size(), 11029u);
    for (auto value : *signal)
        ASSERT_EQ (value, 0.0);

    announced.clear();
    juce::AudioBuffer<float> nothing (2, 0);
    const auto empty = folder / "empty.wav";
    ASSERT_TRUE (lyrevale::test::writeAudioFile (empty, nothing, 44100.0).wasOk());
    model.LoadPrimaryAudio (empty.getFullPathName(), true);
    ASSERT_TRUE (waitForFinished());

    EXPECT_EQ (announced.back().status, Status::Finished);
    EXPECT_EQ (model.getAudioLength(), 0.0);
    ASSERT_NE (model.overviewDisplay, nullptr);
    // With no samples, dividing the length among the points would give 0; the display keeps at
    // least 1 sample per point. The signal consists of just its four extra values.
    EXPECT_EQ (model.overviewDisplay->getData()->getSamplesPerPoint(), 1);
    EXPECT_EQ (model.getAnalysisSignal (true)->size(), 4u);
}

TEST_F (AudioDataModelTest, AVideoSoundtrackMustBeStereoAt44100)
{
    struct Case
    {
        int channels, length;
        double rate;
        const char* error;
    };
    // Each case breaks one rule and keeps the others, so the message shows which check refused it.
    for (const auto& c : { Case { 2, 1000, 48000.0, "The extracted video audio is not 44.1 kHz" },
                           Case { 1, 1000, 44100.0, "The extracted video audio is empty or is not stereo" },
                           Case { 2, 0, 44100.0, "The extracted video audio is empty or is not stereo" } })
    {
        auto audio = std::make_shared<juce::AudioBuffer<float>> (c.channels, c.length);
        const auto result = model.setExtractedVideoAudio ("audio_clip.flac", audio, c.rate);
        EXPECT_EQ (result.getErrorMessage(), c.error);
    }
    EXPECT_TRUE (announced.empty()); // a refused soundtrack leaves the model as it was
    EXPECT_EQ (model.setExtractedVideoAudio ("audio_clip.flac", nullptr, 44100.0).getErrorMessage(),
               "The extracted video audio is empty or is not stereo");
}

TEST_F (AudioDataModelTest, AVideoSoundtrackFillsItsWaveformInSlices)
{
    auto audio = std::make_shared<juce::AudioBuffer<float>> (lyrevale::test::makeChannelSines (2, 44100.0, 200000));
    // Taken before the call, because the buffer is emptied by it. Finding the same address in the
    // model's buffer afterwards proves that the sample memory changed hands without a copy.
    const auto* samples = audio->getReadPointer (0);

    // The rate is 0.005 Hz off and still accepted, so the check for 44.1 kHz allows a small
    // deviation instead of asking for equality.
    const auto result = model.setExtractedVideoAudio ("audio_clip.flac", audio, 44100.005);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (audio->getNumSamples(), 0); // moved, not copied
    ASSERT_NE (model.memorySource, nullptr);
    EXPECT_EQ (model.memorySource->getBuffer()->audio.getReadPointer (0), samples);

    ASSERT_TRUE (waitForFinished());
    std::vector<std::pair<int, int>> slices;
    for (const auto& a : announced)
        if (a.kind == "samples")
            slices.emplace_back (a.first, a.end);

    // Slices are 88200 samples, two seconds each, and the last one takes the remaining 23600.
    EXPECT_EQ (slices, (std::vector<std::pair<int, int>> { { 0, 88200 }, { 88200, 176400 }, { 176400, 200000 } }));
    EXPECT_EQ (announced.back().status, Status::Finished);
    EXPECT_EQ (model.getAudioFilename(), "audio_clip.flac");
}

TEST_F (AudioDataModelTest, StemsLoadIntoAMixerWithOneLanePerChannel)
{
    const auto vocals = writeSong ("vocals.wav", 2, 44100.0, 60000);
    // 65306 samples at 48000 Hz become 59999.9 at 44100, rounded to 60000, so the converted bass
    // is as long as the vocals.
    const auto bass = writeSong ("bass.wav", 1, 48000.0, 65306);

    ASSERT_NE (model.LoadStems ("My Song", { vocals, bass }, true, false), nullptr);
    ASSERT_TRUE (waitForFinished());

    EXPECT_EQ (kinds(), juce::StringArray ({ "source", "file", "source", "samples", "finished" }));
    const auto& created = announced[2];
    EXPECT_TRUE (created.isStemMixer);
    EXPECT_EQ (created.status, Status::Started);
    EXPECT_EQ (announced.back().status, Status::Finished);
    // Here the finishing callback carries the mixer, unlike the load of a single file with six
    // channels, where its source is null.
    EXPECT_EQ (announced.back().source, std::static_pointer_cast<juce::PositionableAudioSource> (model.stemMixer));

    ASSERT_NE (model.stemMixer, nullptr);
    EXPECT_EQ (model.stemMixer->getNumTracks(), 2);
    EXPECT_EQ (model.stemMixer->getTrackName (0), "vocals");
    EXPECT_EQ (model.stemMixer->getTrackName (1), "bass");
    // Two vocal channels and one bass channel make three lanes, although the mixer has only two
    // tracks.
    EXPECT_EQ (model.stemsDisplay->getData()->getNumChannels(), 3);
    EXPECT_EQ (model.stemsDisplay->getData()->getSamplesAdded(), 60000);
    EXPECT_EQ (thumbnails.getStemsThumbnail(), model.stemsDisplay);
    EXPECT_EQ (thumbnails.getSmallThumbnail(), model.overviewDisplay);
    EXPECT_EQ (thumbnails.getLargeThumbnail(), nullptr);
}

TEST_F (AudioDataModelTest, WaveformAndAnalysisPassesNeverMoveThePlayingMixer)
{
    const auto vocals = writeSong ("vocals.wav", 2, 44100.0, 60000);
    const auto drums = writeSong ("drums.wav", 2, 44100.0, 60000);
    model.LoadStems ("My Song", { vocals, drums }, true, false);
    ASSERT_TRUE (waitForFinished());

    // A reference into the model's current mixer. Once the list is cleared and another mixer is
    // installed below, it may no longer be valid, so it must not be used after that.
    auto& mixer = *model.stemMixer;
    mixer.prepareToPlay (512, 44100.0);
    // An arbitrary position away from the start: a pass that read through this mixer would move it
    // or leave it unprepared, and the checks below would notice.
    mixer.setNextReadPosition (12345);

    model.rebuildStemWaveforms();
    const auto signal = model.getAnalysisSignal (true);

    EXPECT_EQ (mixer.getNextReadPosition(), 12345);
    EXPECT_TRUE (mixer.isPrepared());
    ASSERT_NE (signal, nullptr);
    EXPECT_EQ (signal->size(), 15004u);
    // Still 60000 after the rebuild, so the waveform was filled afresh and not added on top of the
    // first pass.
    EXPECT_EQ (model.stemsDisplay->getData()->getSamplesAdded(), 60000);

    // Installing another mixer announces it without changing the playing source.
    announced.clear();
    auto other = mixer.createIndependentCopy();
    model.setStemMixer (other, false);
    ASSERT_FALSE (announced.empty());
    EXPECT_EQ (announced.back().kind, "mixer");
    EXPECT_EQ (model.stemMixer, other);
    EXPECT_EQ (thumbnails.getStemsThumbnail(), model.stemsDisplay);
}

TEST_F (AudioDataModelTest, ClearingForgetsTheSourceAndTheName)
{
    const auto file = writeSong ("song.wav", 2, 44100.0, 10000);
    model.LoadPrimaryAudio (file.getFullPathName(), true);
    ASSERT_TRUE (waitForFinished());

    announced.clear();
    model.clearAudio();
    // No messages are pumped here: both callbacks are made inside clearAudio, the name first and
    // then the empty source, the reverse of the order in which a load begins.
    EXPECT_EQ (kinds(), juce::StringArray ({ "file", "source" }));
    EXPECT_EQ (announced.back().source, nullptr);
    EXPECT_EQ (announced.back().status, Status::NoAudio);
    EXPECT_EQ (model.getAudioFilename(), juce::String());
    EXPECT_EQ (model.memorySource, nullptr);
}

TEST_F (AudioDataModelTest, TheAnalysisSignalMadeBesideTheLoadIsTheOneMadeFromTheLoadedSong)
{
    // Long enough to be converted in pieces; at the working rate and converted by the loader.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        // The second round needs an empty list, or its wait would be satisfied by the first
        // round's finishing entry.
        announced.clear();
        const auto file = writeSong ("long" + juce::String ((int) rate) + ".wav", 2, rate, (int) rate * 70);
        model.LoadPrimaryAudio (file.getFullPathName(), true);
        ASSERT_TRUE (waitForFinished());

        // Keep this copy: getAnalysisSignal resets the model's own pointer, and the follower is
        // still asked for its signal afterwards.
        const auto follower = model.analysisSignalFollower;
        ASSERT_NE (follower, nullptr);
        const auto signal = model.getAnalysisSignal (true);
        EXPECT_EQ (signal, follower->waitForSignal());
        EXPECT_EQ (model.analysisSignalFollower, nullptr);
        ASSERT_NE (signal, nullptr);
        // Building the signal again from the finished buffer must give the same values bit for
        // bit. The rate is 44100 in both rounds because the loader has already converted the 48000
        // Hz song.
        EXPECT_TRUE (*signal == *AnalysisSignalBuilder::fromBuffer (*model.getInMemoryAudio(), 44100.0));
    }
}
