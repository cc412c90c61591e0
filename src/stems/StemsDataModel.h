#pragma once

#include "document/Identifiers.h"
#include "stems/SourceSeparationProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LambdaTimer;
class Lyrevale_OscReceiver;
class MarkerLabelSet;
class MultiMixer;
class ProgressMonitorTask;
class ProgressMonitoredThreadPool;

/** The song's stem set: the stem tracks with their names and mix settings, whether the stem mixer
    is the song's playback source, and the stem mixer itself.

    The state is one "Stems" tree with "StemsEnabled" and one "StemTrack" child per track, in the
    mixer's track order ("StemName", "StemDisplayName", "StemVolume", "StemPan", "StemMute",
    "StemIgnore", "StemOrder", "StemRightOrder", "StemHeightScale"). Track changes carry no undo
    history. Solo is not stored: the soloed track is the one left unmuted while every other track is
    muted. The model keeps the mixer's gains, pans and mutes in step with its tracks when a mixer is
    attached; afterwards the stem controller carries each change to the mixer.

    The application owns one instance, registered as "Stems". Message thread only.
*/
class StemsDataModel
{
public:
    static constexpr const char* storeName = "Stems";

    /** Observers of the stem set; every callback has an empty default body. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** Another mixer was attached (or none); ownAudio is false when the song's audio is itself a
            set of stem files.
        */
        virtual void stemMixerChanged (std::shared_ptr<MultiMixer> mixer, bool ownAudio) {}
        /** 0 started, 1 loaded, 2 failed or cancelled. */
        virtual void stemLoadStateChanged (int state) {}
        /** The song's saved stems, asked for by switching the stem mixer on, have loaded and play
            (`mixer`), or could not be loaded (empty).
        */
        virtual void stemsLoaded (std::shared_ptr<MultiMixer> mixer) {}
        virtual void stemsEnabledChanged (bool available, bool enabled) {}
        virtual void stemGenerationChanged (bool generating) {}

