/*
 * Checks how AutomaticVideoPlayer moves from its primary backend, the decoder thread, to a
 * fallback, the paced engine, when opening fails or playback breaks down. Most tests use scripted
 * backends: the test sets a backend's answers, calls open() or update() on the player, and reads
 * back what the player reports and what it passed on. The viewport and clock given to the player
 * must reach a fallback made later, and statistics must carry on across the change. The last test
 * runs the real backends on a clip with damaged bytes.
 */
#include "VideoClips.h"
#include "video/AutomaticVideoPlayer.h"

#include <random>

using namespace video_clips;

namespace
{
/** A backend whose answers the test sets; it records what it is told. */
struct ScriptedBackend : video::NativeVideoPlayer
{
    // Read at the moment open() is called, so a test has to set it beforehand; for a fallback,
    // which does not exist yet, that goes through the rig's nextFallbackOpen.
    juce::Result openResult = juce::Result::ok();
    bool failed = false, ready = true;
    juce::String status { "scripted" }, description { "scripted backend" };
    video::VideoPlaybackStatistics statistics;
    int nativeEnables = 0, nativeDisables = 0, updates = 0;
    bool active = true;
    // Stays empty until a clock is handed over, which tells a backend that was never given one
    // from one given position 0.
    std::optional<video::VideoPlaybackClock> clock;
    std::pair<int, int> viewport;
    std::uint64_t pictureSerial = 0;

    juce::Result open (const juce::File&) override { return openResult; }
    void close() override {}
    void setPlaybackClock (const video::VideoPlaybackClock& c) override { clock = c; }
    void setActive (bool a) override { active = a; }
    void setViewportSize (int w, int h) override { viewport = { w, h }; }
    void setNativePresentationEnabled (bool e) override { ++(e ? nativeEnables : nativeDisables); }
    void attachNativeSurface() override {}
    void update() override { ++updates; }
    void paint (juce::Graphics& g, juce::Rectangle<int> area) override
    {
        // Orange sets a backend's picture apart from the black the player shows when it has no
        // backend to paint.
        g.setColour (juce::Colours::orange);
        g.fillRect (area);
    }
    juce::Component* getNativeComponent() override { return nullptr; }
    bool isPresentingNatively() const override { return false; }
    double getDuration() const override { return 10.0; }
    double getCurrentTime() const override { return 1.0; }
    bool isReady() const override { return ready; }
    bool hasFailed() const override { return failed; }
    juce::String getBackendDescription() const override { return description; }
    juce::String getStatusText() const override { return status; }
    video::VideoPlaybackStatistics getStatistics() const override { return statistics; }
    video::VideoStreamInfo getStreamInfo() const override { return {}; }
    std::pair<double, double> getDisplaySize() const override { return { 0.0, 0.0 }; }
    std::uint64_t getPictureSerial() const override { return pictureSerial; }
};

// Owns a player built on scripted backends. The pointers primary and fallback only observe objects
// the player owns: fallback is null until the factory has run, and tests that read primary after a
// fallback rely on the player keeping it alive.
struct ScriptedRig
{
    ScriptedRig()
    {
        auto owned = std::make_unique<ScriptedBackend>();
        primary = owned.get();
        // The factory captures this and writes to the rig's members, so a rig must stay where it
        // was built.
        player = std::make_unique<video::AutomaticVideoPlayer> (std::move (owned),
                                                                [this]
                                                                {
                                                                    auto made = std::make_unique<ScriptedBackend>();
                                                                    made->openResult = nextFallbackOpen;
                                                                    made->description = "fallback backend";
                                                                    made->status = "fallback status";
                                                                    fallback = made.get();
                                                                    return made;
                                                                });
        // The file has to exist, since the player makes no fallback for one that is gone. Its
        // content does not matter, as scripted backends never read it.
        file = folder.write ("clip.mp4", "stands in for a video");
    }

    lyrevale::test::TemporaryFolder folder;
    juce::File file;
    ScriptedBackend* primary = nullptr;
    ScriptedBackend* fallback = nullptr;
    juce::Result nextFallbackOpen = juce::Result::ok();
    // Declared last and so destroyed first, while the members its factory uses and the folder with
    // the clip are still there.
    std::unique_ptr<video::AutomaticVideoPlayer> player;
};

/** The clip with a stretch of its bytes in the middle overwritten (seeded, the same every run). */
juce::File garble (const juce::File& clip, const juce::File& damaged)
{
    juce::MemoryBlock bytes;
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that returns
    // void.
    EXPECT_TRUE (clip.loadFileAsData (bytes));
    std::mt19937 random (7);
    auto* data = static_cast<std::uint8_t*> (bytes.getData());
    // Overwrites from 45 up to 60 per cent of the size: bytes 450 to 599 of a 1000 byte file. Both
    // ends stay intact, so the clip can still be opened and has good frames before and after the
    // damage.
    for (auto i = bytes.getSize() * 45 / 100; i < bytes.getSize() * 60 / 100; ++i)
        data[i] = (std::uint8_t) (random() & 0xff);
    EXPECT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));
    return damaged;
}
} // namespace

