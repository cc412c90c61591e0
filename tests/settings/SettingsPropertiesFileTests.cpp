/*
 * Tests when and how SettingsPropertiesFile puts its values on disk, using real files in temporary
 * folders. The save delay in the options decides the path: below zero only an explicit save
 * writes, zero writes within setValue, and a positive delay leaves the write to a timer, which
 * needs the message loop to run. The tests also hold it to the exact bytes juce::PropertiesFile
 * writes, and to keeping the previous file whole when a write is cut short.
 */
#include "jobs/LambdaTimer.h"
#include "settings/SettingsPropertiesFile.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

TEST (SettingsPropertiesFile, WritesTheFileByteForByteAsTheFrameworkDoes)
{
    lyrevale::test::TemporaryFolder folder;
    juce::PropertiesFile::Options options;
    // A negative delay turns automatic saving off, so both files are written once, by the save()
    // calls below, with all four values in them.
    options.millisecondsBeforeSaving = -1;

    juce::PropertiesFile framework (folder / "framework.xml", options);
    SettingsPropertiesFile own (folder / "own.xml", options);
    // The casts give the list one common pointer type, so both objects get identical values in the
    // same order, which a comparison byte for byte depends on. The values cover escaped
    // characters, a line break, a value that is itself XML, an empty text and one of 200
    // characters.
    for (auto* file : { static_cast<juce::PropertiesFile*> (&framework), static_cast<juce::PropertiesFile*> (&own) })
    {
        file->setValue ("Plain", "a \"quoted\" & <marked> text\nover two lines");
        file->setValue ("Tree", "<AppSettings Volume=\"0.5\"><Child name=\"x\"/></AppSettings>");
        file->setValue ("Empty", "");
        file->setValue ("Long", juce::String::repeatedString ("word ", 40));
    }

    ASSERT_TRUE (framework.save());
    ASSERT_TRUE (own.save());
    EXPECT_FALSE (own.needsToBeSaved());

    juce::MemoryBlock expected, written;
    ASSERT_TRUE ((folder / "framework.xml").loadFileAsData (expected));
    ASSERT_TRUE ((folder / "own.xml").loadFileAsData (written));
    EXPECT_EQ (written, expected);

    SettingsPropertiesFile readBack (folder / "own.xml", options);
    EXPECT_EQ (readBack.getValue ("Plain"), "a \"quoted\" & <marked> text\nover two lines");
    EXPECT_TRUE (readBack.getValue ("Tree").contains ("<Child name=\"x\"/>"));
}

TEST (SettingsPropertiesFile, AFileThatMayNotBeWrittenIsNeverWritten)
{
    lyrevale::test::TemporaryFolder folder;
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = 0;
    // Set against a delay of zero, which by itself would write at the first change: doNotSave has
    // to win over it, and over an explicit save() too.
    options.doNotSave = true;

    {
        // The inner scope destroys the object before the folder is checked, so a write made on
        // destruction would be noticed as well.
        SettingsPropertiesFile file (folder / "settings.xml", options);
        file.setValue ("Key", "value");
        EXPECT_FALSE (file.save());
    }
    EXPECT_FALSE ((folder / "settings.xml").exists());

    // Written at every change with no delay.
    options.doNotSave = false;
    SettingsPropertiesFile file (folder / "settings.xml", options);
    file.setValue ("Key", "value");
    EXPECT_FALSE (file.needsToBeSaved());
    EXPECT_TRUE ((folder / "settings.xml").loadFileAsString().contains ("name=\"Key\" val=\"value\""));
}

TEST (SettingsPropertiesFile, AChangeIsWrittenByTheTimerAfterTheDelay)
{
    lyrevale::test::TemporaryFolder folder;
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = 20;

    SettingsPropertiesFile file (folder / "settings.xml", options);
    file.setValue ("Key", "value");
    // Holds however slow the machine is, because no message loop has run since the change and the
    // timer could not fire.
    EXPECT_FALSE ((folder / "settings.xml").exists()) << "not at once";

    // Waits in slices of 10 ms, at most 1000 of them or about 10 s, and stops as soon as the
    // change has been written.
    for (int i = 0; i < 1000 && file.needsToBeSaved(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_FALSE (file.needsToBeSaved());
    EXPECT_TRUE ((folder / "settings.xml").loadFileAsString().contains ("name=\"Key\" val=\"value\""));
}

TEST (SettingsPropertiesFile, ADelayedWriteThatTheDiskCutsShortKeepsTheWholePreviousFile)
{
    lyrevale::test::TemporaryFolder folder;
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = 20;
    const auto target = folder / "settings.xml";

    // Two versions of the same size, so the disk's room can be set to end just short of the second.
    SettingsPropertiesFile file (target, options);
    file.setValue ("Notes", juce::String::repeatedString ("a", 5000));
    ASSERT_TRUE (file.save());
    const auto previous = target.loadFileAsString();

    {
        // The second text is as long as the first, so with room for 10 bytes less than the old
        // file the write fails only at its very end, when nearly all of it is out.
        const lyrevale::test::ScopedFileSizeLimit limit ((rlim_t) target.getSize() - 10);
        ASSERT_TRUE (limit.isActive());
        file.setValue ("Notes", juce::String::repeatedString ("b", 5000));

        // Timers fire in the order they fall due: once this one has, the delayed write has been tried.
        bool later = false;
        // The callback stops its own timer and so runs once. It falls due after 20 * 10 = 200 ms,
        // well behind the delayed save at 20 ms.
        LambdaTimer after ([&later, &after]
                           {
                               after.stopTimer();
                               later = true;
                           });
        after.startTimer (options.millisecondsBeforeSaving * 10);
        while (!later)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    EXPECT_EQ (target.loadFileAsString(), previous) << "the settings are whole, as they were";
    EXPECT_TRUE (file.needsToBeSaved()) << "a cut write is no save";
    // Only settings.xml may remain; a temporary file left beside it would make the count 2.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";

    // The limit ended with the block above. A save that finds nothing to write also counts as a
    // success, so the text is checked as well.
    ASSERT_TRUE (file.saveIfNeeded()) << "with room again the file is written";
    EXPECT_TRUE (target.loadFileAsString().contains ("bbbb"));
}
