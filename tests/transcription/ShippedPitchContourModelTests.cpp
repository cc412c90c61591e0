/*
 * Loads the built-in pitch contour network and runs it on signals that should give no notes. The
 * audio is gated and normalised first, and decoding uses the thresholds of a built-in instrument
 * profile, so the outcome depends on network, preparation and profile together.
 */
#include "support/LogCapture.h"
#include "support/SignalsWithoutEvents.h"
#include "transcription/PitchDataModel.h"
#include "transcription/PitchDetectionProcessor.h"
#include "transcription/TranscriptionAudio.h"
#include "transcription/TranscriptionModels.h"

#include <gtest/gtest.h>

TEST (ShippedPitchContourModel, IsBuiltInAndLoads)
{
    const auto model = findEmbeddedTranscriptionModel (TranscriptionModelNames::pitchContour);
    ASSERT_FALSE (model.isEmpty());
    lyrevale::test::LogCapture log;
    PitchDetectionModel loaded;
    EXPECT_TRUE (loaded.loadFromMemory (model.data, model.size)) << log.getLines().joinIntoString ("\n");
}

TEST (ShippedPitchContourModel, FindsNoNotesInSilenceNoiseOrASteadyTone)
{
    constexpr double rate = PitchDetectionProcessor::rate;
    constexpr int length = 6 * 22050;
    // Decoded as a new note group is, with the thresholds of its instrument profile.
    const auto profile = PitchDataModel::builtInProfile ("other");
    // The profile is dereferenced in the loop below, so the test has to stop here if there is
    // none.
    ASSERT_TRUE (profile.has_value());

    for (const auto& [what, signal] : lyrevale::test::makeSignalsWithoutEvents (rate, length))
    {
        SCOPED_TRACE (what);
        // As the note job hands it over: level-gated and normalised.
        auto samples = signal;
        // Works in place, hence the copy of the const signal. No zeros go in front, as this
        // processor has a latency of 0.
        prepareNoteSamples (samples, PitchDetectionModel::hop, 0, rate);

        PitchDetectionProcessor processor;
        AAudioToPitch::OutputResults results;
        ASSERT_TRUE (processor.run (samples.data(), (int32_t) samples.size(), rate, 120.0f, &*profile, L"", results));
        ASSERT_NE (results.notes, nullptr);
        // 132300 samples are 516.8 hops of 256, so 517 frames.
        EXPECT_EQ (results.activations.at ("note")->cols, (length + 255) / 256) << "a frame per 256 samples";
        // 264 rows are three for each of the 88 pitches.
        EXPECT_EQ (results.activations.at ("contour")->rows, 264);
        EXPECT_TRUE (results.notes->events.empty()) << results.notes->events.size() << " notes, the first "
                                                    << results.notes->events.front()->pitch << " at "
                                                    << results.notes->events.front()->startTime << " s";
    }
}
