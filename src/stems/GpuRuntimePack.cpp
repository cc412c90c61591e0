/*
 * Finds, checks and loads the libraries that ONNX Runtime needs to run on the GPU.
 * `checkGpuRuntimePack` only looks for the files and returns the first problem as text, which
 * `disableGpuForMissingSupportFiles` uses to fall back to the CPU. `loadGpuRuntimePack` goes
 * further: it compares SHA-256 digests with the manifest, then opens the libraries, and throws on
 * a failure. `ensureGpuRuntimePackLoaded` does that once per process, under a lock.
 */
#include "stems/GpuRuntimePack.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <dlfcn.h>
#include <mutex>
#include <onnxruntime_c_api.h>
#include <stdexcept>

namespace detail::gpupack
{
const char* const repairHint = "; run the installer again to repair GPU support";

[[noreturn]] void fail (const std::string& message)
{
    throw std::runtime_error (message);
}

std::string fullPath (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

} // namespace detail::gpupack

juce::File GpuRuntimePackLayout::packFolder() const
{
    // The folder is named after the runtime id, and `loadGpuRuntimePack` compares that name with
    // the id in the manifest, so the two have to change together.
    return applicationFolder.getChildFile ("gpu-runtime").getChildFile (gpupack::runtimeId);
}

juce::File GpuRuntimePackLayout::manifestFile() const
{
    return applicationFolder.getChildFile (gpupack::manifestName);
}

GpuRuntimePackLayout GpuRuntimePackLayout::forThisProcess()
{
    GpuRuntimePackLayout layout;
    layout.applicationFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    // The digest is checked on the library the process actually runs on, wherever it was found.
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&OrtGetApiBase), &info) != 0 && info.dli_fname != nullptr)
        layout.coreLibrary = juce::File (juce::String::fromUTF8 (info.dli_fname));
    return layout;
}

const std::vector<std::string>& gpupack::providerLibraries()
{
    // These lie beside the application, not in the pack folder. Their digests are checked here,
    // but they are not opened with the pack.
    static const std::vector<std::string> names { "libonnxruntime_providers_shared.so",
                                                  "libonnxruntime_providers_cuda.so" };
    return names;
}

const std::vector<std::string>& gpupack::packLibraries()
{
    // The order is the loading order, so a library has to come after those it depends on: cublasLt
    // stands before cublas, which links to it.
    static const std::vector<std::string> names {
        "libcudart.so.13",
        "libcublasLt.so.13",
        "libcublas.so.13",
        "libnvrtc-builtins.so.13.4",
        "libnvrtc.so.13",
        "libcudnn_graph.so.9",
        "libcudnn_ops.so.9",
        "libcudnn_cnn.so.9",
        "libcudnn_adv.so.9",
        "libcudnn_engines_precompiled.so.9",
        "libcudnn_engines_runtime_compiled.so.9",
        "libcudnn_engines_tensor_ir.so.9",
        "libcudnn_heuristic.so.9",
        "libcudnn_ext.so.9",
        "libcudnn.so.9",
    };
    return names;
}

const char* gpupack::cudaRuntimeLibrary()
{
    return "libcudart.so.13";
}

std::string sha256OfFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    // An unreadable file gives empty text, so callers have to reject an empty expected digest
    // first, or a missing file would match a missing entry.
    if (!in.openedOk())
        return {};
    return juce::SHA256 (in).toHexString().toLowerCase().toStdString();
}

juce::File gpuRuntimePackFolder()
{
    return GpuRuntimePackLayout::forThisProcess().packFolder();
}

std::string checkGpuRuntimePack (const juce::File& gpuModelFile, const GpuRuntimePackLayout& layout)
{
    using detail::gpupack::fullPath;

    // Tests only that the files exist, which avoids hashing large libraries; empty text means that
    // none was found missing.
    if (!gpuModelFile.existsAsFile())
        return "Quillon GPU model file is missing: " + fullPath (gpuModelFile);

    for (const auto& name : gpupack::providerLibraries())
        if (const auto f = layout.applicationFolder.getChildFile (name); !f.existsAsFile())
            return "Quillon GPU provider file is missing: " + fullPath (f);

    const auto pack = layout.packFolder();
    if (!pack.isDirectory())
        return "Quillon GPU runtime is not installed: " + fullPath (pack);

    for (const auto& name : gpupack::packLibraries())
        if (const auto f = pack.getChildFile (name); !f.existsAsFile())
            return "Quillon GPU runtime file is missing: " + fullPath (f);

    return {};
}

