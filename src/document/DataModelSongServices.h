#pragma once

#include "document/SongDocumentServices.h"

#include <functional>

class DataModelStore;

/** The song-document services of the running application, over the data models of its store: the
    view area, the DSP settings, the beat grid, the chords and key, the transport and the stems. What reaches models or
   parts the application does not have keeps the do-nothing answers of SongDocumentServices.

    Each call looks its model up in the store, so a model that is missing raises the store's error.
    Message thread only.
*/
class DataModelSongServices : public SongDocumentServices
{
public:
    explicit DataModelSongServices (DataModelStore& store);

    juce::Range<double> getVisibleRange() override;
    void setTotalRange (juce::Range<double> range) override;
    void setVisibleRange (juce::Range<double> range) override;

    std::optional<float> getMasterVolume() override;

    void setAudioLength (double seconds) override;
    int getNumBeatEntries() override;
    int getNumChords() override;
    juce::String getKey() override;

    int getPlayState() override;
    void setPlayState (int playState) override;
    void setLooping (bool shouldLoop) override;
    void moveTransportToStart() override;
    void movePlayheadToStartIfAtEnd (double audioLength) override;
    void movePlayheadToStart() override;

    /** Runs the play command that the application installed; nothing without one. */
    void executePlayCommand() override;

    /** The application's play command, which lives above the models (in the main window). */
    void setPlayCommand (std::function<void()> command) { playCommand = std::move (command); }

    /** Where the song's pending-analysis flags go: the timeline's lane groups (none: nowhere). */
    using TrackHiddenFlagsHandler = std::function<void (bool, bool, bool, bool, bool)>;
    void setTrackHiddenFlagsHandler (TrackHiddenFlagsHandler handler) { trackHiddenFlagsHandler = std::move (handler); }
    void applyTrackHiddenFlags (bool computeBeats, bool computeChords, bool computeSections, bool computeKey,
                                bool lyricsEnabled) override;

    void setSongInfo (const juce::String& title, const juce::String& album, const juce::String& artist) override;

    /** Through the lyric model; nothing without one. */
    void fillEmptyLyricSongInfo (const juce::String& title, const juce::String& album, const juce::String& artist,
                                 juce::UndoManager* undo) override;
    bool importLrcFile (const juce::File& file, double songLengthSeconds) override;
    void showLyricLane() override;
    void downloadLyricsForCurrentSong() override;
    void notifySongLoaded (SongDocument& document, double lengthSeconds) override;

    /** Where a loaded song and the song sheet's status text go beside the models (none: nowhere). */
    using SongLoadedHandler = std::function<void (SongDocument&, double)>;
    void setSongLoadedHandler (SongLoadedHandler handler) { songLoadedHandler = std::move (handler); }
    using SongSheetStatusHandler = std::function<void (const juce::String&)>;
    void setSongSheetStatusHandler (SongSheetStatusHandler handler) { songSheetStatusHandler = std::move (handler); }
    void setSongSheetStatus (const juce::String& status) override;

    /** The application's analysis controller over the store's models, running its jobs on the job pool;
        none when the store lacks the audio, beats, chords, sections or time-signature model.
    */
    std::unique_ptr<AlgoControllerInterface> createAlgoController (const AnalysisRequest& request,
                                                                   juce::UndoManager* undoManager) override;

    /** Through the application's song player; nothing while there is none. */
    void usePlayerSource (bool stemMix) override;

    /** Through the stems model; no stems without one. */
    bool areStemsEnabled() override;
    int countSongStemFiles() override;
    bool setStemsEnabled (bool enable) override;
    void releaseStemSources() override;
    void cancelStemLoads() override;
    void saveSongStems() override;
    void moveSongStemsIntoSongFolder (const juce::File& songFileBefore, const juce::File& songFolder) override;

private:
    DataModelStore& store;
    std::function<void()> playCommand;
    TrackHiddenFlagsHandler trackHiddenFlagsHandler;
    SongLoadedHandler songLoadedHandler;
    SongSheetStatusHandler songSheetStatusHandler;
};
