// The stem engine's runs: bound and named runs of the session, the processor DSP around spectral
// models, the device binding of CUDA sessions and the cancellation context.
#include "stems/OnnxRuntimeEngine.h"

#include "stems/GpuRuntimePack.h"
#include "stems/PerformanceCores.h"
#include "stems/QuillonCpuDsp.h"

#include <dlfcn.h>
#include <limits>

namespace detail::stemengine
{
// Outcome of a shape test. The element count is meaningful only when the result is a success;
// otherwise it stays 0.
struct ShapeCheck
{
    OnnxRuntimeResult result;
    size_t elementCount = 0;
};

// Multiplies the dimensions into an element count and stops at the first one that cannot be used.
// {1, 2, 1000} gives 1, 2 and then 2000. A dimension of -1, as models report for an open size, is
// refused, so callers must put in the real length first.
ShapeCheck validateShape (const std::vector<int64_t>& shape, const std::string& label)
{
    if (shape.empty())
        return { { false, "ONNX " + label + " tensor shape is empty" } };

    size_t count = 1;
    for (const auto d : shape)
    {
        if (d <= 0)
            return { { false, "ONNX " + label + " tensor shape contains an invalid dimension" } };
        // Dividing the limit avoids the overflow that multiplying first would cause. With a count
        // of 2^33 the limit is 2^31 - 1, so a second dimension of 2^33 is refused. The count is
        // never 0 here, since every dimension before was at least 1.
        if ((uint64_t) d > std::numeric_limits<uint64_t>::max() / count)
            return { { false, "ONNX " + label + " tensor shape is too large" } };
        count *= (size_t) d;
    }
    return { { true, "ONNX tensor shape is valid" }, count };
}

// Describes ordinary processor memory. Tensors laid over the engine's or a caller's vectors need
// it to tell the runtime where the data lies.
OrtMemoryInfoPtr makeCpuMemoryInfo()
{
    OrtMemoryInfo* raw = nullptr;
    throwOnOrtError (getOrtApi().CreateCpuMemoryInfo (OrtArenaAllocator, OrtMemTypeDefault, &raw));
    return OrtMemoryInfoPtr (raw);
}

// The tensor borrows the data and copies nothing: the memory must stay in place, neither freed nor
// reallocated, for as long as the tensor is used. The runtime wants the size in bytes, so 2000
// values are passed as 8000.
OrtValuePtr makeTensorOver (const OrtMemoryInfo& info, float* data, size_t count, const std::vector<int64_t>& shape)
{
    OrtValue* raw = nullptr;
    throwOnOrtError (getOrtApi().CreateTensorWithDataAsOrtValue (
        &info, data, count * sizeof (float), shape.data(), shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &raw));
    return OrtValuePtr (raw);
}

/** The device binding of a CUDA session, with the pack's CUDA runtime for the copies. */
class DeviceIoBinding final : public CudaIoBinding
{
public:
    // Sets up everything that stays the same between runs: the copy functions, one input and one
    // output tensor on the device, and the binding that ties them to the model's names. Their
    // addresses then stay fixed, which a captured CUDA graph depends on.
    DeviceIoBinding (OrtSession& session, const std::string& inputName, const std::vector<int64_t>& inputShape,
                     const std::string& outputName, const std::vector<int64_t>& outputShape)
    {
        const auto& api = getOrtApi();
        const auto library = gpuRuntimePackFolder().getChildFile (gpupack::cudaRuntimeLibrary());
        // A library that cannot be opened leaves both function pointers null, and so does a
        // missing symbol; the single test further down covers both cases.
        cudart = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (cudart != nullptr)
        {
            setDevice = reinterpret_cast<SetDevice> (dlsym (cudart, "cudaSetDevice"));
            copy = reinterpret_cast<Copy> (dlsym (cudart, "cudaMemcpy"));
        }

        OrtMemoryInfo* rawInfo = nullptr;
        // Device 0 again, the same as the provider's device_id in createStemSession().
        throwOnOrtError (api.CreateMemoryInfo ("Cuda", OrtArenaAllocator, 0, OrtMemTypeDefault, &rawInfo));
        const OrtMemoryInfoPtr info (rawInfo);
        // The allocator comes from the session and must exist before the tensors, which
        // makeDeviceTensor() takes from it.
        throwOnOrtError (api.CreateAllocator (&session, info.get(), &allocator));

        deviceInput = makeDeviceTensor (inputShape);
        deviceOutput = makeDeviceTensor (outputShape);
        throwOnOrtError (api.CreateIoBinding (&session, &binding));
        if (setDevice == nullptr || copy == nullptr)
            throw std::runtime_error ("CUDA 13 tensor transfer functions are unavailable");
        throwOnOrtError (api.BindInput (binding, inputName.c_str(), deviceInput.get()));
        throwOnOrtError (api.BindOutput (binding, outputName.c_str(), deviceOutput.get()));
    }

