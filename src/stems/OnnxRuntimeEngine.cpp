/*
 * Builds, describes and swaps the sessions of the stem engine. LoadModel() makes sure of the
 * environment, has the session builder make a session, reads its inputs, outputs and metadata, and
 * only then replaces the loaded model. The metadata decides whether a processor DSP is set up
 * beside the session. Every failure after the file check ends in UnloadModel(), so session, DSP
 * and model description are either all from one model or all empty. Objects that refer to a
 * session are dropped before it.
 */
#include "stems/OnnxRuntimeEngine.h"

#include "stems/GpuRuntimePack.h"
#include "stems/QuillonCpuDsp.h"
#include "stems/SharedOrtEnvironment.h"

#include <cpu_provider_factory.h>

namespace detail::stemengine
{
// These are ONNX Runtime's own provider names. The builder returns one of them as text, and
// LoadModel() and the run functions compare against that text, so the spelling must stay the same
// everywhere.
constexpr const char* cpuProvider = "CPUExecutionProvider";
constexpr const char* cudaProvider = "CUDAExecutionProvider";
constexpr const char* dspMetadataKey = "verdanta.cpu_dsp.config";

/** The model's custom metadata value under the key, or nothing. */
std::optional<std::string> lookupMetadata (const OrtSession& session, const char* key)
{
    const auto& api = getOrtApi();
    OrtModelMetadata* raw = nullptr;
    throwOnOrtError (api.SessionGetModelMetadata (&session, &raw));
    // Owned from here on, so the metadata object is released even when the lookup below throws.
    const OrtModelMetadataPtr metadata (raw);

    OrtAllocator* allocator = nullptr;
    throwOnOrtError (api.GetAllocatorWithDefaultOptions (&allocator));
    char* value = nullptr;
    throwOnOrtError (api.ModelMetadataLookupCustomMetadataMap (metadata.get(), allocator, key, &value));
    // The runtime leaves the pointer null for a key the model does not have. A key with an empty
    // value is still found and comes back as an empty string, not as nothing.
    if (value == nullptr)
        return std::nullopt;
    return takeOrtAllocatedString (value);
}

// Describes all inputs or all outputs in the model's own order. LoadModel() relies on that order,
// since element 0 becomes the primary input or output.
std::vector<OnnxTensorInfo> describeNodes (const OrtSession& session, bool inputs)
{
    const auto& api = getOrtApi();
    size_t count = 0;
    throwOnOrtError (inputs ? api.SessionGetInputCount (&session, &count)
                            : api.SessionGetOutputCount (&session, &count));

    // The default allocator is required here, because takeOrtAllocatedString() gives the names
    // back to that same one.
    OrtAllocator* allocator = nullptr;
    throwOnOrtError (api.GetAllocatorWithDefaultOptions (&allocator));

    std::vector<OnnxTensorInfo> nodes;
    for (size_t i = 0; i < count; ++i)
    {
        char* rawName = nullptr;
        throwOnOrtError (inputs ? api.SessionGetInputName (&session, i, allocator, &rawName)
                                : api.SessionGetOutputName (&session, i, allocator, &rawName));
        // Copied and freed at once, so a failure in the type query below cannot leave the
        // runtime's string behind.
        const auto name = takeOrtAllocatedString (rawName);

        OrtTypeInfo* rawType = nullptr;
        throwOnOrtError (inputs ? api.SessionGetInputTypeInfo (&session, i, &rawType)
                                : api.SessionGetOutputTypeInfo (&session, i, &rawType));
        const OrtTypeInfoPtr typeInfo (rawType);
        nodes.push_back (describeOrtTensor (name.c_str(), *typeInfo));
    }
    return nodes;
}
} // namespace detail::stemengine

// Fills name, type name, dimensions and shape text step by step from the type information. A null
// or empty name becomes "<unnamed>", so a described node never has an empty name.
OnnxTensorInfo describeOrtTensor (const char* name, const OrtTypeInfo& typeInfo)
{
    const auto& api = getOrtApi();
    OnnxTensorInfo info;
    info.name = name != nullptr && *name != 0 ? name : "<unnamed>";

    ONNXType valueType = ONNX_TYPE_UNKNOWN;
    throwOnOrtError (api.GetOnnxTypeFromTypeInfo (&typeInfo, &valueType));
    // Sequences, maps and the like have no single shape. Their dims stay empty and only the two
    // texts say what they are.
    if (valueType != ONNX_TYPE_TENSOR)
    {
        info.typeName = onnxValueTypeName ((int) valueType);
        info.shapeText = "<not a tensor>";
        return info;
    }

    // This is a view into typeInfo, not an object of its own: it must not be released and is valid
    // only as long as typeInfo.
    const OrtTensorTypeAndShapeInfo* tensor = nullptr;
    throwOnOrtError (api.CastTypeInfoToTensorInfo (&typeInfo, &tensor));
    ONNXTensorElementDataType elementType = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    throwOnOrtError (api.GetTensorElementType (tensor, &elementType));
    size_t rank = 0;
    throwOnOrtError (api.GetDimensionsCount (tensor, &rank));
    // A scalar has rank 0 and keeps empty dims. A dimension without a fixed size is reported as
    // -1, so a model taking any length may give {1, 2, -1}.
    info.dims.resize (rank);
    if (rank > 0)
        throwOnOrtError (api.GetDimensions (tensor, info.dims.data(), rank));

    info.typeName = onnxElementTypeName ((int) elementType);
    info.shapeText = onnxShapeText (info.dims);
    return info;
}

