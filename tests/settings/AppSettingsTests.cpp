/*
 * Checks how the application settings are stored, upgraded, repaired and read back, using real
 * files. A typical test creates a context, changes values through getAppSettings(), calls
 * reopenSettings() to act out the next program start and then looks at the store or at the file.
 * Reopening replaces the store, so a reference taken before it must not be used afterwards. Tests
 * that write the settings file by hand reset the store first, because a closing store writes its
 * own values. Other tests limit file sizes or block the settings file to see what survives a
 * failed write.
 */
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/RegularFile.h"
#include "settings/AppSettings.h"
#include "settings/SettingsFolders.h"
#include "support/LogCapture.h"
#include "support/PipeFiles.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SettingsFileWriter.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"

#include <array>
#include <thread>
#include <vector>

namespace
{
juce::File settingsFileOf (const lyrevale::test::TestAppContext& context)
{
    return context.getSettingsFile();
}

// Makes the settings file impossible to write: a folder takes its place.
void blockSettingsFile (const juce::File& file)
{
    // The file has to go first, since a folder cannot be created where a file exists. Writes keep
    // failing until a test removes the folder again with deleteRecursively().
    file.deleteFile();
    file.createDirectory();
}
} // namespace

TEST (AppSettingsFile, FirstStartWritesEveryTreeAtTheCurrentVersionAndTheFoldersBesideIt)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();
    // The save must succeed before the file is parsed, as the checks below read the disk and not
    // the store.
    ASSERT_TRUE (settings.saveIfNeeded());

    const auto file = settingsFileOf (context);
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

    juce::StringArray entries;
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        entries.add (value->getStringAttribute ("name"));
    // Each tree is a VALUE entry with its name in the "name" attribute and holds a child element
    // with the same tag. The null check stops the test before the entry is used.
    for (const auto* tree : { "AppSettings", "UiState", "WindowPos", "Layout", "MarkerLabelSets", "ExternalConnections",
                              "PianoBar", "SongSheet", "AudioSettings" })
    {
        EXPECT_TRUE (entries.contains (tree)) << tree;
        const auto* value = xml->getChildByAttribute ("name", tree);
        ASSERT_NE (value, nullptr);
        EXPECT_NE (value->getChildByName (tree), nullptr) << tree << " is stored as a child element";
    }

    const auto stored = juce::ValueTree::fromXml (lyrevale::test::readSettingsEntry (file, "AppSettings"));
    // The upgrade tests below set lower numbers to make the settings look old: 9 for the themes
    // and 6 for the label presets. A new settings version has to be entered here.
    EXPECT_EQ ((int) stored[IDs::SettingsVersion], 10);
    EXPECT_FALSE ((bool) stored[IDs::GpuRuntimeInstalled]);
    EXPECT_TRUE (stored.hasProperty (IDs::AudioDir));

    EXPECT_TRUE (file.getSiblingFile ("themes").isDirectory());
    const auto labelSets = file.getSiblingFile ("marker_label_sets");
    // These counts are those of the built-in preset files, so a preset that is added or dropped
    // changes them. The theme tests depend on a count of 14 in the same way.
    EXPECT_EQ (labelSets.getChildFile ("Chords").getNumberOfChildFiles (juce::File::findFiles, "*.mset"), 5);
    EXPECT_EQ (labelSets.getChildFile ("Sections").getNumberOfChildFiles (juce::File::findFiles, "*.mset"), 12);
    EXPECT_EQ (labelSets.getChildFile ("Stems").getNumberOfChildFiles (juce::File::findFiles, "*.mset"), 6);
}

TEST (AppSettingsFile, PresetLabelSetFilesAreOneSchemeEach)
{
    lyrevale::test::TestAppContext context;
    const auto folder = getAppSettings().getMarkerLabelSetsFolder();
    // Maps each subfolder to the root tag its files must have. The two do not follow one pattern:
    // the files in "Stems" have the root WaveformLabelSet.
    const std::map<juce::String, juce::String> kinds { { "Chords", "ChordLabelSet" },
                                                       { "Sections", "SectionLabelSet" },
                                                       { "Stems", "WaveformLabelSet" } };
    for (const auto& [subFolder, kind] : kinds)
    {
        // With an empty folder this loop would check nothing and still pass. The test before this
        // one pins the number of files in each subfolder.
        for (const auto& preset :
             folder.getChildFile (subFolder).findChildFiles (juce::File::findFiles, false, "*.mset"))
        {
            const auto xml = juce::parseXML (preset);
            ASSERT_NE (xml, nullptr) << preset.getFullPathName();
            EXPECT_TRUE (xml->hasTagName (kind)) << preset.getFullPathName();
            EXPECT_GT (xml->getNumChildElements(), 0);
            for (auto* label : xml->getChildIterator())
            {
                EXPECT_TRUE (label->hasTagName ("Label"));
                EXPECT_TRUE (label->getStringAttribute ("name").isNotEmpty());
                // A colour is eight hex digits with the alpha first, such as FF010203. A six-digit
                // colour without alpha fails here.
                EXPECT_EQ (label->getStringAttribute ("color").length(), 8) << preset.getFileName();
            }
        }
    }
}

