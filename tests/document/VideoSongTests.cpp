/*
 * Checks how a song made from a video finds, writes and replaces its soundtrack file. Creating the
 * song records the source video, the soundtrack then sits in memory, and saving writes it as FLAC
 * beside the song file and stores its name in the song's VideoData. Later saves keep that file
 * until the soundtrack is invalidated. Only the song set as shown in the context writes a
 * soundtrack, so the tests keep that pointer in step with the songs they create and destroy.
 */
#include "SongDocumentFixture.h"

#include "document/ExtractedVideoAudioWriter.h"
#include "support/ScopedCommaDecimalLocale.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestAudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace lyrevale::test;

/** Songs made from a video: the document's side, with the soundtrack standing in memory. */
struct VideoSongTest : SongDocumentFixture
{
    // The context holds a plain pointer to the song, and the songs are locals of the tests, which
    // are gone by now. Clearing it keeps the teardown of the fixture from seeing a deleted song.
    ~VideoSongTest() override { context.shownSong = nullptr; }

    /** A file standing for a video (the song never decodes it). */
    juce::File writeVideo (const juce::String& relativePath = "Other/Clips/Clip.mp4")
    {
        return root.write (relativePath, "not really a video, but it has a size");
    }

    /** A new video song, shown in the main window, whose soundtrack is in memory. */
    std::unique_ptr<SongDocument> makeVideoSong (const juce::File& video, int numSamples = 150000, int numChannels = 2,
                                                 double rate = 44100.0)
    {
        // The song is marked as shown because otherwise saving would write no soundtrack and still
        // succeed. The audio is put in memory last, as if the extraction had just finished. The
        // default of 150000 samples is about 3.4 s at 44.1 kHz.
        auto document = std::make_unique<SongDocument> (audio);
        EXPECT_TRUE (document->createFromVideo (video).wasOk());
        context.shownSong = document.get();
        audio.inMemoryAudio =
            new ReferenceCountedBuffer ("Clip.mp4", rate, makeChannelSines (numChannels, rate, numSamples));
        return document;
    }

    static juce::ValueTree videoData (const SongDocument& document)
    {
        return document.getSongTree().getChildWithName (IDs::VideoData);
    }

    /** Everything in the song's folder, by name. */
    static juce::StringArray filesBeside (const juce::File& songFile)
    {
        juce::StringArray names;
        for (const auto& f : songFile.getParentDirectory().findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        // Sorting ignores case, so "audio_Clip.flac" comes before "Clip.song", and the expected
        // lists do not depend on the order in which the disk returns the files.
        names.sort (true);
        return names;
    }

    // Counts the windows since the last reset of the dialogs. A soundtrack that was written shows
    // up here as one more.
    size_t progressWindows() const
    {
        return context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::progressWindow).size();
    }
};
} // namespace

