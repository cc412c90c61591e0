#include "support/ApplicationModels.h"
#include "support/FakeAudioIODevice.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "document/Identifiers.h"
#include "ui/controls/CountInComponent.h"

#include <gtest/gtest.h>

namespace
{
/** The application's models and an overlay whose clicks the test delivers. */
struct CountIn : ::testing::Test
{
    CountIn()
    {
        parent.setSize (800, 400);
        models.transport.OnAudioDeviceChanged (&device);
    }

    lyrevale::test::FakeAudioIODevice device;
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    juce::Component parent;
    std::function<void (int)> tickCallback;
};
} // namespace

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
        countIn.setTickSource ([this] (std::function<void (int)> callback) { tickCallback = std::move (callback); });

        const int total = c.subdivision * (c.beatInBar + c.bars * c.beatsPerBar - 1);
        ASSERT_EQ (total, (int) c.shownBeats.size());
        countIn.StartCountIn (parent, { 400.0f, 200.0f }, c.bars, c.beatsPerBar, 0.5f, 120.0f, 0.0f, c.subdivision,
                              0.5f / (float) c.subdivision, total);
        EXPECT_EQ (countIn.getState(), CountInComponent::starting);
        EXPECT_EQ (countIn.getBounds(), parent.getLocalBounds()) << "it covers its parent";
        EXPECT_EQ (countIn.getCountInBox(), juce::Rectangle<float> (300.0f, 140.0f, 200.0f, 120.0f));
        EXPECT_TRUE (models.metronome.countInRunning);

        countIn.step();
        EXPECT_EQ (countIn.getState(), CountInComponent::counting);
        EXPECT_TRUE (models.metronome.metronomeEnabled.get()) << "the metronome clicks the count-in";

        for (int i = 0; i < total; ++i)
        {
            ASSERT_NE (tickCallback, nullptr) << "click " << i;
            tickCallback (i);
            EXPECT_EQ (countIn.getShownBeat(), c.shownBeats[(size_t) i]) << "click " << i;
            EXPECT_EQ (countIn.isInPartialBar(), c.partialBarOutline[(size_t) i]) << "click " << i;
        }

        EXPECT_EQ (countIn.getState(), CountInComponent::lastClickHeard);
        EXPECT_EQ (tickCallback, nullptr) << "the overlay stops listening after the last click";

        countIn.step();
        EXPECT_EQ (countIn.getState(), CountInComponent::finishing);
        EXPECT_FALSE (models.metronome.metronomeEnabled.get());
        countIn.step();
        EXPECT_EQ (countIn.getState(), CountInComponent::finished);
        EXPECT_EQ (countIn.getParentComponent(), nullptr);
        EXPECT_FALSE (models.metronome.countInRunning);
        models.transport.setPlayState ((int) PlayState::stopped);
    }
}

TEST_F (CountIn, SpaceEndsTheCountInStartsPlaybackAndRestoresTheMetronome)
{
    for (const bool metronomeWasOn : { false, true })
    {
        SCOPED_TRACE (metronomeWasOn ? "metronome on before" : "metronome off before");
        models.transport.setPlayState ((int) PlayState::stopped);
        models.metronome.setEnabled (metronomeWasOn);

        CountInComponent countIn (models.metronome, models.transport);
        countIn.setTickSource ([this] (std::function<void (int)> callback) { tickCallback = std::move (callback); });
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

    popup.setSize (225, 60);
    EXPECT_EQ (popup.getNumBarsBox().getBounds(), juce::Rectangle<int> (160, 18, 65, 24));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (popup.getNumBarsBox().getValue(), 3.0);

    popup.getNumBarsBox().setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (models.metronome.countInNumBars, 8) << "1 to 8 bars";
    EXPECT_EQ ((int) context.settings->appSettings[IDs::CountInNumBars], 8);
}
