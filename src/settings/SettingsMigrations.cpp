/*
 * Carries older settings forward in place. migrateSettings reads the stored version once and runs
 * each step whose bound lies above it: plain entries of the properties file move into the trees,
 * then single values, a chord label and the cache folder are dealt with. migrateLabelSets works
 * the same way on the label set tree but stamps that tree's version itself, whereas
 * migrateSettings leaves the stamp to its caller. Value trees are shared handles, so edits made
 * through the helpers reach the caller's data; the null undo manager keeps them out of any undo
 * history.
 */
#include "settings/SettingsMigrations.h"

#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "settings/SettingsFolders.h"

namespace detail
{
// One row of a label table. The pointers own nothing and refer to string literals, which live for
// the whole run.
struct SettingsMigrationLabel
{
    const char* name;
    const char* colour;
};

// Adds the labels at the end of the set, creating the set when the tree has none. Nothing is
// compared with labels already there, so a second run would append them again; the version check
// in migrateLabelSets prevents that.
void appendMigrationLabels (juce::ValueTree& labelSets, const juce::Identifier& kind,
                            std::initializer_list<SettingsMigrationLabel> labels)
{
    auto set = labelSets.getOrCreateChildWithName (kind, nullptr);
    for (const auto& label : labels)
    {
        juce::ValueTree entry (IDs::Label);
        entry.setProperty (IDs::name, juce::String (label.name), nullptr);
        entry.setProperty (IDs::color, juce::String (label.colour), nullptr);
        set.appendChild (entry, nullptr);
    }
}

// Both spellings are accepted because migrateLabelSets renames "*:m*" to "*m", so this works
// whether or not that step has already run.
void removeFirstMinorChordLabel (juce::ValueTree labelSets)
{
    auto chords = labelSets.getChildWithName (IDs::ChordLabelSet);
    for (auto label : chords)
    {
        const auto name = label[IDs::name].toString();
        if (label.hasType (IDs::Label) && (name == "*:m*" || name == "*m"))
        {
            // Removing a child changes the list being iterated, so the loop has to end here.
            chords.removeChild (label, nullptr);
            return;
        }
    }
}

void clearDataCache (const juce::File& settingsFile)
{
    const auto cache = SettingsFolders::getCacheDirectory (settingsFile);
    if (cache == juce::File())
        return;

    juce::Logger::writeToLog ("  Clearing data cache: " + cache.getFullPathName());
    // The lookup above creates a missing folder, so what is deleted here may be empty. A failure
    // is only logged and the migration goes on.
    if (cache.isDirectory() && !cache.deleteRecursively())
        juce::Logger::writeToLog ("  Unable to delete Cache: " + cache.getFullPathName());
}
} // namespace detail

void SettingsMigrations::moveKeyToTree (juce::PropertiesFile& file, const juce::Identifier& key, juce::ValueTree& tree)
{
    const auto name = key.toString();
    if (!file.containsKey (name))
        return;

    // Replaces a property of that name already in the tree. The value stays text: an entry "1"
    // becomes the string "1", not a number.
    tree.setProperty (key, file.getValue (name), nullptr);
    file.removeValue (name);
}

