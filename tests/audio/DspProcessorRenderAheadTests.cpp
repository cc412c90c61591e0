#include "audio/DspProcessor.h"
#include "audio/StretchRenderAhead.h"
#include "support/DspTestRig.h"
#include "support/ScopedLockCounter.h"
#include "support/SongPlayerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <numbers>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using lyrevale::test::DspTestRig;
using Parameter = DspCommand::Parameter;

namespace
{
constexpr double rate = DspTestRig::sampleRate;

/** A seeded stereo song: a tone with noise, the channels different. */
juce::AudioBuffer<float> makeSong (double seconds)
{
    juce::AudioBuffer<float> song (2, (int) (seconds * rate));
    juce::Random noise (7);
    for (int i = 0; i < song.getNumSamples(); ++i)
    {
        const auto tone = 0.3f * (float) std::sin (2.0 * std::numbers::pi * 220.0 * i / rate);
        song.setSample (0, i, tone + 0.05f * (noise.nextFloat() - 0.5f));
        song.setSample (1, i, 0.5f * tone + 0.05f * (noise.nextFloat() - 0.5f));
    }
    return song;
}

int depthOf (const DspTestRig& rig)
{
    return StretchRenderAhead::depthFor (rig.blockSize, rate);
}

/** Gives the worker time to fill its queue; the wait ends early once it has (a loaded machine can
    keep the worker off the processor for seconds, so the limit is a minute). Blocks of no samples
    between the looks hand the processor the commands posted so far, as a device's next block would,
    so that the worker renders from what they set. */
void waitForTheQueue (DspTestRig& rig)
{
    juce::AudioBuffer<float> none (2, 0);
    for (int i = 0; i < 60000; ++i)
    {
        rig.processor->getNextAudioBlock (juce::AudioSourceChannelInfo (&none, 0, 0));
        if (rig.processor->getNumBlocksAhead() >= depthOf (rig))
            break;
        juce::Thread::sleep (1);
    }
}

/** Renders block by block as a device would, each block once the worker had time to render ahead;
    counts the blocks that found the queue filled.
*/
juce::AudioBuffer<float> renderAhead (DspTestRig& rig, int numSamples, int* blocksFromQueue = nullptr)
{
    juce::AudioBuffer<float> output (2, numSamples);
    output.clear();
    for (int done = 0; done < numSamples; done += rig.blockSize)
    {
        waitForTheQueue (rig);
        if (blocksFromQueue != nullptr && rig.processor->getNumBlocksAhead() > 0)
            ++*blocksFromQueue;
        const auto n = juce::jmin (rig.blockSize, numSamples - done);
        rig.processor->getNextAudioBlock (juce::AudioSourceChannelInfo (&output, done, n));
    }
    return output;
}

/** The RMS of the difference over the RMS of b, both channels. */
double relativeError (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double error = 0.0, level = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto d = (double) a.getSample (channel, i) - b.getSample (channel, i);
            error += d * d;
            level += (double) b.getSample (channel, i) * b.getSample (channel, i);
        }
    return level > 0.0 ? std::sqrt (error / level) : 1.0;
}

/** Samples that differ, both channels. */
int countDifferences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    int differing = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            differing += a.getSample (channel, i) != b.getSample (channel, i) ? 1 : 0;
    return differing;
}

struct Setting
{
    float speed;
    int semitones;
};

void setUp (DspTestRig& rig, const juce::AudioBuffer<float>& song, Setting setting)
{
    rig.useSource (song);
    rig.post (Parameter::TimeRatio, setting.speed);
    rig.post (Parameter::PitchScale, std::pow (2.0f, (float) setting.semitones / 12.0f));
}
} // namespace

