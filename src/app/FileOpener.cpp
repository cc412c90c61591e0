/*
 * Opens whatever path the user supplies and turns it into a new song, a loaded song, a playlist or
 * an import into the open song. The central path is openFile: it resolves the path, lets FileKinds
 * classify a file or gathers the audio files of a folder, and reports the outcome to the host.
 * Songs are built here as SongDocument objects, but they become the open song only when the host's
 * editDocument accepts them. The select methods and openRecentFile feed the same loading code from
 * dialogs and the menu. Settings and models are looked up through AppContext at each use and may
 * be absent.
 */
#include "app/FileOpener.h"

#include "audio/AudioFileLoader.h"
#include "audio/AudioFormatRegistry.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/SongDocumentServices.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/SafeXml.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "models/MetronomeDataModel.h"
#include "settings/AppSettings.h"
#include "stems/StemsDataModel.h"
#include "transcription/PitchDataModel.h"
#include "ui/workspace/AnnotationImport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace detail
{
// Null when there is no context or it has no settings; callers then use their own defaults.
AppSettings* findFileOpenerSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

// Without a context or a registered metronome model no count-in can be running. The store is asked
// with contains first, so get is called only for a model that is registered.
bool isCountInRunning()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr || !context->getDataModelStore().contains (MetronomeDataModel::storeName))
        return false;
    return context->getDataModelStore().get<MetronomeDataModel>().countInRunning;
}

// Without settings the rules are built from default-constructed folders, so callers get a usable
// object either way.
SongFolderRules fileOpenerFolderRules()
{
    if (auto* settings = findFileOpenerSettings())
        return SongFolderRules::fromSettings (*settings);
    return SongFolderRules (SongFolderRules::Folders {});
}
} // namespace detail

FileOpener::FileOpener (Host& hostToUse, AudioDataModelInterface& audioModelToUse,
                        juce::AudioFormatManager& formatsToUse)
    : host (hostToUse)
    , audioModel (audioModelToUse)
    , formats (formatsToUse)
{
}

// The realtime query asks for the state of the keys now. The modifiers of the last handled event
// can be out of date, for example after a drag from another program.
bool FileOpener::isShiftHeld()
{
    return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
}

//==============================================================================
FileOpener::Outcome FileOpener::openFile (const juce::String& path, bool lookForExistingSong)
{
    // A relative path, as typed on a command line, is resolved against the working directory;
    // getChildFile returns an absolute path unchanged.
    JUCE_ASSERT_MESSAGE_THREAD

    auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // A song folder is swapped for the song file inside it. Otherwise it would be taken for a
    // plain folder below and searched for audio files.
    if (file.isDirectory() && file.hasFileExtension (SongFolderRules::songFolderExtension))
        file = SongFolderRules::resolveSongFile (file);

    // Everything that is not an existing file goes to openFolder, a missing path included, and
    // ends there in a notice if no audio files are found.
    const auto outcome =
        file.existsAsFile() ? openExistingFile (file, lookForExistingSong) : openFolder (file, lookForExistingSong);

    // The host hears of every outcome, also when nothing was opened, and gets the focus request
    // after that.
    host.fileOpened (outcome);
    host.focusMainContent();
    return outcome;
}

// Returns the name of the page to switch to, or an empty string to leave the side panel as it is.
// A closed panel is not opened for this.
juce::String FileOpener::getSidePanelPageAfterOpen (Outcome opened, bool sidePanelOpen, const juce::String& currentPage,
                                                    const juce::ValueTree& appSettings, bool songHasCover)
{
    // A playlist page the user is on is never taken away.
    if (!sidePanelOpen || currentPage == "Playlist")
        return {};

    // A property that was never set counts as true. With the panel open on another page and no
    // stored choice, a song with a cover gives "Song Info", and one without a cover leaves the
    // page alone.
    if (opened == Outcome::songOpened && songHasCover &&
        (bool) appSettings.getProperty (IDs::OnAudioSongLoadedShowTab, true))
        return "Song Info";

    if (opened == Outcome::playlistOpened && (bool) appSettings.getProperty (IDs::OnPlaylistLoadedShowTab, true))
        return "Playlist";

    return {};
}

