#include "settings/ClosableLogger.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (ClosableLogger, WritesWholeEntriesUntilClosedThenDropsThemWhileOthersStillLog)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "run.txt";

    ClosableLogger logger;
    EXPECT_EQ (logger.getLogFile(), juce::File()) << "nothing is written before a file logger is opened";
    logger.logMessage ("before opening");

    EXPECT_EQ (logger.open (std::make_unique<juce::FileLogger> (file, "welcome")), nullptr);
    EXPECT_EQ (logger.getLogFile(), file);

    // Jobs that keep logging through the logger they fetched while the log is closed and its file
    // logger deleted: their later lines are dropped, nothing reaches the deleted file logger.
    std::atomic<int> started { 0 };
    std::vector<std::thread> jobs;
    for (int t = 0; t < 4; ++t)
        jobs.emplace_back (
            [&, t]
            {
                ClosableLogger* fetched = &logger;
                for (int i = 0; i < 2000; ++i)
                {
                    fetched->logMessage ("job " + juce::String (t) + " entry " + juce::String (i) + " done");
                    if (i == 10)
                        ++started;
                }
            });

    while (started.load() < 4)
        std::this_thread::yield();
    auto fileLogger = logger.close();
    ASSERT_NE (fileLogger, nullptr);
    fileLogger.reset();
    for (auto& job : jobs)
        job.join();

    logger.logMessage ("after closing");
    EXPECT_EQ (logger.getLogFile(), juce::File());

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    // The file logger's own header, then the entries.
    const auto header = lines.indexOf ("welcome");
    ASSERT_GE (header, 0);
    while (lines.size() > header && !lines[header].startsWith ("Log started"))
        lines.remove (header);
    ASSERT_GT (lines.size(), header);
    lines.removeRange (0, header + 1);
    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("job ") && line.endsWith (" done")) << "a whole entry: " << line;
    EXPECT_FALSE (lines.contains ("before opening"));
    EXPECT_FALSE (lines.contains ("after closing"));
}
