/*
 * Checks BeatActivationModel from loading to decoded beat times. The embedded network serves the
 * interface and loading cases. The decoding cases use OnsetStrengthModel, whose activations are
 * predictable frame by frame, so the expected beats follow from the onset list given to
 * makeSpectrogram(). That model is read from the generated test data, which must exist before
 * these cases run.
 */
#include "analysis/beats/BeatActivationModel.h"
#include "stems/SharedOrtEnvironment.h"
#include "support/TestEnvironment.h"

#include <ModelData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
// This is 86.1328125 frames per second, the rate the tests below also expect from the model
// itself.
constexpr double networkFps = 44100.0 / 512.0;
constexpr int bands = BeatActivationModel::networkBands;

/** A frame-major log-magnitude spectrogram: a steady background with a broadband attack on each
    onset frame that decays over the following frames.
*/
std::vector<float> makeSpectrogram (int numFrames, const std::vector<int>& onsets)
{
    std::vector<float> s ((size_t) numFrames * bands);
    for (int t = 0; t < numFrames; ++t)
    {
        // The level is 0.3 before the first onset, 1.5 on an onset frame and about 0.74 six frames
        // later. Taking the maximum instead of a sum keeps the tails of earlier onsets from
        // raising the next peak.
        float level = 0.3f;
        for (const auto onset : onsets)
            if (t >= onset)
                level = std::max (level, 0.3f + 1.2f * std::exp (-(float) (t - onset) / 6.0f));

        for (int b = 0; b < bands; ++b)
            s[(size_t) t * bands + (size_t) b] = level * (1.0f + 0.1f * (float) (b % 5));
    }
    return s;
}

std::vector<int> onsetFrames (int first, double framesPerBeat, int numFrames)
{
    std::vector<int> frames;
    // The position is accumulated unrounded, so rounding errors do not add up. At 112 BPM a beat
    // lasts about 46.14 frames, and a start at 60 gives 60, 106, 152, 198 and 245: the last gap is
    // 47 frames, the others 46.
    for (double f = first; f < numFrames - 2; f += framesPerBeat)
        frames.push_back ((int) std::lround (f));
    return frames;
}

/** A model with the network's interface whose activations are known frame by frame: an onset
    strength (tools/make_onset_strength_beat_model.py) that peaks one frame before each onset.
*/
struct OnsetStrengthModel
{
    OnsetStrengthModel()
    {
        juce::MemoryBlock bytes;
        const auto file = lyrevale::test::getGeneratedDataDir().getChildFile ("onset_strength_beat_model.onnx");
        // A fatal ASSERT_ macro returns from its function, which does not compile in a
        // constructor, so a missing file is recorded as a non-fatal failure.
        EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        model.LoadModel (bytes.getData(), (int) bytes.getSize());
    }
    BeatActivationModel model;
};
} // namespace

TEST (BeatActivationModel, EmbeddedNetworkHasTheBeatNetworkInterface)
{
    const auto options = createOrtSessionOptions();
    auto session = createOrtSession (*getSharedOrtEnv(), ModelData::beat_activation_onnx,
                                     (size_t) ModelData::beat_activation_onnxSize, *options);
    std::ostringstream listing;
    // In the listing, -1 stands for a dimension without a fixed size, which lets one network take
    // any number of frames.
    printModelNodes (*session, listing);

    // The outputs are declared [batch, frames, 1]; the runtime infers the batch of 1 from the input.
    EXPECT_EQ (listing.str(), "Number of Input Nodes: 1\n"
                              "Input [0] = input  type=1  shape=[1, -1, 81, 1]\n"
                              "\n"
                              "Number of Output Nodes: 3\n"
                              "Output [0] = beats  type=1  shape=[1, -1, 1]\n"
                              "Output [1] = downbeats  type=1  shape=[1, -1, 1]\n"
                              "Output [2] = tempo  type=1  shape=[1, 300]\n");
}

