/*
 * Tests the dialog that edits a song's title, album and artist, from its bare layout to the full
 * round trip through a window. The window tests open it without blocking, find it by its title,
 * act on it and run the message loop until the callback delivers an answer. They then wait for the
 * window to disappear, since a leftover one would be found by the next search. Closing also stores
 * the window's position, which the next opening reads back.
 */
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/widgets/SongInfoDialog.h"

#include <gtest/gtest.h>

namespace
{
// Holds what the callback delivered. It is kept in a std::optional, so an empty value means that
// the dialog hasn't answered; -1 differs from both results checked here, 0 and 1.
struct Answer
{
    int result = -1;
    juce::String title, album, artist;
};
} // namespace

TEST (SongInfoDialog, LaysOutThreeRowsThatShrinkToTheSpaceLeft)
{
    SongInfoDialog dialog ("Song", "Album", "Artist");
    EXPECT_EQ (dialog.getName(), "Info for Lyrics");
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 400, 130));
    // The margin is 10 and the label takes 70, which leaves 400 - 80 - 10 = 310 for the editor.
    // Rows are 24 high with 10 between them, so they start at 10, 44 and 78.
    EXPECT_EQ (dialog.getTitleLabel().getBounds(), juce::Rectangle<int> (10, 10, 70, 24));
    EXPECT_EQ (dialog.getTitleEditor().getBounds(), juce::Rectangle<int> (80, 10, 310, 24));
    EXPECT_EQ (dialog.getAlbumEditor().getBounds(), juce::Rectangle<int> (80, 44, 310, 24));
    EXPECT_EQ (dialog.getArtistEditor().getBounds(), juce::Rectangle<int> (80, 78, 310, 24));
    EXPECT_EQ (dialog.getArtistEditor().getText(), "Artist");

    // Inside the margins 50 by 40 leaves 30 by 20. The label takes all 30 pixels of width and the
    // title row all 20 of height, so nothing is left for the editor or for the rows below.
    dialog.setSize (50, 40);
    EXPECT_EQ (dialog.getTitleLabel().getBounds(), juce::Rectangle<int> (10, 10, 30, 20));
    EXPECT_EQ (dialog.getTitleEditor().getWidth(), 0);
    EXPECT_EQ (dialog.getAlbumEditor().getHeight(), 0);

    // The margins alone need 20 pixels, so a plain subtraction would give 5 - 20 = -15; the sizes
    // must stop at zero.
    dialog.setSize (5, 5);
    EXPECT_TRUE (dialog.getArtistEditor().getBounds().isEmpty());
    EXPECT_GE (dialog.getArtistEditor().getWidth(), 0);
}

