/*
 * Carries out file commands for the song shown when the command arrives, passing the work to the
 * audio player, the song or the user dialogs. The ID is checked with handles first, then one
 * branch of the switch in perform runs. A command whose player or song is missing does nothing,
 * yet perform returns true, as its result says only that the ID belongs here.
 */
#include "app/FileCommands.h"

#include "app/CommandIDs.h"
#include "audio/SongAudioPlayer.h"
#include "document/AppContext.h"
#include "document/SongDocument.h"
#include "document/UserDialogs.h"

FileCommands::FileCommands (AppContext& appContext)
    : context (appContext)
{
}

bool FileCommands::handles (juce::CommandID id)
{
    return id == CommandIDs::exportAudio || id == CommandIDs::exportSongSheetPdf || id == CommandIDs::showSongInFileManager ||
           id == CommandIDs::showAudioInFileManager || id == CommandIDs::replaceAudio;
}

// For "Tune.lvsong/Tune.song" the result is the folder "Tune.lvsong"; for "Music/Tune.song" it is
// the file itself. Both extensions have to match, in any case.
juce::File FileCommands::getSongFileToReveal (const juce::File& songFile)
{
    const auto folder = songFile.getParentDirectory();
    return songFile.hasFileExtension (".song") && folder.hasFileExtension (".lvsong") ? folder : songFile;
}

bool FileCommands::perform (juce::CommandID id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!handles (id))
        return false;

    auto* song = context.getShownSongDocument();
    auto& dialogs = context.getUserDialogs();

    switch (id)
    {
        case CommandIDs::exportAudio:
            if (auto* player = context.getSongAudioPlayer())
                player->ExportAudioShowDialog();
            break;

        case CommandIDs::exportSongSheetPdf:
            // The PDF takes its layout from the song sheet viewer, which this window does not show.
            dialogs.showInformation (
                juce::translate ("Export Song Sheet to Pdf"),
                juce::translate ("Exporting a song to pdf uses the current settings of the Song Sheet Viewer to "
                                 "format the page(s).\n\nYou need to go to the Song Sheet Viewer and set any options "
                                 "there before you can export to pdf."),
                juce::translate ("OK"));
            break;

        case CommandIDs::showSongInFileManager:
            // A song that has no file yet returns an empty juce::File, and there is nothing to
            // reveal.
            if (song != nullptr && song->getFile() != juce::File())
                dialogs.revealInFileManager (getSongFileToReveal (song->getFile()));
            break;

        // The path may be empty or relative, and juce::File expects a full path, so only an
        // absolute one is turned into a file and revealed.
        case CommandIDs::showAudioInFileManager:
            // A video song plays a soundtrack the program extracted; what the user opened is the video.
            if (song != nullptr)
                if (const auto media = song->isVideoSong() ? song->getSourceVideoFile (true)
                                                           : song->getPlaybackAudioFile (true);
                    juce::File::isAbsolutePath (media))
                    dialogs.revealInFileManager (juce::File (media));
            break;

        case CommandIDs::replaceAudio:
            if (song != nullptr && song->isVideoSong())
            {
                // The path is read before the chooser runs, because choosing may change it and the
                // new extraction has to be told which video was replaced.
                const auto previous = song->getSourceVideoFile (true);
                if (song->chooseSourceVideoFile (juce::translate ("Select Video file")))
                    context.reextractVideoAudioReplacing (previous);
            }
            else if (song != nullptr)
            {
                song->chooseReplacementAudio (juce::translate ("Select Audio file"));
            }
            break;

        default:
            break;
    }

    return true;
}
