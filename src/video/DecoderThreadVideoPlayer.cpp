/*
 * Plays a video by decoding it on a reader thread and choosing, at each update on the message
 * thread, the picture that fits the playback clock. startReader launches runReader, which opens
 * the file, carries out requested seeks and fills a short queue. update evaluates the clock and
 * decides whether to rebuild or seek; scheduleFrames then takes the due frames, and present turns
 * the chosen one into the image that paint draws. The threads share the queue and seek flags under
 * stateMutex, and simple flags and numbers as atomics. A clock must be set after open, because
 * open begins with close, which forgets the old one.
 */
#include "video/DecoderThreadVideoPlayer.h"

#include <cmath>
#include <new>

extern "C"
{
#include <libavutil/error.h>
}

namespace video
{
namespace decoder_thread_detail
{
constexpr size_t playingQueueLimit = 4;
constexpr size_t holdingQueueLimit = 1;
constexpr double readTimeoutSeconds = 8.0;
// Counts failures in a row: scheduleFrames sets the count back to zero at each frame it manages to
// show, so nine failures and one success start again from nothing.
constexpr int failuresBeforeFallback = 10;

double secondsSince (juce::int64 startTicks)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
}

juce::String withCode (const juce::String& text, int code)
{
    return text + " (" + formatErrorCode (code) + ")";
}

/** Faults of the file's storage, after which the pipeline is built again rather than given up. */
bool isPipelineFault (int code)
{
    return code == AVERROR (EIO);
}
} // namespace decoder_thread_detail

DecoderThreadVideoPlayer::DecoderThreadVideoPlayer (int threads)
    : decoderThreads (juce::jmax (1, threads))
{
}

// The reader must be joined before the members it uses go away, and destroying a std::thread that
// is still joinable would terminate the program.
DecoderThreadVideoPlayer::~DecoderThreadVideoPlayer()
{
    close();
}

int DecoderThreadVideoPlayer::getDefaultDecoderThreads()
{
    // A machine with 12 processors gets 4 threads, one with 2 gets 2.
    return juce::jlimit (1, 4, juce::SystemStats::getNumCpus());
}

void DecoderThreadVideoPlayer::setStatus (const juce::String& text)
{
    const std::scoped_lock lock (statusMutex);
    status = text;
}

// Called from both threads. Clearing loaded makes update stop scheduling frames, and failed is
// what the owner sees through hasFailed. An empty text clears the failure instead and leaves
// loaded and the status alone.
void DecoderThreadVideoPlayer::failWith (const juce::String& text)
{
    if (text.isEmpty())
    {
        failed = false;
        return;
    }
    loaded = false;
    failed = true;
    setStatus (text);
}

juce::String DecoderThreadVideoPlayer::getStatusText() const
{
    const std::scoped_lock lock (statusMutex);
    return status;
}

VideoPlaybackStatistics DecoderThreadVideoPlayer::getStatistics() const
{
    const std::scoped_lock lock (statisticsMutex);
    return statistics;
}

VideoStreamInfo DecoderThreadVideoPlayer::getStreamInfo() const
{
    const std::scoped_lock lock (infoMutex);
    return streamInfo;
}

std::pair<double, double> DecoderThreadVideoPlayer::getDisplaySize() const
{
    const std::scoped_lock lock (infoMutex);
    return { streamInfo.displayWidth, streamInfo.displayHeight };
}

juce::String DecoderThreadVideoPlayer::getBackendDescription() const
{
    return "FFmpeg decoder-thread JUCE-image scheduler (" + juce::String (decoderThreads) +
           (decoderThreads == 1 ? " thread)" : " threads)");
}

// Removing the picture counts as a change of picture, so the serial moves on here as it does in
// present, under the same lock as the image.
void DecoderThreadVideoPlayer::clearFrameImage()
{
    const std::scoped_lock lock (frameMutex);
    frontImage = {};
    ++pictureSerial;
}

// Success means only that the reader thread was started. The file is opened on that thread, so a
// bad container or codec shows up later through hasFailed and getStatusText, and a good file
// through isReady once its first frame is queued.
juce::Result DecoderThreadVideoPlayer::open (const juce::File& file)
{
    close();
    if (!file.existsAsFile())
        return juce::Result::fail ("The selected video file does not exist.");

    openedFile = file;
    failed = false;
    setStatus ("Opening " + file.getFileName() + " with the FFmpeg decoder...");

    if (auto started = startReader (std::nullopt); started.failed())
    {
        // This also clears the failed flag that startReader set, so the returned result is the one
        // report of a thread that could not start.
        close();
        return started;
    }
    return juce::Result::ok();
}

