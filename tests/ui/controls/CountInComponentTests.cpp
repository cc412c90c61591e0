/*
 * Checks the count-in overlay at two levels. The fixture tests take over its tick source and call
 * step() by hand, so they can follow its states (starting, counting, lastClickHeard, finishing,
 * finished) click by click without any clock. The last test leaves the tick source alone, renders
 * real blocks through the player and measures in the output samples where the clicks fall. There
 * the number of samples written is the clock, and the overlay's timers are imitated by calling
 * step() when that clock reaches their due time.
 */
#include "audio/DspProcessor.h"
#include "audio/MetronomeAudioSource.h"
#include "audio/MetronomeController.h"
#include "document/Identifiers.h"
#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/FakeAudioIODevice.h"
#include "support/SongPlayerRig.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/controls/CountInComponent.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** The application's models and an overlay whose clicks the test delivers. */
struct CountIn : ::testing::Test
{
    // The parent's size puts its centre at (400, 200), the point the tests pass to StartCountIn.
    CountIn()
    {
        parent.setSize (800, 400);
        models.transport.OnAudioDeviceChanged (&device);
    }

    // Members are destroyed in reverse order, so the device must stay declared before the models:
    // the transport is given its address. The context likewise comes before the models, which are
    // built on it.
    lyrevale::test::FakeAudioIODevice device;
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    juce::Component parent;
    // What the overlay last handed to its tick source. Calling it delivers a click, and it is
    // empty once the overlay has stopped listening.
    std::function<void (int)> tickCallback;
};
} // namespace

