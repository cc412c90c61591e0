/*
 * Checks how a multi-track mixer sums its stems, keeps them at one shared position and copes with
 * use from two threads. makeMixer hands over the sources and prepares for blocks of 256;
 * mixOneBlock then pulls one such block, and the tests read samples and positions afterwards. The
 * sources are constant, with the second channel of a stereo one lying 1.0 above the first (0.1
 * left, 1.1 right), so a sample's value tells which tracks and channels went into it. Two tests
 * count heap use around the mixing calls, and the last two mix on a second thread while the main
 * one replaces tracks or prepares again.
 */
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "support/DspTestRig.h"
#include "support/ScopedAllocationCounter.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using lyrevale::test::makeConstantSource;

// The two vectors run in parallel, one channel count per source. A null source stands for an empty
// track and still has its count.
std::shared_ptr<MultiMixer> makeMixer (std::vector<MultiMixer::SourcePtr> sources, std::vector<int> channels)
{
    auto mixer = std::make_shared<MultiMixer> (44100.0);
    // The tracks go in before prepareToPlay, so that preparation finds the sources in place; the
    // gain test keeps the same order when it swaps its tracks.
    mixer->setTrackBuffers (std::move (sources), std::move (channels));
    mixer->prepareToPlay (256, 44100.0);
    return mixer;
}

using lyrevale::test::mixOneBlock;
} // namespace

TEST (MultiMixer, NamesTracksAndNumbersTheirChannelsInOrder)
{
    auto mixer =
        makeMixer ({ makeConstantSource (2, 1000, 0.1f), nullptr, makeConstantSource (1, 1000, 0.3f) }, { 2, 2, 1 });

    EXPECT_EQ (mixer->getNumTracks(), 3);
    EXPECT_EQ (mixer->getTrackName (0), "Trk_1");
    EXPECT_EQ (mixer->getTrackName (2), "Trk_3");
    // 2 + 2 + 1: channel numbers 0 and 1 belong to track 0, 2 and 3 to the empty track, and 4 to
    // the mono one.
    EXPECT_EQ (mixer->getTotalNumChannels(), 5);
    EXPECT_EQ (mixer->getNumActiveChannels(), 3); // the empty track has numbers but no channels to play
    EXPECT_EQ (mixer->getSampleRate(), 44100.0);

    EXPECT_EQ (mixer->getMinMax (1, 0, 100), juce::Range<float> (1.1f, 1.1f));
    EXPECT_EQ (mixer->getMinMax (2, 0, 100), juce::Range<float>()); // the empty track's channels
    EXPECT_EQ (mixer->getMinMax (4, 0, 100), juce::Range<float> (0.3f, 0.3f));
    // Channel 5 is one past the last, and the answer is an empty range rather than a failure.
    EXPECT_EQ (mixer->getMinMax (5, 0, 100), juce::Range<float>());
}

TEST (MultiMixer, AppliesGainsBalancesAndMutes)
{
    auto mixer = makeMixer ({ makeConstantSource (2, 10000, 0.5f), makeConstantSource (2, 10000, 0.5f) }, { 2, 2 });
    // With track 1 muted, the samples below come from track 0 alone; its identical stem would
    // otherwise double them.
    mixer->setTrackMuted (1, true);

    struct Case
    {
        // Panning attenuates only the far side and the gain scales both. Pan 0.5 with gain 2 gives
        // 0.5 * 0.5 * 2 = 0.5 on the left and 1.5 * 2 = 3 on the right. Pan 7 is held to 1, which
        // silences the left.
        float pan, gain;
        float left, right;
    };
    // Track 0 holds 0.5 on the left and 1.5 on the right.
    for (const auto& c :
         { Case { 0.0f, 1.0f, 0.5f, 1.5f }, Case { 1.0f, 1.0f, 0.0f, 1.5f }, Case { -1.0f, 1.0f, 0.5f, 0.0f },
           Case { 0.5f, 1.0f, 0.25f, 1.5f }, Case { 0.5f, 2.0f, 0.5f, 3.0f }, Case { 7.0f, 1.0f, 0.0f, 1.5f } })
    {
        mixer->setTrackPan (0, c.pan);
        mixer->setTrackGain (0, c.gain);
        const auto out = mixOneBlock (*mixer, 2);
        EXPECT_FLOAT_EQ (out.getSample (0, 100), c.left) << c.pan << " " << c.gain;
        EXPECT_FLOAT_EQ (out.getSample (1, 100), c.right) << c.pan << " " << c.gain;
    }

    // A mono output ignores the pan.
    mixer->setTrackPan (0, 1.0f);
    mixer->setTrackGain (0, 0.5f);
    // 0.25 is the left channel's 0.5 times the gain. Averaging both channels would have given 0.5.
    EXPECT_FLOAT_EQ (mixOneBlock (*mixer, 1).getSample (0, 10), 0.25f);
}