        /** A stem generation succeeded and its stems are the song's stem mixer now. */
        virtual void stemsGenerated() {}
        virtual void stemsSavedChanged (bool saved) {}
        virtual void stemTrackNameChanged (int track, juce::String stemName, juce::String displayName) {}
        virtual void stemTrackVolumeChanged (int track, float volume) {}
        virtual void stemTrackPanChanged (int track, float pan) {}
        virtual void stemTrackMuteChanged (int track, bool mute) {}
        virtual void stemTrackSoloChanged (int track, bool solo) {}
        virtual void stemTrackOrderChanged() {}
        virtual void stemTrackIgnoredChanged (int track, bool ignored) {}
    };

    /** The largest track volume (gain) the stem mix accepts. */
    static constexpr float maxTrackVolume = 2.0f;

    explicit StemsDataModel (juce::ValueTree tree = juce::ValueTree (IDs::Stems));
    ~StemsDataModel();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    int getNumTracks() const noexcept { return numTracks; }

    /** "StemName" of every track, in track order. */
    std::vector<juce::String> getStemNames() const;

    /** "StemDisplayName" of every track, in track order. */
    std::vector<juce::String> getStemDisplayNames() const;

    /** A track's display name, volume, pan, mute and whether it is the soloed track; an empty name,
        0, 0, false, false outside the tracks.
    */
    void getTrackInfo (int track, juce::String& displayName, float& volume, float& pan, bool& mute, bool& solo) const;

    /** 0 outside the tracks. */
    float getTrackVolume (int track) const;
    /** 0 outside the tracks. */
    float getTrackPan (int track) const;
    /** False outside the tracks. */
    bool getTrackMute (int track) const;
    /** False outside the tracks. */
    bool getTrackIgnored (int track) const;
    /** Empty outside the tracks. */
    juce::String getTrackStemName (int track) const;
    /** Empty outside the tracks. */
    juce::String getTrackDisplayName (int track) const;
    /** The track's lane position ("StemOrder"); 0 outside the tracks. */
    int getTrackOrder (int track) const;
    /** The track's relative lane height ("StemHeightScale", 1 when missing); `outside` outside the tracks. */
    double getTrackHeightScale (int track, double outside = 1.0) const;

    /** The application's label-colour scheme for stems (names to colours and lane order), or null. */
    static std::shared_ptr<MarkerLabelSet> getStemsLabelSet();

    /** The soloed track, -1 when none. */
    int getSoloTrack() const noexcept { return soloTrack; }

    //==============================================================================
    bool hasStemMixer() const noexcept { return mixer != nullptr; }
    std::shared_ptr<MultiMixer> getStemMixer() const { return mixer; }

    /** False while the song's audio is itself a set of stem files (the mixer is then its only audio). */
    bool hasOwnAudio() const noexcept { return ownAudio; }

    /** The user's choice to hear the stem mixer in place of the song's own audio. */
    bool areStemsEnabled() const { return stemsEnabled.get(); }

    /** The last answer of setStemsEnabled: whether the stem mixer can be switched on and off. */
    bool areStemsAvailable() const noexcept { return stemsAvailable; }

    /** True while a separation of the song into stems runs. */
    bool isGeneratingStems() const noexcept { return generating; }

    /** True while the stems in the mixer are the ones saved on disk. */
    bool areStemsSaved() const noexcept { return stemsSaved; }

    /** Attaches the audio model's stem mixer, or none. Another mixer (or another track count)
        rebuilds the tracks, carrying each stem's settings over by "StemName" (the solo too); the
        same mixer only takes its track names again, display names following their stems. A newly
        attached mixer gets the tracks' settings and switches the stems on.
    */
    void setStemMixer (std::shared_ptr<MultiMixer> newMixer, bool songHasOwnAudio);

    /** Switches between the stem mixer and the song's own audio. With both, `enable` decides; with
        only the mixer (external stems) the stems stay on; without a mixer they are off. Stores
        "StemsEnabled", and unless `force` is set does nothing when nothing changes. For a song with
        its own audio and `switchPlayer` set, the player switches to match. Returns whether stems can
        be played.

        Switching on a song with its own audio but no mixer yet loads the song's saved stem files
        first when there are any: nothing is stored then, false is returned, and once they have loaded
        the mixer is installed in the audio model (which switches it on) and the listeners hear
        stemsLoaded (an empty mixer when the load failed). A load whose song audio has been replaced
        in the meantime is dropped without a word.
    */
    bool setStemsEnabled (bool enable, bool force, bool switchPlayer);

    //==============================================================================
    /** Takes the stem tracks and "StemsEnabled" of a song's "Stems" tree (see StemsDataModelRestore.cpp):
        missing settings get their defaults, tracks whose lane order is not a permutation are ordered by
        the stem label set, a single unmuted track among muted ones is the solo. An attached mixer with as
        many tracks takes their settings.
    */
    void setTracksFromValueTree (const juce::ValueTree& songStems);

    /** Orders the lanes ("StemOrder") by the first entry of the stem label set that each track's display
        name matches; unmatched tracks last, equal ones in track order.
    */
    void sortTracksByLabel();

    //==============================================================================
    /** Solos a track (-1: none): every other track is muted and the soloed one unmuted. Listeners hear
        the solo ending and starting, then a mute change for every track. Ignored below -1, at or
        above the track count, for a hidden track, or when that track is already soloed. For 400 ms
        afterwards the OSC receiver drops stem solo and mute requests, so a controller echoing the
        new mutes back does not end the solo.
    */
    void setSoloTrack (int track);

    /** Mutes or unmutes one track, ending an active solo first (the other tracks keep their mutes).
        Ignored outside the tracks.
    */
    void setTrackMute (int track, bool mute, juce::UndoManager* undo, bool notify);

    /** Stores a track's volume, limited to 0..maxTrackVolume, and tells the listeners. Ignored
        outside the tracks and when the track has that volume already.
    */
    void setTrackVolume (int track, float volume);

    /** Stores a track's pan (0 = centre) and tells the listeners. Ignored outside the tracks and when
        the track has that pan already.
    */
    void setTrackPan (int track, float pan);

    /** Hides a track from the lanes and the mix ("StemIgnore") or shows it again, telling the listeners
        when `notify` is set. Hiding the soloed track ends the solo first; hiding the last visible track
        is refused (returns false); ignored outside the tracks. True when the track has the asked state
        afterwards.
    */
    bool setTrackIgnored (int track, bool ignored, juce::UndoManager* undo, bool notify);

    /** Renames a track for display ("StemDisplayName") and tells the listeners; nothing when the
        name is the same or the track is outside the tracks.
    */
    void setTrackDisplayName (int track, const juce::String& displayName);

    /** Stores a track's lane position ("StemOrder") without telling the listeners (the caller writes
        every track's position, then relays the new order). Ignored outside the tracks.
    */
    void setTrackOrder (int track, int order);

    /** Stores a track's relative lane height ("StemHeightScale"). Ignored outside the tracks. */
    void setTrackHeightScale (int track, double scale);

    /** Copies every track's volume, pan and mute into the attached mixer (a mixer track without a
        model track gets 0, 0 and unmuted); a hidden track is muted there.
    */
    void applyTrackSettingsToMixer();

    //==============================================================================
    // The song's saved stems: one audio file per track, named after its "StemName", in the song's
    // stems folder (see StemsDataModelFiles.cpp).

    /** The maximum number of audio files a folder may hold to count as a stems folder. */
    static constexpr int maxStemFiles = 20;

    /** The audio files directly in a folder that the application's formats read (".mogg" read as
        ".ogg"), by name; empty when it is not a folder or holds more than maxCount of them.
    */
    static std::vector<juce::File> findStemAudioFiles (const juce::File& folder, int maxCount);

    /** The stem files in a folder, one per track that has one, in track order: the first readable
        file whose name without extension is the track's "StemName" (case counts), in the format stems
        are saved in when it is there in several.
    */
    std::vector<juce::File> listStemFiles (const juce::File& folder) const;

    /** The song's stems folder. With `requireFiles` (or with "SaveStemsToSongFolder" on), a song that
        lives in a song folder uses its "stems" subfolder: with `requireFiles` only when that holds
        stem audio files. Otherwise the stem cache folder, the audio file's own one first.
    */
    juce::File getStemsFolder (bool requireFiles) const;

    /** The stem cache folder of a song file (the shown song's when none is given; the cache root
        without either): below "StemCacheDir", mirroring the song's folder inside "SongDir" or named
        after it outside, then the song's name + ".stems". With `tryAudioFileFolder`, the audio file's
        cache folder wins when it holds stem audio files that last as long as the song (within a
        second; any length while the song's length is not known): another song's audio file of the
        same name in a folder of the same name shares that folder, and its stems are not this song's.
    */
    juce::File getStemCacheFolder (bool tryAudioFileFolder, const juce::File* songFile) const;

    /** The cache folder keyed by the song's audio file: "StemCacheDir" / the audio file's folder name
        (cleaned, at most 128 characters) / the audio file's name without extension.
    */
    juce::File getAudioFileStemFolder() const;

    /** One folder name of the audio-file stem folder: without the characters a file name may not
        hold (quote, #, @, :, <, >, *, ^, |, ?, slashes), at most 128 characters keeping a short
        extension, and never empty, "." or "..".
    */
    static juce::String toStemFolderName (const juce::String& name);

    /** How many stem files the song's stems folder holds for the tracks; 0 without looking for a song
        whose audio is itself a set of stem files.
    */
    int countStemFiles() const;

    /** True while the song's saved stems are being loaded for the stem mixer. */
    bool isLoadingSavedStems() const noexcept { return savedStemsLoadGeneration >= 0; }

    /** Loads the song's saved stems into a stem mixer when the song's own audio has none attached and
        no separation runs (the pitch model asks for them when a stem group needs its audio); once
        they are in, the stem mixer plays them. True while such a load runs.
    */
    bool loadSavedStems();

    /** The song is being left: the loads of its saved stems and of a hidden track's stem file stop.
        Their ends, whenever they arrive, change nothing, so the next song starts with no load running;
        the listeners hear state 2 when the saved stems were loading.
    */
    void cancelStemLoads();

    /** "StemAudioFormat" as a file extension with its dot (".flac" when unset). */
    static juce::String getStemFileExtension();

    /** The quality option a stem format is written with: 0 for mp3, 5 for flac, 9 for ogg, else 0. */
    static int getDefaultQualityOptionIndex (const juce::String& extension);

    /** The folder the song's stems are saved into: the song folder's "stems" with
        "SaveStemsToSongFolder" on and a song that lives in a song folder, else the stem cache folder.
        Empty when there is no such place (no settings).
    */
    juce::File getSaveFolder() const;

    /** Saves the stems of the attached mixer (hidden ones that were never saved too) into the song's
        stems folder, tagged with the song's title, artist and album, unless they are saved already.
        The files are written on the job pool ("Saving Stems"); each one replaces its old file only
        once it is complete, and only after every file was written are the stem's copies in the other
        stem formats cleared away. A save that fails or is stopped leaves the stems unsaved; stems
        attached while it ran (a separation that ended, another song) keep their own saved state.
    */
    void saveStemsWithSongInfo();

    /** Writes the attached mixer's stems into a folder the user chose, as the song's stems are saved
        but without changing whether they count as saved. Fails, writing nothing, when there are no
        stems or the folder cannot be made; the files themselves are written on the job pool.
    */
    juce::Result exportStems (const juce::File& folder);

    /** Asks the user for a folder and exports the stems there (see exportStems); stem files of those
        names in it are replaced only when the user agrees. A failure is shown.
    */
    void exportStemsToChosenFolder();

    /** The files exportStems would write into a folder, one per stem track with audio (as WAV files
        when the stem format has no writer, as the stem writer then does).
    */
    std::vector<juce::File> getExportFiles (const juce::File& folder) const;

    /** True while a stem save runs. */
    bool isSavingStems() const noexcept { return savingStems; }

    /** True while any stem files are being written, the song's own stems or an export, from the
        start of the write until its end has been handled on the message thread. A quit waits for it.
    */
    bool isWritingStems() const noexcept { return stemWritesRunning > 0; }

    /** Moves the song's saved stem files to the trash (see deleteStemFilesIn). */
    void deleteSavedStemFiles();

    /** Moves the stem files of the tracks in a folder to the trash, in every stem format, and
        removes the folder when that leaves it empty. Only folders below the stem cache folder or
        named "stems" in a song folder are touched.
    */
    void deleteStemFilesIn (const juce::File& folder, bool removeEmptyFolder);

    /** Moves the stems from a song file's stem cache folder into its song folder's "stems" folder,
        with "SaveStemsToSongFolder" on and no stems there yet. They move as one set: when one of them
        cannot be moved whole (a full disk), all of them stay in the cache, and a "stems" folder made
        for them is removed again while it is empty.
    */
    void copyStemsToSongFolder (const juce::File& songFile, const juce::File& songFolder);

    /** Shows the song's stems folder in the file manager. */
    void revealStemsFolder();

    /** True when the stems folder may be shown: a song with its own audio whose stem files exist. */
    bool canRevealStemsFolder() const;

    //==============================================================================
    // Separating the song's audio into stems (see StemsDataModelGeneration.cpp).

    /** Gives the processor the application's separation backend (Quillon_Backend). */
    void makeQuillonBackend();

    SourceSeparationProcessor& getProcessor() noexcept { return processor; }

    /** The backend's stem names for a stem count; empty without a backend. */
    std::vector<std::string> getModelStemNames (int stemCount);

    /** The model file a separation into that many stems uses: "assets4.dat" for 4, else "assets3.dat",
        in the folder "StemModelDir" names (the program's data folder unless set).
    */
    static juce::File getSeparationModelFile (int stemCount);

    /** Asks the stems page to show its generation dialog (set by the main window). */
    void setGenerateStemsDialogLauncher (std::function<void()> launcher) { showDialog = std::move (launcher); }
    void showGenerateStemsDialog();

    /** Separates the song's audio into the named stems with the 4- or 6-stem model (any count other
        than 4 means 6) on the job pool ("Separate Tracks"). On success the stems become the song's
        stem mixer, unsaved and playing; a stopped separation changes nothing; a failed one changes
        nothing and tells the user why. A song replaced meanwhile keeps its own stems. False when
        nothing was started: a separation runs already, or the model is missing (the user is told).
    */
    bool GenerateStems (const std::vector<std::string>& stemNames, int stemCount);

    /** A mixer of the requested stems in the model's order; stems not asked for are added into "the
        rest" when it is asked for, else left out. Null when no requested stem has audio.
    */
    static std::shared_ptr<MultiMixer> buildMixerFromSeparation (StemBufferMap result, double sampleRate,
                                                                 const std::vector<std::string>& requested,
                                                                 const std::vector<std::string>& modelNames);

    /** The title and text shown after a failed separation, for a machine with that much memory. */
    static std::pair<juce::String, juce::String> describeGenerationFailure (int status, int memoryMegabytes);

    /** The pool the separation and save jobs run on (the application's when none is set). */
    void setJobPool (ProgressMonitoredThreadPool* pool) noexcept { jobPool = pool; }

    //==============================================================================
    // The stem mixer commands: switching the stem mixer, soloing and muting its first six tracks.

    struct CommandIDs
    {
        static constexpr juce::CommandID toggleStemMixer = 0x305028;
        static constexpr juce::CommandID enableStemMixer = 0x305000;
        static constexpr juce::CommandID disableStemMixer = 0x305001;
        static constexpr juce::CommandID firstSolo = 0x305014;
        static constexpr juce::CommandID lastSolo = 0x305019;
        static constexpr juce::CommandID firstMute = 0x30501d;
        static constexpr juce::CommandID lastMute = 0x305022;
    };

    /** Appends the 15 stem mixer commands: toggle, enable, disable, solo 1-6, mute 1-6. */
    static void addStemMixerCommands (juce::Array<juce::CommandID>& commands);

    /** Fills a stem mixer command's info ("StemMixer", inactive during a count-in); false for others. */
    static bool getStemMixerCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info, bool countInRunning);

    /** Performs a stem mixer command; `remoteValue` is a remote controller's on/off value. False for
        other commands.
    */
    bool performStemMixerCommand (juce::CommandID id, std::optional<bool> remoteValue);

    //==============================================================================
    juce::ValueTree state;

