/*
 * Finds the beats of a song with an ONNX network followed by a beat tracker. Samples are evened
 * out in level, turned into a log-frequency spectrogram and run through the network, whose
 * activations are silenced in quiet frames and decoded into beat times in seconds. A network with
 * a downbeat output also has its metrical level checked and gives a strength for each beat. The
 * model must be loaded before anything is computed. detectBeats loads it on demand and holds the
 * lock that keeps computations on the shared instance apart, while the other entry points take no
 * lock.
 */
#include "analysis/beats/BeatActivationModel.h"

#include "analysis/beats/MetricalLevelCheck.h"

#include "analysis/dsp/LogFrequencySpectrogram.h"
#include "stems/SharedOrtEnvironment.h"

#include <ModelData.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
// Looks through the session's output names, so that a network with beats alone and one with
// downbeats can both be used.
bool sessionHasOutput (const OrtSession& session, const char* wanted)
{
    const auto& api = getOrtApi();
    size_t count = 0;
    throwOnOrtError (api.SessionGetOutputCount (&session, &count));

    OrtAllocator* allocator = nullptr;
    throwOnOrtError (api.GetAllocatorWithDefaultOptions (&allocator));

    for (size_t i = 0; i < count; ++i)
    {
        char* rawName = nullptr;
        throwOnOrtError (api.SessionGetOutputName (&session, i, allocator, &rawName));

        if (takeOrtAllocatedString (rawName) == wanted)
            return true;
    }

    return false;
}

// Copies the values out, so the result outlives the runtime's tensor. The tensor must hold floats,
// as its data is read as such without a check. A null value gives an empty vector.
std::shared_ptr<std::vector<float>> copyTensor (const OrtValue* value)
{
    if (value == nullptr)
        return std::make_shared<std::vector<float>>();

    const auto& api = getOrtApi();
    OrtTensorTypeAndShapeInfo* rawShape = nullptr;
    throwOnOrtError (api.GetTensorTypeAndShape (value, &rawShape));
    size_t numValues = 0;
    // The status is kept and checked only after the shape info is released, since throwing at once
    // would leak it.
    const auto countStatus = api.GetTensorShapeElementCount (rawShape, &numValues);
    api.ReleaseTensorTypeAndShapeInfo (rawShape);
    throwOnOrtError (countStatus);

    float* values = nullptr;
    throwOnOrtError (api.GetTensorMutableData (const_cast<OrtValue*> (value), reinterpret_cast<void**> (&values)));
    return std::make_shared<std::vector<float>> (values, values + numValues);
}
} // namespace

BeatActivationModel::BeatActivationModel()
    : runOptions (createOrtRunOptions())
{
}

BeatActivationModel::~BeatActivationModel() = default;

BeatActivationModel& BeatActivationModel::getInstance()
{
    // Never destroyed: tearing its ONNX Runtime session down as the process exits can wait for ever
    // on one of the session's worker threads (seen on a loaded machine), so that the program closed
    // its window but never ended. The process lets go of the session and its environment as it ends.
    static auto* instance = new BeatActivationModel();
    return *instance;
}

void BeatActivationModel::LoadModel (const void* modelBytes, int numBytes)
{
    // Only the first successful load counts, and later calls are ignored even with other bytes. If
    // loading throws, loaded stays false and the next call tries again.
    if (!loaded)
        loaded = loadModelFromMemory (modelBytes, numBytes);
}

void BeatActivationModel::loadEmbeddedModel()
{
    LoadModel (ModelData::beat_activation_onnx, ModelData::beat_activation_onnxSize);
}

bool BeatActivationModel::loadModelFromMemory (const void* modelBytes, int numBytes)
{
    jassert (modelBytes != nullptr && numBytes > 0);

    auto options = createOrtSessionOptions();
    configureOrtSessionAndRunOptions (*options, *runOptions);

    auto sharedEnv = getSharedOrtEnv();
    session = createOrtSession (*sharedEnv, modelBytes, (size_t) numBytes, *options);
    // The environment is kept as a member because the session depends on it for as long as it
    // lives.
    env = std::move (sharedEnv);
    // Decides later whether "downbeats" is asked for in a run.
    hasDownbeatOutput = sessionHasOutput (*session, "downbeats");

    // The frame rate comes from the rate the network's hops are defined at, never from the rate of
    // the last computation: a reload after analysing 11025 Hz audio must not build a tracker for
    // a quarter of the frame rate.
    hop = getHopForSampleRate (44100.0);
    // 44100 / 512 gives about 86.13 frames per second. The tracker is built for this rate, so
    // activations passed to it must have it too.
    fps = 44100.0 / hop;
    tracker = std::make_unique<DbnBeatTracker> (55.0, 215.0, 0, 100.0, 16.0, true, 0.05f, fps);
    return true;
}