// Collects all options first and creates the session last, since options set afterwards would not
// reach it. Any failing step throws; LoadModel() turns that into a failed result.
std::pair<OrtSessionPtr, std::string> createStemSession (const OrtEnv& env, const juce::File& modelFile,
                                                         const OnnxSessionSettings& settings,
                                                         GraphOptimizationLevel level)
{
    using namespace detail::stemengine;
    const auto& api = getOrtApi();
    auto options = createOrtSessionOptions();
    std::string provider;

    // Only the value 1 selects CUDA; every other value ends up on the processor.
    if (settings.provider != 1)
    {
        throwOnOrtError (OrtSessionOptionsAppendExecutionProvider_CPU (options.get(), settings.cpuMemoryArena ? 1 : 0));
        provider = cpuProvider;
    }
    else
    {
        // Has to come before the CUDA calls, which need the pack's libraries to be in the process
        // already.
        ensureGpuRuntimePackLoaded();

        OrtCUDAProviderOptionsV2* rawCuda = nullptr;
        throwOnOrtError (api.CreateCUDAProviderOptions (&rawCuda));
        const std::unique_ptr<OrtCUDAProviderOptionsV2, void (*) (OrtCUDAProviderOptionsV2*)> cudaOptions (
            rawCuda, [] (OrtCUDAProviderOptionsV2* o) { getOrtApi().ReleaseCUDAProviderOptions (o); });

        // Keys and values are paired by position and the count passed below must match both
        // arrays. Device 0 is also the one the device binding allocates on and selects before its
        // copies.
        const char* keys[] = { "device_id", "enable_cuda_graph", "use_tf32" };
        const char* values[] = { "0", "1", "0" };
        throwOnOrtError (api.UpdateCUDAProviderOptions (cudaOptions.get(), keys, values, 3));
        throwOnOrtError (api.SessionOptionsAppendExecutionProvider_CUDA_V2 (options.get(), cudaOptions.get()));
        // Without this entry, nodes the CUDA provider cannot take would quietly run on the
        // processor; with it, creating the session fails instead.
        throwOnOrtError (api.AddSessionConfigEntry (options.get(), "session.disable_cpu_ep_fallback", "1"));
        throwOnOrtError (api.SetIntraOpNumThreads (options.get(), 1));
        throwOnOrtError (api.SetInterOpNumThreads (options.get(), 1));
        provider = cudaProvider;
    }

    if (provider == cpuProvider)
    {
        // The cores are looked up only when workers are asked for; otherwise the plan is made with
        // an empty set.
        const auto cores = settings.performanceCoreWorkers > 0 ? findPerformanceCores() : PerformanceCoreSet {};
        const auto plan = planCpuThreads (std::thread::hardware_concurrency(), settings.intraOpThreadCap,
                                          settings.performanceCoreWorkers, cores);
        // Without affinities the entry is left out altogether and the placing of threads stays
        // with the runtime.
        if (!plan.affinities.empty())
            throwOnOrtError (api.AddSessionConfigEntry (options.get(), "session.intra_op_thread_affinities",
                                                        plan.affinities.c_str()));
        juce::Logger::writeToLog (plan.logLine);

        // Nodes run one after another, so parallel work comes from the threads inside a node,
        // whose number is set below only if the plan asks for it.
        throwOnOrtError (api.SetSessionExecutionMode (options.get(), ORT_SEQUENTIAL));
        throwOnOrtError (api.SetInterOpNumThreads (options.get(), 1));
        if (plan.setIntraOpThreads)
            throwOnOrtError (api.SetIntraOpNumThreads (options.get(), plan.intraOpThreads));
    }

    // Added after the built-in entries, because a later value replaces an earlier one under the
    // same key. An entry for "session.disable_cpu_ep_fallback", for example, overrides the "1" set
    // above.
    for (const auto& [key, value] : settings.configEntries)
        throwOnOrtError (api.AddSessionConfigEntry (options.get(), key.c_str(), value.c_str()));

    throwOnOrtError (api.SetSessionGraphOptimizationLevel (options.get(), level));
    auto session = createOrtSession (env, modelFile.getFullPathName().toStdString(), *options);
    return { std::move (session), provider };
}

// The binding factory starts out empty, which makes RunBound() create the built-in device binding.
OnnxRuntimeEngine::OnnxRuntimeEngine()
    : sessionBuilder (createStemSession)
{
}