//==============================================================================
TEST (DspProcessorRenderAhead, LoopsPlayedFromTheQueueWrapExactlyAsTheyDoWhenRenderedInTheCallback)
{
    const auto song = makeSong (3.0);

    // Loops short enough to wrap several times, one with silence and fades around its inner range.
    struct Case
    {
        Setting setting;
        float loopStart, innerStart, innerEnd, loopEnd;
    };

    for (const auto& c : { Case { { 1.0f, 0 }, 0.5f, 0.5f, 0.9f, 0.9f }, Case { { 1.5f, 3 }, 0.2f, 0.3f, 0.8f, 0.9f },
                           Case { { 0.5f, -12 }, 1.0f, 1.0f, 1.2f, 1.2f }, Case { { 2.0f, 12 }, 0.1f, 0.1f, 0.7f, 0.7f } })
    {
        SCOPED_TRACE (juce::String (c.setting.speed) + "x, " + juce::String (c.setting.semitones) + " semitones");
        // Whole blocks: a block of another size is rendered in the callback, after a restart.
        const auto length = 138 * 512;

        const auto play = [&] (DspTestRig& rig)
        {
            setUp (rig, song, c.setting);
            rig.post (Parameter::LoopRange, c.loopStart, c.loopEnd);
            rig.post (Parameter::InnerLoopRange, c.innerStart, c.innerEnd);
            rig.post (Parameter::Looping, 1.0f);
            rig.post (Parameter::Position, c.loopStart);
            rig.post (Parameter::PlayState, 1.0f);
        };

        juce::AudioBuffer<float> direct;
        juce::int64 directWraps = 0;
        {
            DspTestRig rig;
            play (rig);
            direct = rig.render (length);
            directWraps = rig.processor->loopWrapCount.load();
        }

        DspTestRig rig;
        play (rig);
        rig.processor->setRenderingAhead (true);
        int fromQueue = 0;
        const auto ahead = renderAhead (rig, length, &fromQueue);

        EXPECT_GE (directWraps, 2);
        EXPECT_EQ (rig.processor->loopWrapCount.load(), directWraps);
        EXPECT_EQ (countDifferences (ahead, direct), 0);
        EXPECT_GT (fromQueue, length / rig.blockSize / 2) << "most blocks were rendered ahead";
        EXPECT_GT (ahead.getRMSLevel (0, 0, length), 0.01f);
    }
}

TEST (DspProcessorRenderAhead, ASeekFlushesWhatWasRenderedAheadAndPlaysFromTheSoughtPosition)
{
    const auto song = makeSong (4.0);

    for (const auto setting : { Setting { 1.0f, 0 }, Setting { 1.5f, 3 }, Setting { 0.5f, -12 } })
    {
        SCOPED_TRACE (juce::String (setting.speed) + "x, " + juce::String (setting.semitones) + " semitones");
        const auto before = 20 * 512;
        const auto after = 40 * 512;
        const auto target = 2.5f;

        // Rendered in the callback: the same commands between the same blocks.
        juce::AudioBuffer<float> direct;
        {
            DspTestRig rig;
            setUp (rig, song, setting);
            rig.post (Parameter::PlayState, 1.0f);
            rig.render (before);
            rig.post (Parameter::Position, target);
            direct = rig.render (after);
        }

        DspTestRig rig;
        setUp (rig, song, setting);
        rig.post (Parameter::PlayState, 1.0f);
        rig.processor->setRenderingAhead (true);
        renderAhead (rig, before);
        waitForTheQueue (rig);
        ASSERT_GT (rig.processor->getNumBlocksAhead(), 0);

        rig.post (Parameter::Position, target);
        int fromQueue = 0;
        const auto heard = renderAhead (rig, after, &fromQueue);

        // The stretcher's reset keeps a trace of what it processed before at some speeds and pitches:
        // at 1.5x and +3 semitones the song after the jump differs from a render in the callback by
        // 1 to 3.5 %, depending on how far ahead the worker had got. So the song is compared, not its
        // last bit; a song one sample early or late differs by about 10 %.
        EXPECT_LT (relativeError (heard, direct), 0.05);
        EXPECT_EQ (rig.processor->readPositionInt.load(),
                   juce::roundToInt (target * rate + after * (double) rig.processor->getSpeed()));
        EXPECT_GT (fromQueue, 0);
    }
}

