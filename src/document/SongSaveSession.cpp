#include "document/SongSaveSession.h"

#include "document/SongFile.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"

#include <algorithm>

SongSaveSession::SongSaveSession (const SongFolderRules& rulesToUse, UserDialogs& dialogsToUse,
                                  const juce::File& documentFile, bool isNewSong, bool songOpenedWithoutView)
    : rules (rulesToUse)
    , dialogs (dialogsToUse)
    , originalFile (documentFile)
    , file (documentFile)
    , newSong (isNewSong)
    , openedWithoutView (songOpenedWithoutView)
{
}

bool SongSaveSession::makeFolder (const juce::File& folder)
{
    juce::Array<juce::File> missing;
    for (auto f = folder; !f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
        missing.add (f);

    if (!folder.createDirectory().wasOk())
        return false;
    madeFolders.addArray (missing);
    return true;
}

bool SongSaveSession::mayReplace (const juce::File& target)
{
    if (target == confirmedTarget)
        return true;
    if (!confirmOverwrite (dialogs, target))
        return false;
    confirmedTarget = target;
    return true;
}

void SongSaveSession::removeEmptyFoldersMadeFor (const std::function<bool (const juce::File&)>& shouldRemove)
{
    // Deepest first, so a parent made for the song becomes empty before it is looked at.
    std::sort (madeFolders.begin(), madeFolders.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });

    for (int i = 0; i < madeFolders.size();)
    {
        const auto folder = madeFolders.getReference (i);
        if (shouldRemove (folder) && folder.isDirectory() &&
            folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0 && folder.deleteFile())
            madeFolders.remove (i);
        else
            ++i;
    }
}

bool SongSaveSession::migrateToProjectFolder()
{
    // A song file the user made read-only stays where it is (its save then fails, saying so): the
    // move would delete it.
    if (file == juce::File() || SongFolderRules::isInSongFolder (file) || SongFile::isReadOnly (file))
        return false;

    const auto folder = SongFolderRules::getSongFolderFor (file);
    const auto target = SongFolderRules::getChildByName (folder, file.getFileNameWithoutExtension() +
                                                                     SongFolderRules::songFileExtension);

    // Another song may already have taken the folder's file; it is only replaced on the user's word,
    // and otherwise this song stays where it is.
    if (target.existsAsFile() && !mayReplace (target))
        return false;
    if (!makeFolder (folder))
        return false;

    file = target;
    moved = true;
    juce::Logger::writeToLog ("Migrated song file to new .lvsong format: " + folder.getFullPathName());
    return true;
}

bool SongSaveSession::copyAudioIntoSongFolder (const juce::File& playbackAudio)
{
    if (!playbackAudio.existsAsFile() || !SongFolderRules::hasSongAudioExtension (playbackAudio))
        return false;

    const auto copy = SongFolderRules::getChildByName (file.getParentDirectory(), playbackAudio.getFileName());
    if (copy.exists() || !playbackAudio.copyFileTo (copy))
        return false;

    // The framework's copy counts what it read, not what reached the disk: a copy that a full disk
    // cut short would be played in place of the song's audio.
    if (copy.getSize() != playbackAudio.getSize())
    {
        copy.deleteFile();
        return false;
    }
    copiedAudio = copy;
    return true;
}

juce::Result SongSaveSession::placeNewSong()
{
    if (!newSong)
        return juce::Result::ok();

    makeFolder (file.getParentDirectory());

    // A song that came without a stored view is an existing song file: its target is its own file.
    if (openedWithoutView)
        return juce::Result::ok();

    if (rules.isInsideSongDir (file) && (!file.existsAsFile() || mayReplace (file)))
        return juce::Result::ok();

    auto chosen = file;
    if (askForSongFile (dialogs, false, chosen))
    {
        abandon();
        return juce::Result::fail (cancelledMessage);
    }

    file = chosen;
    confirmedTarget = chosen;
    removeEmptyFoldersMadeFor ([this] (const juce::File& folder) { return !file.isAChildOf (folder); });
    return juce::Result::ok();
}

juce::Result SongSaveSession::write (const juce::ValueTree& songTree, int lineWrapLength)
{
    return SongFile::write (songTree, file, lineWrapLength);
}

juce::Result SongSaveSession::write (const juce::XmlElement& xml, int lineWrapLength)
{
    return SongFile::write (xml, file, lineWrapLength);
}

void SongSaveSession::finish (AppSettings& settings)
{
    if (moved && originalFile != file)
    {
        // A new song is named after its audio; a file that stood under that name belongs to another song.
        const bool originalIsOwn = !newSong || openedWithoutView;
        if (originalIsOwn && originalFile.existsAsFile())
            originalFile.deleteFile();
        settings.recentFiles.removeFile (originalFile);
        settings.saveRecentLists();
    }
    removeEmptyFoldersMadeFor ([this] (const juce::File& folder) { return !file.isAChildOf (folder); });
}

void SongSaveSession::abandon()
{
    // The copy of the audio was made for this save only.
    if (copiedAudio != juce::File())
        copiedAudio.deleteFile();
    copiedAudio = juce::File();

    file = originalFile;
    moved = false;
    confirmedTarget = juce::File();
    removeEmptyFoldersMadeFor ([] (const juce::File&) { return true; });
}

bool SongSaveSession::askForSongFile (UserDialogs& dialogsToUse, bool warnAboutOverwriting, juce::File& songFile)
{
    const auto chosen = dialogsToUse.chooseFileToSave (TRANS ("Save Song"), songFile, "*.song", warnAboutOverwriting);
    if (!chosen.has_value() || *chosen == juce::File())
        return true;

    auto completed = *chosen;
    if (completed.getFileExtension().isEmpty())
        completed = SongFolderRules::withFileExtensionByName (completed, SongFolderRules::songFileExtension);

    if (completed.exists() && !confirmOverwrite (dialogsToUse, completed))
        return true;

    songFile = completed;
    return false;
}

juce::String SongSaveSession::getOverwriteQuestion (const juce::File& existingFile)
{
    // The file name goes in after translation, so translators see one fixed text.
    return TRANS ("There's already a file called: FLNM").replace ("FLNM", existingFile.getFullPathName()) + "\n\n" +
           TRANS ("Are you sure you want to overwrite it?");
}

bool SongSaveSession::confirmOverwrite (UserDialogs& dialogsToUse, const juce::File& existingFile)
{
    return dialogsToUse.askOkCancel (TRANS ("File already exists"), getOverwriteQuestion (existingFile),
                                     TRANS ("Overwrite"), TRANS ("Cancel"));
}

bool SongSaveSession::isCancellation (const juce::Result& result)
{
    return result.failed() && result.getErrorMessage() == cancelledMessage;
}
