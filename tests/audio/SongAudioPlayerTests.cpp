/*
 * Renders a song block by block through a fake device and checks the sound that comes out, what
 * the playback clock reports, and how player, processor, transport and listeners stay in step. The
 * player tests build a SongPlayerRig, change the transport or the speed, and render; the processor
 * takes such changes with a block, so a check made before the next block sees them still pending.
 * Clock positions are comparable only while the generation stays the same. Objects declared after
 * the rig and handed to the player by address are detached before the test ends, because they are
 * destroyed first. Two further tests exercise PlaybackClock alone, one with a racing writer
 * thread.
 */
#include "audio/MetronomeAudioSource.h"
#include "audio/SongAudioPlayer.h"
#include "support/DspTestRig.h"
#include "support/LogCapture.h"
#include "support/ScopedAllocationCounter.h"
#include "support/ScopedLockCounter.h"
#include "support/SongPlayerRig.h"
#include "support/StandardStreamCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using lyrevale::test::makeStereoSine;
using lyrevale::test::SongPlayerRig;

namespace
{
// The note-track test confirms that the player is prepared with this rate and block size, so tests
// convert blocks to seconds with them: one block is 512 / 44100, about 11.6 ms, and playingLag
// below is 1024 / 44100, about 23.2 ms.
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** The fake device reports its block size as output latency; while playing the clock is that and
    one block behind the processor.
*/
constexpr double playingLag = (blockSize + blockSize) / rate;

/** Renders blocks and reads the clock after each (invalid readings are left out). */
std::vector<PlaybackClockSnapshot> renderAndRead (SongPlayerRig& rig, int numBlocks)
{
    // A block without a valid reading adds nothing, so the result can be shorter than numBlocks or
    // empty, and neighbouring entries need not come from neighbouring blocks. Callers assert on
    // the size before they use front() or back().
    std::vector<PlaybackClockSnapshot> readings;
    for (int i = 0; i < numBlocks; ++i)
    {
        rig.renderBlock();
        rig.serviceBridge();

        PlaybackClockSnapshot snapshot;
        if (rig.player->readPlaybackClock (snapshot))
            readings.push_back (snapshot);
    }
    return readings;
}

/** Readings in which the position went back although the generation stayed. */
int countBackwardStepsWithinGenerations (const std::vector<PlaybackClockSnapshot>& readings)
{
    // Starting at 1 makes an empty or single-entry list count as 0. Equal positions are not
    // backward steps, which matters at the song start, where the clock stays at 0 for the first
    // blocks.
    int count = 0;
    for (size_t i = 1; i < readings.size(); ++i)
        if (readings[i].generation == readings[i - 1].generation &&
            readings[i].positionSeconds < readings[i - 1].positionSeconds)
            ++count;
    return count;
}

/** Loops the region (both loops) and plays from its start. */
void playLoop (SongPlayerRig& rig, juce::Range<float> region)
{
    // Both regions are set before looping is switched on and the playhead is at the loop start
    // before play, so playback begins inside the loop.
    rig.transport.setLoopRegion (region, nullptr);
    rig.transport.setLoopInnerRegion (region, nullptr);
    rig.transport.setLooping (true, nullptr);
    rig.transport.setPlayheadTime ((double) region.getStart(), nullptr, false);
    rig.play();
}

// Measures the first channel only. A sine of amplitude A has an RMS of A / sqrt(2), so a limit of
// 0.25 asks for an amplitude of at least about 0.35.
float rmsOf (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    return buffer.getRMSLevel (0, start, count);
}

/** A note-track stand-in: adds a constant to every channel, and can invalidate the player's clock
    from inside a device block, as a message-thread invalidation landing during the block would.
*/
class ConstantNoteSource : public juce::AudioSource
{
public:
    void prepareToPlay (int block, double sampleRate) override
    {
        preparedBlockSize = block;
        preparedRate = sampleRate;
    }
    void releaseResources() override { ++releases; }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // The call comes from within the rendering of the block, after the player has begun it and
        // before it is finished. That fixes a moment which two real threads would hit only by
        // chance.
        if (invalidateDuringBlock != nullptr)
            invalidateDuringBlock->invalidatePlaybackClock();

        // Samples are added rather than set, so whatever the buffer already holds stays. Over a
        // silent song the output is therefore this level times the gain applied to it.
        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
            for (int i = 0; i < info.numSamples; ++i)
                info.buffer->addSample (channel, info.startSample + i, level);
    }

    float level = 0.25f;
    int preparedBlockSize = 0;
    double preparedRate = 0.0;
    int releases = 0;
    SongAudioPlayer* invalidateDuringBlock = nullptr;
};

