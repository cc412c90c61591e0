/*
 * Drives the tempo trainer through loading, its setters, its stepping and its switch, and checks
 * what it writes into the DSP speed and the transport's loop counter. The fixture loads a bar
 * grid, registers every model in the store and then connects the trainer, which reads the song's
 * average tempo from the beats model. Each pass of the loop ends in a call to advanceOnLoop, which
 * either keeps the target tempo or moves it, and the speed becomes target divided by average. A
 * recorder turns the listener callbacks into text so that their order can be compared as well.
 */
#include "audio/DspDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/TestAppContext.h"

#include <gmock/gmock.h>

namespace
{
// Keeps the callbacks in the order they arrive. take() empties the list, so each expectation
// covers just the calls since the previous take(), and an empty string proves that nothing was
// announced.
struct TrainerRecorder : PhraseTrainerDataModel::Listener
{
    explicit TrainerRecorder (PhraseTrainerDataModel& m)
        : model (m)
    {
        model.addListener (this);
    }
    ~TrainerRecorder() override { model.removeListener (this); }

    void phraseTrainerEnabledChanged (bool on) override { calls.add ("enabled " + juce::String ((int) on)); }
    void phraseTrainerPropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        // The property's name is enough here: the tests compare which values were announced and in
        // what order, and read the values from the model itself.
        calls.add (property.toString());
    }
    void phraseTrainerStepChanged() override { calls.add ("step"); }
    void phraseTrainerRestored (PhraseTrainerDataModel&) override { calls.add ("restored"); }

    juce::String take()
    {
        auto text = calls.joinIntoString (", ");
        calls.clear();
        return text;
    }

    PhraseTrainerDataModel& model;
    juce::StringArray calls;
};

// The trainer over a song whose bars are 4/4 at the given average tempo, with the DSP, transport
// and beats models registered as the application registers them.
struct PhraseTrainerFixture : ::testing::Test
{
    PhraseTrainerFixture() { useSongTempo (90.0); }

    void useSongTempo (double bpm)
    {
        std::vector<double> bars;
        // A 4/4 bar lasts 4 * 60 / bpm = 240 / bpm seconds, so at 90 BPM the bars start at 0,
        // 2.667, 5.333 and so on. The last bar start doubles as the second argument of
        // loadBarList.
        for (int i = 0; i < 40; ++i)
            bars.push_back (i * 240.0 / bpm);

        grid.loadBarList (bars, bars.back(), { { 0.0, 4, 4, 0, false } });

        // All three models the trainer depends on go into the store before connectModels, which
        // throws when one of them cannot be found.
        context.store.add (dsp);
        context.store.add (transport);
        context.store.add (grid.beats);
        context.store.add (trainer);
        trainer.connectModels();
    }

    void setSettings (float start, float end, float increment, int repeats)
    {
        // Writes the values directly instead of through the tempo setters. setStartBpm holds the
        // start at or below the current end, so going through it would make the result depend on
        // the order of the calls and on the values left from before.
        trainer.startBpm = start;
        trainer.endBpm = end;
        trainer.incBpm = increment;
        trainer.numRepeats = (float) repeats;
    }

    // What one pass of the loop plays at: the target tempo and the step counter.
    juce::String pass() const
    {
        // For example "68@1" is a target of 68 BPM after one step up from the start.
        return juce::String (trainer.currentBpm) + "@" + juce::String (transport.looperCurrentLoop.get());
    }

    lyrevale::test::TestAppContext context;
    lyrevale::test::BeatGridModels grid;
    DspDataModel dsp;
    TransportModel transport;
    PhraseTrainerDataModel trainer;
};
} // namespace

