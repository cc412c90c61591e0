/*
 * Exercises the built-in note networks the way a transcription job does. The first test resolves
 * instrument names to embedded networks, and the other two push synthetic audio through
 * preparation, inference and the sensitivity filter. That order matters: the latency zeros go in
 * front first, prepareNoteSamples then works on the whole buffer, and applyAmplitudeThreshold runs
 * on the finished results. One of these tests demands that nothing is shown, the other that a
 * quiet melody is, so together they bound the default sensitivity from both sides.
 */
#include "support/LogCapture.h"
#include "support/SignalsWithoutEvents.h"
#include "transcription/OVF_PitchProcessor.h"
#include "transcription/PitchDataModel.h"
#include "transcription/TranscriptionAudio.h"
#include "transcription/TranscriptionModels.h"

#include <gtest/gtest.h>

#include <cmath>


TEST (ShippedNoteModel, IsBuiltInWithGrandPianoAndDistortedGuitarNetworksOfTheirOwnAndServesEveryNoteGroup)
{
    const auto model = findEmbeddedTranscriptionModel (TranscriptionModelNames::noteDefault);
    const auto piano = findEmbeddedTranscriptionModel (TranscriptionModelNames::noteGrandPiano);
    const auto guitar = findEmbeddedTranscriptionModel (TranscriptionModelNames::noteGuitarDist);
    for (const auto& bytes : { model, piano, guitar })
    {
        ASSERT_FALSE (bytes.isEmpty());
        lyrevale::test::LogCapture log;
        OVF_OnnxModel loaded;
        EXPECT_TRUE (loaded.loadFromMemory (bytes.data, bytes.size)) << log.getLines().joinIntoString ("\n");
    }

    // Comparing addresses shows that the three names lead to separate embedded data and not to one
    // shared fallback.
    EXPECT_NE (piano.data, model.data);
    EXPECT_NE (guitar.data, model.data);
    EXPECT_NE (guitar.data, piano.data);
    EXPECT_EQ (findEmbeddedTranscriptionModel (OVF_PitchProcessor::chooseModel (L"grand piano")).data, piano.data);
    EXPECT_EQ (findEmbeddedTranscriptionModel (OVF_PitchProcessor::chooseModel (L"guitar dist")).data, guitar.data);

    // Names without a network of their own, the empty one included, must end at the default
    // network.
    for (const auto* name : { L"general", L"vocals", L"" })
    {
        const auto chosen = findEmbeddedTranscriptionModel (OVF_PitchProcessor::chooseModel (name));
        EXPECT_EQ (chosen.data, model.data);
        EXPECT_EQ (chosen.size, model.size);
    }
}

TEST (ShippedNoteModel, ShowsNoNotesInSilenceNoiseOrASteadyTone)
{
    constexpr double rate = 16000.0;
    constexpr int latency = 768;
    constexpr int length = 6 * 16000;

    // Each network is run on each signal. The empty name selects the default network.
    for (const auto* modelName : { L"", L"grand piano", L"guitar dist" })
    for (const auto& [what, signal] : lyrevale::test::makeSignalsWithoutEvents (rate, length))
    {
        const juce::String algorithm (modelName);
        SCOPED_TRACE (juce::String (what) + (algorithm.isEmpty() ? "" : ", " + algorithm + " network"));
        // As the note job hands it over: latency zeros in front, level-gated and normalised.
        std::vector<float> samples ((size_t) latency, 0.0f);
        samples.insert (samples.end(), signal.begin(), signal.end());
        // The samples are changed in place, in blocks of the model's hop of 384. The zero asks for
        // no pitch shift.
        prepareNoteSamples (samples, 384, 0, rate);

        OVF_PitchProcessor processor (&findEmbeddedTranscriptionModel);
        AAudioToPitch::OutputResults results;
        ASSERT_TRUE (processor.run (samples.data(), (int32_t) samples.size(), rate, 120.0f, nullptr, modelName, results));
        ASSERT_NE (results.notes, nullptr);
        // 768 + 96000 = 96768 samples fill exactly 252 frames, so rounding up adds none here.
        EXPECT_EQ (results.activations.at ("onset")->cols, ((int) samples.size() + 383) / 384)
            << "a frame per 384 samples, the last padded";
        // As a new group shows them: the onsets below its sensitivity stay hidden.
        applyAmplitudeThreshold (results, PitchDataModel::defaultNoteStart (algorithm.isEmpty() ? "general" : algorithm));
        // The message is evaluated only on failure, when there is a first event to print.
        EXPECT_TRUE (results.notes->events.empty()) << results.notes->events.size() << " notes, the first "
                                                    << results.notes->events.front()->pitch << " at "
                                                    << results.notes->events.front()->startTime << " s";
    }
}

