/*
 * Loads the built-in drum network from memory and from a file, then transcribes signals that hold
 * no drum hits. The bytes come from the embedded model lookup in both tests, so neither depends on
 * an installed model file. The second test makes a new processor for each signal, which keeps one
 * result from influencing the next.
 */
#include "support/LogCapture.h"
#include "support/SignalsWithoutEvents.h"
#include "transcription/DrumProcessor.h"
#include "transcription/TranscriptionModels.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>


TEST (ShippedDrumModel, IsBuiltInLoadsAndItsFileIsTheOneTheDigestAccepts)
{
    const auto model = findEmbeddedTranscriptionModel (TranscriptionModelNames::drums);
    ASSERT_FALSE (model.isEmpty());

    lyrevale::test::LogCapture log;
    DrumProcessor fromMemory;
    EXPECT_TRUE (fromMemory.loadFromMemory (model.data, model.size)) << log.getLines().joinIntoString ("\n");

    // The hash is taken over the built-in bytes, so replacing the model means changing the digest
    // constant with it.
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

    for (auto& [what, samples] : lyrevale::test::makeSignalsWithoutEvents (rate, length))
    {
        SCOPED_TRACE (what);
        const auto model = findEmbeddedTranscriptionModel (TranscriptionModelNames::drums);
        DrumProcessor processor;
        ASSERT_TRUE (processor.loadFromMemory (model.data, model.size));
        AAudioToPitch::OutputResults results;
        ASSERT_TRUE (processor.transcribe (samples, rate, {}, results));
        ASSERT_NE (results.notes, nullptr);
        // Six seconds are 264600 samples, or 516.8 hops of 512, which rounds up to 517 frames.
        EXPECT_EQ (results.activations.at ("onset")->cols, (length + 511) / 512) << "a frame per 512 samples, the last padded";
        // The message is evaluated only when the check fails, so front() is reached only with at
        // least one event.
        EXPECT_TRUE (results.notes->events.empty()) << results.notes->events.size() << " hits, the first at "
                                                    << results.notes->events.front()->startTime << " s";
    }
}