TEST (DspProcessorRenderAhead, ASpeedChangeIsHeardOnceTheBlocksRenderedBeforeItHavePlayed)
{
    DspTestRig rig;
    setUp (rig, makeSong (6.0), { 1.0f, 0 });
    rig.post (Parameter::PlayState, 1.0f);
    rig.processor->setRenderingAhead (true);
    renderAhead (rig, 10 * rig.blockSize);
    waitForTheQueue (rig);

    const auto ratioChanges = rig.processor->ratioChangeCount.load();
    rig.post (Parameter::TimeRatio, 1.5f);

    // Each block moves the read position by its length at the speed it was rendered at, and the
    // clock's speed is that speed.
    int blocksAtTheOldSpeed = 0;
    for (int block = 0; block < 3 * depthOf (rig); ++block)
    {
        const auto from = rig.processor->getReadPosition();
        renderAhead (rig, rig.blockSize);
        const auto step = (rig.processor->getReadPosition() - from) / rig.blockSize;
        EXPECT_EQ (rig.processor->publishedSpeed.load(), step);

        if (step == 1.0)
        {
            ASSERT_EQ (blocksAtTheOldSpeed, block) << "the new speed, once heard, stays";
            ++blocksAtTheOldSpeed;
        }
        else
        {
            EXPECT_DOUBLE_EQ (step, 1.5);
        }
    }

    EXPECT_LE (blocksAtTheOldSpeed, depthOf (rig));
    EXPECT_GT (rig.processor->ratioChangeCount.load(), ratioChanges);
    EXPECT_DOUBLE_EQ (rig.processor->getSpeed(), 1.5);
}

namespace
{
/** Renders nothing and has nothing on its way: a worker that looks once a device period. */
class PeriodicLooker final : public StretchRenderAhead::Renderer
{
public:
    StretchRenderAhead::Outcome renderAhead (StretchRenderAhead::Block&, float* const*) override
    {
        return StretchRenderAhead::Outcome::nothingForNow;
    }
};

/** Hands the processor what was posted with blocks of no samples, as a device's next blocks would,
    until the condition holds (a loaded machine can keep the worker off the processor for seconds, so
    the limit is a minute). */
bool waitUntil (DspTestRig& rig, const std::function<bool()>& condition)
{
    juce::AudioBuffer<float> none (2, 0);
    for (int i = 0; i < 60000 && !condition(); ++i)
    {
        rig.processor->getNextAudioBlock (juce::AudioSourceChannelInfo (&none, 0, 0));
        juce::Thread::sleep (1);
    }
    return condition();
}
} // namespace