// Returns the player to its state before any file, and may be called when nothing is open. The
// active flag and the viewport size belong to the owner and are kept for the next file.
void DecoderThreadVideoPlayer::close()
{
    // Must come first: a reader still running could write loaded, the stream info or the queue
    // again after they were reset below.
    stopReader();
    loaded = false;
    failed = false;
    playing = false;
    resyncRequested = false;
    recoveryRequested = false;
    hold = false;
    lostCode = 0;
    duration = 0.0;
    currentFrameTime = 0.0;
    frameInterval = 1.0 / 30.0;
    rateNumerator = 30;
    rateDenominator = 1;
    {
        const std::scoped_lock lock (stateMutex);
        seekGeneration = 0;
    }
    // With no previous clock and a count of -1, the first active update after loading treats an
    // ordinary reposition count as new and seeks to the clock position.
    lastRepositionCount = -1;
    hasPreviousClock = false;
    previousClock = {};
    openedFile = juce::File();
    retryFrame.reset();
    consecutiveFailures = 0;
    converter.reset();
    {
        const std::scoped_lock lock (clockMutex);
        clock = {};
        clockSet = false;
    }
    clearFrameImage();
    {
        const std::scoped_lock lock (statisticsMutex);
        statistics = {};
    }
    {
        const std::scoped_lock lock (infoMutex);
        streamInfo = {};
    }
    setStatus ("No video loaded");
}

// Needs the former reader to have been joined, since assigning to a joinable std::thread
// terminates the program. A start position is handed over as a pending seek, which runReader
// carries out before it reads its first frame; without one, reading starts where the decoder
// opens.
juce::Result DecoderThreadVideoPlayer::startReader (std::optional<double> startPosition)
{
    failed = false;
    {
        const std::scoped_lock lock (stateMutex);
        stopRequested = false;
        seekRequested = startPosition.has_value();
        if (startPosition)
        {
            seekTarget = juce::jmax (0.0, *startPosition);
            ++seekGeneration;
        }
    }

    try
    {
        // The thread gets its own copy of the file, because openedFile belongs to the message
        // thread.
        reader = std::thread ([this, file = openedFile] { runReader (file); });
    }
    catch (const std::system_error& error)
    {
        failed = true;
        return juce::Result::fail ("Could not start the video decoder thread: " + juce::String (error.what()));
    }
    return juce::Result::ok();
}

// Ends the reader and leaves the flags ready for another one; it does nothing harmful when no
// reader runs. It must not be called on the reader thread, which cannot join itself. A waiting
// reader is woken by the notification, and one inside a file read is released by the interrupt
// check, which looks at stopRequested.
void DecoderThreadVideoPlayer::stopReader()
{
    {
        const std::scoped_lock lock (stateMutex);
        stopRequested = true;
        queue.clear();
        preview.reset();
    }
    stateCondition.notify_all();

    if (reader.joinable())
        reader.join();

    // Cleared after the join, because a flag left over from a seek or deactivation would make the
    // next reader's interrupt check give up while opening the file.
    abortRead = false;
    const std::scoped_lock lock (stateMutex);
    stopRequested = false;
    readerPaused = false;
    seekRequested = false;
    queue.clear();
    preview.reset();
}

// Runs on the reader thread just before it ends, and sorts the error into a rebuild or a final
// failure. A rebuild has to join this thread, so it is left to the next update.
void DecoderThreadVideoPlayer::readerFailed (bool firstFrameDelivered, int code)
{
    using namespace decoder_thread_detail;
    if (isPipelineFault (code))
    {
        // After the first frame, loaded stays set and failed stays clear, so the fault is not
        // reported as a failure while the rebuild is pending. Before the first frame the failure
        // is reported as well.
        requestRecovery (code);
        if (!firstFrameDelivered)
            failWith (withCode ("The video file could not be read while opening it", code));
        return;
    }
    if (code == AVERROR (ENOMEM))
    {
        failWith ("The video decoder ran out of memory while opening or decoding");
        return;
    }
    if (firstFrameDelivered)
    {
        {
            const std::scoped_lock lock (statisticsMutex);
            ++statistics.decodeErrors;
        }
        failWith (withCode ("Video decode failed", code));
    }
    else
    {
        failWith (withCode ("The video decoder could not decode a video frame", code));
    }
}