TEST (AutomaticVideoPlayer, FallsBackWhenTheDecoderThreadCannotOpenAndReportsBothFailures)
{
    {
        ScriptedRig rig;
        // Set before open(), when no fallback exists, so the player has to remember the size and
        // pass it on.
        rig.player->setViewportSize (300, 200);
        rig.primary->openResult = juce::Result::fail ("primary refused");
        ASSERT_TRUE (rig.player->open (rig.file).wasOk());
        EXPECT_FALSE (rig.player->hasFailed());
        ASSERT_NE (rig.fallback, nullptr);
        EXPECT_EQ (rig.fallback->viewport, std::make_pair (300, 200));
        EXPECT_EQ (rig.player->getStatusText(), "Paced engine fallback - decoder thread unavailable: primary refused");
        EXPECT_EQ (rig.player->getBackendDescription(), "fallback backend");
        EXPECT_TRUE (rig.fallback->active);
        EXPECT_FALSE (rig.primary->active);

        // Native presentation always concerns the decoder thread.
        rig.player->setNativePresentationEnabled (false);
        EXPECT_EQ (rig.primary->nativeDisables, 1);
        EXPECT_EQ (rig.fallback->nativeDisables, 0);

        rig.player->close();
        EXPECT_EQ (rig.player->getStatusText(), "No video loaded");
        EXPECT_EQ (rig.player->getBackendDescription(), "Automatic video backend");
    }
    {
        ScriptedRig rig;
        rig.primary->openResult = juce::Result::fail ("primary refused");
        rig.nextFallbackOpen = juce::Result::fail ("fallback refused");
        const auto opened = rig.player->open (rig.file);
        // When both fail to open, the two reasons stand on separate lines, the decoder thread's
        // first, and the result and the status text agree.
        const juce::String expected = "Decoder thread failed: primary refused\nPaced engine failed: fallback refused";
        EXPECT_EQ (opened.getErrorMessage(), expected);
        EXPECT_EQ (rig.player->getStatusText(), expected);
        EXPECT_TRUE (rig.player->hasFailed());
        EXPECT_FALSE (rig.player->isReady());
        EXPECT_EQ (rig.player->getBackendDescription(), "Automatic video backend");
        const auto picture = paintPlayer (*rig.player);
        EXPECT_EQ (picture.getPixelAt (10, 10), juce::Colours::black);
    }
}

TEST (AutomaticVideoPlayer, FallsBackDuringPlaybackWithTheClockAndMergedStatistics)
{
    ScriptedRig rig;
    ASSERT_TRUE (rig.player->open (rig.file).wasOk());
    rig.player->setPlaybackClock (clockAt (4.0, 3, true));
    rig.primary->statistics.framesPresented = 200;
    rig.primary->statistics.decodeErrors = 1;
    rig.primary->statistics.maxQueueDepth = 4;
    rig.primary->statistics.longestRecoverySeconds = 0.5;
    rig.primary->failed = true;
    rig.primary->status = "Video decode failed (0xbebbb1b7)";
    rig.primary->pictureSerial = 0;
    const auto primaryPicture = rig.player->getPictureSerial();

    // The switch during playback happens inside update(). The primary's failure and status are set
    // before it, because that status becomes the reason quoted in the player's text.
    rig.player->update();
    ASSERT_NE (rig.fallback, nullptr);
    // Both backends count their pictures from 0: the fallback's first picture is another one all the same.
    const auto fallbackPicture = rig.player->getPictureSerial();
    EXPECT_NE (fallbackPicture, primaryPicture);
    ++rig.fallback->pictureSerial;
    EXPECT_NE (rig.player->getPictureSerial(), fallbackPicture) << "the fallback's frames are passed on";
    EXPECT_FALSE (rig.player->hasFailed());
    ASSERT_TRUE (rig.fallback->clock.has_value());
    EXPECT_EQ (rig.fallback->clock->position, 4.0) << "the fallback starts from the last clock";
    EXPECT_EQ (rig.player->getStatusText(),
               "Paced engine fallback - decoder thread unavailable: Video decode failed (0xbebbb1b7)");

    rig.fallback->statistics.framesPresented = 50;
    rig.fallback->statistics.maxQueueDepth = 1;
    rig.fallback->statistics.rateCorrections = 3;
    const auto merged = rig.player->getStatistics();
    // Counters are added up: 200 and 50 frames give 250. Peaks take the larger value: a queue
    // depth of 4 against 1 stays 4, where a sum would give 5, and the longest recovery stays 0.5
    // against 0.
    EXPECT_EQ (merged.framesPresented, 250u);
    EXPECT_EQ (merged.decodeErrors, 1u);
    EXPECT_EQ (merged.rateCorrections, 3u);
    EXPECT_EQ (merged.maxQueueDepth, 4u);
    EXPECT_EQ (merged.longestRecoverySeconds, 0.5);

    // The fallback giving up as well ends the file.
    rig.fallback->failed = true;
    rig.fallback->status = "Video engine error 3 (0xbebbb1b7)";
    rig.player->update();
    EXPECT_TRUE (rig.player->hasFailed());
    // A failure of both during playback joins the two status texts with a semicolon, unlike the
    // labelled lines of a failed open().
    EXPECT_EQ (rig.player->getStatusText(), "Video decode failed (0xbebbb1b7); Video engine error 3 (0xbebbb1b7)");
    EXPECT_EQ (rig.player->getBackendDescription(), "Automatic video backend");
}

