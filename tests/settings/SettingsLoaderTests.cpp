#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "settings/SettingsLoader.h"
#include "support/LogCapture.h"
#include "support/PipeFiles.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SettingsFileWriter.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <cstring>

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

// The older install's label sets also come in when this install is in use and only its settings
// file is missing (deleted, or kept aside as unreadable): the user's own scheme files stay as they are.
TEST (SettingsLoaderImport, OlderLabelSetsNeverReplaceTheUsersOwnSchemeFiles)
{
    for (const bool damagedFile : { false, true })
    {
        SCOPED_TRACE (damagedFile ? "the settings file was unreadable" : "the settings file was missing");
        LoaderFolder folder;
        const auto labelSets = folder.settingsFile().getSiblingFile ("marker_label_sets");
        const auto olderLabelSets = folder.olderInstall().getChildFile ("marker_label_sets");
        ASSERT_TRUE (labelSets.getChildFile ("Mine/Shared.mset").create().wasOk());
        ASSERT_TRUE (labelSets.getChildFile ("Mine/Shared.mset").replaceWithText ("the user's edit"));
        ASSERT_TRUE (olderLabelSets.getChildFile ("Mine/Shared.mset").create().wasOk());
        ASSERT_TRUE (olderLabelSets.getChildFile ("Mine/Shared.mset").replaceWithText ("older"));
        ASSERT_TRUE (olderLabelSets.getChildFile ("Mine/OnlyOlder.mset").create().wasOk());
        ASSERT_TRUE (olderLabelSets.getChildFile ("Mine/OnlyOlder.mset").replaceWithText ("older only"));
        if (damagedFile)
        {
            ASSERT_TRUE (folder.settingsFile().replaceWithText ("broken"));
        }

        std::unique_ptr<AppSettings> settings;
        SettingsLoader loader (AppSettings::getDefaultOptions(), folder.settingsFile());
        loader.askToImportExistingSettings = [] { return false; };
        loader.load (settings);

        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (labelSets.getChildFile ("Mine/Shared.mset").loadFileAsString(), "the user's edit");
        EXPECT_EQ (labelSets.getChildFile ("Mine/OnlyOlder.mset").loadFileAsString(), "older only")
            << "schemes the user does not have still come in";
    }
}

TEST (SettingsLoaderImport, ASchemeCopyCutShortByAFullDiskIsNotKept)
{
    LoaderFolder folder;
    const auto older = folder.olderInstall().getChildFile ("marker_label_sets/Mine/Big.mset");
    ASSERT_TRUE (older.create().wasOk());
    ASSERT_TRUE (older.replaceWithText (juce::String::repeatedString ("<colour/>", 250000)));
    const auto size = older.getSize();

    std::unique_ptr<AppSettings> settings;
    SettingsLoader loader (AppSettings::getDefaultOptions(), folder.settingsFile());
    loader.askToImportExistingSettings = [] { return false; };
    {
        // The disk fills up part-way through the scheme (every built-in file still fits).
        lyrevale::test::ScopedFileSizeLimit limit ((rlim_t) size / 2);
        ASSERT_TRUE (limit.isActive());
        loader.load (settings);
    }

    ASSERT_NE (settings, nullptr);
    EXPECT_FALSE (folder.settingsFile().getSiblingFile ("marker_label_sets/Mine/Big.mset").exists())
        << "a cut copy would stay, as a file already there is never copied again";
    EXPECT_EQ (older.getSize(), size);
}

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

// An older install's settings file that turns out unreadable once imported is kept aside like any
// other, and the start goes on from defaults: the user is not asked again to import the same file,
// which would leave a store that never saves, at this start and every later one.
TEST (SettingsLoaderImport, AnImportedFileThatCannotBeReadIsNotOfferedAgain)
{
    LoaderFolder folder;
    ASSERT_TRUE (folder.olderInstall().createDirectory().wasOk());
    ASSERT_TRUE (folder.olderInstall().getChildFile ("Lyrevale.settings.xml").replaceWithText ("broken"));

    int questions = 0;
    std::unique_ptr<AppSettings> settings;
    SettingsLoader loader (AppSettings::getDefaultOptions(), folder.settingsFile());
    loader.askToImportExistingSettings = [&]
    {
        ++questions;
        return true;
    };
    loader.load (settings);

    EXPECT_EQ (questions, 1);
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->wasFileReadSuccessfully());
    EXPECT_EQ (folder.keptAside().loadFileAsString(), "broken");
    EXPECT_EQ (folder.olderInstall().getChildFile ("Lyrevale.settings.xml").loadFileAsString(), "broken")
        << "the older install stays as it was";

    settings->setNeedsToBeSaved (true);
    EXPECT_TRUE (settings->saveIfNeeded());
    EXPECT_TRUE (
        lyrevale::test::readSettingsEntry (folder.settingsFile(), "AppSettings").contains ("SettingsVersion=\"10\""));
}

