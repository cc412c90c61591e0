#pragma once

#include <juce_data_structures/juce_data_structures.h>

class AppSettings;

/** Brings settings written by older versions of the program up to the current layout.

    The steps are cumulative: each runs when the stored version is below its bound, so a file of any
    age passes through every later step in order.
*/
class SettingsMigrations
{
public:
    /** Runs the steps for the store's stored "SettingsVersion" (0 when absent). The caller then
        stamps the current version.
    */
    static void migrateSettings (AppSettings& settings);

    /** Moves a plain entry of the settings file into a tree property of the same name (as text) and
        removes the entry; nothing happens when there is no such entry.
    */
    static void moveKeyToTree (juce::PropertiesFile& file, const juce::Identifier& key, juce::ValueTree& tree);

    /** Brings a stored "MarkerLabelSets" tree forward by its "version" (1 when absent) to version 5. */
    static void migrateLabelSets (juce::ValueTree& labelSets);
};