    // Goes from user to used: the binding refers to the tensors, the tensors' memory belongs to
    // the allocator, and the CUDA library is closed last. Left to the members' own destructors,
    // the tensors would be freed only after their allocator was gone.
    ~DeviceIoBinding() override
    {
        const auto& api = getOrtApi();
        if (binding != nullptr)
            api.ReleaseIoBinding (binding);
        deviceInput.reset();
        deviceOutput.reset();
        if (allocator != nullptr)
            api.ReleaseAllocator (allocator);
        if (cudart != nullptr)
            dlclose (cudart);
    }

    // Copies in, runs and copies out, in that order, on the calling thread. The byte counts come
    // from the host vectors, so these must have as many values as the shapes the device tensors
    // were made with; RunBound() sees to that.
    void run (OrtSession& session, const OrtRunOptions& options, const std::vector<float>& input,
              std::vector<float>& output) override
    {
        const auto& api = getOrtApi();
        // CUDA keeps the current device per thread, so it is selected before each run's copies.
        check (setDevice (0), "cudaSetDevice");
        check (copy (dataOf (*deviceInput), input.data(), input.size() * sizeof (float), hostToDevice),
               "CUDA input copy");
        throwOnOrtError (api.RunWithBinding (&session, &options, binding));
        // The output vector is filled, not resized; it has to come in at its full length.
        check (copy (output.data(), dataOf (*deviceOutput), output.size() * sizeof (float), deviceToHost),
               "CUDA output copy");
    }

private:
    using SetDevice = int (*) (int);
    using Copy = int (*) (void*, const void*, size_t, int);
    // The direction values that cudaMemcpy expects, written out because the function is looked up
    // at run time without CUDA's headers.
    static constexpr int hostToDevice = 1, deviceToHost = 2;

    // CUDA functions return 0 for success. Any other value becomes an exception naming the step,
    // which RunBound() turns into a failed result.
    static void check (int error, const char* step)
    {
        if (error != 0)
            throw std::runtime_error (std::string (step) + " failed (CUDA error " + std::to_string (error) + ")");
    }

    // For the tensors of this class the address lies on the device: it may be handed to the copy
    // function but not read by the processor.
    static void* dataOf (OrtValue& value)
    {
        void* data = nullptr;
        throwOnOrtError (getOrtApi().GetTensorMutableData (&value, &data));
        return data;
    }

    // The runtime allocates the memory itself here, unlike makeTensorOver(), and frees it together
    // with the tensor.
    OrtValuePtr makeDeviceTensor (const std::vector<int64_t>& shape)
    {
        OrtValue* raw = nullptr;
        throwOnOrtError (getOrtApi().CreateTensorAsOrtValue (allocator, shape.data(), shape.size(),
                                                             ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &raw));
        return OrtValuePtr (raw);
    }

    void* cudart = nullptr;
    SetDevice setDevice = nullptr;
    Copy copy = nullptr;
    OrtAllocator* allocator = nullptr;
    OrtValuePtr deviceInput, deviceOutput;
    OrtIoBinding* binding = nullptr;
};
} // namespace detail::stemengine

//==============================================================================
OnnxRuntimeRunContext::OnnxRuntimeRunContext()
    : runOptions (createOrtRunOptions())
{
}

// The flag is set before the lock is taken and before the runtime is called, so the DSP sees the
// cancellation even if the call has to wait or throws. The lock keeps Cancel() and Reset() from
// changing the run options at the same time.
void OnnxRuntimeRunContext::Cancel()
{
    cancelled = true;
    const std::scoped_lock guard (lock);
    throwOnOrtError (getOrtApi().RunOptionsSetTerminate (runOptions.get()));
}

