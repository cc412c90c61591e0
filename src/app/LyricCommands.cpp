/*
 * Looks up the lyric model in the data-model store each time a command arrives, and treats a
 * missing model as a command that cannot run. An import returns while its dialog is still open;
 * the close callback checks that the same song is shown and then passes the text to
 * importDialogText. An export is rendered to text first, and exportText then takes it through its
 * refusals, the file choice and the remembered folder to writeWithCrLf. Refusals and write
 * failures reach the user as notices, not through return values.
 */
#include "app/LyricCommands.h"

#include "app/CommandIDs.h"
#include "analysis/sections/files/FileReplacement.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/OpenSongFiles.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "jobs/SongJobGuard.h"
#include "library/LrcText.h"
#include "library/LyricDataModel.h"
#include "settings/AppSettings.h"
#include "ui/library/LyricImportDialog.h"

namespace LyricCommandsDetail
{
// Without an audio model the length is 0.0, so an import still runs and passes that 0.0 to the
// lyric parser.
double findSongLength (AppContext& context)
{
    auto* audio = context.getDataModelStore().tryGet<AudioDataModel>();
    return audio != nullptr ? audio->getAudioLength() : 0.0;
}

juce::File defaultExportFile (AppContext& context, const juce::File& folder, const char* extension)
{
    // The proposed name comes from the audio file of the song. An empty or relative path falls
    // back to "lyrics", because juce::File must be built from an absolute path.
    auto* audio = context.getDataModelStore().tryGet<AudioDataModel>();
    const auto audioPath = audio != nullptr ? audio->getAudioFilename() : juce::String();
    const auto name = juce::File::isAbsolutePath (audioPath) ? juce::File (audioPath).getFileNameWithoutExtension()
                                                              : juce::String ("lyrics");
    // The whole name is kept: "My.Song.mp3" proposes "My.Song.lrc".
    return SongFolderRules::getChildByName (folder, name + "." + extension);
}

/** True when a line of the song's lyrics holds words: not only the "..." of an instrumental gap. */
bool holdsWords (LyricDataModel& lyrics)
{
    for (const auto& line : lyrics.getLyricTree())
    {
        // Trimming makes a line of spaces count as empty, and a line without the text property
        // reads as an empty string, so neither makes the song exportable.
        const auto text = line[IDs::markerText].toString().trim();
        if (text.isNotEmpty() && text != LrcText::gapText)
            return true;
    }
    return false;
}

// The steps run from refusal to side effect: lyrics without words stop before a dialog opens, and
// an open song's file is refused before the folder is remembered or anything is written.
void exportText (AppContext& context, LyricDataModel& lyrics, const juce::String& title, const char* pattern,
                 const char* extension, const juce::File& folder, const juce::String& text)
{
    auto& dialogs = context.getUserDialogs();

    // An empty file would stand for lyrics that the song does not have.
    if (!holdsWords (lyrics))
    {
        dialogs.showNotice ("Export Lyrics", "This song has no lyrics to export. No file was written.", {});
        return;
    }

    const auto chosen = dialogs.chooseFileToSave (title, defaultExportFile (context, folder, extension), pattern, true);
    // No value means that no file was chosen. The export ends without a notice and the remembered
    // folder stays as it was.
    if (!chosen.has_value())
        return;

    if (OpenSongFiles::holds (*chosen))
    {
        dialogs.showNotice (TRANS ("Export Error"), OpenSongFiles::refusal (*chosen), TRANS ("OK"));
        return;
    }

    // The folder is stored before the write, so the next export starts there even when this write
    // fails. LRC and text exports keep separate folders.
    if (auto* settings = context.getAppSettings())
    {
        // Wrapping the extension in a juce::String compares the characters; comparing two C
        // strings with == would compare their addresses.
        if (juce::String (extension) == "lrc")
            settings->setLyricExportLrcDir (chosen->getParentDirectory());
        else
            settings->setLyricExportTextDir (chosen->getParentDirectory());
    }

    if (!LyricCommands::writeWithCrLf (*chosen, text))
        dialogs.showNotice ("Export Lyrics", "The lyrics could not be written to " + chosen->getFullPathName() + ".",
                            {});
}
} // namespace LyricCommandsDetail

bool LyricCommands::handles (juce::CommandID id)
{
    using ID = CommandIDs;
    // These ids must match the cases in perform: one listed only here would reach the default case
    // there and come back false.
    return id == ID::downloadLyrics || id == ID::importLyricLrc || id == ID::importLyricText ||
           id == ID::exportLyricLrc || id == ID::exportLyricText;
}

