/*
 * Checks that DspDataModel keeps its cached values, the properties of its state tree and its
 * listeners in step, whether a change comes through a setter, a cached value or the tree itself.
 * Pitch is held twice, as a float ratio and as octaves, semitones and cents, and a write to one
 * side has to show up in the other. A recorder logs what listeners hear, so order, number and
 * value of the notifications can be compared. The tests share no model, so they can run in any
 * order.
 */
#include "audio/DspDataModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Records which DSP properties the listeners hear, in order.
struct DspRecorder : DspDataModel::Listener
{
    explicit DspRecorder (DspDataModel& m)
        : model (m)
    {
        // The second registration must not double the callbacks: the tests compare whole lists in
        // heard, where a doubled entry would show. The single removal in the destructor relies on
        // the same rule.
        model.addListener (this);
        model.addListener (this);
    }
    ~DspRecorder() override { model.removeListener (this); }

    void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        heard.add (property.toString());
        // Reads the tree during the callback, so this is the value a listener would see at that
        // moment, not the final one. Entry i belongs to entry i of heard.
        values.push_back ((float) tree[property]);
    }

    // Held by reference and used in the destructor, so the model has to be declared before its
    // recorder.
    DspDataModel& model;
    juce::StringArray heard;
    std::vector<float> values;
};

DspDataModel::Tuning tuningOf (const DspDataModel& model)
{
    return { model.tuningOctaves.get(), model.tuningSemitones.get(), model.tuningCents.get() };
}
} // namespace

TEST (DspDataModel, AFreshModelHoldsTheDefaults)
{
    DspDataModel model;

    EXPECT_EQ (model.state.getType(), IDs::DspData);
    EXPECT_EQ (model.speed.get(), 1.0f);
    EXPECT_EQ (model.pitchScale.get(), 1.0f);
    EXPECT_EQ (model.tuningOctaves.get(), 0);
    EXPECT_EQ (model.tuningSemitones.get(), 0);
    EXPECT_EQ (model.tuningCents.get(), 0);
    EXPECT_EQ (model.songVolume.get(), 1.0f);
    EXPECT_FALSE (model.songMuted.get());
    EXPECT_EQ (model.masterVolume.get(), 1.0f);
    EXPECT_EQ (model.isoPan.get(), 0.0f);
    EXPECT_EQ (model.centreFrequencyHz.get(), 0.0);
}

TEST (DspDataModel, APitchRatioBecomesOctavesSemitonesAndCents)
{
    struct Case
    {
        float ratio;
        // Only upward pitch fills octaves; downward pitch stays in semitones, so 0.25 gives 0
        // octaves and -24 semitones. Cents go to the nearest semitone: 0.97 rounds to -53 cents,
        // which is -100 + 47. The tie at 150 cents stays at 1 semitone and +50.
        int octaves, semitones, cents;
    };
    // To the nearest cent: 1.5 is 701.955 cents, 4.5 is 2603.91, 0.97 is -52.73.
    const Case cases[] = {
        { 2.0f, 1, 0, 0 },
        { 0.5f, 0, -12, 0 },
        { 1.5f, 0, 7, 2 },
        { 0.25f, 0, -24, 0 },
        { 1.0f, 0, 0, 0 },
        { 4.5f, 2, 2, 4 },
        { 0.97f, 0, -1, 47 },
        { std::pow (2.0f, 3.0f / 12.0f), 0, 3, 0 },
        { std::pow (2.0f, -3.0f / 12.0f), 0, -3, 0 },
        { std::pow (2.0f, 51.0f / 1200.0f), 0, 1, -49 },
        { std::pow (2.0f, 150.0f / 1200.0f), 0, 1, 50 },
        { std::pow (2.0f, -70.0f / 1200.0f), 0, -1, 30 },
        { std::pow (2.0f, 1250.0f / 1200.0f), 1, 0, 50 },
    };
    for (const auto& c : cases)
    {
        DspDataModel model;
        model.state.setProperty (IDs::pitch_scale, c.ratio, nullptr);

        EXPECT_EQ (model.tuningOctaves.get(), c.octaves) << c.ratio;
        EXPECT_EQ (model.tuningSemitones.get(), c.semitones) << c.ratio;
        EXPECT_EQ (model.tuningCents.get(), c.cents) << c.ratio;
        // Exact equality, because rounding to whole cents must not flow back into the ratio: 1.5
        // becomes 702 cents, which would read back as about 1.50004.
        EXPECT_EQ (model.pitchScale.get(), c.ratio) << "the ratio is kept as written";
    }
}

