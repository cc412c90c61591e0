#pragma once

#include "document/AudioDataModel.h"
#include "document/SongInfoDataModel.h"
#include "jobs/LambdaTimer.h"
#include "models/BeatTimings.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

class BeatsDataModel;
class ChordsDataModel;
class SectionsDataModel;

/** The display options of the song sheet; a plain value compared field by field. */
struct SongSheetOptions
{
    bool showStaff = true;
    bool showNotes = false;
    bool showLyrics = false;
    bool colorLyricsBG = false;
    bool colorNotesBG = false;
    bool notesAboveBar = false;
    int barWidth = 55;
    int chordHeight = 30;
    int lyricFontSize = 16;
    int notation = 0;
    bool hideNcAtStart = true;
    bool showBeatSlashes = true;
    bool chordEveryBar = true;

    bool operator== (const SongSheetOptions& other) const noexcept;
    bool operator!= (const SongSheetOptions& other) const noexcept { return !operator== (other); }

    /** The three options that change what the bars hold, not only how they are drawn. */
    bool needsRebuildComparedTo (const SongSheetOptions& other) const noexcept;

    /** Reads the thirteen settings keys; absent keys take the settings defaults (lyrics shown,
        40 pixels per beat). */
    static SongSheetOptions fromSettings (const juce::ValueTree& settings);
    void writeTo (juce::ValueTree& settings) const;
};

struct SongSheetChord
{
    juce::String text;     ///< the chord label after transposition
    double time = 0.0;     ///< the later of the chord's start and its bar's start
    juce::Colour colour;
};

struct SongSheetBar
{
    int barNumber = 0;
    double time = 0.0;
    uint8_t numerator = 4, denominator = 4;
    int beatSlots = 4;
    int barEnd = 0; ///< 0 plain, 2 last bar of a section, 3 last bar of the song
    std::vector<SongSheetChord> chords;
    BeatTimings::Ptr beatTimings;
    int gridBar = 0;         ///< the bar's index on the exact grid of beatTimings
    bool beforeGrid = false; ///< laid before the beat grid's first bar line: a bar without a number
};

struct SongSheetSection
{
    juce::String name;
    int index = 0; ///< position in the section list; -1 for a run of bars that no section holds
    int startBar = 0, endBar = 0;
    juce::Colour colour;
    double startTime = 0.0, endTime = 0.0;
    bool collapsed = false;
};

struct SongSheetTextMarker
{
    juce::String text;
    double time = 0.0;
    juce::Colour colour;
};