void DecoderThreadVideoPlayer::runReader (juce::File file)
{
    using namespace decoder_thread_detail;

    // An exception leaving a thread's function would terminate the program, so the handlers at the
    // end turn each one into a failed state with a status text.
    try
    {
        std::atomic<juce::int64> readStart { 0 };
        VideoFrameDecoder decoder;
        // A read that waits on the file ends when the player stops, seeks or goes inactive, or after
        // 8 seconds.
        decoder.setInterruptCheck (
            [this, &readStart]
            {
                // This check takes stateMutex, which is not recursive, so the decoder must not be
                // opened, sought or read while the reader holds that mutex.
                if (abortRead.load())
                    return true;
                {
                    const std::scoped_lock lock (stateMutex);
                    if (stopRequested)
                        return true;
                }
                const auto start = readStart.load();
                return start != 0 && secondsSince (start) > readTimeoutSeconds;
            });

        readStart = juce::Time::getHighResolutionTicks();
        if (const auto opened = decoder.open (file.getFullPathName(), true, decoderThreads); opened != 0)
        {
            {
                // An open broken off by stopReader is not a fault of the file, so it ends without
                // setting failed or a message.
                const std::scoped_lock lock (stateMutex);
                if (stopRequested)
                    return;
            }
            // A failed open is final for this reader whatever the code: it does not go through
            // readerFailed, so even an I/O error here does not ask for a rebuild.
            switch (decoder.getFailedStep())
            {
                case VideoFrameDecoder::OpenStep::container:
                    failWith (withCode ("Could not open the video with FFmpeg", opened));
                    break;
                case VideoFrameDecoder::OpenStep::stream:
                    failWith (withCode ("Could not select the video stream", opened));
                    break;
                case VideoFrameDecoder::OpenStep::decoder:
                    failWith (withCode ("Could not open the video decoder", opened));
                    break;
            }
            return;
        }

        auto publishInfo = [this, &decoder]
        {
            const auto info = decoder.getStreamInfo();
            {
                const std::scoped_lock lock (infoMutex);
                streamInfo = info;
            }
            rateNumerator = decoder.getFrameRateNumerator();
            rateDenominator = decoder.getFrameRateDenominator();
        };
        publishInfo();
        duration = decoder.getDuration();
        // The length of one frame is the inverse of the rate: 30000/1001 gives 1001/30000, about
        // 0.0334 s. scheduleFrames later refines it from the frame times.
        frameInterval = (double) decoder.getFrameRateDenominator() / (double) decoder.getFrameRateNumerator();
        auto publishedFormat = decoder.getStreamInfo().decodedFormat;
        auto publishedWidth = decoder.getStreamInfo().width, publishedHeight = decoder.getStreamInfo().height;

        bool endOfStream = false, firstFrameDelivered = false, previewPending = false;
        // A negative value means no seek target is being approached. It is set by a seek and goes
        // back to -1 at the first frame that is not skipped.
        double skipUntil = -1.0;

        for (;;)
        {
            std::uint64_t generation = 0;
            std::optional<double> target;
            {
                std::unique_lock lock (stateMutex);
                stateCondition.wait (lock,
                                     [this, &endOfStream]
                                     {
                                         // The limit follows the clock: a reader that sleeps with
                                         // one frame queued during a pause is woken by
                                         // setPlaybackClock when playing starts, and may then fill
                                         // the queue up to four.
                                         const auto limit = playing.load() ? playingQueueLimit : holdingQueueLimit;
                                         return stopRequested || seekRequested ||
                                                (!readerPaused && !endOfStream && queue.size() < limit);
                                     });
                if (stopRequested)
                    break;

                // Remembered under the same lock as the seek flags, so that after the unlocked
                // read the reader can tell whether requestSeek has asked for another position
                // meanwhile.
                generation = seekGeneration;
                if (seekRequested)
                {
                    // Cleared together with taking the request. requestSeek sets it under this
                    // same mutex, so an abort meant for a newer request cannot be wiped out here.
                    abortRead = false;
                    target = seekTarget;
                    seekRequested = false;
                    queue.clear();
                    // Where both are held, stateMutex is taken before statisticsMutex. Keep that
                    // order, since the opposite one elsewhere could deadlock.
                    const std::scoped_lock statisticsLock (statisticsMutex);
                    statistics.queueDepth = 0;
                }
            }

            if (target)
            {
                if (const auto result = decoder.seek (*target); result < 0)
                {
                    setStatus (withCode ("Decoder seek failed", result));
                    continue;
                }
                endOfStream = false;
                previewPending = true;
                // Decoding may resume well before the target, so earlier frames are passed over.
                // At 30 fps and a target of 10.0 s the limit is about 9.982: the frame at 9.933
                // ends at 9.967 and is skipped, while the one at 9.967 ends at 10.0 and is kept.
                skipUntil = juce::jmax (0.0, *target - 0.55 * frameInterval.load());
            }

            // The timeout is armed for this read alone. Zero afterwards switches it off, so time
            // spent waiting on a full queue does not count towards the 8 seconds.
            readStart = juce::Time::getHighResolutionTicks();
            const auto read = decoder.readFrame();
            readStart = 0;

            if (read == VideoFrameDecoder::ReadResult::error)
            {
                const auto code = decoder.getLastError();
                // The code of an interrupted read, which has three causes: a stop ends the loop, a
                // seek or deactivation goes back to the wait, and what remains is the timeout,
                // reported below as ETIMEDOUT. That is not an I/O fault for readerFailed, so a
                // stalled file leads to failure and not to a rebuild.
                if (code == AVERROR_EXIT)
                {
                    {
                        const std::scoped_lock lock (stateMutex);
                        if (stopRequested)
                            break;
                    }
                    // Given up for a seek or for inactivity: the seek that follows puts the decoder
                    // back in order.
                    if (abortRead.exchange (false))
                        continue;
                }
                readerFailed (firstFrameDelivered, code == AVERROR_EXIT ? AVERROR (ETIMEDOUT) : code);
                break;
            }

            if (read == VideoFrameDecoder::ReadResult::endOfStream)
            {
                if (!firstFrameDelivered)
                {
                    failWith ("The video decoder reached end-of-stream before decoding a frame");
                    break;
                }
                // Keeps the wait above from reading on past the end. The thread stays alive, and a
                // later seek clears the flag and resumes decoding.
                endOfStream = true;
                continue;
            }

            // The format or size can change in the middle of a stream. The info is published
            // before the frame is queued, because present converts with whatever info is current.
            if (const auto info = decoder.getStreamInfo();
                info.decodedFormat != publishedFormat || info.width != publishedWidth || info.height != publishedHeight)
            {
                publishInfo();
                publishedFormat = info.decodedFormat;
                publishedWidth = info.width;
                publishedHeight = info.height;
            }

            DecodedFrame decoded { decoder.getFrame(), decoder.getFrameTime(), decoder.getFrameDuration() };
            // A frame without a duration gets the current interval, as the skip test below needs
            // to know where the frame ends.
            if (decoded.duration <= 0.0)
                decoded.duration = frameInterval.load();
            if (decoded.frame == nullptr)
            {
                failWith ("The video decoder ran out of memory while opening or decoding");
                break;
            }
            {
                const std::scoped_lock lock (statisticsMutex);
                ++statistics.framesDecoded;
            }

            // The first frame after a seek is offered as a preview while the clock holds, so that
            // a long way to the target can show something early. scheduleFrames still refuses it
            // if it lies outside the path from the shown frame to the clock.
            if (previewPending)
            {
                const std::scoped_lock lock (stateMutex);
                if (!stopRequested && hold.load())
                    preview = decoded;
                previewPending = false;
            }

            // Frames before a seek target are decoded only to reach it.
            if (decoded.time + decoded.duration < skipUntil)
                continue;

            {
                const std::scoped_lock lock (stateMutex);
                // Another seek or a stop arrived during the read, so this frame belongs to an old
                // position and must not enter the queue. If it had reached its own target while
                // holding, it still serves as a preview, which gives a steady scrub pictures
                // although each seek is overtaken by the next.
                if (generation != seekGeneration || seekRequested || stopRequested)
                {
                    if (skipUntil >= 0.0 && !stopRequested && hold.load())
                        preview = decoded;
                }
                else
                {
                    if (queue.size() < playingQueueLimit)
                        queue.push_back (decoded);
                    {
                        const std::scoped_lock statisticsLock (statisticsMutex);
                        statistics.queueDepth = queue.size();
                        statistics.maxQueueDepth = juce::jmax (statistics.maxQueueDepth, statistics.queueDepth);
                    }
                    if (!firstFrameDelivered)
                    {
                        firstFrameDelivered = true;
                        loaded = true;
                        setStatus ("Ready - sequential FFmpeg decoder, audio-clock frame scheduler");
                        failed = false;
                        // setActive does not pause a reader that has yet to load, so a player made
                        // inactive during opening is paused here, after its first frame.
                        if (!active.load())
                            readerPaused = true;
                    }
                }
            }
            stateCondition.notify_all();
            skipUntil = -1.0;
        }
    }
    catch (const std::bad_alloc&)
    {
        failWith ("The video decoder ran out of memory while opening or decoding");
    }
    catch (const std::exception& error)
    {
        failWith ("Video decoder failed: " + juce::String (error.what()));
    }
    catch (...)
    {
        failWith ("Video decoder failed unexpectedly");
    }
}

