#include "settings/AppSettings.h"

#include "document/AppContext.h"
#include "document/ConnectionIdentifiers.h"
#include "document/Identifiers.h"

namespace detail
{
juce::File userConfigurationFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File ("~/.config");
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
    const auto options = getDefaultOptions();
    return detail::userConfigurationFolder()
        .getChildFile (options.folderName)
        .getChildFile (options.applicationName + "." + options.filenameSuffix);
}

AppSettings::AppSettings (const juce::PropertiesFile::Options& options)
    : AppSettings (getDefaultSettingsFile(), options)
{
}

AppSettings::AppSettings (const juce::File& settingsFile, const juce::PropertiesFile::Options& options)
    : appSettings (IDs::AppSettings)
    , uiState (IDs::UiState)
    , windowPos (IDs::WindowPos)
    , layout (IDs::Layout)
    , markerLabelSets (IDs::MarkerLabelSets)
    , externalConnections (ConnIDs::ExternalConnections)
    , pianoBar (IDs::PianoBar)
    , songSheet (IDs::SongSheet)
    , audioSettings (IDs::AudioSettings)
{
    settingsFile.getParentDirectory().createDirectory();
    propertiesFile = std::make_unique<juce::PropertiesFile> (settingsFile, options);
    loadSettingsFile();
    saveTrees();
    watchTrees (true);
}

AppSettings::~AppSettings()
{
    watchTrees (false);
    saveTrees();
    propertiesFile.reset();
}

void AppSettings::watchTrees (bool shouldWatch)
{
    for (auto* tree : { &appSettings, &layout, &markerLabelSets, &externalConnections, &pianoBar, &songSheet, &audioSettings })
    {
        if (shouldWatch)
            tree->addListener (this);
        else
            tree->removeListener (this);
    }
}

void AppSettings::restoreTree (juce::ValueTree& tree)
{
    if (auto xml = propertiesFile->getXmlValue (tree.getType().toString()))
    {
        auto restored = juce::ValueTree::fromXml (*xml);
        if (restored.isValid() && restored.hasType (tree.getType()))
            tree = restored;
    }
}

void AppSettings::loadSettingsFile()
{
    for (auto* tree : { &appSettings, &uiState, &windowPos, &layout, &pianoBar, &songSheet, &audioSettings,
                        &externalConnections, &markerLabelSets })
        restoreTree (*tree);

    recentFiles.restoreFromString (propertiesFile->getValue (IDs::RecentFiles.toString()));
    recentFiles.removeNonExistentFiles();
    recentPlaylists.setMaxNumberOfItems (3);
    recentPlaylists.restoreFromString (propertiesFile->getValue (IDs::RecentPlaylists.toString()));
    recentPlaylists.removeNonExistentFiles();
}

void AppSettings::saveTrees()
{
    for (auto* tree : { &appSettings, &uiState, &windowPos, &layout, &externalConnections, &markerLabelSets,
                        &pianoBar, &songSheet, &audioSettings })
    {
        if (auto xml = tree->createXml())
        {
            const auto key = tree->getType().toString();
            const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
            if (propertiesFile->getValue (key) != text)
                propertiesFile->setValue (key, xml.get());
        }
    }
}

juce::File AppSettings::getMarkerLabelSetsFolder() const
{
    auto folder = getSettingsFolder().getChildFile ("marker_label_sets");
    folder.createDirectory();
    return folder;
}

bool AppSettings::saveIfNeeded()
{
    return propertiesFile->saveIfNeeded();
}

void AppSettings::setNeedsToBeSaved (bool saveNow)
{
    propertiesFile->setNeedsToBeSaved (true);
    if (saveNow)
        propertiesFile->saveIfNeeded();
}

void AppSettings::saveRecentLists()
{
    propertiesFile->setValue (IDs::RecentFiles.toString(), recentFiles.toString());
    propertiesFile->setValue (IDs::RecentPlaylists.toString(), recentPlaylists.toString());
    propertiesFile->saveIfNeeded();
}

juce::File AppSettings::getDefaultDirectory (const juce::Identifier& key)
{
    if (key == IDs::AudioDir || key == IDs::OtherDir)
        return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (key == IDs::SongDir)
        return getDocumentsProductFolder().getChildFile ("Songs");
    if (key == IDs::PlaylistDir)
        return getDocumentsProductFolder().getChildFile ("Playlist");
    if (key == IDs::StemCacheDir)
        return getDocumentsProductFolder().getChildFile ("Stems");
    return {};
}

juce::File AppSettings::getDocumentsProductFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (IDs::Lyrevale.toString());
}

juce::File AppSettings::getFolderSetting (const juce::Identifier& key) const
{
    // A path edited by hand into something relative would otherwise resolve against the working folder.
    const auto stored = appSettings.getProperty (key).toString();
    if (juce::File::isAbsolutePath (stored))
        return juce::File (stored);
    return getDefaultDirectory (key);
}

juce::File AppSettings::getSongDir() const
{
    return getFolderSetting (IDs::SongDir);
}

juce::File AppSettings::getAudioDir() const
{
    return getFolderSetting (IDs::AudioDir);
}

juce::File AppSettings::getOtherDir() const
{
    return getFolderSetting (IDs::OtherDir);
}

juce::File AppSettings::getStemCacheDir() const
{
    return getFolderSetting (IDs::StemCacheDir);
}

bool AppSettings::getMirrorAudioDirForSongs() const
{
    return uiState.getProperty (IDs::MirrorAudioDirForSongs, true);
}

bool AppSettings::getCopyAudioToSongFolder() const
{
    return appSettings.getProperty (IDs::CopyAudioToSongFolder, false);
}

bool AppSettings::getSaveStemsToSongFolder() const
{
    return appSettings.getProperty (IDs::SaveStemsToSongFolder, false);
}

bool AppSettings::shouldShowTip (const juce::String& name) const
{
    if (name.isEmpty())
        return false;
    return !(bool) uiState.getProperty ("Tip." + name + ".Suppressed", false);
}

void AppSettings::setTipSuppressed (const juce::String& name, bool suppressed)
{
    if (name.isNotEmpty())
        uiState.setProperty ("Tip." + name + ".Suppressed", suppressed, nullptr);
}

AppSettings& getAppSettings()
{
    auto* context = AppContext::getInstance();
    jassert (context != nullptr && context->getAppSettings() != nullptr);
    return *context->getAppSettings();
}