// Without a lyric model the entry is switched off whatever its id, so pass only ids that handles
// accepts.
void LyricCommands::adjustInfo (AppContext& context, juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    auto* lyrics = context.getDataModelStore().tryGet<LyricDataModel>();
    if (lyrics == nullptr)
    {
        info.setActive (false);
        return;
    }

    if (id == CommandIDs::downloadLyrics && !lyrics->hasService())
    {
        info.shortName = "Download Lyrics (no lyrics service set up)";
        info.setActive (false);
    }
}

bool LyricCommands::writeWithCrLf (const juce::File& file, const juce::String& text)
{
    // Line ends are first brought to LF and then widened. "a\r\nb\nc" becomes "a\nb\nc" and then
    // "a\r\nb\r\nc"; without the first step the existing pair would turn into "\r\r\n". A lone CR
    // is left as it is.
    const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    return replaceFileWithText (file, crlf, nullptr);
}

void LyricCommands::importDialogText (AppContext& context, LyricDataModel& lyrics, bool lrc, int result,
                                      const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Ok on the untouched placeholder (or on nothing) imports nothing: the song's lyrics stay as they are.
    if (result != 1 || !LyricImportDialog::holdsLyrics (text))
        return;

    // An LRC text without a single timed line would only empty the song's lyrics.
    if (lrc && !LrcText::holdsLines (text))
    {
        context.getUserDialogs().showNotice (
            "Import Lyrics", "No timed lyric lines could be read from this LRC text. The song's lyrics were kept.", {});
        return;
    }

    const auto length = LyricCommandsDetail::findSongLength (context);
    // The lane is brought up only when the model reports a successful import, and only if someone
    // has set the callback.
    const auto imported = lrc ? lyrics.parseLrc (text, length) : lyrics.importPlainText (text, length);
    if (imported && lyrics.onShowLyricLane != nullptr)
        lyrics.onShowLyricLane();
}

// True means that the command was taken on, not that it succeeded: a cancelled or failed export
// also returns true. False means no lyric model, no shown song or an id that is not handled here.
bool LyricCommands::perform (AppContext& context, juce::CommandID id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using ID = CommandIDs;
    using namespace LyricCommandsDetail;

    auto* lyrics = context.getDataModelStore().tryGet<LyricDataModel>();
    if (lyrics == nullptr || context.getShownSongDocument() == nullptr)
        return false;

    auto* settings = context.getAppSettings();

    switch (id)
    {
        case ID::downloadLyrics:
            lyrics->downloadLyricsForCurrentSong (true, true);
            return true;

        case ID::importLyricLrc:
        case ID::importLyricText:
        {
            const auto lrc = id == ID::importLyricLrc;
            // The dialog's callback can run after this method has returned, so it holds the model
            // weakly and finds null if the model has been deleted meanwhile.
            juce::WeakReference<LyricDataModel> model (lyrics);
            LyricImportDialog::ShowDialog (
                *lyrics, lrc ? "Import LRC/Synchronized Lyric" : "Import TEXT Lyric", lrc ? "LRC" : "TEXT",
                lrc ? "*.lrc" : "*.txt",
                [model, lrc, openedFor = SongJobGuard()] (int result, const juce::String& text)
                {
                    auto* c = AppContext::getInstance();
                    if (c == nullptr || model == nullptr)
                        return;

                    // The lyrics were entered for the song shown when the dialog opened. Another song
                    // may be shown by the time it closes (playlist playback moves on when a song
                    // ends): it keeps its own lyrics.
                    if (result == 1 && !openedFor.isSongStillShown())
                    {
                        // This is reached only after Ok. Cancelling after a song change skips the
                        // notice and ends in importDialogText, which ignores results other than 1.
                        c->getUserDialogs().showNotice ("Import Lyrics",
                                                        "The song shown changed while the lyrics were being "
                                                        "entered; they were not imported.",
                                                        {});
                        return;
                    }

                    importDialogText (*c, *model, lrc, result, text);
                });
            return true;
        }

        case ID::exportLyricLrc:
            // The LRC text is built before exportText runs its checks, so it is rendered even when
            // the export is then refused or cancelled.
            exportText (context, *lyrics, "Save lyric to LRC file...", "*.lrc", "lrc",
                        settings != nullptr ? settings->getLyricExportLrcDir() : juce::File(), lyrics->exportLrc());
            return true;

        case ID::exportLyricText:
            exportText (context, *lyrics, "Export lyric text to file...", "*.txt", "txt",
                        settings != nullptr ? settings->getLyricExportTextDir() : juce::File(),
                        lyrics->getLyricText (true));
            return true;

        default:
            return false;
    }
}
