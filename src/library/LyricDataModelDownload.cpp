// The download flow of LyricDataModel: asking for the track information, the background lookup
// and what its outcome does to the song.

#include "library/LyricDataModel.h"

#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/UserDialogs.h"
#include "jobs/LyricDownloadJob.h"
#include "library/LrcText.h"

namespace LyricDownloadFlowDetail
{
/** The track information last confirmed in the dialog, for this run of the program. */
struct RememberedInfo
{
    juce::String title, album, artist;
};

RememberedInfo& rememberedInfo()
{
    static RememberedInfo info;
    return info;
}

const char* const dialogTitle = "Lyric Download";
} // namespace LyricDownloadFlowDetail

void LyricDataModel::downloadLyricsForCurrentSong (bool askForInfo, bool interactive)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace LyricDownloadFlowDetail;

    auto* context = AppContext::getInstance();
    auto* song = context != nullptr ? context->getShownSongDocument() : nullptr;
    if (song == nullptr)
        return;

    if (!hasService())
    {
        if (interactive)
            context->getUserDialogs().showNotice (dialogTitle, "No lyrics service is set up for this installation.",
                                                  {});
        return;
    }

    FetchAndImportLyrics (song->getSongName(), song->getSongTree().getProperty (IDs::albumNameMeta).toString(),
                          song->getSongTree().getProperty (IDs::artistNameMeta).toString(), (float) getSongLength(),
                          askForInfo, interactive);
}

void LyricDataModel::FetchAndImportLyrics (juce::String title, juce::String album, juce::String artist,
                                           float duration, bool askForInfo, bool interactive)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace LyricDownloadFlowDetail;

    showMessages = interactive;

    if (!interactive || (!askForInfo && title.isNotEmpty() && album.isNotEmpty() && artist.isNotEmpty()))
    {
        downloadUsingJob (title, album, artist, duration, false);
        return;
    }

    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return;

    auto& remembered = rememberedInfo();
    if (title.isEmpty())
        title = remembered.title;
    if (album.isEmpty())
        album = remembered.album;
    if (artist.isEmpty())
        artist = remembered.artist;

    juce::WeakReference<LyricDataModel> self (this);
    const auto generation = songGeneration;

    context->getUserDialogs().editLyricTrackInfo (
        "Enter track info for lyrics", title, album, artist,
        [self, generation, duration] (int result, const juce::String& t, const juce::String& al, const juce::String& ar,
                                      bool useDuration)
        {
            if (result != 1 || self == nullptr)
                return;

            rememberedInfo() = { t, al, ar };

            if (t.trim().isEmpty() || ar.trim().isEmpty())
            {
                if (auto* c = AppContext::getInstance())
                    c->getUserDialogs().showNotice (dialogTitle, "You need to specify both Title and Artist", "Ok");
                return;
            }

            // The song the dialog was opened for may have been closed meanwhile (playlist playback
            // moves on when a song ends): the song shown since is not looked up under its texts.
            if (self->songGeneration != generation)
            {
                if (auto* c = AppContext::getInstance())
                    c->getUserDialogs().showNotice (dialogTitle,
                                                    "The song shown changed while its track information was "
                                                    "being entered; no lyrics were looked up.",
                                                    "Ok");
                return;
            }

            self->downloadUsingJob (t, al, ar, useDuration ? duration : 0.0f, true);
        });
}

