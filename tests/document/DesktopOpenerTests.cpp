#include "document/UserDialogs.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
/** A stand-in "xdg-open" first on the PATH that records the arguments it gets, and the current folder
    set to a sandbox, where a command smuggled into a shell line ("touch PWNED") would leave its file. */
class RecordingOpener
{
public:
    RecordingOpener()
    {
        const auto record = (folder / "record").getFullPathName();
        folder.writeScript ("bin/xdg-open", "printf '%s\\0' \"$#\" \"$@\" > '" + record + ".part' && mv '" + record +
                                                ".part' '" + record + "'");
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", ((folder / "bin").getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        oldFolder = juce::File::getCurrentWorkingDirectory();
        folder.makeFolder ("sandbox").setAsCurrentWorkingDirectory();
    }

    ~RecordingOpener()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        oldFolder.setAsCurrentWorkingDirectory();
    }

    /** The arguments of the next run of the opener, waiting for it to finish; empty when it never ran. */
    juce::StringArray takeArguments() const
    {
        const auto record = folder / "record";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (!record.existsAsFile() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        juce::MemoryBlock bytes;
        record.loadFileAsData (bytes);
        record.deleteFile();

        // One argument after the other, each ended by a zero byte.
        juce::StringArray arguments;
        const auto* data = static_cast<const char*> (bytes.getData());
        size_t start = 0;
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (data[i] == 0)
            {
                arguments.add (juce::String::fromUTF8 (data + start, (int) (i - start)));
                start = i + 1;
            }
        return arguments;
    }

    /** Every file below the sandbox folder: none unless a shell ran a command it was handed. */
    int countSandboxFiles() const
    {
        return (folder / "sandbox").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    }

    lyrevale::test::TemporaryFolder folder;

private:
    juce::String oldPath;
    juce::File oldFolder;
};

const char* const hostileNames[] = {
    "x$(touch PWNED).lvsong",
    "x$(touch${IFS}PWNED)",
    "a`touch PWNED`b",
    "a;touch PWNED;b",
    "a && touch PWNED",
    "quote\" $(touch PWNED) \"d",
    "it's ' $(touch PWNED)",
    "two  spaces and a trailing one ",
    "line\nbreak\n$(touch PWNED)",
};
} // namespace

TEST (DesktopOpener, HandsFoldersToTheOpenerAsOneArgumentWithoutAShell)
{
    RecordingOpener opener;
    auto& dialogs = UserDialogs::getStandard();

    for (const auto* name : hostileNames)
    {
        const auto songFolder = opener.folder.makeFolder ("songs/" + juce::String::fromUTF8 (name));
        ASSERT_TRUE (songFolder.isDirectory()) << name;
        const auto songFile = songFolder.getChildFile ("Song.song");
        ASSERT_TRUE (songFile.replaceWithText ("x"));

        // A folder opens itself; a file opens the folder that holds it.
        for (const auto& target : { songFolder, songFile })
        {
            dialogs.revealInFileManager (target);
            EXPECT_EQ (opener.takeArguments(), juce::StringArray ("1", songFolder.getFullPathName())) << name;
        }
        EXPECT_EQ (opener.countSandboxFiles(), 0) << name;
    }
}

TEST (DesktopOpener, HandsWebAddressesToTheOpenerAsOneArgumentAndRefusesOtherSchemes)
{
    RecordingOpener opener;
    auto& dialogs = UserDialogs::getStandard();

    for (const juce::String address :
         { "https://example.com/help?q=$(touch PWNED)", "http://example.com/a`touch PWNED`;touch PWNED",
           "https://example.com/\"$(touch PWNED)\"" })
    {
        const juce::URL url (address);
        EXPECT_TRUE (dialogs.openInBrowser (url)) << address;
        EXPECT_EQ (opener.takeArguments(), juce::StringArray ("1", url.toString (true))) << address;
    }
    EXPECT_EQ (opener.countSandboxFiles(), 0);

    // Nothing but web, mail and file addresses is handed on, and nothing that reads as an option.
    for (const juce::String address : { "-x", "javascript:alert(1)", "ssh://example.com", "" })
        EXPECT_FALSE (dialogs.openInBrowser (juce::URL (address))) << address;
}
