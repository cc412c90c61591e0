/*
 * Turns two channel pointers into a map of named stems. setModelFile() fixes the path and stem
 * count beforehand; Process() then reuses or loads a session in the engine, takes an inference
 * from it and hands that, with a copy of the song, to a splitter built for the current quality.
 * One run context goes into the inferences and is also read by isCancelled(), so cancel() reaches
 * both the model run and the steps between runs. lastUseGpu carries over between calls and decides
 * whether the loaded model can be kept. Process() drops its inferences before it unloads a model,
 * and replaces the caller's map only after a successful split.
 */
#include "stems/Quillon_Backend.h"

#include "jobs/ProgressMonitorTask.h"
#include "stems/PerformanceCores.h"
#include "stems/StemSplitter.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace detail::quillon
{
constexpr int sampleRate = 44100;
constexpr int chunkLength = 352800;
constexpr const char* cpuProvider = "CPUExecutionProvider";
constexpr const char* cudaProvider = "CUDAExecutionProvider";

juce::File fileOf (const std::wstring& path)
{
    return juce::File (juce::String (path.c_str()));
}

void log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

/** Pins the calling worker to the performance cores for one Process() call. */
class WorkerPinning
{
public:
    // Repeated calls within one Process() keep the first pinning, so both the load path and the
    // run path may ask for it. The message thread is left alone, and an affinity mask of 0 means
    // there is nothing to pin to. The optional undoes the pinning when this object goes out of
    // scope.
    void pin()
    {
        if (pinned.has_value())
            return;
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            mm != nullptr && mm->isThisTheMessageThread())
            return;
        const auto mask = findPerformanceCores().affinityMask;
        if (mask != 0)
            pinned.emplace (mask);
    }

private:
    std::optional<ScopedCoreAffinity> pinned;
};
} // namespace detail::quillon

Quillon_Backend::Quillon_Backend()
    : gpuLayout (GpuRuntimePackLayout::forThisProcess())
{
}

Quillon_Backend::~Quillon_Backend()
{
    runContext.Cancel();
}

int Quillon_Backend::getStemCountForNames (const std::vector<std::string>& names)
{
    return stemnames::countForNames (names);
}

std::vector<std::string> Quillon_Backend::getStemNames (int count)
{
    return stemnames::forCount (count);
}

std::vector<std::string> Quillon_Backend::getDefaultStemNames()
{
    return getStemNames (6);
}

// The order must follow the model's output dimension, because the splitter gets these names as
// they stand. The size matters too: it is the stem dimension that Process() and stemCountMatches()
// expect, 3 for the 4-stem selection and 6 otherwise.
std::vector<std::string> Quillon_Backend::getModelStemNames() const
{
    if (stemCount == 4)
        return { "Bass", "Drums", "Vocals" };
    return { "Bass", "Drums", "the rest", "Vocals", "Guitar", "Piano" };
}

void Quillon_Backend::setModelFile (const std::wstring& path)
{
    const auto name = detail::quillon::fileOf (path).getFileNameWithoutExtension();
    // The digit in a file name is not the stem count: "assets4.dat" gives 4, but "assets3.dat"
    // gives 6.
    const int count = (name == "assets4" || name == "assets3fmx" || name == "assets3f32") ? 4 : 6;
    if (path == modelPath && count == stemCount)
        return;
    releaseModel();
    stemCount = count;
    modelPath = path;
}

void Quillon_Backend::setModelData (const void*, int)
{
    modelPath.clear();
    releaseModel();
}

void Quillon_Backend::releaseModel()
{
    engine.UnloadModel();
}

void Quillon_Backend::setQuality (int q)
{
    quality = std::clamp (q, 0, 1);
}

void Quillon_Backend::cancel()
{
    runContext.Cancel();
}

void Quillon_Backend::setGpuFallback (GpuFallbackActions actions, GpuRuntimePackLayout layout)
{
    gpuFallbackActions = std::move (actions);
    gpuLayout = std::move (layout);
}

juce::File Quillon_Backend::graphicsCardModelFor (const juce::File& processorModel, int count)
{
    return processorModel.getSiblingFile (count == 6 ? "assets6f16.dat" : "assets3f16.dat");
}

