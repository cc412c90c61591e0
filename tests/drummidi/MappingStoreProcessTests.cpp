/*
 * Proves that two processes changing one mapping folder at the same time lose nothing. The
 * contention test starts its own executable twice, filtered to the worker test, and hands over the
 * folder and a worker name through environment variables. Each worker changes a shared preset and
 * adds its own, while the parent waits for both and then counts revisions and files.
 */
#include "DrumMappingFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace DrumMidi;

namespace
{
constexpr const char* folderVariable = "LYREVALE_DRUM_MAPPING_WORKER_FOLDER";
constexpr const char* nameVariable = "LYREVALE_DRUM_MAPPING_WORKER_NAME";
// Each worker makes 25 updates and 25 new presets. The shared revision therefore goes from 1 to 1
// + 2 * 25 = 51, and the folder ends with 51 presets.
constexpr int rounds = 25;
} // namespace

// Run only as a worker of the test below, in a process of its own: raises the shared preset's
// revision and adds presets of its own, each change one transaction of the store.
TEST (DrumMappingContentionWorker, ChangesTheSharedFolder)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable (folderVariable, {});
    const auto worker = juce::SystemStats::getEnvironmentVariable (nameVariable, {});
    // In an ordinary run of the whole suite the variable is unset, and the worker must not touch
    // any folder.
    if (folder.isEmpty())
        GTEST_SKIP() << "runs as a worker process only";

    MappingStore store { juce::File (folder) };
    for (int i = 0; i < rounds; ++i)
    {
        // The revision a change writes comes from the folder as it is re-read inside the lock.
        auto shared = lyrevale::test::userPreset ("user.shared", "Shared");
        shared.notes[0] = i % 128;
        const auto updated = store.UpdateUserPreset (shared);
        ASSERT_TRUE (updated.wasOk()) << updated.getErrorMessage();

        std::string id;
        // The worker's name is part of the preset name ("First 0", "Second 0"), so the two
        // processes never clash on the unique-name rule.
        const auto created = store.CreateUserPreset (
            lyrevale::test::userPreset ("", (worker + " " + juce::String (i)).toStdString()), id);
        ASSERT_TRUE (created.wasOk()) << created.getErrorMessage();
    }
}

TEST (DrumMappingContention, TwoProcessesChangingOneFolderLoseNoChangeAndLeaveNoTemporaries)
{
    lyrevale::test::TemporaryFolder folder;
    lyrevale::test::writePresetFile (folder, "Shared.json", lyrevale::test::userPreset ("user.shared", "Shared"));

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::vector<std::unique_ptr<juce::ChildProcess>> workers;
    for (const char* name : { "First", "Second" })
    {
        ::setenv (folderVariable, folder.getFile().getFullPathName().toRawUTF8(), 1);
        ::setenv (nameVariable, name, 1);
        // A child gets the environment as it stands when it starts, so both variables are set
        // before this and can be changed for the next worker.
        auto process = std::make_unique<juce::ChildProcess>();
        ASSERT_TRUE (process->start (juce::StringArray { self, "--gtest_filter=DrumMappingContentionWorker.*" },
                                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        workers.push_back (std::move (process));
    }
    ::unsetenv (folderVariable);
    ::unsetenv (nameVariable);

    for (auto& worker : workers)
    {
        // Reading runs until the worker closes its output, so this also waits for its work to
        // finish.
        const auto output = worker->readAllProcessOutput();
        // A skipped test exits with 0 too. The check for one passed test below catches a worker
        // that never saw its folder.
        EXPECT_EQ (worker->getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }

    MappingStore store (folder.getFile());
    EXPECT_TRUE (store.Reload().wasOk()) << store.Reload().getErrorMessage();
    EXPECT_EQ (store.FindMapping ("user.shared")->revision, 1 + 2 * rounds) << "no update was lost";
    EXPECT_EQ (store.getState().userPresets.size(), (size_t) (1 + 2 * rounds));
    const auto names = lyrevale::test::jsonFileNames (folder.getFile());
    EXPECT_EQ (names.size(), 1 + 2 * rounds) << names.joinIntoString (", ");
    for (const auto& name : names)
        EXPECT_TRUE (name.endsWith (".json")) << "temporary left behind: " << name;
}
