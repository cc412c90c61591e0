#pragma once

#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "jobs/UserDragWait.h"
#include "library/LrcLibDownloader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class AudioDataModel;
class SectionsDataModel;

/** The open song's lyrics ("Lyric" in the data-model store): timed lines kept as "Marker" children
    of the song's "Lyric" tree ("startTime", "endTime", "markerText", "markerColor"), the tags that
    came with them ("Title", "Artist", "Album", "LyricAuthor", "Length", "Offset") and the line that
    is current at the playhead.

    It imports LRC and plain text, writes LRC and plain text (with section headings when asked),
    downloads lyrics from the lyrics service that the deployment names, and tells its listeners
    when the lines were replaced or edited and when the current line moved. A line's range is
    [start, max (end, start)). Message thread only.
*/
class LyricDataModel : private juce::ValueTree::Listener,
                       private TransportModel::Listener,
                       private juce::AsyncUpdater
{
public:
    static constexpr const char* storeName = "Lyric";

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Every line was replaced (a song was attached, or an import finished); further edits of the
            tree go through `undoManager`.
        */
        virtual void lyricsReplaced (LyricDataModel& model, juce::ValueTree& lyric, juce::UndoManager* undoManager)
        {
            juce::ignoreUnused (model, lyric, undoManager);
        }

        /** A property of the lyrics or of a line changed, or a line was added, removed or moved. */
        virtual void lyricsChanged (LyricDataModel& model, juce::ValueTree& changed)
        {
            juce::ignoreUnused (model, changed);
        }

        virtual void currentLyricChanged (int index) { juce::ignoreUnused (index); }
    };

    LyricDataModel();
    ~LyricDataModel() override;

    /** Follows the transport and the audio model of the store (those there are). */
    void initialise();

    /** Adopts a song's "Lyric" tree and its undo manager; the first line becomes current. */
    void setSongData (juce::ValueTree lyricTree, juce::UndoManager* undoManager);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // Import: each answers whether the song holds at least one line afterwards.

    /** Reads an LRC file (false, with nothing changed, when it cannot be read). */
    bool importLrcFile (const juce::File& file, double songLengthSeconds);
    bool parseLrc (const juce::String& text, double songLengthSeconds);
    bool importTextFile (const juce::File& file, double songLengthSeconds);
    bool importPlainText (const juce::String& text, double songLengthSeconds);

    //==============================================================================
    // Export and texts
    juce::String exportLrc() const;

    /** The line texts joined with "\n"; with sections, the song's main sections as "[name]" headings. */
    juce::String getLyricText (bool withSections) const;
    juce::String getInfoText() const;

    //==============================================================================
    // Lines and the current line
    int getNumLines() const { return lyricTree.getNumChildren(); }
    juce::Range<float> getLineRange (int index) const;

    /** The first line from startIndex on whose range holds the time, else the first before it; 0 when none does. */
    int findLineIndex (double seconds, int startIndex) const;
    std::vector<juce::Colour> getLineColours() const;

    /** Makes the line at a time current (the playhead time is not stored). */
    void updateCurrentLine (double seconds);
    void setCurrentLineIndex (int index);
    int getCurrentLineIndex() const noexcept { return currentLineIndex; }

    juce::ValueTree& getLyricTree() noexcept { return lyricTree; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** The LRC creator ("by" tag) of the last LRC text read; kept across songs. */
    juce::String getLrcCreator() const { return lrcCreator; }

    //==============================================================================
    // Download from the lyrics service

    /** Looks the open song's lyrics up. Interactive: asks for the track information first when
        `askForInfo` (or when some of it is missing) and reports every outcome; otherwise silent:
        no question and no message, and only synchronised lyrics are imported. An outcome that
        comes while the user drags something waits until the drag has ended (UserDragWait).
    */
    void downloadLyricsForCurrentSong (bool askForInfo, bool interactive);

    /** As downloadLyricsForCurrentSong, for these texts and duration (0: none sent). */
    void FetchAndImportLyrics (juce::String title, juce::String album, juce::String artist, float durationSeconds,
                               bool askForInfo, bool interactive);

    /** Starts the download job for these texts; `updateSongInfo` fills the song's empty title,
        album and artist from them once lyrics were found.
    */
    void downloadUsingJob (const juce::String& title, const juce::String& album, const juce::String& artist,
                           float durationSeconds, bool updateSongInfo);

    /** Handles the outcome of a download for the open song; answers whether lyrics were found
        (synchronised ones that can be read, or plain ones, which are offered). Synchronised lyrics
        without a line that can be read end as a failed download and change nothing.
    */
    bool onDownloadFinished (LrcLibDownloader::LyricType type, const juce::String& text, juce::String message);

    /** Whether the last download was asked for by the user (its outcome is then reported). */
    bool isShowingMessages() const noexcept { return showMessages; }

    /** The lyrics service to ask (the application sets the one its deployment names); without a
        usable address there is no download.
    */
    void setService (const LrcLibDownloader::Service& newService) { service = newService; }
    const LrcLibDownloader::Service& getService() const noexcept { return service; }
    bool hasService() const { return service.isUsable(); }

    /** Called when lyrics arrived from a download, to show the lyric lane (the application sets it). */
    std::function<void()> onShowLyricLane;

private:
    using LrcTags = std::vector<std::pair<juce::String, juce::String>>;

    /** Replaces the lines with the result's and sets the tags (lower-case key, value), as one undo step. */
    bool applyImport (juce::ValueTree result, const LrcTags& tags);
    void applyTag (const juce::String& lowerKey, const juce::String& value);
    void moveCurrentLine (double seconds);
    double getSongLength() const;
    SectionsDataModel* findSections() const;

    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    /** Lines added, removed or moved: the current line is found again once the edit, or a burst of
        them such as an undone import, is over. True for the first edit of a burst, which is to
        remember in `lineBeforeEdit` the line that was current before it.
    */
    bool startsLineEdit();
    void handleAsyncUpdate() override;

    // TransportModel::Listener
    void playheadTimeChanged (double time) override;
    void playheadJumped (double time, bool scrubbing) override;
    void loopWrapped (double time) override;

    juce::ValueTree lyricTree;
    juce::CachedValue<juce::String> title, artist, album, lyricAuthor, length, offset;
    juce::String lrcCreator;
    juce::UndoManager* undoManager = nullptr;
    bool showMessages = true;
    int currentLineIndex = 0;
    juce::ValueTree lineBeforeEdit; ///< the line current before a burst of added or removed lines
    double lastPlayheadTime = -1.0;
    int songGeneration = 0;
    LrcLibDownloader::Service service;
    std::unique_ptr<UserDialogs::OpenQuestion> pendingQuestion;
    UserDragWait dragWait; ///< holds a download's outcome while the user drags something

    TransportModel* transport = nullptr;
    AudioDataModel* audio = nullptr;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LyricDataModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricDataModel)
};