// Imports into the open song return nothing as their outcome, whether they succeed or not, because
// the open song stays the same. Only a song or a playlist that was accepted gives another outcome.
FileOpener::Outcome FileOpener::openExistingFile (const juce::File& file, bool lookForExistingSong)
{
    using Kind = FileKinds::Kind;

    switch (const auto kind = FileKinds::getKind (file, formats))
    {
        case Kind::video:
            // When no existing song is loaded, songOpened rests on the host's answer to
            // startVideoImport.
            return createFromVideo (file, lookForExistingSong) ? Outcome::songOpened : Outcome::nothing;

        case Kind::audio:
            return createFromAudioFile (file, lookForExistingSong) ? Outcome::songOpened : Outcome::nothing;

        case Kind::songDocument:
            return loadSongDocument (file, startModeFromSettings) != nullptr ? Outcome::songOpened : Outcome::nothing;

        case Kind::labelColourSchemes:
            openLabelColourSchemes (file);
            return Outcome::nothing;

        case Kind::unrecognised:
            reportUnrecognised (file);
            return Outcome::nothing;

        case Kind::chordLabels:
        case Kind::beatsList:
            importAnnotations (kind, file);
            return Outcome::nothing;

        case Kind::playlist:
            if (host.openPlaylist (file))
                return Outcome::playlistOpened;
            juce::Logger::writeToLog ("Failed opening (corrupted) playlist: '" + file.getFullPathName());
            getUserDialogs().showNotice (TRANS ("Playlist is not a valid Lyrevale Playlist file."), {}, {});
            return Outcome::nothing;

        case Kind::lyrics:
            importLyrics (file);
            return Outcome::nothing;

        case Kind::midi:
            importMidi (file);
            return Outcome::nothing;
    }
    // Each kind returns from the switch. As there is no default case, a compiler can warn when a
    // kind is added to the enum but not here.
    return Outcome::nothing;
}

void FileOpener::importMidi (const juce::File& file)
{
    auto* context = AppContext::getInstance();
    auto* pitches = context != nullptr ? context->getDataModelStore().tryGet<PitchDataModel>() : nullptr;
    // A null context also leaves pitches null, so the second test reaches context only when there
    // is one.
    if (pitches == nullptr || context->getShownSongDocument() == nullptr)
    {
        getUserDialogs().showNotice (TRANS ("Cannot Open File"),
                                     TRANS ("Open a song first: MIDI files are imported as a note group of the open song.") +
                                         "\n\n'" + file.getFullPathName() + "'",
                                     {});
        return;
    }

    // The import answers with the name of the new note group; an empty name means that no group
    // was made.
    const auto group = pitches->importMidiFile (file);
    if (group.isEmpty())
    {
        juce::Logger::writeToLog ("MIDI file without notes or unreadable: '" + file.getFullPathName() + "'");
        getUserDialogs().showNotice (TRANS ("Cannot Open File"),
                                     TRANS ("The file is not a MIDI file or holds no notes:") + "\n\n'" +
                                         file.getFullPathName() + "'",
                                     {});
        return;
    }
    juce::Logger::writeToLog ("Imported MIDI file '" + file.getFullPathName() + "' as the note group " + group);
}

void FileOpener::importLyrics (const juce::File& file)
{
    auto* context = AppContext::getInstance();
    if (context == nullptr || context->getShownSongDocument() == nullptr)
    {
        getUserDialogs().showNotice (TRANS ("Cannot Open File"),
                                     TRANS ("Open a song first: lyrics are imported into the open song."), {});
        return;
    }

    auto& services = context->getSongDocumentServices();
    auto* audio = context->getDataModelStore().tryGet<AudioDataModel>();
    // The import is given the length of the audio, or 0.0 when no audio model is registered. The
    // lyric lane is shown only after lyrics were read.
    if (services.importLrcFile (file, audio != nullptr ? audio->getAudioLength() : 0.0))
        services.showLyricLane();
    else
        getUserDialogs().showNotice (TRANS ("Cannot Open File"),
                                     TRANS ("The file holds no lyrics that could be read: ") + file.getFileName(), {});
}

