/*
 * Runs stem separation end to end on a two-second synthetic song and checks what becomes of the
 * result: the mixer, the files written, the dialogs shown and the notes set aside. A test starts a
 * job with `GenerateStems`, waits with `waitUntilIdle`, then reads state that `stems`, `audio`,
 * `context` and `pool` share through the fixture. Saves and exports run as jobs too, so each needs
 * its own wait before its files are looked at. Dialog answers and chosen folders are queued before
 * the call that asks for them. Small models with known gains make the expected samples computable,
 * and ffprobe gives an independent reading of saved files.
 */
#include "audio/LameEncoder.h"
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "document/SongDocument.h"
#include "support/BlockingJob.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/StemSeparationRig.h"
#include "transcription/PitchDataModel.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

/** What ffprobe reads of an audio file's streams, as "key=value" lines. */
juce::String probeStreams (const juce::File& file)
{
    // On a failed start the sentence returned holds none of the "key=value" texts the tests look
    // for, so their checks fail and print it as the reason. The "noprint_wrappers=1" option drops
    // the section lines around the values, leaving the plain pairs.
    juce::ChildProcess probe;
    if (!probe.start (juce::StringArray { "ffprobe", "-v", "error", "-show_entries",
                                          "stream=codec_name,channels,sample_rate,duration_ts", "-of",
                                          "default=noprint_wrappers=1", file.getFullPathName() }))
        return "ffprobe could not be started";
    // Reads until the process closes its output, so the answer is complete when the caller
    // searches it.
    return probe.readAllProcessOutput();
}

// Gives only the path in the generated test data and does not check that the file is there. The
// fixture's constructor copies from it under the names the program looks for.
juce::File stemModel (const juce::String& name)
{
    return lyrevale::test::getGeneratedDataDir().getChildFile ("stems").getChildFile (name);
}

/** A song of two seconds whose two channels are different sines, with the stems model's
    separation backend and its 4-stem model (bass, drums and vocals are halves, quarters and
    eighths of the mix, so "the rest" is an eighth) in the settings' model folder.
*/
class StemGenerationTest : public ::testing::Test, protected lyrevale::test::StemSeparationRig
{
protected:
    // The number in a model's file name here is not its stem count: assets4.dat gets the scaling
    // model used for requests with 4, while assets3.dat gets the six-stem identity model. Tests
    // that damage or delete assets4.dat touch only the copy under `root`, so the generated data
    // stays whole for the next test.
    StemGenerationTest()
    {
        context.settings->appSettings.setProperty (IDs::StemModelDir, (root / "models").getFullPathName(), nullptr);
        (root / "models").createDirectory();
        stemModel ("stem_scaled3.onnx").copyFileTo (root / "models/assets4.dat");
        stemModel ("stem_identity6.onnx").copyFileTo (root / "models/assets3.dat");

        // The channels differ in amplitude, frequency and phase, so swapped or merged channels
        // would show in the sample checks. At i = 0 the left channel is 0 and the right one 0.3 x
        // sin(1), about 0.252. Both stay well inside full scale.
        juce::AudioBuffer<float> song (2, songLength);
        for (int i = 0; i < songLength; ++i)
        {
            song.setSample (0, i, (float) (0.4 * std::sin (0.021 * i)));
            song.setSample (1, i, (float) (0.3 * std::sin (0.005 * i + 1.0)));
        }
        audio.sampleRate = 44100.0;
        // The samples are moved into the source, so from here on `song` must not be read;
        // `songSample` takes its reference values from `audio.memorySource` instead. A test that
        // replaces the source therefore changes what `songSample` returns as well.
        audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (
            new ReferenceCountedBuffer ("song", 44100.0, std::move (song)), 44100.0);
    }

    // The base class has to be named: this method hides the inherited one of the same name, so a
    // plain call with an argument would not compile. The result must be checked, since the state
    // read afterwards means little if the jobs have not ended.
    bool waitUntilIdle() { return StemSeparationRig::waitUntilIdle (60000); }

