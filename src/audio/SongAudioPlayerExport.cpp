#include "audio/SongAudioPlayer.h"

#include "analysis/sections/files/FileReplacement.h"
#include "audio/AudioExportDiagnostics.h"
#include "audio/AudioExportOptions.h"
#include "audio/CheckedFileOutputStream.h"
#include "audio/ExportAudioBackgroundThread.h"
#include "audio/FlacTagWriter.h"
#include "audio/LameEncoder.h"
#include "audio/MetronomeAudioSource.h"
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/OpenSongFiles.h"
#include "document/SongFolderRules.h"
#include "document/SongInfoDataModel.h"
#include "document/UserDialogs.h"
#include "jobs/SongJobGuard.h"
#include "models/MetronomeDataModel.h"
#include "models/PianoBarDataModel.h"
#include "settings/AppSettings.h"
#include "settings/ClosableLogger.h"

namespace song_audio_player_export_detail
{
constexpr int streamBufferSize = 32768;
constexpr int bitsPerSample = 16;
constexpr int exportChannels = 2;

template <typename Model>
Model* findModel()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<Model>() : nullptr;
}

AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

void showExportError (const juce::String& message)
{
    getUserDialogs().showNotice (juce::translate ("Export Error"), message, {});
}

/** The song's audio file name without folder and extension (the name may be a bare file name). */
juce::String songNameOf (const juce::String& audioFilename)
{
    const auto name = audioFilename.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

using OpenSongFiles::isOneOf;

/** The refusal of a destination that is a folder: the finished file moved over it would take an
    empty folder's place, and a full one would be found only after the whole render.
*/
juce::String folderRefusal (const juce::File& destination)
{
    return "'" + destination.getFullPathName() + "' is a folder: the audio can only be exported to a file.";
}

/** The export's proposed file: the song's name with the format's extension in the folder, or, where
    that is a file of the open song, a name beside it that is not.
*/
juce::File proposeDestination (const juce::File& folder, const juce::String& songName, const juce::String& format,
                               const std::vector<juce::File>& songFiles)
{
    const auto name = songName.isNotEmpty() ? songName : juce::String ("export");
    // The whole name is kept ("My.Song" proposes "My.Song.flac"), and a leading '~' is part of it.
    const auto extension = format.startsWithChar ('.') ? format : "." + format;
    auto candidate = SongFolderRules::getChildByName (folder, name + extension);

    for (int number = 1; isOneOf (candidate, songFiles) && number < 1000; ++number)
        candidate = SongFolderRules::getChildByName (
            folder, name + (number == 1 ? juce::String (" (export)") : " (export " + juce::String (number) + ")") +
                        extension);
    return candidate;
}

/** True while the song's file, or one of the stem files its stem mixer plays, is still being read:
    past what was read a source plays silence and stands still, so an export would write silence, or
    the song out of time once the reading catches up. (A song's source that is not read to its end is
    dropped when its load ends.)
*/
bool isStillLoading (const juce::PositionableAudioSource& source)
{
    if (const auto* mixer = dynamic_cast<const MultiMixer*> (&source))
    {
        for (int track = 0; track < mixer->getNumTracks(); ++track)
            if (const auto stem = mixer->getTrackSource (track); stem != nullptr && isStillLoading (*stem))
                return true;
        return false;
    }

    const auto* memory = dynamic_cast<const ProgressableMemoryAudioSource*> (&source);
    const auto* buffer = memory != nullptr ? memory->getBuffer().get() : nullptr;
    return buffer != nullptr && buffer->getNumSamplesLoaded() < buffer->getNumSamples();
}

/** The outermost of the folders missing on the way to `folder`; none when it exists. */
juce::File outermostMissingFolder (const juce::File& folder)
{
    juce::File missing;
    for (auto f = folder; !f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
        missing = f;
    return missing;
}

/** Removes the folders an export made for its file, from `folder` up to `outermost`, as far as
    nothing has been put into them meanwhile.
*/
void removeMadeFolders (juce::File folder, const juce::File& outermost)
{
    if (outermost == juce::File() || !(folder == outermost || folder.isAChildOf (outermost)))
        return;

    for (;;)
    {
        if (!folder.isDirectory() || folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0 ||
            !folder.deleteFile() || folder == outermost)
            return;
        folder = folder.getParentDirectory();
    }
}

/** What the device looks like to the player: present (and running), rate, block size, channels. */
struct DeviceShape
{
    bool present = false;
    double sampleRate = 0.0;
    int blockSize = 0;
    int channels = 0;

    bool operator== (const DeviceShape& other) const
    {
        return present == other.present && sampleRate == other.sampleRate && blockSize == other.blockSize &&
               channels == other.channels;
    }
};

/** A lock held during every device callback; a plain one when there is no device manager. */
juce::CriticalSection& callbackLockOf (LvAudioDeviceManager* manager)
{
    static juce::CriticalSection noDeviceLock;
    return manager != nullptr ? manager->getAudioCallbackLock() : noDeviceLock;
}
} // namespace song_audio_player_export_detail

/** What an export changed and its completion puts back. */
struct SongAudioPlayer::ExportRestore
{
    std::shared_ptr<juce::PositionableAudioSource> source;
    MetronomeDataModel* metronome = nullptr;
    bool metronomeWasEnabled = false;
    MetronomeAudioSource* metronomeSource = nullptr;
    bool metronomeFollowedGrid = true;
    PianoBarDataModel* pianoBar = nullptr;
    bool pianoBarWasAttached = false;
    juce::File destination;
    juce::File madeFolder; ///< the outermost folder the export made for its file, if any
    juce::StringPairArray metadata; ///< the song's title, artist and album for the file
    juce::String formatName;
    int qualityIndex = 0;
};

void SongAudioPlayer::ExportAudioShowDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace song_audio_player_export_detail;

    // A command from a remote controller reaches here while an export's progress window is up.
    if (!isReady() || getCurrentSource() == nullptr || isExporting())
        return;

    if (transport.playState.get() == PlayState::playing)
        transport.setPlayState ((int) PlayState::stopped);

    auto* settings = findSettings();
    const auto format =
        settings != nullptr ? settings->appSettings.getProperty (IDs::AudioExportFormat, "flac").toString() : "flac";
    const auto quality = settings != nullptr ? (int) settings->appSettings.getProperty (IDs::AudioExportQ, 5) : 5;
    const auto folder = settings != nullptr ? settings->getLastExportAudioDir()
                                            : juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    const auto defaultPath = proposeDestination (folder, songNameOf (audioModel.getAudioFilename()), format,
                                                 OpenSongFiles::list (audioModel.getAudioFilename()))
                                 .getFullPathName();

    AudioExportOptions options;
    options.currentLoopOnly = transport.isLooping.get();
    options.format = format;
    options.qualityIndex = quality;

    // The name and the replace question are for this song: one opened while they are up (by a
    // remote command, say) is not written under them.
    const auto isStillTheSong = [song = audioModel.getAudioFilename()] (SongAudioPlayer& p)
    {
        if (p.audioModel.getAudioFilename() == song)
            return true;
        showExportError (SongJobGuard::exportRefusedText());
        return false;
    };

    getUserDialogs().showExportAudioDialog (
        defaultPath, options,
        [player = selfReference, isStillTheSong] (int result, juce::String path, const AudioExportOptions& chosen)
        {
            if (result == 0)
                return;

            if (!juce::File::isAbsolutePath (path))
            {
                showExportError ("The filename '" + path + "' is not a valid filename");
                return;
            }

            auto* p = player.get();
            if (p == nullptr || !isStillTheSong (*p))
                return;

            const auto destination = juce::File (path);
            if (isOneOf (destination, OpenSongFiles::list (p->audioModel.getAudioFilename())))
            {
                showExportError (OpenSongFiles::refusal (destination));
                return;
            }

            if (destination.isDirectory())
            {
                showExportError (folderRefusal (destination));
                return;
            }

            const auto exportTo = [player, path, chosen, isStillTheSong]
            {
                auto* q = player.get();
                if (q == nullptr || !isStillTheSong (*q))
                    return;

                if (auto* chosenSettings = findSettings())
                    chosenSettings->setAudioExportFormat (chosen.format, chosen.qualityIndex);

                q->ExportAudioToFile (path, chosen.currentLoopOnly, chosen.qualityIndex);
            };

            if (!destination.exists())
            {
                exportTo();
                return;
            }

            getUserDialogs().askOkCancelAsync (
                TRANS ("File already exists"),
                TRANS ("There's already a file called: FLNM").replace ("FLNM", destination.getFullPathName()) +
                    "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
                TRANS ("Overwrite"), TRANS ("Cancel"),
                [exportTo] (bool overwrite)
                {
                    if (overwrite)
                        exportTo();
                });
        });
}

