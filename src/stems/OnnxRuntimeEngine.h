#pragma once

#include "stems/OnnxRuntimeApi.h"
#include "stems/StemSessionSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QuillonCpuDsp;

/** Outcome of the stem engine's start-up, model loads and runs: a complete sentence for the user
    or the log.
*/
struct OnnxRuntimeResult
{
    bool success = false;
    std::string message;
};

/** What is known of the loaded stem model. */
struct OnnxModelInfo
{
    juce::File modelFile;
    int64_t inputCount = 0, outputCount = 0;
    std::string provider; // "CPUExecutionProvider" or "CUDAExecutionProvider"
    std::vector<OnnxTensorInfo> inputs, outputs;
};

/** The cancellation of one backend's runs. Cancel() may come from any thread while a run is going
    on: it sets the flag the DSP polls and ONNX Runtime's terminate flag, which stays set until
    Reset().
*/
class OnnxRuntimeRunContext
{
public:
    OnnxRuntimeRunContext();

    void Cancel();
    void Reset();
    bool IsCancelled() const noexcept { return cancelled.load(); }
    OrtRunOptions& GetRunOptions() const noexcept { return *runOptions; }

private:
    std::atomic<bool> cancelled { false };
    std::mutex lock;
    OrtRunOptionsPtr runOptions;
};

/** What the separation code gets of one loaded stem model: the shapes it takes and gives, its run
    function and the cancellation query. Empty (no run function) when no model is usable. It holds
    the engine and the run context and must not outlive them.
*/
struct StemInference
{
    using OutputCallback =
        std::function<juce::Result (const float* data, size_t count, const int64_t* shape, size_t rank)>;

    std::vector<int64_t> inputShape, outputShape;
    std::function<juce::Result (const std::vector<float>& input, const std::vector<int64_t>& inputShape,
                                const std::vector<int64_t>& outputShape, const OutputCallback& output)>
        run;
    std::function<bool()> isCancelled;
};

/** The device side of runs on the graphics card: tensors bound once on the thread that made them,
    through which every run copies its input in and its output out.
*/
class CudaIoBinding
{
public:
    virtual ~CudaIoBinding() = default;

    /** Copies input to the device, runs the session through the binding and copies the output back. */
    virtual void run (OrtSession& session, const OrtRunOptions& options, const std::vector<float>& input,
                      std::vector<float>& output) = 0;

    std::thread::id ownerThread = std::this_thread::get_id();
};

/** The stem engine's wrapper around ONNX Runtime. It keeps an environment of its own, separate
    from the shared one of the other model runners, from the first successful Initialize() until it
    is destroyed. It holds one stem model at a time, with the processor DSP for models whose
    metadata asks for it, and runs it on bound tensors that are reused from chunk to chunk.

    Not locked: its owner calls it from one thread at a time; only Cancel() of a run context comes
    from other threads.
*/
class OnnxRuntimeEngine
{
public:
    using OutputCallback =
        std::function<OnnxRuntimeResult (const float* data, size_t count, const int64_t* shape, size_t rank)>;

    /** Makes the device binding of a CUDA session (input name and shape, output name and shape). */
    using CudaBindingFactory = std::function<std::unique_ptr<CudaIoBinding> (
        OrtSession&, const std::string&, const std::vector<int64_t>&, const std::string&, const std::vector<int64_t>&)>;

    /** Builds a session for a model file, returning it with its provider's name. */
    using SessionBuilder = std::function<std::pair<OrtSessionPtr, std::string> (
        const OrtEnv&, const juce::File&, const OnnxSessionSettings&, GraphOptimizationLevel)>;

    OnnxRuntimeEngine();
    ~OnnxRuntimeEngine();
    OnnxRuntimeEngine (const OnnxRuntimeEngine&) = delete;
    OnnxRuntimeEngine& operator= (const OnnxRuntimeEngine&) = delete;

    /** Creates the environment (log level warning, identifier "Quillon") unless there is one.
        Never throws: a failure comes back as "ONNX Runtime failed: " and the reason.
    */
    OnnxRuntimeResult Initialize();

    bool IsInitialized() const noexcept { return env != nullptr; }