/** The open song as a lead sheet: bars with time signatures and chords, sections as bar ranges,
    lyric and text-note lines, and the sheet's options and zoom.

    The model watches six trees of the song ("Sections", "TimeSigs", "Tonal", "Markers", "Lyric",
    "Beats") and rebuilds its records 30 ms after the first change of a burst; rebuilds wait while
    marker drags (beginSuspendUpdates) or a beat-grid drag run. The last bar record is an end
    marker at the song length; when the beat grid stops before the song's chords do, bars of the
    grid's last bar length carry them on up to the last chord, and when it starts after chords that
    end before its first bar line, bars of its first bar length lead up to it, without numbers.
    Message thread only.
*/
class SongSheetDataModel : private juce::ValueTree::Listener,
                           public AudioDataModel::Listener,
                           public SongInfoDataModel::Listener
{
public:
    static constexpr const char* storeName = "SongSheet";

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void songDataReset (SongSheetDataModel*) {}
        virtual void songSheetRebuilt (SongSheetDataModel*) {}
        virtual void songTreeChildChanged (SongSheetDataModel*, juce::ValueTree, bool) {}
        virtual void optionsChanged (const SongSheetOptions&) {}
        virtual void sectionCollapseChanged (SongSheetDataModel*) {}
        virtual void zoomLevelChanged (SongSheetDataModel*) {}
    };

    /** What the model reads beside the song's trees; every part may be missing. */
    struct Connections
    {
        juce::ValueTree settings;                  ///< the "SongSheet" settings tree
        AudioDataModel* audio = nullptr;
        SongInfoDataModel* songInfo = nullptr;
        BeatsDataModel* beats = nullptr;
        ChordsDataModel* chords = nullptr;
        SectionsDataModel* sections = nullptr;
        std::function<juce::String()> documentSongName;
    };

    SongSheetDataModel();
    ~SongSheetDataModel() override;

    /** Connects the model and reads the stored options and zoom level. */
    void initialise (Connections connections);

    void setSongData (juce::ValueTree songRoot, juce::ValueTree sectionsTree, juce::ValueTree beatsTree,
                      juce::ValueTree tonalTree, juce::ValueTree timeSignaturesTree, juce::ValueTree lyricTree,
                      juce::ValueTree notesTree, double songLength);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    const std::vector<SongSheetBar>& getBars() const noexcept { return bars; }
    const std::vector<SongSheetSection>& getSections() const noexcept { return sections; }

    /** What the sheet and the chord chart show, in order: the sections, and each run of bars
        that no section holds (before the first, between two, after the last) as an unnamed part
        with index -1, placed before the first section listed after it. */
    const std::vector<SongSheetSection>& getSheetParts() const noexcept { return sheetParts; }
    const std::vector<SongSheetTextMarker>& getLyricLines() const noexcept { return lyricLines; }
    const std::vector<SongSheetTextMarker>& getNoteLines() const noexcept { return noteLines; }
    double getSongLength() const noexcept { return songLength; }
    float getAverageBpm() const noexcept { return averageBpm; }
    const juce::String& getKeyName() const noexcept { return keyName; }
    bool hasChords() const noexcept { return songHasChords; }
    const SongSheetOptions& getOptions() const noexcept { return options; }
    int getZoomLevel() const noexcept { return zoomLevel; }

    juce::String getSongTitle() const;
    juce::String getArtist() const;
    juce::String getAlbum() const;

    void setOptions (const SongSheetOptions& newOptions, bool save);
    void loadOptions();
    void setZoomLevel (int percent);

    int barIndexAt (double time) const;
    int nearestBarIndex (double time) const;
    int sectionIndexOfBar (int bar) const;
    int sectionIndexAt (double time) const;
    bool isBarShown (int bar) const;

    bool isSectionCollapsed (int index) const;
    void setSectionCollapsed (int index, bool shouldCollapse);
    void expandAllSections();
    void collapseAllSections();
    int getRestoreCollapsed() const;
    void setRestoreCollapsed (int index);
    bool isAutoExpand() const;
    void setAutoExpand (bool shouldAutoExpand);

    void beginSuspendUpdates() { ++suspendCount; }
    void endSuspendUpdates();
    void rebuild();

    bool isRebuildPending() const noexcept { return rebuildPending || rebuildTimer.isTimerRunning(); }

    /** Beat slots of a time signature: the numerator over 2 or 4, and a table of beat groups for
        other denominators. Never 0: a bar always has room for its chords. */
    static int beatSlotsFor (int numerator, int denominator);

    // AudioDataModel::Listener
    void onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double lengthSeconds,
                                      bool isStemMixer, AudioLoadStatus status) override;
    // SongInfoDataModel::Listener
    void songInfoChanged (SongInfoDataModel&) override { requestRebuild(); }

private:
    void requestRebuild();
    void buildBars();
    void continueBarsPastTheGrid();
    void leadBarsUpToTheGrid();
    void buildTimeSignatures();
    void buildChords();
    void buildSections();
    void buildSheetParts();
    void buildTextLines();
    juce::ValueTree sectionTimings() const;
    void watchTrees (bool watch);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { requestRebuild(); }

    Connections connections;
    SongSheetOptions options;
    std::vector<SongSheetTextMarker> lyricLines, noteLines;
    std::vector<SongSheetBar> bars;
    std::vector<SongSheetSection> sections, sheetParts;
    double songLength = 0.0;
    float averageBpm = 120.0f;
    juce::String keyName;
    bool songHasChords = false;
    int zoomLevel = 100;

    LambdaTimer rebuildTimer;
    int suspendCount = 0;
    bool rebuildPending = false;

    juce::ValueTree songData { "songData" };
    juce::ValueTree sectionsTree, timeSignaturesTree, tonalTree, notesTree, lyricTree, beatsTree;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongSheetDataModel)
};
