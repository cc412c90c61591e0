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

// While the queue is full the worker looks again after this long: well under any device period.
constexpr int idleWaitMs = 1;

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
    for (int attempt = 0; !tryAcquire(); ++attempt)
    {
        if (attempt < stretch_render_ahead_detail::spinsBeforeSleeping)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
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
        bool rendered = false;

        followDeviceThread();

        // While the audio thread wants the stage, the worker stays off it.
        if (fifo.getFreeSpace() > 0 && !consumerWantsStage.load() && tryAcquire())
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToWrite (1, start1, size1, start2, size2);

            if (size1 > 0)
            {
                auto& block = blocks[(size_t) start1];
                float* channels[2] = { samples.getWritePointer (0, start1 * slotLength),
                                       samples.getWritePointer (1, start1 * slotLength) };
                block.generation = generation.load();
                rendered = renderer.renderAhead (block, channels);
                if (rendered)
                    fifo.finishedWrite (1);
            }

            release();
        }

        if (!rendered)
            wait (stretch_render_ahead_detail::idleWaitMs);
    }
}
