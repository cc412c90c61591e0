#include "stems/StemsDataModel.h"

#include "audio/AudioEngine.h"
#include "audio/LameEncoder.h"
#include "audio/MultiMixer.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/MusicTrackInfo.h"
#include "document/OpenSongFiles.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "document/SongInfoDataModel.h"
#include "document/UserDialogs.h"
#include "jobs/SaveAudioFilesJob.h"
#include "settings/AppSettings.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace stems_saving_detail
{
constexpr const char* songFolderStemsName = "stems";
constexpr const char* savingTaskName = "Saving Stems";
constexpr const char* stemFormats[] { ".flac", ".ogg", ".wav" };

AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

/** Tells the user which stems of an export could not be written; the files that were there under
    those names are as they were (the writer replaces a file only once its stem is complete). */
void reportFailedExport (const juce::StringArray& failedFiles)
{
    auto* context = AppContext::getInstance();
    auto& dialogs = context != nullptr ? context->getUserDialogs() : UserDialogs::getStandard();
    dialogs.showNotice (TRANS ("Stems not saved"),
                        TRANS ("These stems could not be written (is the disk full or the folder write protected?): "
                               "FILES. Any file of those names that was there is kept as it was.")
                            .replace ("FILES", failedFiles.joinIntoString (", ")),
                        TRANS ("OK"));
}

/** Tells the user that the song's own stems could not be saved (a stems folder that cannot be made,
    a full disk): they stay in the stem mixer unsaved, and the song's next save tries again. */
void reportUnsavedSongStems (const juce::String& reason)
{
    auto* context = AppContext::getInstance();
    auto& dialogs = context != nullptr ? context->getUserDialogs() : UserDialogs::getStandard();
    dialogs.showNotice (TRANS ("Stems not saved"),
                        reason + " " +
                            TRANS ("The stems stay in the stem mixer, unsaved: the next save of the song tries again."),
                        TRANS ("OK"));
}

/** Moves files into a folder as one set. Each is renamed where it can be; where the folder lies on
    another disk it is copied, and a copy counts only once it holds every byte of its original (the
    framework counts a copy by what it read, so a disk that filled up would otherwise cost the
    original). When a file cannot be moved whole, the ones moved before it go back and the copies
    are taken away, so the set is never split between the two folders; the originals of the copies
    are removed once every file has arrived.
*/
bool moveFilesWhole (const std::vector<juce::File>& files, const juce::File& folder)
{
    struct Moved
    {
        juce::File source, destination;
        bool renamed;
    };
    std::vector<Moved> moved;

    for (const auto& source : files)
    {
        const auto destination = SongFolderRules::getChildByName (folder, source.getFileName());
        if (std::rename (source.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
        {
            moved.push_back ({ source, destination, true });
            continue;
        }

        if (source.copyFileTo (destination) && destination.getSize() == source.getSize())
        {
            moved.push_back ({ source, destination, false });
            continue;
        }

        destination.deleteFile();
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        {
            if (it->renamed)
                std::rename (it->destination.getFullPathName().toRawUTF8(), it->source.getFullPathName().toRawUTF8());
            else
                it->destination.deleteFile();
        }
        return false;
    }

    for (const auto& file : moved)
        if (!file.renamed)
            file.source.deleteFile();
    return true;
}

juce::File getShownSongFile()
{
    auto* context = AppContext::getInstance();
    auto* song = context != nullptr ? context->getShownSongDocument() : nullptr;
    return song != nullptr ? song->getFile() : juce::File();
}

/** The "stems" folder of the shown song's song folder; none when the song does not live in one. */
juce::File getSongFolderStems()
{
    const auto songFile = getShownSongFile();
    if (songFile == juce::File() || !SongFolderRules::isInSongFolder (songFile))
        return {};
    return songFile.getParentDirectory().getChildFile (songFolderStemsName);
}

/** A track's name as a file name that stays inside its folder ("Trk" for a name that has nothing left). */
juce::String toStemFileName (const juce::String& trackName)
{
    auto name = juce::File::createLegalFileName (trackName).trim();
    if (name.isEmpty() || name.containsOnly ("."))
        name = "Trk";
    return name;
}

/** The files of the mixer's stems in a folder, in track order (tracks without audio left out). With
    `numberClashes`, a stem whose file name an earlier stem has taken (two stems of one name, or names
    that differ only in characters a file name cannot hold) is numbered as the framework numbers a
    taken name, "Vocals(2)", "Vocals(3)", passing over the names of the other stems.
*/
std::vector<juce::File> getStemFiles (const MultiMixer& mixer, const juce::File& folder, const juce::String& extension,
                                      bool numberClashes)
{
    juce::StringArray names;
    juce::Array<juce::File> ownFiles;
    for (int i = 0; i < mixer.getNumTracks(); ++i)
    {
        if (mixer.getTrackSource (i) != nullptr)
        {
            names.add (toStemFileName (mixer.getTrackName (i)));
            ownFiles.add (SongFolderRules::getChildByName (folder, names.strings.getLast() + extension));
        }
    }

    // Files compare as the platform compares file names (without regard to case where it does so).
    std::vector<juce::File> files;
    for (int i = 0; i < names.size(); ++i)
    {
        const auto isTaken = [&files] (const juce::File& file)
        { return std::find (files.begin(), files.end(), file) != files.end(); };

        const auto& own = ownFiles.getReference (i);

        auto file = own;
        for (int number = 2; numberClashes && (isTaken (file) || (file != own && ownFiles.contains (file))); ++number)
            file = SongFolderRules::getChildByName (folder, names[i] + "(" + juce::String (number) + ")" + extension);
        files.push_back (file);
    }
    return files;
}

juce::StringPairArray makeSongMetadata()
{
    juce::StringPairArray metadata;
    juce::String title, artist, album;
    if (auto* context = AppContext::getInstance())
        if (auto* info = context->getDataModelStore().tryGet<SongInfoDataModel>())
            if (const auto record = info->getTrackInfo())
            {
                title = record->tags.title;
                artist = record->tags.artist;
                album = record->tags.album;
            }

    metadata.set ("id3title", title);
    metadata.set ("id3artist", artist);
    metadata.set ("id3album", album);
    return metadata;
}

juce::AudioFormatManager* findFormats()
{
    auto* context = AppContext::getInstance();
    auto* engine = context != nullptr ? context->getAudioEngine() : nullptr;
    return engine != nullptr ? &engine->getFormatManager() : nullptr;
}

/** The extension a stem in that format gets on disk: the stem writer writes WAV in place of a format
    it has no writer for (MP3 without the encoder program).
*/
juce::String getWrittenExtension (const juce::String& extension)
{
    if (extension.equalsIgnoreCase (".mp3"))
        return getLameEncoderFormat() != nullptr ? extension : juce::String (".wav");

    auto* formats = findFormats();
    return formats == nullptr || formats->findFormatForFileExtension (extension) != nullptr ? extension
                                                                                          : juce::String (".wav");
}
} // namespace stems_saving_detail

juce::String StemsDataModel::getStemFileExtension()
{
    auto* settings = stems_saving_detail::findSettings();
    auto text = settings != nullptr ? settings->appSettings.getProperty (IDs::StemAudioFormat, "flac").toString()
                                    : juce::String ("flac");
    if (text.isEmpty())
        return ".flac";
    return text.startsWithChar ('.') ? text : "." + text;
}

int StemsDataModel::getDefaultQualityOptionIndex (const juce::String& extension)
{
    const auto name = extension.trimCharactersAtStart (".");
    if (name.equalsIgnoreCase ("flac"))
        return 5;
    if (name.equalsIgnoreCase ("ogg"))
        return 9;
    return 0;
}

juce::File StemsDataModel::getSaveFolder() const
{
    auto* settings = stems_saving_detail::findSettings();
    if (settings != nullptr && settings->getSaveStemsToSongFolder())
    {
        const auto songFolderStems = stems_saving_detail::getSongFolderStems();
        if (songFolderStems != juce::File())
            return songFolderStems;
    }
    return getStemCacheFolder (true, nullptr);
}

std::vector<juce::File> StemsDataModel::getExportFiles (const juce::File& folder) const
{
    if (mixer == nullptr)
        return {};

    const auto extension = stems_saving_detail::getWrittenExtension (getStemFileExtension());
    return stems_saving_detail::getStemFiles (*mixer, folder, extension, true);
}

void StemsDataModel::saveStemsWithSongInfo()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (stemsSaved || savingStems || mixer == nullptr || !ownAudio)
        return;

    const auto folder = getSaveFolder();
    if (folder == juce::File())
        return;

    launchSave (folder, true);
}

juce::Result StemsDataModel::exportStems (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (getExportFiles (folder).empty())
        return juce::Result::fail (TRANS ("The song has no stems to save."));

    if (!folder.isDirectory() && folder.createDirectory().failed())
        return juce::Result::fail (TRANS ("The folder \"FOLDER\" could not be made.")
                                       .replace ("FOLDER", folder.getFullPathName()));

    launchSave (folder, false);
    return juce::Result::ok();
}

void StemsDataModel::exportStemsToChosenFolder()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* context = AppContext::getInstance();
    auto& dialogs = context != nullptr ? context->getUserDialogs() : UserDialogs::getStandard();
    const auto chosen = dialogs.chooseFolder (TRANS ("Save Stems"), getSaveFolder().getParentDirectory());
    if (!chosen.has_value())
        return;

    // The song's own audio (a stem opened as a song, or a song made of stem files) is never replaced
    // by an export, whatever the user answers to replacing files.
    const auto songFiles = OpenSongFiles::list();
    juce::StringArray existing;
    for (const auto& file : getExportFiles (*chosen))
    {
        if (OpenSongFiles::isOneOf (file, songFiles))
        {
            dialogs.showNotice (TRANS ("Stems not saved"), OpenSongFiles::refusal (file), TRANS ("OK"));
            return;
        }
        if (file.exists())
            existing.add (file.getFileName());
    }

    if (!existing.isEmpty() &&
        !dialogs.askOkCancel (TRANS ("Replace Stems?"),
                              TRANS ("The folder \"FOLDER\" already holds FILES. Do you want to replace them?")
                                  .replace ("FOLDER", chosen->getFullPathName())
                                  .replace ("FILES", existing.joinIntoString (", ")),
                              TRANS ("Replace"), TRANS ("Cancel")))
        return;

    if (const auto result = exportStems (*chosen); result.failed())
        dialogs.showNotice (TRANS ("Stems not saved"), result.getErrorMessage(), TRANS ("OK"));
}