TEST (DspProcessorRenderAhead, WithNothingToRenderTheWorkerSleepsUntilPlayOrASeekWakesItAndThenRendersAtOnce)
{
    DspTestRig rig;
    rig.processor->setRenderingAhead (true);
    const auto& ahead = rig.processor->getRenderAhead();

    // Without a source, and with a song that does not play, the worker sleeps until it is woken.
    ASSERT_TRUE (waitUntil (rig, [&] { return ahead.isWaitingToBeWoken(); })) << "no source";
    rig.useSource (makeSong (1.0));
    const auto hasSong = [&] { return rig.processor->getTotalSourceLength() > 0; };
    ASSERT_TRUE (waitUntil (rig, [&] { return ahead.isWaitingToBeWoken() && hasSong(); })) << "paused";

    // The device's blocks of a paused song leave it asleep, while a worker that looks once a device
    // period has looked five times.
    const auto looksAsleep = ahead.getNumLooks();
    {
        PeriodicLooker reference;
        StretchRenderAhead periodic (reference);
        periodic.prepare (rig.blockSize, rate);
        periodic.setRunning (true);
        for (int i = 0; i < 60000 && periodic.getNumLooks() < 5; ++i)
        {
            rig.renderBlock();
            juce::Thread::sleep (1);
        }
        periodic.setRunning (false);
        EXPECT_GE (periodic.getNumLooks(), 5);
    }
    // The wake of the last command taken may still be pending when the worker is first seen asleep
    // (it came while the worker looked): then the worker looks once more and sleeps again. A worker
    // that kept looking would have looked about once a millisecond.
    EXPECT_TRUE (ahead.isWaitingToBeWoken());
    EXPECT_LE (ahead.getNumLooks(), looksAsleep + 1) << "a paused worker kept waking";

    // Play: the worker renders as soon as the audio thread has taken the command.
    rig.post (Parameter::PlayState, 1.0f);
    EXPECT_TRUE (waitUntil (rig, [&] { return rig.processor->getNumBlocksAhead() > 0; })) << "play";

    // Played to the end and paused there, it sleeps again; a seek and play wake it, and it renders
    // from the sought place.
    const auto atTheEnd = [&] { return rig.processor->getReadPosition() >= rig.processor->getTotalSourceLength(); };
    for (int block = 0; block < 200 && !atTheEnd(); ++block)
    {
        ASSERT_TRUE (waitUntil (rig, [&] { return rig.processor->getNumBlocksAhead() > 0; }));
        rig.renderBlock();
    }
    ASSERT_TRUE (atTheEnd());
    rig.post (Parameter::PlayState, 2.0f);
    ASSERT_TRUE (waitUntil (rig, [&] { return ahead.isWaitingToBeWoken(); })) << "paused at the end";

    const auto looksAtTheEnd = ahead.getNumLooks();
    rig.post (Parameter::Position, 0.25f);
    EXPECT_TRUE (waitUntil (rig,
                            [&]
                            {
                                return rig.processor->hasReachedRequestedPosition() && ahead.isWaitingToBeWoken() &&
                                       ahead.getNumLooks() > looksAtTheEnd;
                            }))
        << "a seek while paused wakes the worker, which finds nothing to render and sleeps again";
    EXPECT_EQ (rig.processor->getNumBlocksAhead(), 0);

    rig.post (Parameter::PlayState, 1.0f);
    EXPECT_TRUE (waitUntil (rig, [&] { return rig.processor->getNumBlocksAhead() > 0; })) << "play after the seek";
    const auto heard = renderAhead (rig, 4 * rig.blockSize);
    EXPECT_GT (heard.getRMSLevel (0, 0, 4 * rig.blockSize), 0.05f);
    EXPECT_DOUBLE_EQ (rig.processor->getReadPosition(), 0.25 * rate + 4 * rig.blockSize);
    rig.processor->setRenderingAhead (false);
}

TEST (DspProcessorRenderAhead, TheWorkerStopsWithTheProcessorAndLetsTheSourceGo)
{
    auto rig = std::make_unique<DspTestRig>();
    auto source = rig->useSource (makeSong (4.0));
    rig->post (Parameter::Looping, 1.0f);
    rig->post (Parameter::LoopRange, 0.0f, 4.0f);
    rig->post (Parameter::InnerLoopRange, 0.0f, 4.0f);
    rig->post (Parameter::PlayState, 1.0f);
    rig->processor->setRenderingAhead (true);
    renderAhead (*rig, 8 * rig->blockSize);
    waitForTheQueue (*rig);
    EXPECT_TRUE (rig->processor->isRenderingAhead());

    // Stopped, the processor renders in the callback again, from where it is heard.
    rig->processor->setRenderingAhead (false);
    const auto position = rig->processor->getReadPosition();
    const auto block = rig->renderBlock();
    EXPECT_GT (block.getRMSLevel (0, 0, rig->blockSize), 0.01f);
    EXPECT_DOUBLE_EQ (rig->processor->getReadPosition(), position + rig->blockSize);

    // Released while the worker renders, the processor takes it down first.
    rig->processor->setRenderingAhead (true);
    juce::Thread::sleep (5);
    rig->drainReturned();
    rig->processor.reset();
    EXPECT_EQ (source.use_count(), 1);
}

namespace
{
/** A song source whose reads on any thread but the test's stop at a gate while it is closed: the
    worker then holds the stretch stage for as long as the test likes. */
class GatedSource final : public juce::PositionableAudioSource
{
public:
    explicit GatedSource (const juce::AudioBuffer<float>& song)
        : audio (song)
        , memory (audio, false)
    {
    }

    void close() { open.reset(); closed = true; }
    void openGate()
    {
        closed = false;
        open.signal();
    }
    bool isHeld() const { return held.load(); }

