/*
 * Checks how a GPU runtime pack is verified, loaded and switched off, using a made-up installation
 * in a temporary folder. A test damages one part of the installation or its manifest and compares
 * the resulting message. A recording loader stands in for the system's one where only the order of
 * opening and closing matters, while real shared libraries are mapped in one test. Manifest
 * digests are taken from the files on disk, so whether a file is changed before or after writing
 * the manifest decides which failure appears.
 */
#include "stems/GpuRuntimePack.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
/** An application folder with the GPU support installed from copies of the stand-in library, a
    core library of its own and, optionally, a manifest of their digests.
*/
struct InstalledGpuSupport
{
    // Leaves the manifest out: the check for missing files passes without one, while a test that
    // loads the pack has to call writeManifest first.
    InstalledGpuSupport()
    {
        layout.applicationFolder = folder.getFile();
        layout.coreLibrary = folder / "libonnxruntime.so.1";
        layout.coreLibrary.replaceWithText ("the runtime this build runs on");
        model.replaceWithText ("model");

        // Every provider and pack library is a copy of this one file, so they all share one digest
        // until a test changes one of them. Only their names and folders tell them apart.
        const juce::File standIn (LYREVALE_TEST_PACK_LIBRARY);
        for (const auto& name : gpupack::providerLibraries())
            standIn.copyFileTo (layout.applicationFolder.getChildFile (name));
        layout.packFolder().createDirectory();
        for (const auto& name : gpupack::packLibraries())
            standIn.copyFileTo (layout.packFolder().getChildFile (name));
    }

    // The index is a position in packLibraries(), from 0, and is not range checked.
    juce::File packFile (int index) const
    {
        return layout.packFolder().getChildFile (gpupack::packLibraries()[(size_t) index]);
    }

    /** The manifest of what is installed now, changed by edit before it is written. */
    void writeManifest (const std::function<void (juce::DynamicObject&, juce::Array<juce::var>&)>& edit = {}) const
    {
        auto* root = new juce::DynamicObject();
        // Digests are computed at the time of the call. Changing a file first gives a manifest
        // that matches it; changing it afterwards gives a stale one.
        root->setProperty ("core_sha256", juce::String (sha256OfFile (layout.coreLibrary)));
        root->setProperty ("runtime_id", gpupack::runtimeId);
        juce::Array<juce::var> files;
        const auto add = [&files] (const std::string& name, const juce::File& f)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("path", juce::String (name));
            entry->setProperty ("sha256", juce::String (sha256OfFile (f)));
            files.add (juce::var (entry));
        };
        for (const auto& name : gpupack::providerLibraries())
            add (name, layout.applicationFolder.getChildFile (name));
        for (const auto& name : gpupack::packLibraries())
            add (name, layout.packFolder().getChildFile (name));
        // The edit runs before the array is stored in the root, so it must change the entries
        // through the array it is passed. A "files" property it set on the root would be
        // overwritten by the next line.
        if (edit)
            edit (*root, files);
        root->setProperty ("files", files);
        // The var takes ownership of the reference-counted root object, which is freed once the
        // text has been made.
        layout.manifestFile().replaceWithText (juce::JSON::toString (juce::var (root)));
    }

    // Declared first because the initialiser of model below builds its path from it.
    lyrevale::test::TemporaryFolder folder;
    GpuRuntimePackLayout layout;
    juce::File model = folder / "assets6f16.dat";
};

/** A loader that records what it opens and closes, failing at one position. */
struct RecordingLoader
{
    // The callbacks capture this, so the recorder must outlive the loader it returns. failAt
    // counts from 0 over all opens recorded so far, and -1 matches none of them. The path that
    // fails is still recorded in opened.
    DynamicLibraryLoader loader (int failAt = -1)
    {
        DynamicLibraryLoader l;
        l.open = [this, failAt] (const std::string& path, std::string& error) -> void*
        {
            opened.push_back (path);
            if ((int) opened.size() - 1 == failAt)
            {
                error = "cannot open shared object file: No such device";
                return nullptr;
            }
            // The handle is the number of the open, counted from 1, so it is not null and the
            // closed list shows directly which open each close belongs to.
            return reinterpret_cast<void*> (opened.size());
        };
        l.close = [this] (void* handle) { closed.push_back ((int) reinterpret_cast<size_t> (handle)); };
        return l;
    }

    std::vector<std::string> opened;
    std::vector<int> closed;
};

