#include "audio/NoteEventTrackPlayer.h"

#include "support/ScopedAllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** One event as heard: its output sample counted from the first rendered block. */
struct Heard
{
    long long sample;
    juce::MidiMessage message;

    juce::String describe() const
    {
        if (message.isNoteOn())
            return "on " + juce::String (message.getNoteNumber());
        if (message.isNoteOff())
            return "off " + juce::String (message.getNoteNumber());
        if (message.isController())
            return "cc " + juce::String (message.getControllerNumber());
        return "other";
    }
};

NoteEventList::Ptr makeList (std::initializer_list<std::tuple<int, float, float>> notes)
{
    auto list = std::make_shared<NoteEventList>();
    for (const auto& [pitch, start, end] : notes)
        list->addEvent (pitch, 0.8f, start, end);
    list->refreshSnapshot();
    return list;
}

struct PlayerFixture : ::testing::Test
{
    void start (NoteEventList::Ptr list, double from = 0.0, double timeOffset = 0.0)
    {
        player.setSampleRate (rate);
        player.setNoteEvents (std::move (list), timeOffset);
        player.setPlayMode (1);
        player.seek (from);
        midi.ensureSize (8192);
    }

    /** Renders blocks until `seconds` of output have passed. */
    std::vector<Heard> render (double seconds, float speed = 1.0f)
    {
        std::vector<Heard> heard;
        const auto blocks = (int) std::ceil (seconds * rate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            player.renderMidi (midi, blockSize, speed);
            for (const auto metadata : midi)
                heard.push_back ({ renderedSamples + metadata.samplePosition, metadata.getMessage() });
            renderedSamples += blockSize;
        }
        return heard;
    }

    static juce::String describe (const std::vector<Heard>& heard)
    {
        juce::StringArray texts;
        for (const auto& h : heard)
            texts.add (h.describe());
        return texts.joinIntoString (", ");
    }

    NoteEventTrackPlayer player;
    juce::MidiBuffer midi;
    long long renderedSamples = 0;
};
} // namespace