    /** The runtime's version text, empty before the first successful Initialize(). */
    std::string GetVersion() const { return version; }

    /** The text of the last start-up or of the last load that got past the file check. */
    std::string GetStatus() const { return status; }

    /** Loads a model file into a new session, replacing the loaded one. A model whose metadata
        carries "verdanta.cpu_dsp.config" gets the processor DSP; a spectral model without it is
        refused. A failure after the file check leaves no model loaded.
    */
    OnnxRuntimeResult LoadModel (const juce::File& modelFile, const OnnxSessionSettings& settings);

    /** Forgets the model and everything made from it; inference handles of the DSP go stale. */
    void UnloadModel();

    bool IsModelLoaded() const noexcept { return session != nullptr; }
    const OnnxModelInfo& GetModelInfo() const noexcept { return modelInfo; }

    /** Counts every load that reached the session builder and every unload. */
    int64_t GetGeneration() const noexcept { return generation; }

    /** The processor DSP of the loaded model, or nullptr. */
    QuillonCpuDsp* GetCpuDsp() const noexcept { return cpuDsp.get(); }

    /** The run function and shapes for the loaded model (empty without one). */
    StemInference CreateInference (OnnxRuntimeRunContext* context);

    /** Runs the first input to the first output on persistent tensors of the given shapes. */
    OnnxRuntimeResult RunBound (const std::vector<float>& input, const std::vector<int64_t>& inputShape,
                                const std::vector<int64_t>& outputShape, const OutputCallback& callback,
                                OnnxRuntimeRunContext* context);

    /** Runs one named input to one named output, the output allocated by ONNX Runtime. */
    OnnxRuntimeResult RunNamed (const std::string& inputName, const std::string& outputName,
                                const std::vector<float>& input, const std::vector<int64_t>& inputShape,
                                const OutputCallback& callback, OnnxRuntimeRunContext* context);
    OnnxRuntimeResult RunNamed (const char* inputName, const char* outputName, const std::vector<float>& input,
                                const std::vector<int64_t>& inputShape, const OutputCallback& callback,
                                OnnxRuntimeRunContext* context);

    /** Gives the run buffers' memory back; the next run makes them again. */
    void ReleaseRunBuffers();

    /** False when runs are bound to the graphics card from another thread. */
    bool CanRunOnCurrentThread() const;

    /** Counts the bound tensors made so far (a run with unchanged shapes makes none). */
    int GetBoundTensorsCreated() const noexcept { return boundTensorsCreated; }

    /** Replaces the session builder and the device binding's maker (for machines without a GPU). */
    void setSessionBuilder (SessionBuilder builder);
    void setCudaBindingFactory (CudaBindingFactory factory);

private:
    OnnxRuntimeResult prepareBoundTensor (bool isInput, const std::vector<int64_t>& shape, size_t valueCount);
    void releaseCudaBinding();

    OrtEnvPtr env;
    std::string version;
    std::string status { "ONNX Runtime not initialized" };

    SessionBuilder sessionBuilder;
    CudaBindingFactory cudaBindingFactory;

    OrtSessionPtr session;
    int64_t generation = 0;
    std::unique_ptr<QuillonCpuDsp> cpuDsp;
    OnnxModelInfo modelInfo;
    std::string inputName, outputName;

    OrtMemoryInfoPtr memoryInfo;
    std::unique_ptr<CudaIoBinding> cudaBinding;
    std::vector<int64_t> boundInputShape, boundOutputShape;
    std::vector<float> inputBuffer, outputBuffer;
    OrtValuePtr boundInput, boundOutput;
    int boundTensorsCreated = 0;
};

/** The session builder of the stem engine: the processor provider with the thread policy, or the
    CUDA provider with the GPU runtime pack loaded first.
*/
std::pair<OrtSessionPtr, std::string> createStemSession (const OrtEnv& env, const juce::File& modelFile,
                                                         const OnnxSessionSettings& settings,
                                                         GraphOptimizationLevel level);

/** The description of one model input or output from its type information. */
OnnxTensorInfo describeOrtTensor (const char* name, const OrtTypeInfo& typeInfo);