// Turns the outcome into text that can be compared in one line. Success gives "loaded", which
// differs from the error messages expected here. Handles from a successful load are dropped
// without being closed, and exceptions of other types pass through to the test.
std::string loadFailure (const GpuRuntimePackLayout& layout, const DynamicLibraryLoader& loader)
{
    try
    {
        loadGpuRuntimePack (layout, loader);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "loaded";
}
} // namespace

TEST (GpuRuntimePack, CheckReportsTheFirstMissingFile)
{
    InstalledGpuSupport gpu;
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    // An empty string means nothing is missing. No manifest has been written here, so this check
    // looks at the presence of files and not at their digests.
    EXPECT_EQ (checkGpuRuntimePack (gpu.model, gpu.layout), "");

    // The damage adds up from here on. Each step leaves the earlier files missing, so each new
    // message also shows that its check comes before the previous ones: model, then provider, then
    // pack folder, then pack file.
    ASSERT_TRUE (gpu.packFile (4).deleteFile());
    EXPECT_EQ (checkGpuRuntimePack (gpu.model, gpu.layout),
               "Quillon GPU runtime file is missing: " + path (gpu.packFile (4)));

    ASSERT_TRUE (gpu.layout.packFolder().deleteRecursively());
    EXPECT_EQ (checkGpuRuntimePack (gpu.model, gpu.layout),
               "Quillon GPU runtime is not installed: " + path (gpu.layout.packFolder()));

    const auto cudaProvider = gpu.folder / "libonnxruntime_providers_cuda.so";
    ASSERT_TRUE (cudaProvider.deleteFile());
    EXPECT_EQ (checkGpuRuntimePack (gpu.model, gpu.layout),
               "Quillon GPU provider file is missing: " + path (cudaProvider));

    // The model file is reported first, even with the pack missing too.
    ASSERT_TRUE (gpu.model.deleteFile());
    EXPECT_EQ (checkGpuRuntimePack (gpu.model, gpu.layout), "Quillon GPU model file is missing: " + path (gpu.model));
}

TEST (GpuRuntimePack, LoadsOnlyWhatTheManifestVouchesFor)
{
    InstalledGpuSupport gpu;
    const std::string repair = "; run the installer again to repair GPU support";
    const std::string mismatch = "Quillon GPU package does not match ONNX Runtime" + repair;
    const std::string providers = "Quillon GPU provider package is incomplete or mismatched" + repair;

    // Without a manifest nothing is opened at all.
    RecordingLoader recording;
    EXPECT_EQ (loadFailure (gpu.layout, recording.loader()),
               "Quillon GPU support manifest is missing: " + gpu.layout.manifestFile().getFullPathName().toStdString() +
                   repair);
    EXPECT_TRUE (recording.opened.empty());

    struct Case
    {
        const char* what;
        // Applied to a manifest that is otherwise correct, so each case has a single cause.
        std::function<void (juce::DynamicObject&, juce::Array<juce::var>&)> edit;
        std::string message;
    };
    const auto dropEntry = [] (const char* name)
    {
        return [name] (juce::DynamicObject&, juce::Array<juce::var>& files)
        {
            // Runs from the end so that removing an entry does not shift those still to be
            // visited. With three entries it visits 2, 1 and 0.
            for (int i = files.size(); --i >= 0;)
                if (files[i].getProperty ("path", {}).toString() == name)
                    files.remove (i);
        };
    };
    // The runtime id and core digest share one message, and both provider cases share another.
    // Digests are compared as exact text, so the right core digest in upper case is still a
    // mismatch. The last case expects libcudnn_ops.so.9 at index 6 of packLibraries(), so
    // reordering that list changes the expected path.
    const Case cases[] = {
        { "other runtime id",
          [] (juce::DynamicObject& o, auto&) { o.setProperty ("runtime_id", "cuda-12.8_cudnn-9.1"); }, mismatch },
        { "no core digest", [] (juce::DynamicObject& o, auto&) { o.removeProperty ("core_sha256"); }, mismatch },
        { "wrong core digest",
          [] (juce::DynamicObject& o, auto&) { o.setProperty ("core_sha256", juce::String::repeatedString ("0", 64)); },
          mismatch },
        { "upper-case core digest",
          [&gpu] (juce::DynamicObject& o, auto&)
          { o.setProperty ("core_sha256", juce::String (sha256OfFile (gpu.layout.coreLibrary)).toUpperCase()); },
          mismatch },
        { "no shared provider entry", dropEntry ("libonnxruntime_providers_shared.so"), providers },
        { "later entry wins",
          [] (juce::DynamicObject&, juce::Array<juce::var>& files)
          {
              // The correct entry for this path is already in the list. The appended one replaces
              // its digest with "abc", so the provider no longer matches.
              auto* entry = new juce::DynamicObject();
              entry->setProperty ("path", "libonnxruntime_providers_cuda.so");
              entry->setProperty ("sha256", "abc");
              files.add (juce::var (entry));
          },
          providers },
        { "no pack entry", dropEntry ("libcudnn_ops.so.9"),
          "Quillon GPU runtime file does not match its manifest: " + gpu.packFile (6).getFullPathName().toStdString() +
              repair },
    };
    for (const auto& c : cases)
    {
        gpu.writeManifest (c.edit);
        RecordingLoader r;
        EXPECT_EQ (loadFailure (gpu.layout, r.loader()), c.message) << c.what;
        // All checks come before the first open. Even when the entry for pack file 6 is missing,
        // files 0 to 5 are not opened.
        EXPECT_TRUE (r.opened.empty()) << c.what;
    }

    // A pack library changed after installation is caught by its digest.
    gpu.writeManifest();
    // Changed after the manifest was written, so the recorded digest is now that of the old
    // content.
    gpu.packFile (9).appendText ("patched");
    RecordingLoader patched;
    EXPECT_EQ (loadFailure (gpu.layout, patched.loader()), "Quillon GPU runtime file does not match its manifest: " +
                                                               gpu.packFile (9).getFullPathName().toStdString() +
                                                               repair);

    // A manifest that does not parse reads as empty values.
    gpu.layout.manifestFile().replaceWithText ("{ not json");
    // Parsing does not fail here: the empty runtime id and core digest simply do not match, which
    // gives the general mismatch message.
    EXPECT_EQ (loadFailure (gpu.layout, recording.loader()), mismatch);

    // An interrupted installation wins over everything else.
    gpu.writeManifest();
    // The rewritten manifest matches all files again, including the patched one, so the marker is
    // the only thing that stops the load. It is created empty, so its existence alone is enough.
    gpu.layout.applicationFolder.getChildFile (gpupack::installMarker).create();
    EXPECT_EQ (loadFailure (gpu.layout, recording.loader()), "Quillon GPU installation is incomplete" + repair);
}