void DecoderThreadVideoPlayer::setPlaybackClock (const VideoPlaybackClock& newClock)
{
    {
        const std::scoped_lock lock (clockMutex);
        clock = newClock;
        clockSet = true;
    }
    // The reader is woken only when play or pause changes, since that alters its queue limit; an
    // ordinary clock update need not disturb it.
    if (playing.exchange (newClock.isPlaying) != newClock.isPlaying)
        stateCondition.notify_all();
}

void DecoderThreadVideoPlayer::setActive (bool shouldBeActive)
{
    const auto wasActive = active.exchange (shouldBeActive);
    if (wasActive && !shouldBeActive && loaded.load())
    {
        retryFrame.reset();
        {
            const std::scoped_lock lock (stateMutex);
            readerPaused = true;
            queue.clear();
            preview.reset();
            // Breaks off a read in progress. The decoder's position is then uncertain, which is
            // why becoming active again goes through a seek.
            abortRead = true;
        }
        {
            const std::scoped_lock lock (statisticsMutex);
            statistics.queueDepth = 0;
        }
        stateCondition.notify_all();
    }
    else if (!wasActive && shouldBeActive)
    {
        if (loaded.load())
        {
            // The seek waits for the next update, which knows the clock position. It also unpauses
            // the reader.
            resyncRequested = true;
        }
        else
        {
            {
                const std::scoped_lock lock (stateMutex);
                readerPaused = false;
            }
            stateCondition.notify_all();
        }
    }
}