// Meant for chord labels and beats lists only: a kind other than chordLabels is read as a beats
// file, and openExistingFile passes just these two.
void FileOpener::importAnnotations (FileKinds::Kind kind, const juce::File& file)
{
    auto* context = AppContext::getInstance();
    auto* tracks = host.getReferenceTracks();

    if (context == nullptr || tracks == nullptr || context->getShownSongDocument() == nullptr)
    {
        // The kind's name is put in place of KIND after translation, so a single sentence has to
        // be translated for both kinds.
        getUserDialogs().showNotice (TRANS ("Cannot Open File"),
                                     TRANS ("Open a song first: KIND files are shown beside the open song.")
                                             .replace ("KIND", describeKind (kind)) +
                                         "\n\n'" + file.getFullPathName() + "'",
                                     {});
        return;
    }

    const auto result = kind == FileKinds::Kind::chordLabels ? AnnotationImport::importChordLabFile (file, *tracks)
                                                             : AnnotationImport::importBeatsFile (file, *tracks);
    if (result.failed())
    {
        juce::Logger::writeToLog ("Annotation file not imported: " + result.getErrorMessage());
        getUserDialogs().showNotice (TRANS ("Cannot Open File"), result.getErrorMessage(), {});
    }
}

FileOpener::Outcome FileOpener::openFolder (const juce::File& folder, bool lookForExistingSong)
{
    // The search is given the limit on stem files. An empty list ends in one notice, whose text
    // covers too many files as well as none.
    const auto files = StemsDataModel::findStemAudioFiles (folder, StemsDataModel::maxStemFiles);
    if (files.empty())
    {
        getUserDialogs().showNotice (TRANS ("Inadequate Files"), TRANS ("Either Too many or no files were dropped."),
                                     {});
        return Outcome::nothing;
    }

    return createFromAudioFiles (files, lookForExistingSong) ? Outcome::songOpened : Outcome::nothing;
}

void FileOpener::openLabelColourSchemes (const juce::File& file)
{
    auto* context = AppContext::getInstance();
    auto* schemes = context != nullptr ? context->getMarkerLabelSets() : nullptr;
    // Without a place to load schemes into, the file is left unread and no notice appears.
    if (schemes == nullptr)
        return;

    // A file of all schemes replaces them all; a file of one scheme replaces the scheme of its kind.
    bool loaded = false;
    // The root tag decides how the file is read: the tag for the whole collection loads all
    // schemes, while another tag is looked up as the name of a single scheme. A file that cannot
    // be parsed, an unknown tag and a refused load all leave loaded false and share the notice at
    // the end.
    if (const auto xml = SafeXml::parseFile (file, MarkerLabelSets::maxFileBytes))
    {
        if (xml->hasTagName (IDs::MarkerLabelSets.toString()))
            loaded = schemes->loadAllFromXml (*xml);
        else if (auto scheme = schemes->getLabelSet (xml->getTagName()))
            loaded = scheme->importFromFile (file);
    }

    if (loaded)
    {
        juce::Logger::writeToLog ("Imported label-color schemes: '" + file.getFullPathName() + "'");
        return;
    }

    juce::Logger::writeToLog ("File is not a label-color scheme file: '" + file.getFullPathName() + "'");
    getUserDialogs().showNotice (
        TRANS ("Invalid data file"),
        TRANS ("The file doesn't contain Label-Color schemes:") + "\n\n'" + file.getFullPathName() + "'", {});
}

// Gives the translated name for use inside a sentence; an unrecognised file has no name and gives
// an empty string.
juce::String FileOpener::describeKind (FileKinds::Kind kind)
{
    using Kind = FileKinds::Kind;
    switch (kind)
    {
        case Kind::video:
            return TRANS ("video");
        case Kind::playlist:
            return TRANS ("playlist");
        case Kind::lyrics:
            return TRANS ("LRC lyrics");
        case Kind::chordLabels:
            return TRANS ("chord label");
        case Kind::beatsList:
            return TRANS ("beats list");
        case Kind::midi:
            return TRANS ("MIDI");
        case Kind::audio:
            return TRANS ("audio");
        case Kind::songDocument:
            return TRANS ("song");
        case Kind::labelColourSchemes:
            return TRANS ("label-color scheme");
        case Kind::unrecognised:
            break;
    }
    return {};
}