// Needed before the context is used again after a cancellation: as long as the terminate flag is
// set, every run with these options is stopped.
void OnnxRuntimeRunContext::Reset()
{
    cancelled = false;
    const std::scoped_lock guard (lock);
    throwOnOrtError (getOrtApi().RunOptionsUnsetTerminate (runOptions.get()));
}

//==============================================================================
void OnnxRuntimeEngine::releaseCudaBinding()
{
    cudaBinding.reset();
}

// Without a binding any thread will do. The first CUDA run creates the binding and ties later runs
// to its thread until the binding is released.
bool OnnxRuntimeEngine::CanRunOnCurrentThread() const
{
    return cudaBinding == nullptr || cudaBinding->ownerThread == std::this_thread::get_id();
}

void OnnxRuntimeEngine::ReleaseRunBuffers()
{
    if (cpuDsp != nullptr)
        cpuDsp->ReleaseBuffers();
    // The tensors lie over the buffers and are dropped before them. Assigning empty vectors gives
    // the memory back, where clear() would keep it. A device binding is not touched here;
    // UnloadModel() and LoadModel() release that.
    boundInput.reset();
    boundOutput.reset();
    inputBuffer = {};
    boundInputShape = {};
    outputBuffer = {};
    boundOutputShape = {};
    memoryInfo.reset();
}

// Makes sure that the input or output tensor and the buffer under it fit the shape, and keeps both
// when nothing has changed. valueCount is the size of the caller's input and is ignored for the
// output, for which RunBound() passes 0.
OnnxRuntimeResult OnnxRuntimeEngine::prepareBoundTensor (bool isInput, const std::vector<int64_t>& shape,
                                                         size_t valueCount)
{
    const auto check = detail::stemengine::validateShape (shape, isInput ? "input" : "output");
    if (!check.result.success)
        return check.result;
    if (isInput && check.elementCount != valueCount)
        return { false, "ONNX input tensor shape does not match the input buffer size" };

    auto& tensor = isInput ? boundInput : boundOutput;
    auto& storedShape = isInput ? boundInputShape : boundOutputShape;
    auto& buffer = isInput ? inputBuffer : outputBuffer;

    // The shape is compared as well as the size, because the tensor carries its shape: {1, 2, 6}
    // and {1, 3, 4} both hold 12 values, yet need different tensors.
    if (tensor == nullptr || storedShape != shape || buffer.size() != check.elementCount)
    {
        // Dropped before the buffer changes, since assign() may move the memory the tensor points
        // to. If a later step throws, the empty tensor makes the next run start afresh.
        tensor.reset();
        storedShape = shape;
        buffer.assign (check.elementCount, 0.0f);
        if (memoryInfo == nullptr)
            memoryInfo = detail::stemengine::makeCpuMemoryInfo();
        tensor = detail::stemengine::makeTensorOver (*memoryInfo, buffer.data(), buffer.size(), shape);
        ++boundTensorsCreated;
    }
    return { true, isInput ? "ONNX input tensor is ready" : "ONNX output tensor is ready" };
}

