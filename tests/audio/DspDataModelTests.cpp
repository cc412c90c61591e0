#include "audio/DspDataModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Records which DSP properties the listeners hear, in order.
struct DspRecorder : DspDataModel::Listener
{
    explicit DspRecorder (DspDataModel& m)
        : model (m)
    {
        model.addListener (this);
        model.addListener (this);
    }
    ~DspRecorder() override { model.removeListener (this); }

    void dspPropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        heard.add (property.toString());
    }

    DspDataModel& model;
    juce::StringArray heard;
};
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
        int octaves, semitones, cents;
    };
    const Case cases[] = {
        { 2.0f, 1, 0, 0 }, { 0.5f, 0, -12, 0 }, { 1.5f, 0, 7, 1 },    { 0.25f, 0, -24, 0 },
        { 1.0f, 0, 0, 0 }, { 4.5f, 2, 2, 3 },   { 0.97f, 0, -1, 48 }, // 2603 and -52 cents
    };
    for (const auto& c : cases)
    {
        DspDataModel model;
        model.state.setProperty (IDs::pitch_scale, c.ratio, nullptr);

        EXPECT_EQ (model.tuningOctaves.get(), c.octaves) << c.ratio;
        EXPECT_EQ (model.tuningSemitones.get(), c.semitones) << c.ratio;
        EXPECT_EQ (model.tuningCents.get(), c.cents) << c.ratio;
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
    model.tuningCents = 70;
    EXPECT_EQ (model.tuningCents.get(), -30);
    EXPECT_EQ (model.tuningSemitones.get(), 1);
    EXPECT_FLOAT_EQ (model.pitchScale.get(), std::pow (2.0f, 70.0f / 1200.0f));

    model.setPitch (1, -2, -80);
    EXPECT_EQ (model.tuningOctaves.get(), 1);
    EXPECT_EQ (model.tuningSemitones.get(), -3);
    EXPECT_EQ (model.tuningCents.get(), 20);
    EXPECT_FLOAT_EQ (model.pitchScale.get(), std::pow (2.0f, 920.0f / 1200.0f));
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
        EXPECT_EQ ((float) model.state[IDs::speed], c.stored) << c.requested;
    }

    // An unchanged speed is written once, to make the property present, and not again.
    DspDataModel model;
    DspRecorder recorder (model);
    model.setSpeed (1.0f, nullptr);
    model.setSpeed (1.0f, nullptr);
    EXPECT_EQ (recorder.heard, juce::StringArray ("speed"));
}