void LyricDataModel::downloadUsingJob (const juce::String& trackTitle, const juce::String& trackAlbum,
                                       const juce::String& trackArtist, float durationSeconds, bool updateSongInfo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* context = AppContext::getInstance();
    if (context == nullptr || !hasService())
        return;

    juce::WeakReference<LyricDataModel> self (this);
    const auto generation = songGeneration;
    // Whether this download was asked for goes with it: another one started meanwhile (the user's
    // while the automatic one runs) must not make this one ask or report, nor silence it.
    const auto interactive = showMessages;

    RunLyricDownloadJob (
        trackTitle, trackAlbum, trackArtist, durationSeconds, {},
        [self, generation, updateSongInfo, trackTitle, trackAlbum, trackArtist,
         interactive] (LrcLibDownloader::LyricType type, juce::String text, juce::String message,
                       LyricDownloadTask::CallbackStatus status)
        {
            if (status != LyricDownloadTask::finished || self == nullptr)
                return;

            // Lyrics that arrive while the user drags something wait until the mouse is released:
            // their import and the track information are undo steps of their own after the drag's.
            self->dragWait.run (
                [self, generation, updateSongInfo, trackTitle, trackAlbum, trackArtist, interactive, type, text,
                 message]
                {
                    if (self == nullptr)
                        return;

                    // Lyrics found for a song that is no longer open are not given to the next one.
                    if (self->songGeneration != generation)
                    {
                        juce::Logger::writeToLog (
                            "Lyrics arrived after their song was closed; they were not imported.");
                        return;
                    }

                    self->showMessages = interactive;
                    const auto found = self->onDownloadFinished (type, text, message);

                    if (updateSongInfo && found)
                        if (auto* c = AppContext::getInstance())
                            if (auto* song = c->getShownSongDocument())
                                song->fillSongInfo (trackTitle, trackAlbum, trackArtist, true);
                });
        },
        true, service, context->getJobPool());
}

bool LyricDataModel::onDownloadFinished (LrcLibDownloader::LyricType type, const juce::String& text,
                                         juce::String message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace LyricDownloadFlowDetail;

    auto* context = AppContext::getInstance();
    const auto showLaneIfLyrics = [this]
    {
        if (getNumLines() > 0 && onShowLyricLane != nullptr)
            onShowLyricLane();
    };

    // A reply whose lyrics hold no text found nothing: it must not replace the song's own lines.
    if ((type == LrcLibDownloader::synced || type == LrcLibDownloader::plain) && text.trim().isEmpty())
        type = LrcLibDownloader::notFound;

    // Synchronised lyrics without a line that can be read are a failed download: importing them would
    // only empty the song's lyrics.
    if (type == LrcLibDownloader::synced && !LrcText::holdsLines (text))
    {
        juce::Logger::writeToLog ("The synchronised lyrics downloaded could not be read; they were not imported.");
        type = LrcLibDownloader::failure;
        message = "The lyrics found for this song could not be read. The song's lyrics were kept.";
    }

    if (type == LrcLibDownloader::synced)
    {
        parseLrc (text, getSongLength());
        showLaneIfLyrics();
        return true;
    }

    if (type == LrcLibDownloader::plain)
    {
        // The automatic download asks nothing and never interrupts playback: plain lyrics need the
        // user to place them, so they are only offered when the user asked for lyrics.
        if (!showMessages || context == nullptr)
        {
            juce::Logger::writeToLog ("Only unsynchronised lyrics were found; they are offered when lyrics are "
                                      "downloaded from the Lyrics menu.");
            return true;
        }

        auto* transport = this->transport;
        const auto wasPlaying = transport != nullptr && transport->playState.get() == PlayState::playing;
        if (wasPlaying)
            transport->setPlayState ((int) PlayState::stopped);

        juce::WeakReference<LyricDataModel> self (this);
        const auto generation = songGeneration;
        pendingQuestion = context->getUserDialogs().askQuestionAsync (
            dialogTitle,
            "Synchronized Lyrics were not found, however, we did find the unsynchronized lyrics.\n\nWould you like to "
            "import the unsynchronized lyrics?\n     (you'll need to adjust the start times)",
            "Yes", "No", context->getMainWindowComponent(),
            [self, generation, text, wasPlaying, showLaneIfLyrics] (int answer)
            {
                if (self == nullptr || self->songGeneration != generation)
                    return;

                if (answer == 1)
                    self->importPlainText (text, self->getSongLength());

                if (wasPlaying && self->transport != nullptr &&
                    self->transport->playState.get() == PlayState::stopped)
                    self->transport->setPlayState ((int) PlayState::playing);

                showLaneIfLyrics();
            });
        return true;
    }

    if (showMessages && context != nullptr)
        context->getUserDialogs().showNotice (dialogTitle,
                                              type == LrcLibDownloader::notFound ? "Unable to find lyrics for this song."
                                                                                 : message,
                                              {});
    showLaneIfLyrics();
    return false;
}