// Either source is enough: cancel() through the run context, or an abort of the task. A null task
// leaves only the first.
bool Quillon_Backend::isCancelled (const std::shared_ptr<ProgressMonitorTask>& task) const
{
    return runContext.IsCancelled() || (task != nullptr && task->shouldAbort());
}

bool Quillon_Backend::stemCountMatches (const StemInference& inference)
{
    // An inference that cannot run, or a stem dimension that is absent or below 1 (as for a
    // dynamic size), gives nothing to compare and passes. Only a definite other number is refused,
    // for example 6 where the 4-stem selection expects 3.
    if (!inference.run || inference.outputShape.size() < 2 || inference.outputShape[1] < 1)
        return true;
    const auto expected = (int64_t) getModelStemNames().size();
    if (inference.outputShape[1] == expected)
        return true;
    detail::quillon::log ("Quillon model stem count mismatch: selected " + juce::String (stemCount) +
                          "-stem model expects " + juce::String (expected) + " model output stems, but the model has " +
                          juce::String (inference.outputShape[1]));
    return false;
}

OnnxRuntimeResult Quillon_Backend::loadProcessorModel (const juce::File& file, bool knownFile)
{
    OnnxSessionSettings settings;
    settings.provider = 0;
    settings.cpuMemoryArena = true;
    // The thread numbers apply only to the two file names Process() recognises; another model
    // keeps the defaults of the settings. With spinning off, ONNX Runtime's idle worker threads
    // block instead of busy-waiting between pieces of work.
    if (knownFile)
    {
        settings.intraOpThreadCap = stemCount == 6 ? 8 : 16;
        settings.performanceCoreWorkers = stemCount == 6 ? 12 : 16;
        settings.configEntries = { { "session.intra_op.allow_spinning", "0" } };
    }
    // This also records a fallback: the next call that wants the graphics card sees a difference
    // from lastUseGpu, unloads this model and tries the card again.
    lastUseGpu = false;
    return engine.LoadModel (file, settings);
}

bool Quillon_Backend::synthesizeResidual (int count, const std::vector<float>& mix, int numSamples,
                                          StemBufferMap& stems)
{
    if (count != 4)
        return true;

    const auto values = (size_t) numSamples * 2;
    // The sign is tested first, since a negative count has already become a huge value in the cast
    // above. A mix longer than needed is accepted and its tail ignored.
    if (numSamples < 0 || mix.size() < values)
    {
        detail::quillon::log ("Quillon 4-stem residual synthesis failed: source audio has an unexpected size");
        return false;
    }

    // A stem that is absent, null or empty counts as missing, so the pointers used below refer to
    // real samples.
    const auto find = [&stems] (const char* name) -> const std::vector<float>*
    {
        const auto it = stems.find (name);
        return it == stems.end() || it->second == nullptr || it->second->empty() ? nullptr : it->second.get();
    };
    const auto* bass = find ("Bass");
    const auto* drums = find ("Drums");
    const auto* vocals = find ("Vocals");
    if (bass == nullptr || drums == nullptr || vocals == nullptr)
    {
        detail::quillon::log ("Quillon 4-stem residual synthesis failed: missing Bass, Drums, or Vocals output");
        return false;
    }
    if (bass->size() != values || drums->size() != values || vocals->size() != values)
    {
        detail::quillon::log ("Quillon 4-stem residual synthesis failed: stem output sizes do not match source audio");
        return false;
    }

    auto rest = std::make_shared<std::vector<float>> (values);
    // Both channels go through one loop because mix and stems share the same layout. With a mix
    // sample of 0.5 and stems of 0.1, 0.2 and 0.1, the rest gets 0.1.
    for (size_t i = 0; i < values; ++i)
    {
        const auto v = mix[i] - (*bass)[i] - (*drums)[i] - (*vocals)[i];
        (*rest)[i] = std::isfinite (v) ? v : 0.0f;
    }
    stems["the rest"] = std::move (rest);
    return true;
}

