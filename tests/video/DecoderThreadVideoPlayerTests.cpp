/*
 * Checks which picture the player shows for a given clock, using clips that ffmpeg makes for the
 * tests. A test opens a file, hands the player a clock and ticks it through tickUntil until a
 * condition holds, because opening and decoding go on after the calls return. The picture is read
 * back as a frame number, or as pixel colours for clips without numbers, and the statistics then
 * tell how the player got there, by a seek, a dropped frame or a rebuild. The clocks are paused or
 * run at speed 0, so the frame that is due does not depend on how fast the machine is.
 */
#include "VideoClips.h"
#include "video/DecoderThreadVideoPlayer.h"

extern "C"
{
#include <libavutil/error.h>
}

using namespace video_clips;

namespace
{
/** Opens the clip and shows the frame at the paused position. */
bool showPausedAt (video::DecoderThreadVideoPlayer& player, double position, juce::int64 repositionCount)
{
    // The player must already be open. Only the clock is set here; the seek or the decoding it
    // causes happens while tickUntil runs, and false means the due frame did not appear in time.
    player.setPlaybackClock (clockAt (position, repositionCount));
    // The due frame is the one nearest to the position: 1.01 s at 30 fps is 30.3, plus 0.5 is
    // 30.8, so frame 30. The 1e-9 lifts a sum that rounding left just below a whole number, so a
    // position halfway between two frames counts as the later one.
    const auto expected = (int) std::floor (position * framesPerSecond + 0.5 + 1e-9);
    return tickUntil (player, [&] { return readShownFrame (player) == expected; });
}
} // namespace

TEST (DecoderThreadVideoPlayer, ShowsTheFrameDueAtAPausedClockAndSeeksOnJumps)
{
    lyrevale::test::TemporaryFolder folder;
    const auto clip = writeNumberedClip (folder, "numbered.mp4", 4.0);

    video::DecoderThreadVideoPlayer player (2);
    player.setViewportSize (64, 48);
    ASSERT_TRUE (player.open (clip).wasOk());
    // Waiting for failure as well as readiness ends the wait at once when the clip cannot be
    // opened, and the next assertion then prints the player's own reason.
    ASSERT_TRUE (tickUntil (player, [&] { return player.isReady() || player.hasFailed(); }));
    ASSERT_FALSE (player.hasFailed()) << player.getStatusText();
    EXPECT_EQ (player.getStatusText(), "Ready - sequential FFmpeg decoder, audio-clock frame scheduler");
    EXPECT_NEAR (player.getDuration(), 4.0, 0.05);

    const auto info = player.getStreamInfo();
    EXPECT_EQ (info.codec, "H264");
    EXPECT_EQ (info.width, 64u);
    EXPECT_EQ (info.height, 48u);
    EXPECT_EQ (info.bitDepth, 8u);
    EXPECT_EQ (player.getDisplaySize(), std::make_pair (64.0, 48.0));

    // Incremented before each use, so no two positions in this test share a count. A new count
    // alone does not force a seek, as the step to 3.94 below shows.
    juce::int64 reposition = 1;
    // The positions jump forward and back by more than a second: frames 30, 75, 9 and 117. None
    // can be reached by simply playing on, so at least four seeks are expected afterwards.
    for (const auto position : { 1.01, 2.5, 0.3, 3.9 })
    {
        EXPECT_TRUE (showPausedAt (player, position, ++reposition))
            << "at " << position << " the picture shows frame " << readShownFrame (player);
        EXPECT_LE (player.getStatistics().queueDepth, 1u) << "a paused clock keeps at most one frame queued";
    }
    // Taken as a baseline, because the checks below compare exact differences while the number of
    // seeks up to here is only bounded from below.
    const auto seeksSoFar = player.getStatistics().seekRequests;
    EXPECT_GE (seeksSoFar, 4u);

    // A small step forward (50 ms at 30 fps) plays on without a seek; 0.2 s forward seeks.
    EXPECT_TRUE (showPausedAt (player, 3.94, ++reposition));
    EXPECT_EQ (player.getStatistics().seekRequests, seeksSoFar);
    EXPECT_TRUE (showPausedAt (player, 1.0, ++reposition));
    EXPECT_EQ (player.getStatistics().seekRequests, seeksSoFar + 1) << "a step back seeks";
    // 0.2 s is six frames, from 30 to 36. That is already far enough for the player to seek
    // instead of decoding its way there.
    EXPECT_TRUE (showPausedAt (player, 1.2, ++reposition));
    EXPECT_EQ (player.getStatistics().seekRequests, seeksSoFar + 2);

    const auto statistics = player.getStatistics();
    // The clock time is the position that was asked for, the frame time is the stamp of the
    // picture shown. They agree here because 1.2 s falls exactly on frame 36.
    EXPECT_NEAR (statistics.clockTime, 1.2, 1e-9);
    EXPECT_NEAR (statistics.frameTime, 36.0 / 30.0, 1e-6);
    EXPECT_EQ (statistics.frameRate, 30.0);
    // A loose lower bound: shown frames have to be decoded first, while how many extra ones a seek
    // decodes is left open.
    EXPECT_GT (statistics.framesDecoded, statistics.framesPresented / 2);

    // The picture changes with every frame shown, and only then: a paused clock keeps it.
    const auto shown = player.getStatistics().framesPresented;
    const auto picture = player.getPictureSerial();
    // The clock is not set again in this loop, so frame 36 stays due. Twenty ticks would expose a
    // player that presents the same frame repeatedly or raises its serial on every update.
    for (int tick = 0; tick < 20; ++tick)
        player.update();
    EXPECT_EQ (player.getStatistics().framesPresented, shown);
    EXPECT_EQ (player.getPictureSerial(), picture);
    // 1.3 s is frame 39, three frames on, so a new picture and with it a new serial must follow.
    EXPECT_TRUE (showPausedAt (player, 1.3, ++reposition));
    EXPECT_NE (player.getPictureSerial(), picture);

    // Closing also resets the statistics, so figures needed from a clip must be read before this
    // call.
    player.close();
    EXPECT_EQ (player.getStatusText(), "No video loaded");
    EXPECT_EQ (player.getStatistics().framesPresented, 0u);
    EXPECT_FALSE (player.isReady());
}