void FileOpener::reportNotAvailable (FileKinds::Kind kind, const juce::File& file)
{
    juce::Logger::writeToLog ("Opening " + describeKind (kind) + " files is not available: '" + file.getFullPathName() +
                              "'");
    getUserDialogs().showNotice (TRANS ("Cannot Open File"),
                                 TRANS ("Opening KIND files is not available in this version of Lyrevale Pro:")
                                         .replace ("KIND", describeKind (kind)) +
                                     "\n\n'" + file.getFullPathName() + "'",
                                 {});
}

void FileOpener::reportUnrecognised (const juce::File& file)
{
    juce::Logger::writeToLog ("File dropped '" + file.getFullPathName() + "' is not a recognized file.");
    getUserDialogs().showNotice (TRANS ("Invalid File Dropped."),
                                 TRANS ("The file dropped is not a recognized file:\n\n'") + file.getFullPathName(),
                                 {});
}

//==============================================================================
int FileOpener::getSongStartModeFromSettings() const
{
    // Playing at the start is the default: missing settings give 1, the same as the setting
    // switched on.
    const auto* settings = detail::findFileOpenerSettings();
    return (settings == nullptr || settings->getOnAudioSongLoadedStartPlaying()) ? 1 : 0;
}

int FileOpener::getNewSongStartMode() const
{
    // A new song takes 2 where a loaded one takes 1, and both take 0 when the setting is off.
    return 2 * getSongStartModeFromSettings();
}

// Returns the document only if the host accepted it. Null stands for a path that is no song file,
// a running count-in or a refusal by the host, and no notice is shown here. The path may also be a
// song folder, which is resolved first.
std::shared_ptr<SongDocument> FileOpener::loadSongDocument (const juce::File& fileToOpen, int startMode)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto file = SongFolderRules::resolveSongFile (fileToOpen);
    // A count-in on screen belongs to the open song; nothing replaces it meanwhile.
    if (!file.existsAsFile() || !file.hasFileExtension (SongFolderRules::songFileExtension) ||
        detail::isCountInRunning())
        return nullptr;

    // The placeholder value is replaced before the document is built, so SongDocument receives an
    // actual start mode.
    if (startMode == startModeFromSettings)
        startMode = getSongStartModeFromSettings();

    // Ownership is shared with the host through the pointer. If the host declines, the last
    // reference held here goes and the new document is destroyed.
    auto song = std::make_shared<SongDocument> (audioModel, file, startMode);
    return host.editDocument (song, {}) ? song : nullptr;
}

// Finds the song that the folder rules assign to an audio file, a video or a stem folder, and
// loads it if its file exists.
std::shared_ptr<SongDocument> FileOpener::openExistingSongFor (const juce::File& audioFileOrFolder)
{
    const auto songFile = detail::fileOpenerFolderRules().getDefaultSongFileFor (audioFileOrFolder);
    if (!songFile.existsAsFile())
        return nullptr;
    return loadSongDocument (songFile, startModeFromSettings);
}

bool FileOpener::createFromAudioFile (const juce::File& file, bool lookForExistingSong)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!file.existsAsFile() || AudioFormatRegistry::findFormatForFile (formats, file) == nullptr)
        return false;

    // Once a song file exists, its loading decides the result. If it fails, false is returned and
    // no second song is made for the same audio.
    if (lookForExistingSong && detail::fileOpenerFolderRules().getDefaultSongFileFor (file).existsAsFile())
        return openExistingSongFor (file) != nullptr;

    // Audio that cannot be read is refused before anything of the open song changes.
    if (!canLoadAudio (file))
    {
        getUserDialogs().showNotice (
            TRANS ("Unable to load Audio file"),
            TRANS ("We were unable to load:\n\n") + file.getFullPathName() +
                TRANS ("\n\nThe audio file format may not be supported or the audio file is corrupt."),
            TRANS ("OK"));
        return false;
    }

    // The document starts with an empty juce::File because it has no song file yet; createNewSong
    // then gives it the audio file.
    auto song = std::make_shared<SongDocument> (audioModel, juce::File(), getNewSongStartMode());
    song->createNewSong (file);
    return host.editDocument (song, {});
}