TEST (BeatActivationModel, LoadsOnceAndRefusesWorkBeforeThat)
{
    BeatActivationModel model;
    EXPECT_FALSE (model.isLoaded());
    EXPECT_EQ (model.getTracker(), nullptr);

    BeatComputationResult result;
    const auto spectrogram = makeSpectrogram (100, { 10 });
    EXPECT_FALSE (model.computeActivationsFromSpectrogram (spectrogram.data(), 100, bands, result));

    const char garbage[] = "certainly not a network";
    // A failed load must leave the model unloaded, or the load of the embedded network below would
    // be ignored as a later one.
    EXPECT_THROW (model.LoadModel (garbage, (int) sizeof (garbage)), OrtException);
    EXPECT_FALSE (model.isLoaded());

    model.loadEmbeddedModel();
    ASSERT_TRUE (model.isLoaded());
    const auto* tracker = model.getTracker();
    ASSERT_NE (tracker, nullptr);
    EXPECT_EQ (tracker->getStateSpace().numStates, 4189);
    EXPECT_DOUBLE_EQ (model.getFramesPerSecond(), 86.1328125);

    EXPECT_NO_THROW (model.LoadModel (garbage, (int) sizeof (garbage))) << "a later load does nothing";
    // The same garbage threw before. Now it is ignored, and the unchanged pointer shows that the
    // tracker was not built anew.
    EXPECT_EQ (model.getTracker(), tracker);
}

// The activation leads each onset by one frame: the beat detection job moves beats one hop later.
TEST (BeatActivationModel, ActivationsPeakJustBeforeOnsetsAndDecodeToThoseFrames)
{
    OnsetStrengthModel loaded;
    const int numFrames = 2000;
    const auto onsets = onsetFrames (60, 60.0 / 112.0 * networkFps, numFrames);
    const auto spectrogram = makeSpectrogram (numFrames, onsets);

    BeatComputationResult result;
    ASSERT_TRUE (loaded.model.computeActivationsFromSpectrogram (spectrogram.data(), numFrames, bands, result));

    ASSERT_EQ (result.outputs.count ("beats_act"), 1u);
    const auto& activations = *result.outputs.at ("beats_act");
    ASSERT_EQ (activations.size(), (size_t) numFrames);
    for (int t = 0; t < numFrames; ++t)
    {
        // An onset at frame 60 must give its peak at frame 59, and every frame that does not
        // directly precede an onset must stay low.
        const bool isBeforeOnset = std::find (onsets.begin(), onsets.end(), t + 1) != onsets.end();
        if (isBeforeOnset)
            EXPECT_GT (activations[(size_t) t], 0.9f) << "frame " << t;
        else
            EXPECT_LT (activations[(size_t) t], 0.05f) << "frame " << t;
    }

    ASSERT_NE (result.beats, nullptr);
    ASSERT_EQ (result.beats->size(), onsets.size());
    // The beat for the onset at frame 60 is expected at 59 / 86.1328125, about 0.685 s.
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_DOUBLE_EQ ((*result.beats)[i], (onsets[i] - 1) / networkFps);
}

TEST (BeatActivationModel, NoFramesOrNoOnsetsGiveAnEmptyBeatList)
{
    OnsetStrengthModel loaded;
    struct Case
    {
        const char* name;
        int numFrames;
    };
    // None of these inputs is an error: the call succeeds with a list that exists but is empty,
    // and with one activation per frame, even for zero frames. The steady sound has no attack at
    // all.
    for (const auto& c : { Case { "no frames", 0 }, Case { "one frame", 1 }, Case { "a steady sound", 500 } })
    {
        const auto spectrogram = makeSpectrogram (c.numFrames, {});
        BeatComputationResult result;
        ASSERT_TRUE (loaded.model.computeActivationsFromSpectrogram (spectrogram.data(), c.numFrames, bands, result))
            << c.name;
        ASSERT_NE (result.beats, nullptr) << c.name;
        EXPECT_TRUE (result.beats->empty()) << c.name;
        // The index operator adds a null entry for a missing key, so this check also catches an
        // output that was never stored.
        ASSERT_NE (result.outputs["beats_act"], nullptr) << c.name;
        EXPECT_EQ (result.outputs["beats_act"]->size(), (size_t) c.numFrames) << c.name;
    }
}

