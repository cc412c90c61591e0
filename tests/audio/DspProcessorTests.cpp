/*
 * Drives a DspProcessor through its command queue and checks the audio, the published state and
 * the returned commands that come out. A test posts commands through a DspTestRig, lets
 * processCommands or a rendered block take them, then reads the samples, the counters or the
 * return queue. A source and a metronome that play constant levels turn gains, fades and positions
 * into exact numbers, while sines and noise bursts are used where the stretcher's timing or pitch
 * matters. Posting alone changes nothing, so expectations come after a block or a processCommands
 * call. The return queue is drained wherever a test needs to know which command comes out of it
 * next.
 */
#include "audio/DspProcessor.h"
#include "audio/StretchRenderAhead.h"
#include "support/DspTestRig.h"
#include "support/ScopedAllocationCounter.h"
#include "support/ScopedLockCounter.h"
#include "support/StandardStreamCapture.h"
#include "support/StubMetronome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using lyrevale::test::DspTestRig;
using lyrevale::test::StubMetronome;
using Parameter = DspCommand::Parameter;

namespace
{
// Positions in seconds become sample numbers through this rate: the tests expect 1 s to be sample
// 44100 and 2.5 s to be sample 110250.
constexpr double rate = DspTestRig::sampleRate;

/** A source of a constant value that records where it was asked to read from. */
class RecordingSource : public juce::PositionableAudioSource
{
public:
    // The length is only reported through getTotalLength. Reads are not cut at it, so a stop at
    // the end of the song has to come from the processor.
    explicit RecordingSource (int lengthInSamples, float valueToPlay = 0.0f)
        : length (lengthInSamples)
        , value (valueToPlay)
    {
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    // Writes the constant into the requested part of the buffer only and moves the position by the
    // same count, so the samples around that part keep what they held.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (info.buffer->getWritePointer (channel, info.startSample), value,
                                               info.numSamples);
        position += info.numSamples;
    }

    // Records the target and moves there. Once the array is full, further seeks still move the
    // position but are no longer recorded, so numSeeks stops at 256 and getLastSeek keeps giving
    // the 256th.
    void setNextReadPosition (juce::int64 newPosition) override
    {
        if (numSeeks < (int) seeks.size())
            seeks[(size_t) numSeeks++] = newPosition;
        position = newPosition;
    }

    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return length; }
    bool isLooping() const override { return false; }
    void setLooping (bool) override {}

    // Gives -1 before the first seek, which cannot be confused with a seek to sample 0.
    juce::int64 getLastSeek() const { return numSeeks > 0 ? seeks[(size_t) numSeeks - 1] : -1; }

    // Fixed storage, because seeks are recorded on the audio path: a growing container would
    // allocate there and upset the test that counts allocations.
    std::array<juce::int64, 256> seeks {};
    int numSeeks = 0;

private:
    juce::int64 length = 0;
    float value = 0.0f;
    juce::int64 position = 0;
};

// Turns a sample number into the float seconds that a Position command carries. The rounding is
// far below one sample at the positions used here: 529100 becomes about 11.99773 s, and the
// float's error there is worth roughly 0.02 samples.
float seconds (int samples)
{
    return (float) (samples / rate);
}

// Gives each test a fresh rig whose processor already has the stub metronome. Tests that must hear
// the song alone take the metronome off again with setMetronomeSource (nullptr).
class DspProcessorTest : public ::testing::Test
{
protected:
    DspProcessorTest() { processor.setMetronomeSource (&metronome); }

    /** A silent song of the given length, so that what is heard is the metronome's constant level. */
    std::shared_ptr<RecordingSource> useSilentSong (int length = (int) rate * 60)
    {
        // The swap is only queued here. The source becomes current when the next block or
        // processCommands call takes the command, and the returned pointer lets the test read the
        // recorded seeks.
        auto source = std::make_shared<RecordingSource> (length);
        rig.post (DspCommand::makeSwapSource (source));
        return source;
    }

    /** Renders one block inside the gain envelope's recording, as the player does. */
    juce::AudioBuffer<float> renderRecordedBlock (std::vector<float>& envelopeOut)
    {
        // The envelope exists only between beginBlock and endBlock, so its samples are copied out
        // before endBlock closes the recording. The block itself is returned by value and stays
        // valid afterwards.
        processor.beginBlock();
        auto block = rig.renderBlock();
        envelopeOut.clear();
        for (int i = 0; i < processor.getGainEnvelope().getWritePosition(); ++i)
            envelopeOut.push_back (processor.getGainEnvelope().getSample (i));
        processor.endBlock();
        return block;
    }

    // The length of a start, pause or inner loop fade in samples, taken from the processor's own
    // constant so that the expected ramps follow it if it changes.
    int fadeLength() const { return juce::roundToInt (rate * DspProcessor::fadeSeconds); }

    StubMetronome metronome; // before the rig: the processor releases it when destroyed
    DspTestRig rig;
    // Bound through rig, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    DspProcessor& processor = *rig.processor;
};
} // namespace

//==============================================================================
TEST_F (DspProcessorTest, SpeedPitchAndPositionQueuedWithinOneBlockAreAppliedOnceWithTheLastValue)
{
    // The expected count is relative to this value, because setting up the rig may already have
    // changed the ratios.
    const auto changesBefore = processor.ratioChangeCount.load();
    rig.post (Parameter::TimeRatio, 0.5f);
    rig.post (Parameter::PitchScale, 0.8f);
    rig.post (Parameter::TimeRatio, 0.75f);
    rig.post (Parameter::PitchScale, 1.5f);
    rig.post (Parameter::TimeRatio, 1.25f);

    // The result tells whether the playback position jumped. Speed and pitch alone do not count as
    // a jump.
    EXPECT_FALSE (processor.processCommands());
    // Five commands lead to one change of the stretcher: within a batch only the last speed, 1.25,
    // and the last pitch, 1.5, reach it.
    EXPECT_EQ (processor.ratioChangeCount.load(), changesBefore + 1);
    EXPECT_DOUBLE_EQ (processor.getSpeed(), 1.25);
    EXPECT_DOUBLE_EQ (processor.publishedSpeed.load(), 1.25);
    EXPECT_NEAR (processor.getStretcher().getTimeRatio(), 1.25, 1e-9);
    EXPECT_FLOAT_EQ (processor.getPitchScale(), 1.5f);
    EXPECT_DOUBLE_EQ (processor.getStretcher().getStretcher()->getPitchScale(), 1.5);

    // Every command came back marked done.
    DspCommand::Ptr command;
    // Commands whose values were overtaken by later ones must come back as well, since their
    // sender waits for the done mark and releases them. Hence five and not two.
    int returned = 0;
    while (processor.getReturnQueue().tryDequeue (command))
    {
        EXPECT_TRUE (command->done.load());
        command = nullptr;
        ++returned;
    }
    EXPECT_EQ (returned, 5);
}

// Position commands cannot be merged across a swap of the source. The order is position, swap,
// position, so 1 s (sample 44100) goes to the old source and 2 s (sample 88200) to the new one,
// within a single processCommands call.
TEST_F (DspProcessorTest, APositionIsAppliedToTheSourceThatWasCurrentWhenItWasQueued)
{
    auto first = useSilentSong();
    processor.processCommands();
    // Empties the return queue of the first swap, so that the two dequeues at the end meet this
    // batch's commands from its start.
    rig.drainReturned();

    auto second = std::make_shared<RecordingSource> ((int) rate * 60);
    rig.post (Parameter::Position, 1.0f);
    rig.post (DspCommand::makeSwapSource (second));
    rig.post (Parameter::Position, 2.0f);

    EXPECT_TRUE (processor.processCommands());
    EXPECT_EQ (first->getLastSeek(), 44100);
    EXPECT_EQ (second->getLastSeek(), 88200);
    EXPECT_EQ (processor.readPositionInt.load(), 88200);

    // The swap hands the replaced source back to be released on the message thread.
    DspCommand::Ptr command;
    // The first command to come back is the position of 1 s. The second is the swap, which now
    // carries the source it replaced.
    ASSERT_TRUE (processor.getReturnQueue().tryDequeue (command));
    ASSERT_TRUE (processor.getReturnQueue().tryDequeue (command));
    EXPECT_EQ (command->kind, DspCommand::Kind::SwapSource);
    EXPECT_EQ (command->source, first);
}

