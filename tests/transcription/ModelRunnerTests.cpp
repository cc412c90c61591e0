/*
 * Runs the three model wrappers (notes at 16 kHz, pitch contours at 22.05 kHz, drums at 44.1 kHz)
 * on test models whose outputs follow the input frames, so that output columns can be traced to
 * their place in the signal. The tests go from loading, through chunks, windows and padding, to
 * decoded notes, and cover failed loads, refused input and stops. numberedFrames and
 * misplacedColumns work as a pair and must be given the same base, step and hop. Where messages
 * are expected, a stream or log capture has to exist before the call that writes them.
 */
#include "TranscriptionTestModels.h"
#include "support/LogCapture.h"
#include "support/StandardStreamCapture.h"
#include "transcription/DrumProcessor.h"
#include "transcription/OVF_PitchProcessor.h"
#include "transcription/PitchDetectionProcessor.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Samples whose frames carry their own number: every sample of frame f is base + f × step, so
// that a test model's frame means tell which frame of the input each column came from.
std::vector<float> numberedFrames (int64_t count, int hop, float base, float step)
{
    std::vector<float> samples ((size_t) count);
    // Integer division numbers the frames: with a hop of 384, sample 768 is the first of frame 2
    // and gets base + 2 × step.
    for (int64_t i = 0; i < count; ++i)
        samples[(size_t) i] = base + (float) (i / hop) * step;
    return samples;
}

// The columns of a row whose value is not the number of its own frame (at most a few listed). Only
// whole frames are compared: the test models pad the last one with zeros.
std::vector<int> misplacedColumns (const Block2d<float>& block, int row, float base, float step, int64_t samples,
                                   int hop)
{
    std::vector<int> wrong;
    // samples / hop drops a part frame: 2,048 samples at a hop of 384 give six columns, of which
    // five are compared. The search ends after five wrong columns to keep the failure output
    // short.
    for (int c = 0; c < (int) (samples / hop) && wrong.size() < 5; ++c)
        if (std::lround ((block.at (row, c) - base) / step) != c)
            wrong.push_back (c);
    return wrong;
}
} // namespace

