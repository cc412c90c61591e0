/*
 * Checks what the note and contour processors answer before a test loads a model or hands them
 * audio, and which thresholds reach the decoders. The first test drives both processors through
 * their common base from one table, then reads the defaults of the decoder each one makes. The
 * second hands one profile to three decoders, because each takes over a different share of it.
 */
#include "transcription/DrumDecoder.h"
#include "transcription/OVF_PitchProcessor.h"
#include "transcription/PitchDetectionProcessor.h"

#include <gtest/gtest.h>

TEST (TranscriptionProcessors, AnswerWithTheirModelsConstantsAndMakeDecodersWithTheirDefaults)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<AAudioToPitch> processor;
        int latency;
        double rate;
        int hop;
        double framePeriod;
        float onsetThreshold;
        int minNoteFrames;
    };
    const Case cases[] = {
        { "note model", std::make_shared<OVF_PitchProcessor>(), 768, 16000.0, 384, 0.024, 0.1f, 2 },
        { "contour model", std::make_shared<PitchDetectionProcessor>(), 0, 22050.0, 256, 0.011609977324263039, 0.5f, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto& p = *c.processor;
        EXPECT_EQ (p.getLatencySamples(), c.latency);
        EXPECT_EQ (p.getSampleRate(), c.rate);
        EXPECT_EQ (p.getHopSize(), c.hop);
        // The frame period is the hop over the rate: 384 / 16000 = 0.024 s for the note model and
        // 256 / 22050 = 0.01161 s for the contour model.
        EXPECT_DOUBLE_EQ (p.getFramePeriod(), c.framePeriod);
        EXPECT_EQ (p.getNumPitchBins(), 88);
        // Ten frames of 88 bins make 880 values.
        EXPECT_EQ (p.getValueCount (10), 880);
        EXPECT_DOUBLE_EQ (p.getLowestFrequency(), 27.5);
        // The first argument is the number of bins per semitone. Bin 48 at one per semitone lies
        // four octaves above 27.5 Hz, so 27.5 * 2^4 = 440 Hz.
        EXPECT_NEAR (p.getBinFrequency (1, 48.0), 440.0, 1e-9);
        // At three bins per semitone, bin 3 is one semitone above the lowest frequency.
        EXPECT_NEAR (p.getBinFrequency (3, 3.0), 27.5 * std::pow (2.0, 1.0 / 12.0), 1e-9);
        EXPECT_FALSE (p.queryFlag());

        const auto decoder = p.makeDecoder();
        ASSERT_NE (decoder, nullptr);
        EXPECT_EQ (decoder->hopSize, c.hop);
        EXPECT_EQ (decoder->sampleRate, (float) c.rate);
        EXPECT_EQ (decoder->getFrameCount(), 0) << "no activations yet";
        const auto* thresholds = decoder->getParameters();
        EXPECT_EQ (thresholds->lowestPitch, 21);
        EXPECT_EQ (thresholds->highestPitch, 108);
        EXPECT_EQ (thresholds->onsetThreshold, c.onsetThreshold);
        EXPECT_EQ (thresholds->frameThreshold, 0.3f);
        EXPECT_EQ (thresholds->minNoteFrames, c.minNoteFrames);
    }
}

TEST (TranscriptionProcessors, DecodersTakeAsMuchOfAProfilesThresholdsAsTheyRead)
{
    // Each value set here differs from the decoders' defaults, so a field that is taken over
    // shows.
    DecoderThresholds profile;
    profile.lowestPitch = 40;
    profile.highestPitch = 80;
    profile.exclusiveNotes = true;
    profile.onsetThreshold = 0.77f;
    profile.minNoteFrames = 9;

    OVF_Decoder note;
    note.setThresholds (profile);
    EXPECT_EQ (note.getParameters()->onsetThreshold, 0.1f) << "the note decoder keeps its own";

    DrumDecoder drums ({});
    drums.setThresholds (profile);
    EXPECT_EQ (drums.getParameters()->onsetThreshold, 0.77f);
    EXPECT_EQ (drums.getParameters()->lowestPitch, 21) << "only the onset threshold";
    EXPECT_EQ (drums.getParameters()->minNoteFrames, 2);

    PitchGramsToNoteEvents contour;
    contour.setThresholds (profile);
    const auto* taken = contour.getParameters();
    EXPECT_EQ (taken->lowestPitch, 40);
    EXPECT_EQ (taken->highestPitch, 80);
    EXPECT_TRUE (taken->exclusiveNotes);
    EXPECT_EQ (taken->onsetThreshold, 0.77f);
    EXPECT_EQ (taken->minNoteFrames, 9);
    EXPECT_EQ (contour.getContourParameters().energyTolerance, 11) << "its own fields stay";

    InstrumentProfile named { "bass", profile };
    EXPECT_EQ (copyDecoderThresholds (named).highestPitch, 80);
}
