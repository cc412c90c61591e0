/*
 * Builds and maintains songs whose audio comes from a video, and at a save writes their soundtrack
 * as FLAC beside the song file. The song's audioFilename property names the video, while
 * extractedAudioFilename in the VideoData child names the soundtrack: a plain name for one written
 * here, a full path for one the user picked. Between calls, extractedAudioPending tells that the
 * soundtrack still has to be written, and lastExtractedAudioFile tells which file on disk belongs
 * to the song. Creating or invalidating sets the pending flag; a successful write or a located
 * file clears it. The size and time recorded for the video let a later check see whether it was
 * edited.
 */
#include "document/SongDocument.h"

#include "document/AppContext.h"
#include "document/ExtractedVideoAudioWriter.h"
#include "document/Identifiers.h"
#include "document/SongDocumentServices.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"

#include <cstdlib>

// The operations of songs made from a video. Their property writes go to the song's own tree without
// undo; the document's tree listener marks the song changed as for any other property.

namespace detail
{
// Null when there is no application or it has no settings, so callers test the result before use.
AppSettings* findVideoSongSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

// Keeping the soundtrack on disk is the default: without settings the answer is true.
bool shouldCacheExtractedVideoAudio()
{
    const auto* settings = findVideoSongSettings();
    return settings == nullptr || settings->getCacheExtractedVideoAudio();
}

/** Where a video song's soundtrack is written beside its song file: the one it wrote there before,
    else "audio_" + the video's name + ".flac", or that name numbered when the file is there already
    and belongs to something else (another song's soundtrack of the same name, a file of the user's). */
juce::File chooseExtractedVideoAudioFile (const juce::File& songFile, const juce::String& base,
                                          const juce::ValueTree& videoData, const juce::File& ownSoundtrack)
{
    // A plain name is one the song wrote; a soundtrack the user picked is kept as a full path.
    const auto stored = videoData.getProperty (IDs::extractedAudioFilename).toString();
    // The folder comparison makes a save into another folder choose a file there instead of
    // reusing the old one. In the same folder, the name written before is kept even if it was a
    // numbered one, so repeated saves do not pile up new numbers.
    if (stored.isNotEmpty() && !juce::File::isAbsolutePath (stored) && ownSoundtrack.existsAsFile() &&
        ownSoundtrack.getParentDirectory() == songFile.getParentDirectory() &&
        ownSoundtrack.getFileName() == SongFolderRules::getStoredFileName (stored))
        return ownSoundtrack;

    const auto usual = songFile.getSiblingFile ("audio_" + base + ".flac");
    if (usual == ownSoundtrack || !usual.exists())
        return usual;
    // The number goes in brackets, and an existing file is never the result.
    return usual.getNonexistentSibling (true);
}

// Pads only: 5 becomes "05", 12 stays "12", and longer numbers are not cut.
juce::String twoDigitField (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace detail

// hasSourceVideoChanged compares this text with the one stored in the song, so any change of the
// format makes videos of saved songs look edited. With a two-hour offset, 5 March 2024,
// 14:07:09.042 gives "2024-03-05T14:07:09.042+02:00"; months count from 0 in juce::Time, hence the
// added 1.
juce::String SongDocument::formatVideoFileTime (const juce::Time& time)
{
    // As the framework's ISO 8601 text, without the C library's locale-dependent decimal point.
    auto text = juce::String (time.getYear()).paddedLeft ('0', 4) + "-" + detail::twoDigitField (time.getMonth() + 1) +
                "-" + detail::twoDigitField (time.getDayOfMonth()) + "T" + detail::twoDigitField (time.getHours()) +
                ":" + detail::twoDigitField (time.getMinutes()) + ":" + detail::twoDigitField (time.getSeconds()) +
                "." + juce::String (time.getMilliseconds()).paddedLeft ('0', 3);

    const auto offsetMinutes = time.getUTCOffsetSeconds() / 60;
    if (offsetMinutes == 0)
        return text + "Z";

    // The sign is written separately, so the division must work on the size: -210 minutes gives 3
    // and 30, thus "-03:30", where the signed value would put a minus in both fields.
    const auto size = std::abs (offsetMinutes);
    return text + (offsetMinutes < 0 ? "-" : "+") + detail::twoDigitField (size / 60) + ":" +
           detail::twoDigitField (size % 60);
}

// The file is checked before the new song is started, so a failure leaves the open song as it was.
juce::Result SongDocument::createFromVideo (const juce::File& videoFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!videoFile.existsAsFile())
        return juce::Result::fail ("The selected video file does not exist");

    startNewSong (videoFile, false);
    // Must come before setVideoWindowState and recordSourceVideo: both go through isVideoSong and
    // write nothing until this property says "video".
    songTree.setProperty (IDs::sourceMediaType, "video", nullptr);

    auto videoData = getOrCreateSongChild (IDs::VideoData);
    videoData.setProperty (IDs::videoWindowVisible, true, nullptr);
    if (const auto* settings = detail::findVideoSongSettings())
        setVideoWindowState (settings->windowPos.getProperty (IDs::videoWindowState).toString());

    recordSourceVideo (videoData);
    videoData.setProperty (IDs::extractionVersion, 1, nullptr);
    videoData.setProperty (IDs::extractedSampleRate, 44100, nullptr);
    videoData.setProperty (IDs::extractedChannels, 2, nullptr);
    videoData.setProperty (IDs::videoAudioTimelineOffset, 0, nullptr);

    // The application has the soundtrack in memory; it is written beside the song at the first save.
    extractedAudioPending = true;
    // Emptied so that the first save cannot take a previous song's soundtrack for this song's own.
    lastExtractedAudioFile = juce::File();

    changed();
    juce::Logger::writeToLog ("\nCreated unsaved video song: '" + getFile().getFullPathName() + "'");
    return juce::Result::ok();
}

// When the video cannot be found, the values recorded earlier stay untouched.
void SongDocument::recordSourceVideo (juce::ValueTree& videoData) const
{
    const auto path = getSourceVideoFile (true);
    if (path.isEmpty() || !juce::File (path).existsAsFile())
        return;

    const juce::File video (path);
    videoData.setProperty (IDs::sourceSize, video.getSize(), nullptr);
    videoData.setProperty (IDs::sourceModifiedUtc, formatVideoFileTime (video.getLastModificationTime()), nullptr);
}

bool SongDocument::isVideoSong() const
{
    return songTree.getProperty (IDs::sourceMediaType).toString() == "video";
}

// Empty for a song not made from a video. Unresolved, it is the text exactly as the song stores
// it.
juce::String SongDocument::getSourceVideoFile (bool resolve) const
{
    if (!isVideoSong())
        return {};

    const auto stored = songTree.getProperty (IDs::audioFilename).toString();
    return resolve ? folderRules().resolveStoredPath (stored, getFile()) : stored;
}

bool SongDocument::isVideoWindowVisible() const
{
    return isVideoSong() &&
           (bool) songTree.getChildWithName (IDs::VideoData).getProperty (IDs::videoWindowVisible, false);
}

// Writes only on a real change, since each property write marks the song changed.
void SongDocument::setVideoWindowVisible (bool visible)
{
    if (isVideoSong() && isVideoWindowVisible() != visible)
        getOrCreateSongChild (IDs::VideoData).setProperty (IDs::videoWindowVisible, visible, nullptr);
}

juce::String SongDocument::getVideoWindowState() const
{
    return isVideoSong() ? songTree.getChildWithName (IDs::VideoData).getProperty (IDs::videoWindowState).toString()
                         : juce::String();
}

// An empty state is ignored, so the last known one survives; createFromVideo relies on this when
// the settings hold none.
void SongDocument::setVideoWindowState (const juce::String& state)
{
    if (isVideoSong() && state.isNotEmpty() && getVideoWindowState() != state)
        getOrCreateSongChild (IDs::VideoData).setProperty (IDs::videoWindowState, state, nullptr);
}

bool SongDocument::chooseSourceVideoFile (const juce::String& dialogTitle)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto current = getSourceVideoFile (true);
    auto start = current.isNotEmpty() ? juce::File (current) : juce::File();
    if (start == juce::File())
        if (const auto* settings = detail::findVideoSongSettings())
            start = settings->getOtherDir();

