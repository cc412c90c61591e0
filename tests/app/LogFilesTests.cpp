/*
 * Checks how log files are named, claimed and pruned, how text written to std::cout turns into log
 * entries, and what the system report says. The file tests work in a temporary folder with
 * modification times set by hand, so age does not depend on when a file was made. The stream tests
 * compare captured log entries, and the report tests compare text. std::cout's buffer and the
 * LC_ALL variable belong to the whole process, so the tests that change them put them back before
 * judging the results.
 */
#include "app/CoutLogBuffer.h"
#include "app/LogFiles.h"
#include "app/SystemInfo.h"
#include "support/LogCapture.h"
#include "support/ScopedCommaDecimalLocale.h"
#include "support/TemporaryFolder.h"

#include <array>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace
{
// A temporary folder whose files get chosen ages, so a test can decide which of them pruning
// regards as the oldest.
struct LogFolder
{
    // A file whose modification time lies `minutesAgo` in the past.
    juce::File add (const juce::String& name, int minutesAgo) const
    {
        const auto file = folder.getFile().getChildFile (name);
        file.replaceWithText (name);
        // Set after the write, which would otherwise stamp the file with the present time.
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (minutesAgo));
        return file;
    }

    juce::StringArray remainingNames() const
    {
        juce::StringArray names;
        for (const auto& file : folder.getFile().findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());
        // Sorted because the order in which a folder lists its files is not fixed; expected lists
        // are sorted the same way before comparing.
        names.sort (false);
        return names;
    }

    lyrevale::test::TemporaryFolder folder;
};

// One name per day, padded to two digits: day 3 gives "Lyrevale Pro 5_2026-01-03_10-00-00.txt".
juce::String ownLogName (int day)
{
    return "Lyrevale Pro 5_2026-01-" + juce::String (day).paddedLeft ('0', 2) + "_10-00-00.txt";
}
} // namespace

TEST (LogFiles, RecognisesOnlyThisProgramsOwnLogNames)
{
    const LogFiles logs ("Lyrevale Pro 5");
    // The rejected names each miss something: digits in the brackets, the time, the whole stamp,
    // the right program name, the extension or a numeric second. The distinction matters because
    // pruning may delete a file whose name is accepted.
    const std::pair<const char*, bool> names[] = {
        { "Lyrevale Pro 5_2026-11-19_08-30-00.txt", true },
        { "Lyrevale Pro 5_2026-11-19_08-30-00(2).txt", true },
        { "Lyrevale Pro 5_2026-11-19_08-30-00(12).txt", true },
        { "Lyrevale Pro 5_2026-11-19_08-30-00().txt", false },
        { "Lyrevale Pro 5_2026-11-19_08-30-00(x).txt", false },
        { "Lyrevale Pro 5_2026-11-19.txt", false },
        { "Lyrevale Pro 5_notes.txt", false },
        { "Lyrevale Pro 4_2026-11-19_08-30-00.txt", false },
        { "Lyrevale Pro 5_2026-11-19_08-30-00.log", false },
        { "my notes.txt", false },
        { "Lyrevale Pro 5_2026-11-19_08-30-0a.txt", false },
    };
    for (const auto& [name, own] : names)
        EXPECT_EQ (logs.isOwnLogFileName (name), own) << name;
}

