/*
 * Drives a song's transport through seeking, looping, play state, undo, restoring from a saved
 * song and losing the audio device, and checks both the values it stores and the order of the
 * calls its listeners hear. The fixture gives the model two separate lengths: the audio length
 * bounds the playhead and the beat grid's length bounds the loops, so a song is shortened by
 * changing both. A recorder is usually attached after the setup, so its text holds just the calls
 * of the step under test. A lost device changes the play state through the message loop, so those
 * tests pump messages before they look.
 */
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "models/BeatsDataModel.h"
#include "support/FakeAudioIODevice.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <cmath>
#include <limits>

namespace
{
using FloatRange = juce::Range<float>;

// Records what the listeners hear, as one short text per call.
struct TransportRecorder : TransportModel::Listener
{
    // The recorder adds itself here and takes itself off in its destructor, so it has to be
    // declared after the model it listens to. One declared inside a loop starts each round with an
    // empty list.
    explicit TransportRecorder (TransportModel& m)
        : model (m)
    {
        model.addListener (this);
    }
    ~TransportRecorder() override { model.removeListener (this); }

    // Joins the two ends with dots: the range from 4 to 8 reads "4..8", and an empty one at the
    // song start "0..0".
    static juce::String text (const FloatRange& r)
    {
        return juce::String (r.getStart()) + ".." + juce::String (r.getEnd());
    }

    void transportRestored (juce::ValueTree tree) override { calls.add ("restored " + tree.getType().toString()); }
    void playheadTimeChanged (double t) override { calls.add ("playhead " + juce::String (t)); }
    void playheadJumped (double t, bool scrub) override
    {
        // The scrub flag adds a word only when it is set, so a plain seek to 12.5 s reads "jumped
        // 12.5".
        calls.add ("jumped " + juce::String (t) + (scrub ? " scrubbing" : ""));
    }
    void loopWrapped (double t) override { calls.add ("wrapped " + juce::String (t)); }
    // Flags are cast to int and states arrive as int, so the expected texts hold numbers: "looping
    // 0" is off and "state 3" is noDevice.
    void scrubbingChanged (bool s) override { calls.add ("scrubbing " + juce::String ((int) s)); }
    void lastPlayheadStartTimeChanged (double t) override { calls.add ("lastStart " + juce::String (t)); }
    void playStateChanged (int s) override { calls.add ("state " + juce::String (s)); }
    void loopInnerRegionChanged (const FloatRange& r) override { calls.add ("inner " + text (r)); }
    void loopRegionChanged (const FloatRange& r) override { calls.add ("loop " + text (r)); }
    void loopingChanged (bool on) override { calls.add ("looping " + juce::String ((int) on)); }
    void selectedRangeChanged (const FloatRange& r) override { calls.add ("selected " + text (r)); }
    void looperNumRepeatsChanged (int n) override { calls.add ("repeats " + juce::String (n)); }
    void loopModeChanged (int m) override { calls.add ("mode " + juce::String (m)); }
    void looperCurrentLoopChanged (int n) override { calls.add ("current " + juce::String (n)); }
    void loopRepeated() override { calls.add ("repeated"); }

    juce::String joined() const { return calls.joinIntoString (", "); }

    TransportModel& model;
    juce::StringArray calls;
};

// Counts every property write of a tree.
struct TreeWriteCounter : juce::ValueTree::Listener
{
    // JUCE attaches a listener to one ValueTree object, not to the data that several of them may
    // share. The counter therefore keeps a ValueTree of its own for as long as it listens.
    explicit TreeWriteCounter (juce::ValueTree t)
        : tree (std::move (t))
    {
        tree.addListener (this);
    }
    ~TreeWriteCounter() override { tree.removeListener (this); }

    // JUCE calls this when the new value differs from the stored one, so writing an equal value is
    // not counted. NaN equals nothing, not even itself, so storing it would count each time.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++writes; }

    juce::ValueTree tree;
    int writes = 0;
};

// A transport for a 100 s song, with an audio device and a player ready to play.
struct TransportFixture : ::testing::Test
{
    // The transport gets a pointer to a cached value bound to audioModelTree, so a later write of
    // audioLength to that tree changes the song's length under it. The player is marked as
    // prepared before the device is reported, because a device that arrives without a prepared
    // player leads to noAudio. The last call makes stopped the state in which each fixture test
    // begins.
    TransportFixture()
    {
        audioModelTree.setProperty (IDs::audioLength, 100.0, nullptr);
        audioLength.referTo (audioModelTree, IDs::audioLength, nullptr, 0.0);
        transport.setSongLengthSource (&audioLength);

        beats.setAudioLength (100.0);
        transport.beatsModel = &beats;

        context.songPlayerPrepared = true;
        transport.OnAudioDeviceChanged (&device);
        transport.setPlayState ((int) PlayState::stopped);
    }

    // Both regions get their length before looping is switched on, and play comes last. In another
    // order an empty region could still be in place, and then switching looping on stops a playing
    // transport and a play request is refused.
    void loopWhilePlaying (FloatRange region)
    {
        transport.setLoopInnerRegion (region, nullptr);
        transport.setLoopRegion (region, nullptr);
        transport.setLooping (true, nullptr);
        transport.setPlayState ((int) PlayState::playing);
    }