    /** Exports the stems as MP3 into the folder the file chooser is given, with no encoder program on
        the path (so they are written as WAV), and waits for the export to end.
    */
    bool exportAsMp3WithoutTheEncoder (const juce::File& target)
    {
        context.settings->appSettings.setProperty (IDs::StemAudioFormat, "mp3", nullptr);
        // `getenv` returns a pointer into the environment, which the `setenv` below may
        // invalidate. The value is copied into a string first, so that it can be put back at the
        // end.
        const auto* path = std::getenv ("PATH");
        const juce::String previousPath (path != nullptr ? path : "");
        ::setenv ("PATH", (root / "empty").getFullPathName().toRawUTF8(), 1);
        // Called after both changes of PATH, so that an encoder format obtained under one search
        // path is not carried over to the other. Without the second call, later tests in this
        // process could go on with the state of this export.
        releaseLameEncoderFormat();

        // Only the folder is queued here. A caller that expects a question about replacing files
        // must queue its answer before calling this method.
        context.dialogs.files.push_back (target);
        stems.exportStemsToChosenFolder();
        // The outcome is kept instead of asserted on the spot: PATH has to be restored even when
        // the wait fails, and an early return would leave the rest of the process without its
        // search path.
        const auto idle = waitUntilIdle();

        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        releaseLameEncoderFormat();
        return idle;
    }

    float songSample (int channel, int i) const { return audio.memorySource->getBuffer()->audio.getSample (channel, i); }

    // `track` counts in the mixer's order, which is not the order of the request. A track that
    // does not play from memory gives NAN, and as every comparison with NAN is false, the
    // `EXPECT_NEAR` around it fails instead of a null pointer being read.
    static float stemSample (MultiMixer& mixer, int track, int channel, int i)
    {
        auto* source = dynamic_cast<ProgressableMemoryAudioSource*> (mixer.getTrackSource (track).get());
        return source != nullptr ? source->getBuffer()->audio.getSample (channel, i) : NAN;
    }

    // Two seconds at 44100 Hz. The ffprobe checks expect this same number as "duration_ts", which
    // for the FLAC and WAV files here counts sample frames, so one lost or added frame would be
    // noticed.
    static constexpr int songLength = 88200;
};

// Keeps the track order, so comparing the result with a list checks the number, the names and the
// order of the tracks at once.
juce::StringArray trackNames (const MultiMixer& mixer)
{
    juce::StringArray names;
    for (int i = 0; i < mixer.getNumTracks(); ++i)
        names.add (mixer.getTrackName (i));
    return names;
}
} // namespace

TEST_F (StemGenerationTest, GeneratedStemsBecomeTheSongsUnsavedStemMixer)
{
    // The checks up to the wait describe the running state: one task in the pool, and a second
    // request turned down by the return value alone, without a dialog, as the empty list of
    // dialogs at the end confirms.
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    EXPECT_TRUE (stems.isGeneratingStems());
    ASSERT_EQ (pool.getTasks().size(), 1u);
    EXPECT_EQ (pool.getTasks()[0]->getName(), "Separate Tracks");
    EXPECT_FALSE (stems.GenerateStems ({ "Vocals" }, 4)) << "one separation at a time";

    ASSERT_TRUE (waitUntilIdle());
    const auto mixer = stems.getStemMixer();
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (audio.stemMixer, mixer);
    // The request named "Vocals" first, yet the mixer has "the rest" at index 0 and "Vocals" at
    // index 1. The sample checks below depend on these indices.
    EXPECT_EQ (trackNames (*mixer), (juce::StringArray { "the rest", "Vocals" })) << "the model's order";
    EXPECT_EQ (stems.getStemNames(), (std::vector<juce::String> { "the rest", "Vocals" }));
    EXPECT_FALSE (stems.areStemsSaved());
    EXPECT_TRUE (stems.areStemsEnabled());
    EXPECT_FALSE (services.playerSources.empty());
    EXPECT_TRUE (services.playerSources.back());

    // "the rest" holds what was not asked for: bass and drums besides its own eighth.
    for (const int i : { 100, 44100, 88000 })
        for (int channel = 0; channel < 2; ++channel)
        {
            // "Vocals" is an eighth of the mix. "the rest" is bass 1/2 + drums 1/4 + its own 1/8 =
            // 0.875. For i = 100 on the left the song has about 0.345, so the two tracks should
            // hold about 0.043 and 0.302. The positions lie near the start, in the middle and 200
            // samples before the end, so faults at either edge are covered too.
            EXPECT_NEAR (stemSample (*mixer, 1, channel, i), 0.125f * songSample (channel, i), 1e-5f);
            EXPECT_NEAR (stemSample (*mixer, 0, channel, i), 0.875f * songSample (channel, i), 1e-5f);
        }
    EXPECT_TRUE (context.dialogs.shown.empty());
}

