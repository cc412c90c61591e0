/*
 * Checks that settings stored at an older version are brought up to version 10 when AppSettings is
 * constructed on them, and that single migration steps change no more than they should. The
 * parameterised test writes a settings file, a cache file and a label-set file into a temporary
 * folder, opens the settings once, and compares the trees, the properties file, the disk and the
 * log with one MigrationCase. The files have to be in place before the settings are opened,
 * because the test makes no separate call to migrate. The later tests call SettingsMigrations
 * directly on small trees.
 */
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "settings/SettingsMigrations.h"
#include "support/LogCapture.h"
#include "support/SettingsFileWriter.h"
#include "support/TemporaryFolder.h"

namespace
{
// A settings folder laid out as the user's is, inside a temporary folder.
struct SettingsFolder
{
    juce::File settingsFile() const { return lyrevale::test::settingsFileIn (root.getFile()); }
    juce::File cacheFolder() const { return root / "Verdanta/cache"; }
    juce::File labelSetsFolder() const { return settingsFile().getSiblingFile ("marker_label_sets"); }

    // Constructing AppSettings is the whole trigger: the caller sees the migrated state as soon as
    // this returns. The result must not outlive the folder, whose files it works on.
    std::unique_ptr<AppSettings> open() const
    {
        return std::make_unique<AppSettings> (settingsFile(), AppSettings::getDefaultOptions());
    }

    lyrevale::test::TemporaryFolder root;
};

// Holds one value for each step that alters this element: a theme that can be cleared, OpenGL
// switched on so that switching it off shows, and MIDI options 3, which leave bit 9 clear.
juce::String appSettingsXml (int version)
{
    return "<AppSettings SettingsVersion=\"" + juce::String (version) +
           "\" ThemeFilename=\"Lyrevale.theme\" UseOpenGL=\"1\" MidiExpOptions=\"3\"/>";
}

// The sets already carry version 5, so the label-set migration leaves them alone and a change to
// the chords comes from the settings step. The names around "*:m*" are close to it on purpose: a
// step that matched too loosely would take "C*" or "*m" as well.
const juce::String chordLabelsXml = "<MarkerLabelSets version=\"5\">"
                                    "<TimeSigLabelSet/><SectionLabelSet/><NoteLabelSet/><WaveformLabelSet/>"
                                    "<ChordLabelSet><Label name=\"C*\" color=\"FF000001\"/>"
                                    "<Label name=\"*:m*\" color=\"FF000002\"/><Label name=\"*m\" color=\"FF000003\"/>"
                                    "</ChordLabelSet></MarkerLabelSets>";

// One stored version with the state expected after opening. The cases below fill the fields by
// position, so a field added or moved here must be added or moved in each of them too.
struct MigrationCase
{
    int storedVersion;
    bool movesTopLevelKeys;      // below 2
    juce::String themeAfter;     // below 3 clears "Lyrevale.theme", below 7 clears any theme
    bool removesMinorChordLabel; // below 3
    bool clearsCache;            // below 6
    bool copiesLabelSetFiles;    // below 7
    bool openGLAfter;            // below 8 switches it off
    int midiExportOptionsAfter;  // below 9 sets bit 9
};

class SettingsMigration : public ::testing::TestWithParam<MigrationCase>
{
};
} // namespace