// Writes each callback as a short text in order of arrival, so one joined string checks which
// callbacks came, how often and in what sequence. A null source is written as "none", and a stem
// mix adds " stems".
class RecordingPlayerListener : public SongAudioPlayer::Listener
{
public:
    void audioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, bool isStemMix) override
    {
        calls.add (juce::String ("changed ") + (source != nullptr ? "source" : "none") + (isStemMix ? " stems" : ""));
    }
    void playerSourceSwitched (std::shared_ptr<juce::PositionableAudioSource> source, bool usingStems) override
    {
        calls.add (juce::String ("switched ") + (source != nullptr ? "source" : "none") + (usingStems ? " stems" : ""));
    }
    void songEndReached() override { calls.add ("end"); }

    juce::StringArray calls;
};
} // namespace

//==============================================================================
TEST (SongAudioPlayer, PlaysASongThroughTheDeviceWhileItsClockOnlyMovesForward)
{
    SongPlayerRig rig;
    RecordingPlayerListener listener;
    rig.player->addListener (&listener);

    rig.loadSong (makeStereoSine (440.0, 5.0));
    EXPECT_TRUE (rig.player->isReady());
    EXPECT_EQ (rig.transport.playState.get(), PlayState::stopped);
    EXPECT_EQ (listener.calls.joinIntoString (", "), "changed source, switched source");

    rig.play();
    const auto readings = renderAndRead (rig, 120);
    // 120 blocks are 61440 samples, about 1.39 s of a 5 s song, so the end is far off. Up to ten
    // blocks may lack a reading; the 110 required here also cover the index further down, which
    // needs at least 101 entries.
    ASSERT_GE (readings.size(), 110u);

    for (const auto& reading : readings)
    {
        EXPECT_TRUE (reading.playing);
        EXPECT_FALSE (reading.scrubbing);
        EXPECT_EQ (reading.speed, 1.0);
        EXPECT_GE (reading.positionSeconds, 0.0);
    }
    EXPECT_EQ (countBackwardStepsWithinGenerations (readings), 0);

    // The clock trails the processor by the device's latency and one block, and moves with the blocks.
    const auto& last = readings.back();
    EXPECT_NEAR (last.positionSeconds, rig.player->getProcessedPosition() - playingLag, 1.0e-9);
    // Index size - 101 lies 100 readings before the last one. With a reading from each of those
    // blocks the clock must have moved 51200 samples, about 1.161 s, give or take four samples.
    const auto& earlier = readings[readings.size() - 101];
    EXPECT_NEAR (last.positionSeconds - earlier.positionSeconds, 100 * blockSize / rate, 4.0 / rate);
    EXPECT_GT (last.ticks, earlier.ticks);

    // The sine comes out of the device.
    const auto output = rig.render (blockSize * 20);
    EXPECT_GT (rmsOf (output, 0, output.getNumSamples()), 0.25f);

    // The display refresh copies the audio position into the transport.
    rig.player->updateTransportPlayhead();
    // The playhead takes the processor's read position as it is, without the lag that the clock
    // subtracts.
    EXPECT_NEAR (rig.transport.playheadTime.get(), (double) rig.player->getDspProcessor().getNextReadPosition() / rate,
                 1.0e-6);

    // The listener is declared after the rig and so is destroyed before it; it has to be
    // unregistered while both still exist.
    rig.player->removeListener (&listener);
}

TEST (SongAudioPlayer, ALoopWrapStartsANewGenerationAndOnlyThenDoesThePositionGoBack)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 4.0));
    playLoop (rig, { 1.0f, 1.5f });

    // 2.2 s come to 189 whole blocks, about 2.19 s. The loop lasts 0.5 s, so playback wraps four
    // times; asking for at least three below leaves room for a wrap that falls near the end of the
    // run.
    const auto readings = renderAndRead (rig, (int) (2.2 * rate / blockSize));
    ASSERT_GT (readings.size(), 100u);

    int wraps = 0;
    for (size_t i = 1; i < readings.size(); ++i)
    {
        // A wrap is recognised by the position going back, not by the generation. The check
        // therefore runs one way: a step back needs a new generation, while a new generation
        // without a step back is accepted.
        if (readings[i].positionSeconds < readings[i - 1].positionSeconds)
        {
            ++wraps;
            EXPECT_NE (readings[i].generation, readings[i - 1].generation);
        }
        // Just after a wrap the lag can place the clock up to 23.2 ms before the loop start, so
        // the lower limit is about 0.977 s and not 1.0 s. The upper limit needs no such allowance,
        // because the clock trails the processor.
        EXPECT_LE (readings[i].positionSeconds, 1.5);
        EXPECT_GE (readings[i].positionSeconds, 1.0 - playingLag - 1.0e-9);
    }

    EXPECT_GE (wraps, 3);
    EXPECT_GE (rig.player->getDspProcessor().loopWrapCount.load(), 3);
}

