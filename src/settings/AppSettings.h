#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The application's own configuration: nine named settings trees and a set of plain entries,
    kept in one XML settings file written by juce::PropertiesFile.

    Other code reads and writes the trees' properties directly (no undo manager) or binds cached
    values to them. A change in a watched tree stores all trees into the file's entries; the file
    itself is written by the properties file's timer, by saveIfNeeded and on destruction.
    Message thread only.
*/
class AppSettings : private juce::ValueTree::Listener
{
public:
    /** Opens (or creates) the settings file given by the options and restores the trees from it. */
    explicit AppSettings (const juce::PropertiesFile::Options& options);

    /** Opens a settings file at an explicit place (tests and tools). */
    AppSettings (const juce::File& settingsFile, const juce::PropertiesFile::Options& options);

    ~AppSettings() override;

    /** The options of the application's settings file: "Lyrevale" + ".settings.xml" in the folder
        "Verdanta/Lyrevale Pro" of the user's configuration folder.
    */
    static juce::PropertiesFile::Options getDefaultOptions();

    /** The application's settings file: under $XDG_CONFIG_HOME (or ~/.config), "Verdanta/Lyrevale Pro". */
    static juce::File getDefaultSettingsFile();

    juce::PropertiesFile& getPropertiesFile() noexcept { return *propertiesFile; }
    juce::File getSettingsFile() const { return propertiesFile->getFile(); }
    juce::File getSettingsFolder() const { return getSettingsFile().getParentDirectory(); }

    /** The folder "marker_label_sets" beside the settings file (label-colour scheme files), created when missing. */
    juce::File getMarkerLabelSetsFolder() const;

    /** Stores each tree as the XML value of its own entry; unchanged texts do not mark the file as changed. */
    void saveTrees();

    /** Writes the file when it has unsaved changes; false only when such a write failed. */
    bool saveIfNeeded();

    /** Marks the file as changed and, when `saveNow` is true, writes it at once. */
    void setNeedsToBeSaved (bool saveNow);

    /** Stores the recent-files and recent-playlists lists in their entries and writes the file when
        that changed it. Called after a recent list was changed.
    */
    void saveRecentLists();

    // Folders of the "AppSettings" tree, each its default when absent or not a full path.
    juce::File getSongDir() const;
    juce::File getAudioDir() const;
    juce::File getOtherDir() const;
    juce::File getStemCacheDir() const;

    /** The default of a folder key: "AudioDir" and "OtherDir" the user's music folder, "SongDir",
        "PlaylistDir" and "StemCacheDir" the folders "Songs", "Playlist" and "Stems" of the product's
        documents folder; an empty file for any other key. The folders are not created.
    */
    static juce::File getDefaultDirectory (const juce::Identifier& key);

    /** The user's documents folder / "Lyrevale". */
    static juce::File getDocumentsProductFolder();

    /** "UiState" "MirrorAudioDirForSongs": song files mirror the audio folders (default true). */
    bool getMirrorAudioDirForSongs() const;

    /** "CopyAudioToSongFolder": a save keeps a copy of the song's audio in its song folder (default false). */
    bool getCopyAudioToSongFolder() const;

    /** "SaveStemsToSongFolder": a save keeps the song's stems in its song folder (default false). */
    bool getSaveStemsToSongFolder() const;

    /** True unless the one-time tip of that name was suppressed; false for an empty name. */
    bool shouldShowTip (const juce::String& name) const;
    void setTipSuppressed (const juce::String& name, bool suppressed);

    // The nine settings trees, each stored under its own type name.
    juce::ValueTree appSettings;
    juce::ValueTree uiState;
    juce::ValueTree windowPos;
    juce::ValueTree layout;
    juce::ValueTree markerLabelSets;
    juce::ValueTree externalConnections;
    juce::ValueTree pianoBar;
    juce::ValueTree songSheet;
    juce::ValueTree audioSettings;

    juce::RecentlyOpenedFilesList recentFiles;
    juce::RecentlyOpenedFilesList recentPlaylists;

private:
    void loadSettingsFile();
    void restoreTree (juce::ValueTree& tree);
    void watchTrees (bool shouldWatch);
    juce::File getFolderSetting (const juce::Identifier& key) const;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { saveTrees(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { saveTrees(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { saveTrees(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { saveTrees(); }
    void valueTreeParentChanged (juce::ValueTree&) override { saveTrees(); }
    void valueTreeRedirected (juce::ValueTree&) override {}

    std::unique_ptr<juce::PropertiesFile> propertiesFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppSettings)
};

/** The application's settings store; the application (or a test) must have installed one. */
AppSettings& getAppSettings();
