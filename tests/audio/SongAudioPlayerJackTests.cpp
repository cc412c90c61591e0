/*
 * Plays a looped sine through a JACK server's dummy driver and checks the playback clock against
 * the loop. The test thread never renders: it pumps messages, which deliver the transport
 * commands, and samples the clock until it has seen three wraps. The collected readings are then
 * checked as a whole.
 */
#include "audio/SongAudioPlayer.h"
#include "support/DspTestRig.h"
#include "support/DummyJackServer.h"
#include "support/SongPlayerRig.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using lyrevale::test::SongPlayerRig;

using lyrevale::test::DummyJackServer;

TEST (SongAudioPlayerOnJack, PlaysThroughJacksDummyDriverWithAClockThatChangesGenerationAtLoopWraps)
{
    // Declared before the rig, so it is destroyed after it and the server outlives the device that
    // uses it.
    DummyJackServer server;
    if (!server.isUsable())
        GTEST_SKIP() << "no JACK server (jackd from the jackd2 package) can run here";

    SongPlayerRig rig ([] (juce::OwnedArray<juce::AudioIODeviceType>& types)
                       { types.add (juce::AudioIODeviceType::createAudioIODeviceType_JACK()); });
    ASSERT_NE (rig.engine->getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (rig.player->isPrepared());

    rig.loadSong (lyrevale::test::makeStereoSine (440.0, 4.0));
    rig.transport.setLoopRegion ({ 1.0f, 1.5f }, nullptr);
    rig.transport.setLoopInnerRegion ({ 1.0f, 1.5f }, nullptr);
    rig.transport.setLooping (true, nullptr);
    rig.transport.setPlayheadTime (1.0, nullptr, false);
    rig.play();

    // The driver's own thread renders; the message loop carries the commands and reads the clock.
    std::vector<PlaybackClockSnapshot> readings;
    int wraps = 0, backwardsWithinGeneration = 0;
    lyrevale::test::pumpMessagesUntil (
        [&]
        {
            PlaybackClockSnapshot snapshot;
            if (rig.player->readPlaybackClock (snapshot) && snapshot.playing)
            {
                // A fall in position, such as 1.48 to 1.02, counts as a wrap only if the
                // generation changed too; with an unchanged generation it is an error.
                if (!readings.empty() && snapshot.positionSeconds < readings.back().positionSeconds)
                {
                    if (snapshot.generation == readings.back().generation)
                        ++backwardsWithinGeneration;
                    else
                        ++wraps;
                }
                readings.push_back (snapshot);
            }
            return wraps >= 3;
        },
        20000);

    EXPECT_GE (wraps, 3);
    EXPECT_EQ (backwardsWithinGeneration, 0);
    ASSERT_FALSE (readings.empty());
    for (const auto& reading : readings)
    {
        // The lower bound leaves 0.1 s below the loop start, while the loop end has no slack.
        EXPECT_GE (reading.positionSeconds, 0.9);
        EXPECT_LE (reading.positionSeconds, 1.5);
    }

    // The song reached the driver's output.
    EXPECT_GT (rig.player->getDspProcessor().levelMeter.peakA.load(), 0.1f);
}
