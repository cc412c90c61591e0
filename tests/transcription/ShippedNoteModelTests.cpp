#include "support/LogCapture.h"
#include "support/SignalsWithoutEvents.h"
#include "transcription/OVF_PitchProcessor.h"
#include "transcription/TranscriptionAudio.h"
#include "transcription/TranscriptionModels.h"

#include <gtest/gtest.h>


TEST (ShippedNoteModel, IsBuiltInAndServesEveryNoteGroup)
{
    const auto model = findEmbeddedTranscriptionModel (TranscriptionModelNames::noteDefault);
    ASSERT_FALSE (model.isEmpty());
    lyrevale::test::LogCapture log;
    OVF_OnnxModel loaded;
    EXPECT_TRUE (loaded.loadFromMemory (model.data, model.size)) << log.getLines().joinIntoString ("\n");

    for (const auto* name : { L"grand piano", L"guitar dist", L"vocals" })
    {
        const auto chosen = findEmbeddedTranscriptionModel (OVF_PitchProcessor::chooseModel (name));
        EXPECT_EQ (chosen.data, model.data);
        EXPECT_EQ (chosen.size, model.size);
    }
}

TEST (ShippedNoteModel, FindsNoNotesInSilenceNoiseOrASteadyTone)
{
    constexpr double rate = 16000.0;
    constexpr int latency = 768;
    constexpr int length = 6 * 16000;

    for (const auto& [what, signal] : lyrevale::test::makeSignalsWithoutEvents (rate, length))
    {
        SCOPED_TRACE (what);
        // As the note job hands it over: latency zeros in front, level-gated and normalised.
        std::vector<float> samples ((size_t) latency, 0.0f);
        samples.insert (samples.end(), signal.begin(), signal.end());
        prepareNoteSamples (samples, 384, 0, rate);

        OVF_PitchProcessor processor (&findEmbeddedTranscriptionModel);
        AAudioToPitch::OutputResults results;
        ASSERT_TRUE (processor.run (samples.data(), (int32_t) samples.size(), rate, 120.0f, nullptr, L"", results));
        ASSERT_NE (results.notes, nullptr);
        EXPECT_EQ (results.activations.at ("onset")->cols, ((int) samples.size() + 383) / 384)
            << "a frame per 384 samples, the last padded";
        EXPECT_TRUE (results.notes->events.empty()) << results.notes->events.size() << " notes, the first "
                                                    << results.notes->events.front()->pitch << " at "
                                                    << results.notes->events.front()->startTime << " s";
    }
}