TEST (LogFiles, NewLogsAreDateStampedAndNeverReuseAName)
{
    LogFolder folder;
    const LogFiles logs ("Lyrevale Pro 5");
    // Months count from 0 in juce::Time, so 10 is November, and the last argument makes this local
    // time. That is why the names below read 2026-11-19.
    const auto start = juce::Time (2026, 10, 19, 8, 30, 5, 0, true);

    // Two runs started in the same second (two instances, say) each get a file of their own.
    const auto first = logs.claimNewLogFile (folder.folder.getFile(), start);
    EXPECT_EQ (first.getFileName(), "Lyrevale Pro 5_2026-11-19_08-30-05.txt");
    EXPECT_TRUE (first.existsAsFile());
    // The first claim has already created its file, so the same second is taken and the name moves
    // on to (2), then to (3).
    const auto second = logs.claimNewLogFile (folder.folder.getFile(), start);
    EXPECT_EQ (second.getFileName(), "Lyrevale Pro 5_2026-11-19_08-30-05(2).txt");
    // Numbered names must be recognised too, or pruning would leave them behind for good.
    EXPECT_TRUE (logs.isOwnLogFileName (second.getFileName()));
    EXPECT_EQ (logs.claimNewLogFile (folder.folder.getFile(), start).getFileName(),
               "Lyrevale Pro 5_2026-11-19_08-30-05(3).txt");

    // The first log is a plain file, so no folder can exist beneath it, and the result is an
    // invalid File.
    EXPECT_EQ (logs.claimNewLogFile (first.getChildFile ("not-a-folder"), start), juce::File())
        << "a folder that cannot be made gives no log";

    auto logger =
        logs.createDateStampedLogger (folder.folder.getFile(), "Lyrevale Pro 5 5.2.00  ---  Build date: Nov 19 2026");
    logger->logMessage ("first entry");
    // Read while the logger is still open, so an entry has to reach the file as it is logged.
    const auto text = logger->getLogFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("Lyrevale Pro 5 5.2.00  ---  Build date: Nov 19 2026"));
    // A missing entry fails here as well, since indexOf() then gives -1.
    EXPECT_LT (text.indexOf ("Build date"), text.indexOf ("first entry"));
}

TEST (LogFiles, PruningKeepsTheNewestTenOwnLogsAndNeverTouchesOtherFiles)
{
    LogFolder folder;
    // Day 1 becomes 999 minutes old and day 14 becomes 986, one minute between neighbours.
    for (int day = 1; day <= 14; ++day)
        folder.add (ownLogName (day), 1000 - day); // day 1 is the oldest
    // These three are older than every log above, so pruning by age alone would take them first.
    folder.add ("notes.txt", 5000);
    folder.add ("Lyrevale Pro 4_2020-01-01_10-00-00.txt", 6000);
    folder.add ("crash-report.dmp", 7000);

    const auto deleted = LogFiles ("Lyrevale Pro 5").pruneLogFiles (folder.folder.getFile(), 10);

    // Fourteen own logs less the ten kept leaves days 1 to 4 to delete; the other three files do
    // not count towards the limit.
    EXPECT_EQ (deleted.size(), 4);
    auto expected = juce::StringArray ({ "notes.txt", "Lyrevale Pro 4_2020-01-01_10-00-00.txt", "crash-report.dmp" });
    for (int day = 5; day <= 14; ++day)
        expected.add (ownLogName (day));
    expected.sort (false);
    EXPECT_EQ (folder.remainingNames(), expected);
}

TEST (LogFiles, PruningLeavesALogThatAnotherRunStillWrites)
{
    LogFolder folder;
    juce::Array<juce::File> logs;
    for (int day = 1; day <= 12; ++day)
        logs.add (folder.add (ownLogName (day), 1000 - day));

    {
        // Plays the part of another run that holds its log. The mark is given up at the end of
        // this block.
        const LogFiles::InUseMark stillRunning (logs[0]);
        ASSERT_TRUE (stillRunning.isHeld());
        EXPECT_TRUE (LogFiles::isMarkedInUse (logs[0]));

        // Twelve logs with a limit of ten put logs[0] and logs[1] up for deletion. The marked one
        // is passed over and logs[2] is not taken in its place, so eleven remain for now.
        LogFiles ("Lyrevale Pro 5").pruneLogFiles (folder.folder.getFile(), 10);
        EXPECT_TRUE (logs[0].existsAsFile()) << "the oldest log is still being written";
        EXPECT_FALSE (logs[1].existsAsFile());
        EXPECT_TRUE (logs[2].existsAsFile());
    }

    EXPECT_FALSE (LogFiles::isMarkedInUse (logs[0]));
    // Eleven logs are left and the limit is ten, so only the oldest, now unmarked, has to go.
    LogFiles ("Lyrevale Pro 5").pruneLogFiles (folder.folder.getFile(), 10);
    EXPECT_FALSE (logs[0].existsAsFile()) << "once that run ended it is pruned like the others";
}

