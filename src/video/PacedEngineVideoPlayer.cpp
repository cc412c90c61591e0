/*
 * Keeps a self-timed video engine in step with an external clock. The host hands over a clock with
 * setPlaybackClock and then calls update, which drains the engine's event flags, corrects position
 * and rate in synchronise and then fetches a due frame in transferFrame. Following the clock
 * starts once the canPlay event has arrived and a clock has been set; close clears both
 * conditions. Seeks are asynchronous: seekTo starts one, and the seeked event handled in
 * processEvents completes it. The image, the status text and the statistics each have a mutex of
 * their own.
 */
#include "video/PacedEngineVideoPlayer.h"

#include <cmath>

namespace video
{
namespace paced_player_detail
{
constexpr double loadTimeoutSeconds = 10.0;
constexpr double minimumRate = 0.01, maximumRate = 16.0;
} // namespace paced_player_detail

PacedEngineVideoPlayer::PacedEngineVideoPlayer (EngineFactory engineFactory)
    : factory (std::move (engineFactory))
{
    if (factory == nullptr)
        factory = [] { return createFFmpegPacedVideoEngine(); };
}

PacedEngineVideoPlayer::~PacedEngineVideoPlayer()
{
    close();
}

void PacedEngineVideoPlayer::setStatus (const juce::String& text)
{
    const std::scoped_lock lock (statusMutex);
    status = text;
}

juce::String PacedEngineVideoPlayer::getStatusText() const
{
    const std::scoped_lock lock (statusMutex);
    return status;
}

VideoPlaybackStatistics PacedEngineVideoPlayer::getStatistics() const
{
    const std::scoped_lock lock (statisticsMutex);
    return statistics;
}

void PacedEngineVideoPlayer::setViewportSize (int width, int height)
{
    viewportWidth = juce::jmax (0, width);
    viewportHeight = juce::jmax (0, height);
}

void PacedEngineVideoPlayer::setPlaybackClock (const VideoPlaybackClock& newClock)
{
    clock = newClock;
    clockSet = true;
}

juce::Result PacedEngineVideoPlayer::open (const juce::File& file)
{
    close();
    failed = false;
    if (!file.existsAsFile())
        return juce::Result::fail ("The selected video file does not exist.");

    // A new event block for each load, so flags left over from an earlier video cannot be read as
    // this one's.
    events = std::make_shared<PacedEngineEvents>();
    engine = factory();
    if (engine == nullptr)
    {
        // close comes before setStatus because it writes "No video loaded" over the status; the
        // same order holds for a failed load below.
        close();
        const auto text = juce::String ("Could not create the video engine");
        setStatus (text);
        return juce::Result::fail (text);
    }
    if (const auto loading = engine->load (file, events); loading.failed())
    {
        close();
        setStatus (loading.getErrorMessage());
        return loading;
    }

    openedFile = file;
    // A non-zero loadStart arms the load timeout in processEvents; canPlay, the timeout itself and
    // close set it back to 0.
    loadStart = juce::Time::getHighResolutionTicks();
    setStatus ("Loading " + file.getFileName() + "...");
    return juce::Result::ok();
}

void PacedEngineVideoPlayer::close()
{
    loaded = failed = clockSet = seeking = pendingSeek = playing = playAfterSeek = false;
    // A count of -1 differs from a clock's count of 0 or more, so the first synchronise of the
    // next video seeks to the clock. The rate of 0 below likewise makes setRate pass a normal
    // speed such as 1.0 on to the new engine.
    lastRepositionCount = -1;
    currentRate = 0.0;
    if (engine != nullptr)
    {
        // The engine is stopped before it and the event block are let go, so nothing is reported
        // while the state below is reset.
        engine->pause();
        engine->shutdown();
    }
    engine.reset();
    events.reset();
    nativeWidth = nativeHeight = targetWidth = targetHeight = 0;
    duration = currentTime = 0.0;
    frameInterval = 1.0 / 30.0;
    openedFile = juce::File();
    loadStart = 0;
    {
        const std::scoped_lock lock (frameMutex);
        frontImage = {};
        // The serial changes together with the image, so the host repaints and the closed video's
        // last picture disappears.
        ++pictureSerial;
    }
    {
        const std::scoped_lock lock (statisticsMutex);
        statistics = {};
    }
    setStatus ("No video loaded");
}

void PacedEngineVideoPlayer::update()
{
    // Runs before the checks below because loaded is set in here, and the load timeout must work
    // without a clock too.
    processEvents();
    if (engine == nullptr || !loaded || !clockSet)
        return;

    const auto clockCopy = clock;
    if (active)
    {
        synchronise (clockCopy);
        transferFrame();
    }
    else
    {
        // A seek that finishes while inactive can start the engine in processEvents; this stops it
        // again in the same update. Once active again, synchronise measures how far the clock has
        // moved on and seeks if the gap is large.
        if (!engine->isPaused())
            engine->pause();
        playing = false;
    }
}

void PacedEngineVideoPlayer::processEvents()
{
    if (events == nullptr)
        return;
    const auto state = events; // held while the flags are read

    // exchange reads and clears a flag in one step, so an event raised at the same moment is
    // either handled now or kept for the next update.
    if (state->errorRaised.exchange (false))
    {
        loaded = false;
        failed = true;
        setStatus ("Video engine error " + juce::String (state->errorCode.load()) + " (" +
                   formatErrorCode (state->errorResult.load()) + ")");
    }
    if (state->metadataChanged.exchange (false))
        refreshMetadata();
    if (state->canPlay.exchange (false))
    {
        // Duration and size are refreshed before loaded is set, since synchronise uses them later
        // in the same update.
        refreshMetadata();
        loaded = true;
        failed = false;
        loadStart = 0;
        setStatus ("Ready - FFmpeg paced video-only frame server");
    }
    if (state->seeked.exchange (false))
    {
        // seeking has to be cleared before seekTo is called, or seekTo would just store the target
        // again. With a seek to 10 s in flight and requests for 20 s and then 30 s, the 30 s seek
        // alone is started here.
        seeking = false;
        if (pendingSeek)
        {
            pendingSeek = false;
            seekTo (pendingSeekTarget, playAfterSeek);
        }
        else if (playAfterSeek && clockSet && engine != nullptr)
        {
            // Starts at the clock's plain speed; synchronise adds any drift correction afterwards.
            setRate (clock.speed);
            engine->play();
            playing = true;
        }
    }
    if (state->ended.exchange (false))
        setStatus ("End of video");

    if (!loaded && !failed && loadStart != 0 &&
        juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - loadStart) >=
            paced_player_detail::loadTimeoutSeconds)
    {
        failed = true;
        loadStart = 0;
        setStatus ("Video engine timed out while loading the video");
    }
}