TEST_F (VideoSongTest, AVideoSongRecordsItsSourceAndWaitsForItsSoundtrack)
{
    SongDocument missing (audio);
    // The song is asked for a file that does not exist. It has to stay as it was, neither a video
    // song nor with any sections added.
    const auto failed = missing.createFromVideo (root / "Other/Nowhere.mp4");
    EXPECT_EQ (failed.getErrorMessage(), "The selected video file does not exist");
    EXPECT_FALSE (missing.isVideoSong());
    EXPECT_FALSE (missing.getSongTree().getChildWithName (IDs::Sections).isValid()) << "nothing else changed";

    // Both settings are stored before the song is created, because creation copies them into it:
    // the window position into VideoData and the snap setting into Beats.
    context.settings->windowPos.setProperty (IDs::videoWindowState, "10 20 640 360", nullptr);
    context.settings->appSettings.setProperty (IDs::DefaultSnapSetting, 4, nullptr);
    const auto video = writeVideo();
    auto song = makeVideoSong (video);

    EXPECT_TRUE (song->isVideoSong());
    EXPECT_TRUE (song->isNewSong());
    EXPECT_TRUE (song->hasChangedSinceSaved());
    EXPECT_EQ (song->getSongTree()[IDs::sourceMediaType].toString(), "video");
    EXPECT_EQ (song->getSongTree()[IDs::audioFilename].toString(), "Clips/Clip.mp4") << "relative to the other folder";
    EXPECT_EQ (song->getSourceVideoFile (true), video.getFullPathName());
    EXPECT_EQ (song->getFile(), songDir().getChildFile ("Clips/Clip.song"));
    EXPECT_EQ ((int) song->getSongTree().getChildWithName (IDs::Beats)[IDs::Snapping], 4);

    const auto data = videoData (*song);
    EXPECT_TRUE (song->isVideoWindowVisible());
    EXPECT_EQ (song->getVideoWindowState(), "10 20 640 360");
    // Size and modification time are kept so that a changed video can be told later without
    // reading its contents.
    EXPECT_EQ ((juce::int64) data[IDs::sourceSize], video.getSize());
    EXPECT_EQ (data[IDs::sourceModifiedUtc].toString(),
               SongDocument::formatVideoFileTime (video.getLastModificationTime()));
    EXPECT_EQ ((int) data[IDs::extractionVersion], 1);
    EXPECT_EQ ((int) data[IDs::extractedSampleRate], 44100);
    EXPECT_EQ ((int) data[IDs::extractedChannels], 2);
    EXPECT_EQ ((int) data[IDs::videoAudioTimelineOffset], 0);
    // The name of a soundtrack file is missing until a save has written one.
    EXPECT_FALSE (data.hasProperty (IDs::extractedAudioFilename));

    // The soundtrack is in memory already: activating loads nothing from a file.
    song->Activate();
    EXPECT_TRUE (audio.requests.empty());
    EXPECT_TRUE (dialogs.shown.empty());
}

TEST_F (VideoSongTest, AnAudioSongHasNoVideoAndWritesNoSoundtrack)
{
    // The empty string leaves the property unset. "Video" with a capital letter is not taken for
    // "video", so the comparison respects case.
    for (const juce::String mediaType : { "", "Video", "audio" })
    {
        SCOPED_TRACE (mediaType);
        auto song = makeNewSong();
        context.shownSong = song.get();
        juce::ValueTree tree = song->getSongTree();
        if (mediaType.isNotEmpty())
            tree.setProperty (IDs::sourceMediaType, mediaType, nullptr);

        EXPECT_FALSE (song->isVideoSong());
        EXPECT_EQ (song->getSourceVideoFile (true), "");
        EXPECT_FALSE (song->isVideoWindowVisible());
        // On an audio song both setters do nothing. They must not create the VideoData child
        // either, or an ordinary song would start to carry video data.
        song->setVideoWindowVisible (true);
        song->setVideoWindowState ("1 2 3 4");
        EXPECT_EQ (song->getVideoWindowState(), "");
        EXPECT_FALSE (song->getSongTree().getChildWithName (IDs::VideoData).isValid());
        EXPECT_FALSE (song->hasSourceVideoChanged());
        // There is nothing to write, and that counts as success, since a failure would stop the
        // save of an audio song.
        EXPECT_TRUE (song->writeExtractedVideoAudio (song->getFile()).wasOk());
        EXPECT_EQ (song->getPlaybackAudioFile (false), "Band/Song.mp3");
        EXPECT_EQ (progressWindows(), 0u);
    }
}