bool Quillon_Backend::Process (const float* const* channels, int numSamples, StemBufferMap& stems,
                               std::shared_ptr<ProgressMonitorTask> task, bool useGpu)
{
    using namespace detail::quillon;

    if (channels == nullptr || channels[0] == nullptr || channels[1] == nullptr || numSamples < 1)
        return false;
    if (modelPath.empty())
        return false;

    // The context is reused from call to call, so an earlier cancel() must be cleared before the
    // first check, or this call would end at once.
    runContext.Reset();
    if (isCancelled (task))
        return false;

    // Declared before the inference, so the thread's affinity comes back after it has gone.
    WorkerPinning pinning;

    const auto file = fileOf (modelPath);
    const auto fileName = file.getFileName();
    const bool knownFile =
        (stemCount == 6 && fileName == "assets3.dat") || (stemCount == 4 && fileName == "assets4.dat");
    // A file under another name runs on the processor even when the graphics card is asked for.
    const bool wantGpu = useGpu && knownFile;

    // A loaded model is kept only if it was loaded for the same choice of device and the engine
    // can run on this thread. Otherwise it is unloaded here, which leads into the load below.
    if (wantGpu != lastUseGpu || !engine.CanRunOnCurrentThread())
    {
        lastUseGpu = wantGpu;
        engine.UnloadModel();
    }

    const auto modelStemCount = (int64_t) getModelStemNames().size();
    const std::vector<int64_t> chunkShape { 1, 2, chunkLength };
    const std::vector<int64_t> stemShape { 1, modelStemCount, 2, chunkLength };

    const auto loadProcessorModelOrLog = [&] (const char* failurePrefix)
    {
        if (knownFile)
            pinning.pin();
        const auto loaded = loadProcessorModel (file, knownFile);
        if (!loaded.success)
            log (failurePrefix + juce::String (loaded.message));
        return loaded.success;
    };

    if (!engine.IsModelLoaded())
    {
        if (wantGpu)
        {
            const auto gpuFile = graphicsCardModelFor (file, stemCount);
            OnnxSessionSettings settings;
            settings.provider = 1;
            settings.cpuMemoryArena = true;
            auto outcome = engine.LoadModel (gpuFile, settings);

            if (outcome.success)
            {
                const auto probe = engine.CreateInference (&runContext);
                // The card's model must have exactly these shapes, for example [1, 2, 352800] in
                // and [1, 3, 2, 352800] out for the 4-stem selection. A mismatch is treated like a
                // failed load and leads to the processor model.
                if (probe.inputShape != chunkShape || probe.outputShape != stemShape || !stemCountMatches (probe))
                {
                    outcome = { false, "Unexpected CUDA model interface" };
                }
                else
                {
                    const std::vector<float> silence ((size_t) 2 * chunkLength, 0.0f);
                    const StemInference::OutputCallback ignore = [] (const float*, size_t, const int64_t*, size_t)
                    { return juce::Result::ok(); };
                    // Two runs on silence show that the card can really execute the model before
                    // the song depends on it. The first failure ends the loop and becomes the
                    // outcome.
                    for (int run = 0; run < 2 && !isCancelled (task); ++run)
                    {
                        const auto r = probe.run (silence, chunkShape, stemShape, ignore);
                        outcome = { r.wasOk(), r.getErrorMessage().toStdString() };
                        if (r.failed())
                            break;
                    }
                }
            }

            // This has to come before the outcome is judged: a cancelled warm-up may also report a
            // failure, and that must not count against the graphics card.
            if (isCancelled (task))
            {
                engine.UnloadModel();
                return false;
            }
            if (!outcome.success)
            {
                log ("Quillon CUDA unavailable; using the CPU model. " + juce::String (outcome.message));
                disableGpuForMissingSupportFiles (gpuFile, gpuLayout, gpuFallbackActions);
                engine.UnloadModel();
            }
        }

        if (!engine.IsModelLoaded())
            if (!loadProcessorModelOrLog ("Quillon model load failed: "))
                return false;

        log ("Quillon inference provider: " + juce::String (engine.GetModelInfo().provider));
    }

    // A model kept from an earlier call skipped the load and its pinning, so the pinning is
    // requested here as well.
    auto inference = engine.CreateInference (&runContext);
    if (engine.GetModelInfo().provider == cpuProvider && knownFile)
        pinning.pin();

    if (!stemCountMatches (inference))
    {
        inference = {};
        releaseModel();
        return false;
    }
    if (isCancelled (task))
        return false;

    // Progress starts after loading and warm-up, so their time does not distort the estimate for
    // the split.
    if (task != nullptr)
    {
        if (task->shouldAbort())
            return false;
        task->setState (ProgressMonitorTask::showRemainingTime);
        task->setProgress (0.0);
        task->restartTimeEstimate();
    }

    // The channels lie one after the other, not interleaved: with 3 samples, the left channel
    // takes indices 0 to 2 and the right 3 to 5.
    std::vector<float> mix ((size_t) numSamples * 2);
    std::copy (channels[0], channels[0] + numSamples, mix.begin());
    std::copy (channels[1], channels[1] + numSamples, mix.begin() + numSamples);

    const auto makeSplitter = [this] (const StemInference& forInference)
    {
        StemSplitter::Configuration config;
        config.sampleRate = sampleRate;
        config.channels = 2;
        config.chunkSize = chunkLength;
        config.normalize = false;
        config.stemNames = getModelStemNames();
        const auto& shape = forInference.inputShape;
        // A missing or dynamic length falls back to the chunk length. For 352800 samples, quality
        // 1 gives 352800 * 0.5 / 44100 = 4 seconds of overlap, and quality 0 gives 0.1.
        const double length = shape.size() >= 3 && shape[2] >= 1 && shape[2] <= std::numeric_limits<int32_t>::max()
                                  ? (double) shape[2]
                                  : (double) chunkLength;
        config.overlapSeconds = quality != 0 ? length * 0.5 / sampleRate : 0.1;
        return StemSplitter (config);
    };

    const StemSplitter::ProgressFunction progress = [task] (const juce::String&, int percent)
    {
        if (task != nullptr)
            task->setProgress (std::clamp (percent * 0.01, 0.0, 1.0));
    };
    const StemSplitter::CancelQuery cancelQuery = [this, task] { return isCancelled (task); };

    auto result = makeSplitter (inference).separate (inference, mix, 2, numSamples, sampleRate, progress, cancelQuery);

    // Only a real failure on the graphics card is retried. A cancelled split ends here, and a
    // failure on the processor would gain nothing from the same model again.
    if (!result.success && !result.cancelled && !isCancelled (task) && engine.GetModelInfo().provider == cudaProvider)
    {
        log ("Quillon CUDA processing failed; retrying with the CPU model. " + juce::String (result.message));
        // The model file is read from the engine's information, so this must happen before the
        // unload below.
        disableGpuForMissingSupportFiles (engine.GetModelInfo().modelFile, gpuLayout, gpuFallbackActions);

        result = {};
        inference = {};
        engine.UnloadModel();
        if (!loadProcessorModelOrLog ("Quillon CPU fallback model load failed: "))
            return false;
        if (isCancelled (task))
            return false;

        inference = engine.CreateInference (&runContext);
        if (!stemCountMatches (inference))
        {
            inference = {};
            engine.UnloadModel();
            return false;
        }

        log ("Quillon inference provider: " + juce::String (engine.GetModelInfo().provider));
        if (task != nullptr)
        {
            task->setProgress (0.0);
            task->restartTimeEstimate();
        }
        // The whole song is split again from the untouched mix; no stems of the failed attempt are
        // kept.
        result = makeSplitter (inference).separate (inference, mix, 2, numSamples, sampleRate, progress, cancelQuery);
    }

    // Run buffers are released after success and failure alike, while the model stays loaded for a
    // following call.
    inference = {};
    engine.ReleaseRunBuffers();

    if (result.success)
    {
        if (!synthesizeResidual (stemCount, mix, numSamples, result.stems))
            return false;
        // The caller's map is untouched on every path that fails before this point.
        stems = std::move (result.stems);
        return !stems.empty();
    }

    if (!result.cancelled && !result.message.empty())
        log ("Quillon stem separation failed: " + juce::String (result.message));
    return false;
}