TEST (MultiMixer, AMutedTrackKeepsItsPlaceAndAnUnmutedOneJoinsInStep)
{
    auto first = makeConstantSource (1, 10000, 0.25f);
    auto second = makeConstantSource (1, 10000, 0.5f);
    auto mixer = makeMixer ({ first, second }, { 1, 1 });

    mixer->setTrackMuted (1, true);
    EXPECT_FLOAT_EQ (mixOneBlock (*mixer, 2).getSample (0, 0), 0.25f);
    // The muted source is still read, or at least moved on, by the full block; otherwise it would
    // come back 256 samples late when unmuted.
    EXPECT_EQ (second->getNextReadPosition(), 256);

    mixer->setTrackMuted (1, false);
    // Read from the right output channel: a mono track reaches both sides at full level, so 0.25 +
    // 0.5 is heard there too.
    EXPECT_FLOAT_EQ (mixOneBlock (*mixer, 2).getSample (1, 0), 0.75f);
    EXPECT_EQ (first->getNextReadPosition(), second->getNextReadPosition());
}

TEST (MultiMixer, LastsAsLongAsItsLongestSourcedTrackAndIsEmptyAfterRelease)
{
    // The empty track comes first, so the length and position cannot simply be taken from track 0.
    auto mixer =
        makeMixer ({ nullptr, makeConstantSource (2, 5000, 0.1f), makeConstantSource (2, 9000, 0.1f) }, { 2, 2, 2 });
    mixer->setTrackMuted (2, true);

    // The shorter first stem ends early; the muted longer one still keeps the song's time.
    EXPECT_EQ (mixer->getTotalLength(), 9000);
    EXPECT_EQ (mixer->getNumSamples(), 9000);
    mixer->setNextReadPosition (1234);
    EXPECT_EQ (mixer->getNextReadPosition(), 1234);
    mixer->setNextReadPosition (7000);
    EXPECT_EQ (mixer->getNextReadPosition(), 7000) << "a seek past the shorter stem's end";
    mixOneBlock (*mixer, 2);
    EXPECT_EQ (mixer->getNextReadPosition(), 7256);

    // Played to the end: the mix reaches the longest stem's end, in silence after the short one.
    mixer->setTrackMuted (2, false);
    mixer->setNextReadPosition (4900);
    // The block covers samples 4900 to 5155 and the short stem ends at 5000. Sample 50 lies before
    // that end, where both stems sound, and sample 150 after it, where only the longer one is
    // left.
    const auto across = mixOneBlock (*mixer, 2);
    EXPECT_NEAR (across.getSample (0, 50), 0.1f + 0.1f, 1e-6f);
    EXPECT_NEAR (across.getSample (0, 150), 0.1f, 1e-6f);
    mixer->setNextReadPosition (8900);
    mixOneBlock (*mixer, 2);
    // 8900 + 256 would be 9156; the position stops at the song's length instead.
    EXPECT_EQ (mixer->getNextReadPosition(), 9000);

    mixer->releaseResources();
    EXPECT_EQ (mixer->getNumTracks(), 0);
    EXPECT_EQ (mixer->getTotalLength(), 0);
    // Mixing after release is allowed and must write silence into the output, not leave it as it
    // was.
    EXPECT_EQ (mixOneBlock (*mixer, 2).getMagnitude (0, 256), 0.0f);
}

TEST (MultiMixer, ReadsTracksSeparatelyIntoConsecutiveChannelsWhileTheyFit)
{
    auto mixer = makeMixer (
        { makeConstantSource (2, 1000, 0.1f), makeConstantSource (2, 1000, 0.3f), makeConstantSource (1, 1000, 0.7f) },
        { 2, 2, 1 });
    mixer->setTrackGain (0, 0.0f); // reading tracks apart ignores the mix settings

    // Four channels hold the two stereo tracks and leave no room for the mono one, which is left
    // out without disturbing the others.
    juce::AudioBuffer<float> four (4, 64);
    four.clear();
    mixer->readTracksSeparately (juce::AudioSourceChannelInfo (four));

    EXPECT_FLOAT_EQ (four.getSample (0, 5), 0.1f);
    EXPECT_FLOAT_EQ (four.getSample (1, 5), 1.1f);
    EXPECT_FLOAT_EQ (four.getSample (2, 5), 0.3f);
    EXPECT_FLOAT_EQ (four.getSample (3, 5), 1.3f);

    juce::AudioBuffer<float> five (5, 64);
    // With a fifth channel the mono track fits. The sources are constant, so it makes no
    // difference from which position this second read starts.
    mixer->readTracksSeparately (juce::AudioSourceChannelInfo (five));
    EXPECT_FLOAT_EQ (five.getSample (4, 5), 0.7f);
}

