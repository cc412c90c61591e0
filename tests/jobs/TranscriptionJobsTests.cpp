/*
 * Starts note and drum transcription jobs on a pool with a single worker and checks the status and
 * results their callbacks deliver. A test starts a job, then pumps the message loop until the
 * callback has filled an optional; an optional that is still empty means that the callback never
 * came. The note tests mostly put a recording processor in the model's place, while the drum tests
 * run a small generated ONNX model. The application context must point at the pool before a job is
 * started, and tests that need a job to wait in the queue first occupy the one worker.
 */
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/TranscriptionJobs.h"
#include "support/BlockingJob.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "transcription/OVF_PitchProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <functional>
#include <optional>

namespace transcription_job_tests
{
/** A note processor that keeps what it was handed and answers as told. */
class RecordingProcessor : public AAudioToPitch
{
public:
    // At 16000 Hz this is 48 ms, or two hops of 384. The job is expected to put this many zero
    // samples ahead of the song.
    int getLatencySamples() const override { return 768; }
    double getSampleRate() const override { return 16000.0; }
    int getNumPitchBins() const override { return 88; }
    int getHopSize() const override { return 384; }
    // The jobs here must reach their end without a decoder.
    std::shared_ptr<APitchActivationsToNotes> makeDecoder() const override { return nullptr; }

    // Copies its input before calling the hook, so a test can still inspect it after the job has
    // ended. The hook runs on the calling thread between the recording and the answer, which lets
    // a test act while the job is inside its model. The answer is read after the hook.
    bool run (float* samples, int32_t count, double rate, float tempo, const InstrumentProfile* profile,
              const std::wstring& model, OutputResults& results) override
    {
        received.assign (samples, samples + count);
        receivedRate = rate;
        receivedTempo = tempo;
        // A null profile is recorded as an empty optional, so a test can tell it from a profile
        // with an empty name.
        receivedProfile = profile != nullptr ? std::optional (*profile) : std::nullopt;
        receivedModel = model;
        // The list is made even for a run told to fail, so a failed status has to come from the
        // returned value and not from missing notes.
        results.notes = std::make_shared<NoteEventList>();
        // Calling an empty std::function would throw, and most tests set no hook.
        if (duringRun)
            duringRun();
        return succeed;
    }

    // Counted rather than flagged, so a test can require exactly one call.
    void abort() override { ++aborts; }

    std::vector<float> received;
    int aborts = 0;
    double receivedRate = 0.0;
    float receivedTempo = 0.0f;
    std::optional<InstrumentProfile> receivedProfile;
    std::wstring receivedModel;
    bool succeed = true;
    std::function<void()> duringRun;
};

// The note and drum jobs have separate status enums, so the pair is a template over the status
// type.
template<typename Status>
struct Outcome
{
    TranscriptionResultsPtr results;
    Status status {};
};

// Fills every channel with the same sine, stepping 0.05 radians a sample: about 351 Hz at 44100 Hz
// and 127 Hz at 16000 Hz. A level of 0 gives silence and a count of 0 a song without samples.
ReferenceCountedBuffer::Ptr makeSong (double rate, int count, float level, int channels = 2)
{
    juce::AudioBuffer<float> audio (channels, count);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < count; ++i)
            audio.setSample (c, i, level * (float) std::sin (0.05 * i));
    return new ReferenceCountedBuffer ("song", rate, std::move (audio));
}

class TranscriptionJob : public ::testing::Test
{
protected:
    // Both members exist by the time this body runs, so the context never holds a pointer to an
    // unbuilt pool.
    TranscriptionJob() { context.jobPool = &pool; }

    ~TranscriptionJob() override
    {
        // A job reports its end before it has let go of its model, and the pool's worker deletes a
        // finished job after taking it off its list: on a busy machine that can take longer than the
        // pool gives its worker when it is destroyed. The one worker runs a last job only after that.
        std::atomic<bool> drained { false };
        // The flag is captured by reference, so this function has to stay until the job has run.
        pool.getThreadPool().addJob ([&drained] { drained = true; });
        // Both conditions are needed: the flag is set inside the last job, while the count reaches
        // zero only when the worker has taken that job off the list.
        lyrevale::test::pumpMessagesUntil ([&] { return drained.load() && pool.getThreadPool().getNumJobs() == 0; },
                                           300000);
    }