// Six threads ask for the same missing folder at the same moment. Whichever of them creates it,
// the others must find either no folder or a complete one, as a start that sees the folder takes
// its contents for finished.
TEST (AppSettingsFile, AThemesFolderIsMadeWholeEvenWhenSeveralStartsMakeItAtOnce)
{
    lyrevale::test::TemporaryFolder parent;
    const auto themes = parent.getFile().getChildFile ("themes");

    // Each start makes the folder if it is missing and lists it at once, as the theme pages do.
    constexpr int starts = 6;
    std::array<int, starts> listed {};
    // Each thread writes just its own element, so no lock is needed. That holds because
    // std::array<bool> stores separate objects; std::vector<bool> packs its bits together and
    // would make this a data race.
    std::array<bool, starts> made {};
    std::vector<std::thread> threads;
    for (int i = 0; i < starts; ++i)
        threads.emplace_back (
            [&, i]
            {
                made[(size_t) i] = SettingsFolders::createDefaultThemesFolder (themes);
                // The files are counted in the same thread straight after the call. Counting after
                // all threads are joined would hide a folder that was visible while still being
                // filled.
                listed[(size_t) i] = themes.getNumberOfChildFiles (juce::File::findFiles, "*.theme");
            });
    for (auto& t : threads)
        t.join();

    for (int i = 0; i < starts; ++i)
    {
        // A start that finds the folder already made by another thread must report success too.
        EXPECT_TRUE (made[(size_t) i]) << i;
        EXPECT_EQ (listed[(size_t) i], 14) << "start " << i << " listed a half-written folder";
    }
    // The one entry is the themes folder itself. A working folder left by a start that lost the
    // race would raise the count to 2.
    EXPECT_EQ (parent.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no unpacking folder is left beside it";

    // An existing folder is left as it is: the user's own files and edits stay.
    ASSERT_TRUE (themes.getChildFile ("Prism.theme").replaceWithText ("edited"));
    EXPECT_TRUE (SettingsFolders::createDefaultThemesFolder (themes));
    EXPECT_EQ (themes.getChildFile ("Prism.theme").loadFileAsString(), "edited");
}

// Both files are edited and the settings are opened twice, first at the current version and then
// as version 6. Just the second start may touch the preset, and neither may touch the file with a
// name of its own.
TEST (AppSettingsFile, RewritesEditedPresetsOnlyForOldVersionsOrAMissingFolder)
{
    lyrevale::test::TestAppContext context;
    const auto folder = getAppSettings().getMarkerLabelSetsFolder();
    const auto preset = folder.getChildFile ("Stems/Default.mset");
    const auto own = folder.getChildFile ("Stems/Mine.mset");
    ASSERT_TRUE (preset.replaceWithText ("edited"));
    ASSERT_TRUE (own.replaceWithText ("mine"));

    context.reopenSettings();
    EXPECT_EQ (preset.loadFileAsString(), "edited") << "current settings keep the user's edit";

    // The number is not saved explicitly: the closing store writes it, and the next start reads 6
    // and renews the presets.
    getAppSettings().appSettings.setProperty (IDs::SettingsVersion, 6, nullptr);
    context.reopenSettings();
    EXPECT_NE (preset.loadFileAsString(), "edited") << "settings older than 7 get the presets again";
    EXPECT_EQ (own.loadFileAsString(), "mine") << "files the user added stay";
}

// Only Prism is edited while Lights stays as delivered, so one upgrade shows both outcomes: an
// edited theme is copied aside before it is renewed, and an unedited one leaves no copy.
TEST (AppSettingsFile, AnUpgradeRenewsTheBuiltInThemesAndKeepsTheUsersEditsOfThemBesideThem)
{
    lyrevale::test::TestAppContext context;
    const auto themes = getAppSettings().getThemesFolder();
    const auto prism = themes.getChildFile ("Prism.theme"), lights = themes.getChildFile ("Lights.theme");
    const auto builtInPrism = prism.loadFileAsString(), builtInLights = lights.loadFileAsString();
    const auto edited = builtInPrism.replace ("FF0D0D0D", "FF224466");
    // If the theme no longer held this colour, replace() would change nothing and the rest of the
    // test would prove nothing.
    ASSERT_NE (edited, builtInPrism);
    // The null line ending makes JUCE write the text as it is. The default would turn line ends
    // into CRLF, and the comparison of the kept copy with this text could fail.
    ASSERT_TRUE (prism.replaceWithText (edited, false, false, nullptr));

    getAppSettings().appSettings.setProperty (IDs::SettingsVersion, 9, nullptr);
    // Starts capturing before the reopening, since the message is written during that start.
    lyrevale::test::LogCapture log;
    context.reopenSettings();

    EXPECT_EQ (prism.loadFileAsString(), builtInPrism) << "the built-in theme is renewed";
    const auto kept = themes.getChildFile ("Prism (edited).theme");
    ASSERT_TRUE (kept.existsAsFile()) << "the user's edit of it is not lost";
    EXPECT_EQ (kept.loadFileAsString(), edited);
    EXPECT_TRUE (log.containsText (kept.getFullPathName())) << "and the log says where it went";
    EXPECT_EQ (lights.loadFileAsString(), builtInLights);
    // The 14 built-in themes and the one kept copy make 15.
    EXPECT_EQ (themes.getNumberOfChildFiles (juce::File::findFiles, "*.theme"), 15) << "unedited ones are not copied";
}

// The order of work during a renewal is at stake: an edit may be overwritten only once its copy is
// complete. With no room for the copy, the edited file has to stay where it is.
TEST (AppSettingsFile, RenewingTheBuiltInThemesOnAFullDiskLosesNoEditAndCutsNoTheme)
{
    lyrevale::test::TestAppContext context;
    const auto themes = getAppSettings().getThemesFolder();
    const auto prism = themes.getChildFile ("Prism.theme"), lights = themes.getChildFile ("Lights.theme");
    const auto builtInLights = lights.loadFileAsString();
    const auto edited = prism.loadFileAsString().replace ("FF0D0D0D", "FF224466");
    ASSERT_TRUE (prism.replaceWithText (edited, false, false, nullptr));
    ASSERT_TRUE (lights.replaceWithText (builtInLights.replace ("FFCECECE", "FFCECECF"), false, false, nullptr));
    const auto editedLights = lights.loadFileAsString();

    {
        // Room for no whole theme file: neither the copy of an edit nor a renewed theme fits.
        lyrevale::test::ScopedFileSizeLimit limit (512);
        // The limit holds until the end of this block, so the checks after it run without it.
        // Where it cannot be set, the extraction would succeed and the expectation would be wrong,
        // so the test is skipped.
        if (!limit.isActive())
            GTEST_SKIP() << "file sizes cannot be limited here";
        EXPECT_FALSE (SettingsFolders::extractDefaultThemeFiles (getAppSettings().getSettingsFolder()));
    }

    EXPECT_EQ (prism.loadFileAsString(), edited) << "an edit that could not be kept elsewhere stays in place";
    EXPECT_EQ (lights.loadFileAsString(), editedLights);
    EXPECT_FALSE (themes.getChildFile ("Prism (edited).theme").exists()) << "no cut copy is left";
    // A theme cut off partway would not parse as XML. The edited themes still parse, because just
    // a colour value in them was replaced.
    for (const auto& file : themes.findChildFiles (juce::File::findFiles, false, "*.theme"))
        EXPECT_NE (juce::parseXML (file), nullptr) << file.getFileName() << " is whole";
}

// Writing through the link would overwrite a file outside the themes folder. The link itself has
// to be replaced by a regular file, and the text it led to counts as an edit, so it is also kept
// as a copy.
TEST (AppSettingsFile, AnUpgradeReplacesALinkUnderABuiltInThemeNameAndLeavesTheFileItPointsAt)
{
    lyrevale::test::TestAppContext context;
    const auto themes = getAppSettings().getThemesFolder();
    const auto prism = themes.getChildFile ("Prism.theme");
    const auto builtInPrism = prism.loadFileAsString();
    const auto outside = themes.getSiblingFile ("elsewhere.theme");
    const auto mine = builtInPrism.replace ("FF0D0D0D", "FF224466");
    ASSERT_TRUE (outside.replaceWithText (mine, false, false, nullptr));
    // The link is created at the place of Prism.theme and points at the outside file. The old
    // theme must be deleted first to make room for it.
    ASSERT_TRUE (prism.deleteFile() && outside.createSymbolicLink (prism, true));

    // Calls the extraction directly, without an old version number or a restart. It is given the
    // settings folder, not the themes folder inside it.
    EXPECT_TRUE (SettingsFolders::extractDefaultThemeFiles (getAppSettings().getSettingsFolder()));
    EXPECT_FALSE (prism.isSymbolicLink());
    EXPECT_EQ (prism.loadFileAsString(), builtInPrism);
    EXPECT_EQ (outside.loadFileAsString(), mine) << "the file the link pointed at is the user's";
    EXPECT_EQ (themes.getChildFile ("Prism (edited).theme").loadFileAsString(), mine);
}

// A pipe under a built-in theme's name would hold the start of an upgrade until something wrote to
// it: it is left as it is, and the other built-in themes are renewed.
TEST (AppSettingsFile, AnUpgradeDoesNotWaitOnAPipeUnderABuiltInThemeName)
{
    lyrevale::test::TestAppContext context;
    const auto themes = getAppSettings().getThemesFolder();
    const auto prism = themes.getChildFile ("Prism.theme"), lights = themes.getChildFile ("Lights.theme");
    const auto builtInLights = lights.loadFileAsString();
    // Lights is edited so that its renewal and its kept copy show that the work goes on for the
    // other themes despite the pipe.
    ASSERT_TRUE (lights.replaceWithText ("edited", false, false, nullptr));
    ASSERT_TRUE (prism.deleteFile() && lyrevale::test::makePipe (prism));

    const auto settingsFolder = getAppSettings().getSettingsFolder();
    const auto allWritten = lyrevale::test::readWithoutWaitingOn (
        prism, [&settingsFolder] { return SettingsFolders::extractDefaultThemeFiles (settingsFolder); }, "the upgrade");

    // The result tells whether every built-in theme is in place. One that had to be skipped makes
    // it false, even though the others were renewed.
    EXPECT_FALSE (allWritten) << "one built-in theme is not in place";
    EXPECT_FALSE (isRegularFile (prism)) << "the pipe is not the program's to replace";
    EXPECT_EQ (lights.loadFileAsString(), builtInLights);
    // A copy is kept for whatever differs from the built-in text. This content is not even XML.
    EXPECT_EQ (themes.getChildFile ("Lights (edited).theme").loadFileAsString(), "edited");
    prism.deleteFile();
}

// Presets follow the same rule as themes: the edited file is copied to a name with "(edited)" and
// then renewed. The version is set to 6 because presets are renewed only for settings older than
// 7.
TEST (AppSettingsFile, AnUpgradeKeepsTheUsersEditOfAPresetSchemeFileBesideIt)
{
    lyrevale::test::TestAppContext context;
    const auto folder = getAppSettings().getMarkerLabelSetsFolder();
    const auto preset = folder.getChildFile ("Stems/Default.mset");
    const auto builtIn = preset.loadFileAsString();
    ASSERT_TRUE (builtIn.isNotEmpty());
    ASSERT_TRUE (
        preset.replaceWithText ("<WaveformLabelSet><Label name=\"mine*\" color=\"ff010203\"/></WaveformLabelSet>"));

    getAppSettings().appSettings.setProperty (IDs::SettingsVersion, 6, nullptr);
    context.reopenSettings();
    EXPECT_EQ (preset.loadFileAsString(), builtIn);
    EXPECT_TRUE (folder.getChildFile ("Stems/Default (edited).mset").loadFileAsString().contains ("mine*"));
    // Just the one edited preset gets a copy; the untouched presets in the same folder get none.
    EXPECT_EQ (folder.getChildFile ("Stems").getNumberOfChildFiles (juce::File::findFiles, "*(edited)*"), 1);
}

// A change in a watched tree marks the file as needing a save. The UI state and the window
// positions do not, so scrolling or moving a window causes no write by itself.
TEST (AppSettingsFile, OnlyWatchedTreesRewriteTheFileAndUnchangedValuesWriteNothing)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();
    settings.songSheet.setProperty (IDs::BarWidth, 40, nullptr);
    // Starts from a saved state, so that needsToBeSaved() below answers for the changes that
    // follow and for nothing older.
    ASSERT_TRUE (settings.saveIfNeeded());
    auto& file = settings.getPropertiesFile();

    settings.uiState.setProperty (IDs::AutoScroll, 2, nullptr);
    settings.windowPos.setProperty (IDs::MainWindowPosition, "1 2 3 4", nullptr);
    EXPECT_FALSE (file.needsToBeSaved());

    settings.appSettings.setProperty (IDs::LoadLastSong, true, nullptr);
    ASSERT_TRUE (file.needsToBeSaved());
    ASSERT_TRUE (settings.saveIfNeeded());
    // The value set in the UI state above was still waiting. The save caused by the watched tree
    // writes all trees, so it reaches the file now.
    EXPECT_TRUE (file.getValue ("UiState").contains ("AutoScroll=\"2\"")) << "the unwatched trees go along";

    // Both trees already hold these values. A ValueTree does not notify its listeners when a
    // property is set to the value it has, so nothing is marked for saving.
    settings.appSettings.setProperty (IDs::LoadLastSong, true, nullptr);
    settings.songSheet.setProperty (IDs::BarWidth, 40, nullptr);
    EXPECT_FALSE (file.needsToBeSaved());
}

