#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "settings/SettingsLoader.h"
#include "support/LogCapture.h"
#include "support/SettingsFileWriter.h"
#include "support/TemporaryFolder.h"

namespace
{
struct LoaderFolder
{
    juce::File settingsFile() const { return lyrevale::test::settingsFileIn (root.getFile()); }
    juce::File olderInstall() const { return root / "Verdanta/Lyrevale"; }

    juce::File keptAside() const
    {
        const auto found = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                               "Lyrevale.settings-unreadable-*.xml");
        return found.size() == 1 ? found.getFirst() : juce::File();
    }

    lyrevale::test::TemporaryFolder root;
};

struct UnreadableCase
{
    const char* description;
    const char* content;
};

class UnreadableSettingsFile : public ::testing::TestWithParam<UnreadableCase>
{
};
} // namespace

TEST_P (UnreadableSettingsFile, IsKeptAsideAndReportedWhileTheStartUsesDefaults)
{
    LoaderFolder folder;
    const juce::String original (GetParam().content);
    ASSERT_TRUE (folder.settingsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder.settingsFile().replaceWithText (original, false, false, "\n"));

    lyrevale::test::LogCapture log;
    std::unique_ptr<AppSettings> settings;
    SettingsLoader loader (AppSettings::getDefaultOptions(), folder.settingsFile());
    loader.load (settings);

    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->wasFileReadSuccessfully());
    EXPECT_EQ (settings->getSettingsVersion(), AppSettings::currentSettingsVersion);
    EXPECT_EQ (log.count ("Error reading settings file. Setting to default values."), 1);

    const auto kept = folder.keptAside();
    ASSERT_TRUE (kept.existsAsFile()) << "the unreadable file must not be lost";
    EXPECT_EQ (kept.loadFileAsString(), original);
    EXPECT_EQ (loader.getKeptAsideFiles(), juce::Array<juce::File> { kept });
    EXPECT_TRUE (log.containsText (kept.getFullPathName()));

    EXPECT_TRUE (settings->saveIfNeeded());
    settings.reset();
    EXPECT_EQ (
        lyrevale::test::readSettingsEntry (folder.settingsFile(), "AppSettings").contains ("SettingsVersion=\"10\""),
        true)
        << "a fresh file with defaults replaces it";
}

INSTANTIATE_TEST_SUITE_P (Contents, UnreadableSettingsFile,
                          ::testing::Values (UnreadableCase { "NotXml", "this is not a settings file" },
                                             UnreadableCase { "Truncated", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n"
                                                                           "  <VALUE name=\"AppSettings\"><AppSet" },
                                             UnreadableCase { "Empty", "" },
                                             UnreadableCase { "WrongBinary", "\x01\x02\x03\x04garbage" }),
                          [] (const auto& info) { return std::string (info.param.description); });

TEST (SettingsStore, NeverWritesOverAFileItCouldNotRead)
{
    LoaderFolder folder;
    ASSERT_TRUE (folder.settingsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder.settingsFile().replaceWithText ("<PROPERTIES><VALUE name="));
    {
        AppSettings settings (folder.settingsFile(), AppSettings::getDefaultOptions());
        EXPECT_FALSE (settings.wasFileReadSuccessfully());
        settings.appSettings.setProperty (IDs::LoadLastSong, false, nullptr);
        settings.setNeedsToBeSaved (true);
        EXPECT_FALSE (settings.saveIfNeeded()) << "the write is refused, and said so";
    }
    EXPECT_EQ (folder.settingsFile().loadFileAsString(), "<PROPERTIES><VALUE name=");
}

namespace
{
struct ImportCase
{
    const char* description;
    bool olderHasSettings;
    bool olderHasLabelSets;
    bool answer;
    bool settingsWereReset;
    bool expectQuestion;
    bool expectImportedValue;
    bool expectLabelSetsCopied;
};

class ImportOfOlderInstall : public ::testing::TestWithParam<ImportCase>
{
};
} // namespace