TEST (SongInfoDialog, OpensCentredFirstThenWhereTheUserLeftIt)
{
    lyrevale::test::TestAppContext context;
    juce::DocumentWindow mainWindow ("Main", juce::Colours::black, 0);
    // The window owns this component once setContentOwned is called, so the pointer is valid only
    // as long as the window keeps it.
    auto* mainContent = new juce::Component();
    mainContent->setSize (900, 600);
    mainWindow.setContentOwned (mainContent, true);
    mainWindow.setTopLeftPosition (40, 30);
    mainWindow.setVisible (true);
    // The dialog is centred on this window's content, as the check after opening shows.
    context.mainWindow = &mainWindow;

    std::optional<Answer> answer;
    auto open = [&]
    {
        // An answer left from the previous opening would end the next wait at once. The callback
        // writes through a reference, so the variable must outlive each dialog opened here.
        answer.reset();
        SongInfoDialog::ShowDialog (
            "Song Information", "Song", "Album", "Artist",
            [&] (int result, const juce::String& t, const juce::String& al, const juce::String& ar) {
                answer = Answer { result, t, al, ar };
            });
        return lyrevale::test::findDialog ("Song Information");
    };

    auto* window = open();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isCurrentlyModal());
    // Centres of integer rectangles are rounded, so an odd difference in size can shift them by
    // one pixel.
    const auto offCentre = window->getBounds().getCentre() - mainContent->getScreenBounds().getCentre();
    EXPECT_LE (std::abs (offCentre.x), 1);
    EXPECT_LE (std::abs (offCentre.y), 1);

    // Edited and cancelled: the callback still gets the texts, with result 0.
    auto* content = lyrevale::test::findComponentOfType<SongInfoDialog> (*window);
    ASSERT_NE (content, nullptr);
    // The false suppresses the change notification; the text must still arrive in the answer.
    content->getAlbumEditor().setText ("Other Album", false);
    // The window is moved before it closes, so this position is the one that the next opening has
    // to restore.
    window->setTopLeftPosition (300, 200);
    lyrevale::test::findTextButton (*window, "Cancel")->triggerClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ (answer->result, 0);
    EXPECT_EQ (answer->album, "Other Album");
    EXPECT_EQ (answer->title, "Song");
    // The answer can arrive while the window still exists, so its removal is waited for
    // separately.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [] { return lyrevale::test::findDialog ("Song Information") == nullptr; }, 5000));
    EXPECT_TRUE (context.getAppSettings()->windowPos.hasProperty (SongInfoDialog::windowStateKey));

    window = open();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getPosition(), juce::Point<int> (300, 200));
    content = lyrevale::test::findComponentOfType<SongInfoDialog> (*window);
    content->getTitleEditor().setText ("New Title", false);
    lyrevale::test::findTextButton (*window, "Ok")->triggerClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ (answer->result, 1);
    EXPECT_EQ (answer->title, "New Title");
    lyrevale::test::pumpMessagesUntil ([] { return lyrevale::test::findDialog ("Song Information") == nullptr; }, 5000);

    // Escape closes as Cancel does.
    window = open();
    ASSERT_NE (window, nullptr);
    // The call goes through juce::Component, where keyPressed is public, and virtual dispatch
    // still reaches the window's own handling.
    EXPECT_TRUE (static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ (answer->result, 0);
    lyrevale::test::pumpMessagesUntil ([] { return lyrevale::test::findDialog ("Song Information") == nullptr; }, 5000);
    // The context is declared before the window and outlives it, so its pointer is cleared before
    // the window is destroyed.
    context.mainWindow = nullptr;
}

// Return and Escape pressed while typing in a field reach the dialog: Return is "Ok", Escape "Cancel".
TEST (SongInfoDialog, ReturnAndEscapeTypedInAFieldCloseTheDialog)
{
    lyrevale::test::TestAppContext context;

    struct Case
    {
        int key;
        int expectedResult;
    };
    for (const auto& c : { Case { juce::KeyPress::returnKey, 1 }, Case { juce::KeyPress::escapeKey, 0 } })
    {
        SCOPED_TRACE (c.key == juce::KeyPress::returnKey ? "Return" : "Escape");
        std::optional<Answer> answer;
        SongInfoDialog::ShowDialog (
            "Song Information", "Song", "Album", "Artist",
            [&] (int result, const juce::String& t, const juce::String& al, const juce::String& ar) {
                answer = Answer { result, t, al, ar };
            });
        auto* window = lyrevale::test::findDialog ("Song Information");
        ASSERT_NE (window, nullptr);
        auto* content = lyrevale::test::findComponentOfType<SongInfoDialog> (*window);
        ASSERT_NE (content, nullptr);
        // Whatever opening the dialog has posted runs first, so that it can't interfere with the
        // focus taken below.
        lyrevale::test::drainPostedMessages();

        // The key goes where the window's keys go: to the field with the focus, then its parents.
        auto& field = content->getArtistEditor();
        field.grabKeyboardFocus();
        // The peer sends keys to the focused component, so without this the key would not start at
        // the field. The false asks about the field itself, not its children.
        ASSERT_TRUE (field.hasKeyboardFocus (false));
        field.setText ("Typed Artist", false);
        ASSERT_NE (window->getPeer(), nullptr);
        window->getPeer()->handleKeyPress (juce::KeyPress (c.key));

        const auto answered = lyrevale::test::pumpMessagesUntil ([&] { return answer.has_value(); }, 5000);
        EXPECT_TRUE (answered) << "the key closed the dialog";
        // Reading an empty optional below would be undefined, so an unanswered case ends here. It
        // still waits for the callback, which refers to this iteration's local variable.
        if (!answered)
        {
            window->closeButtonPressed(); // the next case needs the window gone
            lyrevale::test::pumpMessagesUntil ([&] { return answer.has_value(); }, 5000);
            continue;
        }
        EXPECT_EQ (answer->result, c.expectedResult);
        EXPECT_EQ (answer->artist, "Typed Artist");
        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
            [] { return lyrevale::test::findDialog ("Song Information") == nullptr; }, 5000));
    }
}