void SettingsMigrations::migrateSettings (AppSettings& settings)
{
    // Stays fixed while the steps run. A store at version 6, for example, skips the first three
    // blocks and runs those bounded by 7, 8 and 9.
    const int version = settings.appSettings.getProperty (IDs::SettingsVersion, 0);
    auto& file = settings.getPropertiesFile();

    if (version < 2)
    {
        for (const auto* key : { &IDs::CB_ShowTime, &IDs::CB_ShowBpm, &IDs::MirrorAudioDirForSongs, &IDs::AutoScroll,
                                 &IDs::ZoomRefPt, &IDs::MouseWheelAction, &IDs::SB_ActiveTab, &IDs::FB_ActiveDirTab,
                                 &IDs::OVR_ShowSections, &IDs::OVR_LargeText, &IDs::OVR_ShowWaveform })
            moveKeyToTree (file, *key, settings.uiState);

        for (const auto* key : { &IDs::BarRegionEditorPosition, &IDs::SettingsDlg, &IDs::SettingsDlg_ActiveTab,
                                 &IDs::MarkerEditorPosition, &IDs::LabelSetEditor, &IDs::LabelSetEditor_ApplyColors,
                                 &IDs::MainWindowPosition })
            moveKeyToTree (file, *key, settings.windowPos);
    }

    if (version < 3)
    {
        if (settings.appSettings[IDs::ThemeFilename].toString() == "Lyrevale.theme")
            settings.appSettings.setProperty (IDs::ThemeFilename, juce::String(), nullptr);
        detail::removeFirstMinorChordLabel (settings.markerLabelSets);
    }

    if (version < 6)
        detail::clearDataCache (settings.getSettingsFile());

    // Clears whichever theme name is stored, while the step bounded by 3 clears one particular
    // name.
    if (version < 7)
        settings.appSettings.setProperty (IDs::ThemeFilename, juce::String(), nullptr);

    // Switches the setting off even when the file had it on; from version 8 the stored choice
    // stays.
    if (version < 8)
        settings.appSettings.setProperty (IDs::UseOpenGL, false, nullptr);

    if (version < 9)
    {
        // Sets one more bit and keeps the others: an absent value counts as 7 and becomes 519, and
        // a value that already has the bit is unchanged.
        const int options = settings.appSettings.getProperty (IDs::MidiExpOptions, 7);
        settings.appSettings.setProperty (IDs::MidiExpOptions, options | 512, nullptr);
    }
}

void SettingsMigrations::migrateLabelSets (juce::ValueTree& labelSets)
{
    // A tree at 1 is stamped 2, 3 and then 5; one at 3 or 4 runs just the last step; one at 5 or
    // above is left alone.
    const int version = labelSets.getProperty (IDs::version, 1);

    if (version < 2)
    {
        labelSets.setProperty (IDs::version, 2, nullptr);
        detail::appendMigrationLabels (labelSets, IDs::SectionLabelSet,
                                       { { "Riff*", "ffAE9FFF" },
                                         { "A*", "fff2cf49" },
                                         { "B*", "FF7FFF5B" },
                                         { "C*", "FF76C0FF" },
                                         { "D*", "FFFF82FE" },
                                         { "E*", "FFDDFC6C" },
                                         { "F*", "FFFFCF7E" },
                                         { "G*", "FFFBB3B1" },
                                         { "H*", "FF98D3FF" },
                                         { "I*", "ffBBDEFB" },
                                         { "J*", "ffE3F2FD" },
                                         { "K*", "FFC3C0C0" },
                                         { "L*", "FFEEEAEA" },
                                         { "M*", "FFE0E0E0" } });
    }

    if (version < 3)
    {
        labelSets.setProperty (IDs::version, 3, nullptr);
        detail::appendMigrationLabels (labelSets, IDs::LyricLabelSet,
                                       { { "<default>", "FFFCF7B2" },
                                         { "...", "FFFCF7B2" },
                                         { "male", "ff3bb8eb" },
                                         { "female", "fff6a1e9" },
                                         { "duet", "ffbd73ef" } });
    }

    if (version < 5)
    {
        labelSets.setProperty (IDs::version, 5, nullptr);
        // Without a chord set this loops over an invalid tree, which has no children.
        for (auto label : labelSets.getChildWithName (IDs::ChordLabelSet))
        {
            // The patterns are compared as exact text, and a label takes at most one branch. "*:m"
            // is recoloured only while it still has FFD8D8D8, in either letter case, so another
            // colour stays.
            const auto name = label[IDs::name].toString();
            if (name == "*:maj*")
                label.setProperty (IDs::name, "*maj", nullptr);
            else if (name == "*:m*")
                label.setProperty (IDs::name, "*m", nullptr);
            else if (name == "*:m" && label[IDs::color].toString().equalsIgnoreCase ("FFD8D8D8"))
                label.setProperty (IDs::color, "FFF7F7F7", nullptr);
        }
    }
}