TEST (SongAudioPlayer, ASpeedChangeOrASeekStartsANewGeneration)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 6.0));
    rig.play();

    auto before = renderAndRead (rig, 20);
    ASSERT_FALSE (before.empty());

    rig.dsp.setSpeed (0.5f, nullptr);
    auto after = renderAndRead (rig, 20);
    ASSERT_FALSE (after.empty());
    // The first reading after the change is compared with the last one before it, so the new
    // generation has to be there as soon as the clock is readable again, not some blocks later.
    EXPECT_NE (after.front().generation, before.back().generation);
    EXPECT_EQ (after.back().speed, 0.5);
    EXPECT_EQ (countBackwardStepsWithinGenerations (after), 0);

    rig.transport.setPlayheadTime (0.2, nullptr, false);
    auto sought = renderAndRead (rig, 20);
    ASSERT_FALSE (sought.empty());
    EXPECT_NE (sought.front().generation, after.back().generation);
    // Twenty blocks are about 0.232 s of song at full speed and 0.116 s at half speed. Playback
    // had reached roughly 0.348 s; from 0.2 s another twenty blocks at half speed reach only about
    // 0.316 s, so the position is still lower.
    EXPECT_LT (sought.back().positionSeconds, after.back().positionSeconds);
    EXPECT_EQ (countBackwardStepsWithinGenerations (sought), 0);
}

TEST (SongAudioPlayer, UntilTheProcessorHasTakenASeekNeitherThePlayheadNorTheClockGoesBackToWhereItWas)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 6.0));
    rig.transport.setPlayheadTime (1.0, nullptr, false);
    rig.play();
    renderAndRead (rig, 20);

    // The player's timer comes round before the next block.
    rig.transport.setPlayheadTime (4.0, nullptr, false);
    // No block has been rendered since the seek, so the processor still stands near 1.23 s.
    // Copying that position now would throw the playhead back and lose the requested 4.0 s.
    rig.player->updateTransportPlayhead();
    EXPECT_NEAR (rig.transport.playheadTime.get(), 4.0, 1.0e-6);
    PlaybackClockSnapshot snapshot;
    // The last published record describes the place before the seek, so the clock has to give no
    // reading at all until a block has been rendered from the new position.
    EXPECT_FALSE (rig.player->readPlaybackClock (snapshot));

    const auto readings = renderAndRead (rig, 4);
    ASSERT_FALSE (readings.empty());
    for (const auto& reading : readings)
        EXPECT_GE (reading.positionSeconds, 4.0 - playingLag - 1.0e-9);
    rig.player->updateTransportPlayhead();
    // Once the processor has taken the seek, the refresh copies its position again: four blocks on
    // from 4.0 s is about 4.05 s.
    EXPECT_GT (rig.transport.playheadTime.get(), 4.0);
}

TEST (SongAudioPlayer, OnlyTheProcessorMovesTheSongSourceAndASeekOrANewSongPlaysOnFromThePlayhead)
{
    struct Case
    {
        const char* name;
        bool newSong;
    };

    for (const auto& c : { Case { "a seek", false }, Case { "a new song", true } })
    {
        SCOPED_TRACE (c.name);
        SongPlayerRig rig;
        auto& processor = rig.player->getDspProcessor();
        rig.loadSong (makeStereoSine (440.0, 6.0));
        rig.transport.setPlayheadTime (1.0, nullptr, false);
        rig.play();
        rig.render (20 * blockSize);
        ASSERT_TRUE (processor.isRenderingAhead());

        // With its queue full the worker reads the song no more until a block is taken, so nothing
        // but this thread could move the source now.
        const auto depth = StretchRenderAhead::depthFor (blockSize, rate);
        // Polls for at least 60000 sleeps of 1 ms before giving up, so a slow machine has time to
        // fill the queue. The assertion after the loop tells a full queue from a timeout.
        for (int look = 0; look < 60000 && processor.getNumBlocksAhead() < depth; ++look)
            juce::Thread::sleep (1);
        ASSERT_EQ (processor.getNumBlocksAhead(), depth);

        auto target = 4.0;
        std::shared_ptr<juce::PositionableAudioSource> source;
        // Zero is the expected position for a new song, whose source has not been moved yet. The
        // seek case replaces it with the position read just before the seek.
        juce::int64 untouched = 0;
        if (c.newSong)
        {
            // The playhead stays where it was; a new source starts at its beginning until moved.
            target = rig.transport.playheadTime.get();
            rig.loadSong (makeStereoSine (660.0, 6.0));
            source = rig.player->getCurrentSource();
        }
        else
        {
            source = rig.player->getCurrentSource();
            // This reading is stable only because the queue is full and the worker idle; otherwise
            // the worker could advance the source between here and the comparison below.
            untouched = source->getNextReadPosition();
            rig.transport.setPlayheadTime (target, nullptr, false);
        }

        ASSERT_NE (source, nullptr);
        EXPECT_EQ (source->getNextReadPosition(), untouched) << "the message thread moved the source";
        EXPECT_FALSE (rig.player->isAtEnd());

        // Another song's audio stops playback; it starts again here.
        if (rig.transport.playState.get() != PlayState::playing)
            rig.play();

        // The processor takes the seek at its next block and plays on from the playhead.
        const auto heard = rig.render (10 * blockSize);
        // A seek to 4.0 s is sample 176400, and ten blocks later the processor must stand at
        // exactly 181520. An exact match shows that no block was lost or played twice around the
        // jump.
        EXPECT_EQ (processor.readPositionInt.load(), juce::roundToInt (target * rate) + 10 * blockSize);
        // Only the second half of the ten blocks is measured, so a quiet passage directly after
        // the jump does not decide the result.
        EXPECT_GT (rmsOf (heard, 5 * blockSize, 5 * blockSize), 0.1f);
    }
}