void StemsDataModel::launchSave (const juce::File& folder, bool asSongStems)
{
    using namespace stems_saving_detail;

    juce::Logger::writeToLog ("Saving Stems to dir: " + folder.getFullPathName());

    // An export names its files as they will be written, as the user was asked about them: the
    // writer's WAV fallback would delete a file of the format's name in the user's folder. The
    // song's own stems folder is the program's, where that file is an older copy of the stem.
    const auto extension = asSongStems ? getStemFileExtension() : getWrittenExtension (getStemFileExtension());
    std::vector<std::shared_ptr<juce::PositionableAudioSource>> sources;
    for (int i = 0; i < mixer->getNumTracks(); ++i)
        if (auto source = mixer->getTrackSource (i))
            sources.push_back (std::move (source));

    // Two stems of one name would be written to one file, the second over the first. The song's own
    // stems are found again by their track names, which the separation makes distinct.
    std::vector<std::string> paths;
    for (const auto& file : getStemFiles (*mixer, folder, extension, !asSongStems))
        paths.push_back (file.getFullPathName().toStdString());

    if (sources.empty())
        return;

    if (asSongStems && !folder.isDirectory() && folder.createDirectory().failed())
    {
        juce::Logger::writeToLog ("Could not make the stems folder " + folder.getFullPathName());
        reportUnsavedSongStems (TRANS ("The stems folder \"FOLDER\" could not be made.")
                                    .replace ("FOLDER", folder.getFullPathName()));
        return;
    }

    // The song's stems count as saved from the start, so the save is not offered twice.
    if (asSongStems)
    {
        stemsSaved = true;
        savingStems = true;
        listeners.call ([] (Listener& l) { l.stemsSavedChanged (true); });
    }

    struct Batch
    {
        size_t expected = 0;
        std::vector<juce::File> written;
        juce::StringArray failed;
    };
    auto batch = std::make_shared<Batch>();
    batch->expected = paths.size();
    ++stemWritesRunning;

    RunSaveAudioFilesJob (
        savingTaskName, paths, std::move (sources),
        [model = juce::WeakReference<StemsDataModel> (this), batch, asSongStems, folder,
         saved = std::weak_ptr<MultiMixer> (mixer)] (std::string fileName, SaveAudioFilesTask::CallbackStatus status)
        {
            if (status == SaveAudioFilesTask::fileWritten)
                batch->written.emplace_back (juce::String (fileName));
            else if (status == SaveAudioFilesTask::fileFailed)
                batch->failed.add (juce::File (juce::String (fileName)).getFileName());
            else if (status == SaveAudioFilesTask::batchEnded)
            {
                const auto complete = batch->failed.isEmpty() && batch->written.size() == batch->expected;
                juce::Logger::writeToLog (complete ? "Stems saved" : "Saving stems failed or was stopped");

                // A stem that could not be written is reported; a save the user stopped is not.
                if (!batch->failed.isEmpty())
                {
                    if (asSongStems)
                        reportUnsavedSongStems (
                            TRANS ("These stems could not be written into the folder \"FOLDER\" (is the disk full "
                                   "or the folder write protected?): FILES.")
                                .replace ("FOLDER", folder.getFullPathName())
                                .replace ("FILES", batch->failed.joinIntoString (", ")));
                    else
                        reportFailedExport (batch->failed);
                }

                if (model == nullptr)
                    return;

                --model->stemWritesRunning;
                if (asSongStems)
                    model->finishSave (complete, std::move (batch->written), saved.lock());
            }
        },
        44100, findFormats(), getDefaultQualityOptionIndex (extension), makeSongMetadata(), jobPool);
}