    void prepareToPlay (int block, double rate) override { memory.prepareToPlay (block, rate); }
    void releaseResources() override { memory.releaseResources(); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        if (closed && juce::Thread::getCurrentThreadId() != testThread)
        {
            held = true;
            open.wait (10000);
        }
        memory.getNextAudioBlock (info);
    }
    void setNextReadPosition (juce::int64 position) override { memory.setNextReadPosition (position); }
    juce::int64 getNextReadPosition() const override { return memory.getNextReadPosition(); }
    juce::int64 getTotalLength() const override { return memory.getTotalLength(); }
    bool isLooping() const override { return false; }

private:
    juce::AudioBuffer<float> audio;
    juce::MemoryAudioSource memory;
    const juce::Thread::ThreadID testThread = juce::Thread::getCurrentThreadId();
    std::atomic<bool> closed { false };
    std::atomic<bool> held { false };
    juce::WaitableEvent open { true };
};
} // namespace

TEST (DspProcessorRenderAhead, TheCallbackNeverWaitsForTheWorkerAndTheSongHoldsItsPlaceMeanwhile)
{
    if (!lyrevale::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "counting is not available in sanitizer builds";

    {
        // The counter sees the ways a spinning or sleeping callback gives up its processor, and a
        // callback that wakes another thread or enters the kernel directly.
        lyrevale::test::ScopedLockCounter counter;
        std::this_thread::yield();
        std::this_thread::sleep_for (std::chrono::microseconds (50));
        std::condition_variable condition;
        condition.notify_one();
        syscall (SYS_gettid);
        EXPECT_EQ (counter.getWaits(), 2);
        EXPECT_EQ (counter.getSystemCalls(), 2);
    }

    DspTestRig rig;
    auto source = std::make_shared<GatedSource> (makeSong (4.0));
    rig.post (DspCommand::makeSwapSource (source));
    rig.post (Parameter::PlayState, 1.0f);
    rig.processor->setRenderingAhead (true);
    renderAhead (rig, 4 * rig.blockSize);
    waitForTheQueue (rig);

    // The worker is stopped inside the next block it reads the song for, holding the stage.
    source->close();
    for (int block = 0; block < 12000 && !source->isHeld(); ++block)
    {
        rig.renderBlock();
        juce::Thread::sleep (5);
    }
    ASSERT_TRUE (source->isHeld());

    // A jump, a loop and blocks past everything queued: the device's thread neither waits nor
    // sleeps nor spins, the song is silent where nothing was ready and the jump waits for the
    // stage. The gate stays closed until the blocks are done; should the callback wait for the
    // worker after all (in any way, a bare spin too), it opens by itself after 5 s (long before the
    // source's own 10 s), and that is the failure.
    juce::WaitableEvent blocksDone;
    std::atomic<bool> openedByItself { false };
    std::thread opener ([&]
    {
        openedByItself = !blocksDone.wait (5000);
        source->openGate();
    });
    const auto before = rig.processor->getReadPosition();
    juce::AudioBuffer<float> output (2, rig.blockSize);
    long long waits = 0, locks = 0, systemCalls = 0;
    int silent = 0;
    rig.post (Parameter::Position, 3.0f);
    {
        lyrevale::test::ScopedLockCounter counter;
        for (int block = 0; block < 2 * depthOf (rig); ++block)
        {
            output.clear();
            rig.processor->getNextAudioBlock (juce::AudioSourceChannelInfo (output));
            silent += output.getMagnitude (0, rig.blockSize) == 0.0f ? 1 : 0;
        }
        waits = counter.getWaits();
        locks = counter.getLocks();
        systemCalls = counter.getSystemCalls();
    }
    blocksDone.signal();
    opener.join();
    EXPECT_FALSE (openedByItself.load()) << "the callback waited for the worker";
    EXPECT_EQ (waits, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (systemCalls, 0);
    EXPECT_GT (silent, 0);
    EXPECT_GT (rig.processor->starvedBlockCount.load(), 0);
    EXPECT_LT (rig.processor->getReadPosition() - before, (double) (depthOf (rig) + 1) * rig.blockSize)
        << "the song holds its place while nothing is ready";
    EXPECT_FALSE (rig.processor->hasReachedRequestedPosition()) << "the jump waits for the stage";

    // Once the worker is free the jump is made and the song plays on from there.
    const auto resumed = renderAhead (rig, 20 * rig.blockSize);
    EXPECT_TRUE (rig.processor->hasReachedRequestedPosition());
    EXPECT_NEAR (rig.processor->getReadPosition(), 3.0 * rate + 20 * rig.blockSize, 1.0);
    EXPECT_GT (resumed.getRMSLevel (0, 0, 20 * rig.blockSize), 0.05f);
    rig.processor->setRenderingAhead (false);
}

TEST (DspProcessorRenderAhead, AfterASeekWhileTheWorkerWasHeldUpTheSongSoundsFromTheFirstBlockItRenders)
{
    DspTestRig rig;
    auto source = std::make_shared<GatedSource> (makeSong (4.0));
    rig.post (DspCommand::makeSwapSource (source));
    rig.post (Parameter::PlayState, 1.0f);
    rig.processor->setRenderingAhead (true);
    renderAhead (rig, 4 * rig.blockSize);
    waitForTheQueue (rig);

    // The worker is held up inside a block of the song, as on a machine that does not schedule it;
    // the device plays on past everything queued, and a seek comes meanwhile.
    source->close();
    for (int block = 0; block < 12000 && !source->isHeld(); ++block)
    {
        rig.renderBlock();
        juce::Thread::sleep (5);
    }
    ASSERT_TRUE (source->isHeld());

    // Numbered by the rig as the communicator numbers a jump of the playhead, so its arrival shows.
    const auto target = 3.0f;
    rig.post (Parameter::Position, target);
    for (int block = 0; block < 2 * depthOf (rig); ++block)
        rig.renderBlock();
    EXPECT_FALSE (rig.processor->hasReachedRequestedPosition()) << "the seek waits for the stage";

    // Late, the worker lets the stage go; the next device blocks (here of no samples) make the jump.
    source->openGate();
    juce::AudioBuffer<float> none (2, 0);
    for (int i = 0; i < 60000 && !rig.processor->hasReachedRequestedPosition(); ++i)
    {
        rig.processor->getNextAudioBlock (juce::AudioSourceChannelInfo (&none, 0, 0));
        juce::Thread::sleep (1);
    }
    ASSERT_TRUE (rig.processor->hasReachedRequestedPosition());
    EXPECT_DOUBLE_EQ (rig.processor->getReadPosition(), target * rate);

    // From then on every block asked for once the worker has rendered one sounds and moves the song
    // on by its length from the target: nothing rendered at the new place is thrown away, and the
    // stretcher does not start again.
    const auto starvedBefore = rig.processor->starvedBlockCount.load();
    juce::AudioBuffer<float> output (2, rig.blockSize);
    for (int block = 0; block < 3 * depthOf (rig); ++block)
    {
        SCOPED_TRACE (block);
        for (int i = 0; i < 60000 && rig.processor->getNumBlocksAhead() == 0; ++i)
            juce::Thread::sleep (1);
        ASSERT_GT (rig.processor->getNumBlocksAhead(), 0) << "the worker renders again";

        const auto from = rig.processor->getReadPosition();
        output.clear();
        rig.processor->getNextAudioBlock (juce::AudioSourceChannelInfo (output));
        EXPECT_GT (output.getMagnitude (0, rig.blockSize), 0.05f);
        EXPECT_DOUBLE_EQ (rig.processor->getReadPosition(), from + rig.blockSize);
    }
    EXPECT_EQ (rig.processor->starvedBlockCount.load(), starvedBefore);
    EXPECT_DOUBLE_EQ (rig.processor->getReadPosition(), target * rate + 3 * depthOf (rig) * rig.blockSize);
    rig.processor->setRenderingAhead (false);
}

TEST (SongAudioPlayer, RendersAheadAtTheSongsRateAndThroughTheConverterAndSoundsAsWithout)
{
    const auto song = makeSong (3.0);

    for (const auto deviceRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (deviceRate);

        // The same playback with the stretcher in the callback and on the worker with time to
        // render ahead before every block; at 48 kHz the converter pulls whole blocks of its own.
        juce::AudioBuffer<float> outputs[2];
        for (int ahead = 0; ahead < 2; ++ahead)
        {
            lyrevale::test::SongPlayerRig rig (lyrevale::test::SongPlayerRig::makeSpeakers (deviceRate));
            rig.loadSong (song);
            auto& processor = rig.player->getDspProcessor();
            EXPECT_TRUE (processor.isRenderingAhead());
            if (ahead == 0)
                processor.setRenderingAhead (false);

            rig.dsp.setSpeed (1.5f, nullptr);
            rig.play();
            outputs[ahead].setSize (2, 60 * 512);
            juce::AudioBuffer<float> none (2, 0);
            for (int block = 0; block < 60; ++block)
            {
                // Blocks of no samples hand the processor what was posted, so the worker renders
                // from it before the block is asked for.
                for (int i = 0; i < 2000 && processor.isRenderingAhead() && processor.getNumBlocksAhead() < 4; ++i)
                {
                    processor.getNextAudioBlock (juce::AudioSourceChannelInfo (&none, 0, 0));
                    juce::Thread::sleep (1);
                }
                const auto& output = rig.renderBlock();
                for (int channel = 0; channel < 2; ++channel)
                    outputs[ahead].copyFrom (channel, block * 512, output, channel, 0, 512);
                rig.serviceBridge();
            }
        }

        EXPECT_GT (outputs[1].getRMSLevel (0, 20 * 512, 40 * 512), 0.1f);
        EXPECT_EQ (countDifferences (outputs[1], outputs[0]), 0);
    }
}

namespace
{
/** A song source that notes whether it was ever prepared while a read of it was under way. While it
    is being prepared it waits until the render-ahead worker has looked for work a few times, so that
    a worker free to read the song meets the preparation. */
class OverlapRecordingSource final : public juce::PositionableAudioSource
{
public:
    explicit OverlapRecordingSource (const juce::AudioBuffer<float>& song)
        : audio (song)
        , memory (audio, false)
    {
    }

    std::function<void()> whilePreparing;
    bool hasOverlapped() const { return overlapped.load(); }
    int getNumPreparations() const { return preparations.load(); }

    void prepareToPlay (int block, double rate) override
    {
        preparing = true;
        if (reading.load() > 0)
            overlapped = true;
        if (whilePreparing != nullptr)
            whilePreparing();
        memory.prepareToPlay (block, rate);
        if (reading.load() > 0)
            overlapped = true;
        preparing = false;
        ++preparations;
    }

    void releaseResources() override { memory.releaseResources(); }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        ++reading;
        if (preparing.load())
            overlapped = true;
        memory.getNextAudioBlock (info);
        if (preparing.load())
            overlapped = true;
        --reading;
    }

    void setNextReadPosition (juce::int64 position) override { memory.setNextReadPosition (position); }
    juce::int64 getNextReadPosition() const override { return memory.getNextReadPosition(); }
    juce::int64 getTotalLength() const override { return memory.getTotalLength(); }
    bool isLooping() const override { return false; }

private:
    juce::AudioBuffer<float> audio;
    juce::MemoryAudioSource memory;
    std::atomic<int> reading { 0 };
    std::atomic<bool> preparing { false };
    std::atomic<bool> overlapped { false };
    std::atomic<int> preparations { 0 };
};
} // namespace

TEST (SongAudioPlayer, ADeviceThatStartsAgainPreparesTheSongSourceWhileTheWorkerKeepsOffIt)
{
    lyrevale::test::SongPlayerRig rig;
    rig.loadSong (makeSong (6.0));
    auto& processor = rig.player->getDspProcessor();
    ASSERT_TRUE (processor.isRenderingAhead());

    // The player plays the recording source as it plays the song's own.
    auto source = std::make_shared<OverlapRecordingSource> (makeSong (6.0));
    std::shared_ptr<juce::PositionableAudioSource> installed = source;
    rig.player->exchangeSource (installed);
    rig.communicator->postCommand (DspCommand::makeSwapSource (source));
    rig.play();
    rig.render (8 * 512);

    const auto* recording = source.get();
    source->whilePreparing = [&processor, recording]
    {
        const auto& ahead = processor.getRenderAhead();
        const auto from = ahead.getNumLooks();
        for (int i = 0; i < 60000 && !recording->hasOverlapped() && ahead.getNumLooks() < from + 3; ++i)
            juce::Thread::sleep (1);
    };

    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round)
    {
        // A seek empties the queue and the worker starts filling it again from there; meanwhile the
        // device starts again (the player is prepared for it as the device's start prepares it).
        rig.transport.setPlayheadTime (1.0 + 0.5 * round, nullptr, false);
        rig.renderBlock();
        rig.player->prepareForDevice (44100.0, 512, 2);
        rig.serviceBridge();
    }

    EXPECT_EQ (source->getNumPreparations(), rounds);
    EXPECT_FALSE (source->hasOverlapped()) << "the source was prepared while the worker read it";

    // The song plays on from the worker's queue.
    EXPECT_TRUE (processor.isRenderingAhead());
    const auto heard = rig.render (20 * 512);
    EXPECT_GT (heard.getRMSLevel (0, 10 * 512, 10 * 512), 0.05f);
    source->whilePreparing = nullptr;
}

