/*
 * Holds the application's settings in memory and moves them to and from one properties file. Most
 * values live in ValueTrees, each stored as an XML entry under its type's name; plain strings, the
 * recent lists and the key mappings are entries of their own. The constructor loads the file,
 * settles the version, installs folders, migrates, stores the trees and only then starts listening
 * to them. Later changes go into the trees, and saveTrees copies those into the properties store,
 * unless an open SettingsSaveBatch holds that back until the last batch closes.
 */
#include "settings/AppSettings.h"

#include "document/AppContext.h"
#include "document/ConnectionIdentifiers.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/ValueText.h"
#include "document/ViewAreaDataModel.h"
#include "models/ChordsDataModel.h"
#include "settings/SettingsFileReader.h"
#include "settings/SettingsFolders.h"
#include "settings/SettingsMigrations.h"
#include "settings/SettingsSaveBatch.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace detail
{
juce::File userConfigurationFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // An unset variable gives an empty string, which is not an absolute path, so it takes the same
    // fallback as a relative one.
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File ("~/.config");
}

// Null without an application context, or when the context has no command manager, so callers have
// to check.
juce::ApplicationCommandManager* installedCommandManager()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getCommandManager() : nullptr;
}

// The stored keys are added to the default ones: a key the user gave a command, which a later
// version made another command's default, would otherwise run whichever command comes first. The
// user's choice wins, as it does when a key in use is given to a command on the key commands page.
void keepStoredKeysToTheirCommands (juce::KeyPressMappingSet& mappings, juce::ApplicationCommandManager& manager,
                                    const juce::XmlElement& stored)
{
    // Walks the stored XML and not the live mappings, because only the XML tells the user's keys
    // from the default ones. If two stored commands name the same key, the first keeps it: the key
    // is then gone from the second, which the test below skips.
    for (auto* mapping : stored.getChildWithTagNameIterator ("MAPPING"))
    {
        const auto id = (juce::CommandID) mapping->getStringAttribute ("commandId").getHexValue32();
        const auto key = juce::KeyPress::createFromDescription (mapping->getStringAttribute ("key"));
        // Taking the key away for a command that no longer exists would leave the key running
        // nothing at all.
        if (manager.getCommandForID (id) == nullptr || !mappings.containsMapping (id, key))
            continue;

        // Taken from every command, the user's one among them, and given back to that one alone.
        mappings.removeKeyPress (key);
        mappings.addKeyPress (id, key);
    }
}

// The application's model of a type, when one is registered (not in tests that run without it).
template<typename Model>
Model* findRegisteredModel()
{
    auto* context = AppContext::getInstance();

    return context != nullptr ? context->getDataModelStore().tryGet<Model>() : nullptr;
}
} // namespace detail

juce::PropertiesFile::Options AppSettings::getDefaultOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Lyrevale";
    options.filenameSuffix = "settings.xml";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = juce::String ("Verdanta/") + "Lyrevale Pro";
    return options;
}

juce::File AppSettings::getDefaultSettingsFile()
{
    // The same options name the file here and configure the store, so the two stay in step. The
    // suffix has no dot of its own, which is why one is added below.
    const auto options = getDefaultOptions();
    return detail::userConfigurationFolder()
        .getChildFile (options.folderName)
        .getChildFile (options.applicationName + "." + options.filenameSuffix);
}

AppSettings::AppSettings (const juce::PropertiesFile::Options& options)
    : AppSettings (getDefaultSettingsFile(), options)
{
}

// Each tree starts empty but already has its type, which is the key restoreTree looks up; without
// a stored entry the getters then give their defaults. earlierReadFailed makes this start count as
// one with an unreadable file even if the file reads well now, so no upgrade steps are run.
AppSettings::AppSettings (const juce::File& file, const juce::PropertiesFile::Options& options, bool earlierReadFailed)
    : appSettings (IDs::AppSettings)
    , uiState (IDs::UiState)
    , windowPos (IDs::WindowPos)
    , layout (IDs::Layout)
    , markerLabelSets (IDs::MarkerLabelSets)
    , externalConnections (ConnIDs::ExternalConnections)
    , pianoBar (IDs::PianoBar)
    , songSheet (IDs::SongSheet)
    , audioSettings (IDs::AudioSettings)
    , settingsFile (file)
{
    // Has to come first: it creates propertiesFile and fills the trees that all the steps below
    // work on.
    loadSettingsFile (options);

    // A missing version reads as 0, so a new file goes the same way as the oldest one: default
    // folders are installed and the migrations run.
    int storedVersion = appSettings.getProperty (IDs::SettingsVersion, 0);
    if (!fileReadOk || earlierReadFailed)
    {
        // An unreadable file is no new install: the user's preset files and data cache stay as they are.
        storedVersion = currentSettingsVersion;
        appSettings.setProperty (IDs::SettingsVersion, currentSettingsVersion, nullptr);
    }
    installDefaultFolders (storedVersion);

    if (storedVersion < currentSettingsVersion)
    {
        migrateSettings();
        // Raised after the migration, so that the migration still finds the old number in the
        // tree.
        appSettings.setProperty (IDs::SettingsVersion, currentSettingsVersion, nullptr);
    }

    updateGpuRuntimeState (appSettings, SettingsFolders::getGpuRuntimeFolder().isDirectory());
    initDefaultDirectories();
    // Stored before the listeners are attached, so the adjustments made above reach the store
    // together instead of calling back here one by one.
    saveTrees();
    logMainFolders();
    watchTrees (true);
}

AppSettings::~AppSettings()
{
    // Listening ends before anything is taken down. The store goes last, because both saves write
    // into it.
    watchTrees (false);
    saveTrees();
    saveRecentLists();
    propertiesFile.reset();
}