TEST (AppSettingsFile, UnwatchedChangesReachTheFileWhenTheStoreCloses)
{
    lyrevale::test::TestAppContext context;
    // No save is asked for here: the closing store must write the value although its tree is not
    // watched.
    getAppSettings().uiState.setProperty (IDs::masterVolume, 0.25f, nullptr);
    context.reopenSettings();
    EXPECT_FLOAT_EQ (getAppSettings().getMasterVolume(), 0.25f);
}

// The limit makes the write fail near its end, once in an explicit save and once while the store
// closes. In both cases the previous file must survive whole, which rules out writing over it
// directly.
TEST (AppSettingsFile, AWriteThatTheDiskCutsShortKeepsTheWholePreviousFileAndFails)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();
    const auto file = context.getSettingsFile();

    // Two versions of the same size, so the disk's room can be set to end just short of the second.
    settings.getPropertiesFile().setValue ("Notes", juce::String::repeatedString ("a", 5000));
    ASSERT_TRUE (settings.saveIfNeeded());
    const auto previous = file.loadFileAsString();
    ASSERT_TRUE (previous.contains ("aaaa"));
    // Counts the .xml files next to the settings file, so a temporary file left by a failed write
    // shows up as one more.
    const auto xmlFilesBeside = [&file]
    { return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.xml").size(); };
    const auto filesBefore = xmlFilesBeside();

    for (const auto closing : { false, true })
    {
        SCOPED_TRACE (closing ? "as the store closes" : "saveIfNeeded");
        settings.getPropertiesFile().setValue ("Notes", juce::String::repeatedString ("b", 5000));
        {
            // The very end of the file goes missing, as in the last write of a disk that fills up.
            const lyrevale::test::ScopedFileSizeLimit limit ((rlim_t) file.getSize() - 10);
            ASSERT_TRUE (limit.isActive());
            // Closing gives the caller no result, so in that pass the file alone shows whether the
            // failed write did damage.
            if (closing)
                context.reopenSettings();
            else
                EXPECT_FALSE (settings.saveIfNeeded()) << "a cut file is no saved file";
        }

        EXPECT_EQ (file.loadFileAsString(), previous) << "the settings are whole, as they were";
        EXPECT_EQ (xmlFilesBeside(), filesBefore) << "no temporary file is left beside them";
    }

    // The store is fetched again because the second pass replaced the one that the reference at
    // the top belongs to.
    ASSERT_TRUE (getAppSettings().saveIfNeeded());
    getAppSettings().getPropertiesFile().setValue ("Notes", "c");
    ASSERT_TRUE (getAppSettings().saveIfNeeded()) << "with room again the file is written";
    EXPECT_EQ (lyrevale::test::readSettingsEntry (file, "Notes"), "c");
}

