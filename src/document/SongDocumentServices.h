#pragma once

#include "document/AlgoControllerInterface.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <vector>

class SongDocument;

/** What an open song document drives in the models and the application around it: the view of the
    song, the beat grid and chords it asks about, the transport and player, the analyses, the
    controllers, the lyrics, the workspace lanes and the song sheet.

    The application installs its implementation over its models (AppContext::getSongDocumentServices);
    each operation does nothing, or answers "nothing there", until the part it reaches exists, which is
    also what a document sees when no application is around. Message thread only.
*/
class SongDocumentServices
{
public:
    virtual ~SongDocumentServices() = default;

    // The view area: the song's whole time span and the part of it that is on screen, in seconds.
    virtual juce::Range<double> getVisibleRange() { return {}; }
    /** Stores the total range when it differs or is not stored yet (without undo). */
    virtual void setTotalRange (juce::Range<double> range) { juce::ignoreUnused (range); }
    virtual void setVisibleRange (juce::Range<double> range) { juce::ignoreUnused (range); }

    /** The application's master volume, which every song records when it is opened; none without one. */
    virtual std::optional<float> getMasterVolume() { return std::nullopt; }

    // The beat grid and the chords.
    /** The length of the audio that arrived, in seconds: the grid's song length, inside which the
        loops are brought (TransportModel::fitLoopsToSongLength).
    */
    virtual void setAudioLength (double seconds) { juce::ignoreUnused (seconds); }
    /** The number of bar or beat entries of the song's grid. */
    virtual int getNumBeatEntries() { return 0; }
    /** The number of chords of the chords model's chord list. */
    virtual int getNumChords() { return 0; }
    /** The song's key ("C", "F#m"), "-" or empty when it has none. */
    virtual juce::String getKey() { return {}; }

    // The transport (play states: 0 no audio, 1 playing, 2 stopped, 3 no device) and the player.
    virtual int getPlayState() { return 0; }
    virtual void setPlayState (int playState) { juce::ignoreUnused (playState); }
    virtual void setLooping (bool shouldLoop) { juce::ignoreUnused (shouldLoop); }
    /** The playhead to 0 and the last start position to 0 (without undo). */
    virtual void moveTransportToStart() {}
    /** The playhead to 0 (without undo, leaving the last start position) when it stands at the end of
        audio `audioLength` seconds long. */
    virtual void movePlayheadToStartIfAtEnd (double audioLength) { juce::ignoreUnused (audioLength); }
    /** Starts playback the way the application's play command does (count-in, metronome). */
    virtual void executePlayCommand() {}
    /** The playhead to 0; the last start position stays. */
    virtual void movePlayheadToStart() {}
    /** Makes the player render the stem mix, or the song's own audio. */
    virtual void usePlayerSource (bool stemMix) { juce::ignoreUnused (stemMix); }

    // The stem mixer of the song's saved stems.
    /** The song's choice to hear its stem mix ("StemsEnabled" of the stems model). */
    virtual bool areStemsEnabled() { return false; }
    /** The number of saved stem files found for the shown song's stem tracks. */
    virtual int countSongStemFiles() { return 0; }
    /** Switches the stem mixer on (loading the song's saved stems first; the stems model tells when
        they arrived) or off. True when the stems play or are on their way.
    */
    virtual bool setStemsEnabled (bool enable)
    {
        juce::ignoreUnused (enable);
        return false;
    }

    /** Lets go of the stem mixer of the song being closed: the audio model and the stems model drop
        it (announcing that no mixer is attached), and a player on the stems goes back to the song's own
        audio.
    */
    virtual void releaseStemSources() {}

    /** Stops the loads of stem files that the stems model still runs for the song being left; their
        ends, whenever they come, change nothing.
    */
    virtual void cancelStemLoads() {}

    /** Saves the shown song's stems with it when they are not saved yet (written in the background). */
    virtual void saveSongStems() {}

    /** Where the settings keep stems in song folders, moves the song's saved stems from the stem cache
        into `songFolder`'s "stems" folder. `songFileBefore` is the song's file before this save, which
        names the cache folder the stems were kept in.
    */
    virtual void moveSongStemsIntoSongFolder (const juce::File& songFileBefore, const juce::File& songFolder)
    {
        juce::ignoreUnused (songFileBefore, songFolder);
    }

    /** A new analysis run of the requested analyses, writing its results through `undoManager`
        (none for the automatic analysis of a new song); nothing when no analysis can run.
    */
    virtual std::unique_ptr<AlgoControllerInterface> createAlgoController (const AnalysisRequest& request,
                                                                           juce::UndoManager* undoManager)
    {
        juce::ignoreUnused (request, undoManager);
        return nullptr;
    }

    /** Tells the connected controllers that the song has loaded. */
    virtual void notifySongLoaded (SongDocument& document, double lengthSeconds)
    {
        juce::ignoreUnused (document, lengthSeconds);
    }

    /** Hands the song's title, album and artist to the song-information model. */
    virtual void setSongInfo (const juce::String& title, const juce::String& album, const juce::String& artist)
    {
        juce::ignoreUnused (title, album, artist);
    }

    // Lyrics.
    /** Fills whichever of the lyrics' title, album and artist are empty with the song's, recorded in
        the given undo manager's open step when there is one.
    */
    virtual void fillEmptyLyricSongInfo (const juce::String& title, const juce::String& album,
                                         const juce::String& artist, juce::UndoManager* undo)
    {
        juce::ignoreUnused (title, album, artist, undo);
    }
    /** Imports an LRC file into the song's lyrics; false when it could not be read. */
    virtual bool importLrcFile (const juce::File& file, double songLengthSeconds)
    {
        juce::ignoreUnused (file, songLengthSeconds);
        return false;
    }
    /** Shows the lyric lane when it is hidden. */
    virtual void showLyricLane() {}
    /** Starts the synchronised-lyrics download for the open song. */
    virtual void downloadLyricsForCurrentSong() {}

    /** Tells the workspace which analysis lanes to hide: the four "compute" flags and whether the
        grid is present with no analysis running.
    */
    virtual void applyTrackHiddenFlags (bool computeBeats, bool computeChords, bool computeSections, bool computeKey,
                                        bool gridReady)
    {
        juce::ignoreUnused (computeBeats, computeChords, computeSections, computeKey, gridReady);
    }

    /** Shows a status text in place of the song sheet, or the sheet again for an empty text. */
    virtual void setSongSheetStatus (const juce::String& status) { juce::ignoreUnused (status); }

    // Audio formats.
    /** The open-dialog patterns of every readable audio file ("*.wav;*.mp3;..."). */
    virtual juce::String getAudioFileWildcard();
    /** True when some reader reads files with this extension (with its dot, any case). */
    virtual bool hasAudioFormatForExtension (const juce::String& extension);
    /** The audio files of a stem folder (".mogg" read as ".ogg"), by name; none when there are more
        than `maxFiles` (StemsDataModel::findStemAudioFiles).
    */
    virtual std::vector<juce::File> findStemAudioFiles (const juce::File& folder, int maxFiles);

    /** The implementation that does nothing beyond the defaults above. */
    static SongDocumentServices& getNone();
};