TEST (DecoderThreadVideoPlayer, FollowsAPlayingClockFrameByFrameAndDropsFramesThatCameDueTogether)
{
    lyrevale::test::TemporaryFolder folder;
    const auto clip = writeNumberedClip (folder, "numbered.mp4", 4.0);

    video::DecoderThreadVideoPlayer player (2);
    ASSERT_TRUE (player.open (clip).wasOk());

    // A playing clock that stands still (speed 0) lets the queue fill to four frames.
    player.setPlaybackClock (clockAt (0.0, 1, true, 0.0));
    ASSERT_TRUE (
        tickUntil (player, [&] { return readShownFrame (player) == 0 && player.getStatistics().queueDepth == 4; }))
        << player.getStatusText();
    EXPECT_EQ (player.getStatistics().maxQueueDepth, 4u);
    const auto before = player.getStatistics();

    // Two frames due at one tick: the newer is shown, the older counts as dropped late; no seek.
    player.setPlaybackClock (clockAt (2.0 / 30.0, 1, true, 0.0));
    // One tick, without tickUntil: the frame has to come out of the full queue right away, and
    // exactly one late drop can be counted.
    player.update();
    EXPECT_EQ (readShownFrame (player), 2);
    const auto after = player.getStatistics();
    EXPECT_EQ (after.framesDroppedLate, before.framesDroppedLate + 1);
    EXPECT_EQ (after.seekRequests, before.seekRequests);

    // A clock that moves one display frame (1/60 s) per tick: every frame shown is the one due.
    for (int step = 1; step <= 60; ++step)
    {
        // Off the frame boundaries by 4 ms, so that rounding cannot decide which frame is due.
        const auto position = 2.0 / 30.0 + step / 60.0 + 0.004;
        const auto due = (int) std::floor (position * framesPerSecond + 0.5 + 1e-9);
        player.setPlaybackClock (clockAt (position, 1, true, 0.0));
        // An assertion and not an expectation: once a frame is missed the later steps would fail
        // too, each after its full waiting time.
        ASSERT_TRUE (tickUntil (player, [&] { return readShownFrame (player) == due; }))
            << "at " << position << " frame " << due << " is due, the picture shows " << readShownFrame (player);
    }
    // Compared with the count taken before the loop, so a single seek in the 60 steps is enough to
    // fail.
    EXPECT_EQ (player.getStatistics().seekRequests, after.seekRequests) << "continuous play does not seek";
    EXPECT_LE (player.getStatistics().maxQueueDepth, 4u);
}