    // Members are destroyed in reverse order. The transport goes first, while the length value,
    // the beat grid and the device it was given still exist, and the context goes last.
    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioIODevice device;
    juce::ValueTree audioModelTree { "AudioData" };
    juce::CachedValue<double> audioLength;
    BeatsDataModel beats;
    TransportModel transport;
};
} // namespace

TEST (TransportModel, AFreshModelHoldsTheDefaults)
{
    TransportModel model;

    EXPECT_EQ (model.state.getType(), IDs::Transport);
    EXPECT_EQ (model.playheadTime.get(), 0.0);
    EXPECT_EQ (model.playheadJumpedToTime.get(), 0.0);
    EXPECT_EQ (model.lastPlayheadStartTime.get(), 0.0);
    EXPECT_EQ (model.playState.get(), PlayState::noAudio);
    EXPECT_FALSE (model.isLooping.get());
    // The current loop counts from 1, while the number of repeats starts at 0.
    EXPECT_EQ (model.looperCurrentLoop.get(), 1);
    EXPECT_EQ (model.looperNumRepeats.get(), 0);
    EXPECT_EQ (model.loopMode.get(), LoopMode::stop);
    EXPECT_EQ (model.looperBeatsToMove.get(), 8);
    EXPECT_EQ (model.looperPercentOfLoop.get(), 100);
    EXPECT_EQ (model.selectedRange.get(), FloatRange());
    EXPECT_EQ (model.loopRegion.get(), FloatRange());
    EXPECT_EQ (model.loopInnerRegion.get(), FloatRange());
    // These two are plain flags rather than stored values: the state tree holds the 13 values
    // checked above them and nothing for the device or the scrub.
    EXPECT_FALSE (model.audioDeviceAvailable);
    EXPECT_FALSE (model.scrubbing);
}

TEST (TransportModel, WithoutADevicePlayRequestsBecomeNoDevice)
{
    TransportModel model;
    TransportRecorder recorder (model);
    model.setScrubbing (true);

    // Without a device the request first ends the running scrub and then stores noDevice in place
    // of playing. Asking for noDevice again changes nothing, so "state 3" is heard once.
    model.setPlayState ((int) PlayState::playing);
    EXPECT_EQ (model.playState.get(), PlayState::noDevice);
    model.setPlayState ((int) PlayState::noDevice);

    EXPECT_EQ (recorder.joined(), "scrubbing 1, scrubbing 0, state 3");
}

TEST (TransportModel, FindsTheBeatGridInTheStore)
{
    lyrevale::test::TestAppContext context;
    TransportModel model;

    try
    {
        // The store of the app context is still empty here, so the lookup throws and FAIL is not
        // reached. The same call succeeds below once a grid has been added.
        model.connectModels();
        FAIL() << "a missing beats model must throw";
    }
    catch (const DataModelNotFound& e)
    {
        EXPECT_STREQ (e.what(), "DataModelStore::Get: data model name was not found.");
    }

    BeatsDataModel beats;
    context.store.add (beats);
    model.connectModels();
    // The transport has to point at the very object that was added. A copy would not follow later
    // changes of the grid.
    EXPECT_EQ (model.beatsModel, &beats);
}

//==============================================================================
TEST_F (TransportFixture, SeekingToTheSameTimeJumpsEachTimeButMovesThePlayheadOnce)
{
    TransportRecorder recorder (transport);

    transport.setPlayheadTime (12.5, nullptr, false);
    transport.setPlayheadTime (12.5, nullptr, false);

    // The second seek stores the same playhead time, so no change of the playhead is heard. A jump
    // is an event rather than a value and is told again, which lets a player go back to 12.5 s
    // even if the stored time already says so. No "lastStart" appears, because the last argument
    // was false.
    EXPECT_EQ (recorder.joined(), "playhead 12.5, jumped 12.5, jumped 12.5");
}

