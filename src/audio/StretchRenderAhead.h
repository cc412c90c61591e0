#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** The render-ahead of the stretched song: a worker thread that runs the time stretcher ahead of
    the audio device into a lock-free queue of blocks, so that the device callback only copies the
    song out and shapes it.

    The stretch stage (the stretcher, the source's read cursor and where the next block starts)
    belongs to whichever thread holds the stage: the worker while it renders one block, the audio
    thread (or the message thread while the device is quiet) while it moves the stage. Ownership is
    taken with an atomic flag, never with a lock, and the audio thread never waits for it: when the
    worker holds it, the audio thread leaves what needed it for its next block and says so, and the
    worker then leaves the stage alone until the audio thread has had it.

    The worker runs below the device's thread: a real-time thread one step under it when the device
    thread is a real-time one (as it is with JACK), otherwise an ordinary thread. So two programs
    playing side by side share the processors as their device threads do, and neither's worker can
    hold a core that the other's device thread needs.

    Every block carries the generation of the stage it was rendered in. The owner starts a new
    generation whenever the stage is moved or reset, and the consumer throws away blocks of older
    generations, so a jump flushes everything rendered ahead.

    While the queue is full the worker sleeps until shortly before the device's next block is due,
    and looks every millisecond from then until that block has taken one: the audio thread never
    signals it. With room but nothing to render it sleeps until it is woken (stopped, paused, no
    source: the message thread wakes it with the command that changes that), looks every
    millisecond while such a command waits for the device's next block, and once a device period
    while the song stands at its end. Stopping wakes it at once.

    The queue holds depthFor (blockSize) blocks: at 512 frames and 44.1 kHz 9 blocks, about 104 ms,
    which rides out the worker losing its core for that long on a busy machine. A change of speed or
    pitch reaches the stretcher at the next block it renders, so it is heard at most that much later;
    the blocks carry the speed they were rendered at, and the play position follows them.
*/
class StretchRenderAhead : private juce::Thread
{
public:
    /** One stretch of a block: the source jumped to the loop start before it (wraps), then `length`
        output samples from `offset` were asked of the stretcher, starting at source position `x`;
        it delivered `delivered` of them.
    */
    struct Segment
    {
        bool wraps = false;
        int offset = 0;
        int length = 0;
        double x = 0.0;
        int delivered = 0;
    };

    /** A block of n output samples made of at most two segments (two when a loop wraps inside it). */
    struct Block
    {
        juce::uint32 generation = 0;
        int n = 0;
        double x = 0.0;
        double endX = 0.0;
        double speed = 1.0;
        int numSegments = 0;
        Segment segments[2];
    };

    /** What a look for a block to render came to, and so when the worker looks next. */
    enum class Outcome
    {
        rendered,          ///< a block was queued; the worker looks again at once
        changeOnItsWay,    ///< nothing now, but a change waits for the audio thread: again shortly
        nothingForNow,     ///< nothing until the audio thread moves on (the song's end): once a period
        nothingUntilWoken  ///< nothing until the message thread wakes the worker (paused, no source)
    };

    /** What renders one block into the stretched-song storage; called on the worker, which holds
        the stage.
    */
    class Renderer
    {
    public:
        virtual ~Renderer() = default;
        virtual Outcome renderAhead (Block& block, float* const* channels) = 0;
    };

    explicit StretchRenderAhead (Renderer& rendererToUse);
    ~StretchRenderAhead() override;

    /** Blocks the queue holds for a block size: at least four, and at least 100 ms of output. */
    static int depthFor (int blockSize, double sampleRate) noexcept;

    /** Sizes the storage (message thread, worker stopped). */
    void prepare (int blockSize, double sampleRate);

    /** Starts or stops the worker (message thread). Stopping waits for the block being rendered. */
    void setRunning (bool shouldRun);
    bool isRunning() const noexcept { return isThreadRunning(); }

    /** Wakes a worker that sleeps until it is woken, so that it looks again (any thread but the
        audio thread: this makes a system call).
    */
    void wake() { notify(); }

    /** True while the worker sleeps until it is woken (any thread; a snapshot). */
    bool isWaitingToBeWoken() const noexcept { return waitingToBeWoken.load(); }

    //==============================================================================
    // The stage. Any thread.
    bool tryAcquire() noexcept;

    /** Takes the stage, waiting for the worker's block if it holds it; never locks or allocates.
        While it waits the worker starts no new block. Not for the audio thread, which uses
        tryAcquireForConsumer.
    */
    void acquire() noexcept;
    void release() noexcept;

    /** The audio thread's way to the stage: takes it when it is free; when it is not, the worker is
        asked to leave it alone after its block, so the next try succeeds. Never waits.
    */
    bool tryAcquireForConsumer() noexcept;

    /** Called by the audio thread at every block: the worker sets its own scheduling below this
        thread's, and with a full queue sleeps until the next block is due. Never makes a system call.
    */
    void noteDeviceThread() noexcept;

    /** Starts a new generation: every block queued so far is stale (holder of the stage only). */
    void invalidate() noexcept { generation.store (generation.load (std::memory_order_relaxed) + 1); }
    juce::uint32 getGeneration() const noexcept { return generation.load(); }

    struct ScopedStage
    {
        explicit ScopedStage (StretchRenderAhead& owner)
            : ahead (owner)
        {
            ahead.acquire();
        }
        ~ScopedStage() { ahead.release(); }

        StretchRenderAhead& ahead;
        JUCE_DECLARE_NON_COPYABLE (ScopedStage)
    };

    //==============================================================================
    // The consumer (the audio thread).

    /** The oldest queued block of the current generation, older ones thrown away; nullptr when none.
        channels receives the block's two stretched channels.
    */
    const Block* peek (const float* (&channels)[2]) noexcept;

    /** Takes the block peek returned out of the queue. */
    void pop() noexcept;

    /** Throws away every queued block. */
    void discardAll() noexcept;

    int getNumQueued() const noexcept { return fifo.getNumReady(); }

    /** How many times the worker has looked for a block to render since it was made (any thread). */
    juce::int64 getNumLooks() const noexcept { return looks.load(); }

private:
    void run() override;
    void followDeviceThread();
    void waitAfter (Outcome outcome);
    int getWaitBeforeNextLook() const noexcept;
    int getWaitForTheNextBlock() const noexcept;
    int getPeriodMs() const noexcept;

    Renderer& renderer;
    juce::AbstractFifo fifo { 1 };
    std::vector<Block> blocks;
    juce::AudioBuffer<float> samples;
    int slotLength = 0;
    std::atomic<int> stageHolder { 0 };
    std::atomic<juce::uint32> generation { 1 };
    std::atomic<bool> consumerWantsStage { false };
    std::atomic<int> ownersWaiting { 0 };
    std::atomic<juce::int64> looks { 0 };
    std::atomic<bool> waitingToBeWoken { false };
    std::atomic<juce::Thread::ThreadID> deviceThread { nullptr };
    juce::Thread::ThreadID followedDeviceThread = nullptr;

    // The device's blocks: when the last one came (audio thread), and how far apart they come.
    std::atomic<juce::int64> lastBlockTicks { 0 };
    juce::int64 periodTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StretchRenderAhead)
};
