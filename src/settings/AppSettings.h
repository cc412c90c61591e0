#pragma once

#include "settings/SettingsPropertiesFile.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The application's own configuration: nine named settings trees and a set of plain entries,
    kept in one XML settings file written by SettingsPropertiesFile (a cut write never replaces it).

    Other code reads and writes the trees' properties directly (no undo manager) or binds cached
    values to them. A change in a watched tree stores all trees into the file's entries; the file
    itself is written by the properties file's timer (3 s after the last change), by saveIfNeeded
    and on destruction. Every setting is read with its default; defaults are not written back.

    A settings file that exists but cannot be read is never written over: the store then runs on
    defaults in memory and reports wasFileReadSuccessfully() false (the loader keeps the file aside).
    Message thread only.
*/
class AppSettings : private juce::ValueTree::Listener
{
public:
    /** The version the stored settings are brought up to when the store is built. */
    static constexpr int currentSettingsVersion = 10;

    /** Opens (or creates) the application's settings file given by the options (getDefaultSettingsFile). */
    explicit AppSettings (const juce::PropertiesFile::Options& options);

    /** Opens a settings file at an explicit place; its neighbouring folders are taken beside it.
        `earlierReadFailed` says that an earlier attempt during this start could not read the settings
        file: like a store whose own read fails, this one then skips the steps of a first start (the
        built-in preset files written over the user's, the migrations that clear the data cache),
        because the install is not new.
    */
    AppSettings (const juce::File& settingsFile, const juce::PropertiesFile::Options& options,
                 bool earlierReadFailed = false);

    ~AppSettings() override;

    /** The options of the application's settings file: "Lyrevale" + ".settings.xml" in the folder
        "Verdanta/Lyrevale Pro" of the user's configuration folder.
    */
    static juce::PropertiesFile::Options getDefaultOptions();

    /** The application's settings file: under $XDG_CONFIG_HOME (or ~/.config), "Verdanta/Lyrevale Pro". */
    static juce::File getDefaultSettingsFile();

    /** False when the settings file existed but could not be read; the store then never writes it. */
    bool wasFileReadSuccessfully() const noexcept { return fileReadOk; }

    juce::PropertiesFile& getPropertiesFile() noexcept { return *propertiesFile; }
    juce::File getSettingsFile() const { return settingsFile; }
    juce::File getSettingsFolder() const { return settingsFile.getParentDirectory(); }

    //==============================================================================
    /** Stores each tree as the XML value of its own entry; unchanged texts do not mark the file as changed. */
    void saveTrees();

    /** Once the key mappings have been restored: stores the recent lists and the key mappings and
        writes the file if needed. Before that it does nothing, so a start that fails early cannot
        replace the stored lists with empty ones.
    */
    void saveRecentLists();
    void storeRecentListsAndKeyMappings();
    void storeRecentFiles();
    void storeRecentPlaylists();
    void saveKeyMappings();

    /** Restores the command manager's key mappings from "KeyMappings" (the installed context's
        command manager); afterwards the recent lists may be saved.
    */
    void loadKeyMappings();
    bool haveKeyMappingsBeenLoaded() const noexcept { return keyMappingsLoaded; }

    /** Writes the file when it has unsaved changes; false only when such a write failed. */
    bool saveIfNeeded();

    /** Marks the file as changed and, when `saveNow` is true, writes it at once. */
    void setNeedsToBeSaved (bool saveNow);

    /** The audio device state that the device manager produced ("AudioDeviceState"), or nullptr when none is stored. */
    std::unique_ptr<juce::XmlElement> getAudioDeviceState() const;

    /** Stores the audio device state (nullptr removes it). */
    void setAudioDeviceState (const juce::XmlElement* state);

    //==============================================================================
    /** True unless the one-time tip of that name was suppressed; false for an empty name. */
    bool shouldShowTip (const juce::String& name) const;
    void setTipSuppressed (const juce::String& name, bool suppressed);

    /** The selected drum-to-MIDI mapping. setDrumMidiMapping writes the file at once; when that
        fails the previous selection is put back and the result says so.
    */
    juce::String getDrumMidiMappingId() const;
    juce::String getDrumMidiMappingName() const;
    juce::Result setDrumMidiMapping (const juce::String& id, const juce::String& name);
    juce::Result setDrumMidiMappingIfChanged (const juce::String& id, const juce::String& name);