TEST_F (PhraseTrainerFixture, ASongWithoutTrainerSettingsLoadsTheDefaultsAndAnnouncesEveryValue)
{
    ASSERT_FLOAT_EQ (grid.beats.avgBpm.get(), 90.0f);
    EXPECT_EQ (trainer.songAvgBpm, (double) grid.beats.avgBpm.get());
    TrainerRecorder recorder (trainer);

    // An invalid tree stands for a song that has no trainer section at all.
    trainer.loadState (juce::ValueTree());

    EXPECT_EQ (trainer.startBpm.get(), 1.0f);
    EXPECT_EQ (trainer.endBpm.get(), 1.0f);
    EXPECT_EQ (trainer.incBpm.get(), 5.0f);
    EXPECT_EQ (trainer.numRepeats.get(), 3.0f);
    EXPECT_EQ (trainer.preTempo.get(), 1.0f);
    EXPECT_FALSE (trainer.enabled.get());
    EXPECT_EQ (trainer.currentBpm, 0.0);
    EXPECT_EQ (trainer.repeatCount, 0);
    EXPECT_EQ (dsp.speed.get(), 1.0f) << "loading leaves the speed alone";
    // The restored callback comes before the values, and each value is announced even if loading
    // did not change it, so a listener can refresh itself completely from the callbacks.
    EXPECT_EQ (recorder.take(), "restored, PhraseTrainerEnabled, enabled 0, PhraseStartBpm, PhraseEndBpm, "
                                "PhraseIncBpm, PhraseNumRepeats, PhrasePreTempo");
}

TEST_F (PhraseTrainerFixture, LoadedValuesAreClampedAndTheTempoHeldToTwiceTheSongsAverage)
{
    struct Case
    {
        float start, end, increment, repeats, preTempo;
        float expectedStart, expectedEnd, expectedIncrement, expectedRepeats, expectedPreTempo;
    };

    // With an average of 90 the tempo limit is 180, so 250 and 500 both become 180. In the third
    // case the start of 90 lies above the end of 70 and is lowered to it, while 2.7 repeats are
    // cut to 2. The fourth shows the lower bounds: 1 for both tempos and 0 for the repeats. The
    // increment is held to 1 to 300 and the pre-tempo to 0.15 to 2.
    const Case cases[] = {
        { 60, 80, 8, 2, 0.5f, 60, 80, 8, 2, 0.5f },
        { 250, 500, 0.5f, 101, 3.0f, 180, 180, 1, 100, 2.0f },
        { 90, 70, 400, 2.7f, 0.1f, 70, 70, 300, 2, 0.15f },
        { 0.5f, -3, 5, -1, 1.0f, 1, 1, 5, 0, 1.0f },
    };

    // One trainer loads all cases in turn. Each case sets every property, so nothing from the case
    // before can show through.
    for (const auto& c : cases)
    {
        juce::ValueTree song (IDs::Trainers);
        song.setProperty (IDs::PhraseStartBpm, c.start, nullptr);
        song.setProperty (IDs::PhraseEndBpm, c.end, nullptr);
        song.setProperty (IDs::PhraseIncBpm, c.increment, nullptr);
        song.setProperty (IDs::PhraseNumRepeats, c.repeats, nullptr);
        song.setProperty (IDs::PhrasePreTempo, c.preTempo, nullptr);
        song.setProperty (IDs::PhraseTrainerEnabled, true, nullptr);
        trainer.loadState (song);

        EXPECT_FLOAT_EQ (trainer.startBpm.get(), c.expectedStart) << c.start;
        EXPECT_FLOAT_EQ (trainer.endBpm.get(), c.expectedEnd) << c.end;
        EXPECT_EQ (trainer.incBpm.get(), c.expectedIncrement) << c.increment;
        EXPECT_EQ (trainer.numRepeats.get(), c.expectedRepeats) << c.repeats;
        EXPECT_EQ (trainer.preTempo.get(), c.expectedPreTempo) << c.preTempo;
        EXPECT_TRUE (trainer.enabled.get());
    }
}

TEST_F (PhraseTrainerFixture, ASongValueThatIsNoNumberLoadsAsTheDefault)
{
    // "nan" and "inf" in a damaged song file read as numbers, which no clamp holds back.
    for (const auto* text : { "nan", "inf", "-inf" })
    {
        SCOPED_TRACE (text);
        // The properties are set as text, so the conversion to a number takes place while the
        // trainer loads them.
        juce::ValueTree song (IDs::Trainers);
        for (const auto& property : { IDs::PhraseStartBpm, IDs::PhraseEndBpm, IDs::PhraseIncBpm, IDs::PhrasePreTempo })
            song.setProperty (property, text, nullptr);

        trainer.loadState (song);
        EXPECT_EQ (trainer.startBpm.get(), 1.0f);
        EXPECT_EQ (trainer.endBpm.get(), 1.0f);
        EXPECT_EQ (trainer.incBpm.get(), 5.0f);
        EXPECT_EQ (trainer.preTempo.get(), 1.0f);
    }
}