TEST (GpuRuntimePack, LoadsThePackInOrderAndUndoesAFailedLoad)
{
    InstalledGpuSupport gpu;
    gpu.writeManifest();

    RecordingLoader recording;
    // One handle comes back for each pack library, 15 in all. The first and last paths show that
    // they are opened in the order of packLibraries().
    EXPECT_EQ (loadGpuRuntimePack (gpu.layout, recording.loader()).size(), 15u);
    ASSERT_EQ (recording.opened.size(), 15u);
    EXPECT_EQ (recording.opened[0], gpu.packFile (0).getFullPathName().toStdString());
    EXPECT_EQ (recording.opened[14], gpu.packFile (14).getFullPathName().toStdString());

    // The fifth fails: the four before it are closed, last first.
    RecordingLoader failing;
    EXPECT_EQ (loadFailure (gpu.layout, failing.loader (4)),
               "Failed to load Quillon GPU runtime file: " + gpu.packFile (4).getFullPathName().toStdString() +
                   " (cannot open shared object file: No such device)");
    // The numbers are handles, counted from 1. The open at index 4 is the fifth and returned null,
    // so there is no handle 5 to close.
    EXPECT_EQ (failing.closed, (std::vector<int> { 4, 3, 2, 1 }));

    // The real loader maps the libraries, and reports what dlopen says of one that is not a library.
    {
        // Created before the load so that it catches the line logged during it.
        const lyrevale::test::LogCapture log;
        const auto loader = DynamicLibraryLoader::system();
        const auto handles = loadGpuRuntimePack (gpu.layout, loader);
        ASSERT_EQ (handles.size(), 15u);
        using StandIn = int (*)();
        // All the files are copies of one library, so the symbol could be looked up through any of
        // the handles. Calling the function shows that the code is really mapped.
        const auto standIn = reinterpret_cast<StandIn> (dlsym (handles[3], "lyrevalePackStandIn"));
        ASSERT_NE (standIn, nullptr);
        EXPECT_EQ (standIn(), 13);
        EXPECT_TRUE (log.contains ("Quillon GPU runtime: " + gpu.layout.packFolder().getFullPathName()));
        // After a successful load the caller holds the handles and has to close them, here last
        // first as a failed load does.
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            loader.close (*it);
    }

    gpu.packFile (4).replaceWithText ("not a shared library");
    // Written after the replacement so that the digest check passes and the failure comes from
    // opening the file.
    gpu.writeManifest();
    const auto message = loadFailure (gpu.layout, DynamicLibraryLoader::system());
    // With a start position of 0, rfind matches only at the beginning, so this tests a prefix. The
    // text in brackets comes from the system and is only checked for the file name.
    EXPECT_EQ (
        message.rfind (
            "Failed to load Quillon GPU runtime file: " + gpu.packFile (4).getFullPathName().toStdString() + " (", 0),
        0u)
        << message;
    EXPECT_NE (message.find (gpu.packFile (4).getFileName().toStdString() + ": "), std::string::npos) << message;
}

