#pragma once

#include "settings/AppSettings.h"

#include <functional>
#include <memory>

/** Builds the settings store at start-up.

    At most two attempts are made. Before an attempt, when there is no settings file yet (and the
    settings were not reset during this start), the user may import the settings of an older install;
    its label set files are copied in either way, beside the user's own, never over them.
    A settings file that cannot be read is not deleted: it is renamed beside itself with
    "-unreadable-" and the time in its name, logged, and listed for the caller to report, and the next
    attempt starts from defaults (without a second offer when the unreadable file was the imported one).
*/
class SettingsLoader
{
public:
    SettingsLoader (const juce::PropertiesFile::Options& options, const juce::File& settingsFile);

    /** The modal "Import Existing Settings?" question; true means "Yes". Unset: nothing is imported. */
    std::function<bool()> askToImportExistingSettings;

    /** Set when the user chose to reset the settings during this start: no import is offered then. */
    bool settingsWereReset = false;

    /** Builds the store into `slot` (each attempt replaces the previous store there, so the current
        one is always reachable while it is built). When both attempts fail the last store stays: it
        runs on defaults and never writes the file it could not read.
    */
    void load (std::unique_ptr<AppSettings>& slot);

    /** Settings files that could not be read and were kept aside during load, in order. */
    const juce::Array<juce::File>& getKeptAsideFiles() const noexcept { return keptAsideFiles; }

    /** Renames an unreadable settings file beside itself; returns the new file, or an empty file when
        it could not be moved (then it stays where it was, untouched).
    */
    static juce::File keepUnreadableFileAside (const juce::File& file);

private:
    /** True when the older install's settings file was copied in. */
    bool offerImportOfOlderInstall();

    juce::PropertiesFile::Options options;
    juce::File settingsFile;
    juce::Array<juce::File> keptAsideFiles;
};