TEST_F (PhraseTrainerFixture, TempoSettersKeepStartAtOrBelowEndWithinTwiceTheAverage)
{
    trainer.setStartAndEndBpm (150.0f, 200.0f);
    EXPECT_EQ (trainer.startBpm.get(), 150.0f);
    EXPECT_FLOAT_EQ (trainer.endBpm.get(), 180.0f);

    // When the pair arrives in the wrong order the start gives way: it is lowered to 150, and the
    // two are not swapped.
    trainer.setStartAndEndBpm (200.0f, 150.0f);
    EXPECT_EQ (trainer.startBpm.get(), 150.0f);
    EXPECT_EQ (trainer.endBpm.get(), 150.0f);

    // Opens a range of 100 to 120 so that the single setters below have a neighbour to run into on
    // either side.
    trainer.setStartAndEndBpm (100.0f, 120.0f);
    trainer.setStartBpm (0.5f);
    EXPECT_EQ (trainer.startBpm.get(), 1.0f);
    trainer.setStartBpm (130.0f);
    EXPECT_EQ (trainer.startBpm.get(), 120.0f) << "not above the end";

    // Moves the start back down to 100 first, so that the end of 80 is stopped by the start and
    // not by the lower bound of 1.
    trainer.setStartBpm (100.0f);
    trainer.setEndBpm (80.0f);
    EXPECT_EQ (trainer.endBpm.get(), 100.0f) << "not below the start";
    trainer.setEndBpm (500.0f);
    EXPECT_FLOAT_EQ (trainer.endBpm.get(), 180.0f);

    // Increment and repeats are stored as given; the pass counter follows the repeats.
    trainer.setIncBpm (-4.0f);
    EXPECT_EQ (trainer.incBpm.get(), -4.0f);
    // A counter above the new number of repeats shows that setNumRepeats overwrites it: 5 becomes
    // 3, then 0.
    trainer.repeatCount = 5;
    trainer.setNumRepeats (3);
    EXPECT_EQ (trainer.repeatCount, 3);
    trainer.setNumRepeats (0);
    EXPECT_EQ (trainer.repeatCount, 0);
    EXPECT_EQ (trainer.numRepeats.get(), 0.0f);
}

TEST_F (PhraseTrainerFixture, NumberOfStepsFromStartToEnd)
{
    struct Case
    {
        float start, end, increment;
        int steps;
    };

    // The end tempo counts as a step of its own when the increment does not land on it: 60 to 80
    // by 8 plays 60, 68, 76 and 80, which makes 4. A range of half a BPM, a tiny increment and a
    // negative one each give a single step. From 1 to 180 by 0.01 would be about 17900 steps and
    // is capped at 999.
    const Case cases[] = {
        { 60, 80, 10, 3 }, { 60, 80, 8, 4 },       { 100, 100.5f, 5, 1 }, { 60, 80, 0.001f, 1 },
        { 60, 80, -5, 1 }, { 1, 180, 0.01f, 999 }, { 60, 79.5f, 10, 3 },
    };

    for (const auto& c : cases)
    {
        setSettings (c.start, c.end, c.increment, 2);
        EXPECT_EQ (trainer.getNumSteps(), c.steps) << c.start << " to " << c.end << " by " << c.increment;
    }
}

