/*
 * Answers a song document from plain fields and turns its other calls into values that a test
 * reads afterwards. Range and play state setters write the same fields that the getters read, so
 * the document sees its own changes. Some calls append their arguments to a vector in call order,
 * some only raise a count, and the song information keeps just the latest values.
 */
#pragma once

#include "document/SongDocumentServices.h"

#include <functional>
#include <memory>
#include <vector>

namespace lyrevale::test
{
/** Song-document services for tests: the view, grid, chords and transport are plain values the test
    sets and reads, and every other call is recorded. Analysis runs are fakes whose life the test follows.
*/
class RecordingSongServices : public SongDocumentServices
{
public:
    /** What became of one analysis run the document asked for. */
    struct AnalysisRun
    {
        AnalysisRequest request;
        // The pointer given with the request; the run does not own it, and it may be null.
        juce::UndoManager* undoManager = nullptr;
        bool started = false;
        bool aborted = false;
        bool deleted = false;
    };

    // The five arguments of one applyTrackHiddenFlags() call, stored as passed and filled by
    // position, so the order here must stay that of the parameters.
    struct TrackFlags
    {
        bool computeBeats, computeChords, computeSections, computeKey, gridReady;
    };

    juce::Range<double> getVisibleRange() override { return visibleRange; }
    void setTotalRange (juce::Range<double> range) override { totalRange = range; }
    void setVisibleRange (juce::Range<double> range) override { visibleRange = range; }
    std::optional<float> getMasterVolume() override { return masterVolume; }
    void setAudioLength (double seconds) override { audioLength = seconds; }
    int getNumBeatEntries() override { return numBeatEntries; }
    int getNumChords() override { return numChords; }
    juce::String getKey() override { return key; }
    int getPlayState() override { return playState; }
    void setPlayState (int newPlayState) override { playState = newPlayState; }
    void setLooping (bool shouldLoop) override { looping = shouldLoop; }
    void moveTransportToStart() override { ++movesToStart; }
    // Only the length is noted; no playhead is moved, whatever its position.
    void movePlayheadToStartIfAtEnd (double length) override { playheadRewindsAtLength.push_back (length); }
    void executePlayCommand() override;
    void movePlayheadToStart() override { ++playheadMovesToStart; }
    void usePlayerSource (bool stemMix) override { playerSources.push_back (stemMix); }
    bool areStemsEnabled() override { return stemsEnabled; }
    int countSongStemFiles() override { return numSongStemFiles; }
    bool setStemsEnabled (bool enable) override
    {
        // The request is noted whether or not it succeeds. With 2 stem files, enabling returns
        // true; with 0 files, or when disabling, the answer is false. stemsEnabled is left alone,
        // so a test that needs it changed sets it itself.
        stemSwitches.push_back (enable);
        return enable && numSongStemFiles > 0;
    }
    void releaseStemSources() override { ++stemSourceReleases; }
    void cancelStemLoads() override { ++stemLoadCancels; }
    void moveSongStemsIntoSongFolder (const juce::File& songFileBefore, const juce::File& songFolder) override
    {
        // Records the pair of paths without touching any file on disk.
        stemMovesIntoSongFolder.emplace_back (songFileBefore, songFolder);
    }
    std::unique_ptr<AlgoControllerInterface> createAlgoController (const AnalysisRequest& request,
                                                                   juce::UndoManager* undoManager) override;
    void notifySongLoaded (SongDocument&, double lengthSeconds) override
    {
        songLoadedNotices.push_back (lengthSeconds);
    }
    void setSongInfo (const juce::String& title, const juce::String& album, const juce::String& artist) override
    {
        // Filled before the callback runs, so a callback that reads songInfo finds the new title,
        // album and artist at indexes 0, 1 and 2.
        songInfo = { title, album, artist };
        if (onSetSongInfo != nullptr)
            onSetSongInfo (title, album, artist);
    }
    void fillEmptyLyricSongInfo (const juce::String& title, const juce::String& album, const juce::String& artist,
                                 juce::UndoManager* undo) override
    {
        juce::ignoreUnused (undo);
        // Replaced whole on each call, with no check for values already there.
        lyricSongInfo = { title, album, artist };
    }
    bool importLrcFile (const juce::File& file, double) override;
    void showLyricLane() override { ++lyricLaneShows; }
    void downloadLyricsForCurrentSong() override { ++lyricDownloads; }
    void applyTrackHiddenFlags (bool beats, bool chords, bool sections, bool keys, bool gridReady) override
    {
        trackFlags.push_back ({ beats, chords, sections, keys, gridReady });
    }
    void setSongSheetStatus (const juce::String& status) override { songSheetStatuses.add (status); }

    // Values the document reads.
    juce::Range<double> totalRange, visibleRange;
    // Without a value until a test sets one, which the document can tell apart from a volume of 0.
    std::optional<float> masterVolume;
    // The negative start value tells a length that was never set from one of 0 seconds.
    double audioLength = -1.0;
    int numBeatEntries = 0;
    int numChords = 0;
    juce::String key;
    int playState = 0;
    bool looping = false;
    bool stemsEnabled = false;
    int numSongStemFiles = 0;                          ///< none: switching the stems on finds nothing to load
    bool analysesAvailable = true;                     ///< false: no analysis run can be made
    std::function<bool (const juce::File&)> lrcImport; ///< none: every import fails

    // What the document did.
    int movesToStart = 0;
    std::vector<double> playheadRewindsAtLength;
    int playheadMovesToStart = 0;
    std::vector<bool> stemSwitches;
    int stemSourceReleases = 0;
    int stemLoadCancels = 0;
    std::vector<std::pair<juce::File, juce::File>> stemMovesIntoSongFolder; // song file before the save, song folder
    std::vector<int> playCommandsAtPlayState;
    std::vector<bool> playerSources;
    // Each record is shared with its fake controller, and this reference keeps it alive after the
    // controller is deleted.
    std::vector<std::shared_ptr<AnalysisRun>> analysisRuns;
    // Copied into each controller when it is made, so it must be set before the document asks for
    // the analysis; a later change reaches only later runs.
    std::function<void (AnalysisRun&)> onAnalysisStarted;
    std::vector<double> songLoadedNotices;
    juce::StringArray songInfo, lyricSongInfo;
    /** Answers new song information as the song-information model does (title, album, artist). */
    std::function<void (const juce::String&, const juce::String&, const juce::String&)> onSetSongInfo;
    std::vector<juce::File> importedLrcFiles;
    int lyricLaneShows = 0;
    int lyricDownloads = 0;
    std::vector<TrackFlags> trackFlags;
    juce::StringArray songSheetStatuses;
};
} // namespace lyrevale::test