void StemsDataModel::finishSave (bool succeeded, std::vector<juce::File> written,
                                 const std::shared_ptr<MultiMixer>& saved)
{
    JUCE_ASSERT_MESSAGE_THREAD

    savingStems = false;

    // Only a complete save clears the stems' copies in the other formats, which would otherwise be
    // found before the new files.
    if (succeeded)
        for (const auto& file : written)
            for (const auto* extension : stems_saving_detail::stemFormats)
            {
                const auto other = SongFolderRules::withFileExtensionByName (file, extension);
                if (other != file && other.existsAsFile() && mayDeleteIn (other.getParentDirectory()))
                    other.moveToTrash();
            }

    // Stems that took the saved ones' place meanwhile (a separation that ended, another song) are
    // not the ones written: whether they are saved is theirs to say.
    if (saved == nullptr || saved != mixer)
        return;

    stemsSaved = succeeded;
    listeners.call ([succeeded] (Listener& l) { l.stemsSavedChanged (succeeded); });
}

bool StemsDataModel::mayDeleteIn (const juce::File& folder) const
{
    auto* settings = stems_saving_detail::findSettings();
    if (settings == nullptr || folder == juce::File())
        return false;

    const auto cacheRoot = settings->getStemCacheDir();
    if (cacheRoot != juce::File() && folder.isAChildOf (cacheRoot))
        return true;

    return folder.getFileName() == stems_saving_detail::songFolderStemsName &&
           folder.getParentDirectory().hasFileExtension (SongFolderRules::songFolderExtension);
}