// Needs a loaded model and gives null without one or when the computation is refused. An empty
// list means that no beats were found, the audio was too short or the work was stopped.
std::shared_ptr<std::vector<double>> BeatActivationModel::computeBeats (const std::vector<float>& samples, double rate,
                                                                        const StopQuery& shouldStop)
{
    if (!loaded)
    {
        std::cerr << "ERROR: Must call LoadModel() first!" << std::endl;
        return nullptr;
    }

    BeatComputationResult result;
    if (!computeActivations (samples.data(), (uint32_t) samples.size(), rate, result, shouldStop))
        return nullptr;
    return result.beats;
}

bool BeatActivationModel::computeActivations (const float* samples, uint32_t numSamples, double rate,
                                              BeatComputationResult& result, const StopQuery& shouldStop)
{
    // False means that no model is loaded or the rate is not supported. Runtime errors are thrown
    // instead, and a stop counts as success with an empty result.
    if (session == nullptr || tracker == nullptr)
        return false;

    const auto rateHop = getHopForSampleRate (rate);
    if (rateHop == 0)
        return false;

    sampleRate = rate;

    // Too short for a single frame: there is nothing to analyse, which is not an error.
    if (numSamples < (uint32_t) rateHop)
    {
        storeEmptyResult (result);
        return true;
    }

    const auto spectrogram = computeNetworkInput (samples, numSamples, rate);

    // Asked again here because the spectrogram takes time and the network run that follows is a
    // further long step.
    if (shouldStop && shouldStop())
    {
        storeEmptyResult (result);
        return true;
    }
    return computeActivationsFromSpectrogram (spectrogram->data.data(), spectrogram->rows, spectrogram->cols, result,
                                              shouldStop);
}

// Expects numFrames rows of numBands floats, one row after the other, at the frame rate the
// tracker was built for. The same rows serve as network input and as the measure of which frames
// are silent.
bool BeatActivationModel::computeActivationsFromSpectrogram (const float* frames, int numFrames, int numBands,
                                                             BeatComputationResult& result, const StopQuery& shouldStop)
{
    if (session == nullptr || tracker == nullptr)
        return false;

    // A zero-frame tensor is not something every network accepts: no frames simply mean no beats.
    if (numFrames <= 0)
    {
        storeEmptyResult (result);
        return true;
    }

    if (shouldStop && shouldStop())
    {
        storeEmptyResult (result);
        return true;
    }

    const auto& api = getOrtApi();
    OrtMemoryInfo* rawMemory = nullptr;
    throwOnOrtError (api.CreateCpuMemoryInfo (OrtDeviceAllocator, OrtMemTypeCPU, &rawMemory));
    const OrtMemoryInfoPtr memory (rawMemory);

    // The tensor borrows the spectrogram; the runtime only reads its inputs.
    const int64_t shape[] = { 1, numFrames, numBands, 1 };
    OrtValue* rawInput = nullptr;
    throwOnOrtError (api.CreateTensorWithDataAsOrtValue (memory.get(), const_cast<float*> (frames),
                                                         (size_t) numFrames * (size_t) numBands * sizeof (float), shape,
                                                         4, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &rawInput));
    const OrtValuePtr input (rawInput);

    const char* inputNames[] = { "input" };
    const char* outputNames[] = { "beats", "downbeats" };
    // Naming an output the network lacks would make the run fail, so the second name is passed
    // only when it exists. The null entries let the runtime allocate the outputs.
    const auto numOutputs = hasDownbeatOutput ? 2 : 1;
    OrtValue* rawOutputs[2] = { nullptr, nullptr };
    const OrtValue* inputs[] = { input.get() };
    throwOnOrtError (api.Run (session.get(), runOptions.get(), inputNames, inputs, 1, outputNames,
                              (size_t) numOutputs, rawOutputs));
    // Both outputs are owned from here on, so they are released even if a later step throws. The
    // second stays null when it was not asked for.
    const OrtValuePtr output (rawOutputs[0]);
    const OrtValuePtr downbeatOutput (rawOutputs[1]);

    if (output == nullptr)
        return true;

    // A reused result must not keep values from an earlier song. This matters most for the
    // downbeat strengths, which are filled again only when the network has that output.
    result.outputs.clear();
    result.beats.reset();
    result.downbeatStrengths.reset();

    auto activations = copyTensor (output.get());
    // Done before decoding, so activations in silent frames cannot draw beats to them.
    silenceQuietFrames (frames, numFrames, numBands, *activations);
    result.outputs["beats_act"] = activations;

    auto beats = std::make_shared<std::vector<double>>();
    double trackedScore = 0.0;
    decodeBeats (*activations, *beats, shouldStop, &trackedScore);

    if (downbeatOutput != nullptr)
    {
        auto downbeats = copyTensor (downbeatOutput.get());
        silenceQuietFrames (frames, numFrames, numBands, *downbeats);
        result.outputs["downbeats_act"] = downbeats;
        *beats = MetricalLevelCheck::choose (*tracker, *activations, *downbeats, *beats, trackedScore, shouldStop);
        // Taken after the level check, which may replace the beats, so that strengths and beats
        // match one to one.
        result.downbeatStrengths =
            std::make_shared<std::vector<float>> (downbeatStrengthsAtBeats (*downbeats, *beats, fps));
    }

    result.beats = std::move (beats);
    return true;
}