TEST (SongAudioPlayer, ASeekNearTheLoopEndIsNotCountedAsARepeatOfTheLoop)
{
    struct RepeatCounter : TransportModel::Listener
    {
        void loopRepeated() override { ++repeats; }
        int repeats = 0;
    } counter;

    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 6.0));
    playLoop (rig, { 1.0f, 2.0f });
    renderAndRead (rig, 20);
    rig.player->updateTransportPlayhead();

    // The counter is registered only now, so repeats reported during the preparation cannot reach
    // it.
    rig.transport.addListener (&counter);
    rig.transport.setPlayheadTime (1.9, nullptr, false);
    // The seek is still pending here: the playhead says 1.9 s while the processor stands near 1.23
    // s. A position dropping from near the loop end to near its start is also what a real repeat
    // looks like, so this refresh must tell the two apart.
    rig.player->updateTransportPlayhead();
    EXPECT_EQ (counter.repeats, 0);
    EXPECT_NEAR (rig.transport.playheadTime.get(), 1.9, 1.0e-6);
    rig.transport.removeListener (&counter);
}

TEST (SongAudioPlayer, APausedClockReadsTheProcessorPositionAndNoPositionIsNegative)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 3.0));

    // Right after the start the latency would put the position before the song.
    rig.play();
    // Two blocks are the most for which an exact zero can be expected. The processor has then
    // advanced 1024 samples, which is just the lag; after the first block the difference would be
    // -512 samples and is held at 0.
    const auto starting = renderAndRead (rig, 2);
    ASSERT_FALSE (starting.empty());
    for (const auto& reading : starting)
        EXPECT_EQ (reading.positionSeconds, 0.0);

    renderAndRead (rig, 30);
    rig.pause();
    const auto paused = renderAndRead (rig, 10);
    ASSERT_FALSE (paused.empty());
    EXPECT_FALSE (paused.back().playing);
    // While paused there is no lag to subtract: the clock gives the processor's position itself,
    // so the values are compared exactly. Only the last of the ten readings is checked, which
    // leaves the blocks right after the pause out of it.
    EXPECT_EQ (paused.back().positionSeconds, rig.player->getDspProcessor().readPositionInt.load() / rate);
}

TEST (SongAudioPlayer, AnInvalidationDuringABlockSuppressesThatBlocksClock)
{
    SongPlayerRig rig;
    ConstantNoteSource notes;
    rig.player->setMidiPlayerSource (&notes);
    rig.loadSong (makeStereoSine (440.0, 3.0));
    rig.play();
    renderAndRead (rig, 4);

    PlaybackClockSnapshot snapshot;
    ASSERT_TRUE (rig.player->readPlaybackClock (snapshot));
    const auto generation = snapshot.generation;

    notes.invalidateDuringBlock = rig.player.get();
    // The block is rendered as usual, but the clock was invalidated in the middle of it. What the
    // player publishes for this block belongs to the earlier epoch and must not be readable.
    rig.renderBlock();
    EXPECT_FALSE (rig.player->readPlaybackClock (snapshot));

    notes.invalidateDuringBlock = nullptr;
    rig.renderBlock();
    ASSERT_TRUE (rig.player->readPlaybackClock (snapshot));
    EXPECT_GT (snapshot.generation, generation);

    // The notes are declared after the rig and destroyed before it, so the player has to let go of
    // their address first.
    rig.player->setMidiPlayerSource (nullptr);
}