TEST_F (PhraseTrainerFixture, TheTempoRisesEveryRepeatsPassesUntilTheEndTempoIsPlayedOut)
{
    setSettings (60, 80, 8, 2);
    trainer.setEnabled (true);
    trainer.restart(); // what the practice controller does when the trainer goes on

    // The loop plays twice at 60, 68 and 76, twice at 80 (76 + 8 is beyond the end), then it is done.
    juce::StringArray passes { pass() };

    // advanceOnLoop is called at the end of a pass, so the first pass is noted before the loop. It
    // returns true once the last pass at the end tempo is over, and that call adds no further
    // pass.
    while (!trainer.advanceOnLoop (0))
    {
        passes.add (pass());
        EXPECT_FLOAT_EQ (dsp.speed.get(), (float) (trainer.currentBpm / grid.beats.avgBpm.get()));
        // The full run has 8 passes. The limit ends the test if the trainer never reports that it
        // is done, which would otherwise loop forever.
        ASSERT_LT (passes.size(), 20);
    }

    EXPECT_EQ (passes.joinIntoString (" "), "60@0 60@0 68@1 68@1 76@2 76@2 80@3 80@3");
    EXPECT_TRUE (trainer.finished);
    // Agrees with the run above, whose step counter went from 0 to 3.
    EXPECT_EQ (trainer.getNumSteps(), 4);

    // Asking for one more step at the end changes nothing but the result.
    EXPECT_TRUE (trainer.advanceOnLoop (1));
    EXPECT_EQ (pass(), "80@3");

    trainer.restart();
    EXPECT_FALSE (trainer.finished);
    EXPECT_EQ (pass(), "60@0");
    EXPECT_EQ (trainer.repeatCount, 1);
    EXPECT_FLOAT_EQ (dsp.speed.get(), 60.0f / grid.beats.avgBpm.get());
}

TEST_F (PhraseTrainerFixture, WithoutRepeatsOnlyRequestedStepsMoveTheTempo)
{
    setSettings (60, 80, 8, 0);
    trainer.setEnabled (true);
    trainer.restart();

    // With 0 repeats a finished pass never moves the tempo, however many there are; a direction
    // other than 0 still does.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (trainer.advanceOnLoop (0));
    EXPECT_EQ (pass(), "60@0");

    trainer.advanceOnLoop (1);
    EXPECT_EQ (pass(), "68@1");
    trainer.advanceOnLoop (5); // any direction but 0 and -1 steps up
    EXPECT_EQ (pass(), "76@2");
    trainer.advanceOnLoop (-1);
    EXPECT_EQ (pass(), "68@1");
    trainer.advanceOnLoop (-1);
    EXPECT_EQ (pass(), "60@0");

    // Within 1 BPM of the start a step down keeps the start and the step counter.
    trainer.currentBpm = 60.5;
    // One increment down from 60.5 would be 52.5, below the start. The target is set to the start
    // instead, and the pass counter begins again at 1.
    trainer.advanceOnLoop (-1);
    EXPECT_EQ (pass(), "60@0");
    EXPECT_EQ (trainer.repeatCount, 1);
}

TEST_F (PhraseTrainerFixture, SwitchingOnRemembersTheSpeedAndSwitchingOffPutsItBack)
{
    setSettings (60, 80, 8, 2);
    dsp.setSpeed (0.8f, nullptr);
    // A leftover loop number, to show that switching on sets the counter back to 0.
    transport.looperCurrentLoop = 5;
    TrainerRecorder recorder (trainer);

    trainer.setEnabled (true);
    EXPECT_EQ (trainer.preTempo.get(), 0.8f);
    EXPECT_EQ (trainer.currentBpm, 60.0);
    EXPECT_EQ (trainer.repeatCount, 1);
    EXPECT_EQ (transport.looperCurrentLoop.get(), 0);
    EXPECT_EQ (dsp.speed.get(), 0.8f) << "switching on alone does not change the speed";
    EXPECT_EQ (recorder.take(), "PhrasePreTempo, PhraseTrainerEnabled, enabled 1");

    // Switching on twice is ignored. Handled again, it would store the speed of that moment as the
    // one to put back, which after a step is the trainer's own.
    trainer.setEnabled (true);
    EXPECT_EQ (recorder.take(), "");

    trainer.restart();
    EXPECT_FLOAT_EQ (dsp.speed.get(), 60.0f / 90.0f);

    // The speed returns to the remembered 0.8, not to 1 and not to the 60 / 90 = 0.667 that
    // restart had applied.
    trainer.setEnabled (false);
    EXPECT_EQ (dsp.speed.get(), 0.8f);
    EXPECT_EQ (recorder.take(), "PhraseTrainerEnabled, enabled 0");

    trainer.notifyStepChanged();
    EXPECT_EQ (recorder.take(), "step");
}

