/*
 * Items are moved to a Trash made for each test and a folder is opened through xdg-open, and the
 * results are read back from disk. A trashed item is checked in two places, its content under
 * files and its record under info. Two tests also run outside programs, which are steered through
 * environment variables. Those variables belong to the whole process, so they are put back before
 * an assertion can leave the test.
 */
#include "library/FileActions.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>


using lyrevale::test::TemporaryFolder;

namespace
{
/** True when both paths lie on one file system (a rename between them cannot fail for that). */
bool sameFileSystem (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    // st_dev identifies the device that holds a path. If either path cannot be read the result is
    // false.
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev;
}
// The record has the item's name in the Trash plus ".trashinfo". A missing record gives an empty
// string, so checks on its text fail.
juce::String infoOf (const juce::File& trash, const juce::String& name)
{
    return trash.getChildFile ("info/" + name + ".trashinfo").loadFileAsString();
}
} // namespace

TEST (FileActions, MovesFilesAndFoldersToTheTrashWithTheirOriginalPaths)
{
    TemporaryFolder home;
    const auto trash = home / "share/Trash";
    const auto song = home.write ("Songs/My Song #1.song", "one");
    // Has the same name as the first song but comes from another folder, so the two collide in the
    // Trash. The later one becomes "My Song #1.2.song", with the number placed before the
    // extension.
    const auto again = home.write ("Other/My Song #1.song", "two");
    const auto folder = home.makeFolder ("Songs/Band.lvsong");
    home.write ("Songs/Band.lvsong/Band.song", "inside");

    ASSERT_TRUE (FileActions::moveToTrash (song, trash).wasOk());
    ASSERT_TRUE (FileActions::moveToTrash (again, trash).wasOk());
    ASSERT_TRUE (FileActions::moveToTrash (folder, trash).wasOk());

    EXPECT_FALSE (song.exists());
    EXPECT_FALSE (again.exists());
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (trash.getChildFile ("files/My Song #1.song").loadFileAsString(), "one");
    EXPECT_EQ (trash.getChildFile ("files/My Song #1.2.song").loadFileAsString(), "two");
    EXPECT_EQ (trash.getChildFile ("files/Band.lvsong/Band.song").loadFileAsString(), "inside");

    const auto info = infoOf (trash, "My Song #1.song");
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=")) << info;
    // The path is percent-encoded except for its slashes: a space becomes %20 and '#' becomes %23,
    // so "My Song #1.song" is stored as "My%20Song%20%231.song".
    EXPECT_TRUE (info.contains ("Path=" + home.getFile().getFullPathName() + "/Songs/My%20Song%20%231.song\n")) << info;
    // Compared up to the "T" alone, because the time of day moves on between the move and this
    // check.
    EXPECT_TRUE (info.contains ("\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT"))) << info;
    // The record of the renumbered item keeps the original name without the ".2", as that is the
    // path to restore it to.
    EXPECT_TRUE (infoOf (trash, "My Song #1.2.song").contains ("/Other/My%20Song%20%231.song")) << infoOf (trash, "My Song #1.2.song");
    EXPECT_TRUE (infoOf (trash, "Band.lvsong").contains ("/Songs/Band.lvsong\n"));

    // The desktop's own Trash reader lists the three items under their original paths.
    const auto oldDataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // The reader looks for a folder named Trash below this variable's folder, which is why the
    // test's Trash is at share/Trash.
    setenv ("XDG_DATA_HOME", (home / "share").getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess reader;
    const bool started = reader.start (juce::StringArray { "trash-list" });
    const auto listing = started ? reader.readAllProcessOutput() : juce::String();
    // A variable that was not set before is removed again instead of being left behind as an empty
    // one.
    if (oldDataHome.isEmpty())
        unsetenv ("XDG_DATA_HOME");
    else
        setenv ("XDG_DATA_HOME", oldDataHome.toRawUTF8(), 1);
    ASSERT_TRUE (started) << "trash-list (trash-cli) is needed";
    auto lines = juce::StringArray::fromLines (listing.trim());
    // A line holds a date, a time and a path, separated by spaces. Cutting twice after the first
    // space leaves the path whole, with the spaces in "My Song #1.song" intact.
    for (auto& line : lines)
        line = line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false);
    lines.sort (false);
    EXPECT_EQ (lines, (juce::StringArray { (home / "Other/My Song #1.song").getFullPathName(),
                                           (home / "Songs/Band.lvsong").getFullPathName(),
                                           (home / "Songs/My Song #1.song").getFullPathName() }))
        << listing;
}