TEST_F (VideoSongTest, TheSoundtrackIsWrittenOnceAsValidatedFlacBesideTheSong)
{
    auto song = makeVideoSong (writeVideo());
    song->Activate();

    ASSERT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    const auto songFile = song->getFile();
    const auto flacFile = songFile.getSiblingFile ("audio_Clip.flac");
    EXPECT_EQ (filesBeside (songFile), juce::StringArray ("audio_Clip.flac", "Clip.song")) << "no temporary file left";
    EXPECT_EQ (videoData (*song)[IDs::extractedAudioFilename].toString(), "audio_Clip.flac");

    // Written in blocks on a thread of its own behind one progress window.
    const auto windows = dialogs.shownOfKind (ScriptedUserDialogs::Kind::progressWindow);
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0].title, "Saving video audio...");
    EXPECT_FALSE (dialogs.progressWorkRanOnMessageThread);
    // The 150000 samples give three progress reports, the last of them at exactly 1.
    ASSERT_EQ (dialogs.progressValues.size(), 3u);
    EXPECT_DOUBLE_EQ (dialogs.progressValues.back(), 1.0);

    // 24-bit stereo at 44.1 kHz, sample for sample the soundtrack.
    juce::FlacAudioFormat flac;
    // The reader takes over the stream once it is open, and the flag has the stream deleted if
    // opening fails, so it is not leaked either way.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::FileInputStream (flacFile), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    ASSERT_EQ (reader->lengthInSamples, 150000);
    const auto decoded = readWholeFile (*reader);
    const auto& original = audio.inMemoryAudio->audio;
    // A step of 997 checks 151 samples in each channel across the whole length instead of all
    // 150000. One step of 24-bit audio is about 1.2e-7, so the tolerance of 1e-6 allows for
    // rounding and little more.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 150000; i += 997)
            ASSERT_NEAR (decoded.getSample (channel, i), original.getSample (channel, i), 1.0e-6)
                << channel << " " << i;

    // Saved again unchanged: the file is only recorded, not written.
    const auto written = flacFile.getLastModificationTime();
    // The song is marked as changed so that the save really runs. The soundtrack must still be
    // left alone, which both the count of windows and the file's time show.
    song->changed();
    ASSERT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    EXPECT_EQ (progressWindows(), 1u);
    EXPECT_EQ (flacFile.getLastModificationTime(), written);

    // Extracted again: the next save writes it again.
    song->invalidateExtractedVideoAudio();
    // Invalidating also marks the song as changed; without that, a save could find nothing to do
    // and the old soundtrack would stay.
    EXPECT_TRUE (song->hasChangedSinceSaved());
    ASSERT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    EXPECT_EQ (progressWindows(), 2u);

    // Opened again, the song plays the written soundtrack.
    song.reset();
    // The song was deleted just above, so the pointer to it is cleared before another one is
    // opened.
    context.shownSong = nullptr;
    auto reopened = openSong (songFile);
    EXPECT_TRUE (reopened->isVideoSong());
    EXPECT_EQ (reopened->getPlaybackAudioFile (true), flacFile.getFullPathName());
    reopened->Activate();
    // With a written file on record, activating loads it, unlike the new song whose audio was in
    // memory already.
    ASSERT_EQ (audio.requests.size(), 1u);
    EXPECT_EQ (audio.requests[0].name, flacFile.getFullPathName());
}

// The soundtrack is written before the song file; a song file that then cannot be written (here one the
// user made read-only) fails the save, which takes back the soundtrack it wrote for it.
TEST_F (VideoSongTest, ASaveWhoseSongFileCannotBeWrittenLeavesNoSoundtrackBehind)
{
    auto song = makeVideoSong (writeVideo());
    song->Activate();
    ASSERT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    const auto ownFile = song->getFile();
    const auto ownFiles = filesBeside (ownFile);

    // The target exists already, so the copy first asks whether to overwrite. The answer is yes,
    // and the write then fails because the file is read-only.
    const auto target = root.write ("Copies/Take.lvsong/Take.song", "the user's read-only song");
    ASSERT_TRUE (target.setReadOnly (true));
    dialogs.answers.push_back (true); // "Overwrite"
    EXPECT_EQ (song->saveCopyAs (target), juce::FileBasedDocument::failedToWriteToFile);
    // The soundtrack for the copy was written before the song file failed, and it has to be gone
    // again.
    EXPECT_EQ (filesBeside (target), juce::StringArray ("Take.song"));
    EXPECT_EQ (target.loadFileAsString(), "the user's read-only song");

    // The song's own save after a new extraction: its soundtrack of the same name is the song's own.
    song->invalidateExtractedVideoAudio();
    // Here a soundtrack of the same name stood in the folder before the save. Taking back the
    // failed write must not remove it, so the list of files stays the same.
    ASSERT_TRUE (ownFile.setReadOnly (true));
    EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::failedToWriteToFile);
    EXPECT_EQ (filesBeside (ownFile), ownFiles);
    ASSERT_TRUE (ownFile.setReadOnly (false));
    // The failure leaves the song able to save: once the file is writable the same call succeeds.
    EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    EXPECT_EQ (filesBeside (ownFile), ownFiles);
    target.setReadOnly (false);
}

