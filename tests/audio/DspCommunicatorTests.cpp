/*
 * Checks the bridge that turns changes of the playback settings, the transport and the song source
 * into commands for the audio processor. The tests stand in for the audio thread: they drain the
 * command queue to inspect it, or call processCommands, after which used commands wait in the
 * return queue. timerCallback, called by hand, collects those on the message thread and may then
 * send a beat grid that was held back. When the queue is full, the communicator keeps later
 * commands in a backlog, in order, until they are flushed.
 */
#include "audio/AudioEngine.h"
#include "audio/DspCommunicator.h"
#include "audio/DspProcessor.h"
#include "support/BeatGridFixtures.h"
#include "support/LogCapture.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using Parameter = DspCommand::Parameter;

namespace
{
const juce::String queueFullLine { "DspProcessor command queue is full." };

/** A source that notes the thread that destroys it. */
struct WatchedSource : juce::PositionableAudioSource
{
    // A default-constructed id stands for no thread, so a test can tell a source that still lives
    // from one destroyed on a given thread.
    explicit WatchedSource (std::thread::id& destroyedOnToUse)
        : destroyedOn (destroyedOnToUse)
    {
    }
    ~WatchedSource() override { destroyedOn = std::this_thread::get_id(); }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { info.clearActiveBufferRegion(); }
    void setNextReadPosition (juce::int64) override {}
    juce::int64 getNextReadPosition() const override { return 0; }
    juce::int64 getTotalLength() const override { return 44100; }
    bool isLooping() const override { return false; }
    void setLooping (bool) override {}

    std::thread::id& destroyedOn;
};

class DspCommunicatorTest : public ::testing::Test
{
protected:
    /** Takes what waits in the processor's inbound queue, as the audio thread would. */
    std::vector<DspCommand::Ptr> takeQueued()
    {
        std::vector<DspCommand::Ptr> taken;
        DspCommand::Ptr command;
        while (processor.getCommandQueue().tryDequeue (command))
            taken.push_back (std::exchange (command, nullptr));
        return taken;
    }

    /** The one command posted since the last look. */
    DspCommand::Ptr takeOnly()
    {
        // Several commands fail the check but still yield the first one; an empty queue gives
        // null.
        auto taken = takeQueued();
        EXPECT_EQ (taken.size(), 1u);
        return taken.empty() ? nullptr : taken.front();
    }

    static BeatTimings::Ptr makeExactBeats()
    {
        // Having exactGrid set is what lets an update be held back and replaced; a list without it
        // goes out at once. Each call makes a new object, so tests can tell updates apart by
        // pointer.
        auto timings = std::make_shared<BeatTimings>();
        timings->exactGrid = lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 8);
        return timings;
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::LogCapture log;
    AudioEngine engine;
    DspProcessor processor { engine };
    lyrevale::test::ScriptedAudioModel audio;
    DspDataModel dsp;
    TransportModel transport;
    // Declared last so that it is built after, and destroyed before, the processor and the models
    // it is given.
    DspCommunicator communicator { processor, audio, dsp, transport };
};
} // namespace

TEST_F (DspCommunicatorTest, EachPlaybackSettingBecomesOneCommandWithItsValue)
{
    struct Case
    {
        std::function<void (DspDataModel&)> change;
        Parameter parameter;
        float value;
    };
    // In the last two cases the expected value is derived: 3 semitones are a ratio of 2^(3/12) =
    // 2^0.25, about 1.19, and a removed song volume counts as 1.0.
    const Case cases[] = {
        { [] (auto& m) { m.setSpeed (0.5f, nullptr); }, Parameter::TimeRatio, 0.5f },
        { [] (auto& m) { m.masterVolume = 0.25f; }, Parameter::MasterVolume, 0.25f },
        { [] (auto& m) { m.setSongVolume (1.5f, nullptr); }, Parameter::SongVolume, 1.5f },
        { [] (auto& m) { m.songMuted = true; }, Parameter::SongMuted, 1.0f },
        { [] (auto& m) { m.setIsoPan (-0.3f, nullptr); }, Parameter::Pan, -0.3f },
        { [] (auto& m) { m.pitchScale = 1.5f; }, Parameter::PitchScale, 1.5f }, // its tuning follows silently
        { [] (auto& m) { m.tuningSemitones = 3; }, Parameter::PitchScale, std::pow (2.0f, 0.25f) },
        { [] (auto& m) { m.state.removeProperty (IDs::songVolume, nullptr); }, Parameter::SongVolume, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.parameter);
        DspDataModel model;
        // Set before the bridge exists, this sends nothing; otherwise takeOnly would find a second
        // command. It gives the removal case a value other than 1.0 to fall back from.
        model.setSongVolume (0.5f, nullptr);
        // Shares the processor's queue with the fixture's communicator, which stays silent because
        // it was given dsp and not this model.
        DspCommunicator bridge (processor, audio, model, transport);
        c.change (model);

        const auto command = takeOnly();
        ASSERT_NE (command, nullptr);
        EXPECT_EQ (command->kind, DspCommand::Kind::SetParameter);
        EXPECT_EQ (command->type, c.parameter);
        EXPECT_FLOAT_EQ (command->value, c.value);
    }
}