TEST (DecoderThreadVideoPlayer, StopsReadingWhileInactiveAndResumesAtTheClock)
{
    lyrevale::test::TemporaryFolder folder;
    const auto clip = writeNumberedClip (folder, "numbered.mp4", 4.0);

    video::DecoderThreadVideoPlayer player (1);
    ASSERT_TRUE (player.open (clip).wasOk());
    // 1.0 s is frame 30. Waiting until four frames are queued as well gives the deactivation below
    // something to throw away.
    player.setPlaybackClock (clockAt (1.0, 1, true, 0.0));
    ASSERT_TRUE (
        tickUntil (player, [&] { return readShownFrame (player) == 30 && player.getStatistics().queueDepth == 4; }));

    // The queue must be empty as soon as this call returns, with no tick in between.
    player.setActive (false);
    EXPECT_EQ (player.getStatistics().queueDepth, 0u);
    const auto decoded = player.getStatistics().framesDecoded;
    const auto seeks = player.getStatistics().seekRequests;
    // The pauses add up to at least 100 ms, time enough for a decoder that was still running to
    // show itself in the count.
    for (int i = 0; i < 20; ++i)
    {
        player.update();
        juce::Thread::sleep (5);
    }
    // The one extra frame allows for a decode that was already under way when the player was made
    // inactive.
    EXPECT_LE (player.getStatistics().framesDecoded, decoded + 1) << "an inactive player decodes nothing more";
    EXPECT_EQ (readShownFrame (player), -1) << "an inactive player paints black";

    // Back in view with the clock moved on by a frame: the player seeks to it.
    player.setPlaybackClock (clockAt (2.0, 1, true, 0.0));
    player.setActive (true);
    EXPECT_TRUE (tickUntil (player, [&] { return readShownFrame (player) == 60; })) << readShownFrame (player);
    EXPECT_EQ (player.getStatistics().seekRequests, seeks + 1);
    EXPECT_FALSE (player.hasFailed());
}