// Copies the input into the engine's own buffer, runs the session on the persistent tensors and
// hands the output buffer to the callback. The data passed to the callback is overwritten by the
// next run, so whoever needs it longer must copy it. Exceptions, including those of the callback,
// come back as failed results.
OnnxRuntimeResult OnnxRuntimeEngine::RunBound (const std::vector<float>& input, const std::vector<int64_t>& inputShape,
                                               const std::vector<int64_t>& outputShape, const OutputCallback& callback,
                                               OnnxRuntimeRunContext* context)
{
    if (session == nullptr)
        return { false, "ONNX model is not loaded" };
    if (inputName.empty() || outputName.empty())
        return { false, "ONNX model does not expose primary input/output names" };
    if (input.empty())
        return { false, "ONNX input tensor is empty" };
    if (inputShape.empty())
        return { false, "ONNX input tensor shape is empty" };
    if (!callback)
        return { false, "ONNX output callback is empty" };

    try
    {
        const auto& api = getOrtApi();
        if (memoryInfo == nullptr)
            memoryInfo = detail::stemengine::makeCpuMemoryInfo();

        if (auto prepared = prepareBoundTensor (true, inputShape, input.size()); !prepared.success)
            return prepared;
        if (auto prepared = prepareBoundTensor (false, outputShape, 0); !prepared.success)
            return prepared;

        // The sizes match, as the preparation above compared the shape's element count with
        // input.size().
        std::copy (input.begin(), input.end(), inputBuffer.begin());

        // Used when no context is given; such a run cannot be cancelled from outside.
        const auto freshOptions = createOrtRunOptions();
        const OrtRunOptions& options = context != nullptr ? context->GetRunOptions() : *freshOptions;

        if (modelInfo.provider == "CUDAExecutionProvider")
        {
            // The device tensors are made once, so a run with other shapes would not fit them. A
            // model with an open dimension always fails here: its -1 cannot equal a shape that has
            // passed validateShape(). The names tested above ensure that element 0 exists on both
            // sides.
            if (inputShape != modelInfo.inputs[0].dims || outputShape != modelInfo.outputs[0].dims)
                return { false, "CUDA Graph requires fixed model input and output shapes" };
            // Tested before the binding is used, so a run from a different thread gets a message
            // and leaves the binding untouched.
            if (cudaBinding != nullptr && cudaBinding->ownerThread != std::this_thread::get_id())
                return { false, "CUDA Graph is bound to another worker thread" };
            if (cudaBinding == nullptr)
                cudaBinding = cudaBindingFactory
                                  ? cudaBindingFactory (*session, inputName, inputShape, outputName, outputShape)
                                  : std::make_unique<detail::stemengine::DeviceIoBinding> (
                                        *session, inputName, inputShape, outputName, outputShape);
            // Works on the host buffers directly; the bound processor tensors are not passed on in
            // this branch.
            cudaBinding->run (*session, options, inputBuffer, outputBuffer);
        }
        else
        {
            const char* inputNames[] = { inputName.c_str() };
            const char* outputNames[] = { outputName.c_str() };
            const OrtValue* inputs[] = { boundInput.get() };
            // The output tensor is handed in ready-made, so the runtime writes straight into
            // outputBuffer.
            OrtValue* outputs[] = { boundOutput.get() };
            throwOnOrtError (api.Run (session.get(), &options, inputNames, inputs, 1, outputNames, 1, outputs));
        }

        auto result =
            callback (outputBuffer.data(), outputBuffer.size(), boundOutputShape.data(), boundOutputShape.size());
        // A refusal by the callback is passed on with its own message, without the "ONNX inference
        // failed" prefix that exceptions get.
        if (!result.success)
            return result;
        return { true, "ONNX inference completed" };
    }
    catch (const std::exception& e)
    {
        return { false, std::string ("ONNX inference failed: ") + e.what() };
    }
}

OnnxRuntimeResult OnnxRuntimeEngine::RunNamed (const std::string& inName, const std::string& outName,
                                               const std::vector<float>& input, const std::vector<int64_t>& inputShape,
                                               const OutputCallback& callback, OnnxRuntimeRunContext* context)
{
    return RunNamed (inName.c_str(), outName.c_str(), input, inputShape, callback, context);
}