TEST_F (VideoSongTest, ASoundtrackThatIsNotStereoAt44kFailsTheSaveAndLeavesNothing)
{
    struct Case
    {
        int channels;
        double rate;
        int samples;
        const char* message;
    };

    // Each case breaks one condition: the sample rate, the number of channels, or having any
    // samples at all. The first two share a message.
    for (const auto& c : { Case { 2, 48000.0, 1000, ExtractedVideoAudioWriter::notStereo44kMessage },
                           Case { 1, 44100.0, 1000, ExtractedVideoAudioWriter::notStereo44kMessage },
                           Case { 2, 44100.0, 0, ExtractedVideoAudioWriter::emptyMessage } })
    {
        SCOPED_TRACE (c.message);
        // Clears the dialogs of the case before, so that exactly one notice can be expected in
        // each round.
        dialogs.reset();
        auto song = makeVideoSong (writeVideo(), c.samples, c.channels, c.rate);
        song->Activate();

        EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::failedToWriteToFile);
        const auto notices = dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_TRUE (notices[0].message.contains (c.message)) << notices[0].message;
        EXPECT_TRUE (song->isNewSong());
        // The search covers folders too, since the save makes the song folder before it finds the
        // soundtrack unusable and has to take it away again.
        EXPECT_TRUE (songDir().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty())
            << "no song file, no temporary file and no song folder made for the save";
    }

    // Nothing in memory at all.
    auto song = makeVideoSong (writeVideo());
    // No audio at all is reported like audio in the wrong form, not with the message for an empty
    // soundtrack.
    audio.inMemoryAudio = nullptr;
    EXPECT_EQ (song->writeExtractedVideoAudio (song->getFile()).getErrorMessage(),
               ExtractedVideoAudioWriter::notStereo44kMessage);
}

TEST_F (VideoSongTest, ASoundtrackCutShortByAFullDiskFailsAndLeavesTheOneWrittenBefore)
{
    const ReferenceCountedBuffer::Ptr soundtrack =
        new ReferenceCountedBuffer ("Clip.mp4", 44100.0, makeChannelSines (2, 44100.0, 150000));
    ASSERT_TRUE (songDir().createDirectory());
    const auto target = songDir().getChildFile ("audio_Clip.flac");
    // A full write without a limit comes first, to learn how large the finished file is. The
    // limits below are set from that size.
    ASSERT_TRUE (ExtractedVideoAudioWriter::write (soundtrack, target, dialogs).wasOk());
    const auto size = target.getSize();

    // The disk fills up at the end of the file, where the writer finishes it, or half way.
    for (const auto cut : { (juce::int64) 100, size / 2 })
    {
        SCOPED_TRACE (cut);
        // The target gets a known text, so that any write that reached it, even part of one, would
        // show.
        ASSERT_TRUE (target.replaceWithText ("the soundtrack saved last time"));
        juce::Result written = juce::Result::ok();
        {
            // The limit lives in its own block and ends before the checks, so that the next round
            // can write the target again. A cut of 100 bytes lets nearly the whole file through
            // and fails near its end; half the size fails in the middle.
            const ScopedFileSizeLimit limit ((rlim_t) (size - cut));
            ASSERT_TRUE (limit.isActive());
            written = ExtractedVideoAudioWriter::write (soundtrack, target, dialogs);
        }
        EXPECT_TRUE (written.failed()) << "a cut soundtrack is never taken for the song's audio";
        // The old text survives because the target is replaced only after a complete write, and
        // the unfinished file is removed.
        EXPECT_EQ (target.loadFileAsString(), "the soundtrack saved last time");
        EXPECT_EQ (filesBeside (target), juce::StringArray ("audio_Clip.flac")) << "no temporary file left";
    }
}