//==============================================================================
TEST (PlaybackClock, ReadsOnlyValidRecordsOfTheCurrentEpoch)
{
    // A clock that has never been published to has no reading. The publish arguments are epoch,
    // position, speed, ticks, playing and scrubbing, as the checks on the snapshot show.
    PlaybackClock clock;
    PlaybackClockSnapshot snapshot;
    EXPECT_FALSE (clock.read (snapshot));

    clock.publish (clock.getEpoch(), 1.5, 0.75, 1234, true, false);
    ASSERT_TRUE (clock.read (snapshot));
    EXPECT_EQ (snapshot.positionSeconds, 1.5);
    EXPECT_EQ (snapshot.speed, 0.75);
    EXPECT_EQ (snapshot.ticks, 1234);
    EXPECT_EQ (snapshot.generation, clock.getGeneration());
    EXPECT_TRUE (snapshot.playing);
    EXPECT_FALSE (snapshot.scrubbing);
    EXPECT_EQ (clock.getSequence(), 2u);

    // A record begun before an invalidation is never read, even once it is marked valid.
    const auto staleEpoch = clock.getEpoch();
    const auto generation = clock.getGeneration();
    clock.invalidate();
    EXPECT_FALSE (clock.read (snapshot));
    EXPECT_EQ (clock.getGeneration(), generation + 1);
    // The late record marks the clock valid again, as isValid() confirms, yet read() refuses it
    // because its epoch is no longer the current one. Validity alone is therefore not enough to
    // trust a record.
    clock.publish (staleEpoch, 2.0, 1.0, 5, true, true);
    EXPECT_TRUE (clock.isValid());
    EXPECT_FALSE (clock.read (snapshot));

    clock.publish (clock.getEpoch(), 2.0, 1.0, 6, false, true);
    ASSERT_TRUE (clock.read (snapshot));
    EXPECT_EQ (snapshot.generation, generation + 1);
    EXPECT_TRUE (snapshot.scrubbing);
    // Each publish advances the sequence by two, also the stale one, and the invalidation does not
    // count: three publishes give 6.
    EXPECT_EQ (clock.getSequence(), 6u);
}

TEST (PlaybackClock, AReaderRacingTheWriterNeverSeesAMixedRecord)
{
    PlaybackClock clock;
    constexpr int records = 200000;
    std::atomic<bool> writing { true };

    std::thread writer (
        [&clock, &writing]
        {
            // All fields of a record derive from the same k, so a reader can tell whether they
            // belong together. For k = 3 position, speed and ticks are 3 and both flags are true;
            // for k = 4 both flags are false.
            for (int k = 1; k <= records; ++k)
                clock.publish (clock.getEpoch(), (double) k, (double) k, (juce::int64) k, (k & 1) != 0, (k & 2) != 0);

            writing = false;
        });

    // The race starts with the first record: a writer thread that starts late must not leave the
    // reader with nothing but an empty clock.
    while (clock.getSequence() == 0)
        std::this_thread::yield();

    // Both counters are touched by the reading thread only, since check runs here and never in the
    // writer, so they need not be atomic.
    int consistent = 0, mixed = 0;
    const auto check = [&] (const PlaybackClockSnapshot& snapshot)
    {
        const auto k = (juce::int64) snapshot.positionSeconds;
        const bool sameRecord = snapshot.speed == snapshot.positionSeconds && snapshot.ticks == k &&
                                snapshot.playing == ((k & 1) != 0) && snapshot.scrubbing == ((k & 2) != 0);
        ++(sameRecord ? consistent : mixed);
    };

    // The reader keeps racing for as long as the writer writes, however the threads are scheduled.
    while (writing)
    {
        PlaybackClockSnapshot snapshot;
        // A read may fail while a record is being written. That is allowed and counts as neither
        // consistent nor mixed; only a successful read with fields from different records is an
        // error.
        if (clock.read (snapshot))
            check (snapshot);
    }

    writer.join();

    PlaybackClockSnapshot last;
    // After the join nothing writes any more, so this read has to succeed and return the final
    // record, k = 200000.
    ASSERT_TRUE (clock.read (last));
    check (last);
    EXPECT_EQ (last.ticks, records);
    EXPECT_EQ (mixed, 0);
    EXPECT_GT (consistent, 0);
}