TEST_F (TransportFixture, SeeksAreHeldToTheSongButTheJumpKeepsTheTarget)
{
    struct Case
    {
        double requested, playhead, jumpedTo;
    };
    // A seek to 150 s in the 100 s song leaves the playhead at 100 but keeps 150 as the jump
    // target. Below zero and for NaN both become 0. With the last argument true, the last start
    // time takes the jump target, not the clamped playhead.
    const Case cases[] = {
        { 150.0, 100.0, 150.0 },
        { -2.0, 0.0, 0.0 },
        { 42.25, 42.25, 42.25 },
        { std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        transport.setPlayheadTime (c.requested, nullptr, true);
        EXPECT_EQ (transport.playheadTime.get(), c.playhead) << c.requested;
        EXPECT_EQ (transport.playheadJumpedToTime.get(), c.jumpedTo) << c.requested;
        EXPECT_EQ (transport.lastPlayheadStartTime.get(), c.jumpedTo) << c.requested;
    }

    // A length of 0 means there is no song to hold a time to, so the clamp gives back what it got,
    // even a negative time.
    audioLength = 0.0;
    EXPECT_EQ (transport.clampToSongLength (1234.5), 1234.5);
    EXPECT_EQ (transport.clampToSongLength (-3.0), -3.0);
}

TEST_F (TransportFixture, SeeksBeyondAPlayingLoopAreRefused)
{
    loopWhilePlaying ({ 10.0f, 20.0f });
    // This seek lies inside the loop and is taken. It comes before the recorder so that the list
    // is still empty when the refused one follows.
    transport.setPlayheadTime (12.0, nullptr, false);
    TransportRecorder recorder (transport);

    // 25 s lies after the loop's end at 20 s, so the whole seek is dropped: no playhead change, no
    // jump, and no new last start time although the last argument asks for one.
    transport.setPlayheadTime (25.0, nullptr, true);
    EXPECT_TRUE (recorder.calls.isEmpty()) << recorder.joined();
    EXPECT_EQ (transport.playheadTime.get(), 12.0);

    transport.setPlayheadTime (15.0, nullptr, false);
    EXPECT_EQ (recorder.joined(), "playhead 15, jumped 15");

    // Stopped, the same seek goes through.
    transport.setPlayState ((int) PlayState::stopped);
    // Looping is still switched on here; only the play state differs from the refused seek.
    transport.setPlayheadTime (25.0, nullptr, false);
    EXPECT_EQ (transport.playheadTime.get(), 25.0);
}

TEST_F (TransportFixture, AudioPositionsThatGoBackNearTheLoopEndAreWraps)
{
    struct Case
    {
        double from, to;
        bool looping, wraps;
    };
    // The loop runs from 10 to 20 s. Going from 19.9 to 10 leaves a point close to the end, which
    // makes it a wrap, while 12 to 10 starts 8 s before the end and is a plain step back. From
    // 19.9 to 19.8995 is only 0.5 ms backwards, too little to be a wrap even this near the end.
    const Case cases[] = {
        { 19.9, 10.0, true, true },     { 12.0, 10.0, true, false }, // went back, but far from the loop end
        { 21.0, 10.0, true, true },                                  // overshot the end, then wrapped
        { 19.9, 19.8995, true, false },                              // jitter of less than a millisecond
        { 19.9, 10.0, false, false },                                // not looping
    };
    for (const auto& c : cases)
    {
        // Only the outer region is set and the inner one stays empty, so the wrap is judged by
        // loopRegion. The transport is stopped throughout: wraps are found from the positions
        // alone.
        transport.setLoopRegion ({ 10.0f, 20.0f }, nullptr);
        transport.setLooping (c.looping, nullptr);
        transport.setPlayheadFromAudio (c.from, nullptr);

        TransportRecorder recorder (transport);
        transport.setPlayheadFromAudio (c.to, nullptr);

        // The new playhead time is told before the wrap, and the wrap before the repeat. No
        // "jumped" is expected, since a listener that handles wraps hears them as wraps.
        const auto expected =
            "playhead " + juce::String (c.to) + (c.wraps ? ", wrapped " + juce::String (c.to) + ", repeated" : "");
        EXPECT_EQ (recorder.joined(), expected) << c.from << " -> " << c.to;
    }
}

TEST_F (TransportFixture, AnUnwatchedWrapIsTakenAsAJump)
{
    struct JumpsOnly : TransportModel::Listener
    {
        // This listener handles jumps and leaves loopWrapped as it is. The wrap from 19.95 to 10
        // still has to reach it, as one jump without the scrub mark, or it would miss that the
        // time went back.
        void playheadJumped (double t, bool scrub) override { jumps.add (juce::String (t) + (scrub ? "s" : "")); }
        juce::StringArray jumps;
    } jumpsOnly;
    transport.addListener (&jumpsOnly);

    transport.setLoopRegion ({ 10.0f, 20.0f }, nullptr);
    transport.setLooping (true, nullptr);
    transport.setPlayheadFromAudio (19.95, nullptr);
    transport.setPlayheadFromAudio (10.0, nullptr);

    EXPECT_EQ (jumpsOnly.jumps, juce::StringArray ({ "10" }));
    // The listener is a local of the test and dies before the fixture's transport, so it has to be
    // taken off by hand.
    transport.removeListener (&jumpsOnly);
}

TEST_F (TransportFixture, UnchangedAudioPositionsWriteNothing)
{
    transport.setPlayheadFromAudio (33.0, nullptr);
    // Attached after the first 33.0, so the thousand equal positions that follow should add
    // nothing to either record.
    TreeWriteCounter counter (transport.state);
    TransportRecorder recorder (transport);

    for (int i = 0; i < 1000; ++i)
        transport.setPlayheadFromAudio (33.0, nullptr);

    // Beyond the song end the clamped time is the same too.
    transport.setPlayheadFromAudio (100.0, nullptr);
    // These run from 100.5 to 1099.5 and all clamp to 100, the time already stored. The one write
    // counted below is the step from 33 to 100.
    for (int i = 0; i < 1000; ++i)
        transport.setPlayheadFromAudio (100.5 + i, nullptr);

    EXPECT_EQ (counter.writes, 1);
    EXPECT_EQ (recorder.joined(), "playhead 100");

    // While the user scrubs the player's positions are ignored.
    transport.setScrubbing (true);
    // 5 s would be a valid position and a change, so only the scrub can keep the playhead at 100.
    transport.setPlayheadFromAudio (5.0, nullptr);
    EXPECT_EQ (transport.playheadTime.get(), 100.0);
}

TEST_F (TransportFixture, PositionsThatAreNoFiniteNumberAreIgnored)
{
    transport.setPlayheadFromAudio (33.0, nullptr);
    TreeWriteCounter counter (transport.state);
    TransportRecorder recorder (transport);

    // Each value is sent three times because NaN never compares equal to a stored time: a check
    // for unchanged positions alone would let it through each time.
    for (const auto bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity() })
        for (int i = 0; i < 3; ++i)
            transport.setPlayheadFromAudio (bad, nullptr);

    EXPECT_EQ (counter.writes, 0);
    EXPECT_EQ (recorder.joined(), "");
    EXPECT_EQ (transport.playheadTime.get(), 33.0);

    transport.setPlayheadFromAudio (34.0, nullptr);
    EXPECT_EQ (transport.playheadTime.get(), 34.0) << "the next real position is taken";
}

