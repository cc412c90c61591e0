/*
 * Checks a wrapper that takes playback speed, pitch and numbered parameters and passes them on to
 * a Rubber Band stretcher. The tests set values through the wrapper and read them back from the
 * library object under it, which is null until prepare builds it and is replaced by the next
 * prepare. The later tests push sine blocks through: they feed, take what is ready, and look at
 * level, memory use and finite samples.
 */
#include "audio/TimeStretcher_RubberBand.h"
#include "support/ScopedAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::dsp::ProcessSpec stereoAt44k { 44100.0, 512, 2 };
} // namespace

TEST (TimeStretcher, BeforePrepareOnlyParametersAndResetAreUsableAndHarmless)
{
    TimeStretcher_RubberBand stretcher;
    EXPECT_EQ (stretcher.getStretcher(), nullptr);

    stretcher.reset();
    stretcher.setParameter (5, 1.25f);
    stretcher.setParameter (4, 0.5f);
    EXPECT_FLOAT_EQ (stretcher.getParameter (5), 1.25f);
    EXPECT_FLOAT_EQ (stretcher.getParameter (4), 0.5f);
    EXPECT_FLOAT_EQ (stretcher.getParameter (3), 1.0f);
    EXPECT_EQ (stretcher.available(), 0);
}

TEST (TimeStretcher, SpeaksInPlaybackSpeedWhileRubberBandSpeaksInDuration)
{
    TimeStretcher_RubberBand stretcher;
    stretcher.prepare (stereoAt44k);
    ASSERT_NE (stretcher.getStretcher(), nullptr);

    // Half speed means twice the duration, so the library gets 1 / 0.5 = 2. Speed 1.5 becomes 2/3,
    // which has no exact binary form, so that check allows a small error.
    stretcher.setTimeRatio (0.5f);
    EXPECT_DOUBLE_EQ (stretcher.getStretcher()->getTimeRatio(), 2.0);
    EXPECT_DOUBLE_EQ (stretcher.getTimeRatio(), 0.5);

    stretcher.setTimeRatio (1.5f);
    EXPECT_NEAR (stretcher.getTimeRatio(), 1.5, 1e-6);
}

TEST (TimeStretcher, PrepareBuildsAFreshRealTimeStretcherAtTheStoredPitchParameter)
{
    TimeStretcher_RubberBand stretcher;
    stretcher.prepare (stereoAt44k);
    stretcher.setPitchScale (1.5f);
    EXPECT_DOUBLE_EQ (stretcher.getStretcher()->getPitchScale(), 1.5);
    EXPECT_FLOAT_EQ (stretcher.getParameter (5), 1.0f) << "a plain pitch change leaves parameter 5 alone";

    // The pitch of 1.5 went to the old object and was not stored in parameter 5, so the rebuilt
    // one starts at 1.0. The pointer has to be fetched again after prepare, as here.
    stretcher.prepare (stereoAt44k);
    EXPECT_DOUBLE_EQ (stretcher.getStretcher()->getPitchScale(), 1.0);
    EXPECT_DOUBLE_EQ (stretcher.getStretcher()->getTimeRatio(), 1.0);
    EXPECT_EQ (stretcher.getStretcher()->getChannelCount(), 2u);

    stretcher.setParameter (5, 0.75f);
    stretcher.prepare (stereoAt44k);
    EXPECT_DOUBLE_EQ (stretcher.getStretcher()->getPitchScale(), 0.75);
    EXPECT_EQ (stretcher.getStretcher()->getEngineVersion(), 3) << "the finer engine";
}

TEST (TimeStretcher, QualityModesChooseTheWindow)
{
    // The modes differ in one hex digit, 0, 1 or 2, and the rest of the options stay the same. A
    // mode outside that range, here -7, gets the options of mode 2.
    EXPECT_EQ (TimeStretcher_RubberBand::getOptions (0), 0x33000001);
    EXPECT_EQ (TimeStretcher_RubberBand::getOptions (1), 0x33100001);
    EXPECT_EQ (TimeStretcher_RubberBand::getOptions (2), 0x33200001);
    EXPECT_EQ (TimeStretcher_RubberBand::getOptions (-7), 0x33200001);
}

TEST (TimeStretcher, ProcessBlockFeedsOneBlockAndTakesWhatIsReadyOnlyWhileEnabled)
{
    TimeStretcher_RubberBand stretcher;
    stretcher.prepare (stereoAt44k);

    juce::AudioBuffer<float> input (2, 512);
    juce::AudioBuffer<float> output (2, 512);
    output.clear(); // a new buffer holds whatever its memory held, which may look like the sine's level
    // A step of 0.0627 radians per sample is about 440 Hz: 0.0627 x 44100 / 6.283.
    for (int i = 0; i < 512; ++i)
        input.setSample (0, i, std::sin (i * 0.0627f)), input.setSample (1, i, std::sin (i * 0.0627f));

    juce::dsp::AudioBlock<float> in (input);
    juce::dsp::AudioBlock<float> out (output);

    stretcher.enabled = false;
    stretcher.processBlock (juce::dsp::ProcessContextNonReplacing<float> (in, out));
    EXPECT_EQ (stretcher.available(), 0) << "nothing fed while disabled";

    // The sine comes out once the stretcher has seen enough of it.
    stretcher.enabled = true;
    int fed = 0;
    // The library needs some input before it gives sound, so several blocks may pass with little
    // output. The bound of 100 makes a silent stretcher fail the test instead of hanging it.
    while (output.getMagnitude (0, 512) < 0.5f && fed < 100)
    {
        stretcher.processBlock (juce::dsp::ProcessContextNonReplacing<float> (in, out));
        ++fed;
    }
    EXPECT_LT (fed, 100);
    EXPECT_GT (output.getMagnitude (1, 512), 0.5f);
}

