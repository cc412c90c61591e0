#include "support/LogCapture.h"
#include "transcription/DrumProcessor.h"
#include "transcription/TranscriptionModels.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

TEST (ShippedDrumModel, IsBuiltInLoadsAndItsFileIsTheOneTheDigestAccepts)
{
    const auto model = findEmbeddedTranscriptionModel (TranscriptionModelNames::drums);
    ASSERT_FALSE (model.isEmpty());

    lyrevale::test::LogCapture log;
    DrumProcessor fromMemory;
    EXPECT_TRUE (fromMemory.loadFromMemory (model.data, model.size)) << log.getLines().joinIntoString ("\n");

    EXPECT_EQ (juce::SHA256 (model.data, model.size).toHexString(), juce::String (shippedDrumModelDigest));
    juce::TemporaryFile file (".onnx");
    ASSERT_TRUE (file.getFile().replaceWithData (model.data, model.size));
    DrumProcessor fromFile;
    EXPECT_TRUE (fromFile.loadFromFile (file.getFile())) << log.getLines().joinIntoString ("\n");
}

TEST (ShippedDrumModel, FindsNoHitsInSilenceNoiseOrSteadyTones)
{
    constexpr double rate = 44100.0;
    constexpr int length = 6 * 44100;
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
        std::vector<float> samples ((size_t) length);
        for (int i = 0; i < length; ++i)
            samples[(size_t) i] = c.sample (i);

        const auto model = findEmbeddedTranscriptionModel (TranscriptionModelNames::drums);
        DrumProcessor processor;
        ASSERT_TRUE (processor.loadFromMemory (model.data, model.size));
        AAudioToPitch::OutputResults results;
        ASSERT_TRUE (processor.transcribe (samples, rate, {}, results));
        ASSERT_NE (results.notes, nullptr);
        EXPECT_EQ (results.activations.at ("onset")->cols, (length + 511) / 512) << "a frame per 512 samples, the last padded";
        EXPECT_TRUE (results.notes->events.empty()) << results.notes->events.size() << " hits, the first at "
                                                    << results.notes->events.front()->startTime << " s";
    }
}