// Each numbered request raises positionsAsked, and taking it raises positionsReached to its
// number. A caller can therefore wait for a seek without comparing positions, which would fail for
// a seek to the current place.
TEST_F (DspProcessorTest, ANumberedPositionCountsAsReachedOnceABlockHasTakenItEvenWhereNothingMoves)
{
    useSilentSong();
    processor.processCommands();

    // The rig numbers positions as the communicator does.
    const auto ask = [this] (float seconds) { rig.post (Parameter::Position, seconds); };

    ask (1.0f);
    ask (2.0f);
    // Both requests are counted as soon as they are posted, while none is reached until the
    // commands are taken. One batch then answers both at once, taking the reached count from 0 to
    // 2.
    EXPECT_EQ (processor.positionsAsked.load(), 2u);
    EXPECT_FALSE (processor.hasReachedRequestedPosition());
    EXPECT_TRUE (processor.processCommands());
    EXPECT_TRUE (processor.hasReachedRequestedPosition());
    EXPECT_EQ (processor.positionsReached.load(), 2u);

    // Where the song already is: nothing moves, and the request is still answered.
    ask (2.0f);
    EXPECT_FALSE (processor.hasReachedRequestedPosition());
    // False because there is no jump: the song already stands at 2 s. The request still has to be
    // answered, or a caller waiting for it would wait forever.
    EXPECT_FALSE (processor.processCommands());
    EXPECT_TRUE (processor.hasReachedRequestedPosition());

    // Positions without a number (from anyone but the communicator) leave the count alone.
    rig.post (DspCommand::makeParameter (Parameter::Position, 3.0f));
    processor.processCommands();
    // Still 3, the number of the last request that carried one. If unnumbered positions counted,
    // the reached count would run ahead of the requests.
    EXPECT_EQ (processor.positionsReached.load(), 3u);
}

// A seek to the place where the song already is must cost nothing audible: no seek in the source
// and no resync of the metronome. Only the scrub state is updated.
TEST_F (DspProcessorTest, APositionAtTheReadPositionOnlyMovesTheScrubWindow)
{
    auto source = useSilentSong();
    rig.post (Parameter::Position, 1.0f);
    processor.processCommands();
    const auto seeks = source->numSeeks;
    const auto resyncs = metronome.resyncCount;

    // The second value of a Position command switches scrubbing on, and the scrub window then
    // starts at the position given.
    rig.post (Parameter::Position, 1.0f, 1.0f);
    EXPECT_FALSE (processor.processCommands());
    EXPECT_TRUE (processor.isScrubbing());
    EXPECT_EQ (processor.getScrubPosition(), 44100);
    EXPECT_EQ (processor.publishedScrubbing.load(), 1);
    EXPECT_EQ (source->numSeeks, seeks);
    EXPECT_EQ (metronome.resyncCount, resyncs);
}

// Each row posts one command to a fresh processor and checks the value it ends up with, so no row
// depends on the state left by another.
TEST_F (DspProcessorTest, ParametersTakeTheirValuesAsTheProtocolSays)
{
    struct Case
    {
        Parameter parameter;
        float value;
        float value2;
        std::function<void (const DspProcessor&)> check;
    };

    // A range whose end is not after its start becomes one sample long: 2 s to 1 s gives 88200 to
    // 88201. A pan of 0.005 snaps to the centre while -0.5 is kept. The switches do not share a
    // threshold: 0.5 leaves looping off but turns the mute on.
    const Case cases[] = {
        { Parameter::LoopRange, 2.0f, 1.0f,
          [] (auto& p) { EXPECT_EQ (p.getLoopRange(), juce::Range<int> (88200, 88201)); } },
        { Parameter::LoopRange, 1.0f, 2.5f,
          [] (auto& p) { EXPECT_EQ (p.getLoopRange(), juce::Range<int> (44100, 110250)); } },
        { Parameter::InnerLoopRange, 3.0f, 3.0f,
          [] (auto& p) { EXPECT_EQ (p.getInnerLoopRange(), juce::Range<int> (132300, 132301)); } },
        { Parameter::Pan, 0.005f, 0.0f, [] (auto& p) { EXPECT_EQ (p.getPan(), 0.0f); } },
        { Parameter::Pan, -0.5f, 0.0f, [] (auto& p) { EXPECT_EQ (p.getPan(), -0.5f); } },
        { Parameter::Looping, 1.0f, 0.0f, [] (auto& p) { EXPECT_TRUE (p.isLoopingEnabled()); } },
        { Parameter::Looping, 0.5f, 0.0f, [] (auto& p) { EXPECT_FALSE (p.isLoopingEnabled()); } },
        { Parameter::SongMuted, 0.5f, 0.0f, [] (auto& p) { EXPECT_TRUE (p.isMuted()); } },
        { Parameter::SongVolume, 0.25f, 0.0f, [] (auto& p) { EXPECT_EQ (p.getSongGain(), 0.25f); } },
        { Parameter::MasterVolume, 0.5f, 0.0f, [] (auto& p) { EXPECT_EQ (p.getMasterGain(), 0.5f); } },
        { Parameter::PlayState, 2.0f, 0.0f,
          [] (auto& p)
          {
              EXPECT_EQ (p.getPlayState(), 2);
              EXPECT_EQ (p.publishedPlayState.load(), 2);
          } },
        { Parameter::Scrubbing, 1.0f, 0.0f, [] (auto& p) { EXPECT_TRUE (p.isScrubbing()); } },
        // A speed of 0, below 0 or not a number would never fill the stretcher: the lowest speed plays.
        { Parameter::TimeRatio, 0.0f, 0.0f, [] (auto& p) { EXPECT_DOUBLE_EQ (p.getSpeed(), 0.1f); } },
        { Parameter::TimeRatio, -2.0f, 0.0f, [] (auto& p) { EXPECT_DOUBLE_EQ (p.getSpeed(), 0.1f); } },
        { Parameter::TimeRatio, std::numeric_limits<float>::quiet_NaN(), 0.0f,
          [] (auto& p) { EXPECT_DOUBLE_EQ (p.getSpeed(), 0.1f); } },
        { Parameter::PitchScale, 0.0f, 0.0f, [] (auto& p) { EXPECT_EQ (p.getPitchScale(), 1.0f); } },
    };

    for (const auto& c : cases)
    {
        // Names the parameter by its number if a check fails, since the checks themselves sit in
        // lambdas of the table.
        SCOPED_TRACE ((int) c.parameter);
        DspTestRig fresh;
        fresh.post (c.parameter, c.value, c.value2);
        fresh.processor->processCommands();
        c.check (*fresh.processor);
    }

    // Numbers that name no parameter change nothing but still come back done.
    DspTestRig fresh;
    for (const int number : { 5, 8, 13, 14, 19, 255 })
        fresh.post (static_cast<Parameter> (number), 0.0f, 0.0f);
    fresh.processor->processCommands();
    // One returned command for each of the six unknown numbers: ignoring a command must not mean
    // losing it, since its sender still has to release it.
    EXPECT_EQ (fresh.drainReturned(), 6);
    EXPECT_EQ (fresh.processor->getMasterGain(), 1.0f);
    EXPECT_EQ (fresh.processor->getPlayState(), 0);
}

// The pitch ratio is limited to four octaves, so to 16 upwards and to 1/16 downwards. Ratios
// inside that range, such as 15 and 0.1, pass unchanged, which shows that the limit does not start
// too early.
TEST_F (DspProcessorTest, APitchBeyondFourOctavesPlaysAtTheNearestOfThem)
{
    // The pitch controls reach almost four octaves either way; a damaged song file can ask for any
    // ratio (its stored octaves are taken as they are), and the stretcher crashed or stalled the
    // audio thread for seconds far beyond that.
    struct Case
    {
        float asked, played;
    };

    for (const auto c :
         { Case { 1.0e30f, 16.0f }, Case { 1.0e6f, 16.0f }, Case { 1.0e4f, 16.0f }, Case { 15.0f, 15.0f },
           Case { 0.1f, 0.1f }, Case { 1.0e-4f, 1.0f / 16.0f }, Case { 1.0e-30f, 1.0f / 16.0f } })
    {
        SCOPED_TRACE (c.asked);
        // A new rig for each ratio keeps the stretcher's state after an extreme ratio out of the
        // next case.
        DspTestRig fresh;
        fresh.useSource (lyrevale::test::makeStereoSine (440.0, 2.0));
        fresh.post (Parameter::PitchScale, c.asked);
        fresh.post (Parameter::PlayState, 1.0f);
        const auto output = fresh.render (8 * fresh.blockSize);

        EXPECT_EQ (fresh.processor->getPitchScale(), c.played);
        // At speed 1 the position moves one source sample for each output sample. The limit on the
        // pitch must not disturb this, so eight blocks move it by exactly eight block lengths.
        EXPECT_NEAR (fresh.processor->getReadPosition(), 8 * fresh.blockSize, 1e-6);
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (channel, i))) << channel << ", " << i;
    }
}

// Near four octaves down, where the pitch controls reach, the stretcher's library gives samples that
// are not numbers. What the processor plays is silence there, never those samples, which the device
// turns into full-scale noise.
TEST_F (DspProcessorTest, AtThePitchesWhereTheStretcherGivesNaNThePlaybackIsFinite)
{
    // These pitches are low but still inside the processor's limit: -47 semitones is a ratio of
    // about 0.0662, just above 1/16 = 0.0625. The limit on the pitch therefore does not keep them
    // away from the stretcher.
    for (const auto semitones : { -47.0, -45.0, -43.0 })
    {
        SCOPED_TRACE (juce::String (semitones) + " semitones");
        DspTestRig fresh;
        fresh.useSource (lyrevale::test::makeStereoSine (440.0, 4.0));
        fresh.post (Parameter::PitchScale, (float) std::pow (2.0, semitones / 12.0));
        fresh.post (Parameter::PlayState, 1.0f);
        const auto output = fresh.render (44100);

        // The bad samples are counted and compared once, so a failure tells how many there were
        // instead of printing a line for each sample.
        int nonFinite = 0;
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                nonFinite += std::isfinite (output.getSample (channel, i)) ? 0 : 1;
        EXPECT_EQ (nonFinite, 0);
    }
}