TEST_F (PlayerFixture, EventsLandAtTheirSongTimeDividedByTheSpeed)
{
    for (const auto speed : { 0.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (speed);
        renderedSamples = 0;
        start (makeList ({ { 60, 0.25f, 0.75f }, { 64, 1.0f, 1.5f }, { 67, 1.9f, 2.2f } }));

        const auto heard = render (2.5 / speed, speed);
        ASSERT_EQ (describe (heard), "on 60, off 60, on 64, off 64, on 67, off 67");

        // At speed 0.5 the note one second into the song is heard two seconds into playback.
        const double times[] = { 0.25, 0.75, 1.0, 1.5, 1.9, 2.2 };
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_NEAR ((double) heard[i].sample, times[i] * rate / speed, 1.0) << heard[i].describe();

        EXPECT_NEAR (player.getPlayPosition(), renderedSamples * (double) speed, 1.0e-6);
    }
}

TEST_F (PlayerFixture, NotesStayInStepAtUnevenSpeedsOverALongSong)
{
    // 512 × 1.1 is not a whole number of song samples: rounding every block would drift by a
    // fifth of a sample per block, about 50 ms after ten minutes.
    start (makeList ({ { 60, 600.0f, 601.0f } }));
    const auto heard = render (600.5 / 1.1, 1.1f);
    ASSERT_EQ (describe (heard), "on 60");
    EXPECT_NEAR ((double) heard[0].sample, 600.0 * rate / 1.1, 2.0);
}

TEST_F (PlayerFixture, TheTimeOffsetPlacesTheListOnTheSong)
{
    start (makeList ({ { 60, 0.5f, 1.0f } }), 0.0, 2.0);
    const auto heard = render (3.5);
    ASSERT_EQ (describe (heard), "on 60, off 60");
    EXPECT_NEAR ((double) heard[0].sample, 2.5 * rate, 1.0);
    EXPECT_NEAR ((double) heard[1].sample, 3.0 * rate, 1.0);
}

TEST_F (PlayerFixture, TranspositionMovesNotesAndResetsTheChannelFirst)
{
    start (makeList ({ { 120, 0.1f, 0.2f }, { 60, 0.1f, 0.3f }, { 3, 0.5f, 0.6f }, { 62, 0.5f, 0.7f } }));

    player.setTranspose (10);
    auto heard = render (0.4);
    // The resets come before any note; 120 + 10 leaves the keyboard, on and off alike.
    EXPECT_EQ (describe (heard), "cc 123, cc 120, cc 121, on 70, off 70");
    EXPECT_EQ (heard[0].sample, 0);
    EXPECT_EQ (heard[2].sample, 0);

    player.setTranspose (-5);
    heard = render (0.4);
    EXPECT_EQ (describe (heard), "cc 123, cc 120, cc 121, on 57, off 57") << "3 - 5 leaves the keyboard";
}

// A note whose start and end fall on one output sample (a note of no length, or one shorter than
// a sample) is struck and then released there; released first, it would sound on. A note of the
// same key that ends where the next one starts is still released before the next is struck.
TEST_F (PlayerFixture, ANoteOfNoLengthIsReleasedAfterItIsStruck)
{
    struct Case
    {
        const char* what;
        std::initializer_list<std::tuple<int, float, float>> notes;
        double from;
        const char* expected;
    };
    const Case cases[] = {
        { "no length", { { 60, 0.5f, 0.5f } }, 0.0, "on 60, off 60" },
        { "shorter than a sample", { { 60, 0.5f, 0.500001f } }, 0.0, "on 60, off 60" },
        { "no length where play starts", { { 60, 0.5f, 0.5f } }, 0.5, "on 60, off 60" },
        { "no length after a note of the same key",
          { { 60, 0.2f, 0.5f }, { 60, 0.5f, 0.5f } },
          0.0,
          "on 60, off 60, on 60, off 60" },
        { "a note of the same key ending where the next starts",
          { { 60, 0.2f, 0.5f }, { 60, 0.5f, 0.8f } },
          0.0,
          "on 60, off 60, on 60, off 60" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        renderedSamples = 0;
        start (makeList (c.notes), c.from);
        EXPECT_EQ (describe (render (1.0)), c.expected);
    }
}

// An edit while the song plays that takes a sounding note away from the playhead (deleted, moved
// to another key or elsewhere in time, or ended before the playhead) releases it at once; a
// sounding note that the edit leaves in place sounds on to its end.
TEST_F (PlayerFixture, AnEditWhilePlayingReleasesTheSoundingNotesItTakesAway)
{
    struct Case
    {
        const char* what;
        std::function<void (NoteEventList&, NoteEvent&)> edit;
        const char* expected;
    };
    const Case cases[] = {
        { "deleted", [] (NoteEventList& list, NoteEvent& note) { list.extract (&note); }, "off 60, on 64, off 64" },
        { "moved to another key",
          [] (NoteEventList& list, NoteEvent& note)
          {
              auto taken = list.extract (&note);
              taken->pitch = 62;
              list.insert (std::move (taken));
          },
          "off 60, on 64, off 62, off 64" },
        { "moved later",
          [] (NoteEventList& list, NoteEvent& note)
          {
              auto taken = list.extract (&note);
              taken->startTime = 1.2f;
              taken->endTime = 1.4f;
              list.insert (std::move (taken));
          },
          "off 60, on 64, on 60, off 60, off 64" },
        { "ended before the playhead",
          [] (NoteEventList& list, NoteEvent& note)
          {
              auto taken = list.extract (&note);
              taken->endTime = 0.3f;
              list.insert (std::move (taken));
          },
          "off 60, on 64, off 64" },
        { "left alone while another note moves",
          [] (NoteEventList& list, NoteEvent&)
          {
              auto taken = list.extract (list.events.back().get());
              taken->startTime = 1.1f;
              list.insert (std::move (taken));
          },
          "on 64, off 60, off 64" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        renderedSamples = 0;
        auto list = makeList ({ { 60, 0.0f, 1.5f }, { 64, 1.0f, 1.8f } });
        start (list);
        ASSERT_EQ (describe (render (0.5)), "on 60");

        c.edit (*list, *list->events.front());
        EXPECT_EQ (describe (render (1.5)), c.expected);
    }

    // The list's last note deleted while it sounds.
    renderedSamples = 0;
    auto alone = makeList ({ { 60, 0.0f, 1.5f } });
    start (alone);
    ASSERT_EQ (describe (render (0.5)), "on 60");
    alone->extract (alone->events.front().get());
    EXPECT_EQ (describe (render (0.5)), "off 60");
}

TEST_F (PlayerFixture, AfterASeekPlayContinuesFromTheFirstNoteStartingThere)
{
    start (makeList ({ { 60, 0.0f, 3.0f }, { 62, 0.5f, 0.9f }, { 64, 1.0f, 1.2f }, { 65, 2.0f, 2.1f } }));
    render (1.5);

    // Back to 0.8 s: 60 (0 to 3 s) and 62 (to 0.9 s) are sounding there; neither is struck again,
    // but both are released.
    player.seek (0.8);
    const auto heard = render (2.5);
    EXPECT_EQ (describe (heard), "off 62, on 64, off 64, on 65, off 65, off 60");
    EXPECT_NEAR ((double) heard[0].sample - 1.5 * rate, 0.1 * rate, blockSize);
}

TEST_F (PlayerFixture, ABusyListSilencesTheBlockButTimeMovesOn)
{
    // 60 starts in the first block, 62 in the second (at sample 720).
    auto list = makeList ({ { 60, 0.001f, 0.5f }, { 62, 0.015f, 0.5f } });
    start (list);
    const auto skippedBefore = NoteEventTrackPlayer::getSkippedBlockCount();

    list->lock.enter();
    EXPECT_TRUE (render ((double) blockSize / rate).empty());
    list->lock.exit();

    EXPECT_EQ (NoteEventTrackPlayer::getSkippedBlockCount(), skippedBefore + 1);
    EXPECT_EQ (player.getPlayPosition(), (double) blockSize);

    // The next block plays on from where time is, in step.
    const auto heard = render ((double) blockSize / rate);
    EXPECT_EQ (describe (heard), "on 62");
    EXPECT_EQ (heard[0].sample, 720);
}

TEST_F (PlayerFixture, ASeekWhileTheListIsBusyTakesEffectOnceItIsFree)
{
    auto list = makeList ({ { 60, 0.1f, 0.2f }, { 64, 2.0f, 2.1f } });
    start (list);

    std::atomic<bool> holding { false }, release { false };
    std::thread writer (
        [&]
        {
            const juce::SpinLock::ScopedLockType lock (list->lock);
            holding = true;
            while (!release)
                std::this_thread::yield();
        });
    while (!holding)
        std::this_thread::yield();

    player.seek (1.9);
    release = true;
    writer.join();

    EXPECT_EQ (player.getPlayPosition(), 1.9 * rate);
    EXPECT_EQ (describe (render (0.5)), "on 64, off 64") << "60 lies before the new place";
}

TEST_F (PlayerFixture, AListInstalledWhilePlayingStartsAtTheSongPosition)
{
    player.setSampleRate (rate);
    player.setPlayMode (1);
    player.seek (10.0);
    midi.ensureSize (8192);
    render (1.0);

    // Time moved on without a list; the list now starts where the song is.
    player.setNoteEvents (makeList ({ { 60, 5.0f, 6.0f }, { 62, 11.2f, 11.4f } }), 0.0);
    const auto heard = render (0.5);
    EXPECT_EQ (describe (heard), "on 62, off 62");
    EXPECT_NEAR ((double) heard[0].sample - rate, 0.2 * rate, 1.0);
}

TEST_F (PlayerFixture, AChangeOfRateKeepsTheSongTime)
{
    start (makeList ({ { 60, 2.0f, 2.5f } }), 1.0);
    player.setSampleRate (96000.0);
    EXPECT_EQ (player.getPlayPosition(), 96000.0);

    midi.clear();
    player.renderMidi (midi, 96000, 1.0f);
    player.renderMidi (midi, 96000, 1.0f);
    ASSERT_EQ (midi.getNumEvents(), 2);

    // A place taken before any rate was known is kept for when it is.
    NoteEventTrackPlayer early;
    early.seek (2.0);
    early.setSampleRate (rate);
    EXPECT_EQ (early.getPlayPosition(), 2.0 * rate);
}

TEST_F (PlayerFixture, StoppedPlayersStayQuietAndKeepTheirPlace)
{
    start (makeList ({ { 60, 0.0f, 0.5f } }));
    player.setPlayMode (2);
    EXPECT_TRUE (render (1.0).empty());
    EXPECT_EQ (player.getPlayPosition(), 0.0);
}

TEST_F (PlayerFixture, RenderingAllocatesNothing)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    auto list = std::make_shared<NoteEventList>();
    for (int i = 0; i < 400; ++i)
        list->addEvent (40 + i % 40, 0.7f, (float) i * 0.005f, (float) i * 0.005f + 0.1f);
    list->refreshSnapshot();
    start (list);
    player.setTranspose (2);

    lyrevale::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        midi.clear();
        player.renderMidi (midi, blockSize, 1.3f);
    }
    player.seek (0.5);
    EXPECT_EQ (counter.getAllocations(), 0);
    EXPECT_EQ (counter.getDeallocations(), 0);
}
