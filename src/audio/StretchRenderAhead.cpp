#include "audio/StretchRenderAhead.h"

#include <cmath>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <sched.h>
#endif

namespace stretch_render_ahead_detail
{
constexpr int minimumDepthBlocks = 4;
constexpr double minimumDepthSeconds = 0.1;

// While the stage is taken, or a change waits for the device's next block, the worker looks again
// after this long: well under any device period.
constexpr int idleWaitMs = 1;

// With the queue full, the worker sleeps until this long before the device's next block is due and
// then looks every idleWaitMs until that block has taken one, so that it renders as soon after a
// take as a worker that looked every millisecond all along.
constexpr double wakeLeadSeconds = 0.001;

int ticksToMs (juce::int64 ticks) noexcept
{
    return (int) (juce::Time::highResolutionTicksToSeconds (ticks) * 1000.0);
}

// Spins of a waiting message thread before it starts to sleep between looks, so that a worker on
// the same core gets to finish its block.
constexpr int spinsBeforeSleeping = 64;
} // namespace stretch_render_ahead_detail

StretchRenderAhead::StretchRenderAhead (Renderer& rendererToUse)
    : juce::Thread ("stretch ahead")
    , renderer (rendererToUse)
{
}

StretchRenderAhead::~StretchRenderAhead()
{
    setRunning (false);
}

int StretchRenderAhead::depthFor (int blockSize, double sampleRate) noexcept
{
    using namespace stretch_render_ahead_detail;
    if (blockSize <= 0)
        return minimumDepthBlocks;
    const auto forTime = sampleRate > 0.0 ? (int) std::ceil (minimumDepthSeconds * sampleRate / blockSize) : 0;
    return juce::jmax (minimumDepthBlocks, forTime);
}

void StretchRenderAhead::prepare (int blockSize, double sampleRate)
{
    jassert (!isThreadRunning());
    const auto depth = depthFor (blockSize, sampleRate);
    slotLength = juce::jmax (0, blockSize);

    // The framework's queue holds one item less than its size.
    fifo.setTotalSize (depth + 1);
    fifo.reset();
    blocks.assign ((size_t) depth + 1, Block {});
    samples.setSize (2, (depth + 1) * juce::jmax (1, slotLength));
    samples.clear();

    periodTicks = sampleRate > 0.0 ? juce::Time::secondsToHighResolutionTicks (slotLength / sampleRate) : 0;
    lastBlockTicks = 0;
}

void StretchRenderAhead::setRunning (bool shouldRun)
{
    if (shouldRun == isThreadRunning())
        return;

    if (shouldRun)
    {
        // An ordinary thread until the device's thread is known; then followDeviceThread sets it
        // just below that one.
        followedDeviceThread = nullptr;
        startThread (juce::Thread::Priority::highest);
    }
    else
    {
        stopThread (-1);
    }
}

//==============================================================================
bool StretchRenderAhead::tryAcquire() noexcept
{
    auto expected = 0;
    return stageHolder.compare_exchange_strong (expected, 1, std::memory_order_acquire);
}

void StretchRenderAhead::acquire() noexcept
{
    if (tryAcquire())
        return;

    // A worker filling its queue would otherwise take the stage again the moment it lets it go.
    ++ownersWaiting;
    for (int attempt = 0; !tryAcquire(); ++attempt)
    {
        if (attempt < stretch_render_ahead_detail::spinsBeforeSleeping)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    --ownersWaiting;
}

void StretchRenderAhead::release() noexcept
{
    stageHolder.store (0, std::memory_order_release);
}

bool StretchRenderAhead::tryAcquireForConsumer() noexcept
{
    const auto taken = tryAcquire();
    consumerWantsStage.store (!taken);
    return taken;
}

void StretchRenderAhead::noteDeviceThread() noexcept
{
    // The thread's handle is read from its own storage: no system call.
    const auto current = juce::Thread::getCurrentThreadId();
    if (deviceThread.load (std::memory_order_relaxed) != current)
        deviceThread.store (current);

    // Read from the clock's shared page, without a system call.
    lastBlockTicks.store (juce::Time::getHighResolutionTicks(), std::memory_order_relaxed);
}

int StretchRenderAhead::getPeriodMs() const noexcept
{
    using namespace stretch_render_ahead_detail;
    return periodTicks > 0 ? juce::jmax (idleWaitMs, ticksToMs (periodTicks)) : idleWaitMs;
}

int StretchRenderAhead::getWaitForTheNextBlock() const noexcept
{
    using namespace stretch_render_ahead_detail;
    if (periodTicks <= 0)
        return idleWaitMs;

    // The device's next block takes the change; while the device is quiet, none comes soon.
    const auto sinceLastBlock = juce::Time::getHighResolutionTicks() - lastBlockTicks.load (std::memory_order_relaxed);
    return sinceLastBlock < 2 * periodTicks ? idleWaitMs : getPeriodMs();
}

int StretchRenderAhead::getWaitBeforeNextLook() const noexcept
{
    using namespace stretch_render_ahead_detail;
    if (periodTicks <= 0)
        return idleWaitMs;

    // A full queue frees a slot only in one of the device's blocks, which come a period apart; the
    // audio thread never wakes the worker (that would take a lock), so it sleeps until the next is due.
    const auto sinceLastBlock = juce::Time::getHighResolutionTicks() - lastBlockTicks.load (std::memory_order_relaxed);
    const auto untilDue = periodTicks - sinceLastBlock;
    const auto lead = juce::Time::secondsToHighResolutionTicks (wakeLeadSeconds);
    if (untilDue > lead)
        return juce::jmax (idleWaitMs, ticksToMs (untilDue - lead));

    // The block is due, or late, or it took nothing (playback paused): the worker looks every
    // millisecond for a while, then, with the device quiet, once a period.
    if (sinceLastBlock < 2 * periodTicks)
        return idleWaitMs;
    return getPeriodMs();
}

void StretchRenderAhead::waitAfter (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::rendered:
            return;
        case Outcome::changeOnItsWay:
            wait (getWaitForTheNextBlock());
            return;
        case Outcome::nothingForNow:
            wait (getPeriodMs());
            return;
        case Outcome::nothingUntilWoken:
            // A wake that came since the renderer looked has left the event set: this returns at once.
            waitingToBeWoken = true;
            wait (-1);
            waitingToBeWoken = false;
            return;
    }
}