TEST (LogFiles, FewerThanTheLimitDeletesNothing)
{
    LogFolder folder;
    for (int day = 1; day <= 10; ++day)
        folder.add (ownLogName (day), day);
    // Exactly ten logs is the boundary: the limit is reached but not exceeded.
    EXPECT_TRUE (LogFiles ("Lyrevale Pro 5").pruneLogFiles (folder.folder.getFile(), 10).isEmpty());
    EXPECT_EQ (folder.remainingNames().size(), 10);
}

TEST (CoutLogBuffer, EachSynchronisedLineBecomesOneLogEntry)
{
    lyrevale::test::LogCapture log;
    // Kept so that std::cout can be given back its own buffer once the output has been captured.
    auto* const previous = std::cout.rdbuf();
    dbgStreamForCout().redirectStandardOutput();

    std::cout << "Analysis says " << 42 << std::endl;
    std::cout << "partial";
    // Taken between the two halves of a line, to show that text waits for a flush before it
    // becomes an entry.
    const auto beforeFlush = log.getLines();
    std::cout << " line" << std::flush;
    std::cout << std::flush;

    std::cout.rdbuf (previous);

    EXPECT_EQ (beforeFlush, juce::StringArray ("Analysis says 42"));
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "Analysis says 42", "partial line" }))
        << "an empty flush writes no entry";
}

TEST (CoutLogBuffer, LinesFromSeveralThreadsArriveWhole)
{
    lyrevale::test::LogCapture log;
    CoutLogBuffer buffer;

    // Each thread writes its lines in pieces and synchronises after each, as std::endl does.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back (
            [&buffer, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    // Writing a line in three pieces lets other threads get in between, so lines
                    // stay whole only if each thread's text is held apart until it synchronises.
                    for (const auto& piece : { "thread " + std::to_string (t), " line " + std::to_string (i), std::string ("\n") })
                        buffer.sputn (piece.data(), (std::streamsize) piece.size());
                    buffer.pubsync();
                }
            });
    for (auto& writer : writers)
        writer.join();

    const auto lines = log.getLines();
    ASSERT_EQ (lines.size(), 800) << "one entry per line, none merged";
    std::array<int, 4> next {};
    for (const auto& line : lines)
    {
        const auto t = line.fromFirstOccurrenceOf ("thread ", false, false).getIntValue();
        // Guards the index used below. A line without "thread " reads as 0, passes here and fails
        // the comparison that follows.
        ASSERT_TRUE (t >= 0 && t < 4) << line;
        EXPECT_EQ (line, "thread " + juce::String (t) + " line " + juce::String (next[(size_t) t]++)) << line;
    }

    // A line still being written on one thread stays out of another thread's entry.
    log.clear();
    const std::string start = "first half", rest = " second half\n", other = "another thread\n";
    buffer.sputn (start.data(), (std::streamsize) start.size());
    // Joined at once, which fixes the order: this line is started and synchronised while the first
    // thread's line is half written.
    std::thread ([&] {
        buffer.sputn (other.data(), (std::streamsize) other.size());
        buffer.pubsync();
    }).join();
    buffer.sputn (rest.data(), (std::streamsize) rest.size());
    buffer.pubsync();
    // Entries follow the order of synchronising, not the order in which the lines were begun.
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "another thread", "first half second half" }));
}

