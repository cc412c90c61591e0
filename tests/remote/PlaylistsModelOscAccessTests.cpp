/*
 * Sends OSC messages to the receiver and compares the texts it answers with, while real playlist
 * and song files lie in a temporary folder. A request goes from the receiver to the playlists
 * model. The model's changes then come back through the same receiver to a recording output, so
 * one reply list shows both answers and notifications. The first test covers opening, listing,
 * song information and the cut after shutdown. The second walks through the songs of one playlist,
 * where each step starts from the row the step before it left active.
 */
#include "OscTestDoubles.h"
#include "document/Identifiers.h"
#include "library/PlaylistsDataModel.h"
#include "remote/ControllersDataModel.h"
#include "remote/Lyrevale_OscReceiver.h"
#include "settings/AppSettings.h"
#include "support/FakeSongOpener.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
/** The playlists model in the store, its playlist folder holding "Set" (songs A, B, C) and "Other"
    (song C), and the controller model's OSC receiver reaching it as the application wires them.
*/
struct PlaylistRemoteRig
{
    // The folder settings and the files are in place before the model is initialised, and the
    // model is in the store before the controller model starts. The state output comes last
    // because the receiver it is set on is made by initOscReceiver.
    PlaylistRemoteRig()
    {
        auto& settings = context.settings->appSettings;
        settings.setProperty (IDs::SongDir, (folder / "Songs").getFullPathName(), nullptr);
        settings.setProperty (IDs::PlaylistDir, (folder / "Playlists").getFullPathName(), nullptr);

        // A.song names an audio file that exists, so its information carries the title Alpha.
        // B.song and C.song name none, and requests for them are answered with "song not found".
        const auto audio = folder.write ("Music/a.wav", "not really audio");
        folder.write ("Songs/A.song",
                      "<SongData audioFilename=\"" + audio.getFullPathName() + "\" songName=\"Alpha\"/>");
        folder.write ("Songs/B.song", "<SongData/>"); // no audio: no track information
        folder.write ("Songs/C.song", "<SongData/>");
        set = folder.write ("Playlists/Set.lvpl",
                            "# Lyrevale Playlist v1.00\r\n# Name=Set\r\nA.song\r\nB.song\r\nC.song\r\n");
        other = folder.write ("Playlists/Other.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Other\r\nC.song\r\n");
        folder.write ("Outside.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Outside\r\nA.song\r\n");

        model.initialise (&opener, nullptr);
        context.store.add (model);
        controllers.initialise();
        controllers.initOscReceiver (nullptr, nullptr, commands.manager);
        receiver().setStateOutput (&output);
    }

    // The body runs before the members are destroyed, so the model, the output and the settings
    // still exist during the shutdown. The first test has already shut the controllers down
    // itself, so a second call must do no harm.
    ~PlaylistRemoteRig() { controllers.shutdown(); }

    Lyrevale_OscReceiver& receiver() { return *controllers.getOscReceiver(); }

    std::vector<juce::String> handle (const juce::OSCMessage& message)
    {
        // Drops what earlier steps left behind, so the returned list holds just what this message
        // caused.
        output.take();
        receiver().handleMessage (message);
        return output.take();
    }

    // Builds the expected text for a song that has track information: index, title, two empty
    // strings and the full path, as in "/playlistSongInfo i0 sAlpha s s s" followed by the path of
    // A.song.
    juce::String songInfo (const char* address, int index, const juce::String& title, const char* song) const
    {
        return juce::String (address) + " i" + juce::String (index) + " s" + title + " s s s" +
               (folder / ("Songs/" + juce::String (song))).getFullPathName();
    }

    // Gives an empty name when no playlist is active, so a failed open shows up as a mismatch and
    // not as a null access.
    juce::String activeName() const
    {
        return model.getActivePlaylist() != nullptr ? model.getActivePlaylist()->getName() : juce::String();
    }

    TestAppContext context;
    TemporaryFolder folder;
    FakeSongOpener opener;
    PlaylistsDataModel model;
    RecordingCommands commands { {} };
    RecordingStateOutput output;
    // Declared after the context, the model and the output it is wired to. Members are destroyed
    // in reverse order, so it goes before them.
    ControllersDataModel controllers;
    juce::File set, other;
};

using Replies = std::vector<juce::String>;
} // namespace

