#include "support/LogCapture.h"
#include "transcription/OVF_PitchProcessor.h"
#include "transcription/TranscriptionAudio.h"
#include "transcription/TranscriptionModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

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
    constexpr double twoPi = 6.283185307179586;
    std::mt19937 random (85);
    std::normal_distribution<float> gauss (0.0f, 1.0f);

    struct Case
    {
        const char* what;
        std::function<float (int)> sample;
    };
    float brown = 0.0f;
    const Case cases[] = {
        { "silence", [] (int) { return 0.0f; } },
        { "white noise", [&] (int) { return 0.1f * gauss (random); } },
        { "brown noise", [&] (int) { return brown = 0.999f * brown + 0.01f * gauss (random); } },
        { "a steady tone from the first sample", [] (int i) { return 0.5f * (float) std::sin (twoPi * 440.0 * i / rate); } },
        { "a steady low chord",
          [] (int i)
          {
              return (float) (0.3 * std::sin (twoPi * 110.0 * i / rate) + 0.2 * std::sin (twoPi * 164.8 * i / rate)
                              + 0.2 * std::sin (twoPi * 220.0 * i / rate));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // As the note job hands it over: latency zeros in front, level-gated and normalised.
        std::vector<float> samples ((size_t) (latency + length), 0.0f);
        for (int i = 0; i < length; ++i)
            samples[(size_t) (latency + i)] = c.sample (i);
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
