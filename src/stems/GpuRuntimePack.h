#pragma once

#include "stems/GpuSupportManifest.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

/*  The optional GPU support of stem separation: the ONNX Runtime CUDA provider libraries beside the
    executable and a pack of NVIDIA CUDA, cuBLAS, NVRTC and cuDNN libraries below it, installed
    together with the manifest "gpu-support.json" that holds the SHA-256 digest of every one of them.

    The pack is only ever loaded when the manifest is there and every digest in it matches: a
    library that is not the one the installer wrote is never mapped into the process.
*/

/** Where the GPU support lives. */
struct GpuRuntimePackLayout
{
    juce::File applicationFolder; // providers, manifest and installer marker
    juce::File coreLibrary;       // the ONNX Runtime library the process runs on

    juce::File packFolder() const;
    juce::File manifestFile() const;

    /** The layout of the running program: its executable's folder and the loaded ONNX Runtime. */
    static GpuRuntimePackLayout forThisProcess();
};

namespace gpupack
{
inline constexpr const char* runtimeId = "cuda-13.4.92_cudnn-9.28.0.42";
inline constexpr const char* manifestName = "gpu-support.json";
inline constexpr const char* installMarker = ".gpu-install-backup/active";

/** The two provider libraries beside the executable, in checking order. */
const std::vector<std::string>& providerLibraries();

/** The 15 pack libraries, in loading order (dependencies first). */
const std::vector<std::string>& packLibraries();

/** The CUDA runtime library of the pack (the first of packLibraries()). */
const char* cudaRuntimeLibrary();
} // namespace gpupack

/** The SHA-256 digest of a file as 64 lower-case hexadecimal characters; empty when it cannot be read. */
std::string sha256OfFile (const juce::File& file);

/** The pack folder of the running program. */
juce::File gpuRuntimePackFolder();

/** The first thing missing for GPU separation with the model file, or empty when all is present. */
std::string checkGpuRuntimePack (const juce::File& gpuModelFile, const GpuRuntimePackLayout& layout);

/** How the pack's libraries are opened and closed; the real one uses dlopen, tests use fakes. */
struct DynamicLibraryLoader
{
    /** Opens a library by full path; nullptr with the reason in error when it fails. */
    std::function<void*(const std::string& path, std::string& error)> open;
    std::function<void (void* handle)> close;

    static DynamicLibraryLoader system();
};

/** Verifies the GPU support against its manifest and loads the pack's libraries in order, returning
    their handles. Throws std::runtime_error with a message for the user when the installation is
    incomplete, the manifest is missing, a digest does not match or a library fails to load (the
    ones already loaded are then closed again, last first).
*/
std::vector<void*> loadGpuRuntimePack (const GpuRuntimePackLayout& layout, const DynamicLibraryLoader& loader);

/** Loads the running program's pack once per process (thread-safe); a failure leaves nothing loaded
    and the next call tries again. Throws like loadGpuRuntimePack().
*/
void ensureGpuRuntimePackLoaded();

/** What turning GPU separation off touches: the "UseGpu" setting and the message box. Both are
    called on the message thread.
*/
struct GpuFallbackActions
{
    std::function<void()> turnGpuSettingOff;
    std::function<void (const juce::String& title, const juce::String& message)> showInformation;
};

inline constexpr const char* gpuSupportMissingTitle = "GPU support is not installed";
extern const char* const gpuSupportMissingMessage;

/** When GPU support files are missing for the model file: logs "Disabling use GPU. " and the
    problem, then, on the message thread, turns the GPU setting off and tells the user that stem
    separation continues on the processor. Does nothing when everything is present.
*/
void disableGpuForMissingSupportFiles (const juce::File& gpuModelFile, const GpuRuntimePackLayout& layout,
                                       GpuFallbackActions actions);