TEST (DspDataModel, WritingOneTuningNumberRecomputesTheRatioAndCarriesTheCents)
{
    DspDataModel model;
    DspRecorder recorder (model);

    model.tuningSemitones = 3;
    EXPECT_NEAR (model.pitchScale.get(), 1.189207f, 1.0e-6f);
    EXPECT_EQ (recorder.heard.joinIntoString (" "), "tuning_cents tuning_octaves pitch_scale tuning_semitones")
        << "the derived values are heard (the missing ones written), then the written value; adding a "
           "listener twice keeps one entry";

    model.tuningSemitones = 0;
    // With the semitones back at 0 the total is 70 cents. That is past 50, so one semitone is
    // carried and 70 - 100 = -30 cents remain.
    model.tuningCents = 70;
    EXPECT_EQ (model.tuningCents.get(), -30);
    EXPECT_EQ (model.tuningSemitones.get(), 1);
    EXPECT_FLOAT_EQ (model.pitchScale.get(), std::pow (2.0f, 70.0f / 1200.0f));

    // The total is 1200 - 200 - 80 = 920 cents. The carry turns -80 cents into -100 + 20, so
    // semitones drop to -3 while the octave stays as given: 1200 - 300 + 20 is 920 again.
    model.setPitch (1, -2, -80);
    EXPECT_EQ (model.tuningOctaves.get(), 1);
    EXPECT_EQ (model.tuningSemitones.get(), -3);
    EXPECT_EQ (model.tuningCents.get(), 20);
    EXPECT_FLOAT_EQ (model.pitchScale.get(), std::pow (2.0f, 920.0f / 1200.0f));
    // The guard has to be down again after the nested writes.
    EXPECT_FALSE (model.updating);
}

TEST (DspDataModel, VolumeAndBalanceAreLimited)
{
    DspDataModel model;
    juce::UndoManager undo;

    model.setSongVolume (3.0f, &undo);
    model.setIsoPan (-4.0f, &undo);
    EXPECT_EQ (model.songVolume.get(), 2.0f);
    EXPECT_EQ (model.isoPan.get(), -1.0f);

    // One undo takes back both setters, since no new transaction was begun between them.
    undo.undo();
    EXPECT_EQ (model.songVolume.get(), 1.0f);
    EXPECT_EQ (model.isoPan.get(), 0.0f);
}

TEST (DspDataModel, SpeedIsHeldToATenthUpToTwiceAndNeverReachesZeroOrNaN)
{
    struct Case
    {
        float requested;
        float stored;
    };

    const Case cases[] = {
        { 1.5f, 1.5f },
        { 2.0f, 2.0f },
        { 3.0f, 2.0f },
        { 0.1f, 0.1f },
        { 0.05f, 0.1f },
        { 0.0f, 0.1f },
        { -1.0f, 0.1f },
        { std::numeric_limits<float>::quiet_NaN(), 0.1f },
        { std::numeric_limits<float>::infinity(), 2.0f },
    };

    for (const auto& c : cases)
    {
        DspDataModel model;
        model.setSpeed (c.requested, nullptr);
        EXPECT_EQ (model.speed.get(), c.stored) << c.requested;
        // The limit has to reach the tree as well as the cached value. The cast is needed because
        // the tree holds a double; a float such as 0.1f survives that round trip exactly.
        EXPECT_EQ ((float) model.state[IDs::speed], c.stored) << c.requested;
    }

    // An unchanged speed is written once, to make the property present, and not again.
    DspDataModel model;
    DspRecorder recorder (model);
    model.setSpeed (1.0f, nullptr);
    model.setSpeed (1.0f, nullptr);
    EXPECT_EQ (recorder.heard, juce::StringArray ("speed"));

    // Writing the tree directly cannot bring an unusable speed to the listeners either.
    for (const auto& c : cases)
    {
        DspDataModel direct;
        DspRecorder heard (direct);
        direct.state.setProperty (IDs::speed, c.requested, nullptr);
        EXPECT_EQ (direct.speed.get(), c.stored) << c.requested;
        // One notification even where the written value had to be corrected, so the raw value is
        // not announced separately.
        EXPECT_EQ (heard.heard, juce::StringArray ("speed")) << c.requested;
        EXPECT_EQ (heard.values.front(), c.stored) << c.requested;
    }
}