// A speed of 0 is played as 0.1, so four blocks of output move the read position by 0.4 of a block
// and playback does not stall.
TEST_F (DspProcessorTest, AtSpeedZeroPlaybackStillMovesOn)
{
    useSilentSong();
    rig.post (Parameter::PlayState, 1.0f);
    rig.post (Parameter::TimeRatio, 0.0f);
    rig.render (4 * rig.blockSize);
    EXPECT_NEAR (processor.getReadPosition(), 4 * rig.blockSize * 0.1, 1e-3);
}

// The audio side must not drop or free a command that it cannot hand back. It applies the command,
// keeps it, and takes no further ones until the return queue has room, so commands wait in their
// queue and keep their order.
TEST_F (DspProcessorTest, AFullReturnQueueHoldsOneCommandAndStopsTheIntake)
{
    auto& returned = processor.getReturnQueue();
    // Fills the queue until it refuses a command, which needs no knowledge of its capacity.
    while (returned.tryEnqueue (DspCommand::makeReposition()))
    {
    }

    rig.post (Parameter::SongVolume, 0.5f);
    rig.post (Parameter::SongVolume, 0.25f);
    rig.post (Parameter::MasterVolume, 0.5f);

    processor.processCommands();
    EXPECT_EQ (processor.getSongGain(), 0.5f) << "the first command is applied and held";
    processor.processCommands();
    EXPECT_EQ (processor.getSongGain(), 0.5f) << "nothing more is taken while one is held";
    EXPECT_FALSE (processor.getCommandQueue().isEmpty());

    // Makes room for the held command. The next processCommands call hands it back first and then
    // takes the remaining two, which makes the three that come back below.
    rig.drainReturned();
    processor.processCommands();
    EXPECT_EQ (processor.getSongGain(), 0.25f);
    EXPECT_EQ (processor.getMasterGain(), 0.5f);
    EXPECT_EQ (rig.drainReturned(), 3);
}

// The grids are exchanged rather than assigned: the metronome takes what the command carries, and
// the command leaves with what the metronome had. The last reference to an old grid is thus
// dropped by whoever drains the return queue and not by the audio thread.
TEST_F (DspProcessorTest, MetronomeGridsAreExchangedAndTheReplacedOnesGoBack)
{
    auto beats = std::make_shared<const BeatTimings>();
    auto positions = std::make_shared<const BeatSamplePositions>();
    rig.post (DspCommand::makeMetronomeBeats (beats, positions));
    rig.post (DspCommand::makeMetronomeTimeSignatures (
        std::make_unique<DspCommand::TimeSignatureList> (1, TimeSignature { 0.0, 3, 4 })));
    processor.processCommands();

    EXPECT_EQ (metronome.beats, beats);
    EXPECT_EQ (metronome.beatPositions, positions);
    ASSERT_NE (metronome.timeSignatures, nullptr);
    EXPECT_EQ (metronome.timeSignatures->front().numerator, 3);

    // Removes the first two commands, so that the next one dequeued is the exchange that brings
    // the old grid back.
    rig.drainReturned();
    rig.post (DspCommand::makeMetronomeBeats (std::make_shared<const BeatTimings>(), nullptr));
    processor.processCommands();
    DspCommand::Ptr command;
    ASSERT_TRUE (processor.getReturnQueue().tryDequeue (command));
    EXPECT_EQ (command->beats, beats);
    EXPECT_EQ (command->beatPositions, positions);
    // Shows that the metronome took the new, separate grid. Both grids are empty, so only the
    // pointers can tell them apart.
    EXPECT_NE (metronome.beats, beats);
}

//==============================================================================
TEST_F (DspProcessorTest, PauseFadesOutOverFiveMillisecondsThenOnlyTheMetronomeSounds)
{
    useSilentSong();
    rig.post (Parameter::PlayState, 1.0f);
    // Plays past the start fade, so that the pause begins from full gain and the expected ramp can
    // start at 1.
    rig.render (4 * rig.blockSize);

    std::vector<float> envelope;
    rig.post (Parameter::PlayState, 2.0f);
    const auto block = renderRecordedBlock (envelope);

    // In the block that takes the pause, the envelope covers the metronome as well as the song.
    // Sample 0 still has the full gain, the middle of the fade has one half, and from sample fade
    // to the end of the block everything is silent.
    const auto fade = fadeLength();
    ASSERT_EQ ((int) envelope.size(), rig.blockSize);
    for (int i = 0; i < rig.blockSize; ++i)
    {
        const auto gain = i < fade ? 1.0f - (float) i / (float) fade : 0.0f;
        ASSERT_NEAR (block.getSample (0, i), metronome.level * gain, 1e-6) << i;
        ASSERT_NEAR (block.getSample (1, i), metronome.level * gain, 1e-6) << i;
        ASSERT_NEAR (envelope[(size_t) i], gain, 1e-6) << i;
    }
    EXPECT_TRUE (processor.hasGainEnvelope() == false) << "recording ends with the block";

    // Paused: the song is silent, the metronome goes on.
    const auto paused = rig.renderBlock();
    // A magnitude and a minimum that both equal the level prove a constant signal, so the
    // metronome is back at full level from the first sample of the next block.
    EXPECT_FLOAT_EQ (paused.getMagnitude (0, 0, rig.blockSize), metronome.level);
    EXPECT_FLOAT_EQ (paused.findMinMax (0, 0, rig.blockSize).getStart(), metronome.level);
}

// A jump cancels the pause fade: after a change of position there is nothing left of the old place
// to fade out. The constant level from the first sample on shows that no ramp was applied.
TEST_F (DspProcessorTest, APauseThatComesWithAJumpIsNotFaded)
{
    useSilentSong();
    rig.post (Parameter::PlayState, 1.0f);
    rig.render (2 * rig.blockSize);

    rig.post (Parameter::Position, 5.0f);
    rig.post (Parameter::PlayState, 2.0f);
    const auto block = rig.renderBlock();
    EXPECT_EQ (block.findMinMax (0, 0, rig.blockSize), juce::Range<float> (metronome.level, metronome.level));
}

// The counterpart of the pause: the gain is i / fade, so sample 0 is silent and sample fade is the
// first at full gain. The metronome, which sounds alone while paused, is ramped together with the
// song in this block.
TEST_F (DspProcessorTest, StartFadesInFromSilence)
{
    useSilentSong();
    rig.post (Parameter::PlayState, 2.0f);
    rig.renderBlock();

    std::vector<float> envelope;
    rig.post (Parameter::PlayState, 1.0f);
    const auto block = renderRecordedBlock (envelope);

    const auto fade = fadeLength();
    for (int i = 0; i < rig.blockSize; ++i)
    {
        const auto gain = i < fade ? (float) i / (float) fade : 1.0f;
        ASSERT_NEAR (block.getSample (0, i), metronome.level * gain, 1e-6) << i;
        ASSERT_NEAR (envelope[(size_t) i], gain, 1e-6) << i;
    }
}

// The position stops at a block boundary: the block that reaches the end is played whole, and the
// position then stays. With blocks of 512 samples a song of 3000 would stop at 3072, hence the
// allowance of less than one block.
TEST_F (DspProcessorTest, PastTheEndOfTheSongTheReadPositionStopsAndTheMetronomeGoesOn)
{
    useSilentSong (3000);
    rig.post (Parameter::PlayState, 1.0f);
    rig.render (8 * rig.blockSize);

    const auto stoppedAt = processor.getReadPosition();
    EXPECT_GE (stoppedAt, 3000.0);
    EXPECT_LT (stoppedAt, 3000.0 + rig.blockSize);

    const auto block = rig.renderBlock();
    // The comparison is exact on purpose. A position that kept creeping on past the end would show
    // up here after a single further block.
    EXPECT_EQ (processor.getReadPosition(), stoppedAt);
    EXPECT_EQ (block.findMinMax (1, 0, rig.blockSize), juce::Range<float> (metronome.level, metronome.level));
}

TEST_F (DspProcessorTest, MasterVolumeRampsOverOneBlockAndStaysThere)
{
    useSilentSong();
    rig.post (Parameter::PlayState, 1.0f);
    rig.render (2 * rig.blockSize);

    rig.post (Parameter::MasterVolume, 0.0f);
    const auto ramp = rig.renderBlock();
    // The ramp starts at the old gain and would reach the new one at the first sample of the next
    // block. The last sample here still has 1 / blockSize of the level, and the next block is
    // silent throughout.
    for (int i = 0; i < rig.blockSize; ++i)
        ASSERT_NEAR (ramp.getSample (0, i), metronome.level * (1.0f - (float) i / (float) rig.blockSize), 1e-6) << i;

    const auto after = rig.renderBlock();
    EXPECT_EQ (after.getMagnitude (0, rig.blockSize), 0.0f);
}