// Pipes named like the older install's settings file or one of its schemes would hold the start until
// something wrote to them: they are not copied, and the rest comes in.
TEST (SettingsLoaderImport, PipesInTheOlderInstallAreNotWaitedOn)
{
    for (const auto* pipeName : { "Lyrevale.settings.xml", "marker_label_sets/Mine/Pipe.mset" })
    {
        SCOPED_TRACE (pipeName);
        LoaderFolder folder;
        const auto pipe = folder.olderInstall().getChildFile (pipeName);
        const auto olderScheme = folder.olderInstall().getChildFile ("marker_label_sets/Mine/Old.mset");
        ASSERT_TRUE (olderScheme.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (olderScheme.replaceWithText ("<scheme/>"));
        ASSERT_TRUE (lyrevale::test::makePipe (pipe));

        std::unique_ptr<AppSettings> settings;
        SettingsLoader loader (AppSettings::getDefaultOptions(), folder.settingsFile());
        loader.askToImportExistingSettings = [] { return true; };
        const auto readOk = lyrevale::test::readWithoutWaitingOn (
            pipe,
            [&]
            {
                loader.load (settings);
                return settings != nullptr && settings->wasFileReadSuccessfully();
            },
            "the import");
        EXPECT_TRUE (readOk);

        const auto schemes = folder.settingsFile().getSiblingFile ("marker_label_sets/Mine");
        EXPECT_FALSE (schemes.getChildFile ("Pipe.mset").exists());
        EXPECT_EQ (schemes.getChildFile ("Old.mset").loadFileAsString(), "<scheme/>");
        EXPECT_TRUE (loader.getKeptAsideFiles().isEmpty()) << "nothing unreadable was imported";
    }
}

namespace
{
// Elements nested `levels` deep, as markup or written with the given escaped tags.
juce::String nestedElements (int levels, const char* open = "<a>", const char* close = "</a>")
{
    juce::String text;
    text.preallocateBytes ((size_t) levels * (std::strlen (open) + std::strlen (close)));
    for (int i = 0; i < levels; ++i)
        text << open;
    for (int i = 0; i < levels; ++i)
        text << close;
    return text;
}

// The same, escaped as the text of an entry.
juce::String escapedNestedElements (int levels)
{
    return nestedElements (levels, "&lt;a&gt;", "&lt;/a&gt;");
}

class CraftedSettingsFile : public ::testing::TestWithParam<UnreadableCase>
{
};
} // namespace

// Files that would crash the framework's reader (endless entity expansion, a stack overflow from
// nesting, text beside an element, which it writes out again with a null line break), keep it
// decoding an entry made of references for hours or take it into its binary form are never handed
// to it: they count as unreadable.
TEST_P (CraftedSettingsFile, IsRefusedBeforeTheFrameworkReadsIt)
{
    LoaderFolder folder;
    juce::String content (GetParam().content);
    if (content == "nested")
        content = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"AppSettings\">" + nestedElements (60000) +
                  "</VALUE></PROPERTIES>";
    if (content.startsWith ("fixture:"))
        content = lyrevale::test::getFixtureDir().getChildFile (content.fromFirstOccurrenceOf (":", false, false))
                      .loadFileAsString();
    if (content == "escaped nested")
        content = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"UiState\" val=\"" +
                  escapedNestedElements (60000) + "\"/></PROPERTIES>";
    ASSERT_TRUE (folder.settingsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder.settingsFile().replaceWithText (content, false, false, "\n"));

    std::unique_ptr<AppSettings> settings;
    SettingsLoader loader (AppSettings::getDefaultOptions(), folder.settingsFile());
    loader.load (settings);

    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (folder.keptAside().loadFileAsString(), content);
    EXPECT_EQ (settings->getSettingsVersion(), AppSettings::currentSettingsVersion);
}

INSTANTIATE_TEST_SUITE_P (
    Contents, CraftedSettingsFile,
    ::testing::Values (UnreadableCase { "SelfReferringEntity", "<?xml version=\"1.0\"?>\n"
                                                               "<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;\">]>\n"
                                                               "<PROPERTIES><VALUE name=\"x\" val=\"&a;\"/></PROPERTIES>" },
                       UnreadableCase { "ExternalEntity", "<?xml version=\"1.0\"?>\n"
                                                          "<!DOCTYPE PROPERTIES [<!ENTITY e SYSTEM \"/etc/passwd\">]>\n"
                                                          "<PROPERTIES><VALUE name=\"x\" val=\"&e;\"/></PROPERTIES>" },
                       UnreadableCase { "DeeplyNested", "nested" },
                       UnreadableCase { "DeeplyNestedEscapedInAnEntry", "escaped nested" },
                       UnreadableCase { "TextBesideAnElement",
                                        "<PROPERTIES><VALUE name=\"KeyMappings\"><KEYMAPPINGS>text<MAPPING "
                                        "commandId=\"1001\" description=\"Play or pause the song\" "
                                        "key=\"spacebar\"/></KEYMAPPINGS></VALUE></PROPERTIES>" },
                       UnreadableCase { "TextBesideAnElementFoundByFuzzing",
                                        "fixture:fuzz-regressions/settings-text-beside-an-element.xml" },
                       UnreadableCase { "CompressedBinaryForm", "CPRP\x1f\x8b\x08" }),
    [] (const auto& info) { return std::string (info.param.description); });

// XML escaped inside an entry's text passes the file's screen as plain text. The framework's writer
// parses every entry's text again when it saves, so an entry nested deeper than any format needs is
// left out when the file is read; the other entries stay and the file still saves.
TEST (SettingsStore, XmlNestedTooDeepInsideAnEntryIsLeftOutAndTheFileStillSaves)
{
    LoaderFolder folder;
    ASSERT_TRUE (folder.settingsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder.settingsFile().replaceWithText (
        "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"UiState\" val=\"" + escapedNestedElements (1000) +
        "\"/><VALUE name=\"AppSettings\"><AppSettings SettingsVersion=\"10\" ChordModel=\"Kept\"/></VALUE>"
        "</PROPERTIES>"));

    lyrevale::test::LogCapture log;
    {
        AppSettings settings (folder.settingsFile(), AppSettings::getDefaultOptions());
        EXPECT_TRUE (settings.wasFileReadSuccessfully());
        EXPECT_EQ (settings.uiState.getNumChildren(), 0);
        EXPECT_EQ (settings.appSettings[IDs::ChordModel].toString(), "Kept");
        EXPECT_TRUE (settings.saveIfNeeded());
    }
    EXPECT_TRUE (log.containsText ("\"UiState\" holds XML that cannot be read safely"));
    EXPECT_FALSE (folder.settingsFile().loadFileAsString().contains ("&lt;a&gt;&lt;a&gt;"))
        << "the nested entry is not written back";
    EXPECT_TRUE (lyrevale::test::readSettingsEntry (folder.settingsFile(), "AppSettings").contains ("ChordModel=\"Kept\""));
}

// A file that cannot be read belongs to an install in use: the first-start steps would write the
// built-in presets over the user's edits and clear the data cache.
TEST (SettingsLoader, AnUnreadableFileSkipsTheFirstStartSteps)
{
    LoaderFolder folder;
    const auto settingsFolder = folder.settingsFile().getParentDirectory();
    const auto preset = settingsFolder.getChildFile ("marker_label_sets/Stems/Default.mset");
    const auto cached = settingsFolder.getSiblingFile ("cache").getChildFile ("analysis.bin");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (preset.replaceWithText ("edited"));
    ASSERT_TRUE (cached.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (cached.replaceWithText ("cached"));

    for (const bool throughTheLoader : { false, true })
    {
        SCOPED_TRACE (throughTheLoader ? "kept aside, then a second attempt" : "the store alone");
        ASSERT_TRUE (folder.settingsFile().replaceWithText ("broken"));

        std::unique_ptr<AppSettings> settings;
        if (throughTheLoader)
            SettingsLoader (AppSettings::getDefaultOptions(), folder.settingsFile()).load (settings);
        else
            settings = std::make_unique<AppSettings> (folder.settingsFile(), AppSettings::getDefaultOptions());

        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (preset.loadFileAsString(), "edited");
        EXPECT_EQ (cached.loadFileAsString(), "cached");
        settings.reset();
        folder.settingsFile().deleteFile();
    }
}

// Only an entry whose text begins with an element is ever given to an XML parser; a plain text is
// kept whatever it holds, as a song whose name has "<" and "&" in the recent files.
TEST (SettingsStore, PlainTextsWithAngleBracketsAndAmpersandsAreKeptAsTheyAre)
{
    LoaderFolder folder;
    const auto song = folder.root.getFile().getChildFile ("Tom & Jerry <live> &x.song");
    ASSERT_TRUE (song.replaceWithText ("song"));
    const juce::String stems = "Drums & <perc>\nthe rest";
    ASSERT_TRUE (lyrevale::test::writeSettingsFile (
        folder.settingsFile(), { { "AppSettings", "<AppSettings SettingsVersion=\"10\"/>" },
                                 { "RecentFiles", song.getFullPathName() },
                                 { "LastGeneratedStems", stems } }));

    lyrevale::test::LogCapture log;
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start == 0 ? "the file as written" : "the file as the store saved it");
        AppSettings settings (folder.settingsFile(), AppSettings::getDefaultOptions());
        ASSERT_EQ (settings.recentFiles.getNumFiles(), 1);
        EXPECT_EQ (settings.recentFiles.getFile (0), song);
        EXPECT_EQ (settings.getLastGeneratedStems(), juce::StringArray::fromLines (stems));
        settings.setNeedsToBeSaved (true);
    }
    EXPECT_FALSE (log.containsText ("cannot be read safely"));
}
