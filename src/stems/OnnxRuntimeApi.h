#pragma once

#include <onnxruntime_c_api.h>

#include <memory>
#include <stdexcept>
#include <string>

/** ONNX Runtime's flat function table for the interface version of the shipped headers.

    Fetched once per process on first use (thread-safe) and kept for the rest of the run. Throws
    OrtException when the installed library cannot serve that version.
*/
const OrtApi& getOrtApi();

/** A failed ONNX Runtime call: the runtime's status message and error code. */
class OrtException : public std::runtime_error
{
public:
    OrtException (const std::string& message, OrtErrorCode code);

    OrtErrorCode getCode() const noexcept { return code; }

private:
    OrtErrorCode code;
};

/** Turns a status returned by an ONNX Runtime call into an OrtException (and releases it);
    a null status (success) passes silently.
*/
void throwOnOrtError (OrtStatus* status);

namespace detail::ort
{
template<typename Handle, void (*release) (Handle*)>
struct HandleReleaser
{
    void operator() (Handle* handle) const noexcept
    {
        if (handle != nullptr)
            release (handle);
    }
};

void releaseEnv (OrtEnv*);
void releaseSession (OrtSession*);
void releaseSessionOptions (OrtSessionOptions*);
void releaseRunOptions (OrtRunOptions*);
void releaseMemoryInfo (OrtMemoryInfo*);
void releaseValue (OrtValue*);
void releaseTypeInfo (OrtTypeInfo*);
void releaseModelMetadata (OrtModelMetadata*);
} // namespace detail::ort

// Owning handles: each releases its runtime object when it goes out of scope.
using OrtEnvPtr = std::unique_ptr<OrtEnv, detail::ort::HandleReleaser<OrtEnv, detail::ort::releaseEnv>>;
using OrtSessionPtr = std::unique_ptr<OrtSession, detail::ort::HandleReleaser<OrtSession, detail::ort::releaseSession>>;
using OrtSessionOptionsPtr =
    std::unique_ptr<OrtSessionOptions,
                    detail::ort::HandleReleaser<OrtSessionOptions, detail::ort::releaseSessionOptions>>;
using OrtRunOptionsPtr =
    std::unique_ptr<OrtRunOptions, detail::ort::HandleReleaser<OrtRunOptions, detail::ort::releaseRunOptions>>;
using OrtMemoryInfoPtr =
    std::unique_ptr<OrtMemoryInfo, detail::ort::HandleReleaser<OrtMemoryInfo, detail::ort::releaseMemoryInfo>>;
using OrtValuePtr = std::unique_ptr<OrtValue, detail::ort::HandleReleaser<OrtValue, detail::ort::releaseValue>>;
using OrtTypeInfoPtr =
    std::unique_ptr<OrtTypeInfo, detail::ort::HandleReleaser<OrtTypeInfo, detail::ort::releaseTypeInfo>>;
using OrtModelMetadataPtr =
    std::unique_ptr<OrtModelMetadata, detail::ort::HandleReleaser<OrtModelMetadata, detail::ort::releaseModelMetadata>>;

/** Creates an environment with the given logging level and log identifier and sets its language
    projection to the C++ one, as every environment of the program is set up.
*/
OrtEnvPtr createOrtEnv (OrtLoggingLevel level, const char* logId);

OrtSessionOptionsPtr createOrtSessionOptions();
OrtRunOptionsPtr createOrtRunOptions();

/** A session built from a model held in memory; the bytes may be freed once this returns. */
OrtSessionPtr createOrtSession (const OrtEnv& env, const void* modelBytes, size_t numBytes,
                                const OrtSessionOptions& options);

/** A session built from a model file (full path). */
OrtSessionPtr createOrtSession (const OrtEnv& env, const std::string& modelPath, const OrtSessionOptions& options);

/** A string the runtime allocated with its default allocator, copied and then freed. */
std::string takeOrtAllocatedString (char* text);