TEST (SystemInfo, DisplayReportListsEveryDisplayAndTheOrientation)
{
    juce::Displays::Display main;
    main.isMain = true;
    main.totalArea = { 0, 0, 2560, 1440 };
    main.userArea = { 0, 30, 2560, 1410 };
    main.dpi = 108.5;
    main.scale = 1.25;
    juce::Displays::Display side;
    side.isMain = false;
    side.totalArea = { 2560, 0, 1080, 1920 };
    side.userArea = side.totalArea;
    side.dpi = 96.0;
    side.scale = 1.0;

    // Areas print as x, y, width and height. Numbers drop a needless fraction, so 96.0 appears as
    // 96 while 108.5 stays as it is.
    EXPECT_EQ (SystemInfo::getDisplayReport ({ main, side }, juce::Desktop::rotatedClockwise),
               "Display 1 (main):\r\n"
               "  Total area: 0 0 2560 1440\r\n"
               "  User area:  0 30 2560 1410\r\n"
               "  DPI: 108.5\r\n"
               "  Scale: 1.25\r\n"
               "Display 2:\r\n"
               "  Total area: 2560 0 1080 1920\r\n"
               "  User area:  2560 0 1080 1920\r\n"
               "  DPI: 96\r\n"
               "  Scale: 1\r\n"
               "Orientation: Rotated Clockwise\r\n");
}

TEST (SystemInfo, TheSystemBlockHasItsLabelledLinesInOrder)
{
    const auto lines = juce::StringArray::fromLines (SystemInfo::logSystemInfo());
    // Values differ from machine to machine, so only the labels with their padding are compared.
    const char* labels[] = { "Device type:      ",          "CPU vendor:       ", "CPU model:        ",
                             "CPU has SSE:      ",          "CPU has SSE2:     ", "CPU has SSE3:     ",
                             "CPU has SSSE3:    ",          "CPU has SSE4.1:   ", "CPU has SSE4.2:   ",
                             "CPU has AVX2:     ",          "CPU has Neon:     ", "User region:      ",
                             "User language:    ",          "Display language: ", "File System roots: ",
                             "Free space in home folder: ", "Display 1" };
    // Index of the last label found. Each search starts one line further on, so labels must come
    // in this order, though other lines may stand between them.
    int at = -1;
    for (const auto* label : labels)
    {
        int found = -1;
        for (int i = at + 1; i < lines.size() && found < 0; ++i)
            if (lines[i].startsWith (label))
                found = i;
        EXPECT_GT (found, at) << label;
        // A missing label leaves the position where it was, so the labels after it are still
        // checked.
        at = std::max (at, found);
    }
    // One line may follow the orientation. StringArray gives an empty string for an index out of
    // range, so a report that is too short fails instead of reading past the end.
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("Orientation: ") ||
                 lines[lines.size() - 2].startsWith ("Orientation: "));
}

TEST (SystemInfo, ReadingTheUsersLanguageLeavesNumbersReadWithAPoint)
{
    // A locale with a decimal comma, named by the user's environment as on a German desktop, while
    // the process itself runs in the C locale as every program starts.
    lyrevale::test::ScopedCommaDecimalLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    // Copied at once, because a later setlocale() call may overwrite the text behind the returned
    // pointer.
    const std::string german (std::setlocale (LC_ALL, nullptr));
    std::setlocale (LC_ALL, "C");
    const auto* previous = std::getenv ("LC_ALL");
    // The value is copied before setenv() can invalidate it; afterwards the pointer only tells
    // whether the variable was set at all.
    const std::string previousValue = previous != nullptr ? previous : "";
    setenv ("LC_ALL", german.c_str(), 1);

    const auto info = SystemInfo::logSystemInfo();
    const std::string after (std::setlocale (LC_ALL, nullptr));
    // strtod() follows the process locale: with a decimal comma it would stop at the point and
    // return 0 instead of 0.5.
    const auto half = std::strtod ("0.5", nullptr);

    // A variable that was not set before is removed rather than left empty.
    if (previous != nullptr)
        setenv ("LC_ALL", previousValue.c_str(), 1);
    else
        unsetenv ("LC_ALL");

    EXPECT_TRUE (info.contains ("User language:    German")) << "the user's language is still reported";
    EXPECT_EQ (after, "C");
    EXPECT_EQ (half, 0.5);
}