void AppSettings::watchTrees (bool shouldWatch)
{
    // "UiState" and "WindowPos" change often (window moves, view toggles) and reach the file with
    // the next store of all trees instead.
    for (auto* tree :
         { &appSettings, &layout, &markerLabelSets, &externalConnections, &pianoBar, &songSheet, &audioSettings })
    {
        // A listener belongs to the ValueTree object it was added to, not to the shared data
        // behind it. The loop therefore goes through pointers to the members: a listener added to
        // a copy would vanish with the copy.
        if (shouldWatch)
            tree->addListener (this);
        else
            tree->removeListener (this);
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> AppSettings::getStoredXml (const juce::String& key) const
{
    return SettingsFileReader::getXml (*propertiesFile, key);
}

void AppSettings::restoreTree (juce::ValueTree& tree)
{
    if (auto xml = getStoredXml (tree.getType().toString()))
    {
        auto restored = juce::ValueTree::fromXml (*xml);
        // An entry holding another type is ignored. saveTrees uses the tree's type as the key, so
        // taking it over would send later saves to the wrong entry.
        if (restored.isValid() && restored.hasType (tree.getType()))
            tree = restored;
    }
}

void AppSettings::loadSettingsFile (const juce::PropertiesFile::Options& options)
{
    // On a first start the settings folder does not exist yet.
    settingsFile.getParentDirectory().createDirectory();

    // A file the screen refuses never reaches the framework's reader, whose parser a crafted file
    // could drive into a stack overflow.
    const bool readable = SettingsFileReader::isReadable (settingsFile);
    if (readable)
    {
        propertiesFile = std::make_unique<SettingsPropertiesFile> (settingsFile, options);
        // A refused entry costs only itself: it is removed before the trees are restored, and the
        // other entries are still read.
        for (const auto& key : SettingsFileReader::removeRefusedEntries (*propertiesFile))
            juce::Logger::writeToLog ("The settings entry \"" + key +
                                      "\" holds XML that cannot be read safely; it was left out.");
    }

    // The order of the two tests matters: propertiesFile is still null when the file was not
    // readable.
    if (!readable || !propertiesFile->isValidFile())
    {
        // Never write over a file that could not be read: it may be the user's only copy. The
        // read-only store stands on no file at all, so nothing of the unread one is taken in.
        fileReadOk = false;
        auto readOnly = options;
        readOnly.doNotSave = true;
        propertiesFile = std::make_unique<SettingsPropertiesFile> (juce::File(), readOnly);
    }

    // The marker label sets are missing from this list on purpose: restoreTree checks the type
    // alone, while they also need validation and have built-in schemes to fall back on.
    for (auto* tree :
         { &appSettings, &uiState, &windowPos, &layout, &pianoBar, &songSheet, &audioSettings, &externalConnections })
        restoreTree (*tree);
    restoreMarkerLabelSets();

    songExportPdfOptions = propertiesFile->getValue (IDs::SongExportPdfOptions.toString());
    songExportTextOptions = propertiesFile->getValue (IDs::SongExportTextOptions.toString());
    musicXmlExportOptions = propertiesFile->getValue (IDs::MusicXmlExport.toString());
    ignoreThisReleaseVersion = propertiesFile->getValue (IDs::IgnoreThisReleaseVersion.toString());

    lastGeneratedStems.clear();
    // Names are stored one per line. Without an entry the list stays empty, and
    // getLastGeneratedStems fills in its defaults.
    lastGeneratedStems.addLines (propertiesFile->getValue (IDs::LastGeneratedStems.toString()));
    lastGeneratedStems.removeEmptyStrings();

    recentFiles.restoreFromString (propertiesFile->getValue (IDs::RecentFiles.toString()));
    recentFiles.removeNonExistentFiles();
    // Set before the restore, which cuts the list to the limit in force at that moment.
    recentPlaylists.setMaxNumberOfItems (3);
    recentPlaylists.restoreFromString (propertiesFile->getValue (IDs::RecentPlaylists.toString()));
    recentPlaylists.removeNonExistentFiles();

    // Puts the getter's answer back into the property, so a missing or relative path is replaced
    // by the default folder it stood for.
    setFolderSetting (IDs::AudioDir, getAudioDir());
}

// Ends in one of three ways: no entry or an outdated one gives the built-in schemes, a valid tree
// is taken over and migrated, and a broken one is written to a file of its own before the built-in
// schemes replace it.
void AppSettings::restoreMarkerLabelSets()
{
    auto xml = getStoredXml (IDs::MarkerLabelSets.toString());
    if (xml == nullptr)
    {
        resetMarkerLabelSets();
        return;
    }

    auto stored = juce::ValueTree::fromXml (*xml);
    if (!stored.getChildWithName (IDs::WaveformLabelSet).isValid())
    {
        // Schemes from before the stem colours existed are replaced by the built-in ones.
        resetMarkerLabelSets();
        return;
    }

    if (MarkerLabelSets::isValidLabelSetTree (stored))
    {
        markerLabelSets = stored;
        migrateLabelSets (markerLabelSets);
        return;
    }

    // A broken tree would leave every lane without colours: the built-in schemes take its place, and
    // what was stored is kept as a scheme file so the user's own colours are not lost.
    const auto kept = getMarkerLabelSetsFolder()
                          .getChildFile ("MarkerLabelSets-unreadable-" +
                                         juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S") + ".mset")
                          .getNonexistentSibling();
    // Stays false when the folder is absent or the write fails, and the log message then names no
    // copy.
    const bool written = kept.getParentDirectory().isDirectory() && xml->writeTo (kept);
    juce::Logger::writeToLog ("Stored marker label sets are not valid; the built-in ones are used instead." +
                              (written ? " The stored ones were kept as: " + kept.getFullPathName() : juce::String()));
    resetMarkerLabelSets();
}

void AppSettings::resetMarkerLabelSets()
{
    auto* context = AppContext::getInstance();
    auto* liveSets = context != nullptr && !context->isShuttingDown() ? context->getMarkerLabelSets() : nullptr;
    // Comparing ValueTrees asks whether both refer to the same underlying data, not whether their
    // contents are alike. When the running label sets work on this very tree they load the
    // defaults themselves; otherwise the member is given a new tree, as on start-up.
    if (liveSets != nullptr && liveSets->getTree() == markerLabelSets)
    {
        liveSets->loadFromXmlText (MarkerLabelSets::getBuiltInDefaultsXml());
        return;
    }

    // Parsed and checked in a local tree first, so a built-in text that does not pass leaves the
    // current sets as they are.
    const auto xml = juce::parseXML (MarkerLabelSets::getBuiltInDefaultsXml());
    if (xml == nullptr || !xml->hasTagName (IDs::MarkerLabelSets.toString()))
        return;

    auto defaults = juce::ValueTree::fromXml (*xml);
    if (!MarkerLabelSets::isValidLabelSetTree (defaults))
        return;

    markerLabelSets = defaults;
    markerLabelSets.setProperty (IDs::version, MarkerLabelSets::builtInVersion, nullptr);
}

// storedVersion is the version found in the file, or the current one when the file could not be
// read. In the latter case the themes are copied only if their folder is missing.
void AppSettings::installDefaultFolders (int storedVersion)
{
    // Every upgrade refreshes the built-in themes, overwriting edits made to files of their names.
    const auto themes = getThemesFolder();
    if (storedVersion < currentSettingsVersion || !themes.isDirectory())
    {
        juce::Logger::writeToLog ("Copying default themes to user directory: " + themes.getFullPathName());
        if (!themes.isDirectory())
            SettingsFolders::createDefaultThemesFolder (themes);
        else
            SettingsFolders::extractDefaultThemeFiles (getSettingsFolder());
    }

    const auto labelSets = settingsFile.getSiblingFile ("marker_label_sets");
    // The themes are renewed at every version step, the label sets only when coming from a version
    // below 7. An upgrade from 7 onwards leaves label set files alone as long as their folder
    // exists.
    if (storedVersion < 7 || !labelSets.isDirectory())
    {
        juce::Logger::writeToLog ("Copying default marker label sets to user directory: " +
                                  labelSets.getFullPathName());
        if (getMarkerLabelSetsFolder().isDirectory())
            SettingsFolders::extractDefaultLabelSetFiles (getSettingsFolder());
    }
}

void AppSettings::logMainFolders()
{
    juce::Logger::writeToLog ("  Song  Dir: " + getSongDir().getFullPathName());
    juce::Logger::writeToLog ("  Audio Dir: " + getAudioDir().getFullPathName());
    juce::Logger::writeToLog ("  Other Dir: " + getOtherDir().getFullPathName());
    juce::Logger::writeToLog ("  Playl Dir: " + getPlaylistDir().getFullPathName());
}

// Turns the GPU on once, when the runtime goes from absent to present. With the stored flag false
// and a runtime found, UseGpu becomes true; at the next start the flag is already true, so a user
// who has switched the GPU off in between keeps that choice. When the runtime disappears the flag
// falls back to false, and installing it again switches the GPU on again.
void AppSettings::updateGpuRuntimeState (juce::ValueTree& tree, bool runtimePresent)
{
    if (runtimePresent && !(bool) tree.getProperty (IDs::GpuRuntimeInstalled, false))
        tree.setProperty (IDs::UseGpu, true, nullptr);
    tree.setProperty (IDs::GpuRuntimeInstalled, runtimePresent, nullptr);
}

//==============================================================================
namespace detail
{
// Batches open now, and whether a write of the trees was held back by them.
int openSaveBatches = 0;
// Both variables are shared by the whole process and have no lock, so batches and tree saves have
// to stay on one thread.
bool treeSavesHeldBack = false;
} // namespace detail

SettingsSaveBatch::SettingsSaveBatch (AppSettings& settingsToBatch)
    : settings (settingsToBatch)
{
    ++detail::openSaveBatches;
}

SettingsSaveBatch::~SettingsSaveBatch()
{
    // Only the end of the outermost batch saves, and only if a save was asked for meanwhile. While
    // other batches are open the left side is false, so the flag is not touched. The counter is
    // already 0 when saveTrees runs, which keeps that call from being held back in turn.
    if (--detail::openSaveBatches == 0 && std::exchange (detail::treeSavesHeldBack, false))
        settings.saveTrees();
}

std::unique_ptr<SettingsSaveBatch> SettingsSaveBatch::forApplicationSettings()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    // Without application settings the caller gets null, and nothing is batched.
    return settings != nullptr ? std::make_unique<SettingsSaveBatch> (*settings) : nullptr;
}

void AppSettings::saveTrees()
{
    if (detail::openSaveBatches > 0)
    {
        detail::treeSavesHeldBack = true;
        return;
    }

    // Covers all nine trees, also the two that watchTrees leaves out; this is how their changes
    // reach the store. The values go into the properties store only, and writing the file is left
    // to saveIfNeeded.
    for (auto* tree : { &appSettings, &uiState, &windowPos, &layout, &externalConnections, &markerLabelSets, &pianoBar,
                        &songSheet, &audioSettings })
    {
        if (auto xml = tree->createXml())
            propertiesFile->setValue (tree->getType().toString(), xml.get());
    }
}

void AppSettings::saveRecentLists()
{
    // Until loadKeyMappings has run, the command manager does not hold the user's keys, and
    // storing its mappings would replace the stored ones with the bare defaults. The recent lists
    // wait along with them.
    if (!keyMappingsLoaded)
        return;

    storeRecentListsAndKeyMappings();
    propertiesFile->saveIfNeeded();
}

void AppSettings::storeRecentListsAndKeyMappings()
{
    storeRecentFiles();
    storeRecentPlaylists();
    saveKeyMappings();
}

void AppSettings::storeRecentFiles()
{
    propertiesFile->setValue (IDs::RecentFiles.toString(), recentFiles.toString());
}

void AppSettings::storeRecentPlaylists()
{
    propertiesFile->setValue (IDs::RecentPlaylists.toString(), recentPlaylists.toString());
}

void AppSettings::saveKeyMappings()
{
    auto* commandManager = detail::installedCommandManager();
    if (commandManager == nullptr)
        return;

    // Only the differences from the default mappings are kept, so new default keys reach old files.
    const auto differences = commandManager->getKeyMappings()->createXml (true);
    const auto key = IDs::KeyMappings.toString();
    if (differences == nullptr)
        propertiesFile->removeValue (key);
    else
        propertiesFile->setValue (key, differences.get());
}

void AppSettings::loadKeyMappings()
{
    if (auto* commandManager = detail::installedCommandManager())
    {
        if (auto xml = getStoredXml (IDs::KeyMappings.toString()))
        {
            // Unusable key mappings must not stop the application from starting, so an exception
            // ends in the log like an ordinary failed restore.
            try
            {
                auto& mappings = *commandManager->getKeyMappings();
                if (mappings.restoreFromXml (*xml))
                    detail::keepStoredKeysToTheirCommands (mappings, *commandManager, *xml);
                else
                    juce::Logger::writeToLog ("Error restoring KeyMappings from settings file.");
            }
            catch (...)
            {
                juce::Logger::writeToLog ("Error restoring KeyMappings from settings file.");
            }
        }
    }
    // Set whether or not anything was restored: from here on saveRecentLists stores the mappings
    // the command manager holds.
    keyMappingsLoaded = true;
}

bool AppSettings::saveIfNeeded()
{
    return propertiesFile->saveIfNeeded();
}

void AppSettings::setNeedsToBeSaved (bool saveNow)
{
    // Marks the store as changed even when no value differs, since saveIfNeeded would otherwise
    // have nothing to do.
    propertiesFile->setNeedsToBeSaved (true);
    if (saveNow)
        propertiesFile->saveIfNeeded();
}

//==============================================================================
bool AppSettings::shouldShowTip (const juce::String& name) const
{
    // A tip without a name is not shown, because setTipSuppressed could not store that the user
    // dismissed it. For the name "Zoom" the property is "Tip.Zoom.Suppressed", and while it is
    // missing the tip is shown.
    if (name.isEmpty())
        return false;
    return !(bool) uiState.getProperty ("Tip." + name + ".Suppressed", false);
}

void AppSettings::setTipSuppressed (const juce::String& name, bool suppressed)
{
    if (name.isNotEmpty())
        uiState.setProperty ("Tip." + name + ".Suppressed", suppressed, nullptr);
}

juce::String AppSettings::getDrumMidiMappingId() const
{
    // This fallback and the one for the name below describe the same mapping, so they have to
    // change together.
    return propertiesFile->getValue (IDs::DrumMidiMappingId.toString(), "builtin.general-midi");
}

juce::String AppSettings::getDrumMidiMappingName() const
{
    return propertiesFile->getValue (IDs::DrumMidiMappingName.toString(), "General MIDI");
}

// Writes the file at once, so that the caller learns whether the choice was kept. Id and name
// belong together: when the write fails both are put back, and the store does not hold a choice
// that was reported as failed.
juce::Result AppSettings::setDrumMidiMapping (const juce::String& id, const juce::String& name)
{
    const bool neededSaving = propertiesFile->needsToBeSaved();
    const auto previousId = getDrumMidiMappingId();
    const auto previousName = getDrumMidiMappingName();

    propertiesFile->setValue (IDs::DrumMidiMappingId.toString(), id);
    propertiesFile->setValue (IDs::DrumMidiMappingName.toString(), name);
    if (propertiesFile->save())
        return juce::Result::ok();

    // If nothing was stored before, the previous values are the getters' fallbacks. They now
    // become real entries, which read the same.
    propertiesFile->setValue (IDs::DrumMidiMappingId.toString(), previousId);
    propertiesFile->setValue (IDs::DrumMidiMappingName.toString(), previousName);
    // Comes after the two values, because setting them can mark the store as changed again.
    propertiesFile->setNeedsToBeSaved (neededSaving);
    return juce::Result::fail ("Cannot save the selected drum mapping to application settings.");
}

juce::Result AppSettings::setDrumMidiMappingIfChanged (const juce::String& id, const juce::String& name)
{
    // Only the id is compared, so a different name for the same id is not stored. Choosing the
    // current mapping again costs no file write.
    if (getDrumMidiMappingId() == id)
        return juce::Result::ok();
    return setDrumMidiMapping (id, name);
}

//==============================================================================
juce::File AppSettings::getDefaultDirectory (const juce::Identifier& key)
{
    return SettingsFolders::getDefaultDirectory (key);
}

// Two keys, because a folder without a built-in default of its own borrows that of another: the
// last MIDI folder falls back on the default for songs. Whether the folder exists is not checked
// here.
juce::File AppSettings::getFolderSetting (const juce::Identifier& key, const juce::Identifier& defaultKey) const
{
    // A path edited by hand into something relative would otherwise resolve against the working folder.
    const auto stored = appSettings.getProperty (key).toString();
    if (juce::File::isAbsolutePath (stored))
        return juce::File (stored);
    return SettingsFolders::getDefaultDirectory (defaultKey);
}

void AppSettings::setFolderSetting (const juce::Identifier& key, const juce::File& folder)
{
    // The full path is what getFolderSetting accepts when reading. An empty File stores an empty
    // text, which reads as not set.
    appSettings.setProperty (key, folder.getFullPathName(), nullptr);
}

juce::File AppSettings::getSongDir() const
{
    return getFolderSetting (IDs::SongDir, IDs::SongDir);
}

juce::File AppSettings::getAudioDir() const
{
    return getFolderSetting (IDs::AudioDir, IDs::AudioDir);
}

juce::File AppSettings::getOtherDir() const
{
    return getFolderSetting (IDs::OtherDir, IDs::OtherDir);
}

juce::File AppSettings::getPlaylistDir() const
{
    return getFolderSetting (IDs::PlaylistDir, IDs::PlaylistDir);
}

juce::File AppSettings::getStemCacheDir() const
{
    return getFolderSetting (IDs::StemCacheDir, IDs::StemCacheDir);
}

juce::File AppSettings::getStemModelDir() const
{
    return getFolderSetting (IDs::StemModelDir, IDs::StemModelDir);
}

juce::File AppSettings::getLastExportAudioDir() const
{
    // The fallback is the built-in default for audio, not the audio folder the user has chosen.
    return getFolderSetting (IDs::LastExportAudioDir, IDs::AudioDir);
}

juce::File AppSettings::getLastSaveMidiDir() const
{
    return getFolderSetting (IDs::LastSaveMidiDir, IDs::SongDir);
}

juce::File AppSettings::getLyricImportLrcDir() const
{
    return getFolderSetting (IDs::LyricImpLrcDir, IDs::AudioDir);
}

juce::File AppSettings::getLyricImportTextDir() const
{
    return getFolderSetting (IDs::LyricImpTextDir, IDs::AudioDir);
}

juce::File AppSettings::getLyricExportLrcDir() const
{
    return getFolderSetting (IDs::LyricExpLrcDir, IDs::AudioDir);
}

juce::File AppSettings::getLyricExportTextDir() const
{
    return getFolderSetting (IDs::LyricExpTextDir, IDs::AudioDir);
}

juce::File AppSettings::getLastExportMusicXmlDir() const
{
    // The fallback here is the product's documents folder and not a default looked up by key, so
    // the test for an absolute path is repeated instead of using getFolderSetting.
    const auto stored = appSettings.getProperty (IDs::LastExportMusicXmlDir).toString();
    return juce::File::isAbsolutePath (stored) ? juce::File (stored) : getDocumentsProductFolder();
}

void AppSettings::setLastExportAudioDir (const juce::File& folder)
{
    setFolderSetting (IDs::LastExportAudioDir, folder);
}

void AppSettings::setLastExportMusicXmlDir (const juce::File& folder)
{
    setFolderSetting (IDs::LastExportMusicXmlDir, folder);
}

void AppSettings::setLastSaveMidiDir (const juce::File& folder)
{
    setFolderSetting (IDs::LastSaveMidiDir, folder);
}

void AppSettings::setLyricImportLrcDir (const juce::File& folder)
{
    setFolderSetting (IDs::LyricImpLrcDir, folder);
}

void AppSettings::setLyricImportTextDir (const juce::File& folder)
{
    setFolderSetting (IDs::LyricImpTextDir, folder);
}

void AppSettings::setLyricExportLrcDir (const juce::File& folder)
{
    setFolderSetting (IDs::LyricExpLrcDir, folder);
}

void AppSettings::setLyricExportTextDir (const juce::File& folder)
{
    setFolderSetting (IDs::LyricExpTextDir, folder);
}

// Replaces the stored path when its folder is not there, for instance on a drive that is not
// connected. The change goes into the tree and is stored with it, so the old path does not come
// back once the drive does.
void AppSettings::initDefaultDirectories()
{
    for (const auto* key : { &IDs::AudioDir, &IDs::OtherDir, &IDs::SongDir, &IDs::PlaylistDir })
        if (!getFolderSetting (*key, *key).isDirectory())
            setFolderSetting (*key, SettingsFolders::getDefaultDirectory (*key));
}

juce::File AppSettings::findDataFolder()
{
    return SettingsFolders::findDataFolder();
}

juce::String AppSettings::findDataFolderPath()
{
    return SettingsFolders::findDataFolder().getFullPathName();
}

juce::File AppSettings::getCacheDirectory() const
{
    return SettingsFolders::getCacheDirectory (settingsFile);
}

juce::File AppSettings::getMarkerLabelSetsFolder() const
{
    return SettingsFolders::getMarkerLabelSetsFolder (settingsFile);
}

juce::File AppSettings::getThemesFolder() const
{
    return SettingsFolders::getThemesFolder (settingsFile);
}

juce::File AppSettings::getLogsFolder() const
{
    return SettingsFolders::getLogsFolder (settingsFile);
}

juce::File AppSettings::getDocumentsProductFolder()
{
    return SettingsFolders::getDocumentsProductFolder();
}

//==============================================================================
int AppSettings::getSettingsVersion() const
{
    return appSettings.getProperty (IDs::SettingsVersion, 0);
}

void AppSettings::setStemAudioFormat (const juce::String& format, int quality)
{
    // Format and quality are two properties with a notification each, so a listener called after
    // the first sees the new format beside the old quality.
    appSettings.setProperty (IDs::StemAudioFormat, format, nullptr);
    appSettings.setProperty (IDs::StemFormatQ, quality, nullptr);
}

void AppSettings::setAudioExportFormat (const juce::String& format, int quality)
{
    appSettings.setProperty (IDs::AudioExportFormat, format, nullptr);
    appSettings.setProperty (IDs::AudioExportQ, quality, nullptr);
}

int AppSettings::getChordNotationFormat() const
{
    // After a restart the property is text read from XML, and the conversion on return makes the
    // number. The same holds for the other int, bool and float getters that read a tree.
    return appSettings.getProperty (IDs::ChordNotationFormat, 0);
}

void AppSettings::setChordNotationFormat (int format)
{
    appSettings.setProperty (IDs::ChordNotationFormat, format, nullptr);

    // The setting is stored whether or not a model is registered; a registered one is told
    // directly and need not watch the settings.
    if (auto* chords = detail::findRegisteredModel<ChordsDataModel>())
        chords->setNotationFormat (format);
}

void AppSettings::setShowNumBarsInSection (bool shouldShow)
{
    appSettings.setProperty (IDs::ShowNumBarsInSection, shouldShow, nullptr);
}

void AppSettings::setUseGpu (bool shouldUse)
{
    appSettings.setProperty (IDs::UseGpu, shouldUse, nullptr);
}

int AppSettings::getAutoScroll() const
{
    return uiState.getProperty (IDs::AutoScroll, 1);
}

void AppSettings::setAutoScroll (int mode)
{
    uiState.setProperty (IDs::AutoScroll, mode, nullptr);

    // Stored first and then handed on, as for the chord notation, so the setting also survives
    // when no view model is registered.
    if (auto* viewArea = detail::findRegisteredModel<ViewAreaDataModel>())
        viewArea->setAutoScrollMode (mode);
}

int AppSettings::getZoomRefPt() const
{
    return uiState.getProperty (IDs::ZoomRefPt, 3);
}

void AppSettings::setZoomRefPt (int point)
{
    uiState.setProperty (IDs::ZoomRefPt, point, nullptr);

    // The cast checks nothing, so callers have to pass a number that is a ZoomRefPoint. The
    // property keeps the plain number.
    if (auto* viewArea = detail::findRegisteredModel<ViewAreaDataModel>())
        viewArea->zoomRefPoint = static_cast<ZoomRefPoint> (point);
}

int AppSettings::getMouseWheelAction() const
{
    return uiState.getProperty (IDs::MouseWheelAction, 1);
}

void AppSettings::setMouseWheelAction (int action)
{
    uiState.setProperty (IDs::MouseWheelAction, action, nullptr);

    // Another unchecked cast: the number has to be a value of MouseWheelAction.
    if (auto* viewArea = detail::findRegisteredModel<ViewAreaDataModel>())
        viewArea->mouseWheelAction = static_cast<MouseWheelAction> (action);
}

bool AppSettings::getSpacebarPlaysFromLast() const
{
    return appSettings.getProperty (IDs::SpacebarPlaysFromLast, false);
}

void AppSettings::setSpacebarPlaysFromLast (bool playFromLast)
{
    // Stored as a number; the getter's conversion to bool takes 1 and 0 as well as the texts "1"
    // and "0" that come back from the file.
    appSettings.setProperty (IDs::SpacebarPlaysFromLast, playFromLast ? 1 : 0, nullptr);
}

float AppSettings::getMasterVolume() const
{
    // A stored value that is not a number ("nan" edited in, or left by a damaged file) counts as
    // absent: no clamping makes it a volume, and the playback settings would take it for a change
    // at every comparison.
    const float volume = uiState.getProperty (IDs::masterVolume, 1.0f);
    return std::isnan (volume) ? 1.0f : volume;
}

void AppSettings::setMasterVolume (float volume)
{
    uiState.setProperty (IDs::masterVolume, volume, nullptr);
}

void AppSettings::setBottomPanelScaleFactor (float scale)
{
    // Compares with the raw property and not with the limited getter. If a damaged file holds 5.0,
    // setting 1.5 is still stored, although the getter already answers 1.5.
    if ((float) appSettings.getProperty (IDs::BottomPanelScaleFactor, 1.0f) == scale)
        return;

    // Stored before the listeners are called, so one that asks the getter finds the new scale.
    appSettings.setProperty (IDs::BottomPanelScaleFactor, scale, nullptr);
    scaleListeners.call ([scale] (ScaleListener& l) { l.bottomPanelScaleChanged (scale); });
}

float AppSettings::getBottomPanelScaleFactor() const
{
    // A damaged or hand-edited value ("nan", 0, 1e9) would leave the bottom panel no height at all,
    // or one the window cannot hold.
    constexpr float smallestOffered = 1.0f, largestOffered = 1.5f;
    const float scale = appSettings.getProperty (IDs::BottomPanelScaleFactor, 1.0f);
    // NaN is tested apart because every comparison with it is false and jlimit would pass it
    // through. A stored 0 becomes 1.0, and 1e9 becomes 1.5.
    return std::isnan (scale) ? 1.0f : juce::jlimit (smallestOffered, largestOffered, scale);
}

float AppSettings::getMarkerTracksScaleFactor() const
{
    // A file edited by hand or damaged may hold any number: a scale far beyond the largest one offered
    // makes the lanes taller than the workspace's layout can hold.
    constexpr float smallestOffered = 1.0f, largestOffered = 2.0f;
    const float scale = appSettings.getProperty (IDs::MarkerTracksScaleFactor, 1.0f);
    // A stored 2.5 becomes 2.0, and 0.5 becomes 1.0.
    return std::isnan (scale) ? 1.0f : juce::jlimit (smallestOffered, largestOffered, scale);
}

void AppSettings::setMarkerTracksScaleFactor (float scale)
{
    // There is no test for an unchanged value here, unlike for the bottom panel, so every call
    // reaches the listeners.
    appSettings.setProperty (IDs::MarkerTracksScaleFactor, scale, nullptr);
    scaleListeners.call ([scale] (ScaleListener& l) { l.markerTracksScaleChanged (scale); });
}

void AppSettings::setStemsAsMono (bool asMono)
{
    appSettings.setProperty (IDs::StemsAsMono, asMono, nullptr);
}

void AppSettings::setStemsColorBg (bool coloured)
{
    appSettings.setProperty (IDs::StemsColorBg, coloured, nullptr);
}

juce::StringArray AppSettings::getLastGeneratedStems()
{
    // Fills the member on first use without writing an entry, which is why the method is not
    // const. An empty list stored on purpose gives the same defaults.
    if (lastGeneratedStems.isEmpty())
        lastGeneratedStems = { "Vocals", "Bass", "Drums", "the rest" };
    return lastGeneratedStems;
}

void AppSettings::setLastGeneratedStems (const juce::StringArray& names)
{
    lastGeneratedStems = names;
    // One name per line is the form loadSettingsFile splits again, so a name must not contain a
    // line break.
    propertiesFile->setValue (IDs::LastGeneratedStems.toString(), names.joinIntoString ("\n"));
}

// Changes the member and its entry together. The member passed as cache has to be the one
// loadSettingsFile fills from the same key, or it would hold another value after a restart.
void AppSettings::setPlainText (const juce::Identifier& key, juce::String& cache, const juce::String& text)
{
    cache = text;
    propertiesFile->setValue (key.toString(), text);
}

void AppSettings::setSongExportPdfOptions (const juce::String& options)
{
    setPlainText (IDs::SongExportPdfOptions, songExportPdfOptions, options);
}

void AppSettings::setSongExportTextOptions (const juce::String& options)
{
    setPlainText (IDs::SongExportTextOptions, songExportTextOptions, options);
}

void AppSettings::setMusicXmlExportOptions (const juce::String& options)
{
    setPlainText (IDs::MusicXmlExport, musicXmlExportOptions, options);
}

namespace detail
{
// Sets a plain entry (or removes it, for no value) and writes the file at once. When the write
// fails the entry is put back as it was, so that the store holds what the next start reads, and
// the result is false; asking for what is already stored is never a failure.
bool writePlainEntryNow (SettingsPropertiesFile& file, const juce::String& key,
                         const std::optional<juce::String>& value)
{
    // Keeps "no entry" apart from "an entry with empty text", so that putting back does not create
    // an entry that was not there.
    const auto previous = file.containsKey (key) ? std::optional<juce::String> (file.getValue (key)) : std::nullopt;
    const bool neededSaving = file.needsToBeSaved();

    if (value.has_value())
        file.setValue (key, *value);
    else
        file.removeValue (key);

    // The save comes first in the test, so other pending changes are still written when this value
    // is unchanged. The second half turns a failed write into a success if the entry already held
    // the value.
    if (file.saveIfNeeded() || previous == value)
        return true;

    if (previous.has_value())
        file.setValue (key, *previous);
    else
        file.removeValue (key);
    // Restored last, since putting the entry back can itself mark the store as changed.
    file.setNeedsToBeSaved (neededSaving);
    return false;
}
} // namespace detail

bool AppSettings::setIgnoreThisReleaseVersion (const juce::String& version)
{
    const auto key = IDs::IgnoreThisReleaseVersion.toString();
    const bool written = detail::writePlainEntryNow (*propertiesFile, key, version);
    // Read back instead of copied from version: after a failed write the store holds the previous
    // value again, and the member has to agree with it.
    ignoreThisReleaseVersion = propertiesFile->getValue (key);
    return written;
}

bool AppSettings::getDontAskIfAutoUpdate() const
{
    // Any text counts as yes, even "0". No is expressed by having no entry, which is why the
    // setter removes it.
    return propertiesFile->getValue (IDs::DontAskIfAutoUpdate.toString()).isNotEmpty();
}

bool AppSettings::setDontAskIfAutoUpdate (bool dontAsk)
{
    // An entry put back after a failed write that already meant the same ("0" for "1") loses nothing.
    const bool unchanged = dontAsk == getDontAskIfAutoUpdate();
    const bool written = detail::writePlainEntryNow (*propertiesFile, IDs::DontAskIfAutoUpdate.toString(),
                                                     dontAsk ? std::optional<juce::String> ("1") : std::nullopt);
    return written || unchanged;
}

float AppSettings::getPlayheadConstant() const
{
    // A value that is not a number counts as absent rather than as 0 (the playhead's left edge); so do
    // "nan", "inf" and numbers no float holds, which would send the scrolled view nowhere.
    const auto value = ValueText::parseDouble (propertiesFile->getValue (IDs::playheadConstant.toString()));
    // The size is tested while the value is still a double, because converting one beyond the
    // float range is undefined. "1e300" therefore gives 0.5, while "0.25" gives 0.25.
    if (!value.has_value() || !std::isfinite (*value) || std::abs (*value) > std::numeric_limits<float>::max())
        return 0.5f;
    return (float) *value;
}

juce::Range<double> AppSettings::getJumpScrollZone() const
{
    // A missing entry reaches textToRange as empty text.
    return ValueText::textToRange (propertiesFile->getValue (IDs::jumpScrollZone.toString()));
}

int AppSettings::getDefaultSnapSetting() const
{
    // Reading does not store the fallback. Changing a fallback in these getters therefore also
    // changes the behaviour for existing users whose file has no such property.
    return appSettings.getProperty (IDs::DefaultSnapSetting, 1);
}

bool AppSettings::getPromptToSave() const
{
    return appSettings.getProperty (IDs::PromptToSave, true);
}

bool AppSettings::getDownloadLyrics() const
{
    return appSettings.getProperty (IDs::DownloadLyrics, false);
}

bool AppSettings::getCacheExtractedVideoAudio() const
{
    return appSettings.getProperty (IDs::CacheExtractedVideoAudio, true);
}

bool AppSettings::getClickPlaysChords() const
{
    return appSettings.getProperty (IDs::ClickPlaysChords, true);
}

void AppSettings::setClickPlaysChords (bool shouldPlay)
{
    appSettings.setProperty (IDs::ClickPlaysChords, shouldPlay, nullptr);
}

bool AppSettings::getLoadLastSong() const
{
    return appSettings.getProperty (IDs::LoadLastSong, true);
}

bool AppSettings::getOnAudioSongLoadedStartPlaying() const
{
    return appSettings.getProperty (IDs::OnAudioSongLoadedStartPlaying, true);
}

bool AppSettings::getAutoTidyChords() const
{
    return appSettings.getProperty (IDs::AutoTidyChords, true);
}

void AppSettings::setAutoTidyChords (bool shouldTidy)
{
    appSettings.setProperty (IDs::AutoTidyChords, shouldTidy, nullptr);
}

bool AppSettings::getSimplifyChordsShowBass() const
{
    return appSettings.getProperty (IDs::SimplifyChordsShowBass, true);
}

void AppSettings::setSimplifyChordsShowBass (bool showBass)
{
    appSettings.setProperty (IDs::SimplifyChordsShowBass, showBass, nullptr);
}

int AppSettings::getSimplifyChords() const
{
    return appSettings.getProperty (IDs::SimplifyChords, 2);
}

void AppSettings::setSimplifyChords (int level)
{
    appSettings.setProperty (IDs::SimplifyChords, level, nullptr);
}

bool AppSettings::getKeysControlNotes() const
{
    return appSettings.getProperty (IDs::ASD_KeysControlNotes, true);
}

void AppSettings::setKeysControlNotes (bool controlNotes)
{
    appSettings.setProperty (IDs::ASD_KeysControlNotes, controlNotes, nullptr);
}

int AppSettings::getOpenGLAsks() const
{
    // A plain entry and not a tree property, so counting up does not call the tree listeners. Text
    // that is no number reads as 0.
    return propertiesFile->getValue (IDs::OpenGLAsks.toString(), "0").getIntValue();
}

void AppSettings::setOpenGLAsks (int count)
{
    propertiesFile->setValue (IDs::OpenGLAsks.toString(), count);
}

bool AppSettings::getUseOpenGL() const
{
    return appSettings.getProperty (IDs::UseOpenGL, false);
}

bool AppSettings::getUseGpu() const
{
    // Tells the stored choice only, not whether a runtime is there: updateGpuRuntimeState raises
    // this flag when a runtime appears but does not lower it when the runtime is gone.
    return appSettings.getProperty (IDs::UseGpu, false);
}

bool AppSettings::getSaveStemsToSongFolder() const
{
    return appSettings.getProperty (IDs::SaveStemsToSongFolder, false);
}

bool AppSettings::getCopyAudioToSongFolder() const
{
    return appSettings.getProperty (IDs::CopyAudioToSongFolder, false);
}

bool AppSettings::getMirrorAudioDirForSongs() const
{
    // Lives in uiState, unlike the neighbouring options; looked up in appSettings it would give
    // nothing but its fallback.
    return uiState.getProperty (IDs::MirrorAudioDirForSongs, true);
}

bool AppSettings::getChordEdAutoPlay() const
{
    return appSettings.getProperty (IDs::ChordEdAutoPlay, false);
}

bool AppSettings::getAutoPlayChords() const
{
    // A separate option from ChordEdAutoPlay above, with a key of its own.
    return appSettings.getProperty (IDs::AutoPlayChords, false);
}

void AppSettings::setAutoPlayChords (bool shouldPlay)
{
    appSettings.setProperty (IDs::AutoPlayChords, shouldPlay, nullptr);
}

int AppSettings::getDevMode() const
{
    return appSettings.getProperty (IDs::DevMode, 0);
}

//==============================================================================
juce::Colour AppSettings::getSwatchColour (int index) const
{
    // An index without a swatch gives a default-built colour, which is transparent black, and not
    // an error.
    return swatchColours[index];
}

void AppSettings::setSwatchColour (int index, juce::Colour colour)
{
    if (index < 0)
        return;
    // An index past the end appends instead of leaving a gap: with three swatches, setting index 7
    // puts the colour at index 3. To land where they are meant to, new swatches have to be set in
    // ascending order.
    if (index >= swatchColours.size())
        swatchColours.add (colour);
    else
        swatchColours.set (index, colour);
}

//==============================================================================
void AppSettings::migrateSettings()
{
    SettingsMigrations::migrateSettings (*this);
}

void AppSettings::moveKeyToTree (const juce::Identifier& key, juce::ValueTree& tree)
{
    SettingsMigrations::moveKeyToTree (*propertiesFile, key, tree);
}

void AppSettings::migrateLabelSets (juce::ValueTree& labelSets)
{
    SettingsMigrations::migrateLabelSets (labelSets);
}

// For callers that cannot work without settings. The assertion speaks up in debug builds only, and
// the reference is formed either way, so call this only while the application context exists and
// has its settings. Where that is uncertain, ask the context and test for null, as
// forApplicationSettings does.
AppSettings& getAppSettings()
{
    auto* context = AppContext::getInstance();
    jassert (context != nullptr && context->getAppSettings() != nullptr);
    return *context->getAppSettings();
}

std::unique_ptr<juce::XmlElement> AppSettings::getAudioDeviceState() const
{
    // Read from the store at each call, without a cached copy; the caller owns the result.
    return getStoredXml (IDs::AudioDeviceState.toString());
}

// Null removes the entry, so that nothing of the earlier device state is read back. The element is
// turned into text for the store, and the caller keeps ownership of it.
void AppSettings::setAudioDeviceState (const juce::XmlElement* state)
{
    if (state != nullptr)
        propertiesFile->setValue (IDs::AudioDeviceState.toString(), state);
    else
        propertiesFile->removeValue (IDs::AudioDeviceState.toString());
}