TEST_F (TransportFixture, LoopRegionsAreKeptInsideTheBeatGridsSong)
{
    struct Case
    {
        double songLength;
        FloatRange requested, expected;
    };
    // The end is cut to the song and a negative start moves to 0, so -3 to 120 becomes 0 to 100. A
    // start past the end is not moved: 110 to 120 becomes the empty range at 110, which keeps
    // where the loop was asked for.
    const Case cases[] = {
        { 100.0, { 5.0f, 9.0f }, { 5.0f, 9.0f } },
        { 100.0, { -3.0f, 120.0f }, { 0.0f, 100.0f } },
        { 100.0, { 110.0f, 120.0f }, { 110.0f, 110.0f } }, // starts past the end: collapses at its start
        { 0.0, { 5.0f, 9.0f }, { 5.0f, 5.0f } },           // no song: collapses at its start
    };
    for (const auto& c : cases)
    {
        // Only the grid's length changes from case to case; the audio length stays at 100.
        beats.setAudioLength (c.songLength);
        transport.setLoopRegion (c.requested, nullptr);
        transport.setLoopInnerRegion (c.requested, nullptr);
        EXPECT_EQ (transport.loopRegion.get(), c.expected) << c.songLength;
        EXPECT_EQ (transport.loopInnerRegion.get(), c.expected) << c.songLength;
        // The requested regions hold the range after it was cut, not the one passed in.
        EXPECT_EQ (transport.requestedLoopRegion, c.expected);
        EXPECT_EQ (transport.requestedInnerRegion, c.expected);
    }

    // Without a grid the loop is treated like one in a song of length 0: 2 to 4 collapses to 2,
    // although the audio length still says 100.
    transport.beatsModel = nullptr;
    transport.setLoopRegion ({ 2.0f, 4.0f }, nullptr);
    EXPECT_EQ (transport.loopRegion.get(), FloatRange (2.0f, 2.0f));
}

TEST_F (TransportFixture, AnEmptyLoopStopsPlayback)
{
    // Switching looping on over an empty inner loop while playing.
    transport.setLoopInnerRegion ({ 5.0f, 5.0f }, nullptr);
    // This is accepted although both loops are empty, because looping is still off. It is the next
    // call that stops playback.
    transport.setPlayState ((int) PlayState::playing);
    transport.setLooping (true, nullptr);
    EXPECT_EQ (transport.playState.get(), PlayState::stopped);

    // Emptying the inner loop while it plays.
    loopWhilePlaying ({ 10.0f, 20.0f });
    // The outer region still runs from 10 to 20 s, so an empty inner loop is enough to stop.
    transport.setLoopInnerRegion ({ 12.0f, 12.0f }, nullptr);
    EXPECT_EQ (transport.playState.get(), PlayState::stopped);

    // Neither happens while not looping.
    transport.setLooping (false, nullptr);
    // With looping off the play request goes through over the inner loop left empty at 12 s, and
    // setting that region again does not stop it.
    transport.setPlayState ((int) PlayState::playing);
    transport.setLoopInnerRegion ({ 12.0f, 12.0f }, nullptr);
    transport.setLooping (false, nullptr);
    EXPECT_EQ (transport.playState.get(), PlayState::playing);
}

TEST_F (TransportFixture, PlayIsRefusedWhileLoopingOverAnEmptyLoop)
{
    // A loop command on a song without bars or note markers leaves looping on over an empty loop;
    // playing it would hold the player on one sample for ever.
    struct Case
    {
        const char* what;
        FloatRange outer, inner;
        bool looping;
        PlayState expected;
    };

    // Either region being empty is enough to refuse play while looping is on: an outer loop of 5
    // to 5 around an inner one of 5 to 9 stops it, and so does the reverse. With looping off the
    // same empty loops do not matter.
    const Case cases[] = {
        { "both loops empty", { 5.0f, 5.0f }, { 5.0f, 5.0f }, true, PlayState::stopped },
        { "both empty at the song start", { 0.0f, 0.0f }, { 0.0f, 0.0f }, true, PlayState::stopped },
        { "only the repeated loop empty", { 5.0f, 5.0f }, { 5.0f, 9.0f }, true, PlayState::stopped },
        { "only the chosen loop empty", { 4.0f, 9.0f }, { 5.0f, 5.0f }, true, PlayState::stopped },
        { "a loop with length", { 5.0f, 9.0f }, { 5.0f, 9.0f }, true, PlayState::playing },
        { "an empty loop not in use", { 5.0f, 5.0f }, { 5.0f, 5.0f }, false, PlayState::playing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Looping goes off first, so the regions of the case before cannot interfere while the new
        // ones are set.
        transport.setLooping (false, nullptr);
        transport.setPlayState ((int) PlayState::stopped);
        transport.setLoopInnerRegion (c.inner, nullptr);
        transport.setLoopRegion (c.outer, nullptr);
        transport.setLooping (c.looping, nullptr);

        TransportRecorder recorder (transport);
        transport.setPlayState ((int) PlayState::playing);
        EXPECT_EQ (transport.playState.get(), c.expected);
        EXPECT_EQ (transport.isLoopingOverEmptyLoop(), c.expected == PlayState::stopped);
        // A refused request leaves the state at stopped, where it already was, so listeners hear
        // nothing at all.
        if (c.expected == PlayState::stopped)
        {
            EXPECT_EQ (recorder.joined(), "");
        }
    }

    // A device that returns while such a loop was playing leaves the song paused, not without device.
    transport.setLooping (false, nullptr);
    // The transport plays when the device goes, so its return would normally resume playback. The
    // loop is emptied in between, and the resume has to respect that as a direct play request
    // does.
    transport.setPlayState ((int) PlayState::playing);
    transport.OnAudioDeviceChanged (nullptr);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [this] { return transport.playState.get() == PlayState::noDevice; }, 5000));
    transport.setLoopInnerRegion ({ 5.0f, 5.0f }, nullptr);
    transport.setLoopRegion ({ 5.0f, 5.0f }, nullptr);
    transport.setLooping (true, nullptr);
    transport.OnAudioDeviceChanged (&device);
    EXPECT_EQ (transport.playState.get(), PlayState::stopped);
}