TEST_P (ImportOfOlderInstall, FollowsTheAnswerAndAlwaysBringsTheLabelSets)
{
    const auto& c = GetParam();
    LoaderFolder folder;
    ASSERT_TRUE (folder.olderInstall().createDirectory().wasOk());
    if (c.olderHasSettings)
    {
        ASSERT_TRUE (lyrevale::test::writeSettingsFile (folder.olderInstall().getChildFile ("Lyrevale.settings.xml"),
                                                        { { "AppSettings", "<AppSettings SettingsVersion=\"9\" "
                                                                           "ChordModel=\"Imported\"/>" } }));
    }
    if (c.olderHasLabelSets)
    {
        ASSERT_TRUE (folder.olderInstall().getChildFile ("marker_label_sets/Mine/Old.mset").create().wasOk());
    }

    lyrevale::test::LogCapture log;
    int questions = 0;
    std::unique_ptr<AppSettings> settings;
    SettingsLoader loader (AppSettings::getDefaultOptions(), folder.settingsFile());
    loader.settingsWereReset = c.settingsWereReset;
    loader.askToImportExistingSettings = [&]
    {
        ++questions;
        return c.answer;
    };
    loader.load (settings);

    EXPECT_EQ (questions, c.expectQuestion ? 1 : 0);
    EXPECT_EQ (settings->appSettings[IDs::ChordModel].toString() == "Imported", c.expectImportedValue);
    const auto copied = folder.settingsFile().getSiblingFile ("marker_label_sets/Mine/Old.mset");
    EXPECT_EQ (copied.existsAsFile(), c.expectLabelSetsCopied);
    EXPECT_EQ (log.contains ("Migrating label sets from Lyrevale install..."), c.expectLabelSetsCopied);
}

INSTANTIATE_TEST_SUITE_P (Answers, ImportOfOlderInstall,
                          ::testing::Values (ImportCase { "Yes", true, true, true, false, true, true, true },
                                             ImportCase { "No", true, true, false, false, true, false, true },
                                             ImportCase { "YesWithoutLabelSets", true, false, true, false, true, true,
                                                          false },
                                             ImportCase { "AfterAReset", true, true, true, true, false, false, false }),
                          [] (const auto& info) { return std::string (info.param.description); });

TEST (SettingsLoaderImport, IsNotOfferedWhenASettingsFileExistsOrNoOlderInstallDoes)
{
    LoaderFolder folder;
    int questions = 0;
    std::unique_ptr<AppSettings> settings;

    SettingsLoader first (AppSettings::getDefaultOptions(), folder.settingsFile());
    first.askToImportExistingSettings = [&] { return ++questions > 0; };
    first.load (settings);
    settings.reset();
    EXPECT_EQ (questions, 0) << "no older install";

    ASSERT_TRUE (folder.olderInstall().createDirectory().wasOk());
    SettingsLoader second (AppSettings::getDefaultOptions(), folder.settingsFile());
    second.askToImportExistingSettings = [&] { return ++questions > 0; };
    second.load (settings);
    EXPECT_EQ (questions, 0) << "the settings file exists";
}

TEST (SettingsLoaderImport, AnUnreadableFileIsKeptAsideAndTheImportOfferedAgain)
{
    LoaderFolder folder;
    ASSERT_TRUE (folder.olderInstall().createDirectory().wasOk());
    ASSERT_TRUE (folder.settingsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder.settingsFile().replaceWithText ("broken"));

    int questions = 0;
    std::unique_ptr<AppSettings> settings;
    SettingsLoader loader (AppSettings::getDefaultOptions(), folder.settingsFile());
    loader.askToImportExistingSettings = [&]
    {
        ++questions;
        return false;
    };
    loader.load (settings);

    EXPECT_EQ (questions, 1);
    EXPECT_TRUE (folder.keptAside().existsAsFile());
    EXPECT_TRUE (settings->wasFileReadSuccessfully());
}