// Runs once for each MigrationCase. Both sides of a step are checked: that it ran for versions
// below its limit, and that it left no trace for the others.
TEST_P (SettingsMigration, RunsExactlyTheStepsAboveTheStoredVersion)
{
    const auto& expected = GetParam();
    SettingsFolder folder;
    // AutoScroll and MainWindowPosition are written as entries of their own beside the AppSettings
    // element, which is where the step for versions below 2 looks for them.
    ASSERT_TRUE (lyrevale::test::writeSettingsFile (folder.settingsFile(),
                                                    { { "AppSettings", appSettingsXml (expected.storedVersion) },
                                                      { "MarkerLabelSets", chordLabelsXml },
                                                      { "AutoScroll", "2" },
                                                      { "MainWindowPosition", "10 20 800 600" } }));
    // create() also makes the parent folders, so the cache folder exists with one file in it whose
    // absence afterwards shows that the cache was cleared.
    ASSERT_TRUE (folder.cacheFolder().getChildFile ("old.cache").create().wasOk());
    ASSERT_TRUE (folder.labelSetsFolder().getChildFile ("Mine.mset").create().wasOk());

    // The capture has to start before the settings are opened, since the line about the cache is
    // logged while they open.
    lyrevale::test::LogCapture log;
    auto settings = folder.open();

    // The version ends at 10 in every case, also when none of the checked steps had to run.
    EXPECT_EQ (settings->getSettingsVersion(), 10);
    EXPECT_EQ (settings->appSettings[IDs::ThemeFilename].toString(), expected.themeAfter);
    EXPECT_EQ ((bool) settings->appSettings[IDs::UseOpenGL], expected.openGLAfter);
    EXPECT_EQ ((int) settings->appSettings[IDs::MidiExpOptions], expected.midiExportOptionsAfter);

    auto& file = settings->getPropertiesFile();
    if (expected.movesTopLevelKeys)
    {
        // The two keys go to different trees, AutoScroll to the UI state and MainWindowPosition to
        // the window positions. A move is complete only when the entry has left the file as well.
        EXPECT_EQ (settings->uiState[IDs::AutoScroll].toString(), "2");
        EXPECT_EQ (settings->windowPos[IDs::MainWindowPosition].toString(), "10 20 800 600");
        EXPECT_FALSE (file.containsKey ("AutoScroll"));
        EXPECT_FALSE (file.containsKey ("MainWindowPosition"));
    }
    else
    {
        // From version 2 on the same entries are not looked at: they stay in the file and do not
        // turn up in the tree.
        EXPECT_FALSE (settings->uiState.hasProperty (IDs::AutoScroll));
        EXPECT_TRUE (file.containsKey ("AutoScroll"));
    }

    const auto chords = settings->markerLabelSets.getChildWithName (IDs::ChordLabelSet);
    juce::StringArray chordNames;
    for (const auto& label : chords)
        chordNames.add (label[IDs::name].toString());
    // Joining the names checks the order and the number of labels along with the names, so a label
    // that was lost, doubled or moved fails here too.
    EXPECT_EQ (chordNames.joinIntoString (" "), expected.removesMinorChordLabel ? "C* *m" : "C* *:m* *m");

    EXPECT_EQ (!folder.cacheFolder().getChildFile ("old.cache").exists(), expected.clearsCache);
    // The log line and the deletion must agree: the line appears just when the cache was cleared,
    // and it names the folder by its full path.
    EXPECT_EQ (log.contains ("  Clearing data cache: " + folder.cacheFolder().getFullPathName()), expected.clearsCache);

    // The "Sections" subfolder is not made by the test, so its presence shows that the label-set
    // files were copied.
    EXPECT_EQ (folder.labelSetsFolder().getChildFile ("Sections").isDirectory(), expected.copiesLabelSetFiles);
    EXPECT_TRUE (folder.labelSetsFolder().getChildFile ("Mine.mset").existsAsFile()) << "a user's own scheme stays";
}

// Each limit has a case on both sides, for example 6 and 7 for the theme and 8 and 9 for the MIDI
// options. Bit 9 is 512, so the options 3 become 3 + 512 = 515 for versions below 9 and stay 3
// from 9 on.
INSTANTIATE_TEST_SUITE_P (
    Versions, SettingsMigration,
    ::testing::Values (MigrationCase { 0, true, "", true, true, true, false, 515 },
                       MigrationCase { 1, true, "", true, true, true, false, 515 },
                       MigrationCase { 2, false, "", true, true, true, false, 515 },
                       MigrationCase { 3, false, "", false, true, true, false, 515 },
                       MigrationCase { 5, false, "", false, true, true, false, 515 },
                       MigrationCase { 6, false, "", false, false, true, false, 515 },
                       MigrationCase { 7, false, "Lyrevale.theme", false, false, false, false, 515 },
                       MigrationCase { 8, false, "Lyrevale.theme", false, false, false, true, 515 },
                       MigrationCase { 9, false, "Lyrevale.theme", false, false, false, true, 3 },
                       MigrationCase { 10, false, "Lyrevale.theme", false, false, false, true, 3 }));

