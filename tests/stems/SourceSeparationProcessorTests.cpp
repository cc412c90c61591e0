/*
 * Puts a scripted backend behind SourceSeparationProcessor and checks what reaches the backend and
 * which status comes back: 0 for separated, 1 for aborted, 2 for an unrecognized file, 3 for a
 * failed separation. Rig gives the backend to the processor but keeps a plain pointer, through
 * which a test sets the answer before the call and reads the records after it. Buffers go in
 * through Rig::process, files as a reader over an in-memory WAV or as a path. The channel and
 * sample records describe the latest call, while the call count adds up over the life of a Rig.
 */
#include "jobs/ProgressMonitorTask.h"
#include "stems/SourceSeparationProcessor.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace processor_tests
{
/** A backend that records what reached it and answers as told. */
class ScriptedBackend : public SourceSeparation_Backend
{
public:
    std::vector<int> getSupportedStemCounts() override { return { 4 }; }
    int getStemCountForNames (const std::vector<std::string>& names) override
    {
        return stemnames::countForNames (names);
    }
    std::vector<std::string> getStemNames (int count) override { return stemnames::forCount (count); }
    std::vector<std::string> getDefaultStemNames() override { return getStemNames (4); }
    // The model setters ignore their input, so the tests can pass placeholder model arguments.
    void setModelFile (const std::wstring&) override {}
    void setModelData (const void*, int) override {}
    bool reservedQuery() override { return false; }
    void cancel() override { ++cancels; }

    // Records the input first, then requests the abort, then throws, and only then answers. A run
    // that fails or is aborted has therefore still been counted and its samples kept.
    bool Process (const float* const* channels, int numSamples, StemBufferMap& stems,
                  std::shared_ptr<ProgressMonitorTask> task, bool useGpu) override
    {
        ++calls;
        // These pointers serve for comparing addresses. The samples are copied below because the
        // caller's buffer may be gone once the call is over.
        left = channels[0];
        right = channels[1];
        samples = numSamples;
        gotGpu = useGpu;
        received.assign (channels[0], channels[0] + numSamples);
        receivedRight.assign (channels[1], channels[1] + numSamples);
        // The task may be null: the mono test passes none.
        if (abortDuringRun && task != nullptr)
            task->requestAbort();
        if (throwRuntimeError)
            throw std::runtime_error ("model file is damaged");
        // An int is not a std::exception, so only a catch-all handler can stop it.
        if (throwOther)
            throw 42;
        // Room for two channels: 100 samples give 200 values. A failed run leaves the map
        // untouched.
        if (answer)
            stems["Vocals"] = std::make_shared<std::vector<float>> ((size_t) numSamples * 2, 0.5f);
        return answer;
    }

    bool answer = true, abortDuringRun = false, throwRuntimeError = false, throwOther = false;
    int calls = 0, cancels = 0, samples = 0;
    bool gotGpu = false;
    const float* left = nullptr;
    const float* right = nullptr;
    std::vector<float> received, receivedRight; // what the channels held during the call
};

// The processor owns the backend; the plain pointer is valid only as long as the processor keeps
// it.
struct Rig
{
    Rig()
    {
        auto owned = std::make_unique<ScriptedBackend>();
        // Taken before the move, which leaves owned empty.
        backend = owned.get();
        processor.setBackend (std::move (owned));
        formats.registerBasicFormats();
    }

    int process (const juce::AudioBuffer<float>& buffer, std::shared_ptr<ProgressMonitorTask> task)
    {
        // The GPU flag is true here while gotGpu starts out false, so seeing it set proves that
        // the processor passed it on.
        return processor.processBuffer (buffer, 4, "data", true, "song", formats, stems, std::move (task));
    }

    SourceSeparationProcessor processor;
    ScriptedBackend* backend = nullptr;
    juce::AudioFormatManager formats;
    StemBufferMap stems;
};

/** A WAV reader of a sine at the rate, held in memory. */
std::unique_ptr<juce::AudioFormatReader> makeReader (double sampleRate, int numSamples, int channels)
{
    juce::AudioBuffer<float> audio (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i,
                             (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate)));

    // On the heap, because the returned reader goes on reading these bytes after this function has
    // ended.
    auto block = std::make_unique<juce::MemoryBlock>();
    {
        // The scope destroys the writer before the data is read: its destructor completes the WAV
        // header and closes the stream, which settles the block's final size.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::MemoryOutputStream (*block, false), sampleRate, (unsigned) channels, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    }
    juce::WavAudioFormat wav;
    auto* data = block.release();
    // The base stream reads the block in place (false means no copy), so the stream has to own the
    // block as well. The reader owns the stream in turn, and deleting the reader frees all three.
    struct OwningStream : juce::MemoryInputStream
    {
        OwningStream (juce::MemoryBlock* b)
            : juce::MemoryInputStream (*b, false)
            , owned (b)
        {
        }
        std::unique_ptr<juce::MemoryBlock> owned;
    };
    // The last argument has the stream deleted if no reader can be made, so the block is not
    // leaked then either.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new OwningStream (data), true));
}
} // namespace processor_tests

