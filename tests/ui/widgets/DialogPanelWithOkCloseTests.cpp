/*
 * Checks, with and without a second button, that a dialog panel registers Return as a shortcut of
 * its first button and leaves the second one without it.
 */
#include "support/TestAppContext.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

TEST (DialogPanelWithOkClose, ReturnPressesTheFirstButtonOfEveryDialogBody)
{
    lyrevale::test::TestAppContext context;
    const juce::KeyPress returnKey (juce::KeyPress::returnKey);

    for (const bool withSecond : { false, true })
    {
        // Both passes run the same assertions, so the trace is what tells in a failure message
        // which variant broke.
        SCOPED_TRACE (withSecond ? "with a second button" : "with the first button alone");
        auto content = std::make_unique<juce::Component>();
        content->setSize (200, 100);
        DialogPanelWithOkClose body (std::move (content), 10, ThemeColours::surface2, "Ok", "Cancel", withSecond);

        EXPECT_TRUE (body.getFirstButton().isRegisteredForShortcut (returnKey));
        EXPECT_FALSE (body.getSecondButton().isRegisteredForShortcut (returnKey));

        // A dialog that names the key itself keeps one shortcut for it.
        body.getFirstButton().addShortcut (returnKey);
        EXPECT_TRUE (body.getFirstButton().isRegisteredForShortcut (returnKey));
    }
}