void StretchRenderAhead::followDeviceThread()
{
    const auto device = deviceThread.load();
    if (device == nullptr || device == followedDeviceThread)
        return;
    followedDeviceThread = device;

   #if JUCE_LINUX || JUCE_BSD
    int devicePolicy = SCHED_OTHER;
    sched_param deviceParam {};
    if (pthread_getschedparam ((pthread_t) device, &devicePolicy, &deviceParam) != 0)
        return;

    if (devicePolicy == SCHED_FIFO || devicePolicy == SCHED_RR)
    {
        // One step under the device, round-robin: the device thread of this program (and of any
        // other at the device's own priority) always comes first.
        const sched_param below { juce::jmax (sched_get_priority_min (SCHED_RR), deviceParam.sched_priority - 1) };
        if (below.sched_priority < deviceParam.sched_priority)
            pthread_setschedparam (pthread_self(), SCHED_RR, &below);
    }
    else
    {
        const sched_param ordinary {};
        pthread_setschedparam (pthread_self(), SCHED_OTHER, &ordinary);
    }
   #endif
}

//==============================================================================
const StretchRenderAhead::Block* StretchRenderAhead::peek (const float* (&channels)[2]) noexcept
{
    const auto current = generation.load();

    for (;;)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (1, start1, size1, start2, size2);
        if (size1 == 0)
            return nullptr;

        const auto& block = blocks[(size_t) start1];
        if (block.generation == current)
        {
            channels[0] = samples.getReadPointer (0, start1 * slotLength);
            channels[1] = samples.getReadPointer (1, start1 * slotLength);
            return &block;
        }

        fifo.finishedRead (1);
    }
}

void StretchRenderAhead::pop() noexcept
{
    if (fifo.getNumReady() > 0)
        fifo.finishedRead (1);
}

void StretchRenderAhead::discardAll() noexcept
{
    fifo.finishedRead (fifo.getNumReady());
}

//==============================================================================
void StretchRenderAhead::run()
{
    while (!threadShouldExit())
    {
        ++looks;
        followDeviceThread();

        auto outcome = Outcome::rendered;
        bool looked = false;
        const bool queueFull = fifo.getFreeSpace() <= 0;

        // While the audio thread, or another thread waiting for it, wants the stage, the worker stays off it.
        if (!queueFull && !consumerWantsStage.load() && ownersWaiting.load() == 0 && tryAcquire())
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToWrite (1, start1, size1, start2, size2);

            if (size1 > 0)
            {
                looked = true;
                auto& block = blocks[(size_t) start1];
                float* channels[2] = { samples.getWritePointer (0, start1 * slotLength),
                                       samples.getWritePointer (1, start1 * slotLength) };
                block.generation = generation.load();
                outcome = renderer.renderAhead (block, channels);
                if (outcome == Outcome::rendered)
                    fifo.finishedWrite (1);
            }

            release();
        }

        // Stopping wakes the worker at once; a seek frees the queue in a device block, as a take does.
        // A stage that another thread holds is let go within a block: the worker looks again shortly.
        if (queueFull)
            wait (getWaitBeforeNextLook());
        else if (!looked)
            wait (stretch_render_ahead_detail::idleWaitMs);
        else
            waitAfter (outcome);
    }
}