TEST_F (StemGenerationTest, SixStemsGiveOnlyTheStemsAskedFor)
{
    // "the rest" is not requested here, so the stems left out are dropped and not gathered into an
    // extra track: three names give exactly three tracks, again in the model's order.
    ASSERT_TRUE (stems.GenerateStems ({ "Piano", "Drums", "Guitar" }, 5));
    ASSERT_TRUE (waitUntilIdle());
    ASSERT_TRUE (stems.hasStemMixer());
    EXPECT_EQ (trackNames (*stems.getStemMixer()), (juce::StringArray { "Drums", "Guitar", "Piano" }));
    // Index 2 is "Piano". The identity model hands the mix through unchanged, so the stem equals
    // the song with no factor.
    EXPECT_NEAR (stemSample (*stems.getStemMixer(), 2, 1, 5000), songSample (1, 5000), 1e-5f);
}

TEST_F (StemGenerationTest, AFailedOrImpossibleGenerationLeavesThePreviousStemsAsTheyWere)
{
    // The earlier stems are set up in both places that hold the mixer, `audio` and `stems`,
    // because both are compared with `previous` at the end. Solo track 1 is "Drums", a value other
    // than the first track, so a reset to track 0 would be seen.
    const auto previous = lyrevale::test::makeNamedStemMixer ({ "Vocals", "Drums" });
    audio.stemMixer = previous;
    stems.setStemMixer (previous, true);
    stems.setSoloTrack (1);
    // A deep copy is needed: a second `ValueTree` handle would refer to the same data and follow
    // any change, making the comparison at the end true whatever happened.
    const auto tracksBefore = stems.state.createCopy();

    // A model file that is no model: the separation fails and says so.
    (root / "models/assets4.dat").replaceWithText ("not a model");
    // The request is accepted because a file of the right name exists; that its content is no
    // model comes out only in the job. With the file deleted, the same request is refused before
    // any job is queued.
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "Bass" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    // Which title appears depends on the memory of the machine running the test, as
    // `describeGenerationFailure` chooses between them. Its own test covers the choice with fixed
    // sizes.
    EXPECT_TRUE (notices[0].title == "Problem generating stems" || notices[0].title == "Insufficient Memory");

    // No model at all: nothing starts, and the user learns what is missing.
    (root / "models/assets4.dat").deleteFile();
    EXPECT_FALSE (stems.GenerateStems ({ "Vocals", "Bass" }, 4));
    const auto missing = context.dialogs.shownOfKind (Kind::notice);
    // The list of dialogs keeps growing within a test: the first notice comes from the failed
    // separation, so the one about the missing model is at index 1.
    ASSERT_EQ (missing.size(), 2u);
    EXPECT_EQ (missing[1].title, "Stem model missing");
    EXPECT_TRUE (missing[1].message.contains ("assets4.dat"));
    EXPECT_TRUE (pool.getTasks().empty());

    EXPECT_EQ (stems.getStemMixer(), previous);
    EXPECT_EQ (audio.stemMixer, previous);
    EXPECT_TRUE (stems.state.isEquivalentTo (tracksBefore));
    EXPECT_EQ (stems.getSoloTrack(), 1);
    EXPECT_TRUE (stems.areStemsSaved());
    EXPECT_FALSE (stems.isGeneratingStems());
}

TEST_F (StemGenerationTest, AGpuRequestWithoutGpuSupportSeparatesOnTheProcessorTurnsTheSettingOffAndSaysSo)
{
    // No graphics-card model beside the processor model, and no GPU runtime pack beside the program.
    context.settings->setUseGpu (true);
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    // The message has a wait of its own, because an idle pool does not by itself mean that the
    // dialog has been shown. The condition only asks for some information dialog; the size check
    // below then makes sure there was just one.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [this] { return !context.dialogs.shownOfKind (Kind::information).empty(); }, 10000));

    EXPECT_TRUE (stems.hasStemMixer()) << "the separation goes on on the processor";
    EXPECT_FALSE (context.settings->getUseGpu());
    const auto shown = context.dialogs.shownOfKind (Kind::information);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "GPU support is not installed");
    EXPECT_TRUE (shown[0].message.contains ("The 'use GPU' setting has been turned off."));
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::notice).empty());
}