TEST (AutomaticVideoPlayer, ADecoderThreadThatGivesUpOnAVanishedFileEndsThePlaybackSayingWhy)
{
    // The file is gone (an unplugged drive): no fallback can open it, and the player must not stay
    // ready-looking with a black picture.
    ScriptedRig rig;
    ASSERT_TRUE (rig.player->open (rig.file).wasOk());
    rig.player->setPlaybackClock (clockAt (2.0, 1, true));
    rig.player->update();
    ASSERT_TRUE (rig.file.deleteFile());
    rig.primary->failed = true;
    rig.primary->ready = false;
    rig.primary->status = "Could not open the video with FFmpeg (0xfffffffe)";

    rig.player->update();
    // A null pointer shows the factory was never called. The player therefore keeps the primary
    // and passes on its status text without the fallback prefix.
    EXPECT_EQ (rig.fallback, nullptr) << "nothing to fall back to";
    EXPECT_TRUE (rig.player->hasFailed());
    EXPECT_FALSE (rig.player->isReady());
    EXPECT_EQ (rig.player->getStatusText(), "Could not open the video with FFmpeg (0xfffffffe)");
    EXPECT_EQ (rig.player->getBackendDescription(), "scripted backend") << "the decoder thread stays in use";
}

TEST (AutomaticVideoPlayer, ADamagedClipPlaysOnThroughThePacedEngine)
{
    lyrevale::test::TemporaryFolder folder;
    const auto clip = garble (writeNumberedClip (folder, "numbered.mp4", 4.0), folder / "damaged.mp4");

    auto player = video::createNativeVideoPlayer (video::NativeVideoBackend::Automatic);
    player->setViewportSize (64, 48);
    ASSERT_TRUE (player->open (clip).wasOk());

    // Walk a paused clock through the clip, a frame per step, until the strict decoder gives up.
    std::uint64_t presentedByDecoderThread = 0;
    juce::int64 reposition = 0;
    double position = 0.0;
    bool fellBack = false;
    while (position < 3.9 && !fellBack)
    {
        // The paused clock does not advance by itself, so each step gives a new position together
        // with a new reposition number.
        player->setPlaybackClock (clockAt (position, ++reposition));
        // Adding a half before floor() rounds to the nearest frame, so the small errors from
        // summing 0.1 do no harm: at 30 frames per second a position just under 0.3 gives 9, not
        // 8.
        const auto due = (int) std::floor (position * framesPerSecond + 0.5 + 1e-9);
        ASSERT_TRUE (tickUntil (*player,
                                [&]
                                {
                                    // Tested before the frame number, so the wait also ends when
                                    // the backend changes and the frame due can no longer come
                                    // from the decoder thread.
                                    fellBack = player->getBackendDescription() == "FFmpeg paced engine";
                                    return fellBack || readShownFrame (*player) == due;
                                }))
            << "frame " << due << ": " << player->getStatusText();
        // Updated only while the decoder thread is in use, which leaves its own count as the
        // baseline for the merged total checked at the end.
        if (!fellBack)
            presentedByDecoderThread = player->getStatistics().framesPresented;
        position += 0.1;
    }
    ASSERT_TRUE (fellBack) << "the damaged middle of the clip stops the decoder thread";
    EXPECT_GT (presentedByDecoderThread, 5u);
    EXPECT_TRUE (player->getStatusText().startsWith (
        "Paced engine fallback - decoder thread unavailable: Video decode failed (0x"))
        << player->getStatusText();
    EXPECT_FALSE (player->hasFailed());

    // The paced engine shows the frames after the damage, and the counters carry on.
    player->setPlaybackClock (clockAt (3.8, ++reposition));
    // Position 3.8 at 30 frames per second is frame 114, well behind the damaged stretch.
    ASSERT_TRUE (tickUntil (*player, [&] { return readShownFrame (*player) == 114; }))
        << readShownFrame (*player) << ": " << player->getStatusText();
    const auto statistics = player->getStatistics();
    EXPECT_GT (statistics.framesPresented, presentedByDecoderThread);
    EXPECT_GE (statistics.decodeErrors, 1u) << "the decoder thread's error is counted";
    EXPECT_GE (statistics.seekRequests, 1u);
}