// Each case runs a whole count-in, one click at a time, and checks the number and the outline
// after every click. The models are shared by the cases, so each one has to leave them as the next
// expects them.
TEST_F (CountIn, ShowsTheBeatNumbersOfEachClick)
{
    struct Case
    {
        const char* what;
        int bars, beatsPerBar, beatInBar, subdivision;
        std::vector<int> shownBeats;        // after each click
        std::vector<bool> partialBarOutline; // after each click
    };
    const Case cases[] {
        { "two bars of 4/4 from beat 1", 2, 4, 1, 1, { 1, 2, 3, 4, 1, 2, 3, 4 },
          { false, false, false, false, false, false, false, false } },
        { "one bar of 4/4 starting on beat 3", 1, 4, 3, 1, { 1, 2, 3, 4, 1, 2 },
          { false, false, false, false, true, true } },
        { "eighths advance the number every second click", 1, 3, 1, 2, { 1, 1, 2, 2, 3, 3 },
          { false, false, false, false, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CountInComponent countIn (models.metronome, models.transport);
        // This tick source only stores the callback, so no click arrives until the test calls it.
        // The second argument is ignored.
        countIn.setTickSource ([this] (std::function<void (int)> callback, int)
                               { tickCallback = std::move (callback); });

        // A start inside a bar adds the beats before it to the full bars. For one bar of 4/4 and
        // beat 3 that is 1 * (3 + 1 * 4 - 1) = 6 clicks: a full bar 1 2 3 4, then 1 2 in the
        // partial bar, leading to beat 3.
        const int total = c.subdivision * (c.beatInBar + c.bars * c.beatsPerBar - 1);
        ASSERT_EQ (total, (int) c.shownBeats.size());
        countIn.StartCountIn (parent, { 400.0f, 200.0f }, c.bars, c.beatsPerBar, 0.5f, 120.0f, 0.0f, c.subdivision,
                              0.5f / (float) c.subdivision, total);
        EXPECT_EQ (countIn.getState(), CountInComponent::starting);
        EXPECT_EQ (countIn.getBounds(), parent.getLocalBounds()) << "it covers its parent";
        // The box is 200 by 120 around the given point: 400 - 100 = 300 and 200 - 60 = 140.
        EXPECT_EQ (countIn.getCountInBox(), juce::Rectangle<float> (300.0f, 140.0f, 200.0f, 120.0f));
        EXPECT_TRUE (models.metronome.countInRunning);

        // The first step switches the metronome on and begins the counting; from here only clicks
        // move the overlay on, until the last one.
        countIn.step();
        EXPECT_EQ (countIn.getState(), CountInComponent::counting);
        EXPECT_TRUE (models.metronome.metronomeEnabled.get()) << "the metronome clicks the count-in";

        for (int i = 0; i < total; ++i)
        {
            // Checked before every call, because calling an empty std::function throws.
            ASSERT_NE (tickCallback, nullptr) << "click " << i;
            tickCallback (i);
            EXPECT_EQ (countIn.getShownBeat(), c.shownBeats[(size_t) i]) << "click " << i;
            EXPECT_EQ (countIn.isInPartialBar(), c.partialBarOutline[(size_t) i]) << "click " << i;
        }

        EXPECT_EQ (countIn.getState(), CountInComponent::lastClickHeard);
        EXPECT_EQ (tickCallback, nullptr) << "the overlay stops listening after the last click";

        // Ending takes two steps: the first switches the metronome off, the second takes the
        // overlay out of its parent and clears countInRunning.
        countIn.step();
        EXPECT_EQ (countIn.getState(), CountInComponent::finishing);
        EXPECT_FALSE (models.metronome.metronomeEnabled.get());
        countIn.step();
        EXPECT_EQ (countIn.getState(), CountInComponent::finished);
        EXPECT_EQ (countIn.getParentComponent(), nullptr);
        EXPECT_FALSE (models.metronome.countInRunning);
        // A finished count-in leaves the transport playing, so it is stopped before the next case
        // uses it.
        models.transport.setPlayState ((int) PlayState::stopped);
    }
}

// Space after the first of four clicks goes straight to finishing, without lastClickHeard, and one
// more step completes it. Both earlier metronome states are tried because the count-in switches
// the metronome itself, so a fixed final state would pass only one of them.
TEST_F (CountIn, SpaceEndsTheCountInStartsPlaybackAndRestoresTheMetronome)
{
    for (const bool metronomeWasOn : { false, true })
    {
        SCOPED_TRACE (metronomeWasOn ? "metronome on before" : "metronome off before");
        // The previous pass ended with playback running.
        models.transport.setPlayState ((int) PlayState::stopped);
        // Set before the overlay exists, so this is the state it has to put back at the end.
        models.metronome.setEnabled (metronomeWasOn);

        CountInComponent countIn (models.metronome, models.transport);
        countIn.setTickSource ([this] (std::function<void (int)> callback, int)
                               { tickCallback = std::move (callback); });
        countIn.StartCountIn (parent, { 400.0f, 200.0f }, 1, 4, 0.5f, 120.0f, 0.0f, 1, 0.5f, 4);
        countIn.step();
        tickCallback (0);

        EXPECT_TRUE (countIn.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
        EXPECT_EQ (tickCallback, nullptr);
        EXPECT_EQ (countIn.getState(), CountInComponent::finishing);
        countIn.step();

        EXPECT_EQ (countIn.getState(), CountInComponent::finished);
        EXPECT_EQ (models.transport.playState.get(), PlayState::playing);
        EXPECT_EQ (models.metronome.metronomeEnabled.get(), metronomeWasOn);
        EXPECT_TRUE (countIn.keyPressed (juce::KeyPress ('a'))) << "every key is consumed";
    }
}

TEST_F (CountIn, OptionsPopupSetsTheNumberOfBars)
{
    models.metronome.setCountInNumBars (3);
    CountInOptionsPopup popup (models.metronome);
    int width = 0, height = 0;
    popup.getIdealSize (width, height);
    EXPECT_EQ (std::pair (width, height), std::pair (225, 60));

    // The box ends flush with the right edge (160 + 65 = 225) and is centred vertically: (60 - 24)
    // / 2 = 18.
    popup.setSize (225, 60);
    EXPECT_EQ (popup.getNumBarsBox().getBounds(), juce::Rectangle<int> (160, 18, 65, 24));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (popup.getNumBarsBox().getValue(), 3.0);

    // The synchronous notification lets the model and the settings be read on the next lines. The
    // 12 is limited to 8 on the way, and the limited value is what gets stored.
    popup.getNumBarsBox().setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (models.metronome.countInNumBars, 8) << "1 to 8 bars";
    EXPECT_EQ ((int) context.settings->appSettings[IDs::CountInNumBars], 8);
}

namespace
{
/** The audio thread, which may render a block between any two steps of the message thread: here
    right after each switch of the metronome has reached the click source.
*/
struct BlockAfterEverySwitch : MetronomeDataModel::Listener
{
    void metronomeStateChanged (bool, bool) override
    {
        if (renderBlock != nullptr)
            renderBlock();
    }

    // Empty while the test sets things up, so switches made then render nothing.
    std::function<void()> renderBlock;
};

/** Where the clicks of a render through the player begin: on its way to the device the output is
    filtered, which rings a little before each click, so a click is a rise above 0.1 after at least
    1000 samples below it.
*/
std::vector<int> findOnsets (const juce::AudioBuffer<float>& output)
{
    std::vector<int> onsets;
    const auto* samples = output.getReadPointer (0);
    // Starts at the full 1000 so that a click at the very beginning counts too.
    int quiet = 1000;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        const auto loud = std::abs (samples[i]) > 0.1f;
        if (loud && quiet >= 1000)
            onsets.push_back (i);
        // Counts the samples since the last loud one. Within one click the wave keeps crossing
        // 0.1, say at samples 500 and 503; at 503 only 2 quiet samples have passed, so no second
        // onset is recorded.
        quiet = loud ? 0 : quiet + 1;
    }
    return onsets;
}
} // namespace

// Plays a count-in into the song and compares every click in the output with its calculated place,
// to within one sample. Blocks are also rendered in the middle of the overlay's steps, whenever it
// switches the metronome, so a click that slips out between two switches shows up as an extra
// onset.
TEST (CountInClicks, FallOnTheCountInsBeatsThenOnTheSongsWithNothingBetween)
{
    struct Case
    {
        const char* what;
        bool switchedOn, clicksWithPlayback;
        int subdivision;
        double timersLate; // seconds every timer of the overlay fires late
    };
    const Case cases[] = {
        { "the count-in alone", false, false, 1, 0.0 },
        { "a metronome switched on", true, false, 1, 0.0 },
        { "a metronome that clicks with playback", false, true, 1, 0.0 },
        { "eighths, with playback", false, true, 2, 0.0 },
        { "a busy message thread: every timer 0.3 s late", false, true, 2, 0.3 },
    };

    constexpr double rate = 44100.0;
    constexpr double beatPeriod = 0.5; // 120 BPM in bars of four from 1 s
    constexpr double startBeat = 3.0;  // beat 1 of the third bar
    constexpr double lead = 0.005;     // the playhead waits this much before the beat
    constexpr int beatsPerBar = 4;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        lyrevale::test::SongPlayerRig rig;
        // The song is silent, so whatever rises above the threshold is a click.
        juce::AudioBuffer<float> silence (2, (int) (12 * rate));
        silence.clear();
        rig.loadSong (std::move (silence));

        // Registered before the controller, so that it hears each switch after the controller has passed it on.
        BlockAfterEverySwitch audioThread;
        rig.metronome.addListener (&audioThread);
        MetronomeAudioSource source;
        auto& processor = rig.player->getDspProcessor();
        processor.setMetronomeSource (&source);

        {
            // The controller works on the source, and this inner block ends its life before the
            // source is detached from the processor.
            MetronomeController controller (source);
            const auto grid = lyrevale::test::makeRegularGrid (1.0, beatPeriod, beatsPerBar, 20, 0);
            auto timings = std::make_shared<BeatTimings> (*makeBeatTimingsFromGrid (grid));
            timings->exactGrid = grid;
            rig.beats.setBeatTimings (timings, false, nullptr, true);
            rig.metronome.setSubdivision (c.subdivision);
            for (int which = 0; which < 3; ++which)
                source.setClickSound (which, 13); // starts at its loudest, so each click is found where it begins
            rig.metronome.setAutoOnPlay (c.clicksWithPlayback);

            juce::AudioBuffer<float> output (2, (int) (8 * rate));
            output.clear();
            int written = 0;
            int playStart = -1;
            double positionAtPlayStart = 0.0;

            const auto renderBlock = [&]
            {
                // Read before rendering, which moves the position on.
                const auto positionBefore = processor.getReadPosition();
                const auto& block = rig.renderBlock();
                const auto n = juce::jmin (block.getNumSamples(), output.getNumSamples() - written);
                for (int channel = 0; channel < 2; ++channel)
                    output.copyFrom (channel, written, block, channel, 0, n);
                if (playStart < 0 && processor.getPlayState() == 1)
                {
                    // Together these two tie an output sample to a song position: the first sample
                    // of the first playing block and the position that block started from. Hence
                    // written is advanced only afterwards.
                    playStart = written;
                    positionAtPlayStart = positionBefore;
                }
                written += n;
                rig.serviceBridge();
                source.deliverBeatReports();
            };
            rig.metronome.setEnabled (c.switchedOn);

            // What the play command does: the playhead waits before the beat, the overlay starts
            // and the metronome is switched off for the count-in's own clicks.
            rig.transport.setPlayheadTime (startBeat - lead, nullptr, false);
            const auto tickPeriod = beatPeriod / c.subdivision;
            const auto numTicks = c.subdivision * beatsPerBar;

            juce::Component parent;
            parent.setSize (800, 400);
            CountInComponent countIn (rig.metronome, rig.transport);
            countIn.StartCountIn (parent, { 400.0f, 200.0f }, 1, beatsPerBar, (float) beatPeriod, 120.0f, 0.0f,
                                  c.subdivision, (float) tickPeriod, numTicks);
            rig.metronome.setEnabled (false);
            // Attached only now, so the switch-off above renders no block; from here on every
            // switch renders one inside the call that made it.
            audioThread.renderBlock = renderBlock;

            // The overlay's timers, run when they are due on the rendered time.
            const auto now = [&] { return written / rate; };
            auto due = now() + 0.1 + c.timersLate;
            int countInStart = -1;
            // Stopping at half the output leaves room for the song's clicks, and an overlay that
            // never finishes fails the check below instead of looping forever.
            while (countIn.getState() != CountInComponent::finished && written < output.getNumSamples() / 2)
            {
                renderBlock();
                const auto state = countIn.getState();
                // No timer runs while counting: the state changes only through what happens inside
                // renderBlock.
                if (state == CountInComponent::counting)
                    continue;
                // The largest double means that no timer is pending, so this one is armed once, by
                // the last click.
                if (state == CountInComponent::lastClickHeard && due == std::numeric_limits<double>::max())
                    due = now() + 0.04 + c.timersLate;
                if (now() < due)
                    continue;

                if (state == CountInComponent::starting)
                    countInStart = written; // the first click starts the next block
                // The step that starts the count-in switches the metronome and so renders a block,
                // which is why countInStart is taken before it.
                countIn.step();
                // The state here is the one before the step. For quarter clicks the two waits are
                // 0.04 + 0.455 = 0.495 s, 5 ms short of the next beat, which matches the
                // playhead's lead.
                due = state == CountInComponent::lastClickHeard
                          ? now() + juce::jmax (0.001, tickPeriod - 0.045) + c.timersLate
                          : std::numeric_limits<double>::max();
            }
            ASSERT_EQ (countIn.getState(), CountInComponent::finished);
            ASSERT_EQ (rig.transport.playState.get(), PlayState::playing);
            while (written < output.getNumSamples())
                renderBlock();
            ASSERT_GE (playStart, 0);

            const auto clicks = findOnsets (output);
            // Guards the indexing below and the split at numTicks.
            ASSERT_GE (clicks.size(), (size_t) numTicks);

            // The count-in's clicks, evenly at its own tempo from its start ...
            const auto outputDelay = clicks[0] - countInStart;
            EXPECT_TRUE (juce::isPositiveAndBelow (outputDelay, 64)) << outputDelay;
            // Measured from the first click and not from the one before, so small errors cannot
            // add up unseen: quarter click 3 belongs 3 * 0.5 * 44100 = 66150 samples after click
            // 0.
            for (int i = 1; i < numTicks; ++i)
                EXPECT_NEAR (clicks[(size_t) i] - clicks[0], i * tickPeriod * rate, 1.0) << "count-in click " << i;

            // ... then, with the metronome on, every click of the song's grid from the start beat on.
            std::vector<double> expected;
            if (c.switchedOn || c.clicksWithPlayback)
                for (auto time = startBeat;; time += tickPeriod)
                {
                    // Converts song time to an output sample, with the same delay as the
                    // count-in's clicks. If playback starts at 2.995 s, the beat at 3.0 s comes
                    // 0.005 * 44100 = 220.5 samples into it, plus the delay.
                    const auto at = playStart + outputDelay + (time * rate - positionAtPlayStart);
                    if (at >= output.getNumSamples() - 1)
                        break;
                    expected.push_back (at);
                }

            const std::vector<int> afterCountIn (clicks.begin() + numTicks, clicks.end());
            // Equal counts rule out both missing and stray clicks. With the metronome off and not
            // tied to playback, expected is empty and any click after the count-in fails here.
            ASSERT_EQ (afterCountIn.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR (afterCountIn[i], expected[i], 1.0) << "song click " << i;
        }

        // The source and the listener are destroyed before the rig, which was declared first, so
        // the rig must let go of both here.
        processor.setMetronomeSource (nullptr);
        rig.metronome.removeListener (&audioThread);
    }
}
