#include "ui/tools/PlayroomController.h"

#include "../workspace/TimelineRig.h"

#include <gtest/gtest.h>

namespace
{
// A 4/4 song at 120 BPM (a bar every 2 s, 80 s long) with a loop of two bars from 4 s to 8 s,
// played on an available device, and the controller over the rig's models. What the controller
// switches on the Tools tab is recorded.
struct PlayroomFixture : ::testing::Test
{
    PlayroomFixture()
    {
        std::vector<double> bars;
        for (int i = 0; i <= 40; ++i)
            bars.push_back (i * 2.0);
        rig.loadBarList (bars, 80.0);

        transport.audioDeviceAvailable = true;
        setLoop ({ 4.0f, 8.0f });
        transport.setLooping (true, nullptr);
        keyTrainer.predefinedSequence = 0;
        keyTrainer.setSequence ("C F G");

        controller = std::make_unique<PlayroomController> (
            phraseTrainer, keyTrainer, transport,
            PlayroomController::Controls { [this] (bool on) { repeatControlsEnabled = on; },
                                           [this] (bool on) { speedEnabled = on; },
                                           [this] (bool on) { semitonesEnabled = on; } });
    }

    ~PlayroomFixture() override { controller.reset(); }

    void setLoop (juce::Range<float> loop)
    {
        transport.setLoopInnerRegion (loop, nullptr);
        transport.setLoopRegion (loop, nullptr);
    }

    void play() { transport.setPlayState ((int) PlayState::playing); }

    /** The phrase trainer on, from 60 to 100 BPM in steps of 10, each tempo played `repeats` times. */
    void startPhraseTrainer (int repeats)
    {
        phraseTrainer.setStartAndEndBpm (60.0f, 100.0f);
        phraseTrainer.setIncBpm (10.0f);
        phraseTrainer.setNumRepeats (repeats);
        phraseTrainer.setEnabled (true);
    }

    // The player reaches the loop end and wraps to the loop start, as the audio clock reports it.
    void finishPass()
    {
        const auto loop = transport.loopRegion.get();
        transport.setPlayheadFromAudio (loop.getEnd() - 0.05, nullptr);
        transport.setPlayheadFromAudio (loop.getStart() + 0.01, nullptr);
    }

    // What the user sees after a pass: the loop counter, and "paused@<time>" once playback stopped.
    juce::String state() const
    {
        auto text = juce::String (transport.looperCurrentLoop.get());

        if (transport.playState.get() != PlayState::playing)
            text << " paused@" << juce::String (transport.playheadTime.get(), 2);

        return text;
    }

    juce::String passes (int count)
    {
        juce::StringArray seen;

        for (int i = 0; i < count; ++i)
        {
            finishPass();
            seen.add (state());
        }

        return seen.joinIntoString (", ");
    }