TEST_F (TransportFixture, PlayIsRefusedOverALoopLeftAfterTheSongEnd)
{
    // The loops were set over the song's old audio; the audio that replaced it is shorter.
    struct Case
    {
        const char* what;
        FloatRange outer, inner;
        PlayState expected;
    };

    // With the audio cut to 50 s, a loop from 50 holds no audio, while one from 40 still has 10 s
    // and plays. The third case shows that both regions count: the outer one keeps 5 s, but the
    // inner one starts at 55.
    const Case cases[] = {
        { "both after the end", { 60.0f, 70.0f }, { 60.0f, 70.0f }, PlayState::stopped },
        { "starting at the end", { 50.0f, 70.0f }, { 50.0f, 70.0f }, PlayState::stopped },
        { "a lead-in inside, the chosen loop after", { 45.0f, 70.0f }, { 55.0f, 70.0f }, PlayState::stopped },
        { "reaching over the end", { 40.0f, 70.0f }, { 40.0f, 70.0f }, PlayState::playing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        transport.setLooping (false, nullptr);
        transport.setPlayState ((int) PlayState::stopped);
        // The case before left the song at 50 s. The full length has to be back before the loops
        // are set, or they would be cut at once.
        audioModelTree.setProperty (IDs::audioLength, 100.0, nullptr);
        beats.setAudioLength (100.0);
        transport.setLoopInnerRegion (c.inner, nullptr);
        transport.setLoopRegion (c.outer, nullptr);
        transport.setLooping (true, nullptr);

        // The regions are left as they were set, with no call to fit them, so the play request
        // itself must notice that the audio ends before them.
        audioModelTree.setProperty (IDs::audioLength, 50.0, nullptr);
        beats.setAudioLength (50.0);
        transport.setPlayState ((int) PlayState::playing);
        EXPECT_EQ (transport.playState.get(), c.expected);
    }
}

TEST_F (TransportFixture, ALoopWithoutAudioSetOrSwitchedOnWhilePlayingPausesPlayback)
{
    // Loop 10 to 20 s plays; then the loop changes while it plays.
    loopWhilePlaying ({ 10.0f, 20.0f });
    // The inner loop still runs from 10 to 20 s; emptying the outer one alone stops playback.
    transport.setLoopRegion ({ 15.0f, 15.0f }, nullptr);
    EXPECT_EQ (transport.playState.get(), PlayState::stopped) << "the repeated loop emptied";

    loopWhilePlaying ({ 10.0f, 20.0f });
    // In the 100 s song this request collapses to the empty range at 120 s, so it stops playback
    // just as an empty region passed in directly does.
    transport.setLoopInnerRegion ({ 120.0f, 130.0f }, nullptr);
    EXPECT_TRUE (transport.loopInnerRegion.get().isEmpty());
    EXPECT_EQ (transport.playState.get(), PlayState::stopped) << "a loop asked for after the song end is empty";

    loopWhilePlaying ({ 10.0f, 20.0f });
    // Between these two calls the inner loop is at 30 to 40 s and the outer one still at 10 to 20
    // s. Both have length, so playback goes on through the step between them.
    transport.setLoopInnerRegion ({ 30.0f, 40.0f }, nullptr);
    transport.setLoopRegion ({ 30.0f, 40.0f }, nullptr);
    EXPECT_EQ (transport.playState.get(), PlayState::playing) << "a loop with audio plays on";

    // Looping switched on while playing over a loop kept from longer audio.
    transport.setLooping (false, nullptr);
    transport.setLoopInnerRegion ({ 60.0f, 70.0f }, nullptr);
    transport.setLoopRegion ({ 60.0f, 70.0f }, nullptr);
    audioModelTree.setProperty (IDs::audioLength, 50.0, nullptr);
    beats.setAudioLength (50.0);
    // Playing is accepted over loops that now lie after the end, because looping is off. The
    // assertion makes sure that the stop comes from switching looping on.
    transport.setPlayState ((int) PlayState::playing);
    ASSERT_EQ (transport.playState.get(), PlayState::playing);
    transport.setLooping (true, nullptr);
    EXPECT_EQ (transport.playState.get(), PlayState::stopped);
}

TEST_F (TransportFixture, EditsThroughTheUndoManagerAreAnnouncedOnUndoToo)
{
    juce::UndoManager undo;
    undo.beginNewTransaction ("Select");
    transport.setSelectedRange ({ 3.0f, 7.5f }, &undo);
    // Setting the same range again is no change and leaves nothing more to undo or redo, so the
    // redo at the end tells the selection once.
    transport.setSelectedRange ({ 3.0f, 7.5f }, &undo);
    undo.beginNewTransaction ("Loop");
    transport.setLoopRegion ({ 8.0f, 16.0f }, &undo);
    transport.setLooping (true, &undo);

    TransportRecorder recorder (transport);
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (undo.undo());
    // Each undo takes back one transaction, last write first: looping, then the loop, then in the
    // second undo the selection. The recorder was attached after the edits, so these calls come
    // from the undo alone.
    EXPECT_EQ (recorder.joined(), "looping 0, loop 0..0, selected 0..0");

    recorder.calls.clear();
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (recorder.joined(), "selected 3..7.5");
}

TEST_F (TransportFixture, LoopsBroughtBackByUndoKeepToAShorterSong)
{
    // Two loop edits over the 100 s audio; the audio is then replaced by shorter audio.
    juce::UndoManager undo;
    undo.beginNewTransaction ("Loop");
    transport.setLoopInnerRegion ({ 60.0f, 90.0f }, &undo);
    transport.setLoopRegion ({ 58.0f, 92.0f }, &undo);
    undo.beginNewTransaction ("Loop");
    transport.setLoopInnerRegion ({ 70.0f, 95.0f }, &undo);
    transport.setLoopRegion ({ 68.0f, 98.0f }, &undo);

    audioModelTree.setProperty (IDs::audioLength, 80.0, nullptr);
    beats.setAudioLength (80.0);
    // The edits in the undo history still hold the old ranges up to 98 s. Fitting cuts only the
    // current regions, here the inner loop from 70 to 95 down to 70 to 80.
    transport.fitLoopsToSongLength();
    ASSERT_EQ (transport.loopInnerRegion.get(), FloatRange (70.0f, 80.0f));

    TransportRecorder recorder (transport);
    ASSERT_TRUE (undo.undo());
    // Undo brings back 60 to 90, which is cut to 60 to 80 because the song now ends at 80. The
    // outer loop goes from 58 to 92 to 58 to 80 in the same way.
    EXPECT_EQ (transport.loopInnerRegion.get(), FloatRange (60.0f, 80.0f));
    EXPECT_EQ (transport.loopRegion.get(), FloatRange (58.0f, 80.0f));
    EXPECT_EQ (transport.requestedInnerRegion, FloatRange (60.0f, 80.0f));
    EXPECT_EQ (transport.requestedLoopRegion, FloatRange (58.0f, 80.0f));
    // The outer loop was set last, so undo brings it back first. The uncut ends 92 and 90 must not
    // be heard, as a listener would act on a loop past the end.
    EXPECT_EQ (recorder.joined(), "loop 58..80, inner 60..80") << "only the cut regions are announced";

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (transport.loopInnerRegion.get(), FloatRange (70.0f, 80.0f));
    EXPECT_EQ (transport.loopRegion.get(), FloatRange (68.0f, 80.0f));

    // A loop brought back after an end that moved before its start holds no audio, as when it is
    // set there, and a loop that plays over it pauses.
    audioModelTree.setProperty (IDs::audioLength, 50.0, nullptr);
    beats.setAudioLength (50.0);
    transport.fitLoopsToSongLength();
    // Set without the undo manager, so the history is untouched and the next undo still brings
    // back the loop that started at 60 s.
    transport.setLoopInnerRegion ({ 10.0f, 20.0f }, nullptr);
    transport.setLoopRegion ({ 10.0f, 20.0f }, nullptr);
    transport.setLooping (true, nullptr);
    transport.setPlayState ((int) PlayState::playing);
    ASSERT_TRUE (undo.undo());
    // The song now ends at 50 s, before both starts, so 60 to 90 collapses to 60 and 58 to 92 to
    // 58. Looping is on and playing, which turns the undo into a stop as well.
    EXPECT_EQ (transport.loopInnerRegion.get(), FloatRange (60.0f, 60.0f));
    EXPECT_EQ (transport.loopRegion.get(), FloatRange (58.0f, 58.0f));
    EXPECT_EQ (transport.playState.get(), PlayState::stopped);
}

TEST_F (TransportFixture, DirectAssignmentsOfTheLooperValuesAreAnnounced)
{
    TransportRecorder recorder (transport);
    // The fields are assigned directly, with no setter in between, so the calls must come from the
    // writes themselves. They are heard in the order of the assignments.
    transport.loopMode = LoopMode::moveByPercent;
    transport.looperNumRepeats = 4;
    transport.looperCurrentLoop = 2;
    transport.looperBeatsToMove = 16; // read when needed, never announced
    transport.looperPercentOfLoop = 50;

    EXPECT_EQ (recorder.joined(), "mode 4, repeats 4, current 2");
}

//==============================================================================
TEST_F (TransportFixture, RestoreTakesTheSongsStateAndAnnouncesEveryValueOnce)
{
    juce::UndoManager songUndo;
    // The scrub and the seek to 70 s give the restore something to end and to replace. They also
    // store the playhead properties early, which fixes their place in the order expected below.
    transport.setScrubbing (true);
    transport.setPlayheadTime (70.0, nullptr, false);

    juce::ValueTree song (IDs::Transport);
    song.setProperty (IDs::playheadTime, 12.3, nullptr);
    song.setProperty (IDs::playheadJumpedToTime, 99.0, nullptr); // never read back
    song.setProperty (IDs::playState, 0, nullptr);
    // Only the inner loop is in the song, and no outer one. The restore uses it for both regions,
    // so loopRegion becomes 4 to 8 as well.
    song.setProperty (IDs::loopInnerRegion, "4.000000|8.000000", nullptr);
    song.setProperty (IDs::LooperNumRepeats, 3, nullptr);

    TransportRecorder recorder (transport);
    transport.restoreFromSong (song, &songUndo);

    EXPECT_EQ (transport.undoManager, &songUndo);
    EXPECT_FALSE (transport.scrubbing);
    EXPECT_EQ (transport.playheadTime.get(), 12.3);
    // The jump target passes through single precision and the playhead does not. 12.3 has no exact
    // float, so the two differ slightly and the expected value needs the same cast.
    EXPECT_EQ (transport.playheadJumpedToTime.get(), (double) 12.3f);
    EXPECT_EQ (transport.loopRegion.get(), FloatRange (4.0f, 8.0f));
    EXPECT_EQ (transport.loopInnerRegion.get(), FloatRange (4.0f, 8.0f));
    EXPECT_EQ (transport.requestedLoopRegion, FloatRange (4.0f, 8.0f));
    EXPECT_EQ (transport.requestedInnerRegion, FloatRange (4.0f, 8.0f));
    EXPECT_EQ (transport.looperNumRepeats.get(), 3);
    EXPECT_EQ (transport.looperCurrentLoop.get(), 1);
    EXPECT_EQ (transport.playState.get(), PlayState::noAudio);

    // Scrubbing ends, then the restore is announced, then every value once in the order its
    // property was first stored: the fixture's play state and seek first, the restore's after.
    const juce::StringArray expected {
        "scrubbing 0",   "restored Transport", "state 0",  "playhead 12.3", "jumped " + juce::String ((double) 12.3f),
        "lastStart 0",   "looping 0",          "mode 0",   "loop 4..8",     "inner 4..8",
        "selected 0..0", "repeats 3",          "current 1"
    };
    EXPECT_EQ (recorder.calls, expected) << recorder.joined();
    // Eleven of the 13 stored values are announced above. The other two, looperBeatsToMove and
    // looperPercentOfLoop, are stored without a call.
    EXPECT_EQ (transport.state.getNumProperties(), 13);
}

TEST (TransportModel, RestoreFillsAMissingInnerLoopFromTheOuterOne)
{
    TransportModel model;
    juce::ValueTree song (IDs::Transport);
    song.setProperty (IDs::loopRegion, "2.000000|9.500000", nullptr);
    model.restoreFromSong (song, nullptr);

    // This model is given no beat grid, yet the range stays whole: a restore does not collapse it
    // as setLoopRegion does without a grid.
    EXPECT_EQ (model.loopRegion.get(), FloatRange (2.0f, 9.5f));
    EXPECT_EQ (model.loopInnerRegion.get(), FloatRange (2.0f, 9.5f));
}

// A song file is outside input: a playhead the model itself would never store ("nan", a time before
// the song, one beyond what a single-precision seek can carry) must not reach the player.
TEST (TransportModel, RestoredTimesThatAreNoUsableTimesStartAtZero)
{
    // 1e300 is finite as a double but far beyond the largest float, about 3.4e38, so it would turn
    // infinite on the way to a seek. "-5" is a normal number and fails only as a time.
    for (const juce::String stored : { "nan", "inf", "-inf", "-5", "1e300" })
    {
        TransportModel model;
        juce::ValueTree song (IDs::Transport);
        song.setProperty (IDs::playheadTime, stored, nullptr);
        song.setProperty (IDs::lastPlayheadStartTime, stored, nullptr);
        // Both ends of the selection are bad here, while the loop below has a good start at 1 and
        // a bad end.
        song.setProperty (IDs::selectedRange, stored + "|" + stored, nullptr);
        song.setProperty (IDs::loopRegion, "1|" + stored, nullptr);

        TransportRecorder recorder (model);
        model.restoreFromSong (song, nullptr);

        EXPECT_EQ (model.playheadTime.get(), 0.0) << stored;
        EXPECT_EQ (model.playheadJumpedToTime.get(), 0.0) << stored;
        EXPECT_EQ (model.lastPlayheadStartTime.get(), 0.0) << stored;
        EXPECT_TRUE (std::isfinite (model.selectedRange.get().getEnd())) << stored;
        EXPECT_TRUE (std::isfinite (model.loopRegion.get().getEnd())) << stored;
        // The jump is checked as well as the values, because it is the call that tells a listener
        // where to move.
        EXPECT_TRUE (recorder.calls.contains ("jumped 0")) << stored << ": " << recorder.joined();
    }

    TransportModel model;
    juce::ValueTree song (IDs::Transport);
    song.setProperty (IDs::playheadTime, 12.5, nullptr);
    model.restoreFromSong (song, nullptr);
    EXPECT_EQ (model.playheadTime.get(), 12.5) << "a usable time is taken as it is";
}
//==============================================================================
TEST (TransportModel, RegistersWithTheAudioEngineAtTheFirstRestoreAndLeavesAtTheEnd)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioIODevice device;

    {
        // The model lives in a block of its own, so that it is gone while the context still exists
        // and the engine's list of listeners can be looked at afterwards.
        TransportModel model;
        model.restoreFromSong (juce::ValueTree (IDs::Transport), nullptr);
        EXPECT_FALSE (model.registeredWithAudioEngine); // no engine yet

        context.hasAudioEngine = true;
        context.audioDevice = &device;
        context.songPlayerPrepared = true;
        // The first of these two restores finds the engine and registers; the second must not add
        // the model again, or each report would arrive twice. One entry in the list shows it.
        model.restoreFromSong (juce::ValueTree (IDs::Transport), nullptr);
        model.restoreFromSong (juce::ValueTree (IDs::Transport), nullptr);

        EXPECT_TRUE (model.registeredWithAudioEngine);
        // The device is known without any report having been sent, so registering also picks up
        // the current one.
        EXPECT_TRUE (model.audioDeviceAvailable);
        EXPECT_EQ (context.audioEngineListeners.size(), 1u);

        model.setPlayState ((int) PlayState::playing);
        EXPECT_EQ (model.playState.get(), PlayState::playing);

        // The engine's own reports now reach the model.
        context.reportAudioDevice (nullptr);
        // The flag falls at once, while the play state follows only when messages are pumped. When
        // the device returns, the state is back within the call itself.
        EXPECT_FALSE (model.audioDeviceAvailable);
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
            [&model] { return model.playState.get() == PlayState::noDevice; }, 5000));
        context.reportAudioDevice (&device);
        EXPECT_EQ (model.playState.get(), PlayState::playing);
    }

    EXPECT_TRUE (context.audioEngineListeners.empty());
}