TEST (SettingsMigrationSteps, MoveKeyToTreeMovesOnlyEntriesThatExist)
{
    juce::TemporaryFile temp (".xml");
    // Declared after the temporary file and so destroyed before it; a save made on destruction
    // still comes before the file is deleted.
    juce::PropertiesFile file (temp.getFile(), AppSettings::getDefaultOptions());
    file.setValue ("ZoomRefPt", 2);
    juce::ValueTree ui (IDs::UiState);
    // This value has no counterpart in the file. A move that copied without looking would
    // overwrite 4 with an empty value.
    ui.setProperty (IDs::MouseWheelAction, 4, nullptr);

    SettingsMigrations::moveKeyToTree (file, IDs::ZoomRefPt, ui);
    SettingsMigrations::moveKeyToTree (file, IDs::MouseWheelAction, ui);

    EXPECT_EQ (ui[IDs::ZoomRefPt].toString(), "2");
    EXPECT_FALSE (file.containsKey ("ZoomRefPt"));
    EXPECT_EQ ((int) ui[IDs::MouseWheelAction], 4) << "a missing entry leaves the tree alone";
}

// The tree has no version attribute and is treated as version 1, so all label-set steps run on it
// in one call and the version ends at 5.
TEST (SettingsMigrationSteps, LabelSetsOfVersionOneGainSectionAndLyricLabelsAndRenamedChords)
{
    auto tree =
        juce::ValueTree::fromXml ("<MarkerLabelSets><SectionLabelSet><Label name=\"Verse*\" color=\"FF00FF00\"/>"
                                  "</SectionLabelSet><ChordLabelSet>"
                                  "<Label name=\"*:maj*\" color=\"FF111111\"/>"
                                  "<Label name=\"*:m*\" color=\"FF222222\"/>"
                                  "<Label name=\"*:m\" color=\"FFD8D8D8\"/>"
                                  "<Label name=\"*:m\" color=\"FF333333\"/>"
                                  "</ChordLabelSet></MarkerLabelSets>");
    SettingsMigrations::migrateLabelSets (tree);

    EXPECT_EQ ((int) tree[IDs::version], 5);

    const auto sections = tree.getChildWithName (IDs::SectionLabelSet);
    // The one section label already there keeps its place at index 0 and the 14 new ones follow
    // it, at indices 1 to 14.
    ASSERT_EQ (sections.getNumChildren(), 1 + 14);
    EXPECT_EQ (sections.getChild (1)[IDs::name].toString(), "Riff*");
    EXPECT_EQ (sections.getChild (1)[IDs::color].toString(), "ffAE9FFF") << "colour texts are kept as written";
    EXPECT_EQ (sections.getChild (14)[IDs::name].toString(), "M*");

    const auto lyrics = tree.getChildWithName (IDs::LyricLabelSet);
    // The source has no lyric set at all, so the migration has to create the set as well as its
    // five labels.
    ASSERT_EQ (lyrics.getNumChildren(), 5);
    EXPECT_EQ (lyrics.getChild (0)[IDs::name].toString(), "<default>");
    EXPECT_EQ (lyrics.getChild (4)[IDs::color].toString(), "ffbd73ef");

    const auto chords = tree.getChildWithName (IDs::ChordLabelSet);
    // Renaming drops the colon and the trailing star: "*:maj*" becomes "*maj" and "*:m*" becomes
    // "*m". The labels keep their order, so they can be found by index.
    EXPECT_EQ (chords.getChild (0)[IDs::name].toString(), "*maj");
    EXPECT_EQ (chords.getChild (1)[IDs::name].toString(), "*m");
    EXPECT_EQ (chords.getChild (2)[IDs::color].toString(), "FFF7F7F7");
    EXPECT_EQ (chords.getChild (3)[IDs::color].toString(), "FF333333") << "only the old grey is brightened";
}

TEST (SettingsMigrationSteps, CurrentLabelSetsAreLeftAsTheyAre)
{
    auto tree =
        juce::ValueTree::fromXml ("<MarkerLabelSets version=\"5\"><ChordLabelSet>"
                                  "<Label name=\"*:m*\" color=\"FF222222\"/></ChordLabelSet></MarkerLabelSets>");
    // A deep copy is needed here: assigning a ValueTree only shares the same data, and the
    // comparison would then hold whatever the migration did. The label is one that a version 1
    // tree would have had renamed.
    const auto before = tree.createCopy();
    SettingsMigrations::migrateLabelSets (tree);
    EXPECT_TRUE (tree.isEquivalentTo (before));
}