TEST (OvfNoteModel, RunsLongSongsInChunksWhoseFramesLandWhereTheyBelong)
{
    TestModelSource model ("note_frames.onnx");
    constexpr float step = 1.0e-6f; // keeps every onset far below the decoder's threshold

    struct Case
    {
        int64_t samples;
        int columns;
        bool runs;
    };
    // Columns are samples / 384 rounded up, but at least six: 2,048 / 384 is 5.3, and 1,000
    // samples get six as well. The longest case is 600 s × 16,000 + 768 samples, exactly 25,002
    // frames. Its second chunk starts at frame 17,200, so a chunk put in the wrong place would
    // shift the numbers from there on.
    const Case cases[] = {
        { 1'000, 6, false },     // too short: six zero columns, no inference
        { 2'047, 6, false },
        { 2'048, 6, true },
        { 100'000, 261, true },  // one chunk
        { 9'600'768, 25'002, true }, // ten minutes and the latency: a second chunk from sample 6,604,800
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samples);
        auto samples = numberedFrames (c.samples, 384, step, step);

        OVF_OnnxModel runner;
        ASSERT_TRUE (runner.loadFromMemory (model.bytes->getData(), model.bytes->getSize()));
        AAudioToPitch::OutputResults results;
        ASSERT_TRUE (runner.runWhole (samples.data(), (int32_t) samples.size(), results));

        // Inputs too short for inference still succeed and give all three blocks in full shape.
        ASSERT_EQ (results.activations.size(), 3u);
        for (const auto* name : { "onset", "velocity", "note" })
        {
            const auto& block = *results.activations.at (name);
            EXPECT_EQ (block.rows, 88);
            EXPECT_EQ (block.cols, c.columns);
        }

        const auto& note = *results.activations.at ("note");
        if (c.runs)
        {
            // Rows 0 and 87 are the two ends of the block, so a copy that stops short or slips
            // along the rows shows in one of them.
            EXPECT_EQ (misplacedColumns (note, 0, step, step, c.samples, 384), std::vector<int> {});
            EXPECT_EQ (misplacedColumns (note, 87, step, step, c.samples, 384), std::vector<int> {});
        }
        else
        {
            EXPECT_TRUE (std::all_of (note.data.begin(), note.data.end(), [] (float v) { return v == 0.0f; }));
        }
    }
}

TEST (OvfNoteModel, RunDecodesNotesAndMovesThemBackByTheLatency)
{
    TestModelSource model ("note_frames.onnx");
    OVF_PitchProcessor processor (model.source());

    // Frames 20 to 29 sound (the input includes the 768 samples of latency); the first sample of
    // frame 20 is a spike, which the test model gives as an onset.
    std::vector<float> samples (384 * 60, 0.0f);
    std::fill (samples.begin() + 20 * 384, samples.begin() + 30 * 384, 0.5f);
    samples[20 * 384] = 1.0f;

    AAudioToPitch::OutputResults results;
    // Stands for a threshold left by earlier use; the run has to set it back to 0.1.
    results.amplitudeThreshold = 0.4f;
    ASSERT_TRUE (processor.run (samples.data(), (int32_t) samples.size(), 16000.0, 100.0f, nullptr, L"grand piano",
                                results));
    // The source was asked once, and only for the chosen model.
    EXPECT_EQ (*model.askedNames, std::vector<std::string> { TranscriptionModelNames::noteGrandPiano });
    EXPECT_EQ (results.amplitudeThreshold, 0.1f);
    EXPECT_EQ (results.hiddenNotes, nullptr);

    ASSERT_NE (results.notes, nullptr);
    // The test model gives its rows the same values, so each of the 88 pitches gets one note.
    ASSERT_EQ (results.notes->size(), 88);
    for (int i = 0; i < 88; ++i)
    {
        const auto& note = *results.notes->events[(size_t) i];
        EXPECT_EQ (note.pitch, 21 + i);
        EXPECT_EQ (note.startFrame, 20);
        EXPECT_EQ (note.endFrame, 30);
        // A frame is 384 / 16,000 = 0.024 s, 0.012 s is half a frame, and the latency of 768
        // samples is 0.048 s. Start frame 20 thus gives 0.48 + 0.012 - 0.048 = 0.444 s.
        EXPECT_FLOAT_EQ (note.startTime, 20 * 0.024f + 0.012f - 0.048f);
        EXPECT_FLOAT_EQ (note.endTime, 30 * 0.024f + 0.012f - 0.048f);
    }
}

TEST (OvfNoteModel, ChoosesItsModelByExactName)
{
    struct Case
    {
        const wchar_t* name;
        const char* model;
    };
    // Capitals or a trailing space are enough to miss a name, and a name that misses gets the
    // default model rather than an error.
    for (const auto& c : { Case { L"grand piano", TranscriptionModelNames::noteGrandPiano },
                           Case { L"guitar dist", TranscriptionModelNames::noteGuitarDist },
                           Case { L"Grand Piano", TranscriptionModelNames::noteDefault },
                           Case { L"grand piano ", TranscriptionModelNames::noteDefault },
                           Case { L"", TranscriptionModelNames::noteDefault } })
        EXPECT_STREQ (OVF_PitchProcessor::chooseModel (c.name), c.model);
}

TEST (OvfNoteModel, FailsWithoutAModelItCanLoad)
{
    // Loading errors go to standard error; the capture spans both cases, no bytes at all and bytes
    // that are not a model.
    lyrevale::test::StandardStreamCapture streams;
    const char garbage[] = "not a model";
    for (const auto& bytes : { ModelBytes {}, ModelBytes { garbage, sizeof (garbage) } })
    {
        OVF_PitchProcessor processor ([bytes] (const char*) { return bytes; });
        std::vector<float> samples (10'000, 0.1f);
        AAudioToPitch::OutputResults results;
        EXPECT_FALSE (processor.run (samples.data(), (int32_t) samples.size(), 16000.0, 120.0f, nullptr, L"", results));
        // A failed run leaves neither notes nor activations behind.
        EXPECT_EQ (results.notes, nullptr);
        EXPECT_TRUE (results.activations.empty());
    }
    EXPECT_NE (streams.getError().find ("ERROR Loading model: "), std::string::npos);
}

TEST (OvfNoteModel, LoadsAModelFileAndRefusesAMissingOne)
{
    OVF_OnnxModel fromFile;
    EXPECT_TRUE (fromFile.loadFromFile (transcriptionTestModel ("note_frames.onnx").getFullPathName().toWideCharPointer()));
    fromFile.abort(); // a stop asked for before a run ends that run
    std::vector<float> samples (10'000, 0.1f);
    AAudioToPitch::OutputResults results;
    lyrevale::test::StandardStreamCapture streams;
    // The model is loaded and the input is long enough, so only the earlier abort can make this
    // fail.
    EXPECT_FALSE (fromFile.runWhole (samples.data(), (int32_t) samples.size(), results));

    OVF_OnnxModel missing;
    EXPECT_FALSE (missing.loadFromFile (L"/no/such/model.onnx"));
    EXPECT_NE (streams.getError().find ("ERROR Loading model: "), std::string::npos);
    EXPECT_FALSE (missing.runWhole (samples.data(), (int32_t) samples.size(), results)) << "no session";
}

TEST (OvfNoteModel, NotesMovedToTheStartAreSortedAgain)
{
    NoteEventList list;
    list.addEvent (70, 1.0f, 0.012f, 0.5f);
    list.addEvent (60, 1.0f, 0.036f, 0.5f);
    list.addEvent (50, 1.0f, 0.01f, 0.02f);
    list.refreshSnapshot();
    // Sorted by start, 70 at 0.012 still comes before 60 at 0.036.
    ASSERT_EQ (list.events[1]->pitch, 70);

    // The shift is larger than each start, so all three are held at 0 and the order must then come
    // from the pitch: 50, 60, 70. Note 50 ends at 0.02, less than the shift, so its end is held at
    // 0 too instead of going negative.
    OVF_PitchProcessor::shiftNotesBack (list, 0.048f);
    EXPECT_EQ (list.events[0]->pitch, 50);
    EXPECT_EQ (list.events[0]->endTime, 0.0f);
    EXPECT_EQ (list.events[1]->pitch, 60) << "both start at 0 now: the lower pitch comes first";
    EXPECT_EQ (list.events[2]->pitch, 70);
    EXPECT_FLOAT_EQ (list.events[2]->endTime, 0.5f - 0.048f);
}

TEST (PitchContourModel, WindowsCoverEveryFrameOnceInTheirOwnPlace)
{
    TestModelSource model ("contour_frames.onnx");
    constexpr float base = 0.01f, step = 1.0e-5f; // loud enough for the level gate

    struct Case
    {
        int samples, frames;
    };
    // Columns are samples / 256 rounded up: 43,844 / 256 is 171.3, so 172. No samples give blocks
    // that have their rows but no columns.
    for (const auto& c : { Case { 0, 0 }, Case { 1'000, 4 }, Case { 43'844, 172 }, Case { 100'000, 391 },
                           Case { 300'000, 1'172 } })
    {
        SCOPED_TRACE (c.samples);
        auto samples = numberedFrames (c.samples, 256, base, step);

        PitchDetectionModel runner;
        ASSERT_TRUE (runner.loadFromMemory (model.bytes->getData(), model.bytes->getSize()));
        std::map<std::string, std::shared_ptr<Block2d<float>>> activations;
        ASSERT_TRUE (runner.transcribe (samples.data(), c.samples, activations));

        // The contour has three bins for each of the 88 semitones, the other two blocks have one.
        for (const auto& [name, bins] : { std::pair { "contour", 264 }, std::pair { "note", 88 }, std::pair { "onset", 88 } })
        {
            SCOPED_TRACE (name);
            const auto& block = *activations.at (name);
            EXPECT_EQ (block.rows, bins);
            ASSERT_EQ (block.cols, c.frames);
            if (c.frames > 0)
            {
                EXPECT_EQ (misplacedColumns (block, 0, base, step, c.samples, 256), std::vector<int> {});
                EXPECT_EQ (misplacedColumns (block, bins - 1, base, step, c.samples, 256), std::vector<int> {});
            }
        }
    }
}

TEST (PitchContourModel, RunGivesAListEvenForNoSamplesAndFailsWithoutAModel)
{
    TestModelSource model ("contour_frames.onnx");
    PitchDetectionProcessor processor (model.source());

    AAudioToPitch::OutputResults results;
    // A null pointer is accepted with a count of 0; the run still asks for its model and gives an
    // empty list, not a null one.
    EXPECT_TRUE (processor.run (nullptr, 0, 22050.0, 120.0f, nullptr, L"", results));
    ASSERT_NE (results.notes, nullptr);
    EXPECT_EQ (results.notes->size(), 0);
    EXPECT_EQ (results.activations.at ("note")->cols, 0);
    EXPECT_EQ (*model.askedNames, std::vector<std::string> { TranscriptionModelNames::pitchContour });

    // A model named by its file.
    auto samples = numberedFrames (50'000, 256, 0.01f, 1.0e-5f);
    AAudioToPitch::OutputResults fromFile;
    EXPECT_TRUE (processor.run (samples.data(), (int32_t) samples.size(), 22050.0, 120.0f, nullptr,
                                transcriptionTestModel ("contour_frames.onnx").getFullPathName().toWideCharPointer(),
                                fromFile));
    // 50,000 / 256 is 195.3, hence 196 columns.
    EXPECT_EQ (fromFile.activations.at ("note")->cols, 196);

    lyrevale::test::StandardStreamCapture streams;
    PitchDetectionProcessor withoutModel ([] (const char*) { return ModelBytes {}; });
    AAudioToPitch::OutputResults none;
    // With an empty name the processor depends on its source, which has no bytes to give. The
    // notes then stay null, unlike the empty list for no samples.
    EXPECT_FALSE (withoutModel.run (samples.data(), (int32_t) samples.size(), 22050.0, 120.0f, nullptr, L"", none));
    EXPECT_EQ (none.notes, nullptr);
}

namespace
{
// Gives a new DrumProcessor with the test model on each call, so a stop or a run in one case
// cannot affect the next. A failed load is reported with EXPECT, as GoogleTest's ASSERT macros
// only work in functions that return void.
std::unique_ptr<DrumProcessor> loadedDrumProcessor()
{
    TestModelSource model ("drum_frames.onnx");
    auto processor = std::make_unique<DrumProcessor>();
    EXPECT_TRUE (processor->loadFromMemory (model.bytes->getData(), model.bytes->getSize()));
    return processor;
}
} // namespace

TEST (DrumTranscription, RefusesInputItCannotTranscribe)
{
    struct Case
    {
        const char* what;
        size_t samples;
        double rate;
        size_t nanAt;
        const char* message;
    };
    // The largest size_t stands for no NaN, as no sample has that index.
    const auto none = std::numeric_limits<size_t>::max();
    // 2,048 is one sample below the minimum. The NaN case has a valid length and rate, so only the
    // sample itself is at fault.
    const Case cases[] = {
        { "2,048 samples", 2'048, 44100.0, none, "Drum transcription requires at least 2049 mono samples at exactly 44.1 kHz" },
        { "48 kHz", 48'000, 48000.0, none, "Drum transcription requires at least 2049 mono samples at exactly 44.1 kHz" },
        { "a NaN sample", 10'000, 44100.0, 7'777, "Drum transcription input contains a non-finite sample" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = loadedDrumProcessor();
        std::vector<float> samples (c.samples, 0.25f);
        if (c.nanAt != none)
            samples[c.nanAt] = std::numeric_limits<float>::quiet_NaN();
        const auto original = samples;

        lyrevale::test::LogCapture log;
        AAudioToPitch::OutputResults results;
        EXPECT_FALSE (processor->transcribe (samples, c.rate, {}, results));
        EXPECT_TRUE (log.contains (c.message)) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (results.activations.empty());
        EXPECT_EQ (results.notes, nullptr);
        // NaN is unequal even to itself, so comparing the vectors in that case would fail even if
        // nothing had changed.
        if (c.nanAt == none)
        {
            EXPECT_EQ (samples, original) << "refused before any processing";
        }
    }
}

TEST (DrumTranscription, PadsToWholeFramesAndDecodesTheHits)
{
    // 2,049 samples: padded to 2,560 for the network, 5 frames, and cut back afterwards.
    {
        auto processor = loadedDrumProcessor();
        std::vector<float> samples (2'049, 0.0f);
        AAudioToPitch::OutputResults results;
        ASSERT_TRUE (processor->transcribe (samples, 44100.0, {}, results));
        EXPECT_EQ (samples.size(), 2'049u);
        EXPECT_EQ (results.activations.at ("onset")->cols, 5);
        EXPECT_EQ (results.activations.at ("velocity")->rows, 9);
        EXPECT_EQ (results.notes->size(), 0) << "all zero: nothing changes and nothing is heard";
        // The duration counts the caller's 2,049 samples, not the padded 2,560.
        EXPECT_DOUBLE_EQ (results.durationSeconds, 2'049 / 44100.0);
    }

    // One second with a burst over frames 40 and 41: after gate and normalisation the test model
    // gives every class the same onset on both frames, so each class hits once at frame 41 (the
    // second of two equal frames), except the open hi-hat (the closed one wins the tie) and the
    // quiet snare (a ghost note).
    auto processor = loadedDrumProcessor();
    std::vector<float> samples (44'100, 0.0f);
    std::fill (samples.begin() + 40 * 512, samples.begin() + 42 * 512, 0.5f);

    DrumTranscriptionSettings settings;
    // A low onset threshold takes the peak thresholds well below the class priors, so that weak
    // onsets count too.
    settings.onsetThreshold = 0.005f;
    AAudioToPitch::OutputResults results;
    ASSERT_TRUE (processor->transcribe (samples, 44100.0, settings, results));

    std::vector<int> pitches;
    for (const auto& e : results.notes->events)
    {
        pitches.push_back (e->pitch);
        EXPECT_EQ (e->startFrame, 41);
        EXPECT_NEAR (e->endTime - e->startTime, 0.01f, 1e-6);
    }
    // In the order of the classes' time corrections: high tom, mid tom, closed hi-hat, ride, crash,
    // low tom, kick.
    EXPECT_EQ (pitches, (std::vector<int> { 50, 47, 42, 51, 49, 43, 36 }));
    // The burst's 1,024 samples fall into one 0.1 s block of 4,410, whose mean square is 0.25 ×
    // 1,024 / 4,410 = 0.058, or -12.36 dB. Silent blocks do not count, so reaching -27 dB takes a
    // gain of -14.64 dB, and 0.5 becomes about 0.093.
    EXPECT_NEAR (samples[40 * 512 + 100], 0.5f * std::pow (10.0f, -14.64f / 20.0f), 0.001f) << "normalised in place";

    EXPECT_TRUE (results.isDrum);
    EXPECT_TRUE (results.drumTimingValid);
    EXPECT_DOUBLE_EQ (results.durationSeconds, 1.0);
    // The results keep the threshold and priors that were used, and hiddenNotes starts as an empty
    // list rather than null.
    EXPECT_EQ (results.amplitudeThreshold, 0.005f);
    EXPECT_EQ (results.drumPriors, settings.classPriors);
    ASSERT_NE (results.hiddenNotes, nullptr);
    EXPECT_EQ (results.hiddenNotes->size(), 0);
}

TEST (DrumTranscription, NormalisesTheActiveLevelWithAPeakCeilingOnBoosts)
{
    const auto fromDb = [] (double db) { return (float) std::pow (10.0, db / 20.0); };
    struct Case
    {
        const char* what;
        double levelDb, peakDb, expectedGainDb;
    };
    // The target is -27 dB, and a boost may take the peak no higher than -1 dB. -40 + 13 = -27
    // leaves the first peak at -7, while a peak at -5 allows only 4 of the 13 dB. The third case
    // lowers the level, so the ceiling plays no part.
    const Case cases[] = {
        { "-40 dB with a peak at -20 dB: raised by 13 dB", -40.0, -20.0, 13.0 },
        { "-40 dB with a peak at -5 dB: raised only to the ceiling", -40.0, -5.0, 4.0 },
        { "-10 dB: lowered by 17 dB", -10.0, -5.0, -17.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A square wave at the level over 40 blocks of 0.1 s, with one peak sample.
        std::vector<float> samples (4'410 * 40);
        // Alternating signs give the samples equal magnitude, so the RMS equals the level.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i % 2 == 0 ? 1.0f : -1.0f) * fromDb (c.levelDb);
        samples[1'000] = fromDb (c.peakDb);

        // Read beforehand, as the gain is applied in place; sample 1 is not the peak.
        const auto before = samples[1];
        const auto gain = DrumProcessor::normaliseLoudness (samples);
        EXPECT_NEAR (gain, c.expectedGainDb, 0.05);
        EXPECT_NEAR (samples[1] / before, std::pow (10.0, gain / 20.0), 1e-4);
    }

    std::vector<float> silence (10'000, 0.0f);
    silence[5] = 0.0005f; // no block reaches an RMS of 0.001
    const auto original = silence;
    // With no active block there is no level to work from: the gain is 0 dB and the samples stay
    // as they are.
    EXPECT_EQ (DrumProcessor::normaliseLoudness (silence), 0.0);
    EXPECT_EQ (silence, original);
}

TEST (DrumTranscription, LoadsOnlyModelsOfTheRightShapeAndFilesOfTheRightDigest)
{
    struct Case
    {
        const char* file;
        const char* message;
    };
    // Each refusal has its own message, and the processor must not count as loaded afterwards.
    for (const auto& c : { Case { "drum_swapped.onnx", "Drum ONNX outputs must be named 'onset' and 'velocity'" },
                           Case { "drum_eight_classes.onnx", "Drum ONNX output schema is incompatible" },
                           Case { "drum_rank_two.onnx", "Drum ONNX input must be a rank-one float tensor" },
                           Case { "note_frames.onnx", "Drum ONNX model has an unexpected input/output count" } })
    {
        SCOPED_TRACE (c.file);
        TestModelSource model (c.file);
        lyrevale::test::LogCapture log;
        DrumProcessor processor;
        EXPECT_FALSE (processor.loadFromMemory (model.bytes->getData(), model.bytes->getSize()));
        EXPECT_FALSE (processor.isLoaded());
        EXPECT_TRUE (log.contains (c.message)) << log.getLines().joinIntoString ("\n");
    }

    {
        lyrevale::test::LogCapture log;
        DrumProcessor processor;
        EXPECT_FALSE (processor.loadFromMemory (nullptr, 0));
        EXPECT_TRUE (log.contains ("Embedded drum ONNX model data is empty"));
    }

    const auto file = transcriptionTestModel ("drum_frames.onnx");
    juce::FileInputStream stream (file);
    // Taken from the test file itself, so the matching case still holds if the file is made anew.
    const auto digest = juce::SHA256 (stream).toHexString();

    {
        DrumProcessor processor (digest.toUpperCase());
        EXPECT_TRUE (processor.loadFromFile (file)) << "the digest is compared without regard to case";
    }
    // The first digest has a changed start, the second belongs to the shipped model; the file that
    // loaded above must be refused for both.
    for (const auto& expected : { juce::String ("00") + digest.substring (2), juce::String (shippedDrumModelDigest) })
    {
        lyrevale::test::LogCapture log;
        DrumProcessor processor (expected);
        EXPECT_FALSE (processor.loadFromFile (file));
        // The message ends with the digest of the file as found, not the expected one.
        EXPECT_TRUE (log.contains ("Drum ONNX model hash does not match the decoder contract: " + digest));
    }
    {
        lyrevale::test::LogCapture log;
        DrumProcessor processor (digest);
        const auto missing = file.getSiblingFile ("no_such_model.onnx");
        EXPECT_FALSE (processor.loadFromFile (missing));
        EXPECT_TRUE (log.contains ("Drum ONNX model not found: " + missing.getFullPathName()));
    }
}

TEST (DrumTranscription, AnAbortStopsTheInference)
{
    auto processor = loadedDrumProcessor();
    // The stop stays in force for the run that follows, so one asked for just before transcription
    // is not lost.
    processor->abort();

    lyrevale::test::LogCapture log;
    std::vector<float> samples (44'100, 0.25f);
    AAudioToPitch::OutputResults results;
    EXPECT_FALSE (processor->transcribe (samples, 44100.0, {}, results));
    EXPECT_TRUE (log.containsText ("Drum ONNX inference failed: "));
    // The samples get their own length back on failure too; whole frames would need 87 × 512 =
    // 44,544.
    EXPECT_EQ (samples.size(), 44'100u);
    EXPECT_EQ (results.notes, nullptr);
}