TEST_F (VideoSongTest, OnlyTheShownSongWritesItsSoundtrackAndOnlyWhenCaching)
{
    auto song = makeVideoSong (writeVideo());
    const auto target = song->getFile().getSiblingFile ("audio_Clip.flac");
    // A save would make the song's folder. Here the soundtrack is written by a direct call, so the
    // folder has to exist first.
    song->getFile().getParentDirectory().createDirectory();

    // The audio in memory belongs to the song that is shown. For another song the call does
    // nothing and reports success, rather than store the wrong soundtrack.
    context.shownSong = nullptr;
    EXPECT_TRUE (song->writeExtractedVideoAudio (song->getFile()).wasOk());
    EXPECT_FALSE (target.exists());

    context.shownSong = song.get();
    context.settings->appSettings.setProperty (IDs::CacheExtractedVideoAudio, false, nullptr);
    EXPECT_TRUE (song->writeExtractedVideoAudio (song->getFile()).wasOk());
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (progressWindows(), 0u);

    // The same call now writes, which shows that the setting alone held it back before.
    context.settings->appSettings.setProperty (IDs::CacheExtractedVideoAudio, true, nullptr);
    EXPECT_TRUE (song->writeExtractedVideoAudio (song->getFile()).wasOk());
    EXPECT_TRUE (target.existsAsFile());

    // Without caching, a new extraction forgets the written file (and counts as a change only then).
    context.settings->appSettings.setProperty (IDs::CacheExtractedVideoAudio, false, nullptr);
    // The flag is cleared so that the change comes from the next call alone. The first call has a
    // file name to forget and marks the song; the second finds none and leaves it unchanged.
    song->setChangedFlag (false);
    song->invalidateExtractedVideoAudio();
    EXPECT_TRUE (song->hasChangedSinceSaved());
    EXPECT_FALSE (videoData (*song).hasProperty (IDs::extractedAudioFilename));
    song->setChangedFlag (false);
    song->invalidateExtractedVideoAudio();
    EXPECT_FALSE (song->hasChangedSinceSaved());
}

TEST_F (VideoSongTest, TheSoundtrackFileIsFoundBesideTheSongOrWhereTheUserPutIt)
{
    auto song = makeVideoSong (writeVideo());
    auto data = song->getOrCreateSongChild (IDs::VideoData);
    const auto beside = song->getFile().getSiblingFile ("audio_Clip.flac");
    beside.getParentDirectory().createDirectory();
    beside.replaceWithText ("flac");
    const auto elsewhere = root.write ("Elsewhere/picked.flac", "flac");

    struct Case
    {
        juce::String stored, expected;
    };

    // A relative name, and a full path from another computer with either kind of slash, is reduced
    // to its file name and looked for beside the song. A full path that exists is used as it
    // stands. If neither place has the file, the result is empty.
    for (const auto& c : { Case { "audio_Clip.flac", beside.getFullPathName() },
                           Case { "Some/Other/Folder/audio_Clip.flac", beside.getFullPathName() },
                           Case { "C:\\Users\\me\\audio_Clip.flac", beside.getFullPathName() },
                           Case { elsewhere.getFullPathName(), elsewhere.getFullPathName() },
                           Case { "missing.flac", "" }, Case { (root / "Elsewhere/gone.flac").getFullPathName(), "" } })
    {
        // The tree is shared with the song, so each write here is what the song reads in the next
        // call.
        data.setProperty (IDs::extractedAudioFilename, c.stored, nullptr);
        EXPECT_EQ (song->getPlaybackAudioFile (true), c.expected) << c.stored;
        // With false the stored text comes back untouched, whether or not such a file exists.
        EXPECT_EQ (song->getPlaybackAudioFile (false), c.stored);
    }
}