TEST_F (TransportFixture, ALostDeviceStopsLaterAndItsReturnResumesWhatWasPlaying)
{
    struct Case
    {
        PlayState before;
        bool playerPrepared;
        PlayState afterReturn;
    };
    // What was playing resumes and what was stopped stays stopped. If the player is no longer
    // prepared when the device returns, the result is noAudio, even though the song was playing
    // before.
    const Case cases[] = {
        { PlayState::playing, true, PlayState::playing },
        { PlayState::stopped, true, PlayState::stopped },
        { PlayState::playing, false, PlayState::noAudio },
    };
    for (const auto& c : cases)
    {
        context.songPlayerPrepared = true;
        transport.OnAudioDeviceChanged (&device);
        transport.setPlayState ((int) c.before);

        transport.OnAudioDeviceChanged (nullptr);
        EXPECT_EQ (transport.playState.get(), c.before) << "the switch waits for the message loop";
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
            [this] { return transport.playState.get() == PlayState::noDevice; }, 5000));

        // A play request while the device is away must not count as playing later: in the second
        // case the song was stopped before the loss and has to be stopped after the return too.
        transport.setPlayState ((int) PlayState::playing);
        EXPECT_EQ (transport.playState.get(), PlayState::noDevice);

        context.songPlayerPrepared = c.playerPrepared;
        transport.OnAudioDeviceChanged (&device);
        EXPECT_EQ (transport.playState.get(), c.afterReturn) << (int) c.before;
        // The memory of having played is used up by the return, so it cannot start playback after
        // a later loss.
        EXPECT_FALSE (transport.wasPlayingWhenDeviceLost);
    }
}