void PacedEngineVideoPlayer::refreshMetadata()
{
    if (engine == nullptr)
        return;
    // An unknown length leaves duration as it was, which is 0 after close.
    if (const auto d = engine->getDuration(); std::isfinite (d) && d > 0.0)
        duration = d;
    makeSurfacesFit();
}

juce::Point<int> PacedEngineVideoPlayer::getTargetSize (int width, int height, int viewportW, int viewportH)
{
    if (viewportW > 0 && viewportH > 0 && width > 0 && height > 0)
    {
        // The smaller ratio wins and 1.0 caps it: 3840 x 2160 in a 1280 x 1000 viewport gives s =
        // 1/3 and 1280 x 720. The lower limit of 1 keeps a very flat picture from rounding to a
        // height of 0.
        const auto s = juce::jmin (1.0, (double) viewportW / width, (double) viewportH / height);
        return { juce::jmax (1, (int) std::lround (s * width)), juce::jmax (1, (int) std::lround (s * height)) };
    }
    return { width, height };
}

bool PacedEngineVideoPlayer::makeSurfacesFit()
{
    int width = 0, height = 0;
    if (engine == nullptr || !engine->getNativeVideoSize (width, height) || width <= 0 || height <= 0)
        return false;

    // Worked out again for each transfer, so a resized viewport takes effect with the next new
    // frame.
    const auto target = getTargetSize (width, height, viewportWidth, viewportHeight);
    nativeWidth = width;
    nativeHeight = height;
    targetWidth = target.x;
    targetHeight = target.y;
    return true;
}

void PacedEngineVideoPlayer::transferFrame()
{
    if (!makeSurfacesFit())
        return;

    double time = 0.0;
    const auto tick = engine->onVideoStreamTick (time);
    if (tick == 0)
    {
        const std::scoped_lock lock (statisticsMutex);
        ++statistics.ticksWithoutNewFrame;
        return;
    }
    if (tick < 0)
        return;

    // The frame is converted into a local image without the lock, so paint waits only for the
    // short swap below.
    juce::Image image;
    if (const auto transferred = engine->transferVideoFrame (image, targetWidth, targetHeight); transferred != 0)
    {
        setStatus ("Video frame transfer failed (" + formatErrorCode (transferred) + ")");
        return;
    }
    {
        const std::scoped_lock lock (frameMutex);
        frontImage = image;
        ++pictureSerial;
    }

    // Only a step to the next frame measures the interval: frames the engine passed over between two
    // ticks (fast playback) would make it several frames long, and frame steps with it.
    const auto step = time - currentTime;
    currentTime = time;
    // A running average: from 0.0333 s, a step of 0.04 s gives 0.9 * 0.0333 + 0.1 * 0.04 = 0.034
    // s. Steps outside 1 to 200 ms, such as backward jumps or long gaps, do not count.
    if (tick == 1 && step > 0.001 && step < 0.2)
        frameInterval = 0.9 * frameInterval + 0.1 * step;

    const std::scoped_lock lock (statisticsMutex);
    statistics.frameTime = time;
    statistics.drift = time - statistics.clockTime;
    statistics.frameInterval = frameInterval;
    ++statistics.framesPresented;
}