TEST_F (VideoSongTest, AChangedSourceVideoIsToldBySizeOrTime)
{
    const auto video = writeVideo();
    auto song = makeVideoSong (video);
    EXPECT_FALSE (song->hasSourceVideoChanged());

    // Touched: same size, a new modification time.
    ASSERT_TRUE (video.setLastModificationTime (video.getLastModificationTime() + juce::RelativeTime::seconds (90)));
    EXPECT_TRUE (song->hasSourceVideoChanged());

    // Recorded again, then rewritten with another size.
    song->getOrCreateSongChild (IDs::VideoData)
        .setProperty (IDs::sourceModifiedUtc, SongDocument::formatVideoFileTime (video.getLastModificationTime()),
                      nullptr);
    EXPECT_FALSE (song->hasSourceVideoChanged());
    // Four more bytes change the size, which counts as a change just as the new time did.
    video.appendText ("more");
    EXPECT_TRUE (song->hasSourceVideoChanged());

    // Without records, or without the video, it cannot be told.
    song->getOrCreateSongChild (IDs::VideoData).removeProperty (IDs::sourceSize, nullptr);
    EXPECT_FALSE (song->hasSourceVideoChanged());
    // A recorded size of 1 cannot match the video, so with the file in place this would count as
    // changed. Once the video is deleted there is nothing to compare, and the answer is no.
    song->getOrCreateSongChild (IDs::VideoData).setProperty (IDs::sourceSize, 1, nullptr);
    video.deleteFile();
    EXPECT_FALSE (song->hasSourceVideoChanged());
}

TEST_F (VideoSongTest, ModificationTimesAreWrittenTheSameInEveryLocale)
{
    // JUCE counts months from 0, so the 2 here is March and the text begins with 2024-03-09. The
    // full text ends with the local offset from UTC, which is why only its start is compared with
    // a fixed string.
    const auto time = juce::Time (2024, 2, 9, 7, 5, 3, 42);
    const auto text = SongDocument::formatVideoFileTime (time);
    EXPECT_EQ (text, time.toISO8601 (true));
    EXPECT_TRUE (text.startsWith ("2024-03-09T07:05:03.042")) << text;

    // With such a locale a number formatted the usual way would read 03,042 in place of 03.042.
    // The text would then differ from the one recorded earlier, and the video would seem changed.
    ScopedCommaDecimalLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << "no locale with a decimal comma here";
    EXPECT_EQ (SongDocument::formatVideoFileTime (time), text);
}

TEST_F (VideoSongTest, PickingFilesForTheVideoAndItsSoundtrack)
{
    const auto video = writeVideo();
    auto song = makeVideoSong (video);

    // The source video: only video files are taken.
    dialogs.files.push_back (root.write ("Other/song.mp3", "audio"));
    EXPECT_FALSE (song->chooseSourceVideoFile ("Find the source video file..."));
    // The extension is in capitals and is still accepted, so the check ignores case.
    const auto moved = root.write ("Other/Moved/CLIP.MP4", "video");
    dialogs.files.push_back (moved);
    song->setChangedFlag (false);
    EXPECT_TRUE (song->chooseSourceVideoFile ("Find the source video file..."));
    EXPECT_EQ (song->getSourceVideoFile (true), moved.getFullPathName());
    EXPECT_TRUE (song->hasChangedSinceSaved());
    const auto choosers = dialogs.shownOfKind (ScriptedUserDialogs::Kind::openChooser);
    // The first request is the one that was refused. It opened at the current source video, so the
    // user starts looking where the file was last known to be.
    EXPECT_EQ (choosers[0].message, "*.mp4;*.mov;*.m4v;*.avi;*.mkv;*.webm;*.wmv;*.mpeg;*.mpg");
    EXPECT_EQ (choosers[0].location, video);

    // Another audio file for the soundtrack: ".mogg" is read as Ogg Vorbis.
    song->Activate();
    const auto picked = root.write ("Elsewhere/Track.MOGG", "ogg");
    dialogs.files.push_back (picked);
    EXPECT_TRUE (song->locateExtractedVideoAudio ("Find the extracted video audio..."));
    // A file outside the song's folder is stored with its full path, as its name alone would not
    // be found beside the song.
    EXPECT_EQ (videoData (*song)[IDs::extractedAudioFilename].toString(), picked.getFullPathName());
    // Activating asked for nothing, since the soundtrack was in memory. The one request is for the
    // picked file, which is loaded at once.
    ASSERT_EQ (audio.requests.size(), 1u);
    EXPECT_EQ (audio.requests[0].name, picked.getFullPathName());
    EXPECT_EQ (dialogs.shownOfKind (ScriptedUserDialogs::Kind::openChooser).back().location,
               song->getFile().getParentDirectory());

    dialogs.files.push_back (root.write ("Elsewhere/notes.txt", "text"));
    EXPECT_FALSE (song->locateExtractedVideoAudio ("Find the extracted video audio..."));
}