    lyrevale::test::TimelineRig rig;
    TransportModel& transport = rig.models.transport;
    PhraseTrainerDataModel& phraseTrainer = rig.models.phraseTrainer;
    KeyTrainerDataModel& keyTrainer = rig.models.keyTrainer;
    DspDataModel& dsp = rig.models.dsp;
    std::unique_ptr<PlayroomController> controller;
    bool repeatControlsEnabled = true, speedEnabled = true, semitonesEnabled = true;
};

struct PlainLoopCase
{
    int numRepeats;
    LoopMode mode;
    juce::Range<float> loop;
    int numPasses;
    const char* expected;
    juce::Range<float> loopAfter;
};

TEST_F (PlayroomFixture, PlainLoopCountsItsRepeatsThenRunsTheEndAction)
{
    const PlainLoopCase cases[] = {
        // Counter 1, 2, 3 on the passes; after the third the "stop" mode pauses at the loop end.
        { 3, LoopMode::stop, { 4.0f, 8.0f }, 3, "2, 3, 3 paused@8.00", { 4.0f, 8.0f } },
        // Without a repeat count the loop plays for ever.
        { 0, LoopMode::stop, { 4.0f, 8.0f }, 5, "1, 1, 1, 1, 1", { 4.0f, 8.0f } },
        // After its repeats the loop moves on by 4 beats (2 s) and counts again from 1.
        { 2, LoopMode::moveByBeats, { 4.0f, 8.0f }, 4, "2, 1, 2, 1", { 8.0f, 12.0f } },
        // A loop that cannot move (a song without note markers): playback pauses at the loop end.
        { 1, LoopMode::toNextNoteMarker, { 76.0f, 80.0f }, 1, "1 paused@80.00", { 76.0f, 80.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numRepeats) + " repeats, mode " + juce::String ((int) c.mode));
        transport.setPlayState ((int) PlayState::stopped);
        setLoop (c.loop);
        transport.looperNumRepeats = c.numRepeats;
        transport.loopMode = c.mode;
        transport.looperBeatsToMove = 4;
        transport.looperPercentOfLoop = 50;
        transport.looperCurrentLoop = 1;
        play();

        EXPECT_EQ (passes (c.numPasses), c.expected);
        EXPECT_EQ (transport.loopRegion.get(), c.loopAfter);
    }
}

TEST_F (PlayroomFixture, ALoopMovedUpToTheSongEndPlaysItsRepeatsThere)
{
    // The second move holds the loop's end at the song end, so only its start moves: it is still
    // a move, and the loop plays "Num times" there before it pauses.
    setLoop ({ 74.0f, 78.0f });
    transport.looperNumRepeats = 2;
    transport.loopMode = LoopMode::moveByBeats;
    transport.looperBeatsToMove = 4;
    play();

    EXPECT_EQ (passes (6), "2, 1, 2, 1, 2, 2 paused@80.00");
    EXPECT_EQ (transport.loopRegion.get(), juce::Range<float> (78.0f, 80.0f));
}

TEST_F (PlayroomFixture, PlayAfterStopAtLoopEndStartsOverButPlayAfterAFailedMoveDoesNot)
{
    transport.looperNumRepeats = 2;
    play();
    EXPECT_EQ (transport.playheadTime.get(), 4.0) << "the first play starts at the loop start";
    EXPECT_EQ (passes (2), "2, 2 paused@8.00");
    EXPECT_TRUE (controller->isPausedAtLoopEnd());

    play();
    EXPECT_EQ (state(), "1");
    EXPECT_EQ (transport.playheadTime.get(), 4.0);

    transport.loopMode = LoopMode::toNextSection; // the song has no sections
    EXPECT_EQ (passes (2), "2, 2 paused@8.00");
    EXPECT_FALSE (controller->isPausedAtLoopEnd());

    play();
    EXPECT_EQ (state(), "2") << "play goes on from where it paused";
}

TEST_F (PlayroomFixture, PhraseTrainerRaisesTheTempoPerRepeatsAndStopsAfterTheEndTempo)
{
    phraseTrainer.setStartAndEndBpm (60.0f, 80.0f);
    phraseTrainer.setIncBpm (10.0f);
    phraseTrainer.setNumRepeats (2);
    phraseTrainer.setEnabled (true);
    play();

    juce::StringArray tempos;
    for (int i = 0; i < 6; ++i)
    {
        tempos.add (juce::String (phraseTrainer.currentBpm) + "/" + juce::String (dsp.speed.get(), 3));
        finishPass();
    }

    EXPECT_EQ (tempos.joinIntoString (" "), "60/0.500 60/0.500 70/0.583 70/0.583 80/0.667 80/0.667");
    EXPECT_EQ (transport.playState.get(), PlayState::stopped);
    EXPECT_EQ (transport.playheadTime.get(), 8.0);
}

TEST_F (PlayroomFixture, APhraseTrainerStoppedHalfWayLeavesTheLoopCountingItsRepeatsFromOne)
{
    // The trainer counts its tempo steps in "LooperCurrentLoop" from 0; once it is off the plain
    // loop counts its passes there from 1, so "Num times" 3 plays the loop three times.
    transport.looperNumRepeats = 3;
    transport.loopMode = LoopMode::stop;
    startPhraseTrainer (1);
    play();
    passes (2);
    ASSERT_EQ (phraseTrainer.currentBpm, 80.0);

    phraseTrainer.setEnabled (false);
    EXPECT_EQ (state(), "1");
    EXPECT_EQ (passes (3), "2, 3, 3 paused@8.00");
}

TEST_F (PlayroomFixture, PhraseTrainerWithoutRepeatsMovesOnlyByManualSteps)
{
    startPhraseTrainer (0);
    play();

    passes (3);
    EXPECT_EQ (phraseTrainer.currentBpm, 60.0);

    transport.setPlayheadFromAudio (6.5, nullptr);
    controller->step (+1);
    EXPECT_EQ (phraseTrainer.currentBpm, 70.0);
    EXPECT_EQ (transport.playheadTime.get(), 4.0) << "a step starts the loop over";

    controller->step (-1);
    EXPECT_EQ (phraseTrainer.currentBpm, 60.0);
    EXPECT_EQ (transport.playState.get(), PlayState::playing);
}

TEST_F (PlayroomFixture, RaisingTheStartTempoAboveTheCurrentOneRestartsThePhraseTrainer)
{
    startPhraseTrainer (1);
    play();
    passes (2);
    EXPECT_EQ (phraseTrainer.currentBpm, 80.0);

    phraseTrainer.setStartBpm (70.0f);
    EXPECT_EQ (phraseTrainer.currentBpm, 80.0) << "a start below the current tempo changes nothing yet";

    phraseTrainer.setStartBpm (90.0f);
    EXPECT_EQ (phraseTrainer.currentBpm, 90.0);
    EXPECT_EQ (transport.playheadTime.get(), 4.0);
}

TEST_F (PlayroomFixture, KeyTrainerWalksTheSequenceAndCountsKeysOnTheLoopCounter)
{
    keyTrainer.repeatKey = 2;
    keyTrainer.repeatSequence = 1;
    keyTrainer.setEnabled (true);
    play();

    juce::StringArray seen;
    for (int i = 0; i < 6; ++i)
    {
        seen.add (juce::String (dsp.tuningSemitones.get()) + "#" + juce::String (transport.looperCurrentLoop.get()));
        finishPass();
    }

    EXPECT_EQ (seen.joinIntoString (" "), "0#1 0#1 5#2 5#2 -5#3 -5#3");
    EXPECT_EQ (transport.playState.get(), PlayState::stopped) << "one pass through the sequence, then stop";
    EXPECT_EQ (dsp.tuningSemitones.get(), 0);
}

TEST_F (PlayroomFixture, KeyTrainerSettingsChangedWhileItRuns)
{
    keyTrainer.repeatKey = 4;
    keyTrainer.repeatSequence = 0;
    keyTrainer.setEnabled (true);
    play();
    passes (2);
    EXPECT_EQ (keyTrainer.position, 0);

    keyTrainer.repeatKey = 2;
    EXPECT_EQ (keyTrainer.position, 1) << "three passes played at a key held for two: on to the next key";
    EXPECT_EQ (dsp.tuningSemitones.get(), 5);

    keyTrainer.repeatKey = 0;
    passes (3);
    EXPECT_EQ (keyTrainer.position, 1) << "with no key repeats only the buttons move on";
    controller->step (+1);
    EXPECT_EQ (keyTrainer.position, 2);

    keyTrainer.setSequence ("D E");
    EXPECT_EQ (keyTrainer.position, 0);
    EXPECT_EQ (dsp.tuningSemitones.get(), 2);
    EXPECT_EQ (transport.playheadTime.get(), 4.0);
}

TEST_F (PlayroomFixture, KeyTrainerSetToRepeatItsSequenceForEverKeepsItsKey)
{
    // "clear" on "Sequence repeats" while the loop plays in a key: no pass has ended, so the key
    // and its pass count stay.
    keyTrainer.repeatKey = 2;
    keyTrainer.repeatSequence = 2;
    keyTrainer.setEnabled (true);
    play();
    passes (1);
    ASSERT_EQ (keyTrainer.keyRepeat, 2);

    keyTrainer.repeatSequence = 0;
    EXPECT_EQ (keyTrainer.position, 0);
    EXPECT_EQ (keyTrainer.keyRepeat, 2);
    EXPECT_EQ (dsp.tuningSemitones.get(), 0);

    passes (1);
    EXPECT_EQ (keyTrainer.position, 1) << "the key's second pass ends: on to the next key";
    EXPECT_EQ (dsp.tuningSemitones.get(), 5);
}

TEST_F (PlayroomFixture, TrainersExcludeEachOtherAndOwnTheirControls)
{
    phraseTrainer.setEnabled (true);
    EXPECT_FALSE (repeatControlsEnabled);
    EXPECT_FALSE (speedEnabled);
    EXPECT_TRUE (semitonesEnabled);

    keyTrainer.setEnabled (true);
    EXPECT_FALSE (phraseTrainer.enabled.get());
    EXPECT_TRUE (speedEnabled);
    EXPECT_FALSE (semitonesEnabled);
    EXPECT_FALSE (repeatControlsEnabled);

    phraseTrainer.setEnabled (true);
    EXPECT_FALSE (keyTrainer.enabled.get());
    EXPECT_TRUE (semitonesEnabled);
    EXPECT_FALSE (speedEnabled);

    phraseTrainer.setEnabled (false);
    EXPECT_TRUE (repeatControlsEnabled);
    EXPECT_TRUE (speedEnabled);
    EXPECT_EQ (controller->getSuspendedTrainer(), PlayroomController::Trainer::none);
}

TEST_F (PlayroomFixture, LoopingOffSuspendsTheRunningTrainerAndLoopingOnResumesItFromItsStart)
{
    keyTrainer.repeatKey = 1;
    keyTrainer.setEnabled (true);
    play();
    passes (1);
    EXPECT_EQ (dsp.tuningSemitones.get(), 5);

    transport.setLooping (false, nullptr);
    EXPECT_FALSE (keyTrainer.enabled.get());
    EXPECT_EQ (controller->getSuspendedTrainer(), PlayroomController::Trainer::key);

    transport.setPlayheadTime (20.0, nullptr, false);
    transport.setLooping (true, nullptr);
    EXPECT_TRUE (keyTrainer.enabled.get());
    EXPECT_EQ (keyTrainer.position, 0);
    EXPECT_EQ (dsp.tuningSemitones.get(), 0);
    EXPECT_EQ (transport.playheadTime.get(), 4.0);

    // A song load forgets the suspension.
    transport.setLooping (false, nullptr);
    transport.restoreFromSong (juce::ValueTree (IDs::Transport), nullptr);
    EXPECT_EQ (controller->getSuspendedTrainer(), PlayroomController::Trainer::none);
}

TEST_F (PlayroomFixture, ResizingTheLoopKeepsTheCountMovingItRestartsIt)
{
    transport.looperNumRepeats = 5;
    play();
    passes (2);
    EXPECT_EQ (state(), "3");

    setLoop ({ 4.0f, 10.0f });
    EXPECT_EQ (state(), "3") << "the loop end moved: counting goes on";

    transport.setPlayheadFromAudio (5.0, nullptr);
    setLoop ({ 6.0f, 12.0f });
    EXPECT_EQ (state(), "1");
    EXPECT_EQ (transport.playheadTime.get(), 5.0) << "the playhead stays where it was";
}
} // namespace
