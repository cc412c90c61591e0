/*
 * Checks which file a start opens, given the command line, a file recorded from another start and
 * the most recent song. The tests fill one Inputs value and ask for a choice: a recorded file
 * comes first, then the first usable argument, then the recent song. Turning loadLastSong off
 * overrules all three, whereas a failed start or a held shift key holds back only the recent song.
 */
#include "app/StartupFileChoice.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
struct StartupFileChoiceTest : ::testing::Test
{
    StartupFileChoiceTest()
    {
        inputs.workingDirectory = folder.getFile();
        inputs.firstRecentFile = lastSong;
    }

    StartupFileChoice choose() const { return StartupFileChoice::choose (inputs); }

    // Must be declared before lastSong and named: members are built in declaration order, and the
    // initialisers of those two write into this folder.
    lyrevale::test::TemporaryFolder folder;
    juce::File lastSong = folder.write ("Songs/Last.lvsong/Last.song", "song");
    juce::File named = folder.write ("Music/named.wav", "audio");
    StartupFileChoice::Inputs inputs;
};
} // namespace

TEST_F (StartupFileChoiceTest, TheFirstArgumentThatNamesAnExistingFileWins)
{
    // An option, a missing file and a plain folder are passed over in turn. The fourth entry is
    // the first existing file, and the song behind it loses by position although it exists too.
    inputs.parameters = { "--verbose", "Music/missing.wav", "Music", "Music/named.wav", "Songs/Last.lvsong/Last.song" };
    const auto choice = choose();
    EXPECT_EQ (choice.file, named) << "resolved against the working folder; folders and missing files are skipped";
    EXPECT_FALSE (choice.fromRecentList);
    EXPECT_TRUE (choice.shouldOpen);

    inputs.parameters = { named.getFullPathName() };
    EXPECT_EQ (choose().file, named) << "absolute paths as they are";

    // An option is not taken for a file, even where a file of its name lies in the working folder.
    folder.write ("--safe-mode", "not a song");
    inputs.parameters = { "--safe-mode", "Music/named.wav" };
    EXPECT_EQ (choose().file, named);
}

TEST_F (StartupFileChoiceTest, WithoutAFileArgumentTheLastSongReopens)
{
    inputs.parameters = { "--verbose", "Music/missing.wav" };
    const auto choice = choose();
    EXPECT_EQ (choice.file, lastSong);
    EXPECT_TRUE (choice.fromRecentList);
    EXPECT_TRUE (choice.shouldOpen);
}

TEST_F (StartupFileChoiceTest, TheLastSongStaysClosedAfterAFailedStartWhileShiftIsHeldOrWhenItIsGone)
{
    // The rows are a failed start, a held shift key, a recent file that does not exist and no
    // recent file at all. Each condition alone is enough to keep the last song closed.
    for (const auto& [failed, shift, recent] :
         { std::tuple { true, false, lastSong }, std::tuple { false, true, lastSong },
           std::tuple { false, false, folder / "Songs/Gone.song" }, std::tuple { false, false, juce::File() } })
    {
        inputs.previousStartFailed = failed;
        inputs.shiftHeld = shift;
        inputs.firstRecentFile = recent;
        const auto choice = choose();
        EXPECT_FALSE (choice.shouldOpen) << failed << shift << recent.getFullPathName();
        EXPECT_FALSE (choice.fromRecentList);

        // A file named on the command line still opens.
        inputs.parameters = { "Music/named.wav" };
        EXPECT_EQ (choose().file, named);
        EXPECT_TRUE (choose().shouldOpen);
        // The inputs are shared by all passes of the loop. Left in place, the argument would make
        // the next row open named.wav instead of testing the recent song.
        inputs.parameters.clear();
    }
}

TEST_F (StartupFileChoiceTest, LoadLastSongOffOpensNothingAtAll)
{
    inputs.loadLastSong = false;
    EXPECT_FALSE (choose().shouldOpen);
    inputs.parameters = { "Music/named.wav" };
    EXPECT_FALSE (choose().shouldOpen) << "not even a file named on the command line";
    inputs.commandLineFile = named.getFullPathName();
    EXPECT_FALSE (choose().shouldOpen);
}

TEST_F (StartupFileChoiceTest, AFileRecordedFromAnotherStartComesBeforeTheArguments)
{
    const auto other = folder.write ("Music/other.wav", "audio");
    inputs.commandLineFile = other.getFullPathName();
    inputs.parameters = { "Music/named.wav" };
    EXPECT_EQ (choose().file, other);
    EXPECT_TRUE (choose().shouldOpen);
}

TEST_F (StartupFileChoiceTest, ASongFolderOpensLikeItsSongFile)
{
    const auto songFolder = lastSong.getParentDirectory();
    // With no recent file, a choice below can only come from the arguments or the recorded file.
    inputs.firstRecentFile = juce::File();

    inputs.parameters = { "Music", "Songs/Last.lvsong", "Music/named.wav" };
    auto choice = choose();
    EXPECT_EQ (choice.file, songFolder) << "plain folders are still skipped";
    EXPECT_TRUE (choice.shouldOpen);
    EXPECT_FALSE (choice.fromRecentList);

    // Named by another start as well.
    inputs.parameters.clear();
    inputs.commandLineFile = songFolder.getFullPathName();
    EXPECT_EQ (choose().file, songFolder);
    EXPECT_TRUE (choose().shouldOpen);

    // A folder that only looks like one by name, when it is missing, opens nothing.
    inputs.commandLineFile = (folder / "Songs/Gone.lvsong").getFullPathName();
    EXPECT_FALSE (choose().shouldOpen);
    // An empty File stands for no match: the first name is missing, and Songs exists but is a
    // plain folder.
    EXPECT_EQ (StartupFileChoice::findFirstExistingFile ({ "Songs/Gone.lvsong", "Songs" }, folder.getFile()),
               juce::File());
}