TEST_F (StemGenerationTest, ASongWithoutSamplesSaysItHasNoAudioToSeparateAndAShortOneIsSeparated)
{
    // The source exists and has two channels but no samples, so a check for a missing source would
    // not be enough to refuse it. The refusal has to come from the length.
    audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (
        new ReferenceCountedBuffer ("song", 44100.0, juce::AudioBuffer<float> (2, 0)), 44100.0);
    EXPECT_FALSE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    EXPECT_TRUE (pool.getTasks().empty());
    EXPECT_FALSE (stems.isGeneratingStems());
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].message, "Stems cannot be generated: the song holds no audio.");

    // A song of a few samples is separated like any other.
    juce::AudioBuffer<float> threeSamples (2, 3);
    // `juce::AudioBuffer` does not initialise the samples it allocates, so they are set to silence
    // before use.
    threeSamples.clear();
    audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (
        new ReferenceCountedBuffer ("song", 44100.0, std::move (threeSamples)), 44100.0);
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    ASSERT_TRUE (stems.hasStemMixer());
    // The stems keep the song's exact length of 3 samples; any padding a separation needs must be
    // cut off again. The notice count after it is still 1, from the empty song, so the short song
    // added none.
    EXPECT_EQ (stems.getStemMixer()->getTotalLength(), 3);
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::notice).size(), 1u);
}

TEST_F (StemGenerationTest, ASongStillBeingReadIsNotSeparatedUntilItIsRead)
{
    // Half of the song is read: its stems would be silent from there on.
    auto& buffer = *audio.memorySource->getBuffer();
    // Publishes 44100 of the 88200 samples as read. The buffer has its full size all the while, so
    // the refusal must rest on the published count and not on the buffer's length.
    buffer.publishNumSamplesLoaded (songLength / 2);
    EXPECT_FALSE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    EXPECT_TRUE (pool.getTasks().empty());
    EXPECT_FALSE (stems.isGeneratingStems());
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Stems not generated");
    EXPECT_TRUE (notices[0].message.contains ("still being read"));

    buffer.publishNumSamplesLoaded (songLength);
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    ASSERT_TRUE (stems.hasStemMixer());
    // Sample 88100 lies in the half that was not yet published at the first attempt, so this shows
    // that the second separation covered the whole song.
    EXPECT_NEAR (stemSample (*stems.getStemMixer(), 1, 0, songLength - 100), 0.125f * songSample (0, songLength - 100),
                 1e-5f);
}

TEST_F (StemGenerationTest, StemsOfASongThatWasReplacedMeanwhileAreDropped)
{
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    // Raised after the job was queued, this makes the finished stems belong to a song that is no
    // longer the loaded one. They are then dropped silently: no mixer in either place and no
    // dialog.
    ++audio.loadGeneration;
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_FALSE (stems.hasStemMixer());
    EXPECT_EQ (audio.stemMixer, nullptr);
    EXPECT_TRUE (context.dialogs.shown.empty());
}

TEST (StemGeneration, TheFailureMessageNamesTheMemoryOnlyOnSmallMachines)
{
    // The second argument is the machine's memory in megabytes. 4097 / 1000 gives the "4.1" of the
    // text, whereas dividing by 1024 would give 4.0. The two sizes tested only show that the limit
    // for the memory title lies somewhere between 4097 and 16385.
    const auto [smallTitle, smallText] = StemsDataModel::describeGenerationFailure (3, 4097);
    EXPECT_EQ (smallTitle, "Insufficient Memory");
    EXPECT_TRUE (smallText.contains ("[Error=3]"));
    EXPECT_TRUE (smallText.contains ("You have 4.1GBs---the required amount is 8GBs"));

    const auto [largeTitle, largeText] = StemsDataModel::describeGenerationFailure (3, 16385);
    EXPECT_EQ (largeTitle, "Problem generating stems");
    EXPECT_TRUE (largeText.startsWith ("This may be caused by low memory"));
}

TEST_F (StemGenerationTest, SavedStemsAreTaggedFilesInTheSongsStemsFolderFoundAgainByName)
{
    // The stems folder mirrors the song's place under "Songs": Songs/Band/Live.lvsong leads to
    // Cache/Band/Live.stems. The "Band" level checks that folders in between are kept.
    const auto songFile = root / "Songs/Band/Live.lvsong/Live.song";
    SongDocument song (audio, songFile);
    context.shownSong = &song;
    context.settings->appSettings.setProperty (IDs::StemAudioFormat, "flac", nullptr);

    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "Bass", "Drums", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    ASSERT_FALSE (stems.areStemsSaved());

    // An older copy of a stem in another format (found first by name) is never taken for the new one.
    const auto folder = root / "Cache/Band/Live.stems";
    folder.createDirectory();
    folder.getChildFile ("Vocals.aiff").replaceWithText ("old");

    stems.saveStemsWithSongInfo();
    // The flag is set when the save starts, before any file is complete. It is therefore no proof
    // of files on disk until the job has ended, and a failed save has to take it back, as the
    // tests with a blocked folder and a full disk check.
    EXPECT_TRUE (stems.areStemsSaved()) << "counted as saved from the start";
    EXPECT_TRUE (stems.isSavingStems());
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (stems.areStemsSaved());

    const auto found = stems.listStemFiles (stems.getStemsFolder (true));
    // Four and not five: the old Vocals.aiff is no longer listed once the FLAC files are written.
    ASSERT_EQ (found.size(), 4u);
    for (const auto& file : found)
    {
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_EQ (file.getFileExtension(), ".flac");

        const auto answer = probeStreams (file);
        EXPECT_TRUE (answer.contains ("codec_name=flac")) << answer;
        EXPECT_TRUE (answer.contains ("channels=2")) << answer;
        EXPECT_TRUE (answer.contains ("sample_rate=44100")) << answer;
        EXPECT_TRUE (answer.contains ("duration_ts=" + juce::String (songLength))) << answer;
    }

    // Saved stems are not saved again.
    stems.saveStemsWithSongInfo();
    EXPECT_FALSE (stems.isSavingStems());
}