    // The dialog's pattern is not relied on: the extension and the file's existence are tested
    // again on the answer.
    const auto chosen = dialogs().chooseFileToOpen (dialogTitle, start, SongFolderRules::videoFilePattern);
    if (!chosen.has_value() || !chosen->existsAsFile() || !SongFolderRules::hasVideoExtension (*chosen))
        return false;

    setAudioFile (chosen->getFullPathName());
    changed();
    return true;
}

// Answers true only when there is something to compare: a missing video, or a song without a
// recorded size and time, counts as unchanged.
bool SongDocument::hasSourceVideoChanged() const
{
    const auto path = getSourceVideoFile (true);
    const auto videoData = songTree.getChildWithName (IDs::VideoData);
    if (path.isEmpty() || !juce::File (path).existsAsFile() || !videoData.hasProperty (IDs::sourceSize) ||
        !videoData.hasProperty (IDs::sourceModifiedUtc))
        return false;

    const juce::File video (path);
    if (video.getSize() != (juce::int64) videoData.getProperty (IDs::sourceSize))
        return true;
    // Catches an edit that left the size the same.
    return formatVideoFileTime (video.getLastModificationTime()) !=
           videoData.getProperty (IDs::sourceModifiedUtc).toString();
}

void SongDocument::invalidateExtractedVideoAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isVideoSong())
        return;

    extractedAudioPending = true;
    if (detail::shouldCacheExtractedVideoAudio())
    {
        // The file on disk stays for now; the pending flag makes the next save write over it.
        changed();
        return;
    }

    // Nothing is kept on disk: the stored file would hold the old soundtrack.
    auto videoData = songTree.getChildWithName (IDs::VideoData);
    lastExtractedAudioFile = juce::File();
    // A song that names no soundtrack has nothing to drop and is not marked changed here.
    if (videoData.hasProperty (IDs::extractedAudioFilename))
    {
        videoData.removeProperty (IDs::extractedAudioFilename, nullptr);
        changed();
    }
}