// Two hurdles have to be passed: a reader can be made for the file, and the loader accepts that
// reader. The null test comes first because the second step dereferences the reader.
bool FileOpener::canLoadAudio (const juce::File& file)
{
    const auto reader = AudioFileLoader::createReaderFor (file, 0.0);
    return reader != nullptr && AudioFileLoader::checkReaderCanBeLoaded (*reader, 0.0).wasOk();
}

bool FileOpener::createFromVideo (const juce::File& video, bool lookForExistingSong)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!FileKinds::isVideoFile (video))
        return false;

    if (lookForExistingSong && detail::fileOpenerFolderRules().getDefaultSongFileFor (video).existsAsFile())
        return openExistingSongFor (video) != nullptr;

    // No song is built here. The host starts the import, and its answer becomes the result.
    return host.startVideoImport (video);
}

bool FileOpener::createFromAudioFiles (const std::vector<juce::File>& files, bool lookForExistingSong)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (files.empty())
        return false;

    // Only the folder of the first file is used to look for an existing song, so the files are
    // expected to come from one folder, as those from openFolder do.
    const auto folder = files.front().getParentDirectory();
    if (lookForExistingSong && detail::fileOpenerFolderRules().getDefaultSongFileFor (folder).existsAsFile())
        return openExistingSongFor (folder) != nullptr;

    auto song = std::make_shared<SongDocument> (audioModel, juce::File(), getNewSongStartMode());
    // The stems are set up before the host sees the document, so a failure here leaves the open
    // song in place.
    if (song->createNewSongForExternalStems (files).failed())
        return false;
    return host.editDocument (song, {});
}

//==============================================================================
void FileOpener::selectSongFile()
{
    // The dialog starts in the folder of the last song loaded this way, or else in the song folder
    // from the settings. With neither, start stays an empty juce::File.
    auto start = lastSongFolder;
    if (start == juce::File())
        if (const auto* settings = detail::findFileOpenerSettings())
            start = settings->getSongDir();

    const auto chosen = getUserDialogs().chooseFileToOpen (TRANS ("Select Song..."), start,
                                                           juce::String ("*") + SongFolderRules::songFileExtension +
                                                               ";*" + SongFolderRules::songFolderExtension);
    if (!chosen.has_value())
        return;

    // The folder is remembered only after a successful load, so a failed choice does not move the
    // next dialog's starting point.
    if (loadSongDocument (*chosen, startModeFromSettings) != nullptr)
        lastSongFolder = chosen->getParentDirectory();
}

void FileOpener::selectMediaFile()
{
    auto start = lastMediaFolder;
    if (start == juce::File())
        if (const auto* settings = detail::findFileOpenerSettings())
            start = settings->getAudioDir();

    // The pattern joins the wildcards of the registered audio formats, "*.mogg" and the video
    // extensions.
    const auto patterns = formats.getWildcardForAllFormats() + ";*.mogg;" + FileKinds::videoFilePattern;
    const auto chosen = getUserDialogs().chooseFileToOpen (TRANS ("Select an audio or video file..."), start, patterns);
    if (!chosen.has_value())
        return;

    // Here the folder is remembered before opening, whatever comes of it. The file then takes the
    // full path through openFile, including the report to the host.
    lastMediaFolder = chosen->getParentDirectory();
    openFile (chosen->getFullPathName());
}

void FileOpener::openRecentFile (int itemId)
{
    auto* settings = detail::findFileOpenerSettings();
    if (settings == nullptr)
        return;

    // Menu IDs count up from firstRecentFileItemId, so that ID plus 2 gives index 2, the third
    // entry. With five entries only 0 to 4 pass; other IDs are ignored.
    const int index = itemId - firstRecentFileItemId;
    if (index < 0 || index >= settings->recentFiles.getNumFiles())
        return;

    const auto file = settings->recentFiles.getFile (index);
    // A video entry goes through openFile, which can find its song or start an import. Any other
    // entry is loaded as a song document, and one whose file is gone is dropped without a notice.
    if (FileKinds::isVideoFile (file))
        openFile (file.getFullPathName());
    else
        loadSongDocument (file, startModeFromSettings);
}