// The loop runs from sample 441000 to 529200 and playback starts 100 samples before its end. The
// block has to be split there: 100 samples up to the end, and the rest from the loop's start.
TEST_F (DspProcessorTest, ALoopWrapsInsideTheBlockAndTheMetronomeFollows)
{
    auto source = useSilentSong();
    rig.post (Parameter::LoopRange, 10.0f, 12.0f);
    rig.post (Parameter::InnerLoopRange, 10.0f, 12.0f);
    rig.post (Parameter::Looping, 1.0f);
    rig.post (Parameter::Position, seconds (529200 - 100));
    rig.post (Parameter::PlayState, 1.0f);
    // The commands are taken before the counters are read, so the jump to the starting point does
    // not count and the numbers below belong to the wrap alone.
    processor.processCommands();
    metronome.forgetRenderCalls();
    const auto resyncs = metronome.resyncCount;

    std::vector<float> envelope;
    const auto block = renderRecordedBlock (envelope);

    EXPECT_EQ (processor.loopWrapCount.load(), 1);
    EXPECT_EQ (source->getLastSeek(), 441000);
    EXPECT_EQ (metronome.resyncCount, resyncs + 1);
    // One call for each side of the wrap. The second begins at output sample 100, so the clicks
    // stay aligned with the song inside the block, and its position is the loop's start and not a
    // continuation past the end.
    ASSERT_EQ (metronome.getNumRenderCalls(), 2);
    EXPECT_EQ (metronome.getRenderCall (0).position, 529100.0);
    EXPECT_EQ (metronome.getRenderCall (0).count, 100);
    EXPECT_EQ (metronome.getRenderCall (1).position, 441000.0);
    EXPECT_EQ (metronome.getRenderCall (1).start, 100);
    EXPECT_EQ (metronome.getRenderCall (1).count, rig.blockSize - 100);
    EXPECT_EQ (processor.readPositionInt.load(), 441000 + rig.blockSize - 100);

    // Both sides of the jump are heard: the loop plays without a gap.
    EXPECT_EQ (block.findMinMax (0, 0, rig.blockSize).getStart(), metronome.level);
    for (const auto gain : envelope)
        ASSERT_EQ (gain, 1.0f);
    EXPECT_FALSE (processor.hasGainEnvelope());
}

// The outer loop decides where playback goes, the inner one where the song is heard. From 1.0 to
// 1.2 s and from 1.8 to 2.0 s the song is silent while the position and the metronome go on, and
// both fades lie inside the inner range.
TEST_F (DspProcessorTest, OutsideTheInnerLoopTheSongIsSilentAndFadesAtItsEdges)
{
    DspTestRig sine;
    sine.processor->setMetronomeSource (&metronome);
    metronome.level = 0.0f; // heard nowhere, but its calls show that it runs through the whole loop
    sine.useSource (lyrevale::test::makeStereoSine (440.0, 4.0));
    sine.post (Parameter::LoopRange, 1.0f, 2.0f);
    sine.post (Parameter::InnerLoopRange, 1.2f, 1.8f);
    sine.post (Parameter::Looping, 1.0f);
    sine.post (Parameter::Position, 1.0f);
    sine.post (Parameter::PlayState, 2.0f);
    // A paused block first, so that the next one is a real start and its fade is over before the
    // recording begins. The envelope then shows only the edges of the inner loop.
    sine.renderBlock();
    sine.post (Parameter::PlayState, 1.0f);
    sine.renderBlock(); // the start fade
    metronome.forgetRenderCalls();

    // The position at which the first recorded block starts. At speed 1, subtracting it from a
    // source sample gives the index into the recorded output.
    const auto firstBlock = sine.processor->readPositionInt.load();
    const int numBlocks = 80;
    juce::AudioBuffer<float> out (2, numBlocks * sine.blockSize);
    std::vector<float> envelope;
    for (int b = 0; b < numBlocks; ++b)
    {
        auto& p = *sine.processor;
        // Each block has its own recording, so the envelopes are read before endBlock and joined
        // into one list whose indices match those of the output.
        p.beginBlock();
        juce::AudioBuffer<float> block (2, sine.blockSize);
        block.clear();
        sine.renderInto (block);
        for (int i = 0; i < p.getGainEnvelope().getWritePosition(); ++i)
            envelope.push_back (p.getGainEnvelope().getSample (i));
        p.endBlock();
        out.copyFrom (0, b * sine.blockSize, block, 0, 0, sine.blockSize);
        out.copyFrom (1, b * sine.blockSize, block, 1, 0, sine.blockSize);
    }

    const auto innerStart = 52920 - firstBlock; // output sample where the source reaches 1.2 s
    const auto innerEnd = 79380 - firstBlock;   // and 1.8 s
    const auto fade = fadeLength();

    EXPECT_EQ (out.getMagnitude (0, innerStart), 0.0f) << "silent from the loop start to the inner start";
    EXPECT_EQ (out.getMagnitude (innerEnd, 2000), 0.0f) << "silent after the inner end";
    EXPECT_GT (out.getRMSLevel (0, innerStart + fade, innerEnd - innerStart - 2 * fade), 0.2f);

    ASSERT_GT ((int) envelope.size(), innerEnd + 10);
    // The fade in starts at the inner start and the fade out is finished at the inner end. The
    // gain is thus 0 one sample before the start, about one half in the middle of either fade, and
    // 0 again just after the end.
    EXPECT_EQ (envelope[(size_t) innerStart - 1], 0.0f);
    EXPECT_NEAR (envelope[(size_t) innerStart + fade / 2], 0.5f, 0.02f);
    EXPECT_EQ (envelope[(size_t) innerStart + fade + 1], 1.0f);
    EXPECT_NEAR (envelope[(size_t) innerEnd - fade / 2], 0.5f, 0.02f);
    EXPECT_EQ (envelope[(size_t) innerEnd + 1], 0.0f);

    // The metronome ran over every sample of the outer loop.
    int covered = 0;
    for (int i = 0; i < metronome.getNumRenderCalls(); ++i)
        covered += metronome.getRenderCall (i).count;
    // The counts add up to the full output, so neither the silent parts nor the fades made the
    // metronome skip a sample.
    EXPECT_EQ (covered, numBlocks * sine.blockSize);
    // Takes the metronome off before this rig is destroyed: it belongs to the fixture, whose own
    // processor still has it.
    sine.processor->setMetronomeSource (nullptr);
}

// While scrubbing, playback repeats a short window that starts at the scrub position. The number
// of wraps is the number of full windows in 20 blocks, and each wrap seeks back to sample 100000.
TEST_F (DspProcessorTest, ScrubbingReplaysTheWindowFromTheScrubPosition)
{
    auto source = useSilentSong();
    rig.post (Parameter::Position, seconds (100000), 1.0f);
    rig.post (Parameter::PlayState, 1.0f);
    rig.render (20 * rig.blockSize);

    EXPECT_EQ (processor.loopWrapCount.load(), 20 * rig.blockSize / DspProcessor::scrubWindowLength);
    EXPECT_GE (processor.getReadPosition(), 100000.0);
    EXPECT_LT (processor.getReadPosition(), 100000.0 + DspProcessor::scrubWindowLength);
    EXPECT_EQ (source->getLastSeek(), 100000);
}

// Pan acts as a balance: it only lowers the side it moves away from. A pan of 0.5 leaves the right
// at 1 and halves the left, and with a song gain of 0.5 the factors are 0.25 and 0.5.
TEST_F (DspProcessorTest, BalanceSongGainAndMuteShapeOnlyTheSong)
{
    struct Case
    {
        float pan;
        float songGain;
        bool muted;
        float leftFactor;
        float rightFactor;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, false, 0.0f, 1.0f },    { -0.5f, 1.0f, false, 1.0f, 0.5f }, { 0.5f, 0.5f, false, 0.25f, 0.5f },
        { 0.0f, 0.25f, false, 0.25f, 0.25f }, { -1.0f, 1.0f, true, 0.0f, 0.0f },
    };

    // The same song through two processors: the stretcher is deterministic, so only the gains differ.
    auto play = [] (DspTestRig& r)
    {
        r.useSource (lyrevale::test::makeStereoSine (330.0, 2.0));
        r.post (Parameter::PlayState, 1.0f);
        // The result starts after six blocks, which keeps the start fade out of the comparison,
        // and both rigs skip the same part of the song.
        r.render (6 * r.blockSize); // past the start fade
        return r.render (4 * r.blockSize);
    };

    DspTestRig reference;
    const auto expected = play (reference);
    // Guards the comparison below, which a silent reference would pass whatever the gains were.
    ASSERT_GT (expected.getRMSLevel (0, 0, expected.getNumSamples()), 0.2f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pan) + " " + juce::String (c.songGain) + " " + juce::String ((int) c.muted));
        DspTestRig shaped;
        // The gains are queued before the song and the start, so they are in force well before the
        // compared part begins.
        shaped.post (Parameter::Pan, c.pan);
        shaped.post (Parameter::SongVolume, c.songGain);
        shaped.post (Parameter::SongMuted, c.muted ? 1.0f : 0.0f);
        const auto actual = play (shaped);

        for (int i = 0; i < actual.getNumSamples(); ++i)
        {
            ASSERT_FLOAT_EQ (actual.getSample (0, i), expected.getSample (0, i) * c.leftFactor) << i;
            ASSERT_FLOAT_EQ (actual.getSample (1, i), expected.getSample (1, i) * c.rightFactor) << i;
        }
    }
}

