/*
 * Runs the stem loader against real audio files in a temporary folder and checks the statuses,
 * mixers and notices it produces. The fixture puts its engine and job pool into the app context,
 * and load hands over a callback that appends to reports. Results arrive through the message loop,
 * so a test has to pump it with waitForEnd before it reads them. A load that runs through reports
 * Started and then Finished with the same mixer; one that opens none of its files reports just the
 * failure.
 */
#include "audio/AudioEngine.h"
#include "audio/AudioStemFilesLoader.h"
#include "audio/MultiMixer.h"
#include "jobs/ProgressMonitorTask.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "stems/StemsDataModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

using Status = AudioLoadStatus;
using lyrevale::test::ScriptedUserDialogs;

namespace
{
class AudioStemFilesLoaderTest : public ::testing::Test
{
protected:
    AudioStemFilesLoaderTest()
    {
        context.audioEngine = &engine;
        context.jobPool = &pool;
    }

    // A failed write marks the test as failed but still returns the path, as EXPECT_TRUE does not
    // leave the function.
    juce::File writeStem (const juce::String& name, int channels)
    {
        const auto file = folder / name;
        EXPECT_TRUE (
            lyrevale::test::writeAudioFile (file, lyrevale::test::makeChannelSines (channels, 44100.0, 30000), 44100.0)
                .wasOk());
        return file;
    }

    // With no mask given, the tests expect a source for each file that opens. The callback
    // captures the fixture, which therefore has to outlive the load.
    std::shared_ptr<ProgressMonitorTask> load (const std::vector<juce::File>& files, std::vector<bool> mask = {},
                                               bool applyStemIgnoreFlags = false)
    {
        return AudioStemFilesLoader::OpenStemAudioFiles (
            files,
            [this] (std::shared_ptr<MultiMixer> mixer, Status status, int, int) {
                reports.push_back ({ mixer, status });
            },
            0.0, std::move (mask), applyStemIgnoreFlags);
    }

    /** Which tracks of the last delivered mixer have a source, as "+" and "-". */
    juce::String loadedTracks() const
    {
        // Needs a last report with a mixer: after CannotRead the pointer is null and must not be
        // dereferenced here. Two readable files with the mask { true, false } give "+-".
        juce::String text;
        const auto& mixer = *reports.back().first;
        for (int i = 0; i < mixer.getNumTracks(); ++i)
            text << (mixer.getTrackSource (i) != nullptr ? "+" : "-");
        return text;
    }

    // Started is the only status taken as not final. Before a second load, reports must be
    // cleared, or the final status of the first one would end the wait at once.
    bool waitForEnd()
    {
        return lyrevale::test::pumpMessagesUntil (
            [this] { return !reports.empty() && reports.back().second != Status::Started; }, 60000);
    }

    // Members are destroyed from the last to the first: the reports let go of their mixers, and
    // the pool ends before the engine and the context that points to both.
    lyrevale::test::TestAppContext context;
    AudioEngine engine;
    ProgressMonitoredThreadPool pool;
    lyrevale::test::TemporaryFolder folder;
    std::vector<std::pair<std::shared_ptr<MultiMixer>, Status>> reports;
};
} // namespace

TEST_F (AudioStemFilesLoaderTest, DeliversTheMixerOnceThenTheEnd)
{
    const auto task = load ({ writeStem ("vocals.wav", 2), writeStem ("piano.wav", 1) }, { true, false });
    ASSERT_NE (task, nullptr);
    EXPECT_EQ (task->getName(), "Loading Stems");
    ASSERT_TRUE (waitForEnd());

    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0].second, Status::Started);
    EXPECT_EQ (reports[1].second, Status::Finished);
    EXPECT_EQ (reports[0].first, reports[1].first);
    EXPECT_EQ (task->getProgress(), 1.0);

    // A file left out by the mask is still opened, so its track keeps its channel numbers, silent.
    auto& mixer = *reports[1].first;
    EXPECT_EQ (mixer.getNumTracks(), 2);
    EXPECT_EQ (mixer.getChannelsPerTrack(), (std::vector<int> { 2, 1 }));
    EXPECT_NE (mixer.getTrackSource (0), nullptr);
    EXPECT_EQ (mixer.getTrackSource (1), nullptr);
    EXPECT_EQ (mixer.getTrackName (1), "piano");
    EXPECT_EQ (mixer.getTotalLength(), 30000);
}

TEST_F (AudioStemFilesLoaderTest, AnEmptyListGivesAMixerWithoutTracks)
{
    // An empty list is not a failure: the mixer exists and merely has no tracks, unlike the null
    // one of a load whose files all fail.
    load ({});
    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0].second, Status::Started);
    EXPECT_EQ (reports[1].second, Status::Finished);
    ASSERT_NE (reports[1].first, nullptr);
    EXPECT_EQ (reports[1].first->getNumTracks(), 0);
}

