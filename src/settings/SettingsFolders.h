#pragma once

#include <juce_core/juce_core.h>

/** The folders the settings store knows: the default folders of its folder keys, the program's data
    folder, and the folders that live beside the settings file ("themes", "marker_label_sets", "logs")
    or one level above it ("cache").

    Everything here works from paths it is given, so a settings file in a temporary folder keeps all
    of its neighbours inside that folder.
*/
class SettingsFolders
{
public:
    /** The default folder of a folder key: the user's music folder for "AudioDir" and "OtherDir",
        documents / "Lyrevale" / "Songs", "Playlist" or "Stems" for "SongDir", "PlaylistDir" and
        "StemCacheDir", the data folder for "StemModelDir"; an empty file for any other key or when no
        data folder is found.
    */
    static juce::File getDefaultDirectory (const juce::Identifier& key);

    /** The user's documents folder / "Lyrevale". */
    static juce::File getDocumentsProductFolder();

    /** The nearest entry named "data" (file or folder) in `startFolder` or one of its 14 ancestors;
        an empty file when none has one.
    */
    static juce::File findDataFolder (const juce::File& startFolder);

    /** findDataFolder, starting at the folder of the running executable. */
    static juce::File findDataFolder();

    /** "cache" in the parent of the settings file's folder, created when it is not a folder.
        When it cannot be created the failure is logged and the result is an empty file.
    */
    static juce::File getCacheDirectory (const juce::File& settingsFile);

    /** "marker_label_sets" beside the settings file, created when missing; empty if that fails. */
    static juce::File getMarkerLabelSetsFolder (const juce::File& settingsFile);

    /** "themes" beside the settings file (not created here). */
    static juce::File getThemesFolder (const juce::File& settingsFile);

    /** "logs" beside the settings file (not created here). */
    static juce::File getLogsFolder (const juce::File& settingsFile);

    /** The folder of an older install: "Lyrevale" beside the settings file's folder. */
    static juce::File getOlderInstallFolder (const juce::File& settingsFile);

    /** The optional GPU runtime pack: "gpu-runtime" beside the executable. */
    static juce::File getGpuRuntimeFolder();

    /** Unpacks the built-in preset label-colour schemes (their entries carry the "marker_label_sets/"
        prefix) into the settings folder, replacing files of the same names (a user's edit of one is
        kept beside it, see renewBuiltInFile); files the user added stay.
    */
    static bool extractDefaultLabelSetFiles (const juce::File& settingsFolder);

    /** Unpacks the built-in colour themes (their entries carry the "themes/" prefix) into the settings
        folder, replacing files of the same names (a user's edit of one is kept beside it, see
        renewBuiltInFile); files the user added stay. An entry that cannot be
        written is skipped and the others are still written; false when any entry failed.
    */
    static bool extractDefaultThemeFiles (const juce::File& settingsFolder);

    /** Writes entry `index` of the archive into the folder, whole or not at all. A file there whose
        content differs (a user's edit) is first copied beside it, its name followed by " (edited)";
        when that copy cannot be written whole, the edit is left in place and false returned.
    */
    static bool renewBuiltInFile (juce::ZipFile& archive, int index, const juce::File& folder);

    /** Makes a missing themes folder with every built-in theme in it: they are unpacked into a
        folder of a random name beside it, which is then renamed to the themes folder in one step,
        so a themes folder that exists always holds them all (a first start cut short, or two
        starts at the same moment, never leave or list a half-written one). True when the folder
        exists afterwards, made here or by someone else meanwhile.
    */
    static bool createDefaultThemesFolder (const juce::File& themesFolder);

    /** How many folders findDataFolder tries: the start folder and 14 ancestors. */
    static constexpr int dataFolderSearchDepth = 15;
};