    // Turns the asynchronous note job into a call that returns its outcome. The callback writes to
    // a local variable through a reference, and pumping the messages here is what lets it arrive.
    // After 300 seconds without a callback the result is empty, so callers assert that it has a
    // value before they read it.
    std::optional<Outcome<OVF_Tasks::CallbackStatus>> runNotes (ReferenceCountedBuffer::Ptr song,
                                                                std::shared_ptr<AAudioToPitch> processor, int cents = 0)
    {
        std::optional<Outcome<OVF_Tasks::CallbackStatus>> outcome;
        RunOvfJob ("piano", InstrumentProfile { "piano", {} }, L"model.onnx", 97.0f, std::move (song),
                   std::move (processor), cents, true, [&outcome] (TranscriptionResultsPtr results, OVF_Tasks::CallbackStatus s) {
                       outcome = Outcome<OVF_Tasks::CallbackStatus> { std::move (results), s };
                   });
        lyrevale::test::pumpMessagesUntil ([&] { return outcome.has_value(); }, 300000);
        return outcome;
    }

    // The drum counterpart of runNotes. The model comes from the bytes when no file is given; a
    // given file is checked against a digest first.
    std::optional<Outcome<DrumTasks::CallbackStatus>> runDrums (ReferenceCountedBuffer::Ptr song, ModelBytes bytes,
                                                                const juce::File& file = {})
    {
        std::optional<Outcome<DrumTasks::CallbackStatus>> outcome;
        DrumTranscriptionSettings settings;
        // Comes back as the amplitude threshold of the results, where the drum test looks for it.
        settings.onsetThreshold = 0.2f;
        RunDrumTranscriptionJob ("drums", std::move (song), file, bytes, settings, true,
                                 [&outcome] (TranscriptionResultsPtr results, DrumTasks::CallbackStatus s) {
                                     outcome = Outcome<DrumTasks::CallbackStatus> { std::move (results), s };
                                 });
        lyrevale::test::pumpMessagesUntil ([&] { return outcome.has_value(); }, 300000);
        return outcome;
    }

    // Callers keep the returned block in a local variable while a job runs, because ModelBytes is
    // built from its pointer and size.
    juce::MemoryBlock drumModel()
    {
        juce::MemoryBlock bytes;
        lyrevale::test::getGeneratedDataDir().getChildFile ("transcription/drum_frames.onnx").loadFileAsData (bytes);
        return bytes;
    }

    // Declared before the pool, so the pool is destroyed first and its jobs cannot outlive the
    // context.
    lyrevale::test::TestAppContext context;
    // With one worker, jobs run one after another. The tests that block the queue and the
    // destructor's last job depend on that.
    ProgressMonitoredThreadPool pool { 1 };
};
} // namespace transcription_job_tests

using namespace transcription_job_tests;

// One second at 44100 Hz must arrive as one second at the processor's own 16000 Hz, behind its
// latency.
TEST_F (TranscriptionJob, NoteJobHandsTheProcessorPreparedAudioAndItsOwnSettings)
{
    auto processor = std::make_shared<RecordingProcessor>();
    const auto outcome = runNotes (makeSong (44100.0, 44100, 0.2f), processor);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->status, OVF_Tasks::found);
    ASSERT_NE (outcome->results, nullptr);
    EXPECT_NE (outcome->results->notes, nullptr);

    const auto& received = processor->received;
    // 44100 samples become about 16000, plus 768 zeros in front; the tolerance leaves room for
    // rounding in the resampling. This is an assertion because the next check reads the first 768
    // samples unconditionally.
    ASSERT_NEAR ((double) received.size(), 768 + 16000, 2);
    EXPECT_TRUE (std::all_of (received.begin(), received.begin() + 768, [] (float s) { return s == 0.0f; }));
    float peak = 0.0f;
    for (const auto s : received)
        peak = std::max (peak, std::abs (s));
    // The song's level was 0.2, so the peak of about 0.952 shows that the audio is scaled to a
    // fixed peak whatever its level.
    EXPECT_FLOAT_EQ (peak, 1.0f / 1.05f);
    EXPECT_EQ (processor->receivedRate, 16000.0);
    EXPECT_EQ (processor->receivedTempo, 97.0f);
    ASSERT_TRUE (processor->receivedProfile.has_value());
    EXPECT_EQ (processor->receivedProfile->name, "piano");
    EXPECT_EQ (processor->receivedModel, L"model.onnx");
}