// Gives one strength per beat, the highest activation within one frame of it. At 86.13 frames per
// second a beat at 1.0 s falls on frame 86, so frames 85 to 87 are searched.
std::vector<float> BeatActivationModel::downbeatStrengthsAtBeats (const std::vector<float>& activations,
                                                                  const std::vector<double>& beats,
                                                                  double framesPerSecond)
{
    std::vector<float> strengths;
    strengths.reserve (beats.size());
    const auto numFrames = (int64_t) activations.size();

    for (const auto t : beats)
    {
        const auto centre = (int64_t) std::llround (t * framesPerSecond);
        float strongest = 0.0f;

        // The bounds are clipped to the activations. A beat well past their end searches nothing
        // and gets 0.
        for (auto k = std::max<int64_t> (0, centre - 1); k <= std::min (numFrames - 1, centre + 1); ++k)
            strongest = std::max (strongest, activations[(size_t) k]);

        strengths.push_back (strongest);
    }

    return strengths;
}

void BeatActivationModel::silenceQuietFrames (const float* frames, int numFrames, int numBands,
                                              std::vector<float>& activations)
{
    if (numBands <= 0 || numFrames <= 0)
        return;
    // The network may return fewer or more values than there are frames, and only the part common
    // to both is touched.
    const auto count = std::min ((size_t) numFrames, activations.size());
    for (size_t t = 0; t < count; ++t)
    {
        const auto* frame = frames + t * (size_t) numBands;
        // A frame counts as silent when even its strongest band is below the limit, so a single
        // sounding band keeps its activation.
        if (*std::max_element (frame, frame + numBands) < silentFrameLevel)
            activations[t] = 0.0f;
    }
}

void BeatActivationModel::decodeBeats (const std::vector<float>& activations, std::vector<double>& beats,
                                       const StopQuery& shouldStop, double* logProbabilityPerFrame) const
{
    beats.clear();
    if (tracker == nullptr)
        return;

    auto frames = xt::xtensor<float, 1>::from_shape ({ activations.size() });
    std::copy (activations.begin(), activations.end(), frames.begin());
    tracker->process (frames, beats, shouldStop, logProbabilityPerFrame);
}

// Failures come back in the result with a message, including exceptions from loading or running
// the model. A stopped job gets an empty list and an ok result, so it is not reported as an error.
BeatDetectionOutcome BeatActivationModel::detectBeats (const std::vector<float>& samples, double rate,
                                                       const StopQuery& shouldStop)
{
    // Checked before waiting for the lock, so an unsupported rate is refused at once.
    if (getHopForSampleRate (rate) == 0)
        return { nullptr, juce::Result::fail ("Beat detection needs audio at 11025, 22050 or 44100 Hz, not " +
                                              juce::String (rate) + " Hz.") };
    // Waiting in short steps lets a stopped job leave while an earlier detection still runs.
    std::unique_lock<std::timed_mutex> lock (computationLock, std::defer_lock);

    while (!lock.try_lock_for (std::chrono::milliseconds (20)))
        if (shouldStop && shouldStop())
            return { std::make_shared<std::vector<double>>(), juce::Result::ok() };

    try
    {
        // Loaded under the lock, so two first callers cannot both build the session. Later calls
        // return at once.
        loadEmbeddedModel();
        BeatComputationResult computed;

        if (!computeActivations (samples.data(), (uint32_t) samples.size(), rate, computed, shouldStop))
            return { nullptr, juce::Result::ok() };

        return { computed.beats, juce::Result::ok(), computed.downbeatStrengths };
    }
    catch (const std::exception& e)
    {
        return { nullptr, juce::Result::fail ("Beat detection failed: " + juce::String (e.what())) };
    }
}

std::shared_ptr<Block2d<float>> BeatActivationModel::computeNetworkInput (const float* samples, uint32_t numSamples,
                                                                         double rate)
{
    const auto rateHop = getHopForSampleRate (rate);
    if (rateHop == 0)
        return nullptr;
    // The level is evened out before the spectrogram, so the silence test on its frames sees the
    // boosted level too. The three supported hops are powers of two already and pass through the
    // rounding below unchanged.
    const auto even = evenOutLevel (samples, numSamples, rate);
    return logFrequencySpectrogram (even.data(), (int) numSamples, rate, floorPowerOfTwo (rateHop), 12, 440.0, 30.0,
                                    networkBands, true);
}