TEST_F (DspProcessorTest, ASineAtHalfSpeedAndAnOctaveUpComesOutAtTwiceItsPitchAndTwiceAsLong)
{
    // 0.25 s of silence, 0.5 s of 440 Hz with 20 ms edges, then silence.
    auto song = lyrevale::test::makeStereoSine (440.0, 1.5);
    const auto toneStart = (int) (0.25 * rate);
    const auto toneEnd = (int) (0.75 * rate);
    // Soft edges keep the switching of the sine from adding a broadband click, which would blur
    // the measured start and end.
    const auto edge = (int) (0.02 * rate);
    song.clear (0, toneStart);
    song.clear (toneEnd, song.getNumSamples() - toneEnd);
    for (int channel = 0; channel < 2; ++channel)
    {
        song.applyGainRamp (channel, toneStart, edge, 0.0f, 1.0f);
        song.applyGainRamp (channel, toneEnd - edge, edge, 1.0f, 0.0f);
    }

    processor.setMetronomeSource (nullptr);
    rig.useSource (std::move (song));
    rig.post (Parameter::TimeRatio, 0.5f);
    rig.post (Parameter::PitchScale, 2.0f);
    rig.post (Parameter::PlayState, 1.0f);
    // The song of 1.5 s lasts 3.0 s at half speed, and the extra 0.2 s leaves room for the end of
    // the stretched output.
    const auto out = rig.render ((int) (3.2 * rate));

    // Where the tone is: 10 ms windows above half the level of its middle. The formants are kept
    // where they were, so a lone sine comes out much quieter an octave up; only its timing and
    // pitch matter here.
    const int window = (int) (0.01 * rate);
    // The tone should fill the span from 0.5 to 1.5 s, so 0.9 to 1.1 s is its steady middle, away
    // from both edges.
    const auto middleLevel = out.getRMSLevel (0, (int) (0.9 * rate), (int) (0.2 * rate));
    ASSERT_GT (middleLevel, 0.001f);
    EXPECT_EQ (out.getMagnitude (0, 0, (int) (0.45 * rate)), 0.0f) << "nothing before the tone";
    int first = -1;
    int last = -1;
    for (int start = 0; start + window <= out.getNumSamples(); start += window)
        if (out.getRMSLevel (0, start, window) > 0.5f * middleLevel)
        {
            // The first loud window sets the start once, and each later one moves the end on. The
            // 20 ms ramps last 40 ms at half speed, so half the level falls about 20 ms inside
            // either edge, near 0.52 and 1.48 s, which the tolerances allow for.
            first = first < 0 ? start : first;
            last = start + window;
        }

    const auto onset = first / rate;
    const auto duration = (last - first) / rate;
    // The stretcher's analysis window smears each edge by a few tens of milliseconds.
    EXPECT_NEAR (onset, 0.5, 0.03) << "twice as late";
    EXPECT_NEAR (duration, 1.0, 0.05) << "twice as long";

    // Its pitch, from the zero crossings of its steady part.
    const auto from = first + (int) (0.1 * rate);
    const auto to = last - (int) (0.1 * rate);
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if ((out.getSample (0, i - 1) < 0.0f) != (out.getSample (0, i) < 0.0f))
            ++crossings;
    // A sine crosses zero twice in each cycle, so 0.8 s of 880 Hz holds about 1408 crossings: 1408
    // / 2 / 0.8 = 880.
    const auto frequency = crossings / 2.0 / ((to - from) / rate);
    EXPECT_NEAR (frequency, 880.0, 4.0);
}

// Compares the processor with a stretcher driven by hand and correctly aligned. Both must place
// the same hit on the same output sample, so an error in the processor's start alignment shows as
// a lag between the two.
TEST_F (DspProcessorTest, AfterEveryStartAndJumpTheSongIsHeardWhereThePositionSaysAtAnySpeedAndPitch)
{
    // Silence with one drum-like hit at 1.5 s: seeded noise that starts at full level and decays.
    const auto onsetSeconds = 1.5;
    const auto onset = (int) (onsetSeconds * rate);
    juce::AudioBuffer<float> song (2, (int) (3.0 * rate));
    song.clear();
    // The fixed seed gives the same noise on each run. Noise also correlates strongly at one lag
    // only, which a periodic tone would not do.
    juce::Random noise (42);
    for (int i = 0; i < (int) (0.15 * rate); ++i)
    {
        const auto value = 0.8f * (noise.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / (float) (0.03 * rate));
        song.setSample (0, onset + i, value);
        song.setSample (1, onset + i, value);
    }
    processor.setMetronomeSource (nullptr);

    struct Case
    {
        float speed;
        int semitones;
        float startSeconds; ///< 0: played from the start; otherwise a jump there first
    };

    for (const auto c : { Case { 1.0f, 0, 0.0f }, Case { 1.0f, -12, 0.0f }, Case { 0.5f, -12, 0.0f },
                          Case { 1.0f, -12, 0.7f }, Case { 0.5f, -12, 1.1f }, Case { 1.5f, 7, 0.4f },
                          Case { 2.0f, -5, 0.0f }, Case { 0.75f, 12, 0.9f } })
    {
        SCOPED_TRACE ("speed " + juce::String (c.speed) + ", " + juce::String (c.semitones) + " semitones, from " +
                      juce::String (c.startSeconds) + " s");
        const auto pitch = (float) std::pow (2.0, c.semitones / 12.0);
        // The added half rounds to the nearest sample: 0.7f is slightly less than 0.7, and a plain
        // cast would give 30869 instead of 30870.
        const auto from = (int) (c.startSeconds * rate + 0.5f);
        // Time in the output is time in the source divided by the speed. For speed 0.5 and a start
        // at 1.1 s that is (66150 - 48510) / 0.5 = 35280 samples, so the hit comes after 0.8 s.
        const auto expected = (int) ((onset - from) / c.speed);
        const auto length = expected + (int) (0.3 * rate);

        DspTestRig caseRig;
        caseRig.useSource (song);
        caseRig.post (Parameter::TimeRatio, c.speed);
        caseRig.post (Parameter::PitchScale, pitch);
        // The cases at 0 send no Position, so they test the alignment of a plain start without a
        // jump.
        if (c.startSeconds > 0.0f)
            caseRig.post (Parameter::Position, c.startSeconds);
        caseRig.post (Parameter::PlayState, 1.0f);
        const auto out = caseRig.render (length);

        // The same stretch done by the stretcher's own start alignment: its pad of silence first, then
        // the song from the start position, and its start delay cut from the front. Output sample k
        // is then source sample k x speed; the metronome clicks there too.
        TimeStretcher_RubberBand reference;
        reference.prepare ({ rate, 512, 2 });
        // The ratio is a playback speed here, so 0.5 plays at half speed and doubles the length.
        // That is the inverse of the time ratio in Rubber Band's own interface.
        reference.setTimeRatio (c.speed);
        reference.setPitchScale (pitch);
        auto& stretcher = *reference.getStretcher();
        juce::AudioBuffer<float> chunk (2, 512), sink (2, 512);
        chunk.clear();
        const auto alignment = reference.getStartAlignment();
        // The pad is fed in pieces of at most 512 samples, the size the stretcher was prepared
        // for. The last piece is shorter when the pad is no multiple of 512.
        for (auto pad = alignment.pad; pad > 0; pad -= 512)
            stretcher.process (chunk.getArrayOfReadPointers(), (size_t) juce::jmin (pad, 512), false);

        // The delay can be longer than one retrieved piece, so what is left to drop is carried
        // over from one retrieve to the next.
        auto toDrop = alignment.delay;
        std::vector<float> stretched;
        for (int position = from; (int) stretched.size() < length;)
        {
            chunk.clear();
            // Gives 0 once the position is past the end of the song. The chunk then stays silent,
            // and feeding goes on until the stretcher has given the full length.
            const auto n = juce::jlimit (0, 512, song.getNumSamples() - position);
            for (int ch = 0; ch < 2 && n > 0; ++ch)
                chunk.copyFrom (ch, 0, song, ch, position, n);
            position += 512;
            stretcher.process (chunk.getArrayOfReadPointers(), 512, false);

            // The output is drained after each chunk, since one chunk may yield several pieces or
            // none at all, depending on the speed and the stretcher's own buffering.
            for (auto ready = stretcher.available(); ready > 0; ready = stretcher.available())
            {
                const auto got = (int) stretcher.retrieve (sink.getArrayOfWritePointers(), (size_t) juce::jmin (ready, 512));
                for (int i = 0; i < got; ++i)
                {
                    if (toDrop > 0)
                        --toDrop;
                    else
                        stretched.push_back (sink.getSample (0, i));
                }
            }
        }

        // The lag at which the processor's hit best matches the reference's: none.
        const auto windowStart = juce::jmax (0, expected - (int) (0.05 * rate));
        const auto windowLength = (int) (0.15 * rate);
        int bestLag = 0;
        double best = -1.0;
        // Tries shifts of up to 2500 samples, about 57 ms, either way. A positive lag means that
        // the processor's hit comes later than the reference's.
        for (int lag = -2500; lag <= 2500; ++lag)
        {
            double sum = 0.0;
            for (int i = windowStart; i < windowStart + windowLength; ++i)
                if (i + lag >= 0 && i + lag < out.getNumSamples() && i < (int) stretched.size())
                    sum += (double) out.getSample (0, i + lag) * stretched[(size_t) i];
            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }

        // Silence would give a sum of 0 at each lag, and the lag found would then mean nothing. A
        // positive best sum is required before the lag is judged.
        ASSERT_GT (best, 0.0);
        EXPECT_NEAR (bestLag, 0, 2) << "the processor's output lags the stretcher's aligned output";
    }
}

