#include "settings/SettingsLoader.h"

#include "document/RegularFile.h"
#include "settings/SettingsFolders.h"

namespace settings_loader_detail
{
// Copies a file whole or not at all: the framework counts a copy by what it read, so a copy that a
// full disk cut short would otherwise stay. Only a regular file is copied: a pipe of that name would
// hold the start until something wrote to it.
bool copyWhole (const juce::File& source, const juce::File& destination)
{
    if (!isRegularFile (source))
        return false;

    if (source.copyFileTo (destination) && destination.getSize() == source.getSize())
        return true;

    destination.deleteFile();
    return false;
}

// Copies the files of a folder and its subfolders into another; a file already there stays as it is.
void copyMissingFiles (const juce::File& source, const juce::File& target)
{
    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles))
    {
        const auto destination = target.getChildFile (entry.getFile().getRelativePathFrom (source));
        if (!destination.exists() && destination.getParentDirectory().createDirectory().wasOk())
            copyWhole (entry.getFile(), destination);
    }
}
} // namespace settings_loader_detail

SettingsLoader::SettingsLoader (const juce::PropertiesFile::Options& optionsToUse, const juce::File& file)
    : options (optionsToUse)
    , settingsFile (file)
{
}

void SettingsLoader::load (std::unique_ptr<AppSettings>& slot)
{
    // An imported file that could not be read is not offered again: the older install still holds
    // the same file, and importing it once more would leave the start on a store that never saves.
    bool importedEarlier = false;
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        try
        {
            bool imported = false;
            if (!settingsFile.existsAsFile() && !settingsWereReset && !importedEarlier)
                imported = offerImportOfOlderInstall();
            importedEarlier = importedEarlier || imported;

            // After a failed read the install is not new, unless an older install's settings came in.
            slot.reset();
            slot = std::make_unique<AppSettings> (settingsFile, options, attempt > 1 && !imported);
            if (slot->wasFileReadSuccessfully())
                return;
        }
        catch (const std::exception&)
        {
        }

        juce::Logger::writeToLog ("Error reading settings file. Setting to default values.");

        if (attempt == 2 && slot != nullptr)
            return;

        // The failed store never writes its file, so dropping it first leaves the file as it was.
        slot.reset();
        if (settingsFile.existsAsFile())
        {
            const auto kept = keepUnreadableFileAside (settingsFile);
            if (kept == juce::File())
            {
                juce::Logger::writeToLog ("  Unable to move the unreadable settings file aside: " +
                                          settingsFile.getFullPathName());
            }
            else
            {
                juce::Logger::writeToLog ("  The unreadable settings file was kept as: " + kept.getFullPathName());
                keptAsideFiles.add (kept);
            }
        }
    }
}

juce::File SettingsLoader::keepUnreadableFileAside (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S");
    const auto target =
        file.getSiblingFile (file.getFileNameWithoutExtension() + "-unreadable-" + stamp + file.getFileExtension())
            .getNonexistentSibling();
    return file.moveFileTo (target) ? target : juce::File();
}

bool SettingsLoader::offerImportOfOlderInstall()
{
    const auto olderInstall = SettingsFolders::getOlderInstallFolder (settingsFile);
    if (!olderInstall.isDirectory())
        return false;

    bool imported = false;
    if (askToImportExistingSettings != nullptr && askToImportExistingSettings())
    {
        settingsFile.getParentDirectory().createDirectory();
        imported = settings_loader_detail::copyWhole (olderInstall.getChildFile (settingsFile.getFileName()), settingsFile);
    }

    const auto olderLabelSets = olderInstall.getChildFile ("marker_label_sets");
    if (olderLabelSets.exists())
    {
        // This install may be in use with only its settings file gone: the user's own schemes stay.
        juce::Logger::writeToLog ("Migrating label sets from Lyrevale install...");
        settings_loader_detail::copyMissingFiles (olderLabelSets, settingsFile.getSiblingFile ("marker_label_sets"));
    }
    return imported;
}