TEST_F (PhraseTrainerFixture, ASpeedWithinAHundredThousandthOfOneIsAppliedAsExactlyOne)
{
    const auto average = grid.beats.avgBpm.get();
    // Set directly, so that setEnabled neither stores a pre-tempo nor moves the target to the
    // start tempo.
    trainer.enabled = true;

    // The ratio is 0.000005 away from 1, inside the tolerance of 0.00001, and is rounded to
    // exactly 1. The next value is 0.0001 away and must survive as 0.9999.
    trainer.currentBpm = average * 0.999995;
    trainer.applyTempo();
    EXPECT_EQ (dsp.speed.get(), 1.0f);

    trainer.currentBpm = average * 0.9999;
    trainer.applyTempo();
    EXPECT_NE (dsp.speed.get(), 1.0f);
    EXPECT_FLOAT_EQ (dsp.speed.get(), 0.9999f);

    // Off, nothing is applied.
    trainer.enabled = false;
    // This target would give a speed of 0.5, so an unchanged 0.9999 shows that applyTempo did
    // nothing.
    trainer.currentBpm = average * 0.5;
    trainer.applyTempo();
    EXPECT_FLOAT_EQ (dsp.speed.get(), 0.9999f);
}

// A song without a tempo reports an average of 0: nothing divides by it, the speed stays, and the
// tempos are not squeezed to 0.
TEST (PhraseTrainerDataModel, ASongWithoutATempoNeitherDividesByZeroNorLimitsTheTempos)
{
    // Built by hand, since the fixture's constructor already loads a grid of 90 BPM.
    lyrevale::test::TestAppContext context;
    lyrevale::test::BeatGridModels grid;
    DspDataModel dsp;
    TransportModel transport;
    PhraseTrainerDataModel trainer;
    context.store.add (dsp);
    context.store.add (transport);
    context.store.add (grid.beats);
    trainer.connectModels();

    // A stored average of 0 (the grid itself never computes one) reaches the trainer as announced.
    grid.beats.avgBpm = 0.0f;
    ASSERT_EQ (trainer.songAvgBpm, 0.0);

    juce::ValueTree song (IDs::Trainers);
    song.setProperty (IDs::PhraseStartBpm, 70.0f, nullptr);
    song.setProperty (IDs::PhraseEndBpm, 100.0f, nullptr);
    trainer.loadState (song);
    // The usual limit of twice the average would be 0 here and would pull both tempos down, so it
    // must not apply.
    EXPECT_EQ (trainer.startBpm.get(), 70.0f);
    EXPECT_EQ (trainer.endBpm.get(), 100.0f);

    trainer.setStartAndEndBpm (80.0f, 120.0f);
    EXPECT_EQ (trainer.startBpm.get(), 80.0f);
    EXPECT_EQ (trainer.endBpm.get(), 120.0f);

    dsp.setSpeed (0.9f, nullptr);
    trainer.setEnabled (true);
    trainer.restart();
    // The step goes ahead without an average, but the speed stays at the 0.9 set before.
    trainer.advanceOnLoop (1);
    EXPECT_EQ (dsp.speed.get(), 0.9f);
    EXPECT_TRUE (std::isfinite (dsp.speed.get()));

    // Once the grid brings a tempo, the next step applies it.
    grid.loadBarList ({ 0.0, 2.0, 4.0, 6.0, 8.0 }, 8.0, { { 0.0, 4, 4, 0, false } });
    // The bars are 2 seconds apart with 4 beats each, so a beat lasts 0.5 seconds, which is 120
    // BPM. The trainer takes up the new average without being connected again.
    EXPECT_EQ (trainer.songAvgBpm, 120.0);
    trainer.advanceOnLoop (1);
    EXPECT_FLOAT_EQ (dsp.speed.get(), (float) (trainer.currentBpm / 120.0));
}

TEST (PhraseTrainerDataModel, MissingModelsRaiseTheStoresError)
{
    lyrevale::test::TestAppContext context;
    DspDataModel dsp;
    TransportModel transport;
    PhraseTrainerDataModel trainer;
    context.store.add (transport);
    context.store.add (dsp);

    // The matcher checks both the exception's type and its exact text, so another error thrown
    // while connecting does not pass.
    EXPECT_THAT ([&] { trainer.connectModels(); },
                 testing::ThrowsMessage<DataModelNotFound> (testing::StrEq (DataModelStore::notFoundMessage)))
        << "connected without the beats model";
}
