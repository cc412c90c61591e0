/*
 * Checks the dialog that asks for title, album and artist before a lyric search, first as a bare
 * component and then inside its window. The first test reads layout and defaults straight from a
 * constructed dialog. The second opens it with a callback, presses Ok on incomplete and then on
 * complete input, and pumps messages after each press, since the effects arrive through the
 * message loop.
 */
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/library/LyricTitleAlbumArtistDialog.h"

#include <gtest/gtest.h>

namespace
{
struct LyricInfoAnswer
{
    int result = -1;
    juce::String title, album, artist;
    bool useDuration = false;
};
} // namespace

TEST (LyricTitleAlbumArtistDialog, ExplainsTheSearchAndOffersTheDurationUnderTheThreeRows)
{
    LyricTitleAlbumArtistDialog dialog ("Song", "Album", "Artist");
    EXPECT_EQ (dialog.getName(), "Info for Lyrics");
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 400, 240));
    EXPECT_TRUE (dialog.getInfoLabel().getText().startsWith ("If search fails, try removing extraneous text"));
    // The info text spans y 10 to 65 and the rows start at 85. A row is 24 high with a gap of 10,
    // so the rows begin at 85, 119, 153 and 187. The editors start at x 80, where the 70 wide
    // labels end.
    EXPECT_EQ (dialog.getInfoLabel().getBounds(), juce::Rectangle<int> (10, 10, 380, 55));
    EXPECT_EQ (dialog.getTitleLabel().getBounds(), juce::Rectangle<int> (10, 85, 70, 24));
    EXPECT_EQ (dialog.getTitleEditor().getBounds(), juce::Rectangle<int> (80, 85, 310, 24));
    EXPECT_EQ (dialog.getAlbumEditor().getBounds(), juce::Rectangle<int> (80, 119, 310, 24));
    EXPECT_EQ (dialog.getArtistEditor().getBounds(), juce::Rectangle<int> (80, 153, 310, 24));
    EXPECT_EQ (dialog.getUseDurationButton().getButtonText(), "Use song duration");
    EXPECT_TRUE (dialog.getUseDurationButton().getToggleState());
    EXPECT_EQ (dialog.getUseDurationButton().getBounds(), juce::Rectangle<int> (80, 187, 310, 24));

    // Every height is cut to what is left.
    dialog.setSize (100, 85);
    // At full size the title row starts at y 85, which is now the whole height, so nothing is left
    // for it or the rows below.
    EXPECT_EQ (dialog.getTitleEditor().getHeight(), 0);
    EXPECT_EQ (dialog.getUseDurationButton().getHeight(), 0);
}

TEST (LyricTitleAlbumArtistDialog, OkNeedsTitleAndArtistAndHandsOnTheDurationChoice)
{
    lyrevale::test::TestAppContext context;
    // Stays empty until the callback runs, which is how a refused Ok is told from an accepted one.
    // The callback writes to it by reference.
    std::optional<LyricInfoAnswer> answer;
    LyricTitleAlbumArtistDialog::ShowDialog (
        "Enter track info for lyrics", "Song", "", "",
        [&] (int result, const juce::String& t, const juce::String& al, const juce::String& ar, bool useDuration)
        { answer = LyricInfoAnswer { result, t, al, ar, useDuration }; });

    auto* window = lyrevale::test::findDialog ("Enter track info for lyrics");
    ASSERT_NE (window, nullptr);
    auto* content = lyrevale::test::findComponentOfType<LyricTitleAlbumArtistDialog> (*window);
    ASSERT_NE (content, nullptr);

    // Without an artist Ok says why and keeps the dialog open.
    lyrevale::test::findTextButton (*window, "Ok")->triggerClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&] { return !context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice).empty(); },
        5000));
    const auto notices = context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
    EXPECT_EQ (notices.front().title, "Lyric Download");
    EXPECT_EQ (notices.front().message, "You need to specify both Title and Artist");
    EXPECT_FALSE (answer.has_value());
    EXPECT_TRUE (window->isCurrentlyModal());

    content->getArtistEditor().setText ("Band", false);
    content->getUseDurationButton().setToggleState (false, juce::dontSendNotification);
    lyrevale::test::findTextButton (*window, "Ok")->triggerClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ (answer->result, 1);
    EXPECT_EQ (answer->title, "Song");
    EXPECT_EQ (answer->artist, "Band");
    EXPECT_FALSE (answer->useDuration);
    // The answer may arrive before the window is gone, so the closing is awaited separately and
    // the stored window state is checked only afterwards.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [] { return lyrevale::test::findDialog ("Enter track info for lyrics") == nullptr; }, 5000));
    EXPECT_TRUE (context.getAppSettings()->windowPos.hasProperty (LyricTitleAlbumArtistDialog::windowStateKey));
}
