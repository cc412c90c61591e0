/*
 * Checks the size of a tip dialog for different contents, then opens it as a modal window and
 * closes it through its buttons. The second test follows one answer from the click through the
 * message loop to the callback, and then asks whether the tip would be shown again. Its cases
 * share one application context, so what an earlier case stored is still there for the next.
 */
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/dialogs/AppTipDialog.h"

#include <gtest/gtest.h>

namespace
{
AppTip makeTip (int numPoints, bool withText, bool withCheckBox)
{
    AppTip tip;
    tip.key = "test_tip";
    tip.title = "Project Files";
    tip.text = withText ? "Some text." : "";
    for (int i = 0; i < numPoints; ++i)
        tip.details.add ("Point " + juce::String (i + 1));
    tip.actionButtonText = "Open Settings...";
    tip.closeButtonText = "Got it";
    tip.showDontShowAgain = withCheckBox;
    return tip;
}

juce::DialogWindow* findTipWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    // Searches from the highest desktop index down, so with several dialog windows open the one
    // nearest the front is found.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            return window;
    return nullptr;
}
} // namespace

TEST (AppTipDialog, IsSizedForItsTextPointsAndCheckBox)
{
    struct Case
    {
        int points;
        bool text, checkBox;
        int height;
    };
    // The check box accounts for 30 pixels with and without points: 274 - 244 and 130 - 100.
    const Case cases[] = { { 2, true, true, 274 }, { 2, true, false, 244 }, { 1, true, true, 164 + 10 + 42 + 52 },
                           { 0, false, true, 130 },  { 0, false, false, 100 } };

    for (const auto& c : cases)
    {
        AppTipDialog dialog (makeTip (c.points, c.text, c.checkBox));
        EXPECT_EQ (dialog.getWidth(), 500);
        EXPECT_EQ (dialog.getHeight(), c.height) << c.points << " points";
        EXPECT_EQ (dialog.getDontShowAgainButton() != nullptr, c.checkBox);
    }
}

TEST (AppTipDialog, RemembersATickedBoxWhicheverButtonClosesIt)
{
    lyrevale::test::TestAppContext context;
    EXPECT_FALSE (AppTipDialog::shouldShowTip ({})) << "a tip without key is never remembered";
    EXPECT_TRUE (AppTipDialog::shouldShowTip ("test_tip"));

    struct Case
    {
        const char* button;
        bool tick, actionChosen;
    };
    // The ticked case has to stay last: it turns the tip off in the shared context, and the cases
    // before it expect the tip to be still on.
    const Case cases[] = { { "Got it", false, false }, { "Open Settings...", false, true }, { "Got it", true, false } };

    for (const auto& c : cases)
    {
        std::optional<AppTipResult> answer;
        AppTipDialog::showTip (makeTip (2, true, true), nullptr, [&] (const AppTipResult& r) { answer = r; });
        auto* window = findTipWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Lyrevale");
        EXPECT_TRUE (window->isCurrentlyModal());

        if (c.tick)
            if (auto* content = dynamic_cast<AppTipDialog*> (window->getContentComponent()->getChildComponent (0)))
                content->getDontShowAgainButton()->setToggleState (true, juce::sendNotification);

        auto* button = lyrevale::test::findTextButton (*window, c.button);
        ASSERT_NE (button, nullptr) << c.button;
        button->triggerClick();
        // triggerClick only posts the click, so the answer arrives while messages are pumped.
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return answer.has_value(); }, 5000));
        EXPECT_EQ (answer->actionChosen, c.actionChosen) << c.button;
        EXPECT_EQ (answer->dontShowAgain, c.tick);
        EXPECT_EQ (AppTipDialog::shouldShowTip ("test_tip"), !c.tick);
        // Waits for the old window to go, otherwise the next findTipWindow could return it.
        lyrevale::test::pumpMessagesUntil ([] { return findTipWindow() == nullptr; }, 2000);
    }
}