TEST_F (TranscriptionJob, NoteJobReportsAFailedRunAndAnAbortedOne)
{
    auto failing = std::make_shared<RecordingProcessor>();
    // The processor still hands back a note list, so only its false return can cause the failure.
    failing->succeed = false;
    const auto failed = runNotes (makeSong (16000.0, 16000, 0.2f), failing);
    ASSERT_TRUE (failed.has_value());
    EXPECT_EQ (failed->status, OVF_Tasks::failed);

    // An abort while the model runs stops the model and makes the run cancelled, even where the
    // model finished anyway.
    auto aborted = std::make_shared<RecordingProcessor>();
    // Runs on the worker in the middle of run(). The task is found by its name, which is a fixed
    // prefix followed by the "piano" passed to RunOvfJob.
    aborted->duringRun = [this] {
        for (const auto& task : pool.getTasks())
            if (task->getName() == "Extracting notes piano")
                task->requestAbort();
    };
    // The processor still returns true here, so the cancelled status shows that an abort outranks
    // a successful run.
    const auto cancelled = runNotes (makeSong (16000.0, 16000, 0.2f), aborted);
    ASSERT_TRUE (cancelled.has_value());
    EXPECT_EQ (cancelled->status, OVF_Tasks::cancelled);
    EXPECT_EQ (aborted->aborts, 1) << "the model is asked to stop, not left to run to its end";
}

TEST_F (TranscriptionJob, NoteJobGivesSilenceAndEmptySongsAnEmptyList)
{
    auto recording = std::make_shared<RecordingProcessor>();
    const auto silent = runNotes (makeSong (16000.0, 16000, 0.0f), recording);
    ASSERT_TRUE (silent.has_value());
    EXPECT_EQ (silent->status, OVF_Tasks::found);
    // Scaling to a peak must not divide by the zero peak of silence: a NaN sample would fail this
    // comparison.
    EXPECT_TRUE (std::all_of (recording->received.begin(), recording->received.end(), [] (float s) { return s == 0.0f; }));

    // With the note model itself: no samples are no notes, not a failure.
    juce::MemoryBlock bytes;
    // The model provider below captures this block by reference, so it must live until the job has
    // finished.
    lyrevale::test::getGeneratedDataDir().getChildFile ("transcription/note_frames.onnx").loadFileAsData (bytes);
    auto model = std::make_shared<OVF_PitchProcessor> ([&bytes] (const char*) {
        return ModelBytes { bytes.getData(), bytes.getSize() };
    });
    const auto empty = runNotes (makeSong (44100.0, 0, 0.0f), model);
    ASSERT_TRUE (empty.has_value());
    EXPECT_EQ (empty->status, OVF_Tasks::found);
    ASSERT_NE (empty->results->notes, nullptr);
    // The list exists and is empty, so a reader of the results need not treat an empty song as a
    // special case.
    EXPECT_EQ (empty->results->notes->size(), 0);
}