//==============================================================================
TEST (SongAudioPlayer, BuildsItsOutputChainForEachDevice)
{
    SongPlayerRig rig;
    auto& player = *rig.player;

    // The first preparation always resamples, also from 44.1 kHz to 44.1 kHz.
    auto* first = player.getResampler();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (player.getOutputSource(), first);

    struct Case
    {
        double deviceRate;
        int channels;
        bool resamples;
        bool newResampler;
        double ratio;
    };
    // The rows run in order on one player and each expectation depends on the device before it.
    // Going from 48 kHz stereo to 44.1 kHz with four channels resamples at a ratio of 1.0, while
    // repeating that same device connects the processor directly. The ratio is input rate over
    // output rate, 0.91875 for 48 kHz.
    const Case cases[] = {
        { 44100.0, 2, false, false, 1.0 }, // same rate and channels: the processor feeds the device
        { 48000.0, 2, true, true, 44100.0 / 48000.0 },
        { 48000.0, 2, true, true, 44100.0 / 48000.0 }, // every other rate gets a fresh resampler
        { 44100.0, 4, true, true, 1.0 },               // another channel count too
        { 44100.0, 4, false, false, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deviceRate) + " Hz, " + juce::String (c.channels) + " channels");
        // Kept for comparing addresses only; prepareForDevice may have replaced the object, so it
        // must not be dereferenced afterwards. In the direct case the old resampler stays in place
        // but is no longer the output source.
        auto* previous = player.getResampler();
        player.prepareForDevice (c.deviceRate, 256, c.channels);

        if (c.resamples)
        {
            ASSERT_NE (player.getResampler(), nullptr);
            EXPECT_EQ (player.getOutputSource(), player.getResampler());
            EXPECT_DOUBLE_EQ (player.getResampler()->getRatio(), c.ratio);
        }
        else
        {
            EXPECT_EQ (player.getOutputSource(), &player.getDspProcessor());
        }
        EXPECT_EQ (player.getResampler() != previous, c.newResampler);
    }

    // A device without active outputs is taken as stereo.
    lyrevale::test::LogCapture log;
    // The last row left the player at four channels. Zero taken as two is thus a change of channel
    // count, which is why the output does not come from the processor directly.
    player.prepareForDevice (44100.0, 256, 0);
    EXPECT_TRUE (log.contains (" Num out channels: 2"));
    EXPECT_NE (player.getOutputSource(), &player.getDspProcessor());
}

TEST (SongAudioPlayer, FollowsTheAudioModelsSourceAndNeedsOneToPlay)
{
    SongPlayerRig rig;
    RecordingPlayerListener listener;
    rig.player->addListener (&listener);

    // Nothing installed yet.
    EXPECT_TRUE (rig.player->isAtEnd());
    // Asking for the primary audio while there is none puts the transport into noAudio and
    // notifies nobody, because the source has not changed.
    rig.player->usePrimaryAudio();
    EXPECT_FALSE (rig.player->isReady());
    EXPECT_EQ (rig.transport.playState.get(), PlayState::noAudio);
    EXPECT_TRUE (listener.calls.isEmpty());

    rig.loadSong (makeStereoSine (440.0, 1.0));
    EXPECT_FALSE (rig.player->isAtEnd());
    EXPECT_EQ (rig.transport.playState.get(), PlayState::stopped);

    // Switching to the installed source again changes nothing.
    listener.calls.clear();
    rig.player->usePrimaryAudio();
    EXPECT_TRUE (listener.calls.isEmpty());
    EXPECT_EQ (rig.transport.playState.get(), PlayState::stopped);

    // The song's audio goes: the player stops being ready and the transport has nothing to play.
    rig.audio.clearAudio();
    EXPECT_FALSE (rig.player->isReady());
    EXPECT_EQ (rig.player->getCurrentSource(), nullptr);
    EXPECT_EQ (rig.transport.playState.get(), PlayState::noAudio);
    EXPECT_EQ (listener.calls.joinIntoString (", "), "changed none");

    // Without a source the device gets silence and the processor still takes its commands.
    rig.dsp.setSpeed (0.8f, nullptr);
    // The speed was set with no source installed. The silent block must still hand it to the
    // processor, or a song loaded later would start at the old speed.
    const auto& output = rig.renderBlock();
    EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
    EXPECT_EQ (rig.player->getDspProcessor().getSpeed(), 0.8f);
    PlaybackClockSnapshot snapshot;
    EXPECT_FALSE (rig.player->readPlaybackClock (snapshot));

    rig.player->removeListener (&listener);
}