TEST (PlaylistsModelOscAccess, OpensPlaylistsOfThePlaylistFolderAndReportsTheModelsChanges)
{
    PlaylistRemoteRig rig;

    // Opened by file name: the model's change comes back as the notifications.
    const auto replies = rig.handle (oscMessage ("/playlistOpen", juce::String ("Set.lvpl")));
    ASSERT_EQ (rig.activeName(), "Set");
    // The duration is read from the model, while the rest of the reply is spelled out: path, name,
    // 3 songs. The active song index is -1 because opening a playlist picks no song yet.
    const auto duration = rig.model.getActivePlaylist()->getDuration();
    EXPECT_EQ (replies,
               (Replies { "/playlistLoaded", "/playlistInfo s" + rig.set.getFullPathName() + " sSet s i3 s" + duration,
                          "/playlistActiveSongChanged i-1 ssong not found s s s" }));

    // Only ".lvpl" files directly in the playlist folder open; the active playlist stays.
    for (const auto* refused : { "../Outside.lvpl", "Missing.lvpl", "Other", "" })
    {
        // The four cases are a path leading out of the folder, a file that does not exist, a name
        // without its extension and an empty name. A refused request sends no reply at all.
        SCOPED_TRACE (refused);
        EXPECT_TRUE (rig.handle (oscMessage ("/playlistOpen", juce::String (refused))).empty());
        EXPECT_EQ (rig.activeName(), "Set");
    }
    // This file exists and has the form of a playlist, but lies one level above the playlist
    // folder. A full path does not lift the folder rule.
    rig.handle (oscMessage ("/playlistOpen", (rig.folder / "Outside.lvpl").getFullPathName()));
    EXPECT_EQ (rig.activeName(), "Set");

    // By full path, too.
    rig.handle (oscMessage ("/playlistOpen", rig.other.getFullPathName()));
    EXPECT_EQ (rig.activeName(), "Other");

    // The listing and the info requests read the same folder and playlist.
    EXPECT_EQ (rig.handle (oscMessage ("/playlistsGetAll")),
               (Replies { "/playlistFilename s" + rig.other.getFullPathName() + " i0",
                          "/playlistFilename s" + rig.set.getFullPathName() + " i1", "/playlistsGetAllEnd i2" }));
    // Song information is read from the active playlist, which is "Other" at this point, so "Set"
    // has to be opened again first.
    rig.handle (oscMessage ("/playlistOpen", juce::String ("Set.lvpl")));
    EXPECT_EQ (rig.handle (oscMessage ("/playlistSongInfo", 0)),
               (Replies { rig.songInfo ("/playlistSongInfo", 0, "Alpha", "A.song") }));
    EXPECT_EQ (rig.handle (oscMessage ("/playlistSongInfo", 1)),
               (Replies { "/playlistSongInfo i1 ssong not found s s s" }));

    // A row removed in the model is reported.
    rig.model.getActivePlaylist()->removeSong (2);
    EXPECT_EQ (rig.output.take(), (Replies { "/playlistSongsModified" }));

    // Once the controller model has shut down, neither requests nor changes reach across.
    rig.controllers.shutdown();
    // The output is attached again so that the silence checked below cannot come from a missing
    // output.
    rig.receiver().setStateOutput (&rig.output);
    EXPECT_TRUE (rig.handle (oscMessage ("/playlistInfo")).empty());
    rig.model.openPlaylist (rig.other);
    EXPECT_TRUE (rig.output.take().empty());
}

TEST (PlaylistsModelOscAccess, PlayRequestsMoveThroughTheActivePlaylist)
{
    PlaylistRemoteRig rig;
    ASSERT_TRUE (rig.model.openPlaylist (rig.set));

    struct Case
    {
        juce::OSCMessage message;
        const char* expectedSong;
        bool expectedPlaying;
    };
    // The order matters. With no row active at first, the rows go from -1 to 0, 1, 2, 1 and 0. The
    // last number of each message is the autoplay flag; playlistPlayIndex has the row before it.
    const Case cases[] = {
        { oscMessage ("/playlistPlayNext", 1), "A.song", true },
        { oscMessage ("/playlistPlayNext", 0), "B.song", false },
        { oscMessage ("/playlistPlayIndex", 2, 1), "C.song", true },
        { oscMessage ("/playlistPlayPrev", 0), "B.song", false },
        { oscMessage ("/playlistPlayPrev", 1), "A.song", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describeOsc (c.message));
        // Cleared for each case, so a size of 1 proves that this request opened exactly one song.
        // That check also guards the access to the first entry.
        rig.opener.opened.clear();
        const auto replies = rig.handle (c.message);
        ASSERT_EQ (rig.opener.opened.size(), 1u);
        EXPECT_EQ (rig.opener.opened[0], rig.folder / ("Songs/" + juce::String (c.expectedSong)));
        EXPECT_EQ (rig.opener.playing, c.expectedPlaying);
        // The model lets auto-advance go on after a previous or next song only when it plays.
        EXPECT_EQ (rig.model.isPlayingFromPlaylist(), c.expectedPlaying);

        const auto row = rig.model.getActiveSongIndex();
        EXPECT_EQ (rig.model.getActivePlaylist()->getSongFile (row),
                   rig.folder / ("Songs/" + juce::String (c.expectedSong)));
        const auto expected = row == 0 ? rig.songInfo ("/playlistActiveSongChanged", 0, "Alpha", "A.song")
                                       : "/playlistActiveSongChanged i" + juce::String (row) + " ssong not found s s s";
        EXPECT_EQ (replies, (Replies { expected }));
    }

    // A remote index request plays from the playlist even without autoplay.
    rig.model.setPlayingFromPlaylist (false);
    rig.handle (oscMessage ("/playlistPlayIndex", 1));
    EXPECT_EQ (rig.opener.shownSong, rig.folder / "Songs/B.song");
    EXPECT_FALSE (rig.opener.playing);
    EXPECT_TRUE (rig.model.isPlayingFromPlaylist());
}