// Five songs and five playlists are stored. One song is deleted before the restart, which leaves 4
// songs, while the playlists are cut from 5 to 3 with the first stored one still in front.
TEST (AppSettingsRecentLists, DropMissingFilesAndKeepAtMostThreePlaylists)
{
    lyrevale::test::TestAppContext context;
    const auto folder = context.getFolder();
    juce::StringArray songs, playlists;
    for (int i = 0; i < 5; ++i)
    {
        const auto song = folder.getChildFile ("song" + juce::String (i) + ".song");
        const auto playlist = folder.getChildFile ("list" + juce::String (i) + ".lvpl");
        ASSERT_TRUE (song.create().wasOk());
        ASSERT_TRUE (playlist.create().wasOk());
        songs.add (song.getFullPathName());
        playlists.add (playlist.getFullPathName());
    }
    // The store is closed before the file is written by hand. If it closed later, during the
    // reopening, it could write its own values over these lists.
    context.settings.reset();
    ASSERT_TRUE (lyrevale::test::writeSettingsFile (
        context.getSettingsFile(),
        { { "RecentFiles", songs.joinIntoString ("\n") }, { "RecentPlaylists", playlists.joinIntoString ("\n") } }));
    juce::File (songs[1]).deleteFile();
    context.reopenSettings();

    auto& settings = getAppSettings();
    EXPECT_EQ (settings.recentFiles.getNumFiles(), 4);
    EXPECT_FALSE (settings.recentFiles.getAllFilenames().contains (songs[1]));
    EXPECT_EQ (settings.recentPlaylists.getNumFiles(), 3);
    EXPECT_EQ (settings.recentPlaylists.getFile (0).getFullPathName(), playlists[0]);
}

// The recent lists and the key mappings are saved together. A start that ends early has neither
// restored the mappings nor changed the lists on purpose, so its save must leave both stored
// entries alone.
TEST (AppSettingsRecentLists, AreNotStoredBeforeTheKeyMappingsWereRestored)
{
    lyrevale::test::TestAppContext context;
    const auto song = context.getFolder().getChildFile ("kept.song");
    ASSERT_TRUE (song.create().wasOk());
    context.settings.reset();
    ASSERT_TRUE (lyrevale::test::writeSettingsFile (context.getSettingsFile(),
                                                    { { "RecentFiles", song.getFullPathName() },
                                                      { "KeyMappings", "<KEYMAPPINGS basedOnDefaults=\"1\">"
                                                                       "<MAPPING commandId=\"7\" key=\"F5\"/>"
                                                                       "</KEYMAPPINGS>" } }));

    // A start that fails before the key mappings are restored must not store empty lists.
    {
        // A second AppSettings object on the same file plays the failing start. loadKeyMappings()
        // is never called on it, and that is what makes saveRecentLists() store nothing.
        AppSettings failingStart (context.getSettingsFile(), AppSettings::getDefaultOptions());
        ASSERT_EQ (failingStart.recentFiles.getNumFiles(), 1);
        failingStart.recentFiles.clear();
        failingStart.saveRecentLists();
    }
    // Read after the block has ended, so the check also covers what the failing start writes when
    // it is destroyed.
    EXPECT_EQ (lyrevale::test::readSettingsEntry (context.getSettingsFile(), "RecentFiles"), song.getFullPathName());
    EXPECT_TRUE (lyrevale::test::readSettingsEntry (context.getSettingsFile(), "KeyMappings").contains ("F5"));
}