// Success also covers the cases where nothing needs writing, so a caller should not take it as
// proof that a file exists.
juce::Result SongDocument::writeExtractedVideoAudio (const juce::File& songFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* context = AppContext::getInstance();
    if (!isVideoSong() || !detail::shouldCacheExtractedVideoAudio() || context == nullptr ||
        context->getShownSongDocument() != this)
        return juce::Result::ok();

    // A video stored as "My.Trip.mp4" gives the base "My.Trip" and so "audio_My.Trip.flac"; only
    // the last dot counts. A name such as ".mp4" leaves nothing and fails.
    const auto base = juce::File::createLegalFileName (
        SongFolderRules::getStoredFileName (songTree.getProperty (IDs::audioFilename).toString())
            .upToLastOccurrenceOf (".", false, false));
    if (base.isEmpty())
        return juce::Result::fail ("The video source filename is missing");

    auto videoData = getOrCreateSongChild (IDs::VideoData);
    const auto target = detail::chooseExtractedVideoAudioFile (songFile, base, videoData, lastExtractedAudioFile);

    // The video's size and time belong to the extraction. Copying an older soundtrack to a new
    // folder must not record them afresh, or a video edited since then would pass as unchanged.
    bool recordSource = extractedAudioPending || !videoData.hasProperty (IDs::sourceSize) ||
                        !videoData.hasProperty (IDs::sourceModifiedUtc);
    if (target == lastExtractedAudioFile && target.existsAsFile())
    {
        // The song's own file already holds this audio, so only its name is stored and no samples
        // are encoded again.
        if (!extractedAudioPending)
        {
            videoData.setProperty (IDs::extractedAudioFilename, target.getFileName(), nullptr);
            return juce::Result::ok();
        }
        recordSource = true;
    }

    // A soundtrack file the user chose that is not in the stored form (mono, more channels) stays the
    // song's audio as it is: its samples cannot be kept as 44.1 kHz stereo without losing what the
    // user picked, and the song must remain savable.
    if (isKeptUserSoundtrack (videoData))
        return juce::Result::ok();

    // A failure returns before any property or flag is touched, so the next save tries again.
    const auto written = ExtractedVideoAudioWriter::write (audioModel.getInMemoryAudio(), target, dialogs());
    if (written.failed())
        return written;

    videoData.setProperty (IDs::extractedAudioFilename, target.getFileName(), nullptr);
    videoData.setProperty (IDs::extractionVersion, 1, nullptr);
    videoData.setProperty (IDs::extractedSampleRate, 44100, nullptr);
    videoData.setProperty (IDs::extractedChannels, 2, nullptr);
    videoData.setProperty (IDs::videoAudioTimelineOffset, 0, nullptr);
    if (recordSource)
        recordSourceVideo (videoData);

    lastExtractedAudioFile = target;
    extractedAudioPending = false;
    return juce::Result::ok();
}