TEST_F (VideoSongTest, AChosenSoundtrackThatIsNotStereoStaysTheSongsAudioAndTheSongSaves)
{
    // One channel and six channels lie on either side of stereo. An extracted soundtrack like this
    // fails the save, but a file the user picked stays as it is.
    for (const int channels : { 1, 6 })
    {
        SCOPED_TRACE (channels);
        dialogs.reset();
        auto song = makeVideoSong (writeVideo());
        song->Activate();
        const auto picked = root.write ("Elsewhere/Soundtrack" + juce::String (channels) + ".wav", "wav");
        dialogs.files.push_back (picked);
        ASSERT_TRUE (song->locateExtractedVideoAudio ("Find the extracted video audio..."));

        // The picked file has loaded with its own channels.
        audio.inMemoryAudio =
            new ReferenceCountedBuffer (picked.getFileName(), 44100.0, makeChannelSines (channels, 44100.0, 5000));

        // The edit makes sure there is something to save, so that a success means the file was
        // written and not skipped.
        song->setSongName ("edited", true);
        EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
        EXPECT_TRUE (dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice).empty());
        EXPECT_EQ (videoData (*song)[IDs::extractedAudioFilename].toString(), picked.getFullPathName());
        EXPECT_FALSE (song->getFile().getSiblingFile ("audio_Clip.flac").exists()) << "nothing converted or copied";
        EXPECT_EQ (progressWindows(), 0u);

        // Saved again after another edit, and reopened on the same file.
        song->setSongName ("edited again", true);
        EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
        const auto songFile = song->getFile();
        song.reset();
        context.shownSong = nullptr;
        auto reopened = openSong (songFile);
        EXPECT_EQ (reopened->getSongTree()[IDs::songName].toString(), "edited again");
        EXPECT_EQ (reopened->getPlaybackAudioFile (true), picked.getFullPathName());
        // Both rounds use the same video name and so the same song folder. It is removed so that
        // the second round does not meet the files of the first.
        songFile.getParentDirectory().deleteRecursively();
    }

    // A chosen stereo file is kept beside the song in the stored form as before.
    auto song = makeVideoSong (writeVideo());
    song->Activate();
    dialogs.files.push_back (root.write ("Elsewhere/Stereo.wav", "wav"));
    // The audio in memory is still the stereo one at 44.1 kHz, so this time the save writes
    // audio_Clip.flac and records that name in place of the picked path.
    ASSERT_TRUE (song->locateExtractedVideoAudio ("Find the extracted video audio..."));
    EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    EXPECT_EQ (videoData (*song)[IDs::extractedAudioFilename].toString(), "audio_Clip.flac");
}

