/*
 * Drives the chord simplification options in three settings: inside a dialog body built by hand,
 * standing alone, and in the real modal dialog. The first test watches how choices change the text
 * of the body's first button, the second pins values and positions, and the third follows a choice
 * through four ways of closing to the callback. Controls are set synchronously where no message
 * loop runs, and clicked with the messages drained where the real window is open.
 */
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/dialogs/SimplifyChordOptions.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

namespace
{
// Depth-first search that tests the root itself before its children, so it works from a window as
// well as from the options component; null means it is nowhere below.
SimplifyChordOptions* findOptions (juce::Component& root)
{
    if (auto* options = dynamic_cast<SimplifyChordOptions*> (&root))
        return options;
    for (auto* child : root.getChildren())
        if (auto* found = findOptions (*child))
            return found;
    return nullptr;
}
} // namespace

TEST (SimplifyChordOptions, OkTextSaysWhetherTheChoiceNeedsANewAnalysis)
{
    lyrevale::test::TestAppContext context;

    // Steps: a level index clicks that level's button, -1 toggles the bass display.
    struct Case
    {
        int level;
        bool showBass;
        std::vector<int> steps;
        const char* text;
    };
    // The text becomes "Re-analyze" when the final level is above the one opened with, or the bass
    // is on though it was off at opening. Opened at 1, step 2 needs an analysis, but 2 then 0 does
    // not, since only the end state counts. In { 3, -1, -1 } the bass toggles cancel out and level
    // 3 still decides. Opened with bass, turning it off needs none.
    const Case cases[] {
        { 1, false, {}, "Simplify All" },         { 1, false, { 2 }, "Re-analyze" },
        { 1, false, { 0 }, "Simplify All" },      { 1, false, { 2, 0 }, "Simplify All" },
        { 1, false, { -1 }, "Re-analyze" },       { 1, false, { 0, -1 }, "Re-analyze" },
        { 1, false, { -1, -1 }, "Simplify All" }, { 1, false, { 3, -1, -1 }, "Re-analyze" },
        { 1, true, { -1 }, "Simplify All" },      { 3, true, { 0 }, "Simplify All" },
        { 0, false, { 1 }, "Re-analyze" },
    };

    for (const auto& c : cases)
    {
        auto options = std::make_unique<SimplifyChordOptions> (c.level, c.showBass);
        // Ownership moves into the body on the next line, so the pointer for reaching the controls
        // has to be taken first.
        auto* raw = options.get();
        DialogPanelWithOkClose body (std::move (options), 10, ThemeColours::surface2, "Simplify All", "Close", true);
        // Connects the options to the body whose button text they change; this has to happen
        // before the steps are played.
        raw->setDialogBody (&body);

        for (const auto step : c.steps)
        {
            if (step < 0)
                raw->getBassToggle().setToggleState (!raw->getBassToggle().getToggleState(),
                                                     juce::sendNotificationSync);
            else
                raw->getLevelButton (step).setToggleState (true, juce::sendNotificationSync);
        }
        EXPECT_EQ (body.getFirstButton().getButtonText(), juce::String (c.text))
            << "opened at " << c.level << (c.showBass ? " with bass" : "") << ", " << c.steps.size() << " steps";
    }
}

TEST (SimplifyChordOptions, BuildsItsControlsAtTheirPlaces)
{
    lyrevale::test::TestAppContext context;
    // A level outside the range is pulled to the nearest one: -4 gives 0 and 9 gives 3.
    for (const auto& [given, shown] : { std::pair { -4, 0 }, std::pair { 2, 2 }, std::pair { 9, 3 } })
    {
        SimplifyChordOptions options (given, true);
        EXPECT_TRUE (options.getLevelButton (shown).getToggleState()) << given;
        EXPECT_EQ (options.getChosenLevel(), shown);
    }

    SimplifyChordOptions options (1, false);
    EXPECT_EQ (options.getName(), "simplify chords");
    EXPECT_EQ (options.getBounds(), juce::Rectangle<int> (0, 0, 220, 171));
    const char* labels[] { "major-minor", "triads", "sevenths", "all" };
    // The buttons start at y 33, 58, 83 and 108, so the last ends at 133, 8 pixels above the bass
    // toggle at 141. Their common radio group makes ticking one untick the others.
    for (int i = 0; i < SimplifyChordOptions::numLevels; ++i)
    {
        auto& button = options.getLevelButton (i);
        EXPECT_EQ (button.getButtonText(), labels[i]);
        EXPECT_EQ (button.getComponentID(), juce::String (i));
        EXPECT_EQ (button.getRadioGroupId(), 42321);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (20, 33 + 25 * i, 190, 25));
    }
    EXPECT_EQ (options.getBassToggle().getBounds(), juce::Rectangle<int> (12, 141, 190, 25));
    EXPECT_EQ (options.getBassToggle().getButtonText(), "Show bass (when not equal to root)");
}

TEST (SimplifyChordOptions, ReportsTheChoiceWithTheWayItClosed)
{
    lyrevale::test::TestAppContext context;
    struct Answer
    {
        int result, level;
        bool showBass;
    };
    std::optional<Answer> answer;
    auto show = [&]
    {
        // Clears the previous round's answer, so that a value found later can only come from this
        // dialog.
        answer.reset();
        SimplifyChordOptions::showDialog (1, false, [&] (int r, int l, bool b) { answer = Answer { r, l, b }; });
        return lyrevale::test::findVisibleDialog ("Simplify Chords");
    };

    for (const auto* way : { "Simplify All", "Close", "escape", "close button" })
    {
        auto* window = show();
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isCurrentlyModal());
        auto* options = findOptions (*window);
        ASSERT_NE (options, nullptr);
        options->getLevelButton (2).triggerClick();
        // The click is posted, not run at once; draining makes the level change take effect before
        // the bass is toggled.
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        options->getBassToggle().triggerClick();
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        // Level 2 is above the opening level 1 and the bass is now on, so the first button no
        // longer reads "Simplify All". That is why the "Simplify All" round below presses
        // "Re-analyze".
        EXPECT_NE (lyrevale::test::findTextButton (*window, "Re-analyze"), nullptr);

        const juce::String how (way);
        // The call goes through the base class, but virtual dispatch still reaches the window's
        // own key handling.
        if (how == "escape")
            static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else if (how == "close button")
            static_cast<juce::DocumentWindow*> (window)->closeButtonPressed();
        else
            lyrevale::test::findTextButton (*window, how == "Close" ? "Close" : "Re-analyze")->triggerClick();

        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return answer.has_value(); }, 10000)) << way;
        // Only the first button reports 1; the other three ways report 0, yet they still hand back
        // the changed level and bass.
        EXPECT_EQ (answer->result, how == "Simplify All" ? 1 : 0) << way;
        EXPECT_EQ (answer->level, 2) << way;
        EXPECT_TRUE (answer->showBass) << way;
        // The next round finds its window by the same title, so this one has to be gone first.
        lyrevale::test::pumpMessagesUntil (
            [] { return lyrevale::test::findVisibleDialog ("Simplify Chords") == nullptr; }, 10000);
    }
}
