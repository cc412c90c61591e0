#pragma once

#include "jobs/LambdaTimer.h"

#include <juce_data_structures/juce_data_structures.h>

/** The settings file: the framework's properties file, written through a temporary file beside it
    that takes the file's place only once every byte of it is on disk. The framework's own writer
    takes a write that a full disk cut short at its end for a success and moves the cut file over the
    settings; here a failed write keeps the previous file whole and the save reports false.

    Every save goes through this class: the delayed save after a change (the options'
    millisecondsBeforeSaving, kept by this class), save(), saveIfNeeded() and the destruction with
    unsaved changes. The file is the framework's XML form, byte for byte. Message thread.
*/
class SettingsPropertiesFile : public juce::PropertiesFile
{
public:
    SettingsPropertiesFile (const juce::File& file, const Options& options);

    /** Writes unsaved changes; the framework's destructor then finds none. */
    ~SettingsPropertiesFile() override;

    /** Writes the file now; false when it could not be written completely (the old file is kept). */
    bool save();

    /** Writes the file when a value changed since the last save; true when nothing was left unsaved. */
    bool saveIfNeeded();

protected:
    void propertyChanged() override;

private:
    static Options withoutOwnTimer (Options options);

    bool writeXml();

    int millisecondsBeforeSaving;
    bool doNotSave;
    juce::InterProcessLock* processLock;
    bool storedAsXml; ///< the binary forms are written by the framework
    LambdaTimer saveTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPropertiesFile)
};