void DecoderThreadVideoPlayer::setViewportSize (int width, int height)
{
    // Negative sizes become 0. A new size is used from the next converted frame on; the picture
    // already shown is not converted again.
    viewportWidth = juce::jmax (0, width);
    viewportHeight = juce::jmax (0, height);
}

void DecoderThreadVideoPlayer::requestRecovery (int errorCode)
{
    // The code is stored before the flag is raised, so that update finds it when it sees the flag.
    // Further faults before that update replace the code but count as one loss.
    lostCode = errorCode;
    if (!recoveryRequested.exchange (true))
    {
        const std::scoped_lock lock (statisticsMutex);
        ++statistics.deviceLosses;
    }
}

void DecoderThreadVideoPlayer::requestSeek (double t)
{
    retryFrame.reset();
    {
        const std::scoped_lock lock (stateMutex);
        seekTarget = t;
        seekRequested = true;
        readerPaused = false;
        // Marks a frame now being decoded as belonging to the old position, even if the reader has
        // already finished its read. A waiting preview is left in place, as it may still lie on
        // the way to the new position.
        ++seekGeneration;
        queue.clear();
        // Under the lock: the reader clears it when it takes this request, never before.
        abortRead = true;
    }
    clearFrameImage();
    {
        const std::scoped_lock lock (statisticsMutex);
        ++statistics.seekRequests;
        statistics.queueDepth = 0;
    }
    stateCondition.notify_all();
}

bool DecoderThreadVideoPlayer::isNear (double frameTime, double t) const
{
    const auto current = currentFrameTime.load();
    const auto margin = 0.6 * frameInterval.load();
    if (t >= current)
        return frameTime >= current - margin && frameTime <= t + margin;
    return frameTime >= t - margin && frameTime <= current + margin;
}