TEST (GpuRuntimePack, ManifestReading)
{
    EXPECT_TRUE (parseGpuSupportManifest ("").fileSha256.empty());
    // An array is valid JSON but has no named properties to read, so it gives an empty manifest as
    // well.
    EXPECT_TRUE (parseGpuSupportManifest ("[1, 2]").runtimeId.empty());
    // Numbers the framework's parser would read past 64 bits, and text that is not UTF-8, refuse the
    // whole manifest.
    EXPECT_TRUE (parseGpuSupportManifest (R"({"runtime_id": "cuda", "n": 22222222222222222222})").runtimeId.empty());
    EXPECT_TRUE (parseGpuSupportManifest (R"({"runtime_id": "cuda", "n": 1e22222222222})").runtimeId.empty());
    // The byte C1 can't occur in valid UTF-8. The literal is split because the "a" after \xa4
    // would otherwise be read as another hex digit of the escape.
    EXPECT_TRUE (parseGpuSupportManifest ("{\"runtime_id\": \"cu\xc1\xa4" "a\"}").runtimeId.empty());
    // A negative exponent is accepted, and long digits inside a string are text, not a number, so
    // neither refuses the manifest.
    EXPECT_EQ (parseGpuSupportManifest (R"({"runtime_id": "cuda", "n": 1e-22, "s": "22222222222222222222"})").runtimeId,
               "cuda");

    // Shows what happens to odd values in a manifest that parses. A number as core digest reads as
    // empty, the bare 7 among the files is skipped, the second entry for "a" replaces the first,
    // and an entry without a path is kept under the empty name.
    const auto m = parseGpuSupportManifest (
        R"({"core_sha256": 12, "runtime_id": "cuda", "files": [{"path": "a", "sha256": "1"}, 7, {"path": "a", "sha256": "2"}, {"sha256": "3"}]})");
    EXPECT_EQ (m.coreSha256, "");
    EXPECT_EQ (m.runtimeId, "cuda");
    EXPECT_EQ (m.fileSha256.at ("a"), "2");
    EXPECT_EQ (m.fileSha256.at (""), "3");
}

TEST (GpuRuntimePack, MissingFilesTurnGpuSeparationOffAndSaySo)
{
    InstalledGpuSupport gpu;
    int turnedOff = 0;
    juce::String title, message;
    // The callbacks refer to the local variables of this test, so any message that carries them
    // must have run before the test ends.
    const auto actions = [&]
    {
        return GpuFallbackActions { [&] { ++turnedOff; },
                                    [&] (const juce::String& t, const juce::String& m)
                                    {
                                        title = t;
                                        message = m;
                                    } };
    };

    const lyrevale::test::LogCapture log;
    disableGpuForMissingSupportFiles (gpu.model, gpu.layout, actions());
    // The actions may arrive through the message queue, so it is emptied first; otherwise a count
    // of 0 would prove nothing.
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (turnedOff, 0);

    gpu.packFile (14).deleteFile();
    disableGpuForMissingSupportFiles (gpu.model, gpu.layout, actions());
    // The log line is checked before any messages are pumped, so it must be written during the
    // call itself, while turning the setting off may come later.
    EXPECT_TRUE (log.contains ("Disabling use GPU. Quillon GPU runtime file is missing: " +
                               gpu.packFile (14).getFullPathName()));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return turnedOff == 1; }, 10000));
    EXPECT_EQ (title, "GPU support is not installed");
    EXPECT_TRUE (message.startsWith ("Required GPU support files are missing. Run the Lyrevale installer again"));
    EXPECT_TRUE (
        message.contains ("\n\nStem separation will continue on CPU. The 'use GPU' setting has been turned off."));
}