namespace
{
// A command target with one command whose default key is Ctrl+K.
struct OneCommandTarget : public juce::ApplicationCommandTarget
{
    static constexpr juce::CommandID commandId = 0x300001;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (commandId); }
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Probe", "A command for the test", "Test", 0);
        // The command modifier is Ctrl on Windows and Linux and the Command key on macOS.
        info.addDefaultKeypress ('k', juce::ModifierKeys::commandModifier);
    }
    bool perform (const InvocationInfo&) override { return true; }
};
} // namespace

TEST (AppSettingsKeyMappings, UserKeysSurviveARestartAndOnlyDifferencesAreStored)
{
    lyrevale::test::TestAppContext context;
    OneCommandTarget target;
    juce::ApplicationCommandManager commands;
    // The command has to be registered before the mappings are loaded, because JUCE takes the
    // default keys from the commands the manager knows. The same order is kept for the second
    // manager below.
    commands.registerAllCommandsForTarget (&target);
    context.commandManager = &commands;

    auto& settings = getAppSettings();
    settings.loadKeyMappings();
    EXPECT_TRUE (settings.haveKeyMappingsBeenLoaded());
    // F6 is added beside the default key and does not replace it. It is the one difference from
    // the defaults, so it alone is expected in the stored entry.
    commands.getKeyMappings()->addKeyPress (OneCommandTarget::commandId, juce::KeyPress (juce::KeyPress::F6Key));
    settings.saveRecentLists();

    // The entry is read from the disk with no call to saveIfNeeded(), so saveRecentLists() has to
    // write the file itself.
    const auto stored = lyrevale::test::readSettingsEntry (context.getSettingsFile(), "KeyMappings");
    EXPECT_TRUE (stored.contains ("F6"));
    EXPECT_FALSE (stored.contains ("ctrl + K")) << "defaults are not stored";

    context.reopenSettings();
    // A fresh manager knows just the default keys, so F6 can reach it only through the settings
    // file.
    juce::ApplicationCommandManager restarted;
    restarted.registerAllCommandsForTarget (&target);
    context.commandManager = &restarted;
    getAppSettings().loadKeyMappings();
    EXPECT_TRUE (restarted.getKeyMappings()->containsMapping (OneCommandTarget::commandId,
                                                              juce::KeyPress (juce::KeyPress::F6Key)));
    // The default key is back although it was not stored, because the stored differences are
    // applied on top of the defaults.
    EXPECT_TRUE (restarted.getKeyMappings()->containsMapping (
        OneCommandTarget::commandId, juce::KeyPress ('k', juce::ModifierKeys::commandModifier, 0)));
    // The managers are declared after the context and are destroyed before it. Clearing the
    // pointer keeps the context from holding the address of a manager that is gone.
    context.commandManager = nullptr;
}

TEST (AppSettingsDrumMapping, IsWrittenAtOnceAndKeptWhenTheWriteFails)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();
    EXPECT_EQ (settings.getDrumMidiMappingId(), "builtin.general-midi");
    EXPECT_EQ (settings.getDrumMidiMappingName(), "General MIDI");

    // The entry is read from the file right after the call, with no separate save.
    EXPECT_TRUE (settings.setDrumMidiMapping ("user.kit", "My Kit").wasOk());
    EXPECT_EQ (lyrevale::test::readSettingsEntry (context.getSettingsFile(), "DrumMidiMappingId"), "user.kit");

    blockSettingsFile (context.getSettingsFile());
    // The file cannot be written now. The store has to go back to the id and name that were saved
    // last, so that memory and disk agree.
    const auto failed = settings.setDrumMidiMapping ("user.other", "Other");
    EXPECT_TRUE (failed.failed());
    EXPECT_EQ (failed.getErrorMessage(), "Cannot save the selected drum mapping to application settings.");
    EXPECT_EQ (settings.getDrumMidiMappingId(), "user.kit");
    EXPECT_EQ (settings.getDrumMidiMappingName(), "My Kit");

    // The settings file is still blocked, so success proves that no write was tried. The differing
    // name does not count, as the id alone decides.
    EXPECT_TRUE (settings.setDrumMidiMappingIfChanged ("user.kit", "Renamed").wasOk()) << "same id: nothing to write";
    // An id that differs just in case counts as a change, so a write is attempted and fails on the
    // blocked file.
    EXPECT_TRUE (settings.setDrumMidiMappingIfChanged ("User.Kit", "Other").failed()) << "ids compare case-sensitively";
    context.getSettingsFile().deleteRecursively();
}

// When no last folder is stored, some getters fall back on the default of another key. The audio
// folder is set to a different place first, to show that its default is used and not the user's
// current choice.
TEST (AppSettingsValues, LastFoldersDefaultToAnotherKeysDefaultNotItsCurrentValue)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();
    const auto elsewhere = context.getFolder().getChildFile ("Audio");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    settings.appSettings.setProperty (IDs::AudioDir, elsewhere.getFullPathName(), nullptr);

    EXPECT_EQ (settings.getAudioDir(), elsewhere);
    EXPECT_EQ (settings.getLastExportAudioDir(), settings.getDefaultDirectory (IDs::AudioDir));
    EXPECT_EQ (settings.getLyricImportLrcDir(), settings.getDefaultDirectory (IDs::AudioDir));
    EXPECT_EQ (settings.getLastSaveMidiDir(), settings.getDefaultDirectory (IDs::SongDir));
    EXPECT_EQ (settings.getLastExportMusicXmlDir(), AppSettings::getDocumentsProductFolder());

    // The path is only stored and given back; the test does not create the folder.
    settings.setLyricExportTextDir (juce::File ("/somewhere"));
    EXPECT_EQ (settings.getLyricExportTextDir(), juce::File ("/somewhere"));
    // Set directly in the tree, past the setters, as a damaged or hand-edited file could hold it.
    settings.appSettings.setProperty (IDs::LastSaveMidiDir, "relative/path", nullptr);
    EXPECT_EQ (settings.getLastSaveMidiDir(), settings.getDefaultDirectory (IDs::SongDir)) << "only full paths count";
}