TEST (MultiMixer, AnIndependentCopyReadsTheSameSamplesWithoutMovingTheOriginal)
{
    auto original = makeMixer ({ makeConstantSource (2, 8000, 0.2f), makeConstantSource (1, 8000, 0.4f) }, { 2, 1 });
    original->setTrackGain (1, 0.5f);
    original->setNextReadPosition (3000);

    auto copy = original->createIndependentCopy();
    // The copy is prepared by itself, here for a larger block than the original, and then placed
    // by its own seek.
    copy->prepareToPlay (512, 44100.0);
    copy->setNextReadPosition (0);
    // The buffer is not cleared first: mixNextBlock replaces what the output holds rather than
    // adding to it.
    juce::AudioBuffer<float> out (2, 512);
    copy->mixNextBlock (juce::AudioSourceChannelInfo (out));

    // Track 0's left 0.2 plus the mono 0.4 at the copied gain of 0.5.
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.2f + 0.2f);
    EXPECT_FLOAT_EQ (copy->getTrackGain (1), 0.5f);
    EXPECT_EQ (copy->getNextReadPosition(), 512);
    EXPECT_EQ (original->getNextReadPosition(), 3000);
    EXPECT_EQ (copy->getChannelsPerTrack(), original->getChannelsPerTrack());
}

TEST (MultiMixer, ReplacesAndClearsTrackSlotsWhilePrepared)
{
    auto mixer = makeMixer ({ makeConstantSource (2, 4000, 0.1f), nullptr }, { 2, 2 });
    mixer->setNextReadPosition (700);

    // Refused in turn: a slot that does not exist, a null source, and a channel count of zero.
    // Emptying a slot is the task of clearTrackSource.
    EXPECT_FALSE (mixer->replaceTrackSource (5, makeConstantSource (2, 4000, 0.3f), 2));
    EXPECT_FALSE (mixer->replaceTrackSource (1, nullptr, 2));
    EXPECT_FALSE (mixer->replaceTrackSource (1, makeConstantSource (2, 4000, 0.3f), 0));

    auto late = makeConstantSource (1, 4000, 0.3f);
    EXPECT_TRUE (mixer->replaceTrackSource (1, late, 1));
    // The new source is already at 700 before any block is mixed, so the replacement itself must
    // seek it.
    EXPECT_EQ (late->getNextReadPosition(), 700); // joins in step
    // The slot takes the new source's count, 2 + 1 instead of 2 + 2, and channel 2 is now the mono
    // track.
    EXPECT_EQ (mixer->getTotalNumChannels(), 3);
    EXPECT_EQ (mixer->getMinMax (2, 0, 10), juce::Range<float> (0.3f, 0.3f));

    EXPECT_TRUE (mixer->clearTrackSource (0));
    EXPECT_FALSE (mixer->clearTrackSource (2));
    // Clearing keeps the slot but takes its two channels out of play, leaving the late mono track
    // to give the length.
    EXPECT_EQ (mixer->getNumActiveChannels(), 1);
    EXPECT_EQ (mixer->getTotalLength(), 4000);
}

TEST (MultiMixer, MixesWithoutTouchingTheHeapOncePrepared)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    auto mixer = makeMixer ({ makeConstantSource (2, 100000, 0.1f), makeConstantSource (1, 100000, 0.2f) }, { 2, 1 });
    juce::AudioBuffer<float> out (2, 256);
    mixer->mixNextBlock (juce::AudioSourceChannelInfo (out)); // the first block shapes the work buffer

    // Counting starts only after the buffer and the first block are done. The gain changes in the
    // loop are counted along with the mixing.
    lyrevale::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        mixer->setTrackGain (0, 0.1f * (float) i);
        mixer->mixNextBlock (juce::AudioSourceChannelInfo (out));
    }
    EXPECT_EQ (counter.getAllocations(), 0);
    EXPECT_EQ (counter.getDeallocations(), 0);
}