TEST (DecoderThreadVideoPlayer, HonoursTheRotationOfTheStream)
{
    lyrevale::test::TemporaryFolder folder;
    // Left half red, right half blue; the container's display matrix (written by ffmpeg's mp4 muxer
    // from the rotate tag) turns it a quarter counter-clockwise, which is 270 degrees clockwise:
    // ffmpeg itself shows the blue half on top.
    const auto plain = folder / "plain.mp4";
    const auto clip = folder / "rotated.mp4";
    ASSERT_TRUE (
        lyrevale::test::runProgram ({ "ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                      "color=c=red:s=32x32:r=30:d=1[l];color=c=blue:s=32x32:r=30:d=1[r];[l][r]hstack",
                                      "-c:v", "libx264", "-crf", "1", "-pix_fmt", "yuv420p", plain.getFullPathName() })
            .wasOk());
    // The streams are copied, not encoded again, so both files hold the same pictures and differ
    // in the container's rotation only.
    ASSERT_TRUE (lyrevale::test::runProgram ({ "ffmpeg", "-nostdin", "-y", "-v", "error", "-i", plain.getFullPathName(),
                                               "-c", "copy", "-metadata:s:v:0", "rotate=90", clip.getFullPathName() })
                     .wasOk());
    // Checks the test's own material before the player is judged. If the installed ffmpeg did not
    // write the matrix, the clip would not be rotated and a failure further down would wrongly
    // point at the player. The lambda runs on the spot and keeps the child process local.
    const auto probed = [&]
    {
        juce::ChildProcess probe;
        probe.start ({ "ffprobe", "-v", "error", "-show_streams", clip.getFullPathName() });
        return probe.readAllProcessOutput();
    }();
    ASSERT_TRUE (probed.contains ("rotation=90")) << "ffprobe reads the display matrix";

    for (const auto name : { "plain", "rotated" })
    {
        // The name is a plain character pointer, so it is wrapped in a String to compare the text
        // and not the addresses.
        const auto rotated = juce::String (name) == "rotated";
        video::DecoderThreadVideoPlayer player (1);
        ASSERT_TRUE (player.open (rotated ? clip : plain).wasOk());
        player.setPlaybackClock (clockAt (0.5, 1));
        // These clips carry no frame numbers, so the wait is for the first presented frame instead
        // of a certain one.
        ASSERT_TRUE (
            tickUntil (player, [&] { return player.getStatistics().framesPresented > 0 || player.hasFailed(); }));
        ASSERT_FALSE (player.hasFailed()) << player.getStatusText();

        const auto info = player.getStreamInfo();
        // ffprobe gives the angle counter-clockwise and the player clockwise, so 90 becomes 360 -
        // 90 = 270.
        EXPECT_EQ (info.rotation, rotated ? 270 : 0) << name;
        EXPECT_TRUE (info.isRotationApplied);
        // A quarter turn swaps the sides: 64 x 32 is displayed as 32 x 64.
        EXPECT_EQ (player.getDisplaySize(), rotated ? std::make_pair (32.0, 64.0) : std::make_pair (64.0, 32.0))
            << name;

        if (rotated)
        {
            // Painted at exactly the display size, so there are no black bars and the colours meet
            // at y = 32. The samples at y = 10 and y = 54 keep well away from that edge, and the
            // limits of 200 and 60 leave room for lossy video coding.
            const auto picture = paintPlayer (player, 32, 64);
            const auto top = picture.getPixelAt (16, 10), bottom = picture.getPixelAt (16, 54);
            EXPECT_GT (top.getBlue(), 200);
            EXPECT_LT (top.getRed(), 60);
            EXPECT_GT (bottom.getRed(), 200);
            EXPECT_LT (bottom.getBlue(), 60);
        }
        else
        {
            const auto picture = paintPlayer (player, 64, 32);
            EXPECT_GT (picture.getPixelAt (10, 16).getRed(), 200);
            EXPECT_GT (picture.getPixelAt (54, 16).getBlue(), 200);
        }
    }
}