TEST_F (StemGenerationTest, StemsSavedAsWavInPlaceOfAFormatThatCannotBeWrittenAreKept)
{
    const auto songFile = root / "Songs/Live.lvsong/Live.song";
    SongDocument song (audio, songFile);
    context.shownSong = &song;

    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());

    // MP3 stems without the encoder on the search path are written as WAV; the home folder has a
    // trash, which takes what a save clears away.
    context.settings->appSettings.setProperty (IDs::StemAudioFormat, "mp3", nullptr);
    const auto previous = [] (const char* name)
    {
        const auto* value = std::getenv (name);
        return juce::String (value != nullptr ? value : "");
    };
    const auto previousPath = previous ("PATH"), previousHome = previous ("HOME");
    // The trash folder must exist before the save. With it in place, wrongly clearing away the new
    // WAV files can succeed, and would then show in the count of files below.
    ASSERT_TRUE ((root / "home/.local/share/Trash/files").createDirectory());
    ::setenv ("PATH", (root / "empty").getFullPathName().toRawUTF8(), 1);
    ::setenv ("HOME", (root / "home").getFullPathName().toRawUTF8(), 1);
    releaseLameEncoderFormat();

    stems.saveStemsWithSongInfo();
    // Asserted only after PATH and HOME are restored, so that a failed wait cannot leave the
    // process with the test's folders in its environment.
    const auto idle = waitUntilIdle();

    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    releaseLameEncoderFormat();
    ASSERT_TRUE (idle);
    EXPECT_TRUE (stems.areStemsSaved());

    const auto found = stems.listStemFiles (stems.getStemsFolder (true));
    ASSERT_EQ (found.size(), 2u) << "the files written are not cleared away as copies of another format";
    for (const auto& file : found)
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_EQ (file.getFileExtension(), ".wav");

        const auto answer = probeStreams (file);
        EXPECT_TRUE (answer.contains ("codec_name=pcm_s16le")) << answer;
        EXPECT_TRUE (answer.contains ("channels=2")) << answer;
        EXPECT_TRUE (answer.contains ("duration_ts=" + juce::String (songLength))) << answer;
    }
}

TEST_F (StemGenerationTest, AStemSaveThatCannotWriteLeavesTheStemsUnsaved)
{
    const auto songFile = root / "Songs/Live.lvsong/Live.song";
    SongDocument song (audio, songFile);
    context.shownSong = &song;

    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());

    // The stems folder's place is taken by a file.
    (root / "Cache").createDirectory();
    (root / "Cache/Live.stems").replaceWithText ("in the way");
    // A folder cannot be created where a file of that name stands, so the save fails as a whole.
    // The file must survive it, and the saved flag must be false again after the job.
    stems.saveStemsWithSongInfo();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_FALSE (stems.areStemsSaved());
    EXPECT_EQ ((root / "Cache/Live.stems").loadFileAsString(), "in the way");

    // The user learns that the stems are not on disk.
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Stems not saved");
    EXPECT_TRUE (notices[0].message.contains ((root / "Cache/Live.stems").getFullPathName())) << notices[0].message;
}