TEST (ShippedNoteModel, ASoftMelodyOverALoudChordStaysVisibleAtTheDefaultSensitivity)
{
    // Eight soft plucked tones (six harmonics, decaying) over a steady chord of low harmonic tones twice as
    // loud, as the note job hands them over. A group shows only notes at or above its sensitivity, so
    // the melody must come out above the default one, not only above the runner's threshold.
    constexpr double rate = 16000.0;
    constexpr int latency = 768;
    const std::vector<int> melody { 60, 64, 67, 72, 65, 69, 62, 55 };
    // 0.25 s of lead, eight steps of 0.5 s and a tail of 0.5 s give 4.75 s, or 76000 samples. The
    // last tone ends at 4.25 s, so the writes to mix[start + i] below stay inside the buffer.
    const auto length = (size_t) (rate * (0.25 + 0.5 * (double) melody.size() + 0.5));
    std::vector<double> mix (length, 0.0);
    // Adds up to six sine partials, each with amplitude 1 / k. The 7000 Hz limit keeps partials
    // below the 8000 Hz that a rate of 16 kHz can carry. The highest tone here, about 523 Hz, has
    // its sixth partial near 3140 Hz, so the limit does not cut in.
    const auto harmonics = [] (double frequency, double seconds)
    {
        double sum = 0.0;
        for (int k = 1; k <= 6 && k * frequency < 7000.0; ++k)
            sum += std::sin (2.0 * juce::MathConstants<double>::pi * k * frequency * seconds) / k;
        return sum;
    };
    for (size_t i = 0; i < length; ++i)
        for (const auto frequency : { 65.4, 98.0, 130.8 })
            mix[i] += 0.3 * harmonics (frequency, (double) i / rate);
    for (size_t n = 0; n < melody.size(); ++n)
    {
        const auto start = (size_t) (rate * (0.25 + 0.5 * (double) n));
        // Converts a MIDI note number to hertz, with 69 at 440 Hz: note 60 gives 440 * 2^(-9/12),
        // about 261.6 Hz.
        const auto frequency = 440.0 * std::pow (2.0, (melody[n] - 69) / 12.0);
        // A tone lasts 8000 samples, exactly the step between two onsets, so melody notes do not
        // overlap.
        for (size_t i = 0; i < (size_t) (rate * 0.5); ++i)
        {
            const auto t = (double) i / rate;
            // The 5 ms ramp lets the tone start from zero without a click, and the decay brings it
            // to e^-2, about 0.14 of its level, by its end.
            mix[start + i] += 0.15 * harmonics (frequency, t) * std::exp (-4.0 * t) * std::min (1.0, t / 0.005);
        }
    }

    std::vector<float> samples ((size_t) latency, 0.0f);
    for (const auto value : mix)
        samples.push_back ((float) value);
    prepareNoteSamples (samples, 384, 0, rate);

    OVF_PitchProcessor processor (&findEmbeddedTranscriptionModel);
    AAudioToPitch::OutputResults results;
    ASSERT_TRUE (processor.run (samples.data(), (int32_t) samples.size(), rate, 120.0f, nullptr, L"", results));
    ASSERT_NE (results.notes, nullptr);
    applyAmplitudeThreshold (results, PitchDataModel::defaultNoteStart ("general"));

    // Counts melody notes, not events: the break stops at the first match, so a pitch detected
    // twice near its onset counts once.
    int shown = 0;
    for (size_t n = 0; n < melody.size(); ++n)
    {
        // Onsets are expected in the time of the mix, without the 768 zeros (48 ms) put in front
        // of it.
        const auto onset = 0.25 + 0.5 * (double) n;
        for (const auto& event : results.notes->events)
            if (event->pitch == melody[n] && std::abs (event->startTime - onset) <= 0.05)
            {
                ++shown;
                break;
            }
    }
    // Half of the melody is enough, which leaves room for notes the network misses under the
    // chord.
    EXPECT_GE (shown, 4) << "of the 8 melody notes, among " << results.notes->events.size() << " shown notes";
}
