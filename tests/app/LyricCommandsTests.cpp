#include "app/LyricCommands.h"

#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using lyrevale::test::TemporaryFolder;

TEST (LyricCommands, ExportedLyricsHaveCrLfLineEndsAndReplaceTheChosenFile)
{
    TemporaryFolder folder;
    const auto file = folder.write ("song.lrc", "older lyrics");
    ASSERT_TRUE (LyricCommands::writeWithCrLf (file, "[00:01.00]one\n[00:02.00]two\r\nthree"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "[00:01.00]one\r\n[00:02.00]two\r\nthree");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (LyricCommands, AnExportCutShortByAFullDiskFailsAndKeepsTheOlderFile)
{
    TemporaryFolder folder;
    const auto file = folder.write ("song.txt", "older lyrics");
    juce::String text;
    for (int i = 0; i < 100; ++i)
        text << "a line of the song " << i << "\n";

    bool written = true;
    {
        // A file-size limit cuts the text short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (256);
        ASSERT_TRUE (limit.isActive());
        written = LyricCommands::writeWithCrLf (file, text);
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (file.loadFileAsString(), "older lyrics");
    EXPECT_EQ (folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "no temporary file is left";
}