TEST (TimeStretcher, PitchRatiosAreKeptWithinAThousandthOfACent)
{
    TimeStretcher_RubberBand stretcher;
    stretcher.prepare (stereoAt44k);

    for (int cents = -2400; cents <= 2400; cents += 7)
    {
        const auto wanted = std::pow (2.0, cents / 1200.0);
        stretcher.setPitchScale ((float) wanted);
        const auto actual = stretcher.getStretcher()->getPitchScale();
        // The wrapper takes a float, whose rounding alone can shift the pitch by about 0.0001
        // cents, a tenth of what is allowed.
        ASSERT_NEAR (1200.0 * std::log2 (actual / wanted), 0.0, 0.001) << cents;
    }

    // The steps of 7 from -2400 miss 0, so plain ratios such as 1.0 are checked here, and must
    // come through unchanged.
    for (const auto exact : { 1.0, 2.0, 0.5, 1.5, 0.75, 1.25 })
    {
        stretcher.setPitchScale ((float) exact);
        EXPECT_EQ (stretcher.getStretcher()->getPitchScale(), exact);
    }
}

TEST (TimeStretcher, SpeedAndPitchChangesWhilePlayingNeedNoMemory)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "counting is not available in sanitizer builds";

    TimeStretcher_RubberBand stretcher;
    stretcher.prepare (stereoAt44k);
    // This reference stays good because prepare is not called again; another prepare would replace
    // the object.
    auto& rubberBand = *stretcher.getStretcher();

    juce::AudioBuffer<float> input (2, 1024);
    juce::AudioBuffer<float> output (2, 1024);
    for (int i = 0; i < 1024; ++i)
        for (int channel = 0; channel < 2; ++channel)
            input.setSample (channel, i, 0.5f * std::sin (i * 0.0627f));

    // Seeded changes anywhere from a tenth of the speed to double, two octaves down to two up.
    juce::Random random (16);
    for (int change = 0; change < 120; ++change)
    {
        const auto speed = 0.1 + 1.9 * random.nextDouble();
        const auto pitch = std::pow (2.0, 4.0 * random.nextDouble() - 2.0);
        // The input for 512 output samples at this speed, rounded up: 52 at speed 0.1 and at most
        // 1024, the size of the input buffer.
        const auto feed = (size_t) std::ceil (512 * speed);

        lyrevale::test::ScopedAllocationCounter allocations;
        if (change % 40 == 0)
            stretcher.reset();
        stretcher.setTimeRatio ((float) speed);
        stretcher.setPitchScale ((float) pitch);
        for (int block = 0; block < 6; ++block)
        {
            stretcher.process (input.getArrayOfReadPointers(), feed);
            // Emptying the stretcher after each feed keeps its output from piling up, and a take
            // of at most 1024 fits the output buffer.
            for (auto ready = rubberBand.available(); ready > 0; ready = rubberBand.available())
                stretcher.retrieve (output.getArrayOfWritePointers(), juce::jmin (ready, 1024));
        }
        ASSERT_EQ (allocations.getAllocations(), 0) << "speed " << speed << ", pitch " << pitch;
        ASSERT_EQ (allocations.getDeallocations(), 0) << "speed " << speed << ", pitch " << pitch;
    }
}

TEST (TimeStretcher, EveryPitchTheControlsReachGivesFiniteSamples)
{
    juce::AudioBuffer<float> input (2, 1024);
    juce::AudioBuffer<float> output (2, 1024);
    for (int i = 0; i < 1024; ++i)
        for (int channel = 0; channel < 2; ++channel)
            input.setSample (channel, i, 0.5f * std::sin (i * 0.0627f));

    // Down to three octaves and eleven semitones, where the library can give NaN, and up as far.
    for (const auto semitones : { -47.0, -46.0, -45.0, -44.0, -43.0, 0.0 })
    {
        // A new stretcher is made for each pitch, so that bad samples held inside one cannot spoil
        // the next result.
        TimeStretcher_RubberBand stretcher;
        stretcher.prepare (stereoAt44k);
        stretcher.setPitchScale ((float) std::pow (2.0, semitones / 12.0));
        auto& rubberBand = *stretcher.getStretcher();

        int nonFinite = 0, retrieved = 0;
        for (int block = 0; block < 100; ++block)
        {
            stretcher.process (input.getArrayOfReadPointers(), 512);
            for (auto ready = rubberBand.available(); ready > 0; ready = rubberBand.available())
            {
                // The count that was really delivered is used, since samples beyond it may be left
                // from earlier takes.
                const auto count = (int) stretcher.retrieve (output.getArrayOfWritePointers(), juce::jmin (ready, 1024));
                retrieved += count;
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < count; ++i)
                        nonFinite += std::isfinite (output.getSample (channel, i)) ? 0 : 1;
            }
        }
        // Without this, a stretcher that gave nothing would pass the check for finite samples.
        EXPECT_GT (retrieved, 0) << semitones << " semitones";
        EXPECT_EQ (nonFinite, 0) << semitones << " semitones";
    }
}
