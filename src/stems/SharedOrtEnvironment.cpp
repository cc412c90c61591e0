/*
 * Holds one ONNX Runtime environment in a mutex-guarded slot and wraps the runtime's C interface
 * for model runners. Status results pass through throwOnOrtError, so a failed call surfaces as an
 * exception; appending CUDA is the one place that catches it and reports a flag instead. A runner
 * takes the environment first and keeps it, then prepares its options with the preset and, if
 * wanted, the CUDA probe, before it creates a session. The node listing needs a finished session
 * and only reads from it.
 */
#include "stems/SharedOrtEnvironment.h"

#include <mutex>

namespace detail::sharedort
{
// Model loads may start at the same moment on several job threads; exactly one environment must
// result, so the slot is guarded rather than left to a race.
std::mutex& getSlotLock()
{
    static std::mutex lock;
    return lock;
}

// The reference gives direct access to the shared pointer, so callers must hold getSlotLock() for
// as long as they use it.
std::shared_ptr<OrtEnv>& getSlot()
{
    static std::shared_ptr<OrtEnv> slot;
    return slot;
}

void describeNode (std::ostream& out, const char* label, size_t index, const std::string& name,
                   const OrtTypeInfo& typeInfo)
{
    const auto& api = getOrtApi();
    out << label << " [" << index << "] = " << name;

    // The tensor info is a view into typeInfo and is not freed here; it is valid only while the
    // caller keeps typeInfo alive. It stays null for a node that is not a tensor, such as a
    // sequence or map, which is then listed with type 0.
    const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr;
    throwOnOrtError (api.CastTypeInfoToTensorInfo (&typeInfo, &tensorInfo));
    if (tensorInfo == nullptr)
    {
        out << "  type=0  shape=[]" << std::endl;
        return;
    }

    ONNXTensorElementDataType elementType{};
    throwOnOrtError (api.GetTensorElementType (tensorInfo, &elementType));
    size_t numDims = 0;
    throwOnOrtError (api.GetDimensionsCount (tensorInfo, &numDims));
    std::vector<int64_t> dims (numDims);
    // A scalar has no dimensions and prints "shape=[]" with its real type number. A dynamic
    // dimension appears as -1.
    if (numDims > 0)
        throwOnOrtError (api.GetDimensions (tensorInfo, dims.data(), numDims));

    out << "  type=" << (int) elementType << "  shape=[";
    for (size_t i = 0; i < numDims; ++i)
        out << (i > 0 ? ", " : "") << dims[i];
    out << "]" << std::endl;
}
} // namespace detail::sharedort

std::shared_ptr<OrtEnv> getSharedOrtEnv()
{
    // The lock covers the creation too, so two first callers cannot each make an environment. If
    // creation throws, the slot stays empty and the next call tries again.
    const std::scoped_lock lock (detail::sharedort::getSlotLock());
    auto& slot = detail::sharedort::getSlot();

    if (slot == nullptr)
        slot = std::shared_ptr<OrtEnv> (createOrtEnv (ORT_LOGGING_LEVEL_WARNING, "Lyrevale"));

    return slot;
}

void releaseSharedOrtEnv()
{
    // Declared outside the locked block, so if this was the last holder, the environment is
    // destroyed after the lock is released. An empty slot makes the call do nothing.
    std::shared_ptr<OrtEnv> released;
    {
        const std::scoped_lock lock (detail::sharedort::getSlotLock());
        released.swap (detail::sharedort::getSlot());
    }
}

void configureOrtSessionAndRunOptions (OrtSessionOptions& sessionOptions, OrtRunOptions& runOptions)
{
    const auto& api = getOrtApi();
    // A terminate request stays set on run options until it is cleared, and would stop each later
    // run that uses them. A throw at any step leaves the earlier settings applied.
    throwOnOrtError (api.RunOptionsUnsetTerminate (&runOptions));
    throwOnOrtError (api.AddSessionConfigEntry (&sessionOptions, "session.use_device_allocator_for_initializers", "1"));
    throwOnOrtError (api.AddRunConfigEntry (&runOptions, "memory.enable_memory_arena_shrinkage", "cpu:0"));
    throwOnOrtError (api.SetSessionGraphOptimizationLevel (&sessionOptions, ORT_ENABLE_ALL));
}

CudaProviderProbe appendCudaProviderIfAvailable (OrtSessionOptions& sessionOptions)
{
    CudaProviderProbe probe;

    for (const auto& name : getAvailableProviders())
        if (name == "CUDAExecutionProvider")
            probe.cudaListed = true;

    if (probe.cudaListed)
    {
        OrtCUDAProviderOptions cudaOptions; // the structure's defaults: device 0, exhaustive search, no limit
        try
        {
            throwOnOrtError (getOrtApi().SessionOptionsAppendExecutionProvider_CUDA (&sessionOptions, &cudaOptions));
            // Reached only when the append did not throw. The two flags thus tell three cases
            // apart: not listed (false, true), listed but failed (true, true) and added (true,
            // false). An error while listing the providers still reaches the caller.
            probe.notAppended = false;
        }
        catch (const OrtException&)
        {
        }
    }

    return probe;
}

std::vector<std::string> getAvailableProviders()
{
    const auto& api = getOrtApi();
    char** names = nullptr;
    int count = 0;
    throwOnOrtError (api.GetAvailableProviders (&names, &count));

    // The runtime owns the name array, so the texts are copied into strings before it is handed
    // back.
    std::vector<std::string> providers;
    for (int i = 0; i < count; ++i)
        providers.emplace_back (names[i]);

    throwOnOrtError (api.ReleaseAvailableProviders (names, count));
    return providers;
}

std::string getOrtVersionString()
{
    return OrtGetApiBase()->GetVersionString();
}

void printModelNodes (const OrtSession& session, std::ostream& out)
{
    const auto& api = getOrtApi();
    OrtAllocator* allocator = nullptr;
    // This is the runtime's own default allocator, which must not be released here.
    throwOnOrtError (api.GetAllocatorWithDefaultOptions (&allocator));

    // Member pointers into OrtApi let one loop serve inputs and outputs, whose functions have
    // matching signatures.
    const auto listNodes = [&] (const char* kind, auto getCount, auto getName, auto getTypeInfo)
    {
        size_t count = 0;
        throwOnOrtError ((api.*getCount) (&session, &count));
        out << "Number of " << kind << " Nodes: " << count << std::endl;

        for (size_t i = 0; i < count; ++i)
        {
            char* name = nullptr;
            throwOnOrtError ((api.*getName) (&session, i, allocator, &name));
            const auto nameText = takeOrtAllocatedString (name);
            OrtTypeInfo* rawInfo = nullptr;
            throwOnOrtError ((api.*getTypeInfo) (&session, i, &rawInfo));
            // Ownership is taken before describeNode(), which can throw, and lasts until the line
            // is written, as the tensor view inside needs.
            const OrtTypeInfoPtr info (rawInfo);
            detail::sharedort::describeNode (out, kind, i, nameText, *info);
        }
    };

    listNodes ("Input", &OrtApi::SessionGetInputCount, &OrtApi::SessionGetInputName, &OrtApi::SessionGetInputTypeInfo);
    out << std::endl;
    listNodes ("Output", &OrtApi::SessionGetOutputCount, &OrtApi::SessionGetOutputName,
               &OrtApi::SessionGetOutputTypeInfo);
}