    //==============================================================================
    // Folders of the "AppSettings" tree. Each is its default when absent or not a full path; the
    // "last" folders default to the default folder of another key, not to that key's current value.
    juce::File getSongDir() const;
    juce::File getAudioDir() const;
    juce::File getOtherDir() const;
    juce::File getPlaylistDir() const;
    juce::File getStemCacheDir() const;
    /** The folder of the stem separation models ("StemModelDir"; the program's data folder by default). */
    juce::File getStemModelDir() const;
    juce::File getLastExportAudioDir() const;
    void setLastExportAudioDir (const juce::File& folder);
    juce::File getLastExportMusicXmlDir() const;
    void setLastExportMusicXmlDir (const juce::File& folder);
    juce::File getLastSaveMidiDir() const;
    void setLastSaveMidiDir (const juce::File& folder);
    juce::File getLyricImportLrcDir() const;
    void setLyricImportLrcDir (const juce::File& folder);
    juce::File getLyricImportTextDir() const;
    void setLyricImportTextDir (const juce::File& folder);
    juce::File getLyricExportLrcDir() const;
    void setLyricExportLrcDir (const juce::File& folder);
    juce::File getLyricExportTextDir() const;
    void setLyricExportTextDir (const juce::File& folder);

    /** The default of a folder key: "AudioDir" and "OtherDir" the user's music folder, "SongDir",
        "PlaylistDir" and "StemCacheDir" the folders "Songs", "Playlist" and "Stems" of the product's
        documents folder, "StemModelDir" the data folder; an empty file for any other key (or when
        there is no data folder). The folders are not created.
    */
    static juce::File getDefaultDirectory (const juce::Identifier& key);

    /** For each main folder key whose stored path is not an existing folder, stores its default folder. */
    void initDefaultDirectories();

    static juce::File findDataFolder();
    static juce::String findDataFolderPath();
    juce::File getCacheDirectory() const;
    juce::File getMarkerLabelSetsFolder() const;
    juce::File getThemesFolder() const;
    juce::File getLogsFolder() const;
    static juce::File getDocumentsProductFolder();

    //==============================================================================
    // Typed settings
    int getSettingsVersion() const;
    void setStemAudioFormat (const juce::String& format, int quality);
    void setAudioExportFormat (const juce::String& format, int quality);
    int getChordNotationFormat() const;
    void setChordNotationFormat (int format);
    void setShowNumBarsInSection (bool shouldShow);
    void setUseGpu (bool shouldUse);
    // The three view preferences of "UiState"; the setters also hand the value to the view-area
    // model when one is registered in the data-model store.
    int getAutoScroll() const;
    void setAutoScroll (int mode);
    int getZoomRefPt() const;
    void setZoomRefPt (int point);
    int getMouseWheelAction() const;
    void setMouseWheelAction (int action);
    /** "SpacebarPlaysFromLast": play starts from the last start position (default false). */
    bool getSpacebarPlaysFromLast() const;
    void setSpacebarPlaysFromLast (bool playFromLast);
    /** "UiState" "masterVolume" as stored (default 1; a value that is not a number reads as 1). */
    float getMasterVolume() const;
    void setMasterVolume (float volume);
    /** Stores "BottomPanelScaleFactor"; when it differs from the stored one, the scale listeners
        hear of it and the bottom panel takes it at once.
    */
    void setBottomPanelScaleFactor (float scale);
    /** The bottom panel's scale, "BottomPanelScaleFactor" (default 1), within the range the settings
        offer (1 to 1.5): a stored value beyond it is taken as the nearer end, one that is not a number as 1.
    */
    float getBottomPanelScaleFactor() const;
    /** The marker lanes' scale, "MarkerTracksScaleFactor" (default 1), within the range the settings
        offer (1 to 2): a stored value beyond it is taken as the nearer end, one that is not a number as 1.
    */
    float getMarkerTracksScaleFactor() const;

    /** Stores "MarkerTracksScaleFactor" and hands it to the scale listeners, which make it the marker
        lanes' scale when it differs from the one in effect.
    */
    void setMarkerTracksScaleFactor (float scale);

    /** Those who apply the two UI scale settings (the workspace). */
    struct ScaleListener
    {
        virtual ~ScaleListener() = default;
        virtual void bottomPanelScaleChanged (float scale) = 0;
        virtual void markerTracksScaleChanged (float scale) = 0;
    };
    void addScaleListener (ScaleListener* listener) { scaleListeners.add (listener); }
    void removeScaleListener (ScaleListener* listener) { scaleListeners.remove (listener); }
    void setStemsAsMono (bool asMono);
    void setStemsColorBg (bool coloured);

    juce::StringArray getLastGeneratedStems();
    void setLastGeneratedStems (const juce::StringArray& names);

    juce::String getSongExportPdfOptions() const { return songExportPdfOptions; }
    void setSongExportPdfOptions (const juce::String& options);
    juce::String getSongExportTextOptions() const { return songExportTextOptions; }
    void setSongExportTextOptions (const juce::String& options);
    juce::String getMusicXmlExportOptions() const { return musicXmlExportOptions; }
    void setMusicXmlExportOptions (const juce::String& options);

    /** Remembers the release the user chose to skip and writes the file. False when that write failed:
        the previous release is then kept, as the file still holds it.
    */
    bool setIgnoreThisReleaseVersion (const juce::String& version);
    juce::String getIgnoreThisReleaseVersion() const { return ignoreThisReleaseVersion; }