TEST_F (DspCommunicatorTest, AMasterVolumeSetBeforeTheBridgeExistedIsSentAtOnce)
{
    DspDataModel model;
    model.masterVolume = 0.4f; // from the settings at start-up
    DspCommunicator bridge (processor, audio, model, transport);
    const auto command = takeOnly();
    ASSERT_NE (command, nullptr);
    EXPECT_EQ (command->type, Parameter::MasterVolume);
    EXPECT_FLOAT_EQ (command->value, 0.4f);

    DspDataModel untouched;
    DspCommunicator quiet (processor, audio, untouched, transport);
    EXPECT_TRUE (takeQueued().empty());
}

TEST_F (DspCommunicatorTest, StoredOnlySettingsSendNothing)
{
    dsp.isoEQ = 0.7f;
    dsp.isoEnabled = true;
    dsp.centreFrequencyHz = 880.0;
    EXPECT_TRUE (takeQueued().empty());
    EXPECT_FALSE (communicator.isTimerRunning());
}

TEST_F (DspCommunicatorTest, TransportChangesBecomeCommandsButALoopWrapDoesNot)
{
    // Calling the listener methods directly gives each one exact arguments, with none of the
    // transport's own logic in between.
    TransportModel::Listener& listener = communicator;
    struct Case
    {
        std::function<void()> notify;
        Parameter parameter;
        float value;
        float value2;
    };
    // Flags travel as 1 or 0, and ranges put their start in value and their end in value2. A jump
    // uses both: the position, and the flag that came with it.
    const Case cases[] = {
        { [&] { listener.playheadJumped (12.5, true); }, Parameter::Position, 12.5f, 1.0f },
        { [&] { listener.playheadJumped (3.0, false); }, Parameter::Position, 3.0f, 0.0f },
        { [&] { listener.scrubbingChanged (true); }, Parameter::Scrubbing, 1.0f, 0.0f },
        { [&] { listener.playStateChanged (2); }, Parameter::PlayState, 2.0f, 0.0f },
        { [&] {
             listener.loopInnerRegionChanged ({ 1.5f, 2.5f });
         },
          Parameter::InnerLoopRange, 1.5f, 2.5f },
        { [&] {
             listener.loopRegionChanged ({ 1.0f, 3.0f });
         },
          Parameter::LoopRange, 1.0f, 3.0f },
        { [&] { listener.loopingChanged (true); }, Parameter::Looping, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.parameter);
        c.notify();
        const auto command = takeOnly();
        ASSERT_NE (command, nullptr);
        EXPECT_EQ (command->type, c.parameter);
        EXPECT_FLOAT_EQ (command->value, c.value);
        EXPECT_FLOAT_EQ (command->value2, c.value2);
    }

    // The processor wraps by itself; the transport's report of it must not jump the audio.
    listener.loopWrapped (1.0);
    EXPECT_TRUE (takeQueued().empty());

    // The real transport reaches the communicator as well.
    transport.setScrubbing (true);
    EXPECT_EQ (takeOnly()->type, Parameter::Scrubbing);
}

TEST_F (DspCommunicatorTest, ANewSongSourceRepositionsTheProcessor)
{
    audio.deliverSource (10.0);
    const auto command = takeOnly();
    ASSERT_NE (command, nullptr);
    EXPECT_EQ (command->kind, DspCommand::Kind::Reposition);
}

TEST_F (DspCommunicatorTest, AFullQueueKeepsTheRestInPostingOrderAndLogsEach)
{
    // The queue takes 2044 of the 2100, so 56 are left over, each with a log line.
    for (int i = 0; i < 2100; ++i)
        communicator.postCommand (DspCommand::makeParameter (Parameter::SongVolume, (float) i));

    EXPECT_EQ (communicator.getBacklogSize(), 56u);
    EXPECT_EQ (log.count (queueFullLine), 56);
    EXPECT_FALSE (communicator.postCommand (DspCommand::makeParameter (Parameter::SongVolume, 2100.0f)))
        << "a later command goes behind the backlog";

    // Draining makes room but moves nothing out of the backlog by itself; the flush does. The 2044
    // taken first and the 57 flushed make 2101, each value equal to its place.
    auto delivered = takeQueued();
    ASSERT_EQ (delivered.size(), 2044u);
    EXPECT_TRUE (communicator.flushPendingCommands());
    for (auto& command : takeQueued())
        delivered.push_back (command);

    ASSERT_EQ (delivered.size(), 2101u);
    for (size_t i = 0; i < delivered.size(); ++i)
        ASSERT_EQ (delivered[i]->value, (float) i);
    EXPECT_TRUE (communicator.postCommand (DspCommand::makeReposition()));
}

