/*
 * Puts ONNX Runtime's C interface behind exceptions and owning pointers. Each creator calls an
 * entry of the table from getOrtApi(), passes the returned status through throwOnOrtError() and
 * then hands the raw handle to its owning pointer. The releasers of those pointers go back through
 * the same table.
 */
#include "stems/OnnxRuntimeApi.h"

const OrtApi& getOrtApi()
{
    // The version is the one the shipped headers declare; asking the library for a newer one than
    // it was built with yields no table at all.
    static const OrtApi* api = OrtGetApiBase()->GetApi (ORT_API_VERSION);

    // A null table is kept like a valid one, so each later call throws again without another
    // lookup. The exception is built directly, because without a table no status could be read.
    if (api == nullptr)
        throw OrtException ("The installed ONNX Runtime (" + std::string (OrtGetApiBase()->GetVersionString()) +
                                ") does not provide interface version " + std::to_string (ORT_API_VERSION) + ".",
                            ORT_FAIL);
    return *api;
}

OrtException::OrtException (const std::string& message, OrtErrorCode errorCode)
    : std::runtime_error (message)
    , code (errorCode)
{
}

void throwOnOrtError (OrtStatus* status)
{
    if (status == nullptr)
        return;

    const auto& api = getOrtApi();
    // The text belongs to the status, so message and code are taken out before the release.
    std::string message (api.GetErrorMessage (status));
    const auto code = api.GetErrorCode (status);
    api.ReleaseStatus (status);
    throw OrtException (message, code);
}

namespace detail::ort
{
// The table's entries are run-time pointers and cannot be template arguments, hence one plain
// function per type. A handle exists only after the table was fetched, so getOrtApi() does not
// throw inside the noexcept releaser.
void releaseEnv (OrtEnv* h)
{
    getOrtApi().ReleaseEnv (h);
}
void releaseSession (OrtSession* h)
{
    getOrtApi().ReleaseSession (h);
}
void releaseSessionOptions (OrtSessionOptions* h)
{
    getOrtApi().ReleaseSessionOptions (h);
}
void releaseRunOptions (OrtRunOptions* h)
{
    getOrtApi().ReleaseRunOptions (h);
}
void releaseMemoryInfo (OrtMemoryInfo* h)
{
    getOrtApi().ReleaseMemoryInfo (h);
}
void releaseValue (OrtValue* h)
{
    getOrtApi().ReleaseValue (h);
}
void releaseTypeInfo (OrtTypeInfo* h)
{
    getOrtApi().ReleaseTypeInfo (h);
}
void releaseModelMetadata (OrtModelMetadata* h)
{
    getOrtApi().ReleaseModelMetadata (h);
}
} // namespace detail::ort

OrtEnvPtr createOrtEnv (OrtLoggingLevel level, const char* logId)
{
    const auto& api = getOrtApi();
    OrtEnv* raw = nullptr;
    throwOnOrtError (api.CreateEnv (level, logId, &raw));
    // Owned before the second call, so that a failure to set the projection still releases the
    // environment.
    OrtEnvPtr env (raw);
    throwOnOrtError (api.SetLanguageProjection (env.get(), ORT_PROJECTION_CPLUSPLUS));
    return env;
}

OrtSessionOptionsPtr createOrtSessionOptions()
{
    OrtSessionOptions* raw = nullptr;
    throwOnOrtError (getOrtApi().CreateSessionOptions (&raw));
    return OrtSessionOptionsPtr (raw);
}

OrtRunOptionsPtr createOrtRunOptions()
{
    OrtRunOptions* raw = nullptr;
    throwOnOrtError (getOrtApi().CreateRunOptions (&raw));
    return OrtRunOptionsPtr (raw);
}

OrtSessionPtr createOrtSession (const OrtEnv& env, const void* modelBytes, size_t numBytes,
                                const OrtSessionOptions& options)
{
    OrtSession* raw = nullptr;
    throwOnOrtError (getOrtApi().CreateSessionFromArray (&env, modelBytes, numBytes, &options, &raw));
    return OrtSessionPtr (raw);
}

OrtSessionPtr createOrtSession (const OrtEnv& env, const std::string& modelPath, const OrtSessionOptions& options)
{
    OrtSession* raw = nullptr;
    // The path goes over as plain char, which is the runtime's path character outside Windows.
    throwOnOrtError (getOrtApi().CreateSession (&env, modelPath.c_str(), &options, &raw));
    return OrtSessionPtr (raw);
}

// The text must come from the runtime's default allocator, as it is freed through that one. Null
// gives an empty string.
std::string takeOrtAllocatedString (char* text)
{
    if (text == nullptr)
        return {};

    const auto& api = getOrtApi();
    std::string copy (text);
    OrtAllocator* allocator = nullptr;
    throwOnOrtError (api.GetAllocatorWithDefaultOptions (&allocator));
    throwOnOrtError (api.AllocatorFree (allocator, text));
    return copy;
}