// Folders are checked at the start. The song folder is deleted while its path is stored, so the
// restart must replace the path both in the getter's answer and in the stored property. The audio
// folder exists and must be kept.
TEST (AppSettingsValues, AStoredFolderThatVanishedIsResetToItsDefaultAtTheNextStart)
{
    lyrevale::test::TestAppContext context;
    const auto songs = context.getFolder().getChildFile ("MySongs");
    const auto audio = context.getFolder().getChildFile ("MyAudio");
    ASSERT_TRUE (songs.createDirectory().wasOk());
    ASSERT_TRUE (audio.createDirectory().wasOk());
    getAppSettings().appSettings.setProperty (IDs::SongDir, songs.getFullPathName(), nullptr);
    getAppSettings().appSettings.setProperty (IDs::AudioDir, audio.getFullPathName(), nullptr);

    songs.deleteRecursively();
    context.reopenSettings();

    EXPECT_EQ (getAppSettings().getSongDir(), AppSettings::getDocumentsProductFolder().getChildFile ("Songs"));
    EXPECT_EQ (getAppSettings().appSettings[IDs::SongDir].toString(),
               AppSettings::getDocumentsProductFolder().getChildFile ("Songs").getFullPathName())
        << "the default is stored";
    EXPECT_EQ (getAppSettings().getAudioDir(), audio) << "an existing folder stays";
}

TEST (AppSettingsValues, PlainEntriesAndCachedTextsRoundTrip)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();
    // These are the defaults while no entry is stored. They are read before the setters run.
    EXPECT_EQ (settings.getLastGeneratedStems(), juce::StringArray ({ "Vocals", "Bass", "Drums", "the rest" }));
    EXPECT_FLOAT_EQ (settings.getPlayheadConstant(), 0.5f);
    EXPECT_EQ (settings.getJumpScrollZone(), juce::Range<double> (0.0, 0.0));

    settings.setLastGeneratedStems ({ "Vocals", "Guitar" });
    settings.setSongExportPdfOptions ("pdf options");
    settings.setMusicXmlExportOptions ("xml options");
    EXPECT_TRUE (settings.setIgnoreThisReleaseVersion ("5.3.1"));
    // Written as raw texts into the file's entries. The start must read them as a number and as
    // two numbers separated by a bar.
    settings.getPropertiesFile().setValue ("playheadConstant", "0.25");
    settings.getPropertiesFile().setValue ("jumpScrollZone", "0.8|0.2");
    context.reopenSettings();

    auto& reopened = getAppSettings();
    EXPECT_EQ (reopened.getLastGeneratedStems(), juce::StringArray ({ "Vocals", "Guitar" }));
    EXPECT_EQ (reopened.getSongExportPdfOptions(), "pdf options");
    EXPECT_EQ (reopened.getMusicXmlExportOptions(), "xml options");
    EXPECT_EQ (reopened.getIgnoreThisReleaseVersion(), "5.3.1");
    EXPECT_FLOAT_EQ (reopened.getPlayheadConstant(), 0.25f);
    // The stored text has the end 0.2 below the start 0.8. The end is raised to the start, which
    // gives an empty range at 0.8.
    EXPECT_EQ (reopened.getJumpScrollZone(), juce::Range<double> (0.8, 0.8)) << "the end is at least the start";
}

TEST (AppSettingsValues, APlayheadPlaceThatIsNotANumberCountsAsAbsent)
{
    lyrevale::test::TestAppContext context;
    // The number at the front of the text counts: " 0.3" gives 0.3 and "0.75|x" gives 0.75. Text
    // without a number falls back to 0.5 and not to 0, since "0" is a valid place. 1e300 lies
    // beyond the largest float, about 3.4e38, and so falls back as well.
    struct Case
    {
        const char* text;
        float expected;
    };
    // "nan", "inf" and numbers beyond a float read as numbers, but none is a place on the screen.
    const Case cases[] = { { "abc", 0.5f }, { "", 0.5f },     { " 0.3", 0.3f },  { "0", 0.0f },
                           { "0.75|x", 0.75f }, { "nan", 0.5f }, { "inf", 0.5f }, { "-infinity", 0.5f },
                           { "1e300", 0.5f } };
    for (const auto& c : cases)
    {
        // The getter reads the entry at each call, so the cases can share one store without
        // reopening it.
        getAppSettings().getPropertiesFile().setValue ("playheadConstant", c.text);
        EXPECT_FLOAT_EQ (getAppSettings().getPlayheadConstant(), c.expected) << '"' << c.text << '"';
    }
}

// The presence of a text decides, not its meaning. Unticking therefore removes the entry, because
// writing "0" would leave the check turned off.
TEST (AppSettingsValues, AnyTextInDontAskIfAutoUpdateTurnsTheAutomaticCheckOff)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();
    EXPECT_FALSE (settings.getDontAskIfAutoUpdate());

    settings.getPropertiesFile().setValue ("DontAskIfAutoUpdate", "0");
    EXPECT_TRUE (settings.getDontAskIfAutoUpdate()) << "\"0\" is a text too";

    EXPECT_TRUE (settings.setDontAskIfAutoUpdate (false));
    EXPECT_FALSE (settings.getPropertiesFile().containsKey ("DontAskIfAutoUpdate")) << "unticking removes the entry";
    EXPECT_TRUE (settings.setDontAskIfAutoUpdate (true));
    // A separate PropertiesFile reads the disk, so a value held only in the store's memory would
    // not pass.
    EXPECT_EQ (juce::PropertiesFile (settingsFileOf (context), AppSettings::getDefaultOptions())
                   .getValue ("DontAskIfAutoUpdate"),
               "1")
        << "written to the file at once";
}