// True for a picked file that is still the song's current one and whose audio differs from the
// stored form. A picked file already in that form is written as FLAC like any other, and its plain
// name then replaces the full path.
bool SongDocument::isKeptUserSoundtrack (const juce::ValueTree& videoData) const
{
    const auto stored = videoData.getProperty (IDs::extractedAudioFilename).toString();
    if (extractedAudioPending || !juce::File::isAbsolutePath (stored) || juce::File (stored) != lastExtractedAudioFile ||
        !lastExtractedAudioFile.existsAsFile())
        return false;

    return !ExtractedVideoAudioWriter::isInStoredForm (audioModel.getInMemoryAudio());
}

bool SongDocument::locateExtractedVideoAudio (const juce::String& dialogTitle)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto chosen = chooseReadableAudioFile (dialogTitle, getFile().getParentDirectory());
    if (!chosen.has_value())
        return false;

    // The full path is what marks the file as the user's choice; a plain name would count as one
    // the song wrote.
    getOrCreateSongChild (IDs::VideoData).setProperty (IDs::extractedAudioFilename, chosen->getFullPathName(), nullptr);
    lastExtractedAudioFile = *chosen;
    // With the flag still set, isKeptUserSoundtrack would answer false and the next save would
    // convert the chosen file's audio.
    extractedAudioPending = false;

    loadAudio (true);
    changedWhenAudioArrives = true;
    changed();
    return true;
}

void SongDocument::askAboutUnavailableVideoAudio()
{
    auto* context = AppContext::getInstance();
    const auto source = getSourceVideoFile (true);
    // While the video exists the audio can be made again from it, so the user is not asked.
    if (source.isNotEmpty() && juce::File (source).existsAsFile())
    {
        if (context != nullptr)
            context->ReextractVideoAudio();
        return;
    }

    const auto stored = songTree.getChildWithName (IDs::VideoData).getProperty (IDs::extractedAudioFilename).toString();
    const auto choice = dialogs().askYesNoCancel (
        TRANS ("Extracted video audio unavailable"),
        TRANS ("For the song file:\n    ") + getFile().getFullPathName() +
            TRANS ("\n\nthe extracted video audio:\n    ") + stored +
            TRANS ("\n\ncould not be loaded. You can recreate it from the source video or locate another audio file."),
        TRANS ("Recreate Audio"), TRANS ("Find Audio..."), TRANS ("Cancel"));

    // 1 is the first button, recreate, and 2 the second, find; any other answer leaves the song
    // without its audio.
    if (choice == 1 && context != nullptr)
        context->ReextractVideoAudio();
    else if (choice == 2)
        locateExtractedVideoAudio (TRANS ("Find the extracted video audio..."));
}