TEST (DecoderThreadVideoPlayer, ShowsAnHdrClipToneMappedToSdr)
{
    lyrevale::test::TemporaryFolder folder;
    const auto clip = folder / "pq.mp4";
    // Five frames of flat grey in 10 bit. The colour options mark the stream as PQ with BT.2020
    // primaries and limited range, and the player has to read those marks back from the file.
    ASSERT_TRUE (lyrevale::test::runProgram ({ "ffmpeg",
                                               "-nostdin",
                                               "-y",
                                               "-v",
                                               "error",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "color=c=gray:s=64x48:r=10:d=0.5",
                                               "-c:v",
                                               "libx264",
                                               "-pix_fmt",
                                               "yuv420p10le",
                                               "-color_trc",
                                               "smpte2084",
                                               "-color_primaries",
                                               "bt2020",
                                               "-colorspace",
                                               "bt2020nc",
                                               "-color_range",
                                               "tv",
                                               clip.getFullPathName() })
                     .wasOk());

    video::DecoderThreadVideoPlayer player (1);
    ASSERT_TRUE (player.open (clip).wasOk());
    // At 10 fps, 0.2 s is the third of the five frames, clear of both ends of the short clip.
    player.setPlaybackClock (clockAt (0.2, 1));
    ASSERT_TRUE (tickUntil (player, [&] { return player.getStatistics().framesPresented > 0 || player.hasFailed(); }));
    ASSERT_FALSE (player.hasFailed()) << player.getStatusText();

    const auto info = player.getStreamInfo();
    // The player reports short names of its own: smpte2084 comes back as pq and the range tv as
    // limited.
    EXPECT_EQ (info.transfer, "pq");
    EXPECT_EQ (info.primaries, "bt2020");
    EXPECT_EQ (info.matrix, "bt2020nc");
    EXPECT_EQ (info.range, "limited");
    // The bit depth describes the stream, so it stays 10 although the picture is tone-mapped for
    // display.
    EXPECT_EQ (info.bitDepth, 10u);
    EXPECT_TRUE (info.isHdr);
    EXPECT_TRUE (info.isDecoderToneMapped);
    EXPECT_TRUE (info.isHdrAt8Bit);

    // Mid grey as PQ code values is about 94 cd/m², a little under half of reference white: tone-mapped
    // it shows as a light grey (about 152), not as the 128 its code values would give as SDR.
    const auto pixel = paintPlayer (player).getPixelAt (32, 24);
    // The tolerance admits 140 to 164, which leaves out 128, the value that an untreated picture
    // would show.
    EXPECT_NEAR (pixel.getRed(), 152, 12);
    // The source is neutral grey, so the channels must stay close to each other; a wrong matrix or
    // primaries conversion would tint the result.
    EXPECT_NEAR (pixel.getGreen(), pixel.getRed(), 4);
    EXPECT_NEAR (pixel.getBlue(), pixel.getRed(), 4);
}

TEST (DecoderThreadVideoPlayer, RebuildsItsPipelineAtTheClockAfterAFileFault)
{
    lyrevale::test::TemporaryFolder folder;
    const auto clip = writeNumberedClip (folder, "numbered.mp4", 2.0);

    video::DecoderThreadVideoPlayer player (1);
    ASSERT_TRUE (player.open (clip).wasOk());
    ASSERT_TRUE (showPausedAt (player, 1.0, 1));

    // AVERROR turns the system's EIO into FFmpeg's negative error form, the way a failed read
    // would be reported.
    player.requestRecovery (AVERROR (EIO));
    player.requestRecovery (AVERROR (EIO)); // asked twice before the tick: one rebuild
    // The requests are taken up by the tick, and a rebuild in progress must not show as a failed
    // player.
    player.update();
    EXPECT_FALSE (player.hasFailed());
    // No new clock is set after the fault. The player has to come back to 1.0 s, frame 30, from
    // the clock it already holds.
    ASSERT_TRUE (tickUntil (player, [&] { return readShownFrame (player) == 30; })) << player.getStatusText();

    const auto statistics = player.getStatistics();
    // The two requests count as one loss, one attempt and one recovery, so the merging happens
    // before anything is counted.
    EXPECT_EQ (statistics.deviceLosses, 1u);
    EXPECT_EQ (statistics.recoveryAttempts, 1u);
    EXPECT_EQ (statistics.recoveries, 1u);
    EXPECT_EQ (statistics.recoveryFailures, 0u);
    EXPECT_GE (statistics.longestRecoverySeconds, statistics.lastRecoverySeconds);
}

TEST (DecoderThreadVideoPlayer, FailsLaterForAFileThatIsNoVideo)
{
    lyrevale::test::TemporaryFolder folder;
    const auto text = folder.write ("notes.mp4", "these are not the frames you are looking for");

    video::DecoderThreadVideoPlayer player;
    EXPECT_TRUE (player.open (text).wasOk()) << "opening is reported before the decoder has looked at the file";
    ASSERT_TRUE (tickUntil (player, [&] { return player.hasFailed(); }));
    // Only the start of the text is compared, which leaves the error code after 0x open.
    EXPECT_TRUE (player.getStatusText().startsWith ("Could not open the video with FFmpeg (0x"))
        << player.getStatusText();
    EXPECT_FALSE (player.isReady());
}

