/*
 * Takes over when and how the framework's properties file is written. A change marks the file as
 * unsaved and starts the timer or saves at once; both ways lead through saveIfNeeded to save,
 * which checks the target, takes the process lock and replaces the file. The unsaved mark is
 * cleared only after a complete write.
 */
#include "settings/SettingsPropertiesFile.h"

#include "analysis/sections/files/FileReplacement.h"

#include <memory>

SettingsPropertiesFile::SettingsPropertiesFile (const juce::File& file, const Options& options)
    : juce::PropertiesFile (file, withoutOwnTimer (options))
    , millisecondsBeforeSaving (options.millisecondsBeforeSaving)
    , doNotSave (options.doNotSave)
    , processLock (options.processLock)
    , storedAsXml (options.storageFormat == storeAsXML)
    , saveTimer ([this] { saveIfNeeded(); })
{
}

SettingsPropertiesFile::~SettingsPropertiesFile()
{
    saveTimer.stopTimer();
    saveIfNeeded();

    // The framework's own write would move a cut file over the settings.
    setNeedsToBeSaved (false);
}

juce::PropertiesFile::Options SettingsPropertiesFile::withoutOwnTimer (Options options)
{
    // The framework's timer would save through the framework's writer.
    options.millisecondsBeforeSaving = -1;
    // Only this copy changes: with a delay of 500 the base gets -1 while the member keeps 500.
    return options;
}

void SettingsPropertiesFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();

    // A negative delay starts nothing, so changes then wait for an explicit save or the
    // destructor.
    if (millisecondsBeforeSaving > 0)
        saveTimer.startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

bool SettingsPropertiesFile::saveIfNeeded()
{
    // The lock is re-entrant, so save can take it again.
    const juce::ScopedLock lock (getLock());
    return !needsToBeSaved() || save();
}

bool SettingsPropertiesFile::save()
{
    const juce::ScopedLock lock (getLock());
    // A failed save is therefore not repeated by the timer; the next change starts it again.
    saveTimer.stopTimer();

    if (!storedAsXml)
        return juce::PropertiesFile::save();

    const auto& file = getFile();
    if (doNotSave || file == juce::File() || file.isDirectory() || !file.getParentDirectory().createDirectory())
        return false;

    // Declared outside the block so that the process lock is held until the write is over.
    std::unique_ptr<juce::InterProcessLock::ScopedLockType> held;
    if (processLock != nullptr)
    {
        held = std::make_unique<juce::InterProcessLock::ScopedLockType> (*processLock);
        if (!held->isLocked())
            return false;
    }

    if (!writeXml())
        return false;

    setNeedsToBeSaved (false);
    return true;
}

bool SettingsPropertiesFile::writeXml()
{
    // The framework's XML form, so that any version of the program reads the file as before.
    juce::XmlElement document ("PROPERTIES");
    const auto& properties = getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", properties.getAllKeys()[i]);

        // A value that parses as XML is nested as an element, which the entry then owns; other
        // text, such as "12", goes into the "val" attribute.
        if (auto child = juce::parseXML (properties.getAllValues()[i]))
            entry->addChildElement (child.release());
        else
            entry->setAttribute ("val", properties.getAllValues()[i]);
    }

    return replaceFileWithText (getFile(), document.toString(), nullptr);
}