TEST (MultiMixer, PlaybackAtAnySpeedMixesWithoutTouchingTheHeap)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    // As the player has it: prepared for the device's block, pulled by the processor through the
    // stretcher, which asks for more than a block when the speed is above 1.
    lyrevale::test::DspTestRig rig (512);
    auto mixer = makeMixer ({ makeConstantSource (2, 44100 * 60, 0.1f), makeConstantSource (1, 44100 * 60, 0.2f) },
                            { 2, 1 });
    // Replaces the preparation for 256 made by makeMixer, as the work buffer's size follows from
    // the block size.
    mixer->prepareToPlay (rig.blockSize, 44100.0);
    rig.post (DspCommand::makeSwapSource (mixer));
    rig.post (DspCommand::Parameter::PlayState, 1.0f);

    juce::AudioBuffer<float> output (2, rig.blockSize * 16);
    rig.renderInto (output); // the stretcher settles at speed 1

    for (const auto speed : { 2.0f, 0.5f, 1.5f, 0.75f, 2.0f, 1.0f })
    {
        SCOPED_TRACE (speed);
        // Posted before the counter exists, so only the rendering is held to zero allocations.
        rig.post (DspCommand::Parameter::TimeRatio, speed);

        lyrevale::test::ScopedAllocationCounter counter;
        rig.renderInto (output);
        EXPECT_EQ (counter.getAllocations(), 0);
        EXPECT_EQ (counter.getDeallocations(), 0);
        // Only the second half is measured, which leaves the first for the change of speed to
        // pass. The level check shows that sound came through, since a silent render would also
        // allocate nothing.
        EXPECT_GT (output.getRMSLevel (0, output.getNumSamples() / 2, output.getNumSamples() / 2), 0.1f);
    }

    // A pull far longer than the work buffer is mixed in parts, alike.
    juce::AudioBuffer<float> longPull (2, MultiMixer::getScratchLengthFor (rig.blockSize) * 3 + 17);
    lyrevale::test::ScopedAllocationCounter counter;
    mixer->mixNextBlock (juce::AudioSourceChannelInfo (longPull));
    EXPECT_EQ (counter.getAllocations(), 0);
    // Three work buffers and 17 samples make the last part a short one. The exact comparison over
    // the full length would show a gap or a doubled stretch at a seam between parts.
    EXPECT_EQ (longPull.getMagnitude (0, 0, longPull.getNumSamples()), 0.1f + 0.2f);
    EXPECT_EQ (longPull.findMinMax (1, 0, longPull.getNumSamples()), juce::Range<float> (1.1f + 0.2f, 1.1f + 0.2f));
}

TEST (MultiMixer, TheOverallGainRampsOverOneBlockAndStaysThere)
{
    auto mixer = makeMixer ({ makeConstantSource (1, 100000, 0.5f) }, { 1 });
    EXPECT_EQ (mixer->getGain(), 1.0f);

    mixer->setGain (0.0f);
    const auto ramp = mixOneBlock (*mixer, 1);
    // The ramp runs from the old gain towards the new one in steps of 1/256: sample 64 has 0.5 *
    // 0.75 = 0.375. Sample 255 is still just above zero, and the target is reached with the next
    // block.
    for (const auto i : { 0, 64, 128, 255 })
        EXPECT_NEAR (ramp.getSample (0, i), 0.5f * (1.0f - (float) i / 256.0f), 1.0e-5f) << i;
    EXPECT_EQ (mixOneBlock (*mixer, 1).getMagnitude (0, 0, 256), 0.0f);

    mixer->setGain (0.5f);
    const auto up = mixOneBlock (*mixer, 1);
    EXPECT_NEAR (up.getSample (0, 0), 0.0f, 1.0e-6f);
    // Halfway from gain 0 to 0.5 the gain is 0.25, and 0.5 * 0.25 = 0.125.
    EXPECT_NEAR (up.getSample (0, 128), 0.125f, 1.0e-5f);
    EXPECT_NEAR (mixOneBlock (*mixer, 1).getSample (0, 100), 0.25f, 1.0e-6f);

    // New tracks start at full gain.
    mixer->setTrackBuffers ({ makeConstantSource (1, 1000, 0.5f) }, { 1 });
    mixer->prepareToPlay (256, 44100.0);
    EXPECT_EQ (mixer->getGain(), 1.0f);
    // The very first sample is at full level, so no ramp is left over from the earlier gain of
    // 0.5.
    EXPECT_EQ (mixOneBlock (*mixer, 1).getSample (0, 0), 0.5f);
}