// The update dialog's two choices are written at once; one the disk does not take is put back, so
// that the store holds what the next start will read, and the caller hears of it.
TEST (AppSettingsValues, AnUpdateChoiceThatCannotBeWrittenIsPutBackAndFails)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();
    ASSERT_TRUE (settings.setIgnoreThisReleaseVersion ("5.2.1"));

    blockSettingsFile (settingsFileOf (context));
    // The refused version must not stay in memory, so both the getter and the raw entry show 5.2.1
    // again.
    EXPECT_FALSE (settings.setIgnoreThisReleaseVersion ("5.2.2"));
    EXPECT_EQ (settings.getIgnoreThisReleaseVersion(), "5.2.1");
    EXPECT_EQ (settings.getPropertiesFile().getValue ("IgnoreThisReleaseVersion"), "5.2.1");

    // There was no entry before this call, so putting the choice back means removing the key and
    // not storing another value.
    EXPECT_FALSE (settings.setDontAskIfAutoUpdate (true));
    EXPECT_FALSE (settings.getDontAskIfAutoUpdate());
    EXPECT_FALSE (settings.getPropertiesFile().containsKey ("DontAskIfAutoUpdate"));

    // Asking for what is already stored loses nothing, whatever else waits to be written.
    settings.getPropertiesFile().setValue ("Notes", "unsaved");
    EXPECT_TRUE (settings.setIgnoreThisReleaseVersion ("5.2.1"));
    EXPECT_TRUE (settings.setDontAskIfAutoUpdate (false));
    EXPECT_EQ (settings.getPropertiesFile().getValue ("Notes"), "unsaved");

    // Removing the blocking folder makes the file writable again. The same choice that failed
    // above now succeeds and reaches the disk.
    settingsFileOf (context).deleteRecursively();
    EXPECT_TRUE (settings.setDontAskIfAutoUpdate (true));
    EXPECT_EQ (lyrevale::test::readSettingsEntry (settingsFileOf (context), "DontAskIfAutoUpdate"), "1");
}

TEST (AppSettingsValues, TipsSwatchesAndScaleFactors)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();

    // A tip without an id is not shown. With an id it is shown until it is suppressed, and that is
    // kept in the UI state under a property built from the id.
    EXPECT_FALSE (settings.shouldShowTip ({}));
    EXPECT_TRUE (settings.shouldShowTip ("project_files_intro"));
    settings.setTipSuppressed ("project_files_intro", true);
    EXPECT_FALSE (settings.shouldShowTip ("project_files_intro"));
    EXPECT_TRUE ((bool) settings.uiState["Tip.project_files_intro.Suppressed"]);

    // With no swatches stored, index 5 lies beyond the next free place and is ignored, index 0
    // adds the first swatch, and -1 is ignored. One swatch remains, and reading index 3 gives the
    // default, transparent colour.
    settings.setSwatchColour (5, juce::Colours::red);
    settings.setSwatchColour (0, juce::Colours::blue);
    settings.setSwatchColour (-1, juce::Colours::green);
    EXPECT_EQ (settings.getNumSwatchColours(), 1);
    EXPECT_EQ (settings.getSwatchColour (0), juce::Colours::blue);
    EXPECT_EQ (settings.getSwatchColour (3), juce::Colour());

    // Saved first, so that the check after the next call shows whether setting the default scale
    // marks the file as changed.
    ASSERT_TRUE (settings.saveIfNeeded());
    settings.setBottomPanelScaleFactor (1.0f);
    EXPECT_FALSE (settings.getPropertiesFile().needsToBeSaved()) << "the default scale is not written";
    settings.setBottomPanelScaleFactor (1.5f);
    EXPECT_FLOAT_EQ ((float) settings.appSettings[IDs::BottomPanelScaleFactor], 1.5f);

    // A stored scale is read within the offered ones (1 to 1.5).
    for (const auto& [stored, read] : { std::pair ("1.2", 1.2f), std::pair ("1e9", 1.5f), std::pair ("nan", 1.0f),
                                        std::pair ("0", 1.0f), std::pair ("-3", 1.0f), std::pair ("x", 1.0f) })
    {
        // Set directly in the tree to get past the setter. 1e9 is brought down to 1.5, 0 and -3
        // are raised to 1, and texts that give no usable number read as 1.
        settings.appSettings.setProperty (IDs::BottomPanelScaleFactor, stored, nullptr);
        EXPECT_FLOAT_EQ (settings.getBottomPanelScaleFactor(), read) << stored;
    }
}

namespace
{
// One row holds the two flags as the last start left them, whether the pack is found now, and the
// expected choice afterwards.
struct GpuCase
{
    bool installedBefore;
    bool useGpuBefore;
    bool packPresent;
    bool useGpuAfter;
};
} // namespace

// The GPU path is switched on only when the pack goes from not recorded to present. If a pack that
// is already recorded switched it on as well, the user's later choice to turn it off would be lost
// at each start.
TEST (AppSettingsValues, GpuPathIsSwitchedOnOnceWhenTheRuntimePackAppears)
{
    const GpuCase cases[] = {
        { false, false, true, true },   // first start with the pack
        { true, false, true, false },   // the user switched it off later: stays off
        { false, false, false, false }, // no pack
        { true, true, false, true },    // pack removed: the choice stays, the pack is recorded as gone
    };
    for (const auto& c : cases)
    {
        juce::ValueTree tree (IDs::AppSettings);
        tree.setProperty (IDs::GpuRuntimeInstalled, c.installedBefore, nullptr);
        tree.setProperty (IDs::UseGpu, c.useGpuBefore, nullptr);
        // The function works on a bare tree, so the cases need neither a store nor a settings
        // file.
        AppSettings::updateGpuRuntimeState (tree, c.packPresent);
        EXPECT_EQ ((bool) tree[IDs::UseGpu], c.useGpuAfter);
        // The flag follows the presence of the pack in each case. This makes the switch happen
        // once, and a pack that is removed and later returns counts as new again.
        EXPECT_EQ ((bool) tree[IDs::GpuRuntimeInstalled], c.packPresent);
    }
}

namespace
{
struct StoredLabelSetsCase
{
    const char* description;
    const char* stored; // nullptr: no entry at all
    // True when the whole tree must equal the built-in schemes, false when the stored labels must
    // have been carried over.
    bool expectBuiltIn;
    // True when the stored entry must have been written to a file of its own before it was
    // replaced.
    bool expectKeptFile;
};

class StoredLabelSets : public ::testing::TestWithParam<StoredLabelSetsCase>
{
};

// Joins the section label names in their stored order, as in "Mine*,Riff*,A*". It also serves as
// the message when the comparison fails.
juce::String sectionNames (const juce::ValueTree& labelSets)
{
    juce::StringArray names;
    for (const auto& label : labelSets.getChildWithName (IDs::SectionLabelSet))
        names.add (label[IDs::name].toString());
    return names.joinIntoString (",");
}
} // namespace