TEST (SongAudioPlayer, StopsAtTheSongEndUnlessLooping)
{
    // The application's pause and go-to-start commands, as the player invokes them.
    struct Commands : public juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override
        {
            ids.add (SongAudioPlayer::pausePlayingCommandId);
            ids.add (SongAudioPlayer::gotoStartCommandId);
        }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo (juce::String (id), {}, "Test", 0);
        }
        // Pause is carried out on the transport, whereas go-to-start is only recorded. The
        // playhead is therefore checked only in the case without commands, where the player has to
        // rewind by itself.
        bool perform (const InvocationInfo& info) override
        {
            invoked.add ((int) info.commandID);
            if (info.commandID == SongAudioPlayer::pausePlayingCommandId)
                transport->setPlayState ((int) PlayState::stopped);
            return true;
        }

        juce::Array<int> invoked;
        TransportModel* transport = nullptr;
    };

    struct Case
    {
        bool looping;
        bool withCommands;
    };

    for (const auto c : { Case { false, true }, Case { false, false }, Case { true, true } })
    {
        SCOPED_TRACE (juce::String ("looping ") + (c.looping ? "on" : "off") + ", commands " +
                      (c.withCommands ? "there" : "missing"));
        SongPlayerRig rig;
        RecordingPlayerListener listener;
        rig.player->addListener (&listener);

        juce::ApplicationCommandManager manager;
        Commands commands;
        commands.transport = &rig.transport;
        if (c.withCommands)
        {
            manager.registerAllCommandsForTarget (&commands);
            manager.setFirstCommandTarget (&commands);
            rig.context.commandManager = &manager;
        }

        rig.loadSong (makeStereoSine (440.0, 1.0));
        if (c.looping)
        {
            // The loop ends at 1.0 s, exactly where the song ends, so this case shows that
            // reaching the last sample is a wrap and not the end.
            rig.transport.setLoopRegion ({ 0.5f, 1.0f }, nullptr);
            rig.transport.setLoopInnerRegion ({ 0.5f, 1.0f }, nullptr);
            rig.transport.setLooping (true, nullptr);
        }
        rig.transport.setPlayheadTime (0.7, nullptr, false);
        rig.play();
        listener.calls.clear();

        // 100 blocks last about 1.16 s. From 0.7 s the song ends after 0.3 s, some 26 blocks, so
        // the end comes well within the limit; the looping case wraps after 0.3 s and again after
        // 0.8 s.
        for (int block = 0; block < 100 && listener.calls.isEmpty(); ++block)
        {
            rig.renderBlock();
            rig.serviceBridge();
            rig.player->updateTransportPlayhead();
        }

        if (c.looping)
        {
            EXPECT_TRUE (listener.calls.isEmpty());
            EXPECT_EQ (rig.transport.playState.get(), PlayState::playing);
        }
        else
        {
            EXPECT_EQ (listener.calls.joinIntoString (", "), "end");
            EXPECT_EQ (rig.transport.playState.get(), PlayState::stopped);
            if (c.withCommands)
                EXPECT_EQ (commands.invoked, juce::Array<int> ({ SongAudioPlayer::pausePlayingCommandId,
                                                                 SongAudioPlayer::gotoStartCommandId }));
            else
                EXPECT_EQ (rig.transport.playheadTime.get(), 0.0);
        }

        // The manager is destroyed before the rig, so the context must not keep its address.
        rig.context.commandManager = nullptr;
        rig.player->removeListener (&listener);
    }
}

TEST (SongAudioPlayer, TheSongEndsAfterItsLastSampleWasRenderedAtEverySpeed)
{
    for (const auto speed : { 1.0f, 0.5f, 1.5f })
    {
        SCOPED_TRACE (speed);
        SongPlayerRig rig;
        RecordingPlayerListener listener;
        rig.player->addListener (&listener);

        rig.loadSong (makeStereoSine (440.0, 1.0));
        rig.dsp.setSpeed (speed, nullptr);
        rig.transport.setPlayheadTime (0.7, nullptr, false);
        // Four blocks are rendered while still paused, so speed and seek have reached the
        // processor before play and the recording below starts with the sound from 0.7 s.
        rig.render (2048);
        rig.play();
        listener.calls.clear();

        // Everything the device got until the end was reported.
        std::vector<float> heard;
        for (int block = 0; block < 200 && listener.calls.isEmpty(); ++block)
        {
            const auto& output = rig.renderBlock();
            heard.insert (heard.end(), output.getReadPointer (0), output.getReadPointer (0) + output.getNumSamples());
            rig.serviceBridge();
            rig.player->updateTransportPlayhead();
        }
        ASSERT_EQ (listener.calls.joinIntoString (", "), "end");

        // The last 0.3 s of the song take 0.3 / speed seconds, and all of them were heard.
        auto last = (int) heard.size() - 1;
        while (last > 0 && std::abs (heard[(size_t) last]) < 0.01f)
            --last;
        // The stretcher lets the abrupt end ring for a few milliseconds; nothing is cut short.
        const auto songEnd = 0.3 * rate / speed;
        EXPECT_GE (last, songEnd - 0.005 * rate) << "the song's last sample, then the end";
        EXPECT_LE (last, songEnd + 0.02 * rate);

        rig.player->removeListener (&listener);
    }
}