namespace
{
/** Renders nothing, with a change always on its way (so the worker keeps looking); notes the
    scheduling of the thread it is called on, the worker's. */
class SchedulingProbe final : public StretchRenderAhead::Renderer
{
public:
    StretchRenderAhead::Outcome renderAhead (StretchRenderAhead::Block&, float* const*) override
    {
        int policy = 0;
        sched_param parameters {};
        if (pthread_getschedparam (pthread_self(), &policy, &parameters) == 0)
            seen = { policy, parameters.sched_priority };
        return StretchRenderAhead::Outcome::changeOnItsWay;
    }

    struct Scheduling
    {
        int policy = -1;
        int priority = -1;
        bool operator== (const Scheduling&) const = default;
    };
    std::atomic<Scheduling> seen;
};

/** A device thread of the given scheduling that tells the render-ahead about itself at every block
    (a millisecond apart) until it is stopped. */
class DeviceThread
{
public:
    DeviceThread (StretchRenderAhead& ahead, int policy, int priority)
        : thread ([this, &ahead, policy, priority]
        {
            const sched_param parameters { priority };
            allowed = pthread_setschedparam (pthread_self(), policy, &parameters) == 0;
            started.signal();
            while (allowed && !stopping)
            {
                if (playing)
                    ahead.noteDeviceThread();
                juce::Thread::sleep (1);
            }
        })
    {
        started.wait (-1);
    }