TEST_F (StemGenerationTest, ASaveOfTheSongsStemsCutShortByAFullDiskSaysSoAndOffersTheSaveAgain)
{
    const auto songFile = root / "Songs/Live.lvsong/Live.song";
    SongDocument song (audio, songFile);
    context.shownSong = &song;

    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    {
        // The limit holds only inside these braces, so the wait belongs inside them too; a job
        // still writing after the block would find room again. Two seconds of sound need far more
        // than this limit, so each stem file is cut short.
        lyrevale::test::ScopedFileSizeLimit limit (1024);
        if (!limit.isActive())
            GTEST_SKIP() << "the file size limit could not be set";
        stems.saveStemsWithSongInfo();
        ASSERT_TRUE (waitUntilIdle());
    }

    EXPECT_FALSE (stems.areStemsSaved());
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Stems not saved");
    // No format is set in this test, so the file name also shows that FLAC is used by default.
    EXPECT_TRUE (notices[0].message.contains ("Vocals.flac")) << notices[0].message;
    EXPECT_TRUE (notices[0].message.contains ("the next save of the song tries again")) << notices[0].message;

    // With room again the next save writes them, without a word.
    stems.saveStemsWithSongInfo();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (stems.areStemsSaved());
    EXPECT_EQ (stems.listStemFiles (stems.getStemsFolder (true)).size(), 2u);
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::notice).size(), 1u);
}

// A separation that ends while the earlier stems are written: the new stems are not the ones on
// disk, so the save's end leaves them unsaved (the song's next save writes them).
TEST_F (StemGenerationTest, StemsSeparatedWhileASaveRunsStayUnsaved)
{
    const auto songFile = root / "Songs/Live.lvsong/Live.song";
    SongDocument song (audio, songFile);
    context.shownSong = &song;

    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    // Holding on to the earlier mixer keeps it alive, so the comparison after the wait cannot be
    // misled by a new mixer placed at the same address.
    const auto earlier = stems.getStemMixer();

    // One worker: the separation runs first, the save of the earlier stems behind it.
    juce::WaitableEvent release;
    // The blocking job keeps the only worker busy until `release` is signalled, so both the
    // separation and the save are queued before either runs. Without it the separation might end
    // before the save is asked for, and the save would then take the new stems.
    pool.addJob (new lyrevale::test::BlockingJob (release), true);
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "Drums", "the rest" }, 4));
    stems.saveStemsWithSongInfo();
    ASSERT_TRUE (stems.isSavingStems());
    release.signal();
    ASSERT_TRUE (waitUntilIdle());

    ASSERT_NE (stems.getStemMixer(), earlier);
    EXPECT_EQ (stems.getStemNames(), (std::vector<juce::String> { "Drums", "the rest", "Vocals" }));
    EXPECT_FALSE (stems.areStemsSaved()) << "the files hold the earlier stems";
    // The save behind the separation wrote the mixer it was started with, "Vocals" and "the rest",
    // and not the one current when it ran. A "Drums" file would mean that it had picked up the new
    // stems.
    EXPECT_FALSE ((root / "Cache/Live.stems/Drums.flac").exists());

    stems.saveStemsWithSongInfo();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (stems.areStemsSaved());
    EXPECT_EQ (stems.listStemFiles (stems.getStemsFolder (true)).size(), 3u);
}

TEST_F (StemGenerationTest, StemsAreExportedWhereTheUserAsksReplacingFilesOnlyWithConsent)
{
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    const auto target = root / "Export";
    const auto vocals = target.getChildFile ("Vocals.flac");

    // Each export takes one entry from the queue of chosen folders. `nullopt` stands for a
    // cancelled chooser, after which no job may be queued.
    context.dialogs.files.push_back (std::nullopt);
    stems.exportStemsToChosenFolder();
    EXPECT_TRUE (pool.getTasks().empty()) << "a cancelled chooser exports nothing";

    context.dialogs.files.push_back (target);
    stems.exportStemsToChosenFolder();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (vocals.existsAsFile());
    EXPECT_TRUE (target.getChildFile ("the rest.flac").existsAsFile());
    EXPECT_FALSE (stems.areStemsSaved()) << "an export is not the song's save";

    // Files of those names are replaced only when the user agrees.
    vocals.replaceWithText ("the user's own");
    context.dialogs.files.push_back (target);
    context.dialogs.answers.push_back (false);
    stems.exportStemsToChosenFolder();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (vocals.loadFileAsString(), "the user's own");
    const auto questions = context.dialogs.shownOfKind (Kind::question);
    // Both stem files are present from the first export, yet there is a single question for the
    // whole export, not one for each file.
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_TRUE (questions[0].message.contains ("Vocals.flac"));

    context.dialogs.files.push_back (target);
    context.dialogs.answers.push_back (true);
    stems.exportStemsToChosenFolder();
    ASSERT_TRUE (waitUntilIdle());
    // The text placed there is 14 bytes long, so a size above 1000 shows that the stem's audio
    // took its place.
    EXPECT_GT (vocals.getSize(), 1000);
}