using namespace processor_tests;

TEST (SourceSeparationProcessor, MapsTheBackendsOutcomeAndTheAbortToAStatus)
{
    struct Case
    {
        const char* name;
        bool answer, abortBefore, abortDuringRun;
        int status, calls;
    };
    // An abort outranks the backend's answer: in the last row the backend succeeds, yet the status
    // is 1. An abort requested beforehand keeps the backend from being called at all, hence 0
    // calls.
    const Case cases[] = {
        { "separated", true, false, false, 0, 1 },
        { "failed", false, false, false, 3, 1 },
        { "aborted before", true, true, false, 1, 0 },
        { "failed after the user aborted", false, false, true, 1, 1 },
        { "separated after the user aborted", true, false, true, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        rig.backend->answer = c.answer;
        rig.backend->abortDuringRun = c.abortDuringRun;
        const auto task = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
        if (c.abortBefore)
            task->requestAbort();

        juce::AudioBuffer<float> buffer (2, 100);
        buffer.clear();
        EXPECT_EQ (rig.process (buffer, task), c.status);
        EXPECT_EQ (rig.backend->calls, c.calls);
        // gotGpu says something only if the backend ran.
        if (c.calls > 0)
        {
            EXPECT_TRUE (rig.backend->gotGpu);
        }
    }
}

TEST (SourceSeparationProcessor, AMonoBufferReachesTheBackendAsTwoEqualChannels)
{
    Rig rig;
    juce::AudioBuffer<float> mono (1, 300);
    mono.clear();
    EXPECT_EQ (rig.process (mono, nullptr), 0);
    // Comparing addresses shows that the single channel is passed twice without a copy.
    EXPECT_EQ (rig.backend->left, mono.getReadPointer (0));
    EXPECT_EQ (rig.backend->right, mono.getReadPointer (0));

    // With more than two channels the first two are used and the third is ignored.
    juce::AudioBuffer<float> three (3, 300);
    three.clear();
    EXPECT_EQ (rig.process (three, nullptr), 0);
    EXPECT_EQ (rig.backend->left, three.getReadPointer (0));
    EXPECT_EQ (rig.backend->right, three.getReadPointer (1));
    EXPECT_EQ (rig.backend->samples, 300);
}

TEST (SourceSeparationProcessor, ExceptionsBecomeFailuresWithOneLogLine)
{
    struct Case
    {
        const char* name;
        bool runtimeError;
        const char* line;
    };
    const Case cases[] = {
        { "runtime error", true, "!!! Exception caught in extracting STEMS: model file is damaged" },
        { "anything else", false, "!!! Unknown exception caught extracting STEMS" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const lyrevale::test::LogCapture log;
        Rig rig;
        rig.backend->throwRuntimeError = c.runtimeError;
        // Exactly one of the two throws is switched on in each case.
        rig.backend->throwOther = !c.runtimeError;
        const auto task = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
        juce::AudioBuffer<float> buffer (2, 10);
        buffer.clear();
        // The exception must not leave the processor; it gives the same status as a backend that
        // answers false.
        EXPECT_EQ (rig.process (buffer, task), 3);
        // The whole list is compared, so a second log line would fail the test too.
        EXPECT_EQ (log.getLines(), juce::StringArray (c.line));
    }
}

TEST (SourceSeparationProcessor, AFileIsDecodedTo44100HzStereoAndReportsTheSeparationsOutcome)
{
    struct Case
    {
        const char* name;
        double rate;
        int samples, channels;
        bool answer;
        int expectedSamples, status;
    };
    // The expected length is samples * 44100 / rate: 48000 samples at 48 kHz last one second and
    // become 44100, while 1000 samples at 44.1 kHz stay 1000.
    const Case cases[] = {
        { "48 kHz is resampled", 48000.0, 48000, 2, true, 44100, 0 },
        { "44.1 kHz mono", 44100.0, 1000, 1, true, 1000, 0 },
        { "a failed separation is a failure", 44100.0, 1000, 2, false, 1000, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        rig.backend->answer = c.answer;
        const auto task = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
        const auto status = rig.processor.processFile (makeReader (c.rate, c.samples, c.channels), 4, "data", false,
                                                       "song", rig.formats, rig.stems, task);
        EXPECT_EQ (status, c.status);
        EXPECT_EQ (rig.backend->samples, c.expectedSamples);
        // Progress ends at 1 after a failed separation as well.
        EXPECT_DOUBLE_EQ (task->getProgress(), 1.0);
        if (c.channels == 1)
        {
            // Compares the copied samples, since the buffer decoded inside processFile is not at
            // hand here.
            EXPECT_EQ (rig.backend->receivedRight, rig.backend->received);
        }

        // The sine's level survives the conversion (away from the resampler's edges).
        float peak = 0.0f;
        // For 44100 samples the scan starts at 2000, past the resampler's start. For 1000 samples,
        // 2000 % 1000 is 0 and everything is scanned, which at about 100 samples per period of the
        // 440 Hz sine still covers some ten peaks.
        for (size_t i = 2000 % rig.backend->received.size(); i < rig.backend->received.size(); ++i)
            peak = std::max (peak, std::abs (rig.backend->received[i]));
        EXPECT_NEAR (peak, 0.5f, 0.02f);
    }
}

TEST (SourceSeparationProcessor, AnAbortedTaskStopsAFileBeforeItIsDecoded)
{
    Rig rig;
    const auto task = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
    task->requestAbort();
    // A valid reader is passed, so status 1 can only come from the abort.
    EXPECT_EQ (rig.processor.processFile (makeReader (44100.0, 100, 2), 4, "", false, "", rig.formats, rig.stems, task),
               1);
    EXPECT_EQ (rig.backend->calls, 0);
}

TEST (SourceSeparationProcessor, AnUnreadableFileIsReportedWithAWarning)
{
    const lyrevale::test::LogCapture log;
    const lyrevale::test::TemporaryFolder folder;
    // The name has an audio extension but the content is plain text, so it is the content that
    // must be rejected.
    const auto file = folder.write ("notes.wav", "not audio at all");

    Rig rig;
    juce::StringArray warnings;
    rig.processor.setWarningFunction ([&warnings] (const juce::String& title, const juce::String& message)
                                      { warnings.add (title + "|" + message); });
    EXPECT_EQ (rig.processor.processFilePath (file.getFullPathName(), 4, "", false, "", rig.formats, rig.stems), 2);
    EXPECT_EQ (rig.backend->calls, 0);
    EXPECT_TRUE (log.contains (" processor: file '" + file.getFullPathName() + "' is not a recognized file."));
    // The warning may arrive through the message loop, so messages are pumped until it is there,
    // for 10 seconds at most. The assertion stops the test before warnings[0] is read from an
    // empty list.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !warnings.isEmpty(); }, 10000));
    EXPECT_EQ (warnings[0],
               "Audio File Error.|The file format of '" + file.getFullPathName() + "' is not a recognized audio file.");
}