TEST_F (TransportFixture, ADeviceThatReturnsBeforeTheDeferredStopKeepsPlaying)
{
    transport.setPlayState ((int) PlayState::playing);

    // The loss only schedules the stop. The device is back before any message runs, and the
    // pumping then gives the scheduled stop its chance, which it must not take.
    transport.OnAudioDeviceChanged (nullptr);
    transport.OnAudioDeviceChanged (&device);
    lyrevale::test::pumpMessages (50);

    EXPECT_EQ (transport.playState.get(), PlayState::playing);
}

TEST (TransportModel, ADeferredStopOutlivingTheModelDoesNothing)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::FakeAudioIODevice device;
    {
        TransportModel model;
        model.OnAudioDeviceChanged (&device);
        // The model is destroyed with its stop still waiting in the message queue. Pumping
        // afterwards runs it, and the test passes if that does not touch the dead model.
        model.OnAudioDeviceChanged (nullptr);
    }
    lyrevale::test::pumpMessages (50);
    SUCCEED();
}

//==============================================================================
TEST (TransportModel, PlayFromLastStartIsASettingThatSurvivesARestart)
{
    lyrevale::test::TestAppContext context;
    TransportModel model;

    // With nothing stored yet, loading gives false.
    model.loadSpacebarPlaysFromLast();
    EXPECT_FALSE (model.spacebarPlaysFromLast);

    model.setSpacebarPlaysFromLast (true);
    EXPECT_TRUE (model.spacebarPlaysFromLast);
    // Reopening the settings and loading into a new model shows that the value was really written,
    // not just kept in memory.
    context.reopenSettings();

    TransportModel afterRestart;
    afterRestart.loadSpacebarPlaysFromLast();
    EXPECT_TRUE (afterRestart.spacebarPlaysFromLast);
    EXPECT_EQ ((int) context.settings->appSettings[IDs::SpacebarPlaysFromLast], 1);

    afterRestart.setSpacebarPlaysFromLast (false);
    // The first model still holds true in its own flag. Loading replaces it with the false that
    // the other model stored, so the settings decide and not the flag.
    model.loadSpacebarPlaysFromLast();
    EXPECT_FALSE (model.spacebarPlaysFromLast);
}