OnnxRuntimeEngine::~OnnxRuntimeEngine()
{
    // The bound tensors and the device binding refer to the session, the session to the environment.
    releaseCudaBinding();
    boundInput.reset();
    boundOutput.reset();
    memoryInfo.reset();
    cpuDsp.reset();
    session.reset();
    env.reset();
}

OnnxRuntimeResult OnnxRuntimeEngine::Initialize()
{
    // A repeated call succeeds without doing anything. The text is the current status, which may
    // by then be that of a model load.
    if (env != nullptr)
        return { true, status };

    try
    {
        env = createOrtEnv (ORT_LOGGING_LEVEL_WARNING, "Quillon");
        version = getOrtVersionString();
        status = "ONNX Runtime initialized, version " + version;
        return { true, status };
    }
    catch (const std::exception& e)
    {
        // Reading the version can fail after the environment was made; dropping it keeps
        // IsInitialized() in step with the result.
        env.reset();
        status = std::string ("ONNX Runtime failed: ") + e.what();
        return { false, status };
    }
}

// Takes effect at the next load. An empty function makes that load fail, since the call to it
// throws inside LoadModel()'s try block.
void OnnxRuntimeEngine::setSessionBuilder (SessionBuilder builder)
{
    sessionBuilder = std::move (builder);
}

void OnnxRuntimeEngine::setCudaBindingFactory (CudaBindingFactory factory)
{
    cudaBindingFactory = std::move (factory);
}

OnnxRuntimeResult OnnxRuntimeEngine::LoadModel (const juce::File& modelFile, const OnnxSessionSettings& settings)
{
    using namespace detail::stemengine;

    if (env == nullptr && !Initialize().success)
        return { false, status };

    // Returns before anything is touched: a model loaded earlier stays usable and the status text
    // keeps its old value.
    if (!modelFile.existsAsFile())
        return { false, "ONNX model file does not exist: " + modelFile.getFullPathName().toStdString() };

    try
    {
        // The old session is still loaded while the new one is built and described, so both take
        // up memory for that time.
        auto [newSession, provider] = sessionBuilder (*env, modelFile, settings, ORT_ENABLE_ALL);

        OnnxModelInfo info;
        info.modelFile = modelFile;
        info.provider = provider;
        info.inputs = describeNodes (*newSession, true);
        info.outputs = describeNodes (*newSession, false);
        info.inputCount = (int64_t) info.inputs.size();
        info.outputCount = (int64_t) info.outputs.size();

        // The binding refers to the old session and must go before that is replaced. The new
        // generation makes DSP inferences created earlier refuse to run.
        releaseCudaBinding();
        ++generation;
        cpuDsp.reset();

        const bool knownProvider = provider == cpuProvider || provider == cudaProvider;
        if (const auto config = lookupMetadata (*newSession, dspMetadataKey))
        {
            // The DSP feeds exactly one input and reads exactly one output, so a model with any
            // other layout is refused.
            if (!knownProvider || info.inputs.size() != 1 || info.outputs.size() != 1)
                throw std::runtime_error ("Quillon external DSP requires a complete CPU or CUDA model bundle");
            cpuDsp = std::make_unique<QuillonCpuDsp> (*config, info.inputs[0].name, info.inputs[0].dims,
                                                      info.outputs[0].name, info.outputs[0].dims);
        }
        else if (knownProvider && info.inputs.size() == 1 && info.inputs[0].dims.size() == 3 &&
                 info.inputs[0].dims[1] != 2)
        {
            // A three-dimensional input whose second dimension is 2 passes as a plain waveform:
            // {1, 2, 1000} loads without metadata, while {1, 4, 1000} is refused. Inputs of
            // another rank are not tested here.
            throw std::runtime_error ("Quillon neural-only model is missing its embedded DSP metadata");
        }

        // Nothing was stored in the session or the model description up to here, so a throw above
        // never mixes two models.
        session = std::move (newSession);
        modelInfo = std::move (info);
        inputName = modelInfo.inputs.empty() ? std::string() : modelInfo.inputs[0].name;
        outputName = modelInfo.outputs.empty() ? std::string() : modelInfo.outputs[0].name;

        status = "Loaded ONNX model: " + modelFile.getFileName().toStdString() + "\nExecution provider: " + provider;
        return { true, status };
    }
    catch (const std::exception& e)
    {
        // Drops the previous model too, not just the new one. The status is written afterwards
        // from the exception's text.
        UnloadModel();
        status = std::string ("ONNX model load failed: ") + e.what();
        return { false, status };
    }
}

void OnnxRuntimeEngine::UnloadModel()
{
    releaseCudaBinding();
    ++generation;
    // The DSP goes first, so ReleaseRunBuffers() finds none and only clears the engine's own
    // tensors. Environment, version and status text are left as they are, ready for the next load.
    cpuDsp.reset();
    ReleaseRunBuffers();
    session.reset();

    modelInfo = {};
    inputName.clear();
    outputName.clear();
}