void StemsDataModel::deleteSavedStemFiles()
{
    auto* settings = stems_saving_detail::findSettings();
    if (settings != nullptr && settings->getSaveStemsToSongFolder())
    {
        const auto songFolderStems = stems_saving_detail::getSongFolderStems();
        if (songFolderStems.isDirectory())
            deleteStemFilesIn (songFolderStems, true);
        return;
    }

    const auto cache = getStemCacheFolder (true, nullptr);
    if (cache != juce::File() && cache.isDirectory())
        deleteStemFilesIn (cache, true);
}

void StemsDataModel::deleteStemFilesIn (const juce::File& folder, bool removeEmptyFolder)
{
    if (!folder.isDirectory() || !mayDeleteIn (folder))
        return;

    for (const auto& file : listStemFiles (folder))
        for (const auto* extension : stems_saving_detail::stemFormats)
        {
            const auto candidate = SongFolderRules::withFileExtensionByName (file, extension);
            if (candidate.existsAsFile())
                candidate.moveToTrash();
        }

    if (removeEmptyFolder && folder.isDirectory() &&
        folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) == 0 &&
        folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile();
}

void StemsDataModel::copyStemsToSongFolder (const juce::File& songFile, const juce::File& songFolder)
{
    auto* settings = stems_saving_detail::findSettings();
    if (settings == nullptr || !settings->getSaveStemsToSongFolder())
        return;

    const auto target = songFolder.getChildFile (stems_saving_detail::songFolderStemsName);
    if (target.isDirectory() && !listStemFiles (target).empty())
        return;

    const auto old = getStemCacheFolder (false, &songFile);
    const auto files = listStemFiles (old);
    const auto makesTarget = !target.exists();
    if (files.empty() || target.createDirectory().failed())
        return;

    if (!stems_saving_detail::moveFilesWhole (files, target))
    {
        // A folder made for the stems that did not come leaves the song folder as it was.
        if (makesTarget && target.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            target.deleteFile();
        return;
    }

    if (mayDeleteIn (old) && old.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        old.deleteFile();
}

bool StemsDataModel::canRevealStemsFolder() const
{
    return ownAudio && countStemFiles() > 0;
}

void StemsDataModel::revealStemsFolder()
{
    auto* settings = stems_saving_detail::findSettings();
    auto folder = getStemCacheFolder (true, nullptr);
    if (settings != nullptr && settings->getSaveStemsToSongFolder())
    {
        const auto songFolderStems = stems_saving_detail::getSongFolderStems();
        if (songFolderStems != juce::File())
            folder = songFolderStems;
    }
    if (!folder.isDirectory())
        folder = getStemsFolder (true);

    if (auto* context = AppContext::getInstance())
        context->getUserDialogs().revealInFileManager (folder);
}
