#pragma once

#include "audio/ReferenceCountedBuffer.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** Makes a song's analysis signal on a thread of its own while the song's file loads, from the
    blocks as the loader publishes them (AnalysisSignalBuilder::followingLoad), so that the signal
    is ready soon after the last block instead of being made from the whole buffer afterwards.

    The audio model starts one when a load hands out its buffer and tells it when the load has
    ended; whoever needs the signal then takes it with waitForSignal. Deleting it stops the work
    and waits for its thread, which takes no longer than one block's conversion.
*/
class AnalysisSignalFollower
{
public:
    AnalysisSignalFollower (ReferenceCountedBuffer::Ptr bufferToFollow, double sampleRate);
    ~AnalysisSignalFollower();

    /** The buffer whose load this follows. */
    const ReferenceCountedBuffer* getBuffer() const noexcept { return buffer.get(); }

    /** No more samples will come: the load finished. Any thread. */
    void noteLoadEnded() noexcept { loadEnded = true; }

    bool hasLoadEnded() const noexcept { return loadEnded.load(); }

    /** Whether the signal is made (waitForSignal then returns at once). */
    bool isDone() const;

    /** Waits until the signal is made and returns it; the same signal to every caller. Call it once
        the load has ended, or it waits for the load too. Not on the message thread unless
        isDone(). */
    std::shared_ptr<std::vector<double>> waitForSignal();

private:
    const ReferenceCountedBuffer::Ptr buffer;
    std::atomic<bool> loadEnded { false };
    std::atomic<bool> stopping { false };

    mutable std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::shared_ptr<std::vector<double>> signal;

    std::thread thread;

    AnalysisSignalFollower (const AnalysisSignalFollower&) = delete;
    AnalysisSignalFollower& operator= (const AnalysisSignalFollower&) = delete;
};