// Measures the heard onset against the clock rather than against a second stretcher. After a start
// it is due at 1 / speed seconds, and after a jump to 0.4 s at 0.6 / speed, so at speed 1.5 after
// 0.4 s.
TEST_F (DspProcessorTest, AnOnsetIsHeardOnTimeAfterAStartAndAJumpWithThePitchShiftedEitherWay)
{
    // Silence with a 50 ms burst of seeded noise at 1 s: an onset as sharp as a click.
    const auto onset = (int) rate;
    juce::AudioBuffer<float> song (2, (int) (2.5 * rate));
    song.clear();
    juce::Random noise (7);
    for (int i = 0; i < (int) (0.05 * rate); ++i)
    {
        const auto value = 0.5f * (noise.nextFloat() * 2.0f - 1.0f);
        song.setSample (0, onset + i, value);
        song.setSample (1, onset + i, value);
    }
    processor.setMetronomeSource (nullptr);

    // Where the output first reaches half its loudest, in 1 ms RMS windows (the window's centre), in seconds.
    const auto heardOnset = [] (const juce::AudioBuffer<float>& out)
    {
        const auto window = (int) (0.001 * rate);
        // The window of 44 samples moves one sample at a time, so the onset is found to the sample
        // and not only to the millisecond.
        std::vector<double> level;
        for (int start = 0; start + window <= out.getNumSamples(); ++start)
            level.push_back (out.getRMSLevel (0, start, window));
        const auto loudest = *std::max_element (level.begin(), level.end());
        // The threshold depends on the loudest window because the level of the output changes with
        // the pitch shift. A fixed level could be reached at a different point of the rise in each
        // case.
        const auto first = std::find_if (level.begin(), level.end(), [loudest] (double l) { return l >= 0.5 * loudest; });
        return ((double) (first - level.begin()) + window / 2.0) / rate;
    };

    // Below speed 1 the finer engine's own hop grid moves onsets by 5 to 13 ms whatever the start
    // alignment (at the original pitch too), so the table holds the speeds from 1 up.
    constexpr double tolerance = 0.005;
    constexpr float jumpTo = 0.4f;

    for (const auto semitones : { -12, 0, 12 })
        for (const auto speed : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE ("speed " + juce::String (speed) + ", " + juce::String (semitones) + " semitones");
            DspTestRig caseRig;
            caseRig.useSource (song);
            caseRig.post (Parameter::TimeRatio, speed);
            caseRig.post (Parameter::PitchScale, (float) std::pow (2.0, semitones / 12.0));
            caseRig.post (Parameter::PlayState, 1.0f);

            const auto fromStart = caseRig.render ((int) ((1.0 / speed + 0.3) * rate));
            EXPECT_NEAR (heardOnset (fromStart), 1.0 / speed, tolerance) << "from the start";

            // The jump comes while the song is playing and the next render starts with it, so its
            // onset is counted from the first block after the jump.
            caseRig.post (Parameter::Position, jumpTo);
            const auto afterJump = caseRig.render ((int) (((1.0 - jumpTo) / speed + 0.3) * rate));
            EXPECT_NEAR (heardOnset (afterJump), (1.0 - jumpTo) / speed, tolerance) << "after a jump";
        }
}

namespace
{
/** A 40 ms burst of seeded noise on every half second of an 8 s song (1 ms levels near 0.29). */
juce::AudioBuffer<float> makeBeatBursts()
{
    // The bursts are at 0.5, 1.0 and so on up to 7.5 s. The last one ends at 7.54 s, so each burst
    // fits inside the song.
    juce::AudioBuffer<float> song (2, (int) (8.0 * rate));
    song.clear();
    juce::Random noise (11);
    for (int beat = 1; beat < 16; ++beat)
        for (int i = 0; i < (int) (0.04 * rate); ++i)
        {
            const auto value = 0.5f * (noise.nextFloat() * 2.0f - 1.0f);
            song.setSample (0, (int) (beat * 0.5 * rate) + i, value);
            song.setSample (1, (int) (beat * 0.5 * rate) + i, value);
        }
    return song;
}

/** The starts of the bursts heard: where the 1 ms level first reaches 0.1 once it has stayed below
    0.02 for at least 100 ms, in seconds.
*/
std::vector<double> heardBurstStarts (const juce::AudioBuffer<float>& out)
{
    const auto window = (int) (0.001 * rate);
    std::vector<double> onsets;
    // Starts as if 100 quiet windows had already passed, so a burst at the very beginning of the
    // output is found too.
    int quiet = 100;
    bool waiting = true;
    for (int start = 0; start + window <= out.getNumSamples(); start += window)
    {
        const auto level = out.getRMSLevel (0, start, window);
        if (waiting && level >= 0.1f)
        {
            // Reports the centre of the window. The windows do not overlap, so a start is known to
            // about 1 ms, well inside the 5 ms that the tests allow.
            onsets.push_back ((start + window / 2.0) / rate);
            waiting = false;
        }
        // A level between 0.02 and 0.1 resets the count without starting a burst. The uneven noise
        // inside a burst and its smeared tail therefore cannot be taken for a second one.
        quiet = level < 0.02f ? quiet + 1 : 0;
        waiting = waiting || quiet >= 100;
    }
    return onsets;
}
} // namespace

TEST_F (DspProcessorTest, EveryPassOfALoopIsHeardWhereThePositionSaysAndEndsAtTheLoopsEnd)
{
    // A 40 ms burst of seeded noise on every half second; the loop holds three of them and ends
    // 50 ms before the next, which must never be heard. The metronome clicks where the position
    // says, so the song's beats must be heard there too on every pass, not only the first.
    const auto song = makeBeatBursts();
    processor.setMetronomeSource (nullptr);

    // Each pass takes 1.7 s at speed 1, with its beats 0.25, 0.75 and 1.25 s after its start. The
    // second pass thus has its first beat at 1.95 s, or at 1.3 s when the speed is 1.5.
    constexpr double loopStart = 2.75, loopEnd = 4.45;
    constexpr int passes = 3;
    for (const auto& [speed, semitones] : { std::pair { 1.0f, 0 }, std::pair { 1.5f, 7 }, std::pair { 1.0f, -5 } })
    {
        SCOPED_TRACE ("speed " + juce::String (speed) + ", " + juce::String (semitones) + " semitones");
        DspTestRig caseRig;
        caseRig.useSource (song);
        caseRig.post (Parameter::TimeRatio, speed);
        caseRig.post (Parameter::PitchScale, (float) std::pow (2.0, semitones / 12.0));
        caseRig.post (Parameter::LoopRange, (float) loopStart, (float) loopEnd);
        // The inner loop equals the outer one, so the song is not silenced anywhere in the loop
        // and a burst from beyond its end would be heard.
        caseRig.post (Parameter::InnerLoopRange, (float) loopStart, (float) loopEnd);
        caseRig.post (Parameter::Looping, 1.0f);
        caseRig.post (Parameter::Position, (float) loopStart);
        caseRig.post (Parameter::PlayState, 1.0f);

        const auto out = caseRig.render ((int) (passes * (loopEnd - loopStart) / speed * rate));
        std::vector<double> expected;
        for (int pass = 0; pass < passes; ++pass)
            for (const auto beat : { 3.0, 3.5, 4.0 })
                expected.push_back ((pass * (loopEnd - loopStart) + beat - loopStart) / speed);

        const auto onsets = heardBurstStarts (out);
        // Has to be an assertion that ends the test: the loop below uses the same index for both
        // lists and would run past the shorter one.
        ASSERT_EQ (onsets.size(), expected.size()) << "each pass: its three beats and nothing past its end";
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR (onsets[i], expected[i], 0.005) << "beat " << i;
    }
}