TEST_F (TranscriptionJob, DrumJobTranscribesOnly44100HzSources)
{
    const auto model = drumModel();
    const ModelBytes bytes { model.getData(), model.getSize() };

    const auto done = runDrums (makeSong (44100.0, 44100, 0.3f), bytes);
    ASSERT_TRUE (done.has_value());
    EXPECT_EQ (done->status, DrumTasks::found);
    EXPECT_TRUE (done->results->isDrum);
    // 44100 samples at 44100 Hz.
    EXPECT_DOUBLE_EQ (done->results->durationSeconds, 1.0);
    EXPECT_EQ (done->results->amplitudeThreshold, 0.2f);

    lyrevale::test::LogCapture log;
    // Model and level are the same as in the run above; the sample rate, with a count that keeps
    // the song at one second, is what makes this one fail.
    const auto refused = runDrums (makeSong (48000.0, 48000, 0.3f), bytes);
    ASSERT_TRUE (refused.has_value());
    EXPECT_EQ (refused->status, DrumTasks::failed);
    EXPECT_TRUE (log.contains ("Drum transcription source is not 44.1 kHz"));
    EXPECT_FALSE (log.containsText ("ONNX")) << "no model is loaded";
    EXPECT_TRUE (refused->results->activations.empty());

    // Without this, a message from the case before could satisfy or spoil the next check.
    log.clear();
    const auto withoutModel = runDrums (makeSong (44100.0, 44100, 0.3f), {});
    ASSERT_TRUE (withoutModel.has_value());
    EXPECT_EQ (withoutModel->status, DrumTasks::failed);
    EXPECT_TRUE (log.contains ("Embedded drum ONNX model data is empty"));

    log.clear();
    // The file holds the very model that worked as bytes above, so the refusal comes from its
    // digest and not from broken content.
    const auto unknownFile = runDrums (makeSong (44100.0, 44100, 0.3f), bytes,
                                       lyrevale::test::getGeneratedDataDir().getChildFile ("transcription/drum_frames.onnx"));
    ASSERT_TRUE (unknownFile.has_value());
    EXPECT_EQ (unknownFile->status, DrumTasks::failed) << "a file is only taken with the shipped model's digest";
    EXPECT_TRUE (log.containsText ("Drum ONNX model hash does not match the decoder contract: "));
}

TEST_F (TranscriptionJob, AnAbortedDrumJobStopsItsModelAndReportsCancelled)
{
    const auto model = drumModel();
    juce::WaitableEvent release;
    // Occupies the only worker, so the drum job added next stays in the queue until the event is
    // signalled.
    pool.addJob (new lyrevale::test::BlockingJob (release), true);

    std::optional<Outcome<DrumTasks::CallbackStatus>> outcome;
    lyrevale::test::LogCapture log;
    const auto task = RunDrumTranscriptionJob ("drums", makeSong (44100.0, 44100, 0.3f), {},
                                               { model.getData(), model.getSize() }, {}, true,
                                               [&outcome] (TranscriptionResultsPtr results, DrumTasks::CallbackStatus s) {
                                                   outcome = Outcome<DrumTasks::CallbackStatus> { std::move (results), s };
                                               });
    ASSERT_NE (task, nullptr);
    EXPECT_EQ (task->getName(), "Extracting notes drums");
    // Aborted while it waits: the hook has stopped its model before the inference starts.
    task->requestAbort();
    // Must come after the abort: released earlier, the drum job could finish before it was asked
    // to stop.
    release.signal();

    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return outcome.has_value(); }, 300000));
    // The stopped inference is logged as a failure, yet the job has to report the abort as its
    // cause.
    EXPECT_EQ (outcome->status, DrumTasks::cancelled);
    EXPECT_TRUE (log.containsText ("Drum ONNX inference failed: ")) << "the abort reached the running model";
}

TEST_F (TranscriptionJob, ANoteJobStoppedBeforeItsModelRunsNeverStartsIt)
{
    // The note transcribers make their network when they run, so a stop that came earlier finds
    // nothing to stop: the job itself must not start the run.
    juce::WaitableEvent release;
    pool.addJob (new lyrevale::test::BlockingJob (release), true);

    auto processor = std::make_shared<RecordingProcessor>();
    // Set by the hook inside run(), so it stays false unless the job enters the processor.
    bool ran = false;
    processor->duringRun = [&ran] { ran = true; };

    std::optional<Outcome<OVF_Tasks::CallbackStatus>> outcome;
    const auto task = RunOvfJob ("piano", InstrumentProfile { "piano", {} }, L"model.onnx", 97.0f,
                                 makeSong (44100.0, 44100, 0.2f), processor, 0, true,
                                 [&outcome] (TranscriptionResultsPtr results, OVF_Tasks::CallbackStatus s) {
                                     outcome = Outcome<OVF_Tasks::CallbackStatus> { std::move (results), s };
                                 });
    ASSERT_NE (task, nullptr);
    task->requestAbort();
    // Signalled after the abort, so the job is already stopped when the worker first reaches it.
    release.signal();

    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return outcome.has_value(); }, 300000));
    EXPECT_EQ (outcome->status, OVF_Tasks::cancelled);
    EXPECT_FALSE (ran) << "the transcription ran to its end after the job was stopped";
}