TEST_F (VideoSongTest, UnloadableSoundtrackIsExtractedAgainOrAskedAbout)
{
    const auto video = writeVideo();
    auto song = makeVideoSong (video);
    // The name is recorded although no such file exists, which is the state of a song whose
    // soundtrack was deleted.
    song->getOrCreateSongChild (IDs::VideoData).setProperty (IDs::extractedAudioFilename, "audio_Clip.flac", nullptr);
    song->Activate();

    // The stored soundtrack is gone, the video is there: it is extracted again at once.
    EXPECT_EQ (context.videoReextractions, 1);
    EXPECT_TRUE (dialogs.shown.empty());

    // Neither is there: the user is asked.
    video.deleteFile();
    // Choices count from 1 in the order of the buttons, so 2 is "Find Audio...". The empty file
    // that follows stands for a chooser the user cancels.
    dialogs.choices.push_back (2);
    dialogs.files.push_back (std::nullopt);
    song->loadAudio (true);
    const auto questions = dialogs.shownOfKind (ScriptedUserDialogs::Kind::question);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Extracted video audio unavailable");
    EXPECT_EQ (questions[0].buttons, juce::StringArray ("Recreate Audio", "Find Audio...", "Cancel"));
    EXPECT_TRUE (questions[0].message.contains ("audio_Clip.flac"));
    EXPECT_EQ (dialogs.shownOfKind (ScriptedUserDialogs::Kind::openChooser).back().title,
               "Find the extracted video audio...");

    // Choice 1 is "Recreate Audio". It starts one more extraction after the one that ran by itself
    // at the beginning, which makes two.
    dialogs.choices.push_back (1);
    song->loadAudio (true);
    EXPECT_EQ (context.videoReextractions, 2);
}

TEST_F (VideoSongTest, ASoundtrackOfTheSameNameBesideTheSongIsAnotherSongsAndIsLeftAsItWas)
{
    // Two videos called Clip.mp4: the copy of the second song goes into the first song's folder.
    auto first = makeVideoSong (writeVideo ("Other/A/Clip.mp4"), 150000);
    first->Activate();
    ASSERT_EQ (first->saveSong(), juce::FileBasedDocument::savedOk);
    const auto firstSong = first->getFile();
    const auto firstSoundtrack = firstSong.getSiblingFile ("audio_Clip.flac");
    // Reads a whole file, so that the first song's soundtrack can be compared byte for byte after
    // the other saves.
    const auto bytesOf = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        return bytes;
    };
    const auto firstBytes = bytesOf (firstSoundtrack);
    first.reset();
    context.shownSong = nullptr;

    // This soundtrack has 60000 samples against 150000 in the first, so writing over the first
    // song's file would surely change its bytes.
    auto second = makeVideoSong (writeVideo ("Other/B/Clip.mp4"), 60000);
    second->Activate();
    const auto copy = firstSong.getSiblingFile ("Other clip.song");
    ASSERT_EQ (second->saveCopyAs (copy), juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (bytesOf (firstSoundtrack) == firstBytes) << "the first song's soundtrack is its own still";
    // The name audio_Clip.flac is taken, so the copy's soundtrack gets "(2)". It sorts first
    // because "(" comes before "." in the character order.
    EXPECT_EQ (filesBeside (firstSong),
               juce::StringArray ({ "audio_Clip(2).flac", "audio_Clip.flac", "Clip.song", "Other clip.song" }));
    second.reset();
    context.shownSong = nullptr;

    // The copy plays its own soundtrack, and keeps it under that name when it is saved again.
    auto reopened = openSong (copy);
    EXPECT_EQ (reopened->getPlaybackAudioFile (true), firstSong.getSiblingFile ("audio_Clip(2).flac").getFullPathName());
    reopened->Activate();
    // The audio is put in memory as a new extraction would leave it, and invalidating below makes
    // the save write it rather than keep the file.
    audio.inMemoryAudio = new ReferenceCountedBuffer ("Clip.mp4", 44100.0, makeChannelSines (2, 44100.0, 60000));
    context.shownSong = reopened.get();
    reopened->invalidateExtractedVideoAudio();
    ASSERT_EQ (reopened->saveSong(), juce::FileBasedDocument::savedOk);
    // The folder still holds four files. The song knows audio_Clip(2).flac as its own from the
    // recorded name, so it writes over it and does not move on to a third name.
    EXPECT_EQ (filesBeside (firstSong),
               juce::StringArray ({ "audio_Clip(2).flac", "audio_Clip.flac", "Clip.song", "Other clip.song" }));
    EXPECT_EQ (videoData (*reopened)[IDs::extractedAudioFilename].toString(), "audio_Clip(2).flac");
    EXPECT_TRUE (bytesOf (firstSoundtrack) == firstBytes);
}