TEST (DspProcessor, LoopingSwitchedOffJustBeforeTheLoopsEndPlaysOnPastIt)
{
    // The loop of the test above, switched off 20 ms before the end of its first pass, after the
    // stretcher has been fed the loop's start: the song goes on past the end, as the playhead does,
    // whether the blocks are stretched in the callback or by the worker ahead of it.
    for (const bool ahead : { false, true })
    {
        SCOPED_TRACE (ahead ? "rendered ahead" : "rendered in the callback");
        DspTestRig rig;
        rig.useSource (makeBeatBursts());
        rig.post (Parameter::LoopRange, 2.75f, 4.45f);
        rig.post (Parameter::InnerLoopRange, 2.75f, 4.45f);
        rig.post (Parameter::Looping, 1.0f);
        rig.post (Parameter::Position, 2.75f);
        rig.post (Parameter::PlayState, 1.0f);
        rig.processor->setRenderingAhead (ahead);

        // About 3 s, in whole blocks if the number of blocks in 6 s is even: with blocks of 512
        // samples it is 516 / 2 = 258 blocks. That reaches past the last expected beat at 2.75 s.
        juce::AudioBuffer<float> out (2, 6 * (int) rate / rig.blockSize * rig.blockSize / 2);
        out.clear();
        // The switch falls on a block boundary at or just before 1.68 s. With blocks of 512
        // samples that is block 144, at about 1.672 s, while the pass ends at 1.7 s.
        const auto switchOffAt = (int) (1.68 * rate) / rig.blockSize;
        const auto depth = StretchRenderAhead::depthFor (rig.blockSize, rate);
        juce::int64 starvedBefore = 0;
        for (int block = 0; block * rig.blockSize < out.getNumSamples(); ++block)
        {
            if (block == switchOffAt)
                rig.post (Parameter::Looping, 0.0f);

            // The worker is given time to fill its queue (up to a minute on a loaded machine), so
            // that it has fed the loop's start at the switch; blocks of no samples hand the processor
            // the commands as a device's next block would. After the switch it waits for the audio
            // thread to start the stretcher again (a silent block), and is then given time again.
            juce::AudioBuffer<float> none (2, 0);
            // In the first block after the switch the starved count has not moved yet, so there is
            // no waiting and the processor has to deal with the change straight away. Waiting
            // resumes only when a starved block has been counted.
            const auto waitForWorker =
                ahead && (block < switchOffAt || rig.processor->starvedBlockCount.load() > starvedBefore);
            for (int wait = 0; waitForWorker && wait < 60000; ++wait)
            {
                rig.processor->getNextAudioBlock (juce::AudioSourceChannelInfo (&none, 0, 0));
                if (rig.processor->getNumBlocksAhead() >= depth)
                    break;
                juce::Thread::sleep (1);
            }
            rig.processor->getNextAudioBlock (
                juce::AudioSourceChannelInfo (&out, block * rig.blockSize, rig.blockSize));
            // Follows the count up to the switch and then stays fixed, so the difference counts
            // only the silent blocks that the switch caused.
            if (block < switchOffAt)
                starvedBefore = rig.processor->starvedBlockCount.load();
        }

        // A silent block holds the song where it is: what follows it is heard that much later.
        const auto late = (double) (rig.processor->starvedBlockCount.load() - starvedBefore) * rig.blockSize / rate;
        // The first three beats are those of the loop's only pass. After the switch the song runs
        // on through 4.5, 5.0 and 5.5 s, which lie 1.75, 2.25 and 2.75 s after the start, plus the
        // time lost to silent blocks.
        std::vector<double> expected { 0.25, 0.75, 1.25 };
        for (const auto beat : { 1.75, 2.25, 2.75 })
            expected.push_back (beat + late);
        const auto onsets = heardBurstStarts (out);
        ASSERT_EQ (onsets.size(), expected.size());
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR (onsets[i], expected[i], 0.005) << "beat " << i;
    }
}

// Goes through 20 pairs of speed and pitch. Each is rendered once across the change of ratios and
// once after a jump, as both paths could make the stretcher's library print something.
TEST_F (DspProcessorTest, TheStretcherWritesNothingToAStreamAtAnySpeedOrPitch)
{
    processor.setMetronomeSource (nullptr);
    rig.useSource (lyrevale::test::makeStereoSine (440.0, 30.0));
    rig.post (Parameter::PlayState, 1.0f);

    lyrevale::test::StandardStreamCapture capture;
    float position = 0.5f;
    for (const auto speed : { 0.5f, 1.0f, 1.5f, 2.0f })
        for (const auto semitones : { -12, -5, 0, 7, 12 })
        {
            rig.post (Parameter::TimeRatio, speed);
            rig.post (Parameter::PitchScale, (float) std::pow (2.0, semitones / 12.0));
            rig.render (rig.blockSize * 8);
            // The position advances by 0.5 s for each pair, from 1.0 to 10.5 s, so each command is
            // a real jump and the song of 30 s does not run out.
            rig.post (Parameter::Position, position += 0.5f);
            rig.render (rig.blockSize * 8);
            // Keeps the return queue from filling up. A full one would stop the intake, and later
            // pairs would then be rendered with old ratios.
            rig.drainReturned();
        }

    EXPECT_EQ (capture.getError(), "");
    EXPECT_EQ (capture.getOutput(), "");
}

// Without a source the block is passed over entirely: the metronome is attached and the state is
// playing, and still nothing is mixed in.
TEST_F (DspProcessorTest, WithoutASourceTheOutputIsLeftAsItWasAndTheMeterReadsZero)
{
    auto block = lyrevale::test::makeStereoConstant (0.25f, rig.blockSize);
    // Gives the meter a reading first, so that the 0 at the end proves a reset and not merely a
    // meter that was never used.
    processor.updateLevelMeter (block);
    ASSERT_GT (processor.levelMeter.peakA.load(), 0.0f);

    rig.post (Parameter::PlayState, 1.0f);
    rig.renderInto (block);
    EXPECT_EQ (block.findMinMax (0, 0, rig.blockSize), juce::Range<float> (0.25f, 0.25f));
    EXPECT_EQ (processor.levelMeter.peakA.load(), 0.0f);
}

// The block starts with 0.25 in its first two channels and is wider than the rig's stereo output.
// With a source present, all six channels have to come back silent, unlike the block without a
// source, which keeps its content.
TEST_F (DspProcessorTest, MoreChannelsThanTheDeviceHasAreCleared)
{
    useSilentSong();
    auto block = lyrevale::test::makeStereoConstant (0.25f, rig.blockSize);
    block.setSize (6, rig.blockSize, true, true);
    processor.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, rig.blockSize));
    EXPECT_EQ (block.getMagnitude (0, rig.blockSize), 0.0f);
}

// The peak is the largest absolute value, so -1.02 reads as 1.02. The RMS is taken over the whole
// block: one sample of 1.02 among 100 gives 0.102.
TEST_F (DspProcessorTest, TheMeterReadsTheMainChannelsAndCountsClippedBlocks)
{
    juce::AudioBuffer<float> block (2, 100);
    block.clear();
    block.setSample (0, 10, -1.02f);
    block.setSample (1, 20, 0.5f);

    processor.updateLevelMeter (block);
    EXPECT_FLOAT_EQ (processor.levelMeter.peakA.load(), 1.02f);
    EXPECT_FLOAT_EQ (processor.levelMeter.peakB.load(), 0.5f);
    EXPECT_FLOAT_EQ (processor.levelMeter.rmsA.load(), std::sqrt (1.02f * 1.02f / 100.0f));
    EXPECT_EQ (processor.levelMeter.clipCount.load(), 1);

    // A sample at exactly full scale is not counted as clipped; only values beyond 1.0 are, so the
    // count stays at 1.
    block.setSample (0, 10, 1.0f);
    processor.updateLevelMeter (block);
    EXPECT_EQ (processor.levelMeter.clipCount.load(), 1);

    // A block without samples must read 0 and not keep the previous peak.
    juce::AudioBuffer<float> empty;
    processor.updateLevelMeter (empty);
    EXPECT_EQ (processor.levelMeter.peakA.load(), 0.0f);
}

// With its own outputs the metronome is kept out of the song's channels. The song is paused and
// silent, so whatever appears on channels 0 and 1 could only have come from the metronome.
TEST (DspProcessor, OnOutputsOfItsOwnTheMetronomeLeavesTheSongChannelsAlone)
{
    StubMetronome metronome;
    DspTestRig rig (512, 4);
    auto& manager = *rig.engine->getDeviceManager();
    juce::BigInteger clickOutputs;
    // Sets bits 2 and 3, the third and fourth outputs, which leaves 0 and 1 to the song.
    clickOutputs.setRange (2, 2, true);
    manager.setMetronomeOutputChannels (clickOutputs, false);
    rig.processor->prepareToPlay (rig.blockSize, rate);
    rig.processor->setMetronomeSource (&metronome);

    rig.post (DspCommand::makeSwapSource (std::make_shared<RecordingSource> ((int) rate * 10)));
    rig.post (Parameter::PlayState, 2.0f);
    auto block = rig.render (rig.blockSize);
    ASSERT_EQ (block.getNumChannels(), 4);
    EXPECT_EQ (block.getMagnitude (0, 0, rig.blockSize), 0.0f);
    EXPECT_EQ (block.getMagnitude (1, 0, rig.blockSize), 0.0f);
    EXPECT_EQ (block.findMinMax (2, 0, rig.blockSize), juce::Range<float> (metronome.level, metronome.level));
    EXPECT_EQ (block.findMinMax (3, 0, rig.blockSize), juce::Range<float> (metronome.level, metronome.level));
    // The metronome is handed only its own pair of channels and not the whole block of four.
    EXPECT_EQ (metronome.getLastRenderCall().numChannels, 2);
    rig.processor->setMetronomeSource (nullptr);
}