// Lays a tensor over the caller's input for this one call and lets the runtime allocate the
// output. Nothing is kept for the next run except the memory description, so shapes may change
// freely between calls.
OnnxRuntimeResult OnnxRuntimeEngine::RunNamed (const char* inName, const char* outName, const std::vector<float>& input,
                                               const std::vector<int64_t>& inputShape, const OutputCallback& callback,
                                               OnnxRuntimeRunContext* context)
{
    if (session == nullptr)
        return { false, "ONNX model is not loaded" };
    if (input.empty())
        return { false, "ONNX input tensor is empty" };
    if (inputShape.empty())
        return { false, "ONNX input tensor shape is empty" };
    if (!callback)
        return { false, "ONNX output callback is empty" };
    if (inName == nullptr || outName == nullptr || *inName == 0 || *outName == 0)
        return { false, "ONNX input/output names are empty" };

    try
    {
        const auto& api = getOrtApi();
        // The tensor is laid over the caller's values, so its size must be theirs.
        const auto check = detail::stemengine::validateShape (inputShape, "input");
        if (!check.result.success)
            return check.result;
        if (check.elementCount != input.size())
            return { false, "ONNX input tensor shape does not match the input buffer size" };

        if (memoryInfo == nullptr)
            memoryInfo = detail::stemengine::makeCpuMemoryInfo();
        // The cast is needed because the creating call takes a writable pointer; Run() gets the
        // tensor as a const input. The tensor is local, so the caller's vector has to last only
        // for this call.
        const auto inputTensor = detail::stemengine::makeTensorOver (*memoryInfo, const_cast<float*> (input.data()),
                                                                     input.size(), inputShape);

        const auto freshOptions = createOrtRunOptions();
        const OrtRunOptions& options = context != nullptr ? context->GetRunOptions() : *freshOptions;

        const OrtValue* inputs[] = { inputTensor.get() };
        // A null output asks the runtime to allocate one in whatever shape the model produces.
        OrtValue* rawOutput = nullptr;
        throwOnOrtError (api.Run (session.get(), &options, &inName, inputs, 1, &outName, 1, &rawOutput));
        // Takes ownership at once, so every return below releases the output.
        const OrtValuePtr output (rawOutput);

        int isTensor = 0;
        if (output != nullptr)
            throwOnOrtError (api.IsTensor (output.get(), &isTensor));
        if (output == nullptr || isTensor == 0)
            return { false, "ONNX output is not a single tensor" };

        OrtTensorTypeAndShapeInfo* rawShape = nullptr;
        throwOnOrtError (api.GetTensorTypeAndShape (output.get(), &rawShape));
        const std::unique_ptr<OrtTensorTypeAndShapeInfo, void (*) (OrtTensorTypeAndShapeInfo*)> shapeInfo (
            rawShape, [] (OrtTensorTypeAndShapeInfo* s) { getOrtApi().ReleaseTensorTypeAndShapeInfo (s); });

        ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        throwOnOrtError (api.GetTensorElementType (shapeInfo.get(), &type));
        // Has to be tested before the data is handed on, as the cast to float further down would
        // misread any other element type.
        if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
            return { false, "ONNX output tensor is not float32" };

        size_t count = 0, rank = 0;
        throwOnOrtError (api.GetTensorShapeElementCount (shapeInfo.get(), &count));
        void* data = nullptr;
        throwOnOrtError (api.GetTensorMutableData (output.get(), &data));
        throwOnOrtError (api.GetDimensionsCount (shapeInfo.get(), &rank));
        // Tested before the dimensions are fetched, because they go into a fixed array of eight.
        if (rank > 8)
            return { false, "ONNX output rank is larger than supported" };
        int64_t dims[8] {};
        if (rank > 0)
            throwOnOrtError (api.GetDimensions (shapeInfo.get(), dims, rank));

        // Data and dimensions live only until this function returns, so the callback must copy
        // what it wants to keep. A scalar arrives with rank 0 and a count of 1.
        auto result = callback (static_cast<const float*> (data), count, dims, rank);
        if (!result.success)
            return result;
        return { true, "ONNX inference completed" };
    }
    catch (const std::exception& e)
    {
        return { false, std::string ("ONNX inference failed: ") + e.what() };
    }
}