    ~DeviceThread()
    {
        stopping = true;
        thread.join();
    }

    bool isAllowed() const { return allowed; }

    /** The thread stays, its device no longer plays. */
    void stopPlaying() { playing = false; }

private:
    juce::WaitableEvent started;
    std::atomic<bool> allowed { false }, stopping { false }, playing { true };
    std::thread thread;
};

bool waitForScheduling (const SchedulingProbe& probe, SchedulingProbe::Scheduling expected)
{
    for (int i = 0; i < 20000 && !(probe.seen.load() == expected); ++i)
        juce::Thread::sleep (1);
    return probe.seen.load() == expected;
}
} // namespace

TEST (StretchRenderAhead, TheWorkerRunsOneRealTimeStepBelowARealTimeDeviceThreadAndOrdinaryBesideAnOrdinaryOne)
{
    // Below its own device thread, and so below any other program's device thread of that
    // priority: two programs playing at once never have a worker hold a core a device thread needs.
    SchedulingProbe probe;
    StretchRenderAhead ahead (probe);
    ahead.prepare (512, rate);
    ahead.setRunning (true);

    {
        DeviceThread realTime (ahead, SCHED_FIFO, 20);
        if (!realTime.isAllowed())
        {
            ahead.setRunning (false);
            GTEST_SKIP() << "this process may not make a real-time thread";
        }
        EXPECT_TRUE (waitForScheduling (probe, { SCHED_RR, 19 }));

        // Another device whose thread is an ordinary one (the first one's thread still there, so
        // that the new one is a thread of its own): the worker is an ordinary thread again.
        realTime.stopPlaying();
        DeviceThread ordinary (ahead, SCHED_OTHER, 0);
        EXPECT_TRUE (waitForScheduling (probe, { SCHED_OTHER, 0 }));
    }
    ahead.setRunning (false);
}