// The reported position is the one being heard, not the one being rendered: 44100 - 480 = 43620.
// At the very start it is negative, -480, and is not cut at 0, since the first sample has yet to
// reach the output.
TEST (DspProcessor, ReportsTheReadPositionLessTheOutputLatency)
{
    lyrevale::test::TestAppContext context;
    AudioEngine engine; // no device: the usual latency of 480 samples
    DspProcessor processor (engine);
    processor.prepare ({ rate, 512, 2 });

    processor.getCommandQueue().tryEnqueue (DspCommand::makeParameter (Parameter::Position, 1.0f));
    processor.processCommands();
    EXPECT_EQ (processor.getNextReadPosition(), 44100 - 480);
    processor.getCommandQueue().tryEnqueue (DspCommand::makeParameter (Parameter::Position, 0.0f));
    processor.processCommands();
    EXPECT_EQ (processor.getNextReadPosition(), -480);
    engine.shutdown();
}

//==============================================================================
TEST_F (DspProcessorTest, TheAudioPathNeitherAllocatesNorFreesNorLocksNorWaits)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable() || !lyrevale::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "counting is not available in sanitizer builds";

    {
        // The counters see what they must catch.
        lyrevale::test::ScopedAllocationCounter allocations;
        lyrevale::test::ScopedLockCounter locks;
        juce::CriticalSection section;
        // Takes one lock and builds a string on purpose. Counters that missed these would let the
        // rest of the test pass without checking anything.
        const juce::ScopedLock held (section);
        const auto text = juce::String ("block ") + juce::String (rig.blockSize);
        EXPECT_EQ (locks.getLocks(), 1);
        EXPECT_GE (allocations.getAllocations(), 1);
    }

    auto first = rig.useSource (lyrevale::test::makeStereoSine (440.0, 20.0));
    auto second = std::make_shared<RecordingSource> ((int) rate * 20, 0.1f);
    rig.post (Parameter::PlayState, 1.0f);
    // Lets the first swap and the start take effect before counting begins, so the script meets a
    // processor that is already playing.
    rig.renderBlock();

    // Every kind of command, prepared here on the "message thread".
    std::vector<DspCommand::Ptr> script {
        DspCommand::makeParameter (Parameter::TimeRatio, 0.5f),
        DspCommand::makeParameter (Parameter::PitchScale, 1.25f),
        DspCommand::makeParameter (Parameter::Position, 2.0f),
        DspCommand::makeParameter (Parameter::LoopRange, 2.0f, 2.05f),
        DspCommand::makeParameter (Parameter::InnerLoopRange, 2.01f, 2.04f),
        DspCommand::makeParameter (Parameter::Looping, 1.0f),
        DspCommand::makeParameter (Parameter::MasterVolume, 0.5f),
        DspCommand::makeParameter (Parameter::Pan, 0.3f),
        DspCommand::makeParameter (Parameter::SongVolume, 0.7f),
        DspCommand::makeMetronomeBeats (std::make_shared<const BeatTimings>(),
                                        std::make_shared<const BeatSamplePositions>()),
        DspCommand::makeMetronomeTimeSignatures (std::make_unique<DspCommand::TimeSignatureList> (2)),
        DspCommand::makeParameter (Parameter::PlayState, 2.0f),
        DspCommand::makeParameter (Parameter::PlayState, 1.0f),
        DspCommand::makeParameter (Parameter::Position, 3.0f, 1.0f),
        DspCommand::makeParameter (Parameter::Scrubbing, 1.0f),
        DspCommand::makeParameter (Parameter::Scrubbing, 0.0f),
        DspCommand::makeSwapSource (second),
        DspCommand::makeReposition(),
        DspCommand::makeParameter (Parameter::TimeRatio, 1.5f),
        DspCommand::makeParameter (Parameter::PitchScale, 0.8f),
        DspCommand::makeParameter (Parameter::SongMuted, 1.0f),
        DspCommand::makeParameter (Parameter::Looping, 0.0f),
        DspCommand::makeSwapSource (first),
    };
    second = nullptr; // the command holds the only reference now: it must not be freed on the audio path

    juce::AudioBuffer<float> output (2, rig.blockSize);
    for (auto& command : script)
    {
        // The trace is built before the counters exist, because it allocates. It gives the
        // command's index in the script.
        SCOPED_TRACE ((int) (&command - script.data()));
        rig.post (command);
        // Drops the test's own reference, so the queues and the processor hold the command alone.
        // If the audio path dropped the last reference, the free would be counted.
        command = nullptr;

        output.clear();
        lyrevale::test::ScopedAllocationCounter allocations;
        lyrevale::test::ScopedLockCounter locks;
        // The whole sequence of a recorded block is counted, including the gain envelope and the
        // meter, which run on the same thread as the rendering.
        processor.beginBlock();
        for (int i = 0; i < 3; ++i)
            rig.renderInto (output);
        processor.applyGainEnvelope (output, 0, rig.blockSize);
        processor.updateLevelMeter (output);
        processor.endBlock();

        ASSERT_EQ (allocations.getAllocations(), 0);
        ASSERT_EQ (allocations.getDeallocations(), 0);
        ASSERT_EQ (locks.getLocks(), 0);
        ASSERT_EQ (locks.getWaits(), 0);
        ASSERT_EQ (locks.getSystemCalls(), 0);
    }

    // The two extra commands are the swap from useSource and the first PlayState. Nothing was
    // drained during the script, so replaced sources and grids stayed alive in the return queue
    // until this point.
    EXPECT_EQ (rig.drainReturned(), (int) script.size() + 2);
}

// Compares getNextAudioBlock's playback with direct calls of renderStretchedStereo, sample by
// sample and without a tolerance. How far ahead the stretcher has been fed may change when the
// work is done but not its result.
TEST (DspProcessor, WorkingAheadOnTheDeviceLeavesTheStretchedSongAsTheExportRendersIt)
{
    // During playback the stretcher is kept a reserve ahead so that every block costs about the
    // same; an export renders without any. Straight playback must sound the same either way.
    juce::AudioBuffer<float> song (2, (int) (4.0 * rate));
    // The two channels carry different levels and noise, so swapped or merged channels would not
    // go unnoticed.
    juce::Random noise (3);
    for (int i = 0; i < song.getNumSamples(); ++i)
    {
        const auto tone = 0.3f * (float) std::sin (2.0 * std::numbers::pi * 330.0 * i / rate);
        song.setSample (0, i, tone + 0.05f * (noise.nextFloat() - 0.5f));
        song.setSample (1, i, 0.5f * tone + 0.05f * (noise.nextFloat() - 0.5f));
    }

    struct Case
    {
        float speed;
        int semitones;
    };

    for (const auto& c : { Case { 1.0f, 0 }, Case { 1.5f, 3 }, Case { 0.5f, -12 }, Case { 2.0f, 12 } })
    {
        SCOPED_TRACE (juce::String (c.speed) + "x, " + juce::String (c.semitones) + " semitones");
        const auto length = (int) (1.5 * rate);
        const auto setUp = [&] (lyrevale::test::DspTestRig& rig)
        {
            rig.useSource (song);
            rig.post (DspCommand::Parameter::TimeRatio, c.speed);
            rig.post (DspCommand::Parameter::PitchScale, std::pow (2.0f, (float) c.semitones / 12.0f));
        };

        juce::AudioBuffer<float> played;
        {
            lyrevale::test::DspTestRig rig;
            setUp (rig);
            rig.post (DspCommand::Parameter::PlayState, 1.0f);
            played = rig.render (length);
        }

        juce::AudioBuffer<float> exported (2, length);
        exported.clear();
        {
            lyrevale::test::DspTestRig rig;
            setUp (rig);
            // The export path takes its commands explicitly, since no block callback does it here.
            // No PlayState is sent, and so no start fade is involved.
            rig.processor->processCommands();
            // The length is no multiple of the block size, so the last request is a shorter one,
            // cut to what is left of the buffer.
            for (int offset = 0; offset < length; offset += rig.blockSize)
                rig.processor->renderStretchedStereo (exported, offset, juce::jmin (rig.blockSize, length - offset));
        }

        // The first block fades in when playback starts; from the second on the two are one signal.
        for (int channel = 0; channel < 2; ++channel)
        {
            auto differing = 0;
            for (int i = 512; i < length; ++i)
                differing += played.getSample (channel, i) != exported.getSample (channel, i) ? 1 : 0;
            EXPECT_EQ (differing, 0) << "channel " << channel;
        }
        // Two silent signals would also be equal, so the played one must have a real level.
        EXPECT_GT (played.getRMSLevel (0, 512, length - 512), 0.01f);
    }
}