TEST (MultiMixer, SeeksFromTheAudioThreadDuringTrackReplacementsKeepTheTracksInStep)
{
    // The audio thread seeks and mixes while the message thread keeps replacing and clearing a
    // track; run it under ThreadSanitizer to see every access, or repeatedly.
    auto mixer = makeMixer ({ makeConstantSource (2, 200000, 0.1f), makeConstantSource (2, 200000, 0.2f),
                              makeConstantSource (2, 200000, 0.3f) },
                            { 2, 2, 2 });

    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> out (2, 256);
            // The fixed seed repeats the same sequence of seeks in each run, though their timing
            // against the other thread still varies.
            juce::Random random (7);
            while (!stop.load())
            {
                if (random.nextInt (4) == 0)
                    mixer->setNextReadPosition (random.nextInt (100000));
                mixer->mixNextBlock (juce::AudioSourceChannelInfo (out));
                (void) mixer->getNextReadPosition();
            }
        });

    for (int round = 0; round < 300; ++round)
    {
        // The divisors 3 and 4 share no factor, so the clearing moves round the tracks: round 3
        // clears track 0, round 7 track 1, round 11 track 2.
        const auto index = round % 3;
        if (round % 4 == 3)
        {
            EXPECT_TRUE (mixer->clearTrackSource (index));
        }
        // While the thread runs, the checks must be EXPECT: an ASSERT would return from the test
        // with the thread still joinable, and its destructor would end the program.
        EXPECT_TRUE (mixer->replaceTrackSource (index, makeConstantSource (2, 200000, 0.1f * (float) (index + 1)), 2));
        EXPECT_GT (mixer->getTotalLength(), 0);
    }

    stop = true;
    // Joined before the final checks, so that no seek from the other thread can move the positions
    // being compared.
    audio.join();

    // A seek made now reaches every track, and every track stays where the others are.
    mixer->setNextReadPosition (1234);
    mixOneBlock (*mixer, 2);
    for (int i = 0; i < mixer->getNumTracks(); ++i)
        EXPECT_EQ (mixer->getTrackSource (i)->getNextReadPosition(), 1234 + 256) << "track " << i;
    EXPECT_EQ (mixer->getNextReadPosition(), 1234 + 256);
}

TEST (MultiMixer, PreparedAgainForAnotherBlockSizeWhileAnotherThreadMixesEveryBlockStaysWhole)
{
    // The player prepares its source again when the device restarts, and the stretcher's worker
    // may be mixing meanwhile: the work buffer must never change under a mix in progress. Run it
    // under AddressSanitizer to see every access, or repeatedly.
    auto mixer = makeMixer ({ makeConstantSource (2, 100000, 0.1f), makeConstantSource (1, 100000, 0.2f) }, { 2, 1 });

    std::atomic<bool> stop { false };
    std::atomic<int> wholeBlocks { 0 }, brokenBlocks { 0 };
    std::thread worker (
        [&]
        {
            // 1500 lies between the sizes prepared below, which alternate between 64 to 462 and
            // 2047 to 1649.
            juce::AudioBuffer<float> out (2, 1500);
            while (!stop.load())
            {
                mixer->mixNextBlock (juce::AudioSourceChannelInfo (out));

                // A block is the mix, or silence when the lock was busy; never anything else.
                const auto left = out.findMinMax (0, 0, out.getNumSamples());
                const auto right = out.findMinMax (1, 0, out.getNumSamples());
                const bool silent = left == juce::Range<float>() && right == juce::Range<float>();
                // Both ends of the range must match, so a block that is only partly mixed, with a
                // minimum of 0 and a maximum of 0.3, counts as broken.
                const bool mixed = left == juce::Range<float> (0.1f + 0.2f, 0.1f + 0.2f) &&
                                   right == juce::Range<float> (1.1f + 0.2f, 1.1f + 0.2f);
                if (mixed || silent)
                    ++wholeBlocks;
                else
                    ++brokenBlocks;
                // Going back to the start keeps the stems from running out, as a block across
                // their end would be counted as broken.
                mixer->setNextReadPosition (0);
            }
        });

    for (int round = 0; round < 400; ++round)
        mixer->prepareToPlay (round % 2 == 0 ? 64 + round : 2048 - round, 44100.0);

    // The worker mixed at least once after the last preparation.
    const auto seen = wholeBlocks.load() + brokenBlocks.load();
    // Two more blocks are needed, not one: the first to be counted may have been mixed before the
    // last preparation, but the second was begun after it.
    while (wholeBlocks.load() + brokenBlocks.load() < seen + 2)
        std::this_thread::yield();

    stop = true;
    worker.join();
    EXPECT_EQ (brokenBlocks.load(), 0);
    EXPECT_GT (wholeBlocks.load(), 0);
}