TEST (DspDataModel, EveryTuningReadsBackFromItsOwnPitchRatio)
{
    // The ratio is a float; reading it back must not lose a cent anywhere in the range.
    for (int octaves = -1; octaves <= 2; ++octaves)
        for (int semitones = -11; semitones <= 11; ++semitones)
            for (int cents = -50; cents <= 50; ++cents)
            {
                const auto ratio = DspDataModel::pitchScaleFromTuning (octaves, semitones, cents);
                const auto back = DspDataModel::tuningFromPitchScale (ratio);
                // Total cents are compared because the split is not unique: -1 octave comes back
                // as 0 octaves and -12 semitones. The loops cover -2350 to 3550 cents.
                ASSERT_EQ (1200 * back.octaves + 100 * back.semitones + back.cents,
                           1200 * octaves + 100 * semitones + cents)
                    << octaves << " " << semitones << " " << cents;
                ASSERT_LE (std::abs (back.cents), 50);
            }

    DspDataModel model;
    model.setPitch (0, 3, 0);
    model.setTuningFromPitchScale (model.pitchScale.get());
    EXPECT_EQ (tuningOf (model), (DspDataModel::Tuning { 0, 3, 0 }));
}

TEST (DspDataModel, UnusablePitchRatiosCountAsUnchangedPitch)
{
    for (const auto ratio :
         { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        DspDataModel model;
        // Starts away from zero, so the zeros expected below prove a reset and not just untouched
        // defaults.
        model.setPitch (0, 5, 0);
        model.pitchScale = ratio;
        EXPECT_EQ (tuningOf (model), (DspDataModel::Tuning { 0, 0, 0 })) << ratio;
        // Unlike a usable ratio, which is kept as written, an unusable one is itself replaced by
        // 1.
        EXPECT_EQ (model.pitchScale.get(), 1.0f) << ratio;
    }
}

TEST (DspDataModel, RestoringAnEmptySongChildGivesTheDefaults)
{
    DspDataModel model;
    model.setSpeed (0.5f, nullptr);
    model.setPitch (0, 3, 10);
    model.songMuted = true;
    model.isoEnabled = true;
    model.centreFrequencyHz = 1000.0;

    DspRecorder recorder (model);
    model.updating = true; // a guard left raised does not block the restore
    model.restoreFromSong (juce::ValueTree (IDs::DspData));

    EXPECT_EQ (model.speed.get(), 1.0f);
    EXPECT_EQ (model.pitchScale.get(), 1.0f);
    EXPECT_EQ (tuningOf (model), (DspDataModel::Tuning { 0, 0, 0 }));
    EXPECT_EQ (model.songVolume.get(), 1.0f);
    EXPECT_FALSE (model.songMuted.get());
    EXPECT_EQ (model.masterVolume.get(), 1.0f);
    EXPECT_EQ (model.isoPan.get(), 0.0f);
    EXPECT_EQ (model.isoEQ.get(), 0.0f);
    // Differs from a freshly built model, which holds 0 here until a restore.
    EXPECT_EQ (model.centreFrequencyHz.get(), 440.0);
    EXPECT_FALSE (model.isoEnabled.get());

    // Reading a cached default does not prove that the tree has the property, so its presence is
    // checked separately.
    for (auto* id : { &IDs::speed, &IDs::pitch_scale, &IDs::tuning_semitones, &IDs::tuning_cents, &IDs::tuning_octaves,
                      &IDs::songVolume, &IDs::songMuted, &IDs::masterVolume, &IDs::isoPan, &IDs::isoEQ,
                      &IDs::centreFrequencyHz, &IDs::isoEnabled })
        EXPECT_TRUE (model.state.hasProperty (*id)) << id->toString();
    EXPECT_EQ (recorder.heard[0], "speed");
}

TEST (DspDataModel, RestoringASongTakesItsValuesWithTheTuningMatchingItsPitch)
{
    juce::ValueTree song (IDs::DspData);
    song.setProperty (IDs::speed, 0.75, nullptr);
    // Octaves and cents are left out of the song; they still have to come out as 0 to match this
    // ratio.
    song.setProperty (IDs::pitch_scale, DspDataModel::pitchScaleFromTuning (0, 3, 0), nullptr);
    song.setProperty (IDs::tuning_semitones, 3, nullptr);
    song.setProperty (IDs::songVolume, 0.5, nullptr);
    song.setProperty (IDs::isoPan, -0.25, nullptr);

    DspDataModel model;
    model.restoreFromSong (song);
    EXPECT_EQ (model.speed.get(), 0.75f);
    EXPECT_EQ (tuningOf (model), (DspDataModel::Tuning { 0, 3, 0 }));
    EXPECT_EQ (model.pitchScale.get(), DspDataModel::pitchScaleFromTuning (0, 3, 0));
    EXPECT_EQ (model.songVolume.get(), 0.5f);
    EXPECT_EQ (model.isoPan.get(), -0.25f);
}