TEST_F (AudioStemFilesLoaderTest, TheStemsModelsIgnoreFlagsReplaceTheMaskWhenEveryFileIsATrack)
{
    StemsDataModel stems;
    context.store.add (stems);
    stems.setStemMixer (lyrevale::test::makeNamedStemMixer ({ "Vocals", "Drums", "Bass" }), true);
    stems.state.getChild (1).setProperty (IDs::StemIgnore, true, nullptr);

    // The files come in another order than the tracks. Matched by position, the ignored second
    // track would silence bass.wav and give "+-+"; matched by name it silences drums.wav, the
    // first file.
    const std::vector<juce::File> files { writeStem ("drums.wav", 2), writeStem ("bass.wav", 2),
                                          writeStem ("vocals.wav", 1) };

    // Names match whatever their case; the caller's mask gives way.
    load (files, { false, true, true }, true);
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (loadedTracks(), "-++");

    // Without the flag, or with a file that is no track, the caller's mask holds.
    for (auto useFlags : { false, true })
    {
        // Renaming the Bass track leaves bass.wav without a match in the second pass. By name the
        // flags would still silence drums.wav, so the leading "+" shows that they were dropped as
        // a whole.
        if (useFlags)
            stems.state.getChild (2).setProperty (IDs::StemName, "keys", nullptr);
        reports.clear();
        load (files, { true, false, true }, useFlags);
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (loadedTracks(), "+-+") << useFlags;
    }
}

TEST_F (AudioStemFilesLoaderTest, UnreadableFilesAreReported)
{
    const auto good = writeStem ("drums.wav", 2);
    const auto bad = folder.write ("broken.wav", "not audio");

    load ({ good, bad });
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (reports.back().second, Status::Finished); // the load goes on with what opened
    const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Audio Stem Loader");
    EXPECT_EQ (notices[0].message, "Unable to read all audio files\n\nbroken.wav: not a readable audio file");

    reports.clear();
    // Nothing opens here, so there is no mixer to start with and CannotRead is the only report.
    // The second path is never written.
    load ({ bad, folder / "missing.wav" });
    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].second, Status::CannotRead);
    EXPECT_EQ (reports[0].first, nullptr);
}

TEST_F (AudioStemFilesLoaderTest, ATruncatedFileIsRefusedByNameAndTheOtherStemsPlay)
{
    const auto drums = writeStem ("drums.wav", 2);
    const auto bass = writeStem ("bass.wav", 1);

    // Half of the samples cut off: the header still promises them all.
    const auto cut = writeStem ("vocals.wav", 2);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cut.loadFileAsData (bytes));
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    load ({ drums, cut, bass });
    ASSERT_TRUE (waitForEnd());

    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0].second, Status::Started);
    EXPECT_EQ (reports[1].second, Status::Finished);
    ASSERT_NE (reports[1].first, nullptr) << "the good stems make a mixer";
    EXPECT_EQ (loadedTracks(), "+-+");
    // The refused file keeps its place in the track list, so later stems do not move up, but it
    // has 0 channels; a masked file would keep its real count.
    EXPECT_EQ (reports[1].first->getChannelsPerTrack(), (std::vector<int> { 2, 0, 1 }))
        << "the refused file does not count as opened";

    const auto notices = context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Audio Stem Loader");
    EXPECT_EQ (notices[0].message,
               "Unable to read all audio files\n\nvocals.wav: The file is shorter than its header says");
}

TEST_F (AudioStemFilesLoaderTest, AnAbortedLoadEndsCancelled)
{
    const auto task = load ({ writeStem ("vocals.wav", 2) });
    task->requestAbort();
    ASSERT_TRUE (waitForEnd());
    // Only the last report is checked, so a Started before it does not matter. Progress ends at
    // 1.0 for a cancelled load too.
    EXPECT_EQ (reports.back().second, Status::Cancelled);
    EXPECT_EQ (task->getProgress(), 1.0);
}

// A set of stem files made elsewhere: the stems need not end together nor share one rate.
TEST_F (AudioStemFilesLoaderTest, StemFilesOfOtherLengthsAndRatesPlayUntilTheLongestOneEnds)
{
    const auto shortFirst = folder / "a bass.wav";
    ASSERT_TRUE (lyrevale::test::writeAudioFile (shortFirst, lyrevale::test::makeChannelSines (2, 44100.0, 22050),
                                                 44100.0)
                     .wasOk());
    const auto longer = folder / "b vocals.wav";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (longer, lyrevale::test::makeChannelSines (2, 48000.0, 48000), 48000.0).wasOk());

    load ({ shortFirst, longer });
    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (reports.back().second, Status::Finished);
    auto& mixer = *reports.back().first;
    ASSERT_EQ (mixer.getNumTracks(), 2);
    // The length is counted at 44.1 kHz, not in the file's own frames: 48000 * 44100 / 48000 =
    // 44100.
    EXPECT_EQ (mixer.getTrackSource (1)->getTotalLength(), 44100) << "a second at 48 kHz is a second here";
    EXPECT_EQ (mixer.getTotalLength(), 44100);

    mixer.prepareToPlay (256, 44100.0);
    // 30000 lies between the ends of the two stems, 22050 and 44100, so the sound in the next
    // block has to come from the longer one.
    mixer.setNextReadPosition (30000);
    EXPECT_EQ (mixer.getNextReadPosition(), 30000) << "past the shorter stem's end";
    EXPECT_GT (lyrevale::test::mixOneBlock (mixer, 2).getMagnitude (0, 256), 0.1f);
    EXPECT_TRUE (context.dialogs.shown.empty());
}