void PacedEngineVideoPlayer::synchronise (const VideoPlaybackClock& clockCopy)
{
    using namespace paced_player_detail;
    const auto b = clampToDuration (evaluateClockPosition (clockCopy, juce::Time::getHighResolutionTicks()), duration);
    const auto e = engine->getCurrentTime();
    {
        const std::scoped_lock lock (statisticsMutex);
        statistics.clockTime = b;
        statistics.decoderTime = e;
        statistics.frameTime = currentTime;
        statistics.drift = currentTime - b;
        statistics.frameInterval = frameInterval;
        statistics.frameRate = frameInterval > 0.0 ? 1.0 / frameInterval : 0.0;
        statistics.videoWidth = (std::uint32_t) nativeWidth;
        statistics.videoHeight = (std::uint32_t) nativeHeight;
    }

    if (clockCopy.repositionCount != lastRepositionCount)
    {
        // Stored before the seek, so one jump of the playhead causes one seek. This branch comes
        // before the seeking check, so a jump during a seek still reaches seekTo and becomes the
        // pending target.
        lastRepositionCount = clockCopy.repositionCount;
        setRate (clockCopy.speed);
        seekTo (b, clockCopy.isPlaying && !clockCopy.isScrubbing);
        return;
    }

    // Drift means nothing until the seek lands, so rate and play state are left to the seeked
    // event.
    if (seeking)
        return;

    auto r = juce::jlimit (minimumRate, maximumRate, std::isfinite (clockCopy.speed) ? clockCopy.speed : 1.0);
    if (!clockCopy.isPlaying || clockCopy.isScrubbing)
    {
        if (!engine->isPaused())
            engine->pause();
        playing = false;
        return;
    }

    // Positive when the engine lags behind the clock, the opposite sign to statistics.drift.
    const auto x = b - e;
    // At 30 fps five frames are 0.167 s, so the 0.25 s floor applies; at 15 fps the limit is 0.333
    // s.
    if (std::abs (x) > juce::jmax (5.0 * frameInterval, 0.25))
    {
        seekTo (b, true);
        return;
    }
    if (std::abs (x) > juce::jmax (0.5 * frameInterval, 0.008))
    {
        // At 30 fps and speed 1, a lag of 0.1 s exceeds two frames (0.067 s) and gives rate 1.02,
        // while a lead of 0.03 s gives 0.99. Drift within half a frame keeps the plain speed,
        // which stops the rate from flickering around the target.
        const auto v = std::abs (x) > 2.0 * frameInterval ? 0.02 : 0.01;
        r = x > 0.0 ? r * (1.0 + v) : r * (1.0 - v);
        // Counts a correction when the rate changes, not on every tick that holds the same nudge.
        if (std::abs (r - currentRate) >= 0.0001)
        {
            const std::scoped_lock lock (statisticsMutex);
            ++statistics.rateCorrections;
        }
    }

    setRate (r);
    // Both are checked because playing is the player's own record, while the engine can report
    // itself paused regardless of it.
    if (playing && !engine->isPaused())
        return;
    engine->play();
    playing = true;
}

bool PacedEngineVideoPlayer::setRate (double rate)
{
    if (std::abs (rate - currentRate) < 0.0001)
        return true;
    if (!engine->isPlaybackRateSupported (rate))
    {
        setStatus ("Playback rate " + juce::String (rate, 3) + "x is not supported for this file");
        return false;
    }
    if (const auto result = engine->setPlaybackRate (rate); result != 0)
    {
        setStatus ("Could not set playback rate (" + formatErrorCode (result) + ")");
        return false;
    }
    // Updated on success only, so a refused rate leaves the old one in force and is tried again on
    // the next call.
    currentRate = rate;
    return true;
}

void PacedEngineVideoPlayer::seekTo (double t, bool playAfterwards)
{
    const auto b = clampToDuration (t, duration);
    if (seeking)
    {
        pendingSeekTarget = b;
        pendingSeek = true;
        playAfterSeek = playAfterwards;
        return;
    }

    engine->pause();
    playing = false;
    playAfterSeek = playAfterwards;
    if (const auto result = engine->setCurrentTime (b); result != 0)
    {
        setStatus ("Video seek failed (" + formatErrorCode (result) + ")");
        return;
    }
    // Set only after the engine accepted the seek: after a refusal no seeked event would come to
    // clear it, and synchronise would stay blocked.
    seeking = true;
    currentTime = b;
    {
        const std::scoped_lock lock (frameMutex);
        // Drops the picture of the old position, so paint shows black until a frame from the new
        // one arrives.
        frontImage = {};
        ++pictureSerial;
    }
    const std::scoped_lock lock (statisticsMutex);
    statistics.frameTime = b;
    statistics.drift = 0.0;
    ++statistics.seekRequests;
}

void PacedEngineVideoPlayer::paint (juce::Graphics& g, juce::Rectangle<int> area)
{
    const std::scoped_lock lock (frameMutex);
    paintFrameImage (g, area, frontImage);
}
} // namespace video