private:
    juce::ValueTree getTrack (int track) const;
    Lyrevale_OscReceiver* findOscReceiver() const;
    void rebuildTracksFromMixer (const MultiMixer& newMixer);

    /** A hidden stem is shown again from the menu of a lane in view, and one stem always stays in view:
        tracks that are every one hidden (a damaged song file, the only stem in view gone from a new
        set of stems) are all shown, or no stem could be heard or shown again.
    */
    void showEveryTrackWhenNoneIsInView();

    void renameTracksFromMixer (const MultiMixer& newMixer);
    bool startLoadingSavedStems();
    void finishLoadingSavedStems (std::shared_ptr<MultiMixer> loaded, bool succeeded, int audioGeneration,
                                  unsigned serial);

    /** Shows a hidden track whose audio was never loaded (a reopened song reads only its shown stems)
        by reading its stem file; "StemIgnore" turns false only once the audio is in the mixer. False
        when no reload could start (the file is missing: logged, the track stays hidden).
    */
    bool reloadHiddenTrack (int track, bool notify);

    /** Stops the read of a hidden track's stem file, if one runs: its end, whenever it comes, changes
        nothing, and the track can be read again at once.
    */
    void stopReloadingHiddenTrack();

    void finishReloadingHiddenTrack (int track, bool notify, unsigned generation,
                                     const std::shared_ptr<MultiMixer>& attached, std::shared_ptr<MultiMixer> loaded);
    void setGenerating (bool isGenerating);
    void onStemsGenerated (int status, std::shared_ptr<MultiMixer> generated, int audioGeneration);
    void launchSave (const juce::File& folder, bool asSongStems);
    void finishSave (bool succeeded, std::vector<juce::File> written, const std::shared_ptr<MultiMixer>& saved);
    bool mayDeleteIn (const juce::File& folder) const;

    juce::CachedValue<bool> stemsEnabled;
    int numTracks = 0;
    bool stemsAvailable = false;
    int soloTrack = -1;
    bool ownAudio = false;
    bool stemsSaved = false;
    std::shared_ptr<MultiMixer> mixer;
    bool generating = false;
    bool savingStems = false;
    int stemWritesRunning = 0; ///< stem save and export batches not yet ended
    SourceSeparationProcessor processor;
    ProgressMonitoredThreadPool* jobPool = nullptr;
    std::function<void()> showDialog;
    int savedStemsLoadGeneration = -1; ///< the audio model's load generation the saved stems load for; -1: none
    std::shared_ptr<ProgressMonitorTask> savedStemsLoadTask; ///< that load, while it runs
    unsigned savedStemsLoadSerial = 0; ///< counts those loads and their cancels: an older load's end is stale
    int missingStemsToldGeneration = -1; ///< the audio model's load generation the user was told of missing stems in
    std::shared_ptr<ProgressMonitorTask> trackLoadTask; ///< the reload of one hidden track's stem file
    int pendingTrack = -1;                              ///< the track that reload is for; -1: none
    unsigned trackLoadGeneration = 0;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<LambdaTimer> soloEchoTimer; ///< ends the remote controls' quiet spell after a solo change

    JUCE_DECLARE_WEAK_REFERENCEABLE (StemsDataModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemsDataModel)
};
