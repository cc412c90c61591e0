// The key detection job: the "Key" tree from the chord track it was started on, stops, songs that
// went away, and the key of a synthesised song file after its chords, all on the job pool.
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "jobs/ChordEstimatorJob.h"
#include "jobs/KeyDetectorJob.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/SynthesisedSong.h"
#include "models/ChordsDataModel.h"
#include "support/BlockingJob.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace key_job_tests
{
struct Delivery
{
    juce::ValueTree tree;
    std::string key;
    bool aborted = false;
    bool onMessageThread = false;
};

/** A "Chords" track of the labels, each two seconds long, with times as text as the chord job writes them. */
juce::ValueTree chordTrack (std::initializer_list<const char*> labels)
{
    juce::ValueTree track (IDs::Chords);
    double time = 0.0;
    for (const auto* label : labels)
    {
        track.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, juce::String (time) },
                                                           { IDs::markerText, label },
                                                           { IDs::endTime, juce::String (time + 2.0) } }),
                           nullptr);
        time += 2.0;
    }
    return track;
}

class KeyDetectorJobTest : public ::testing::Test
{
protected:
    KeyDetectorJobTest()
    {
        context.jobPool = &pool;
        context.store.add (chordsModel);
    }

    KeyDetectorCompletion recorder()
    {
        return [this] (const juce::ValueTree& tree, const std::string& key, bool aborted)
        {
            ASSERT_FALSE (delivery.has_value()) << "the completion ran twice";
            delivery = Delivery { tree, key, aborted, juce::MessageManager::existsAndIsCurrentThread() };
        };
    }

    bool waitForDelivery()
    {
        return lyrevale::test::pumpMessagesUntil ([this] { return delivery.has_value(); }, 120000);
    }

    /** Puts a chord track into the chord model as a song's "Tonal" tree holds it. */
    void setSongChords (const juce::ValueTree& track)
    {
        chordsModel.chords.removeAllChildren (nullptr);
        for (const auto& marker : track)
            chordsModel.chords.appendChild (marker.createCopy(), nullptr);
    }

    lyrevale::test::TestAppContext context;
    ChordsDataModel chordsModel;
    ProgressMonitoredThreadPool pool { 1 };
    std::optional<Delivery> delivery;
};
} // namespace key_job_tests

using namespace key_job_tests;

TEST_F (KeyDetectorJobTest, TheKeyOfTheSongsChordTrackAsAKeyTree)
{
    struct Case
    {
        juce::ValueTree chords;
        const char* key;
    };
    const Case cases[] = {
        { chordTrack ({ "A:m", "D:m", "E:7", "A:m" }), "Am" },
        { chordTrack ({ "G", "C", "D:7", "G" }), "G" },
        { chordTrack ({}), "-" }, // no chords, no key
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        delivery.reset();
        setSongChords (c.chords);
        RunKeyDetectorJob (nullptr, 0.0, -1.0, 0, 0.0, true, recorder());
        ASSERT_FALSE (pool.getTasks().empty());
        EXPECT_EQ (pool.getTasks().back()->getName(), "Detect Key");

        ASSERT_TRUE (waitForDelivery());
        EXPECT_TRUE (delivery->onMessageThread);
        EXPECT_FALSE (delivery->aborted);
        EXPECT_EQ (delivery->key, c.key);
        EXPECT_TRUE (delivery->tree.isEquivalentTo (juce::ValueTree (IDs::Key, { { IDs::Key, c.key } })))
            << delivery->tree.toXmlString();
    }
}

TEST_F (KeyDetectorJobTest, TheJobReadsTheChordsOfItsStartNotLaterEdits)
{
    setSongChords (chordTrack ({ "A:m", "D:m", "E:7", "A:m" }));

    juce::WaitableEvent release;
    pool.addJob (new lyrevale::test::BlockingJob (release), true);
    RunKeyDetectorJobForFolder ("C:\\songs\\one", 0.0, -1.0, 0, 0.0, true, recorder());
    setSongChords (chordTrack ({ "Eb", "Ab", "Bb:7", "Eb" }));
    release.signal();

    ASSERT_TRUE (waitForDelivery());
    EXPECT_EQ (delivery->key, "Am");
}

TEST_F (KeyDetectorJobTest, StoppedJobsAndSongsThatWentAwayGiveNoKey)
{
    setSongChords (chordTrack ({ "G", "C", "D:7", "G" }));

    // Stopped in the queue: the estimate is made, but the completion hears of the stop.
    {
        juce::WaitableEvent release;
        pool.addJob (new lyrevale::test::BlockingJob (release), true);
        RunKeyDetectorJob (nullptr, 0.0, -1.0, 0, 0.0, true, recorder());
        pool.getTasks()[1]->requestAbort();
        release.signal();
        ASSERT_TRUE (waitForDelivery());
        EXPECT_TRUE (delivery->aborted);
    }

    // The song was replaced meanwhile: nothing of the result is handed on.
    {
        lyrevale::test::ScriptedAudioModel audio;
        SongDocument first (audio, juce::File(), SongDocument::startNothing);
        SongDocument second (audio, juce::File(), SongDocument::startNothing);
        context.shownSong = &first;
        delivery.reset();

        juce::WaitableEvent release;
        pool.addJob (new lyrevale::test::BlockingJob (release), true);
        RunKeyDetectorJob (nullptr, 0.0, -1.0, 0, 0.0, true, recorder());
        context.shownSong = &second;
        release.signal();

        ASSERT_TRUE (waitForDelivery());
        EXPECT_TRUE (delivery->aborted);
        EXPECT_TRUE (delivery->key.empty());
        EXPECT_TRUE (delivery->tree.isEquivalentTo (juce::ValueTree (IDs::Key)));
        context.shownSong = nullptr;
    }

    // Without a chord model there is nothing to start from.
    context.store.UnregisterDataModel (ChordsDataModel::storeName);
    EXPECT_THROW (RunKeyDetectorJob (nullptr, 0.0, -1.0, 0, 0.0, true, recorder()), DataModelNotFound);
}

TEST_F (KeyDetectorJobTest, ASynthesisedSongFileGetsTheKeyOfItsChords)
{
    // C, F, G, C and A minor, D minor, G, C: C major.
    const lyrevale::test::SynthesisedSong song ("ABAB");
    const auto signal = song.loadAsAnalysisSignal();
    ASSERT_NE (signal, nullptr);

    std::optional<ChordEstimatorTask::CallbackStatus> chordStatus;
    RunChordEstimatorJob (signal, 0.0, -1.0, 0, "Best", 0.0f, 0.0f, song.getBeats(), true, {},
                          [this, &chordStatus] (const juce::ValueTree& chords, ChordEstimatorTask::CallbackStatus status)
                          {
                              chordsModel.chords.removeAllChildren (nullptr);
                              for (const auto& marker : chords)
                                  chordsModel.chords.appendChild (marker.createCopy(), nullptr);
                              chordStatus = status;
                          });
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return chordStatus.has_value(); }, 120000));
    ASSERT_EQ (*chordStatus, ChordEstimatorTask::CallbackStatus::found);

    RunKeyDetectorJob (signal, 0.0, song.getSeconds(), 0, 0.0, true, recorder());
    ASSERT_TRUE (waitForDelivery());
    EXPECT_FALSE (delivery->aborted);
    EXPECT_EQ (delivery->key, "C");
}