//==============================================================================
TEST (SongAudioPlayer, TheNoteTracksArePreparedAndFollowTheSongsGain)
{
    SongPlayerRig rig;
    // With a silent song the output contains the notes alone, so their gain can be read straight
    // from the samples. The buffer holds 132300 samples per channel, 3 s.
    juce::AudioBuffer<float> silence (2, (int) rate * 3);
    silence.clear();
    rig.loadSong (std::move (silence));

    ConstantNoteSource notes, replacement;
    rig.player->setMidiPlayerSource (&notes);
    EXPECT_EQ (notes.preparedBlockSize, blockSize);
    EXPECT_EQ (notes.preparedRate, rate);

    // While the song is paused the processor silences it, and the notes with it.
    auto paused = rig.render (blockSize * 4);
    EXPECT_EQ (paused.getMagnitude (0, 0, paused.getNumSamples()), 0.0f);

    rig.play();
    // The first four blocks after the start are rendered and dropped, so the check for exactly
    // 0.25 meets a settled gain.
    rig.render (blockSize * 4);
    auto playing = rig.render (blockSize * 4);
    EXPECT_NEAR (playing.getSample (0, 100), 0.25f, 1.0e-6f);
    EXPECT_NEAR (playing.getSample (1, blockSize * 3), 0.25f, 1.0e-6f);

    // Installing another source releases the previous one and prepares the new one at once;
    // installing nullptr only releases. Each source must be released exactly once.
    rig.player->setMidiPlayerSource (&replacement);
    EXPECT_EQ (notes.releases, 1);
    EXPECT_EQ (replacement.preparedBlockSize, blockSize);
    rig.player->setMidiPlayerSource (nullptr);
    EXPECT_EQ (replacement.releases, 1);
}

TEST (SongAudioPlayer, TheDeviceCallbackNeitherAllocatesNorLocksNorWaits)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable() || !lyrevale::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "counting is not available in sanitizer builds";

    SongPlayerRig rig;
    MetronomeAudioSource metronome;
    metronome.setUseBeatGrid (false);
    // At 240 beats a minute a click is due every 11025 samples, so one can fall within the 20
    // measured blocks of 10240 samples in all.
    metronome.setTempo (240.0f);
    metronome.setEnabled (true);
    rig.player->getDspProcessor().setMetronomeSource (&metronome);

    ConstantNoteSource notes;
    rig.player->setMidiPlayerSource (&notes);
    rig.loadSong (makeStereoSine (440.0, 5.0));
    rig.play();
    // Eight blocks run before anything is counted, so work done only on first use does not show up
    // in the totals.
    rig.render (blockSize * 8);

    // Blocks as a device calls them, a period apart, so the worker keeps up; the pause between
    // them is the test's, not counted.
    juce::AudioBuffer<float> output (2, blockSize);
    long long allocations = 0, locks = 0, waits = 0, systemCalls = 0;
    auto& processor = rig.player->getDspProcessor();
    for (int i = 0; i < 20; ++i)
    {
        // Waits up to about two seconds for two finished blocks, so that the callback finds its
        // audio ready. The counters are created only after this loop, because sleeping would
        // itself be counted.
        for (int look = 0; look < 2000 && processor.getNumBlocksAhead() < 2; ++look)
            juce::Thread::sleep (1);

        lyrevale::test::ScopedAllocationCounter allocationCounter;
        lyrevale::test::ScopedLockCounter lockCounter;
        rig.player->audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, blockSize, {});
        // Freeing memory is as unwelcome in a device callback as allocating it, so both go into
        // one total.
        allocations += allocationCounter.getAllocations() + allocationCounter.getDeallocations();
        locks += lockCounter.getLocks();
        waits += lockCounter.getWaits();
        systemCalls += lockCounter.getSystemCalls();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (waits, 0);
    EXPECT_EQ (systemCalls, 0);
    // Zero counts would mean little if the callback had nothing to do, so the last block must
    // contain sound.
    EXPECT_GT (output.getMagnitude (0, blockSize), 0.1f);

    rig.player->setMidiPlayerSource (nullptr);
    rig.player->getDspProcessor().setMetronomeSource (nullptr);
}

TEST (SongAudioPlayer, AnExportSilencesTheDeviceAndTheClock)
{
    SongPlayerRig rig;
    rig.loadSong (makeStereoSine (440.0, 3.0));
    rig.play();
    renderAndRead (rig, 10);

    rig.player->setExporting (true);
    const auto& output = rig.renderBlock();
    EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
    PlaybackClockSnapshot snapshot;
    EXPECT_FALSE (rig.player->readPlaybackClock (snapshot));

    rig.player->setExporting (false);
    // Nothing restarts playback here: the transport was left playing during the export, and a
    // single block afterwards is enough to make the clock readable again.
    rig.renderBlock();
    EXPECT_TRUE (rig.player->readPlaybackClock (snapshot));
}