void SongAudioPlayer::ExportAudioToFile (juce::String path, bool currentLoopOnly, int qualityIndex)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace song_audio_player_export_detail;

    auto source = getCurrentSource();
    if (source == nullptr || path.isEmpty() || !juce::File::isAbsolutePath (path))
        return;

    // The processor, the writer's place and the file to replace belong to the running export
    // until its completion.
    if (isExporting())
    {
        showExportError ("An export is running: the audio can be exported again once it has finished.");
        return;
    }

    // The song's own files are never the destination, whoever asks.
    const auto songFiles = OpenSongFiles::list (audioModel.getAudioFilename());
    auto destination = juce::File (path);
    if (isOneOf (destination, songFiles))
    {
        showExportError (OpenSongFiles::refusal (destination));
        return;
    }

    if (destination.isDirectory())
    {
        showExportError (folderRefusal (destination));
        return;
    }

    if (isStillLoading (*source))
    {
        showExportError ("The song is still loading: it can be exported once it has loaded.");
        return;
    }

    juce::int64 startSample = 0;
    juce::int64 endSample = source->getTotalLength();
    if (currentLoopOnly)
    {
        const auto loop = transport.loopRegion.get();
        startSample = (juce::int64) ((float) songSampleRate * loop.getStart());
        endSample = (juce::int64) ((float) songSampleRate * loop.getEnd());
    }

    // A range without a sample of the song would give a file of headers alone, reported as written.
    if (juce::jmin (endSample, source->getTotalLength()) <= startSample)
    {
        showExportError (currentLoopOnly ? "The current loop holds no audio to export."
                                         : "The song holds no audio to export.");
        return;
    }

    exportLog.clear();
    clearEncoderLog();

    if (transport.playState.get() == PlayState::playing)
        transport.setPlayState ((int) PlayState::stopped);

    // An existing destination stays until the new file is complete; folders made for it go again
    // when the export fails.
    const auto folder = destination.getParentDirectory();
    const auto madeFolder = outermostMissingFolder (folder);
    if (!folder.isDirectory())
        folder.createDirectory();
    const auto failBeforeRendering = [&folder, &madeFolder] (const juce::String& message)
    {
        removeMadeFolders (folder, madeFolder);
        showExportError (message);
    };

    auto* settings = findSettings();
    if (settings != nullptr)
        settings->setLastExportAudioDir (folder);

    auto& formats = engine.getFormatManager();

    // Held until the writer exists: the cached encoder format may be released meanwhile.
    const auto encoderFormat = destination.hasFileExtension ("mp3") ? getLameEncoderFormat() : nullptr;
    juce::AudioFormat* format = destination.hasFileExtension ("mp3")
                                    ? static_cast<juce::AudioFormat*> (encoderFormat.get())
                                    : formats.findFormatForFileExtension (destination.getFileExtension());

    if (format == nullptr)
    {
        const auto line = "Export: no encoder found for '" + destination.getFileExtension() +
                          "' (lame missing/quarantined?), falling back to wav";
        exportLog.add (line);

        // A successful export clears its own log, so the log file keeps the fallback too.
        juce::Logger::writeToLog (line);
        destination = SongFolderRules::withFileExtensionByName (destination, ".wav");
        format = formats.findFormatForFileExtension (destination.getFileExtension());

        // The user chose the other name: the fallback replaces neither a song's file nor any other.
        if (destination.exists() || isOneOf (destination, songFiles))
            destination = SongFolderRules::getNonexistentChildByName (
                destination.getParentDirectory(), destination.getFileNameWithoutExtension() + " (export)", ".wav", true);

        if (format == nullptr)
        {
            failBeforeRendering ("The audio format of '" + destination.getFileExtension() +
                                 "' is not a recognized audio file type.");
            return;
        }
    }

    juce::String title, artist, album;
    if (auto* songInfo = findModel<SongInfoDataModel>())
    {
        if (auto info = songInfo->getTrackInfo())
        {
            title = info->tags.title;
            artist = info->tags.artist;
            album = info->tags.album;
        }
    }

    // A destination that is a link is written where the link points, and stays a link.
    auto fileToReplace = destination;
    if (const auto found = findFileToReplace (destination, fileToReplace); found.failed())
    {
        failBeforeRendering (found.getErrorMessage());
        return;
    }

    const auto formatName = format->getFormatName();
    auto temporary = std::make_unique<juce::TemporaryFile> (fileToReplace);
    exportWriteFailed = false;
    auto stream = std::make_unique<CheckedFileOutputStream> (temporary->getFile(), (size_t) streamBufferSize,
                                                             exportWriteFailed);

    if (!stream->openedOk())
    {
        logExportDiskSpace (exportLog, destination, formatName, qualityIndex, songSampleRate);
        exportLog.add ("could not open destination file for writing");
        logExportFailure (exportLog);
        stream.reset();
        temporary.reset();
        failBeforeRendering ("Could not create the file (is the folder write protected?):\n" +
                             destination.getFullPathName());
        return;
    }

    juce::StringPairArray metadata;
    metadata.set ("id3title", title);
    metadata.set ("id3artist", artist);
    metadata.set ("id3album", album);

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), (double) songSampleRate, (unsigned int) exportChannels, bitsPerSample, metadata, qualityIndex));

    if (writer == nullptr)
    {
        stream.reset();
        temporary.reset();
        logExportDiskSpace (exportLog, destination, formatName, qualityIndex, songSampleRate);
        exportLog.add ("createWriterFor failed for format " + formatName);
        logExportFailure (exportLog);
        failBeforeRendering ("Could not create an audio writer for:\n" + destination.getFullPathName());
        return;
    }

    // The writer owns the stream from here on, and the export thread owns the writer.
    stream.release();
    exportTemporary = std::move (temporary);

    invalidatePlaybackClock();
    exporting = true;

    // The device manager holds this lock during every callback: once it is ours, no callback that
    // started before exporting was set is still rendering, and the processor is free.
    int channels = 2;
    {
        const juce::ScopedLock lock (callbackLockOf (deviceManager));
        if (auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr)
            if (const auto active = device->getActiveOutputChannels().countNumberOfSetBits(); active > 0)
                channels = active;
    }

    ExportRestore restore;
    restore.source = source;
    restore.destination = destination;
    restore.madeFolder = madeFolder;
    restore.metadata = metadata;
    restore.formatName = formatName;
    restore.qualityIndex = qualityIndex;

    // The clicks follow the beat grid in the file, and are on when they would be on in playback.
    restore.metronome = findModel<MetronomeDataModel>();
    if (restore.metronome != nullptr)
    {
        restore.metronomeWasEnabled = restore.metronome->metronomeEnabled.get();
        restore.metronome->setEnabled (restore.metronome->metronomeAutoOnPlay.get());
    }

    restore.metronomeSource = dynamic_cast<MetronomeAudioSource*> (dsp->getMetronomeSource());
    if (restore.metronomeSource != nullptr)
    {
        restore.metronomeFollowedGrid = !restore.metronomeSource->isFreeTempo();
        restore.metronomeSource->setUseBeatGrid (true);
    }

    PianoBarDataModel* chordRenderer = nullptr;
    restore.pianoBar = findModel<PianoBarDataModel>();
    if (restore.pianoBar != nullptr)
    {
        restore.pianoBarWasAttached = restore.pianoBar->isAudioAttached();
        restore.pianoBar->stopAudio();

        if (restore.pianoBar->isAutoPlayChords() && !restore.pianoBar->muted.get())
        {
            restore.pianoBar->prepareChordSynth (ExportAudioBackgroundThread::defaultBlockSize, songSampleRate);
            chordRenderer = restore.pianoBar;
        }
    }

    if (outputSource != nullptr)
        outputSource->releaseResources();
    prepareForDevice ((double) songSampleRate, ExportAudioBackgroundThread::defaultBlockSize, channels);

    auto* thread = new ExportAudioBackgroundThread (
        destination, startSample, endSample, dsp.get(), source, chordRenderer, std::move (writer),
        ExportAudioBackgroundThread::defaultBlockSize, (int) preparedSampleRate,
        [player = selfReference, restore] (bool cancelled, const juce::String& errorMessage)
        {
            if (auto* p = player.get())
                p->completeExport (restore, cancelled, errorMessage);
        });

    runningExport = thread;
    getUserDialogs().launchThreadWithProgressWindow (*thread);
}