// Raises quiet passages towards the level of the loud ones and then scales the whole back to its
// old peak. The output has as many samples as the input, and silent input is returned unchanged.
std::vector<float> BeatActivationModel::evenOutLevel (const float* samples, uint32_t numSamples, double rate)
{
    std::vector<float> out (samples, samples + numSamples);
    const auto block = (size_t) std::max (1L, std::lround (rate * levelBlockSeconds));
    // Rounded up so that a partial last block counts: 1000 samples in blocks of 400 make 3 blocks.
    const auto numBlocks = ((size_t) numSamples + block - 1) / block;
    if (numBlocks == 0)
        return out;

    // Mean power of each block, then averaged over the blocks of about levelWindowSeconds around it.
    std::vector<double> cumulative (numBlocks + 1, 0.0);
    float peak = 0.0f;
    for (size_t b = 0; b < numBlocks; ++b)
    {
        const auto begin = b * block, end = std::min ((size_t) numSamples, begin + block);
        double sum = 0.0;
        for (auto i = begin; i < end; ++i)
        {
            sum += (double) samples[i] * samples[i];
            peak = std::max (peak, std::abs (samples[i]));
        }
        // Running sums let the mean over a window be had from one subtraction. The last block is
        // divided by its own, possibly shorter, length.
        cumulative[b + 1] = cumulative[b] + sum / (double) (end - begin);
    }
    if (peak <= 0.0f)
        return out;

    const auto half = (size_t) std::lround (0.5 * levelWindowSeconds / levelBlockSeconds);
    std::vector<double> level (numBlocks);
    for (size_t b = 0; b < numBlocks; ++b)
    {
        // The window is cut off at both ends of the song. With half = 10, block 3 averages blocks
        // 0 to 13 and divides by 14.
        const auto first = b > half ? b - half : 0, last = std::min (numBlocks, b + half + 1);
        // Subtracting running sums can leave a tiny negative value through rounding, which the
        // square root would turn into NaN.
        level[b] = std::sqrt (std::max (0.0, (cumulative[last] - cumulative[first]) / (double) (last - first)));
    }

    // The level the song mostly plays at: the one a tenth of its sounding blocks reach or exceed.
    std::vector<double> sounding;
    for (const auto l : level)
        if (l > 0.0)
            sounding.push_back (l);
    if (sounding.empty())
        return out;
    // With 11 sounding blocks the rank is 10 x 0.9 = 9, so the two loudest reach the reference.
    // Silent blocks are left out, as long pauses would pull it down.
    const auto rank = (size_t) ((double) (sounding.size() - 1) * 0.9);
    std::nth_element (sounding.begin(), sounding.begin() + (std::ptrdiff_t) rank, sounding.end());
    const auto reference = sounding[rank];

    float newPeak = 0.0f;
    for (size_t b = 0; b < numBlocks; ++b)
    {
        // The gain is never below 1, so blocks louder than the reference keep their level. With a
        // reference of 0.2, a block at 0.1 is doubled if the maximum boost allows it. A silent
        // block keeps a gain of 1, which avoids a division by zero.
        const auto gain = level[b] > 0.0 ? std::clamp (reference / level[b], 1.0, maximumLevelBoost) : 1.0;
        const auto begin = b * block, end = std::min ((size_t) numSamples, begin + block);
        for (auto i = begin; i < end; ++i)
        {
            out[i] = (float) (samples[i] * gain);
            // The boost can lift samples above the old peak. If 0.8 grew to 1.0, everything is
            // scaled by 0.8 below.
            newPeak = std::max (newPeak, std::abs (out[i]));
        }
    }

    // Back to the peak the samples had, so a song of one level reads as it did.
    if (newPeak > 0.0f)
        for (auto& s : out)
            s *= peak / newPeak;
    return out;
}

int BeatActivationModel::getHopForSampleRate (double rate) noexcept
{
    // Each supported rate gets the hop that keeps the frame rate at 44100 / 512 per second.
    if (rate == 44100.0)
        return 512;
    if (rate == 22050.0)
        return 256;
    if (rate == 11025.0)
        return 128;
    // Zero marks an unsupported rate, and callers must test for it before using the hop. The
    // comparisons are exact, so 44099.9 is refused as well.
    return 0;
}

// Stores empty lists instead of null pointers, so callers can read "beats_act" and the beats
// without a null check.
void BeatActivationModel::storeEmptyResult (BeatComputationResult& result)
{
    result.outputs.clear();
    result.outputs["beats_act"] = std::make_shared<std::vector<float>>();
    result.beats = std::make_shared<std::vector<double>>();
}