// Stems whose names make one file name (a stem named like another, or names that differ only in
// characters a file name cannot hold) are exported to files of their own, the later one numbered.
TEST_F (StemGenerationTest, StemsOfOneFileNameAreExportedToFilesOfTheirOwn)
{
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    const auto mixer = stems.getStemMixer();
    ASSERT_EQ (trackNames (*mixer), (juce::StringArray { "the rest", "Vocals" }));

    for (const juce::String first : { "Vocals", "Vocals?" })
    {
        SCOPED_TRACE (first);
        // Track 0 was "the rest" and is renamed to clash with track 1. The "?" cannot stand in a
        // file name, so both rounds lead to Vocals.flac for track 0 and Vocals(2).flac for track
        // 1. The name lengths 6 and 7 give the rounds the separate folders "Export 6" and "Export
        // 7".
        mixer->setTrackName (0, first);
        const auto target = root / ("Export " + juce::String (first.length()));
        ASSERT_TRUE (target.createDirectory());
        // A file of the user's under the numbered name: asked about, like any file the export replaces.
        ASSERT_TRUE (target.getChildFile ("Vocals(2).flac").replaceWithText ("the user's own"));
        context.dialogs.reset();
        context.dialogs.files.push_back (target);
        context.dialogs.answers.push_back (true);
        stems.exportStemsToChosenFolder();
        ASSERT_TRUE (waitUntilIdle());

        const auto questions = context.dialogs.shownOfKind (Kind::question);
        ASSERT_EQ (questions.size(), 1u);
        EXPECT_TRUE (questions[0].message.contains ("Vocals(2).flac")) << questions[0].message;
        EXPECT_TRUE (context.dialogs.shownOfKind (Kind::notice).empty());

        juce::MemoryBlock rest, vocals;
        ASSERT_TRUE (target.getChildFile ("Vocals.flac").loadFileAsData (rest));
        ASSERT_TRUE (target.getChildFile ("Vocals(2).flac").loadFileAsData (vocals));
        EXPECT_GT (rest.getSize(), 1000u);
        EXPECT_GT (vocals.getSize(), 1000u);
        // The tracks hold 7/8 and 1/8 of the mix, so equal files would mean that one stem had been
        // written twice. The count after it shows that no temporary file is left behind.
        EXPECT_NE (rest, vocals) << "each stem has a file of its own";
        EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFiles), 2);
    }
}

// A stem opened as the song and exported beside itself: refused with a word before anything is
// asked or written, the song's audio kept.
TEST_F (StemGenerationTest, AnExportNeverReplacesTheSongsOwnAudio)
{
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    const auto target = root / "Export";
    const auto songAudio = target.getChildFile ("Vocals.flac");
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (songAudio.replaceWithText ("the song's audio"));
    audio.audioFilename = songAudio.getFullPathName();

    context.dialogs.files.push_back (target);
    // Consent is queued although no question is expected. If the export did ask, it would be
    // allowed to go on, and the checks below would catch the overwritten audio.
    context.dialogs.answers.push_back (true);
    stems.exportStemsToChosenFolder();
    ASSERT_TRUE (waitUntilIdle());

    EXPECT_EQ (songAudio.loadFileAsString(), "the song's audio");
    // One clash refuses the whole export: this stem's name is free, but it is not written either.
    EXPECT_FALSE (target.getChildFile ("the rest.flac").exists());
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::question).empty());
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_TRUE (notices[0].message.contains ("belongs to the open song")) << notices[0].message;
}

// A disk that fills during the export: the user is told which stems were not written, and the file
// that was there under a stem's name stays as it was.
TEST_F (StemGenerationTest, AnExportCutShortByAFullDiskSaysSoAndKeepsTheFilesThatWereThere)
{
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    const auto target = root / "Export";
    const auto vocals = target.getChildFile ("Vocals.flac");
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (vocals.replaceWithText ("the user's own"));

    context.dialogs.files.push_back (target);
    // The user agrees to the replacement here, so the old file can only survive because the new
    // one was never completed. That requires writing the new content elsewhere first and replacing
    // the old file at the very end.
    context.dialogs.answers.push_back (true);
    {
        lyrevale::test::ScopedFileSizeLimit limit (1024);
        if (!limit.isActive())
            GTEST_SKIP() << "the file size limit could not be set";
        stems.exportStemsToChosenFolder();
        ASSERT_TRUE (waitUntilIdle());
    }

    EXPECT_EQ (vocals.loadFileAsString(), "the user's own");
    EXPECT_FALSE (target.getChildFile ("the rest.flac").exists());
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Stems not saved");
    EXPECT_TRUE (notices[0].message.contains ("Vocals.flac")) << notices[0].message;
    EXPECT_TRUE (notices[0].message.contains ("the rest.flac")) << notices[0].message;
}

