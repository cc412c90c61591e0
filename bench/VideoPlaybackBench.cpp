// Playing a 1080p30 H.264 video: its frames decoded on 2 threads (argument 0) and also converted at the
// size they are shown, fitted into a 1280 x 720 window (argument 1), as fast as they come, beside the ffmpeg program
// decoding the same file on 2 threads into its null output; and the decoder-thread player following a real-time audio
// clock for the whole clip at 60 display frames a second, with the share of frames it had to drop because they came due
// late. Frame counts are the clip's 300 frames.
#include "PeerPrograms.h"
#include "video/DecoderThreadVideoPlayer.h"
#include "video/VideoFrameConverter.h"
#include "video/VideoFrameDecoder.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace video_playback_bench
{
constexpr int seconds = 10;
constexpr int framesPerSecond = 30;
constexpr int decoderThreads = 2;
constexpr int windowWidth = 1280, windowHeight = 720;

/** The clip, encoded once per run by ffmpeg from its moving test picture. */
struct Clip
{
    Clip()
    {
        folder.getFile().createDirectory();
        file = folder.getFile().getChildFile ("clip1080p30.mp4");
        if (!peer_programs::runToEnd ({ "/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=1920x1080:rate=30:duration=" + juce::String (seconds), "-c:v",
                                        "libx264", "-preset", "veryfast", "-b:v", "8M", "-pix_fmt", "yuv420p",
                                        file.getFullPathName() },
                                      600000))
            file = juce::File();
    }

    ~Clip() { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder;
    juce::File file;
};

const juce::File& getClip()
{
    static const Clip clip;
    return clip.file;
}

bool hasClip (benchmark::State& state)
{
    if (getClip().existsAsFile())
        return true;
    state.SkipWithError ("ffmpeg could not write the clip");
    return false;
}
} // namespace video_playback_bench

static void BM_VideoFramesDecodedAndConvertedAtTheFittedSize (benchmark::State& state)
{
    using namespace video_playback_bench;
    if (!hasClip (state))
        return;

    std::int64_t frames = 0;
    for (auto _ : state)
    {
        video::VideoFrameDecoder decoder;
        video::VideoFrameConverter converter;
        if (decoder.open (getClip().getFullPathName(), true, decoderThreads) != 0)
        {
            state.SkipWithError ("the decoder did not open");
            return;
        }
        const auto info = decoder.getStreamInfo();
        juce::Image image;
        while (decoder.readFrame() == video::VideoFrameDecoder::ReadResult::frame)
        {
            const auto frame = decoder.getFrame();
            if (frame == nullptr ||
                (state.range (0) != 0 && !converter.convert (*frame, info, windowWidth, windowHeight, image)))
            {
                state.SkipWithError ("a frame could not be converted");
                return;
            }
            ++frames;
        }
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    state.SetItemsProcessed (frames);
    state.counters["realTimeFactor"] =
        benchmark::Counter ((double) frames / framesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_VideoFramesDecodedAndConvertedAtTheFittedSize)
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

static void BM_FfmpegProgramDecodesTheClipToNull (benchmark::State& state)
{
    using namespace video_playback_bench;
    if (!hasClip (state))
        return;

    for (auto _ : state)
    {
        if (!peer_programs::runToEnd ({ "/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-threads",
                                        juce::String (decoderThreads), "-i", getClip().getFullPathName(), "-f", "null",
                                        "-" },
                                      600000))
        {
            state.SkipWithError ("ffmpeg failed");
            return;
        }
    }
    const auto frames = (std::int64_t) state.iterations() * seconds * framesPerSecond;
    state.SetItemsProcessed (frames);
    state.counters["realTimeFactor"] =
        benchmark::Counter ((double) frames / framesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_FfmpegProgramDecodesTheClipToNull)->Unit (benchmark::kMillisecond)->UseRealTime();

// One pass plays the clip in real time (10 s); what counts is the share of late-dropped frames.
static void BM_DecoderThreadPlayerFollowsARealTimeClock (benchmark::State& state)
{
    using namespace video_playback_bench;
    if (!hasClip (state))
        return;

    video::VideoPlaybackStatistics last;
    for (auto _ : state)
    {
        video::DecoderThreadVideoPlayer player (decoderThreads);
        player.setViewportSize (windowWidth, windowHeight);
        if (player.open (getClip()).failed())
        {
            state.SkipWithError ("the player did not open");
            return;
        }
        // As in the program: the window first shows the frame at the paused playhead, then play starts.
        video::VideoPlaybackClock clock;
        clock.repositionCount = 1;
        player.setPlaybackClock (clock);
        while (player.getStatistics().framesPresented == 0 && !player.hasFailed())
        {
            player.update();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        if (player.hasFailed())
        {
            state.SkipWithError (player.getStatusText().toRawUTF8());
            return;
        }
        const auto atStart = player.getStatistics();

        clock.isPlaying = true;
        const auto start = juce::Time::getHighResolutionTicks();
        const auto tick = std::chrono::microseconds (16667);
        auto next = std::chrono::steady_clock::now();
        for (;;)
        {
            const auto now = juce::Time::getHighResolutionTicks();
            clock.position = juce::Time::highResolutionTicksToSeconds (now - start);
            clock.timeStamp = now;
            if (clock.position > player.getDuration())
                break;
            player.setPlaybackClock (clock);
            player.update();
            next += tick;
            std::this_thread::sleep_until (next);
        }
        last = player.getStatistics();
        last.framesPresented -= atStart.framesPresented;
        last.framesDroppedLate -= atStart.framesDroppedLate;
        last.underruns -= atStart.underruns;
    }

    const auto shown = (double) last.framesPresented + (double) last.framesDroppedLate;
    state.counters["framesPresented"] = (double) last.framesPresented;
    state.counters["framesDroppedLate"] = (double) last.framesDroppedLate;
    state.counters["lateDropPercent"] = shown > 0.0 ? 100.0 * (double) last.framesDroppedLate / shown : 0.0;
    state.counters["underruns"] = (double) last.underruns;
}
BENCHMARK (BM_DecoderThreadPlayerFollowsARealTimeClock)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
