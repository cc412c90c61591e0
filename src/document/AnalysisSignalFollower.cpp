/*
 * Runs one conversion on a thread of its own and hands the result to whoever waits, with `done`
 * and `signal` guarded by the mutex.
 */
#include "document/AnalysisSignalFollower.h"

#include "document/AnalysisSignalBuilder.h"

AnalysisSignalFollower::AnalysisSignalFollower (ReferenceCountedBuffer::Ptr bufferToFollow, double sampleRate)
    : buffer (std::move (bufferToFollow))
{
    jassert (buffer != nullptr);
    thread = std::thread (
        [this, sampleRate]
        {
            auto made = AnalysisSignalBuilder::followingLoad (*buffer, sampleRate, loadEnded, stopping);
            // Locked only after the conversion, so that isDone does not block while it runs.
            const std::lock_guard lock (mutex);
            signal = std::move (made);
            done = true;
            finished.notify_all();
        });
}

AnalysisSignalFollower::~AnalysisSignalFollower()
{
    // Set before the join, which would otherwise wait for the load to end.
    stopping = true;
    thread.join();
}

bool AnalysisSignalFollower::isDone() const
{
    const std::lock_guard lock (mutex);
    return done;
}

std::shared_ptr<std::vector<double>> AnalysisSignalFollower::waitForSignal()
{
    std::unique_lock lock (mutex);
    finished.wait (lock, [this] { return done; });
    return signal;
}