DynamicLibraryLoader DynamicLibraryLoader::system()
{
    DynamicLibraryLoader loader;
    loader.open = [] (const std::string& path, std::string& error) -> void*
    {
        // Clears any older error, so that the text read below belongs to this `dlopen`.
        dlerror();
        // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_GLOBAL
        // offers the symbols to libraries opened later.
        void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (handle == nullptr)
        {
            const char* reason = dlerror();
            // `dlerror` may return null, which a std::string must not be given.
            error = reason != nullptr ? reason : "unknown error";
        }
        return handle;
    };
    loader.close = [] (void* handle)
    {
        if (handle != nullptr)
            dlclose (handle);
    };
    return loader;
}

std::vector<void*> loadGpuRuntimePack (const GpuRuntimePackLayout& layout, const DynamicLibraryLoader& loader)
{
    using namespace detail::gpupack;

    // The checks from here on all come before the first `open`, so a mismatched installation fails
    // with nothing loaded.
    if (layout.applicationFolder.getChildFile (gpupack::installMarker).exists())
        fail ("Quillon GPU installation is incomplete" + std::string (repairHint));

    const auto manifestFile = layout.manifestFile();
    if (!manifestFile.existsAsFile())
        fail ("Quillon GPU support manifest is missing: " + fullPath (manifestFile) + repairHint);

    const auto pack = layout.packFolder();
    juce::MemoryBlock manifestBytes;
    manifestFile.loadFileAsData (manifestBytes);
    const auto manifest =
        parseGpuSupportManifest (std::string_view (static_cast<const char*> (manifestBytes.getData()), manifestBytes.getSize()));

    // The manifest has to name this pack folder and hold the digest of the ONNX Runtime library in
    // use; an empty digest counts as a mismatch.
    if (manifest.runtimeId != pack.getFileName().toStdString() || manifest.coreSha256.empty() ||
        sha256OfFile (layout.coreLibrary) != manifest.coreSha256)
        fail ("Quillon GPU package does not match ONNX Runtime" + std::string (repairHint));

    const auto expected = [&manifest] (const std::string& name)
    {
        const auto found = manifest.fileSha256.find (name);
        // A file the manifest does not list gives an empty digest, which the loops below treat as
        // a failure.
        return found != manifest.fileSha256.end() ? found->second : std::string();
    };

    for (const auto& name : gpupack::providerLibraries())
    {
        const auto digest = expected (name);
        if (digest.empty() || sha256OfFile (layout.applicationFolder.getChildFile (name)) != digest)
            fail ("Quillon GPU provider package is incomplete or mismatched" + std::string (repairHint));
    }

    for (const auto& name : gpupack::packLibraries())
    {
        const auto digest = expected (name);
        const auto file = pack.getChildFile (name);
        if (digest.empty() || sha256OfFile (file) != digest)
            fail ("Quillon GPU runtime file does not match its manifest: " + fullPath (file) + repairHint);
    }

    std::vector<void*> handles;
    for (const auto& name : gpupack::packLibraries())
    {
        const auto path = fullPath (pack.getChildFile (name));
        std::string error;
        if (auto* handle = loader.open (path, error))
        {
            handles.push_back (handle);
            continue;
        }

        // Closes what was opened so far in reverse order, so that libraries go before those they
        // depend on; the caller then gets the exception and no handles.
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            loader.close (*it);
        fail ("Failed to load Quillon GPU runtime file: " + path + " (" + error + ")");
    }

    juce::Logger::writeToLog ("Quillon GPU runtime: " + pack.getFullPathName());
    return handles;
}

void ensureGpuRuntimePackLoaded()
{
    static std::mutex lock;
    static std::vector<void*> loaded; // kept for the rest of the process
    // Held during the whole load, so a second thread waits and then finds the handles in place. If
    // loading throws, `loaded` stays empty and the next call tries again.
    const std::scoped_lock guard (lock);
    if (loaded.empty())
        loaded = loadGpuRuntimePack (GpuRuntimePackLayout::forThisProcess(), DynamicLibraryLoader::system());
}

const char* const gpuSupportMissingMessage =
    "Required GPU support files are missing. Run the Lyrevale installer again and select GPU support to install "
    "them.\n\nStem separation will continue on CPU. The 'use GPU' setting has been turned off. After installing GPU "
    "support, you can enable it again in Settings.";

void disableGpuForMissingSupportFiles (const juce::File& gpuModelFile, const GpuRuntimePackLayout& layout,
                                       GpuFallbackActions actions)
{
    const auto problem = checkGpuRuntimePack (gpuModelFile, layout);
    if (problem.empty())
        return;

    juce::Logger::writeToLog ("Disabling use GPU. " + juce::String (problem));
    // Runs later on the message thread, after this function may have returned, so the lambda owns
    // the actions. The setting is turned off before the message says that it was.
    juce::MessageManager::callAsync (
        [actions = std::move (actions)]
        {
            if (actions.turnGpuSettingOff)
                actions.turnGpuSettingOff();
            if (actions.showInformation)
                actions.showInformation (gpuSupportMissingTitle, gpuSupportMissingMessage);
        });
}