// MP3 stems without the encoder program are written as WAV: a WAV file of the user's of that name is
// replaced only with consent, as the MP3 file would be.
TEST_F (StemGenerationTest, AnExportWrittenAsWavAsksBeforeReplacingTheUsersWavFiles)
{
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    const auto target = root / "Export";
    const auto vocals = target.getChildFile ("Vocals.wav");
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (vocals.replaceWithText ("the user's own"));

    // Has to come before the export, which asks its question while it runs. The question must name
    // the .wav file, the one really written, although the setting says MP3.
    context.dialogs.answers.push_back (false);
    ASSERT_TRUE (exportAsMp3WithoutTheEncoder (target));

    EXPECT_EQ (vocals.loadFileAsString(), "the user's own");
    const auto questions = context.dialogs.shownOfKind (Kind::question);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_TRUE (questions[0].message.contains ("Vocals.wav")) << questions[0].message;
}

// The WAV files of such an export take no file of the MP3 names in the user's folder with them.
TEST_F (StemGenerationTest, AnExportWrittenAsWavLeavesTheUsersMp3FilesOfTheStemsNames)
{
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    const auto target = root / "Export";
    const auto userMp3 = target.getChildFile ("Vocals.mp3");
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (userMp3.replaceWithText ("the user's own"));

    ASSERT_TRUE (exportAsMp3WithoutTheEncoder (target));

    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::question).empty()) << "no file of the written names was there";
    EXPECT_EQ (userMp3.loadFileAsString(), "the user's own");
    EXPECT_GT (target.getChildFile ("Vocals.wav").getSize(), 1000);
    EXPECT_GT (target.getChildFile ("the rest.wav").getSize(), 1000);
}

TEST_F (StemGenerationTest, OnlyASuccessfulGenerationPutsTheSongsEarlierNotesAside)
{
    PitchDataModel pitch;
    // `pitch` is given pointers to the fixture's models. As a local of the test body it is
    // destroyed before them. It must be connected before the first generation, since its handling
    // of the notes is what each step below observes.
    PitchDataModel::Connections connections;
    connections.stems = &stems;
    connections.audio = &audio;
    connections.songFolder = [this] { return root / "Live.lvsong"; };
    pitch.connectModels (connections);
    const auto notes = root / "Live.lvsong/pitch/All.notes";
    ASSERT_TRUE (notes.create());
    ASSERT_TRUE (notes.replaceWithText ("edited notes"));

    // Dropped (the song was replaced meanwhile), cancelled while it waited, and failed: the notes stay.
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ++audio.loadGeneration;
    ASSERT_TRUE (waitUntilIdle());
    // Put back only once the pool is idle; done earlier, the waiting separation would pass for one
    // of the current song and its stems would be kept.
    --audio.loadGeneration;
    EXPECT_TRUE (notes.existsAsFile());

    juce::WaitableEvent release;
    pool.addJob (new lyrevale::test::BlockingJob (release), true);
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    // The blocking job is in the pool as well, so the separation is picked out by its name. The
    // abort is requested before `release` is signalled, which makes this a cancellation of a job
    // that has not started.
    for (const auto& task : pool.getTasks())
        if (task->getName() == "Separate Tracks")
            task->requestAbort();
    release.signal();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_FALSE (stems.hasStemMixer());
    EXPECT_TRUE (notes.existsAsFile());

    (root / "models/assets4.dat").replaceWithText ("not a model");
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_FALSE (stems.hasStemMixer());
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::notice).size(), 1u) << "the failure is reported";
    EXPECT_EQ (notes.loadFileAsString(), "edited notes");

    // The step before overwrote the model with text, so the real one is copied back for the one
    // generation that should succeed.
    stemModel ("stem_scaled3.onnx").copyFileTo (root / "models/assets4.dat");
    ASSERT_TRUE (stems.GenerateStems ({ "Vocals", "the rest" }, 4));
    ASSERT_TRUE (waitUntilIdle());
    ASSERT_TRUE (stems.hasStemMixer());
    EXPECT_FALSE (notes.exists());
    EXPECT_EQ ((root / "Live.lvsong/pitch.old/All.notes").loadFileAsString(), "edited notes") << "moved, never deleted";
    EXPECT_EQ (pitch.getNumGroups(), 2) << "one group per new stem";
}

