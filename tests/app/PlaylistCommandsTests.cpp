/*
 * Checks that playlist commands act on the playlists model in the app context's store, and that
 * the described command state follows what that model can play. The one test goes from no model to
 * an opened playlist, songs opened through a fake opener, changed switches and finally a modal
 * component in the way. Later steps rest on the state that earlier ones leave, so their order
 * matters.
 */
#include "app/CommandIDs.h"
#include "app/PlaylistCommands.h"
#include "library/PlaylistsDataModel.h"
#include "settings/AppSettings.h"
#include "support/FakeSongOpener.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

TEST (PlaylistCommands, ActThroughThePlaylistsModelAndDescribeWhatCanBePlayed)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder folder;
    context.settings->appSettings.setProperty (IDs::SongDir, (folder / "Songs").getFullPathName(), nullptr);
    folder.write ("Songs/A.song", "<SongData/>");
    folder.write ("Songs/B.song", "<SongData/>");
    // The entries carry no folder. The playlist lies beside Songs, and the paths expected below
    // show that A.song is looked up in the song folder set above, not next to Set.lvpl.
    const auto list = folder.write ("Set.lvpl", "# Lyrevale Playlist v1.00\r\nA.song\r\nB.song\r\n");

    // Without the model nothing is carried out and nothing can be played.
    CommandState without;
    PlaylistCommands::describe (context, without);
    EXPECT_FALSE (without.canPlayNext);
    EXPECT_FALSE (PlaylistCommands::perform (context, nullptr, CommandIDs::playNextSong, {}));

    lyrevale::test::FakeSongOpener opener;
    PlaylistsDataModel model;
    context.store.add (model);
    model.initialise (&opener, nullptr);
    ASSERT_TRUE (model.openPlaylist (list));

    CommandState state;
    PlaylistCommands::describe (context, state);
    EXPECT_TRUE (state.canPlayNext);
    EXPECT_FALSE (state.canPlayPrevious);
    EXPECT_TRUE (state.playlistHasSongs);
    EXPECT_TRUE ((bool) state.flags[IDs::PLAutoAdvance]);
    EXPECT_FALSE ((bool) state.flags[IDs::PLRandomize]);

    EXPECT_TRUE (PlaylistCommands::perform (context, nullptr, CommandIDs::playFromTop, {}));
    EXPECT_TRUE (PlaylistCommands::perform (context, nullptr, CommandIDs::playNextSong, {}));
    // playFromTop opened A and playNextSong opened B, which makes two. The test stops here on any
    // other count, as back() on an empty list would be undefined.
    ASSERT_EQ (opener.opened.size(), 2u);
    EXPECT_EQ (opener.opened.back(), folder / "Songs/B.song");
    EXPECT_TRUE (PlaylistCommands::perform (context, nullptr, CommandIDs::playPreviousSong, {}));
    EXPECT_EQ (opener.opened.back(), folder / "Songs/A.song");

    // Switches flip, or take the state an invocation carries.
    EXPECT_TRUE (PlaylistCommands::perform (context, nullptr, CommandIDs::toggleAutoAdvance, {}));
    EXPECT_FALSE (model.getAutoAdvance());
    // The empty value has just flipped auto-advance from on to off. Passing false must now leave
    // it off, where another flip would turn it on again.
    EXPECT_TRUE (PlaylistCommands::perform (context, nullptr, CommandIDs::toggleAutoAdvance, false));
    EXPECT_FALSE (model.getAutoAdvance());
    EXPECT_TRUE (PlaylistCommands::perform (context, nullptr, CommandIDs::toggleRandomPlay, true));
    EXPECT_TRUE (model.getRandomize());

    // Showing the playlist needs the workspace.
    EXPECT_FALSE (PlaylistCommands::perform (context, nullptr, CommandIDs::showPlaylist, {}));

    // Nothing happens while a modal component is shown.
    juce::Component modal;
    modal.setVisible (true);
    modal.enterModalState (false);
    const auto before = opener.opened.size();
    EXPECT_FALSE (PlaylistCommands::perform (context, nullptr, CommandIDs::playFromTop, {}));
    EXPECT_EQ (opener.opened.size(), before);
    modal.exitModalState (0);
}
