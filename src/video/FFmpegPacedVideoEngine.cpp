/*
 * Splits playback between a decoding thread, which runs run(), and a caller that steers it through
 * fields guarded by one mutex. The play position isn't stored as it moves: it is worked out from
 * an anchor position, the ticks at which that anchor was set, and the rate. Control calls change
 * these fields or leave a seek target, and the thread picks them up on its next turn. It publishes
 * each due frame as current and raises frameSerial, which the tick and transfer calls compare with
 * the last serial taken. Progress and errors go out as flags in the shared events object.
 */
#include "video/FFmpegPacedVideoEngine.h"

#include <cmath>
#include <limits>
#include <new>

extern "C"
{
#include <libavutil/error.h>
}

namespace video
{
std::unique_ptr<PacedVideoEngine> createFFmpegPacedVideoEngine()
{
    return std::make_unique<FFmpegPacedVideoEngine>();
}

FFmpegPacedVideoEngine::~FFmpegPacedVideoEngine()
{
    shutdown();
}

juce::Result FFmpegPacedVideoEngine::load (const juce::File& file, std::shared_ptr<PacedEngineEvents> events)
{
    // The old thread must be joined before anything is reset, since it writes the same fields.
    shutdown();
    {
        const std::scoped_lock lock (mutex);
        stopRequested = false;
        playing = ended = loaded = false;
        rate = 1.0;
        anchorPosition = 0.0;
        anchorTicks = juce::Time::getHighResolutionTicks();
        seekTarget.reset();
        current = {};
        frameSerial = 0;
    }
    transferredSerial = 0;
    converter.reset();

    try
    {
        // The thread holds its own file and shared events, so neither depends on the caller
        // keeping them alive.
        thread = std::thread ([this, file, events = std::move (events)] { run (file, events); });
    }
    catch (const std::system_error& error)
    {
        return juce::Result::fail ("Could not start the video engine thread: " + juce::String (error.what()));
    }
    return juce::Result::ok();
}

void FFmpegPacedVideoEngine::shutdown()
{
    {
        const std::scoped_lock lock (mutex);
        // Set under the mutex so that the thread can't miss the wake-up between testing the flag
        // and starting to wait. The lock has to be released before the join, because the thread
        // needs it to finish.
        stopRequested = true;
    }
    condition.notify_all();
    if (thread.joinable())
        thread.join();

    const std::scoped_lock lock (mutex);
    current = {};
    loaded = false;
}

void FFmpegPacedVideoEngine::raiseError (PacedEngineEvents& events, int code, int result)
{
    // The flag goes last, so whoever sees errorRaised finds both codes already filled in.
    events.errorCode = code;
    events.errorResult = result;
    events.errorRaised = true;
}

// The caller must hold the mutex. From an anchor of 10 s at rate 2, 1.5 s of real time gives 13 s,
// or 12 s if that is the duration. The clock stands at the anchor while paused, ended or seeking.
// An unknown duration is NaN, and then only the lower bound applies.
double FFmpegPacedVideoEngine::getPositionLocked (juce::int64 now) const
{
    auto position = anchorPosition;
    if (playing && !ended && !seekTarget)
        position += rate * juce::Time::highResolutionTicksToSeconds (now - anchorTicks);
    return std::isfinite (duration) && duration > 0.0 ? juce::jlimit (0.0, duration, position)
                                                      : juce::jmax (0.0, position);
}

void FFmpegPacedVideoEngine::run (juce::File file, std::shared_ptr<PacedEngineEvents> events)
{
    try
    {
        VideoFrameDecoder decoder;
        // Lets shutdown break off a blocking read. The check locks the mutex, which isn't
        // recursive, so reads and seeks must run with it released or the thread would deadlock on
        // itself.
        decoder.setInterruptCheck (
            [this]
            {
                const std::scoped_lock lock (mutex);
                return stopRequested;
            });
        if (const auto opened = decoder.open (file.getFullPathName(), false, 2); opened != 0)
        {
            raiseError (*events, 4, opened);
            return;
        }

        const auto streamInfo = decoder.getStreamInfo();
        {
            const std::scoped_lock lock (mutex);
            info = streamInfo;
            duration = decoder.getDuration() > 0.0 ? decoder.getDuration() : std::numeric_limits<double>::quiet_NaN();
            displayWidth = (int) std::lround (streamInfo.displayWidth);
            displayHeight = (int) std::lround (streamInfo.displayHeight);
        }
        // Raised after the locked block, so a reader that sees it finds the duration and size in
        // place.
        events->metadataChanged = true;

        std::optional<Frame> next;
        double frameDuration = 1.0 / 30.0;
        // Fills next and returns true, or returns false at the end, on an interrupt or on an
        // error. Only an error sets errorRaised, which is how callers tell the cases apart. Call
        // it without the mutex.
        auto decodeNext = [&]() -> bool
        {
            for (;;)
            {
                const auto read = decoder.readFrame();
                if (read == VideoFrameDecoder::ReadResult::frame)
                {
                    next = Frame { decoder.getFrame(), decoder.getFrameTime() };
                    frameDuration = decoder.getFrameDuration();
                    return next->frame != nullptr;
                }
                if (read == VideoFrameDecoder::ReadResult::endOfStream)
                    return false;
                if (decoder.getLastError() == AVERROR_EXIT)
                    return false;
                raiseError (*events, 3, decoder.getLastError());
                return false;
            }
        };

        // A first frame is required before the engine counts as loaded; a file that opens but
        // yields none is reported as invalid data.
        if (!decodeNext())
        {
            if (!events->errorRaised.load())
                raiseError (*events, 3, AVERROR_INVALIDDATA);
            return;
        }
        {
            const std::scoped_lock lock (mutex);
            info = decoder.getStreamInfo();
            current = std::move (*next);
            next.reset();
            ++frameSerial;
            loaded = true;
        }
        events->canPlay = true;

        // From here the mutex is held except while decoding, seeking or waiting, so each turn
        // decides on a consistent set of fields.
        std::unique_lock lock (mutex);
        while (!stopRequested)
        {
            if (seekTarget)
            {
                const auto target = *seekTarget;
                lock.unlock();
                next.reset();
                auto reached = decoder.seek (target) >= 0;
                std::optional<Frame> landed;
                // The frame shown is the last one due at the target (half a frame early counts as due);
                // the first one after it stays as the next frame.
                while (reached && decodeNext())
                {
                    if (landed && next->time > target + 0.5 * decoder.getFrameDuration())
                        break;
                    landed = std::move (next);
                    next.reset();
                }
                lock.lock();
                // A newer target may have arrived while the lock was released. This outcome is
                // then dropped and the next turn seeks again.
                if (seekTarget && *seekTarget == target)
                {
                    seekTarget.reset();
                    anchorPosition = target;
                    // The clock restarts now, so time spent decoding towards the target doesn't
                    // count as play time.
                    anchorTicks = juce::Time::getHighResolutionTicks();
                    ended = !landed.has_value() || !reached;
                    if (landed)
                    {
                        current = std::move (*landed);
                        ++frameSerial;
                    }
                    events->seeked = true;
                }
                continue;
            }

            if (!playing || ended)
            {
                // Needs no predicate, since every wake-up goes back to the top and tests all
                // conditions afresh.
                condition.wait (lock);
                continue;
            }

            if (!next)
            {
                // Decoding may take long, and holding the lock would block the control calls
                // meanwhile.
                lock.unlock();
                const auto decoded = decodeNext();
                lock.lock();
                if (!decoded)
                {
                    if (events->errorRaised.load())
                        break;
                    // With a seek pending, running out of frames at the old position doesn't end
                    // playback.
                    if (!seekTarget)
                    {
                        // The position must be taken before ended is set, because
                        // getPositionLocked stops adding elapsed time after that.
                        anchorPosition = getPositionLocked (juce::Time::getHighResolutionTicks());
                        ended = true;
                        events->ended = true;
                    }
                }
                continue;
            }

            // A frame is due half its length early: with 0.04 s frames, the one at 1.00 s shows
            // from 0.98 s. Late frames replace each other without waiting, which is how playback
            // catches up.
            const auto position = getPositionLocked (juce::Time::getHighResolutionTicks()) + 0.5 * frameDuration;
            if (next->time <= position)
            {
                current = std::move (*next);
                next.reset();
                ++frameSerial;
                continue;
            }

            // Media time is divided by the rate: 0.01 s ahead at rate 2 waits 5 ms. The 20 ms cap
            // matters because pause doesn't notify the condition, so the thread notices it only
            // when this wait ends.
            const auto wait = juce::jlimit (0.001, 0.02, (next->time - position) / juce::jmax (0.01, rate));
            condition.wait_for (lock, std::chrono::duration<double> (wait));
        }
    }
    catch (const std::bad_alloc&)
    {
        raiseError (*events, 3, AVERROR (ENOMEM));
    }
    catch (...)
    {
        raiseError (*events, 3, AVERROR_BUG);
    }
}

double FFmpegPacedVideoEngine::getDuration() const
{
    const std::scoped_lock lock (mutex);
    return duration;
}

bool FFmpegPacedVideoEngine::getNativeVideoSize (int& width, int& height) const
{
    const std::scoped_lock lock (mutex);
    width = displayWidth;
    height = displayHeight;
    return loaded && width > 0 && height > 0;
}

double FFmpegPacedVideoEngine::getCurrentTime() const
{
    const std::scoped_lock lock (mutex);
    if (seekTarget)
        return *seekTarget;
    return getPositionLocked (juce::Time::getHighResolutionTicks());
}

bool FFmpegPacedVideoEngine::isPaused() const
{
    const std::scoped_lock lock (mutex);
    return !playing;
}

void FFmpegPacedVideoEngine::play()
{
    {
        const std::scoped_lock lock (mutex);
        // Setting the ticks anew while already playing would lose the time elapsed since the
        // anchor.
        if (playing)
            return;
        anchorTicks = juce::Time::getHighResolutionTicks();
        playing = true;
    }
    condition.notify_all();
}

void FFmpegPacedVideoEngine::pause()
{
    const std::scoped_lock lock (mutex);
    if (!playing)
        return;
    // Must come before playing is cleared, or the elapsed time would be left out.
    anchorPosition = getPositionLocked (juce::Time::getHighResolutionTicks());
    playing = false;
}

bool FFmpegPacedVideoEngine::isPlaybackRateSupported (double newRate) const
{
    return std::isfinite (newRate) && newRate > 0.0 && newRate <= maximumRate;
}

int FFmpegPacedVideoEngine::setPlaybackRate (double newRate)
{
    if (!isPlaybackRateSupported (newRate))
        return AVERROR (EINVAL);
    {
        const std::scoped_lock lock (mutex);
        const auto now = juce::Time::getHighResolutionTicks();
        // The time so far is settled at the old rate first. After 4 s at rate 1, a change to 2
        // gives 10 s three seconds later; without the new anchor it would jump to 14.
        anchorPosition = getPositionLocked (now);
        anchorTicks = now;
        rate = newRate;
    }
    condition.notify_all();
    return 0;
}

int FFmpegPacedVideoEngine::setCurrentTime (double seconds)
{
    if (!std::isfinite (seconds))
        return AVERROR (EINVAL);
    {
        const std::scoped_lock lock (mutex);
        if (!loaded)
            return AVERROR (EAGAIN);
        // Only leaves a request and returns before the seek is done. A later call replaces the
        // target, so the latest one wins.
        seekTarget = juce::jmax (0.0, seconds);
        anchorPosition = *seekTarget;
        ended = false;
    }
    condition.notify_all();
    return 0;
}

int FFmpegPacedVideoEngine::onVideoStreamTick (double& presentationTime)
{
    const std::scoped_lock lock (mutex);
    if (current.frame == nullptr || frameSerial == transferredSerial)
        return 0;
    presentationTime = current.time;
    // Counts the frames published since the last transfer: serial 12 against 9 gives 3, so a value
    // above 1 means that frames were passed over.
    return (int) juce::jmin<std::uint64_t> (frameSerial - transferredSerial, std::numeric_limits<int>::max());
}

int FFmpegPacedVideoEngine::transferVideoFrame (juce::Image& target, int width, int height)
{
    Frame frame;
    VideoStreamInfo streamInfo;
    {
        // Only the copies are made under the lock; the conversion runs after it, so it doesn't
        // hold up the decoding thread.
        const std::scoped_lock lock (mutex);
        frame = current;
        streamInfo = info;
        transferredSerial = frameSerial;
    }
    if (frame.frame == nullptr)
        return AVERROR (EAGAIN);
    if (!converter.convert (*frame.frame, streamInfo, width, height, target))
        return AVERROR (ENOMEM);
    return 0;
}
} // namespace video