// Each case writes a settings file by hand, starts the program on it and checks the label sets in
// the store. Whatever was stored, the result must be valid, have version 5 and be usable for
// creating the schemes.
TEST_P (StoredLabelSets, AreMigratedOrReplacedByTheBuiltInSchemes)
{
    const auto& c = GetParam();
    lyrevale::test::TestAppContext context;
    context.settings.reset();
    // Both branches store settings version 10, so the start does not treat the settings themselves
    // as old. They differ just in whether a label set entry exists.
    if (c.stored != nullptr)
        ASSERT_TRUE (lyrevale::test::writeSettingsFile (
            context.getSettingsFile(),
            { { "AppSettings", "<AppSettings SettingsVersion=\"10\"/>" }, { "MarkerLabelSets", c.stored } }));
    else
        ASSERT_TRUE (lyrevale::test::writeSettingsFile (
            context.getSettingsFile(), { { "AppSettings", "<AppSettings SettingsVersion=\"10\"/>" } }));

    lyrevale::test::LogCapture log;
    context.reopenSettings();
    const auto& tree = getAppSettings().markerLabelSets;

    EXPECT_TRUE (MarkerLabelSets::isValidLabelSetTree (tree));
    EXPECT_EQ ((int) tree[IDs::version], 5);
    MarkerLabelSets collection;
    EXPECT_TRUE (collection.createLabelSets (tree)) << "the lanes always get their schemes";

    // The migrated case stores a single section label, Mine*. The expected names begin with it and
    // go on with Riff* and A*, so the migration keeps the user's label in front and adds others
    // behind it.
    if (c.expectBuiltIn)
        EXPECT_TRUE (tree.isEquivalentTo (MarkerLabelSets::getBuiltInDefaults()));
    else
        EXPECT_TRUE (sectionNames (tree).startsWith ("Mine*,Riff*,A*")) << sectionNames (tree);

    const auto kept = getAppSettings().getMarkerLabelSetsFolder().findChildFiles (juce::File::findFiles, false,
                                                                                  "MarkerLabelSets-unreadable-*.mset");
    // Stops the test on a wrong count, as the lines below use the first file.
    ASSERT_EQ (kept.size(), c.expectKeptFile ? 1 : 0);
    if (c.expectKeptFile)
    {
        // Compared as trees and not as text, so differences in layout between the entry and the
        // kept file do not matter.
        const auto keptTree = juce::ValueTree::fromXml (kept[0].loadFileAsString());
        EXPECT_TRUE (keptTree.isEquivalentTo (juce::ValueTree::fromXml (c.stored))) << "the user's colours survive";
        EXPECT_TRUE (log.containsText (kept[0].getFullPathName()));
    }
}

// WithoutStemColours lacks the WaveformLabelSet and holds no labels, so it is replaced without a
// copy. OlderVersion has all five sets but no version, and is migrated. Broken claims version 5
// but lacks the NoteLabelSet, so it is replaced and its entry kept in a file. The lambda turns the
// descriptions into test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    Stored, StoredLabelSets,
    ::testing::Values (
        StoredLabelSetsCase { "FirstStart", nullptr, true, false },
        StoredLabelSetsCase { "WithoutStemColours",
                              "<MarkerLabelSets version=\"5\"><TimeSigLabelSet/><SectionLabelSet/><ChordLabelSet/>"
                              "<NoteLabelSet/></MarkerLabelSets>",
                              true, false },
        StoredLabelSetsCase { "OlderVersion",
                              "<MarkerLabelSets><TimeSigLabelSet/><SectionLabelSet><Label name=\"Mine*\" "
                              "color=\"FF010203\"/></SectionLabelSet><ChordLabelSet/><NoteLabelSet/>"
                              "<WaveformLabelSet/></MarkerLabelSets>",
                              false, false },
        StoredLabelSetsCase { "Broken",
                              "<MarkerLabelSets version=\"5\"><TimeSigLabelSet/><SectionLabelSet><Label name=\"Mine*\" "
                              "color=\"FF010203\"/></SectionLabelSet><ChordLabelSet/><WaveformLabelSet/>"
                              "</MarkerLabelSets>",
                              true, true }),
    [] (const auto& info) { return std::string (info.param.description); });

// The first half resets while a collection is in use, and its tree and scheme objects must stay
// the same ones. The second half resets without a collection, where the store may swap in a new
// tree.
TEST (AppSettingsLabelSets, ResetChangesTheLiveSchemesInPlace)
{
    lyrevale::test::TestAppContext context;
    auto& settings = getAppSettings();
    MarkerLabelSets live;
    ASSERT_TRUE (live.createLabelSets (settings.markerLabelSets));
    context.markerLabelSets = &live;

    const auto sections = live.getSectionLabelSet();
    // Damages the shared tree in two ways, by emptying one set and by lowering the version, so the
    // reset has both content and properties to restore.
    settings.markerLabelSets.getChildWithName (IDs::SectionLabelSet).removeAllChildren (nullptr);
    settings.markerLabelSets.setProperty (IDs::version, 3, nullptr);

    settings.resetMarkerLabelSets();
    EXPECT_TRUE (settings.markerLabelSets.isEquivalentTo (MarkerLabelSets::getBuiltInDefaults()));
    // For a ValueTree, == asks whether both refer to the same shared data, while isEquivalentTo
    // compares the content. This check fails if the reset replaced the tree by an equal copy.
    EXPECT_TRUE (live.getTree() == settings.markerLabelSets) << "the collection and the store share one tree";
    EXPECT_EQ (live.getSectionLabelSet(), sections) << "the schemes keep their objects";

    // The pointer is cleared before the second reset, and also because the collection is a local
    // that is destroyed before the context.
    context.markerLabelSets = nullptr;
    // Copying a ValueTree copies the reference and not the content, so this still names the old
    // tree after the store has taken another.
    const auto before = settings.markerLabelSets;
    settings.markerLabelSets.getChildWithName (IDs::NoteLabelSet).removeAllChildren (nullptr);
    settings.resetMarkerLabelSets();
    EXPECT_TRUE (settings.markerLabelSets.isEquivalentTo (MarkerLabelSets::getBuiltInDefaults()));
    EXPECT_FALSE (settings.markerLabelSets == before) << "without a collection the store takes a new tree";
    ASSERT_TRUE (settings.saveIfNeeded());
    // Shows that the new tree is the one being saved. If the store still wrote the old tree, the
    // emptied note label set would reach the file.
    EXPECT_TRUE (
        lyrevale::test::readSettingsEntry (context.getSettingsFile(), "MarkerLabelSets").contains ("Practice This!"));
}