TEST (DecoderThreadVideoPlayer, FailsForAFileWhoseOnlyPictureIsItsCoverImage)
{
    // A song file with its cover art (an audio file named .mp4) has no moving picture: shown as a
    // video, it stayed black for good with a seek failure as its status. It is a file without video.
    lyrevale::test::TemporaryFolder folder;
    const auto song = folder / "song with cover.mp4";
    // Input 0 is three seconds of sound and input 1 a red picture cut to a single frame. The
    // attached_pic disposition marks that frame as cover art, although in the file it is a video
    // stream like others.
    ASSERT_TRUE (lyrevale::test::runProgram ({ "ffmpeg",
                                               "-nostdin",
                                               "-y",
                                               "-v",
                                               "error",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "sine=d=3",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "color=c=red:s=64x48:d=1",
                                               "-map",
                                               "0",
                                               "-map",
                                               "1",
                                               "-frames:v",
                                               "1",
                                               "-c:a",
                                               "aac",
                                               "-c:v",
                                               "mjpeg",
                                               "-disposition:v",
                                               "attached_pic",
                                               song.getFullPathName() })
                     .wasOk());

    video::DecoderThreadVideoPlayer player;
    ASSERT_TRUE (player.open (song).wasOk());
    // The clock is set again during the wait, as it would be in normal use, so the failure must
    // also come about while the player is being asked for a picture.
    ASSERT_TRUE (tickUntil (
        player, [&] { return player.hasFailed(); }, [&] { player.setPlaybackClock (video_clips::clockAt (0.0, 1)); }))
        << player.getStatusText();
    // The file itself opens, so the failure belongs to stream selection, a different message from
    // that of a file FFmpeg cannot read.
    EXPECT_TRUE (player.getStatusText().startsWith ("Could not select the video stream (0x")) << player.getStatusText();
    EXPECT_FALSE (player.isReady());
}

TEST (DecoderThreadVideoPlayer, KeepsTheClipsFrameIntervalWhenFastPlaybackShowsEveryOtherFrame)
{
    // Twice the speed on a display that refreshes at the clip's rate: two frames come due at every
    // tick and only the newer is shown. A frame step must still be one frame of the clip.
    lyrevale::test::TemporaryFolder folder;
    const auto clip = writeNumberedClip (folder, "numbered.mp4", 4.0);

    video::DecoderThreadVideoPlayer player (2);
    ASSERT_TRUE (player.open (clip).wasOk());
    player.setPlaybackClock (clockAt (0.0, 1, true, 0.0));
    ASSERT_TRUE (
        tickUntil (player, [&] { return readShownFrame (player) == 0 && player.getStatistics().queueDepth == 4; }))
        << player.getStatusText();

    for (int frame = 2; frame <= 80; frame += 2)
    {
        // 4 ms past the frame's own time is 0.12 of a frame, so the nearest frame is clear: for
        // frame 2 the position is 2.12 frames.
        const auto position = frame / 30.0 + 0.004;
        player.setPlaybackClock (clockAt (position, 1, true, 0.0));
        ASSERT_TRUE (tickUntil (player, [&] { return readShownFrame (player) == frame; }))
            << "frame " << frame << " is due, the picture shows " << readShownFrame (player);
    }
    const auto statistics = player.getStatistics();
    // Each of the 40 steps makes two frames due, so up to 40 drops are possible. The bound is
    // lower because a frame decoded late may be shown by itself for a tick.
    EXPECT_GT (statistics.framesDroppedLate, 10u);
    // An interval measured between the frames shown would be 2/30 s; the tolerance of a tenth of a
    // frame rules that out.
    EXPECT_NEAR (statistics.frameInterval, 1.0 / 30.0, 0.1 / 30.0);
}