TEST (BeatActivationModel, KeepsWorkingAfterTheSharedEnvironmentIsReleased)
{
    // The order matters: the session has to exist before the shared environment is released, so
    // that the run below shows it can outlive that release.
    OnsetStrengthModel loaded;
    releaseSharedOrtEnv(); // as at shut-down, while the process-wide network still holds its session

    const int numFrames = 600;
    const auto spectrogram = makeSpectrogram (numFrames, onsetFrames (30, 43.0, numFrames));
    BeatComputationResult result;
    ASSERT_TRUE (loaded.model.computeActivationsFromSpectrogram (spectrogram.data(), numFrames, bands, result));
    ASSERT_NE (result.beats, nullptr);
    EXPECT_FALSE (result.beats->empty());
}

TEST (BeatActivationModel, HopsKeepOneFrameRateAcrossSupportedSampleRates)
{
    // The hop grows with the rate: 11025 / 128, 22050 / 256 and 44100 / 512 are all 86.1328125.
    for (const auto rate : { 11025.0, 22050.0, 44100.0 })
        EXPECT_DOUBLE_EQ (rate / BeatActivationModel::getHopForSampleRate (rate), 86.1328125) << rate;

    // A hop of 0 marks an unsupported rate. 44100.5 shows that a nearby rate is not rounded to a
    // supported one.
    for (const auto rate : { 8000.0, 16000.0, 48000.0, 44100.5, 0.0 })
        EXPECT_EQ (BeatActivationModel::getHopForSampleRate (rate), 0) << rate;
}

TEST (BeatActivationModel, SilentFramesHaveNoActivationSoSilenceAroundMusicGetsNoBeats)
{
    OnsetStrengthModel loaded;
    const int numFrames = 3000, musicStart = 800, musicEnd = 2200;
    const auto onsets = onsetFrames (musicStart + 10, 60.0 / 112.0 * networkFps, musicEnd - 10);
    auto spectrogram = makeSpectrogram (numFrames, onsets);
    // Silence is written over the finished spectrogram, which also cuts the decay of the last
    // onset at musicEnd. Every seventh silent frame lies just below the threshold instead of at
    // zero, so the test covers faint frames too.
    for (int t = 0; t < numFrames; ++t)
        if (t < musicStart || t >= musicEnd)
            std::fill_n (spectrogram.begin() + (ptrdiff_t) t * bands, bands,
                         t % 7 == 0 ? BeatActivationModel::silentFrameLevel * 0.9f : 0.0f);

    BeatComputationResult result;
    ASSERT_TRUE (loaded.model.computeActivationsFromSpectrogram (spectrogram.data(), numFrames, bands, result));
    const auto& activations = *result.outputs.at ("beats_act");
    for (int t = 0; t < numFrames; ++t)
    {
        if (t < musicStart || t >= musicEnd)
        {
            // Exactly zero is required, not just a small value.
            ASSERT_EQ (activations[(size_t) t], 0.0f) << "frame " << t;
        }
    }

    ASSERT_NE (result.beats, nullptr);
    ASSERT_EQ (result.beats->size(), onsets.size());
    // The music spans frames 800 to 2200, about 9.29 to 25.54 s. The onsets keep 10 frames away
    // from both ends, so the one-frame lead cannot move a beat into the silence.
    EXPECT_GE (result.beats->front(), musicStart / networkFps);
    EXPECT_LT (result.beats->back(), musicEnd / networkFps);
}