void SongAudioPlayer::completeExport (const ExportRestore& restore, bool cancelled, const juce::String& errorMessage)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace song_audio_player_export_detail;

    // The thread has ended, and with it the writer: the file is finished (an MP3 encoded) or was
    // stopped on the way.
    runningExport = nullptr;

    if (restore.pianoBar != nullptr && restore.pianoBarWasAttached)
        restore.pianoBar->resumeAudio();

    auto& callbackLock = callbackLockOf (deviceManager);
    const auto readDevice = [this]
    {
        DeviceShape shape;
        auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
        if (device != nullptr && deviceRunning.load())
        {
            shape.present = true;
            shape.sampleRate = device->getCurrentSampleRate();
            shape.blockSize = device->getCurrentBufferSizeSamples();
            shape.channels = device->getActiveOutputChannels().countNumberOfSetBits();
            if (shape.channels == 0)
                shape.channels = 2;
        }
        return shape;
    };

    // The chain is prepared for the device as it is now; a device that changed meanwhile means
    // another round, so the callback never meets a chain prepared for another device.
    for (;;)
    {
        DeviceShape shape;
        {
            const juce::ScopedLock lock (callbackLock);
            shape = readDevice();
        }

        if (outputSource != nullptr)
            outputSource->releaseResources();
        if (shape.present)
            prepareForDevice (shape.sampleRate, shape.blockSize, shape.channels);

        // The export left the processor's read position where the song stood, but read the source
        // from elsewhere; the stretcher starts again empty, so the source must start where the song
        // is heard. (Where it stood before the export is ahead of that by what the stretcher had
        // read ahead, and the song would be heard that far ahead of its clock.)
        if (restore.source != nullptr)
            restore.source->setNextReadPosition (dsp->readPositionInt.load());
        dsp->reset();

        if (restore.metronome != nullptr)
            restore.metronome->setEnabled (restore.metronomeWasEnabled);
        if (restore.metronomeSource != nullptr)
            restore.metronomeSource->setUseBeatGrid (restore.metronomeFollowedGrid);

        callbackLock.enter();
        if (readDevice() == shape)
            break;
        callbackLock.exit();
    }

    exporting = false;
    callbackLock.exit();

    // Rendering ahead goes on for the device.
    dsp->setRenderingAhead (true);
    invalidatePlaybackClock();

    auto temporary = std::move (exportTemporary);
    const auto rendered = temporary != nullptr ? temporary->getFile() : juce::File();
    const auto renderedExists = rendered.existsAsFile();
    const auto renderedSize = renderedExists ? rendered.getSize() : (juce::int64) 0;

    // A writer finishes its file only as it is deleted, and those last writes may fail too. An
    // export stopped on the way (the program quits) has rendered or encoded only part of the song.
    auto error = errorMessage;
    if (error.isEmpty() && cancelled)
        error = "the export was stopped before the file was complete";
    if (error.isEmpty() && exportWriteFailed)
        error = "the file could not be completed (disk full or write blocked?)";

    // The FLAC writer leaves the song's texts out: they go into the finished file before it
    // replaces anything.
    if (renderedSize > 0 && error.isEmpty() && restore.destination.hasFileExtension ("flac") &&
        !writeFlacTags (rendered, restore.metadata))
        error = "the song's title, artist and album could not be written into the file";

    if (renderedSize > 0 && error.isEmpty() && !temporary->overwriteTargetFileWithTemporary())
        error = "the finished file could not replace " + restore.destination.getFullPathName();

    if (renderedSize > 0 && error.isEmpty())
    {
        exportLog.clear();
        clearEncoderLog();
        return;
    }

    logExportDiskSpace (exportLog, restore.destination, restore.formatName, restore.qualityIndex, songSampleRate);
    exportLog.add ("thread: " + (error.isNotEmpty() ? error : juce::String ("completed")));
    exportLog.add ("canceled: " + juce::String (cancelled ? 1 : 0));
    exportLog.add ("result: exists=" + juce::String (renderedExists ? 1 : 0) + "  size=" + juce::String (renderedSize));

    // A stopped encoder says nothing about whether it can start.
    bool encoderStarted = true;
    if (renderedSize == 0 && !cancelled && restore.destination.hasFileExtension ("mp3"))
        encoderStarted = probeLameEncoder (exportLog);

    logExportFailure (exportLog);

    // The partial file goes, and the folders made for it; whatever stood at the destination before stays.
    temporary.reset();
    removeMadeFolders (restore.destination.getParentDirectory(), restore.madeFolder);

    auto message = "Failed to save the audio to file:\n" + restore.destination.getFullPathName();
    if (cancelled)
        message << "\n\nThe export was stopped before the file was complete. Any file of that name was kept "
                   "as it was.";
    if (!encoderStarted)
    {
        const auto encoder = getLameExecutable();
        message << "\n\nThe MP3 encoder could not be started. Antivirus software may be blocking it.\n"
                   "Try adding an antivirus exclusion for:\n"
                << (encoder != juce::File() ? encoder.getFullPathName()
                                            : juce::String ("\"lame\" (not found on the search path)"));
    }
    auto* currentLogger = juce::Logger::getCurrentLogger();
    auto logFile = juce::File();
    if (auto* closable = dynamic_cast<ClosableLogger*> (currentLogger))
        logFile = closable->getLogFile();
    else if (auto* fileLogger = dynamic_cast<juce::FileLogger*> (currentLogger))
        logFile = fileLogger->getLogFile();
    if (logFile != juce::File())
        message << "\n\nDetails were written to the log file:\n" << logFile.getFullPathName();

    showExportError (message);
}
