/*
 * Saves generated stems through a pool and checks both the reported messages and the files left on
 * disk. The completion appends to messages while the test pumps the message loop, and batchEnded,
 * which comes last, tells waitForBatchEnd that the list is complete. The tests cover a plain
 * batch, an abort set before the job gets its worker, and destinations that cannot be written.
 */
#include "audio/ProgressableMemoryAudioSource.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/SaveAudioFilesJob.h"
#include "support/BlockingJob.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace save_job_tests
{
using Status = SaveAudioFilesTask::CallbackStatus;

// Both channels hold the same sine. 4410 samples at 0.05 radians each make about 35 cycles, and a
// sample falls within 0.025 radians of a crest, so the measured peak differs from level by far
// less than the 1e-3 tolerance.
std::shared_ptr<juce::PositionableAudioSource> stemOf (float level, int numSamples = 4410)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, level * (float) std::sin (0.05 * i));
    return std::make_shared<ProgressableMemoryAudioSource> (
        new ReferenceCountedBuffer ("stem", 44100.0, std::move (audio)), 44100.0);
}

class SaveJob : public ::testing::Test
{
protected:
    SaveAudioFilesJob::Completion completion()
    {
        // Captures the fixture, so a test has to see the batch end before it returns.
        return [this] (std::string name, Status status) { messages.emplace_back (std::move (name), status); };
    }

    bool waitForBatchEnd()
    {
        return lyrevale::test::pumpMessagesUntil (
            [this] { return !messages.empty() && messages.back().second == SaveAudioFilesTask::batchEnded; }, 20000);
    }

    std::string path (const juce::String& name) const { return (folder / name).getFullPathName().toStdString(); }

    // With a single worker, one blocking job is enough to hold the save job in the queue.
    ProgressMonitoredThreadPool pool { 1 };
    lyrevale::test::TemporaryFolder folder;
    std::vector<std::pair<std::string, Status>> messages;
};

/** The peak of the file's first channel, read back as a program would; -1 when it cannot be read. */
float peakOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return -1.0f;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio.getMagnitude (0, 0, audio.getNumSamples());
}
} // namespace save_job_tests

using namespace save_job_tests;

TEST_F (SaveJob, WritesAFilePerSourceAndReportsEachThenTheEnd)
{
    // Three paths but two sources: the third path gets neither a file nor a message.
    RunSaveAudioFilesJob ("Saving Stems", { path ("Drums.wav"), path ("Bass.wav"), path ("Vocals.wav") },
                          { stemOf (0.5f), stemOf (0.25f) }, completion(), 44100, nullptr, 0, {}, &pool);
    ASSERT_TRUE (waitForBatchEnd());

    const std::vector<std::pair<std::string, Status>> expected {
        { path ("Drums.wav"), SaveAudioFilesTask::fileWritten },
        { path ("Bass.wav"), SaveAudioFilesTask::fileWritten },
        { "", SaveAudioFilesTask::batchEnded },
    };
    EXPECT_EQ (messages, expected);
    EXPECT_NEAR (peakOf (folder / "Drums.wav"), 0.5f, 1e-3f);
    EXPECT_NEAR (peakOf (folder / "Bass.wav"), 0.25f, 1e-3f);
    EXPECT_FALSE ((folder / "Vocals.wav").exists());
}

TEST_F (SaveJob, AnAbortStopsAfterTheFileBeingWrittenAndStillEndsTheBatch)
{
    juce::WaitableEvent release;
    // Occupies the only worker until release is signalled, so the abort is in place before the
    // save job starts. As the first job added it has task 0, which leaves task 1 for the save job.
    pool.addJob (new lyrevale::test::BlockingJob (release), true);
    RunSaveAudioFilesJob ("Saving Stems", { path ("Drums.wav"), path ("Bass.wav") }, { stemOf (0.5f), stemOf (0.25f) },
                          completion(), 44100, nullptr, 0, {}, &pool);
    pool.getTasks().at (1)->requestAbort(); // the save job, still waiting for the worker
    release.signal();
    ASSERT_TRUE (waitForBatchEnd());

    // The first file is written in spite of the abort but is not reported; the list holds the end
    // of the batch alone.
    EXPECT_EQ (messages, (std::vector<std::pair<std::string, Status>> { { "", SaveAudioFilesTask::batchEnded } }));
    EXPECT_TRUE ((folder / "Drums.wav").existsAsFile());
    EXPECT_FALSE ((folder / "Bass.wav").exists());
}

TEST_F (SaveJob, AFileThatCannotBeWrittenIsReportedAndLeavesTheDiskAsItWas)
{
    // The first destination's folder is a file, so nothing can be written there; the second
    // destination is a folder with something in it, which a finished stem must not replace.
    folder.write ("blocked", "a file, not a folder");
    const auto kept = folder.write ("Bass.wav/notes.txt", "kept");

    RunSaveAudioFilesJob ("Saving Stems", { path ("blocked/Drums.wav"), path ("Bass.wav"), path ("Vocals.wav") },
                          { stemOf (0.5f), stemOf (0.25f), stemOf (0.125f) }, completion(), 44100, nullptr, 0, {},
                          &pool);
    ASSERT_TRUE (waitForBatchEnd());

    // A failed file does not end the batch: both failures are reported in order and the third stem
    // is still written.
    const std::vector<std::pair<std::string, Status>> expected {
        { path ("blocked/Drums.wav"), SaveAudioFilesTask::fileFailed },
        { path ("Bass.wav"), SaveAudioFilesTask::fileFailed },
        { path ("Vocals.wav"), SaveAudioFilesTask::fileWritten },
        { "", SaveAudioFilesTask::batchEnded },
    };
    EXPECT_EQ (messages, expected);
    EXPECT_EQ (kept.loadFileAsString(), "kept");
    EXPECT_EQ ((folder / "blocked").loadFileAsString(), "a file, not a folder");
    // The three are blocked, the Bass.wav folder and Vocals.wav; a leftover temporary file in this
    // folder would make it four.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3); // nothing left over
    EXPECT_NEAR (peakOf (folder / "Vocals.wav"), 0.125f, 1e-3f);
}