// Wraps the loaded model in one of two run functions. Without a DSP, values go straight through
// RunBound(); with one, the caller sees waveform shapes while the model itself works on the
// features the DSP computes from them. Without a usable model both functions stay empty, so
// callers must test run before calling it.
StemInference OnnxRuntimeEngine::CreateInference (OnnxRuntimeRunContext* context)
{
    StemInference inference;
    if (session == nullptr || modelInfo.inputs.empty() || modelInfo.outputs.empty())
        return inference;

    // A null context is allowed and means that the run is never cancelled.
    inference.isCancelled = [context] { return context != nullptr && context->IsCancelled(); };

    if (cpuDsp == nullptr)
    {
        inference.inputShape = modelInfo.inputs[0].dims;
        inference.outputShape = modelInfo.outputs[0].dims;
        inference.run = [this, context] (const std::vector<float>& input, const std::vector<int64_t>& inShape,
                                         const std::vector<int64_t>& outShape,
                                         const StemInference::OutputCallback& output)
        {
            // Translates between the two result types in both directions. Capturing output by
            // reference is fine, because RunBound() calls the callback before it returns.
            const auto result = RunBound (
                input, inShape, outShape,
                [&output] (const float* data, size_t count, const int64_t* shape, size_t rank) -> OnnxRuntimeResult
                {
                    const auto r = output ? output (data, count, shape, rank)
                                          : juce::Result::fail ("ONNX output callback is empty");
                    return { r.wasOk(), r.getErrorMessage().toStdString() };
                },
                context);
            return result.success ? juce::Result::ok() : juce::Result::fail (result.message);
        };
        return inference;
    }

    // These are the shapes of the waveforms, not the model's own dimensions, which are used only
    // inside the run function.
    inference.inputShape = cpuDsp->waveformInputShape();
    inference.outputShape = cpuDsp->waveformOutputShape();
    const auto isCancelled = inference.isCancelled;
    // Remembered by value to recognise a changed model. An inference made at generation 3 refuses
    // to run once UnloadModel() has raised it to 4, even if another model with a DSP has been
    // loaded since.
    const auto madeAt = generation;
    const auto mask = findPerformanceCores().affinityMask;

    inference.run = [this, context, isCancelled, madeAt,
                     mask] (const std::vector<float>& input, const std::vector<int64_t>& inShape,
                            const std::vector<int64_t>& outShape, const StemInference::OutputCallback& output)
    {
        // Tested on every run and before the DSP is touched, as the one this inference was made
        // for may no longer exist.
        if (session == nullptr || cpuDsp == nullptr || generation != madeAt)
            return juce::Result::fail ("Quillon DSP inference is stale; the model was unloaded or replaced");

        auto& dsp = *cpuDsp;
        if (inShape != dsp.waveformInputShape() || outShape != dsp.waveformOutputShape())
            return juce::Result::fail ("Quillon DSP waveform shape mismatch");

        // Lives until the function returns and so spans the analysis, the model run and the
        // synthesis.
        const ScopedCoreAffinity affinity (mask);
        try
        {
            // The analysis has to come first, since it prepares the features that the model gets
            // as input below. A false return is taken as a cancellation.
            if (!dsp.Analyze (input, isCancelled))
                return juce::Result::fail ("Quillon separation cancelled");

            // Runs inside RunBound() or RunNamed(), while the model's output is still valid: it
            // turns that output into waveforms and passes them to the caller. An exception thrown
            // here is caught by the run function and gets its prefix, while one from the analysis
            // reaches the handler below as it is.
            const auto handleMasks = [&] (const float* data, size_t count, const int64_t* shape,
                                          size_t rank) -> OnnxRuntimeResult
            {
                if (!dsp.Synthesize (data, count, shape, rank, isCancelled))
                    return { false, "Quillon separation cancelled" };
                if (!output)
                    return { false, "ONNX output callback is empty" };
                const auto& outputShape = dsp.waveformOutputShape();
                const auto r =
                    output (dsp.output().data(), dsp.output().size(), outputShape.data(), outputShape.size());
                return { r.wasOk(), r.getErrorMessage().toStdString() };
            };

            const auto& firstInput = modelInfo.inputs[0];
            const auto& firstOutput = modelInfo.outputs[0];
            // CUDA needs the bound run for its fixed device tensors. On the processor the named
            // run lays its tensor directly over the features and spares the copy into the engine's
            // input buffer. Both get the model's own dimensions, so an open dimension of -1 is
            // refused by the shape test.
            const auto result = modelInfo.provider == "CUDAExecutionProvider"
                                    ? RunBound (dsp.features(), firstInput.dims, firstOutput.dims, handleMasks, context)
                                    : RunNamed (firstInput.name, firstOutput.name, dsp.features(), firstInput.dims,
                                                handleMasks, context);
            // A cancellation during the model run itself arrives as the runtime's error text, not
            // as "Quillon separation cancelled"; isCancelled tells the two apart.
            return result.success ? juce::Result::ok() : juce::Result::fail (result.message);
        }
        catch (const std::exception& e)
        {
            return juce::Result::fail (e.what());
        }
    };
    return inference;
}