TEST_F (DspCommunicatorTest, CommandsAndWhatTheyCarryBackAreFreedOnTheMessageThread)
{
    std::thread::id firstGoneOn;
    auto first = std::make_shared<WatchedSource> (firstGoneOn);
    communicator.postCommand (DspCommand::makeSwapSource (first));
    std::thread::id secondGoneOn;
    communicator.postCommand (DspCommand::makeSwapSource (std::make_shared<WatchedSource> (secondGoneOn)));
    // From here the commands and the processor alone keep the first source alive. When the second
    // swap is processed, its command takes the replaced source back with it.
    first = nullptr;

    std::thread audioThread ([this] { processor.processCommands(); });
    audioThread.join();
    EXPECT_EQ (firstGoneOn, std::thread::id()) << "the replaced source waits in its command";
    EXPECT_TRUE (communicator.isTimerRunning());
    EXPECT_EQ (communicator.getTimerInterval(), DspCommunicator::idleIntervalMs);

    // Collecting the returned commands drops the last reference to the first source, so its
    // destructor runs on this thread.
    communicator.timerCallback();
    EXPECT_EQ (firstGoneOn, std::this_thread::get_id());
    EXPECT_TRUE (processor.getReturnQueue().isEmpty());
}

TEST_F (DspCommunicatorTest, ABurstOfBeatGridUpdatesSendsTheFirstAndThenOnlyTheNewest)
{
    std::vector<BeatTimings::Ptr> updates;
    for (int i = 0; i < 50; ++i)
    {
        // The first grid goes out at once; each later one takes the place of the one waiting, so
        // 48 of the 50 are never sent.
        updates.push_back (makeExactBeats());
        communicator.postMetronomeBeats (updates.back(), nullptr, true);
    }

    EXPECT_EQ (communicator.getTimerInterval(), DspCommunicator::coalescingIntervalMs);
    auto sent = takeQueued();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0]->beats, updates.front());
    EXPECT_TRUE (communicator.hasPendingBeatCommand());

    // Nothing follows until the first one has come back.
    communicator.timerCallback();
    EXPECT_TRUE (takeQueued().empty());

    // takeQueued removed the command, so it is put back for the processor to handle and return.
    // Its return ends the wait, and the next timer call sends the newest grid.
    processor.getCommandQueue().tryEnqueue (sent[0]);
    sent.clear();
    processor.processCommands();
    communicator.timerCallback();
    sent = takeQueued();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0]->beats, updates.back());
    EXPECT_FALSE (communicator.hasPendingBeatCommand());

    processor.getCommandQueue().tryEnqueue (sent[0]);
    sent.clear();
    processor.processCommands();
    // The second grid has come back with nothing waiting behind it, so the timer returns to its
    // idle interval.
    communicator.timerCallback();
    EXPECT_FALSE (communicator.hasBeatCommandInFlight());
    EXPECT_EQ (communicator.getTimerInterval(), DspCommunicator::idleIntervalMs);
    EXPECT_TRUE (takeQueued().empty());
}

TEST_F (DspCommunicatorTest, BeatListsWithoutAGridOrCoalescingGoAtOnceAndANewSourceDropsAWaitingOne)
{
    communicator.postMetronomeBeats (makeExactBeats(), nullptr, true);
    communicator.postMetronomeBeats (makeExactBeats(), nullptr, true);
    ASSERT_TRUE (communicator.hasPendingBeatCommand());

    // Of the two grids one went out and the other waits; a reposition discards the waiting one
    // instead of sending it.
    communicator.postCommand (DspCommand::makeReposition());
    EXPECT_FALSE (communicator.hasPendingBeatCommand());

    // The first grid has never come back, so this one has to wait as well, and it is gone once the
    // two direct updates have been posted.
    communicator.postMetronomeBeats (makeExactBeats(), nullptr, true);
    const auto plain = std::make_shared<BeatTimings>();
    communicator.postMetronomeBeats (plain, nullptr, true);
    communicator.postMetronomeBeats (makeExactBeats(), nullptr, false);
    EXPECT_FALSE (communicator.hasPendingBeatCommand());

    const auto sent = takeQueued();
    ASSERT_EQ (sent.size(), 4u); // the first grid, the reposition, the plain list and the uncoalesced grid
    EXPECT_EQ (sent[2]->beats, plain);
}