void DecoderThreadVideoPlayer::scheduleFrames (double t)
{
    const auto holding = hold.load();
    const auto interval = frameInterval.load();

    std::optional<DecodedFrame> candidate;
    if (retryFrame)
    {
        candidate = std::move (retryFrame);
        retryFrame.reset();
        if (holding && !isNear (candidate->time, t))
            candidate.reset();
    }

    std::uint64_t dropped = 0;
    bool underrun = false;
    size_t depth = 0;
    {
        const std::scoped_lock lock (stateMutex);
        if (preview)
        {
            auto taken = std::move (preview);
            preview.reset();
            if (holding && isNear (taken->time, t))
                candidate = std::move (taken);
        }

        // Takes the newest frame due within half an interval. At 30 fps and t = 2.0 the limit is
        // 2.017: with 1.933, 1.967, 2.0 and 2.033 queued, 2.0 is shown, two are counted as dropped
        // and 2.033 stays for a later tick.
        while (!queue.empty() && queue.front().time <= t + 0.5 * interval)
        {
            if (candidate)
                ++dropped;
            candidate = std::move (queue.front());
            queue.pop_front();
        }

        // An empty queue counts as an underrun only while playing and more than one interval
        // before the end; during a hold or at the last frame it is normal.
        underrun = !candidate && !holding && queue.empty() && t + interval < duration.load();
        depth = queue.size();
    }

    {
        const std::scoped_lock lock (statisticsMutex);
        statistics.framesDroppedLate += dropped;
        statistics.queueDepth = depth;
        if (!candidate)
            ++statistics.ticksWithoutNewFrame;
        if (underrun)
            ++statistics.underruns;
    }

    if (!candidate)
        return;

    // Room was made in the queue, so the reader is woken before the conversion and can decode
    // while this thread converts.
    stateCondition.notify_all();
    if (present (*candidate) == PresentResult::failed)
    {
        {
            const std::scoped_lock lock (statisticsMutex);
            ++statistics.presentFailures;
        }
        if (++consecutiveFailures >= decoder_thread_detail::failuresBeforeFallback)
        {
            const auto reason = converter.getLastError();
            failWith ("Video presentation failed repeatedly; requesting backend fallback" +
                      (reason.isNotEmpty() ? ": " + reason : juce::String()));
            // failWith only sets flags, so the reader has to be ended separately. Joining is
            // allowed here because this runs on the message thread.
            stopReader();
        }
        return;
    }

    consecutiveFailures = 0;
    const auto previous = currentFrameTime.exchange (candidate->time);
    // Only a step to the next frame measures the interval: frames passed over on the way (fast
    // playback, a late tick) would make it several frames long, and frame steps and the scheduling
    // window with it.
    const auto step = candidate->time - previous;
    // The bounds leave out backward steps, repeats and jumps of 0.2 s or more. Each accepted step
    // moves the estimate by a tenth of the difference: 0.0333 and a step of 0.040 give 0.0340.
    if (dropped == 0 && step > 0.001 && step < 0.2)
        frameInterval = 0.9 * frameInterval.load() + 0.1 * step;

    const std::scoped_lock lock (statisticsMutex);
    statistics.frameTime = candidate->time;
    statistics.frameInterval = frameInterval.load();
    ++statistics.framesPresented;
}

DecoderThreadVideoPlayer::PresentResult DecoderThreadVideoPlayer::present (const DecodedFrame& frame)
{
    const auto info = getStreamInfo();
    juce::Image image;
    if (frame.frame == nullptr ||
        !converter.convert (*frame.frame, info, viewportWidth.load(), viewportHeight.load(), image))
        return PresentResult::failed;

    // The conversion is finished before the lock is taken, so paint waits only for the exchange of
    // the image. On a failed conversion the former picture and its serial stay as they were.
    const std::scoped_lock lock (frameMutex);
    frontImage = std::move (image);
    ++pictureSerial;
    return PresentResult::presented;
}