TEST (FileActions, AFailedMoveToTheTrashIsReportedAndChangesNothing)
{
    // A Trash on another file system than the item: the move cannot be a rename.
    const juce::File shm ("/dev/shm");
    TemporaryFolder home;
    if (!shm.isDirectory() || sameFileSystem (shm, home.getFile()))
        GTEST_SKIP() << "no second file system at /dev/shm";

    const auto trash = shm.getNonexistentChildFile ("lyrevale-trash-test", {}, false);
    const auto song = home.write ("Songs/a.song", "keep");

    const auto result = FileActions::moveToTrash (song, trash);
    // Both counts are taken before the Trash is deleted, and the checks come after it, so a failed
    // check leaves nothing behind in /dev/shm.
    const auto infoFiles = trash.getChildFile ("info").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    const auto trashedFiles = trash.getChildFile ("files").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    trash.deleteRecursively();

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("a.song")) << result.getErrorMessage();
    EXPECT_EQ (song.loadFileAsString(), "keep");
    EXPECT_EQ (infoFiles, 0);
    EXPECT_EQ (trashedFiles, 0);

    // The second way to fail: the Trash is beside the item's folder this time, but the item itself
    // does not exist.
    EXPECT_TRUE (FileActions::moveToTrash (home / "missing.song", home / "Trash").failed());
}

TEST (FileActions, ShowsTheFolderThroughXdgOpenWithThePathAsOneArgument)
{
    TemporaryFolder folder;
    const auto record = folder / "arguments.txt";
    // The script writes one line per argument, so a path split at its spaces would show up as
    // several lines.
    folder.writeScript ("bin/xdg-open", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.getFullPathName()
                                            + "'; done");
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // Put in front of the old value so that this script is found before an installed xdg-open.
    setenv ("PATH", ((folder / "bin").getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // A space, a command substitution and both kinds of quote: a shell that interpreted this path
    // would change or split it.
    const auto song = folder.write ("Odd $(touch x) 'name\"/a.song", "");
    const bool started = FileActions::showInFileManager (song);
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    ASSERT_TRUE (started);

    // The shell creates the file before printf has written to it, so its existence is awaited
    // first and its full content after that.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return record.existsAsFile(); }, 20000));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&] { return record.loadFileAsString() == song.getParentDirectory().getFullPathName() + "\n"; }, 20000))
        << record.loadFileAsString();
    EXPECT_FALSE ((folder / "x").exists());
}

TEST (FileActions, AFileWhoseNameStartsWithATildeGoesToTheTrashUnderItsOwnName)
{
    TemporaryFolder home;
    const auto trash = home / "share/Trash";
    home.makeFolder ("Songs");

    // A leading '~' is part of the name, not a home folder.
    const juce::File song (home.getFile().getFullPathName() + "/Songs/~Live.wav");
    ASSERT_TRUE (song.replaceWithText ("live"));

    ASSERT_TRUE (FileActions::moveToTrash (song, trash).wasOk());
    EXPECT_FALSE (song.exists());
    EXPECT_EQ (juce::File (trash.getFullPathName() + "/files/~Live.wav").loadFileAsString(), "live");
    // Unlike a space or '#', the '~' is written to the record as it is.
    EXPECT_TRUE (juce::File (trash.getFullPathName() + "/info/~Live.wav.trashinfo").loadFileAsString().contains ("/Songs/~Live.wav\n"));
}