    /** The entry "DontAskIfAutoUpdate": any non-empty text ("0" too) turns the automatic update check off. */
    bool getDontAskIfAutoUpdate() const;
    /** Writes "1" or removes the entry, then writes the file if needed. False when the choice could not
        be written: the entry is then put back as the file still holds it.
    */
    bool setDontAskIfAutoUpdate (bool dontAsk);

    float getPlayheadConstant() const;
    juce::Range<double> getJumpScrollZone() const;

    int getDefaultSnapSetting() const;
    /** "PromptToSave": closing a changed song asks whether to save it (default true). */
    bool getPromptToSave() const;
    /** "DownloadLyrics": a loaded song without lyrics fetches them once (default false). */
    bool getDownloadLyrics() const;
    bool getCacheExtractedVideoAudio() const;
    bool getClickPlaysChords() const;
    void setClickPlaysChords (bool shouldPlay);
    bool getLoadLastSong() const;
    bool getOnAudioSongLoadedStartPlaying() const;
    bool getAutoTidyChords() const;
    void setAutoTidyChords (bool shouldTidy);
    bool getSimplifyChordsShowBass() const;
    void setSimplifyChordsShowBass (bool showBass);
    /** The chord simplification level chosen last ("SimplifyChords", 0..3 as stored, default 2). */
    int getSimplifyChords() const;
    void setSimplifyChords (int level);
    bool getKeysControlNotes() const;
    void setKeysControlNotes (bool controlNotes);
    /** How often the OpenGL tip was shown (the plain entry "OpenGLAsks", default 0). */
    int getOpenGLAsks() const;
    void setOpenGLAsks (int count);
    bool getUseOpenGL() const;
    bool getUseGpu() const;
    bool getSaveStemsToSongFolder() const;
    bool getCopyAudioToSongFolder() const;
    /** "UiState" "MirrorAudioDirForSongs": song files mirror the audio folders (default true). */
    bool getMirrorAudioDirForSongs() const;
    bool getChordEdAutoPlay() const;
    bool getAutoPlayChords() const;
    void setAutoPlayChords (bool shouldPlay);
    int getDevMode() const;

    //==============================================================================
    // Swatch colours of the colour picker, kept for the run only
    int getNumSwatchColours() const noexcept { return swatchColours.size(); }
    /** Transparent black beyond the end. */
    juce::Colour getSwatchColour (int index) const;
    /** An index at or beyond the end appends; a negative index is ignored. */
    void setSwatchColour (int index, juce::Colour colour);

    /** Puts the built-in label-colour schemes in place: through the application's scheme collection
        when it is bound to this store's tree (so the live schemes change in place), otherwise by
        replacing the "MarkerLabelSets" tree (version 5).
    */
    void resetMarkerLabelSets();

    //==============================================================================
    void migrateSettings();
    void moveKeyToTree (const juce::Identifier& key, juce::ValueTree& tree);
    static void migrateLabelSets (juce::ValueTree& labelSets);

    /** Keeps the GPU path in step with the optional GPU runtime pack: switched on once, at the first
        start at which the pack is present, and the pack's presence recorded.
    */
    static void updateGpuRuntimeState (juce::ValueTree& appSettingsTree, bool runtimePresent);

private:
    juce::Array<juce::Colour> swatchColours;

public:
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

private:
    juce::StringArray lastGeneratedStems;

public:
    juce::RecentlyOpenedFilesList recentFiles;
    juce::RecentlyOpenedFilesList recentPlaylists;

private:
    void loadSettingsFile (const juce::PropertiesFile::Options& options);
    void restoreTree (juce::ValueTree& tree);
    std::unique_ptr<juce::XmlElement> getStoredXml (const juce::String& key) const;
    void restoreMarkerLabelSets();
    void installDefaultFolders (int storedVersion);
    void logMainFolders();
    void watchTrees (bool shouldWatch);
    juce::File getFolderSetting (const juce::Identifier& key, const juce::Identifier& defaultKey) const;
    void setFolderSetting (const juce::Identifier& key, const juce::File& folder);
    void setPlainText (const juce::Identifier& key, juce::String& cache, const juce::String& text);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { saveTrees(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { saveTrees(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { saveTrees(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { saveTrees(); }
    void valueTreeParentChanged (juce::ValueTree&) override { saveTrees(); }
    void valueTreeRedirected (juce::ValueTree&) override {}

    juce::ListenerList<ScaleListener> scaleListeners;
    juce::String songExportPdfOptions, songExportTextOptions, musicXmlExportOptions, ignoreThisReleaseVersion;
    juce::File settingsFile;
    std::unique_ptr<SettingsPropertiesFile> propertiesFile;
    bool fileReadOk = true;
    bool keyMappingsLoaded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppSettings)
};

/** The application's settings store; the application (or a test) must have installed one. */
AppSettings& getAppSettings();