// Replaces the reader and its decoder, starting at t. True means the new thread runs; loaded stays
// false until its first frame arrives, so the measured time covers stopping and starting, not the
// wait for a picture. On failure startReader has set failed, which the owner can see.
bool DecoderThreadVideoPlayer::recover (double t, int code)
{
    const auto started = juce::Time::getHighResolutionTicks();
    {
        const std::scoped_lock lock (statisticsMutex);
        ++statistics.recoveryAttempts;
    }
    setStatus ("Rebuilding the video decoding pipeline after a file fault (" + formatErrorCode (code) + ")...");

    loaded = false;
    stopReader();
    retryFrame.reset();
    converter.reset();
    consecutiveFailures = 0;
    clearFrameImage();

    const auto result = startReader (clampToDuration (t, duration.load()));
    const auto elapsed = decoder_thread_detail::secondsSince (started);
    {
        const std::scoped_lock lock (statisticsMutex);
        statistics.lastRecoverySeconds = elapsed;
        statistics.longestRecoverySeconds = juce::jmax (statistics.longestRecoverySeconds, elapsed);
        if (result.failed())
            ++statistics.recoveryFailures;
        else
        {
            ++statistics.recoveries;
            statistics.queueDepth = 0;
        }
    }

    if (result.failed())
    {
        loaded = false;
        setStatus ("Video decoding pipeline recovery failed: " + result.getErrorMessage());
        return false;
    }
    setStatus ("Rebuilt the video decoding pipeline at " + juce::String (t, 3) + " s");
    return true;
}

void DecoderThreadVideoPlayer::update()
{
    std::optional<VideoPlaybackClock> clockCopy;
    {
        const std::scoped_lock lock (clockMutex);
        if (clockSet)
            clockCopy = clock;
    }

    auto now = juce::Time::getHighResolutionTicks();
    auto t = clockCopy ? clampToDuration (evaluateClockPosition (*clockCopy, now), duration.load())
                       : currentFrameTime.load();

    // Handled before the loaded test, because a fault can also come before the first frame, when
    // nothing is loaded yet.
    if (recoveryRequested.exchange (false))
    {
        if (!recover (t, lostCode.load()))
            return;
        if (clockCopy)
        {
            // The new reader already starts at the clock position, so this reposition is marked as
            // dealt with; otherwise the first update after loading would seek a second time.
            lastRepositionCount = clockCopy->repositionCount;
            previousClock = *clockCopy;
            hasPreviousClock = true;
            now = juce::Time::getHighResolutionTicks();
        }
    }

    if (!loaded.load() || !clockCopy)
        return;
    t = clampToDuration (evaluateClockPosition (*clockCopy, now), duration.load());

    if (!active.load())
    {
        // The clock is still followed while inactive, but no frames are taken. The resync on
        // becoming active covers any jump made meanwhile.
        previousClock = *clockCopy;
        hasPreviousClock = true;
        return;
    }

    hold = clockCopy->isScrubbing || !clockCopy->isPlaying;

    const auto interval = frameInterval.load();
    if (resyncRequested.exchange (false))
    {
        requestSeek (t);
    }
    else if (clockCopy->repositionCount != lastRepositionCount)
    {
        if (hasPreviousClock)
        {
            // Where the former clock would have stood when the new one was stamped. Smaller
            // corrections are left to the queue: the limit is 0.083 s at 30 fps and 0.075 s at 60
            // fps. Going back more than 0.75 of a frame behind the shown one always seeks, as the
            // queue runs forward from there.
            const auto p = evaluateClockPosition (previousClock, clockCopy->timeStamp);
            if (std::abs (t - p) > juce::jmax (2.5 * interval, 0.075) || t < currentFrameTime.load() - 0.75 * interval)
                requestSeek (t);
        }
        else
        {
            requestSeek (t);
        }
    }
    lastRepositionCount = clockCopy->repositionCount;
    previousClock = *clockCopy;
    hasPreviousClock = true;

    scheduleFrames (t);

    const auto info = getStreamInfo();
    const auto frameTime = currentFrameTime.load();
    const std::scoped_lock lock (statisticsMutex);
    statistics.clockTime = t;
    statistics.decoderTime = statistics.frameTime = frameTime;
    // Negative when the picture is behind the clock: a frame at 9.967 with the clock at 10.0 gives
    // -0.033.
    statistics.drift = frameTime - t;
    statistics.frameInterval = frameInterval.load();
    statistics.frameRate = rateDenominator.load() != 0 ? (double) rateNumerator.load() / rateDenominator.load() : 0.0;
    statistics.videoWidth = info.width;
    statistics.videoHeight = info.height;
}

void DecoderThreadVideoPlayer::paint (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::black);
    g.fillRect (area);
    // An inactive player leaves the area black, even if an image from before the deactivation is
    // still held.
    if (!active.load())
        return;
    const std::scoped_lock lock (frameMutex);
    paintFrameImage (g, area, frontImage);
}
} // namespace video
