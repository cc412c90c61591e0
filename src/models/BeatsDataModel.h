#pragma once

#include "document/Identifiers.h"
#include "models/BeatSamplePositions.h"
#include "models/BeatTimings.h"
#include "models/SnappingInterface.h"
#include "models/TimeSignatureDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

/** The song's beat and bar grid.

    Holds the current BeatTimings snapshot, mirrors it into the song's "Beats" tree, keeps the
    tempo, song length, snapping and grid-display settings of that tree in cached values, and
    answers every question about bars and beats. Every grid change ends in applyBeatTimings, which
    replaces the snapshot and brings the time signatures, the "BeatTimings" tree, "Bpm" and
    "AvgBpm" and, last, the listeners in line.

    The application owns one instance, registered as "Bars"; each reference lane of imported bars
    owns a private one over a fresh "Beats" tree. Message thread only: other threads receive
    snapshots and sample positions as shared pointers.
*/
class BeatsDataModel : public SnappingInterface,
                       private juce::ValueTree::Listener,
                       private TimeSignatureDataModel::Listener
{
public:
    static constexpr const char* storeName = "Bars";

    /** Undo names of the grid's edits. */
    static constexpr const char* changeBeatTimingsName = "Change beat timings";
    static constexpr const char* changeBarTimingsName = "Change bar timings";

    /** Observers of the grid; every callback has an empty default body. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** A snapshot was installed or re-laid, the time signatures changed, or a view asked for a
            refresh (refreshOnly). isPreview is true while an edit is previewed without undo.
        */
        virtual void beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly) {}
        virtual void bpmChanged (float bpm) {}
        virtual void snappingChanged (SnappingValue snapping) {}
        virtual void avgBpmChanged (float averageBpm) {}
        virtual void showGridChanged (bool showGrid) {}
    };

    /** One position of a snapping step: its step number in the bar, the bar and its time. */
    struct SnapPosition
    {
        int step = 0;
        int bar = 0;
        float time = 0.0f;
    };

    /** Every beat time of the grid with its number in the bar (1 = downbeat, 0 outside the bars). */
    struct BarGridLines
    {
        std::shared_ptr<const std::vector<double>> times;
        std::shared_ptr<const std::vector<int>> beatNumbers;
    };

    /** Binds to a "Beats" tree and gives it a "BeatTimings" child when it has none. */
    explicit BeatsDataModel (juce::ValueTree beatsTree = juce::ValueTree (IDs::Beats));
    ~BeatsDataModel() override;

    //==============================================================================
    /** The time-signature model the grid follows (not owned); it must outlive this model or be
        replaced first.
    */
    void setTimeSignatureModel (TimeSignatureDataModel* model);
    TimeSignatureDataModel* getTimeSignatureModel() const noexcept { return timeSignatures; }

    /** Song length in seconds; the song document sets it when the song audio has loaded. */
    void setAudioLength (double seconds);

    /** Rate of the bar list's sample positions (the song document sets 44100). */
    void setSampleRate (float rate);
    float getSampleRate() const noexcept { return sampleRate; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Asks every view to repaint the grid (beatTimingsChanged with refreshOnly). */
    void notifyGridChanged();

    //==============================================================================
    /** The current snapshot; never null. */
    BeatTimings::Ptr getBeatTimings() const noexcept { return current; }

    /** Sample positions of the current exact grid at 44100 Hz, or null without one. */
    BeatSamplePositions::Ptr getSamplePositions() const noexcept { return samplePositions; }

    /** The "BeatTimings" tree, brought up to date with the snapshot first. */
    juce::ValueTree getState();

    /** The "Beats" tree ready to be saved: the bar list written and the exact grid's text set. */
    juce::ValueTree getStateForSaving();

    /** Binds the model to a loaded song's "Beats" and "TimeSigs" trees and rebuilds the grid: from
        the stored exact grid when it agrees with the bar list and the time signatures, otherwise
        from the "BeatTimings" list.
    */
    void loadState (juce::ValueTree beatsTree, juce::ValueTree timeSigsTree, juce::UndoManager* undo);

    /** Replaces the snapshot without touching trees or listeners; the low-level step of every install. */
    void installBeatTimings (BeatTimings::Ptr timings);

    /** Rewrites the "BeatTimings" child from the snapshot's bar list. */
    void writeBeatTimingsTree();

    //==============================================================================
    /** Installs a grid and brings everything that depends on it in line (never records undo):
        retimeTimeSignatures moves the time signatures onto the bar lines of an exact grid (by their
        bar numbers, clamped to the grid), snapTimeSignaturesToBars onto the nearest bar lines taking
        those bars' metre; updateTrees rewrites the markers (from timeSignatureTree when given), the
        "BeatTimings" tree, "AvgBpm" and "Bpm"; notify tells the listeners, with previewing as
        isPreview when the trees stay as they were.
    */
    void applyBeatTimings (BeatTimings::Ptr timings, bool retimeTimeSignatures, bool updateTrees, bool notify,
                           bool previewing, juce::ValueTree* timeSignatureTree, juce::UndoManager* markerUndo,
                           bool snapTimeSignaturesToBars);

    /** Installs a snapshot: directly without undo manager, else as the undoable step
        "Change beat timings".
    */
    void setBeatTimings (BeatTimings::Ptr timings, bool retimeTimeSignatures, juce::UndoManager* undo, bool notify);

    /** Installs a bar-list-only grid: adds a lead-in bar line when the list starts after 0 s without
        bar 0, extends it past the song end, renumbers it and computes its sample positions.
        An exact grid in the argument is left out. False, changing nothing, when the resulting list
        would not be strictly increasing in time.
    */
    bool setBarList (BeatTimings timings, bool retimeTimeSignatures, juce::UndoManager* undo, bool notify);

    /** Rebuilds the grid from "BarBeat" children: adds a lead-in bar line when the list starts
        after 0 s without bar 0, drops trailing lines that do not move forward, extends the list past
        the song end, renumbers it and installs it.
    */
    void setBeatTimingsFromTree (const juce::ValueTree& beatTimingsTree, bool retimeTimeSignatures,
                                 juce::UndoManager* undo, bool notify);

    /** Installs an exact grid; false (and nothing changed) when there is no grid or its bar-line
        times cannot be kept as strictly increasing finite floats.
    */
    bool setExactGrid (ExactBeatGrid::Ptr grid, juce::UndoManager* undo);

    /** Lays bars over analysed beats (padded with extrapolated ones) by the song's time signatures
        and installs the grid; false, changing nothing, when no grid can be built. The candidate
        beats-per-bar values and the two hint lists go to the grid builder as they are.
    */
    bool setBeatsFromAnalysis (ExactBeatTimes::Ptr beatTimes, const std::vector<int>& candidateBeatsPerBar,
                               const std::vector<double>& firstHintTimes, const std::vector<double>& secondHintTimes,
                               juce::UndoManager* undo, const std::vector<float>* downbeatStrengths = nullptr);

    /** Installs a grid made by an edit, first fitted to the song length and the time signatures;
        "Change bar timings" with an undo manager. During a grid drag it installs a preview.
    */
    void applyEditedGrid (ExactBeatGrid::Ptr grid, juce::UndoManager* undo, bool notify);

    /** Puts a grid and a time-signature snapshot back (the markers as the same objects), without undo. */
    void restoreGridSnapshot (BeatTimings::Ptr timings, const TimeSignatureEditSnapshot& timeSignatureSnapshot,
                              bool notify);

    //==============================================================================
    // Interactive grid drags: a snapshot at the start, previews without undo while the mouse moves,
    // and at the end one undoable step or a return to the snapshot. Only grids with exact beats.

    /** Takes the drag snapshot; nothing when a drag is under way or the grid has no exact beats. */
    void beginGridEdit();

    /** Ends a drag keeping what it previewed, as one step "Change bar timings" (installs directly
        without undo manager). A drag that changed nothing records nothing.
    */
    void commitBarTimings (juce::UndoManager* undo);

    /** Ends a drag and puts the snapshot back, recording nothing. */
    void cancelGridEdit();

    bool isGridEditInProgress() const noexcept { return gridEditTimings != nullptr; }

    //==============================================================================
    // Tempo and beat edits. Each builds a new snapshot (an exact grid, or a bar list for grids
    // without exact beats) and installs it, undoably when an undo manager is given. Ranges are
    // (start, end) in seconds; tempos are quarter-note BPM, held to [minBpm, maxBpm]. An edit whose
    // bar lines would not be strictly increasing in time is refused and changes nothing.

    /** Moves every bar line by whole beats (negative: earlier), when canShiftBeatsBy allows it. */
    void shiftBeatsBy (int beats, juce::UndoManager* undo);
    bool canShiftBeatsBy (int beats) const;

    /** Sets one tempo for the whole song (asking first when confirm is set). */
    void changeBpm (float newBpm, juce::UndoManager* undo, bool confirm);

    /** Sets one tempo from bar line firstBar to bar line lastBar (to the song end when lastBar is
        the last); asks first only when the whole song is meant and confirm is set.
    */
    void changeBpmWithConfirmation (float newBpm, juce::UndoManager* undo, int firstBar, int lastBar, bool confirm);

    /** The "Halve BPM" and "Double BPM" commands; nothing outside their conditions. */
    void halveBpm (juce::UndoManager* undo);
    void doubleBpm (juce::UndoManager* undo);

    /** True when doubleBpm would change the grid: a tempo ("Bpm") of at most 200, and on an exact
        grid at least 2 bars under a single time signature, on a bar list at least 3 bar lines.
    */
    bool canDoubleBpm() const;

    /** Splits the bar at a time; returns the bar index of the new (or already existing) bar line,
        -1 when none was inserted.
    */
    int insertBarLineAt (float time, juce::UndoManager* undo, bool notify);

    /** True when insertBarLineAt would make a new bar line: the time lies inside a bar, after the
        first bar line and before the closing one, and not on a bar line.
    */
    bool canInsertBarLineAt (float time) const;

    /** Merges the bars on either side of a bar line; nothing for bar 0, the closing line or, on an
        exact grid, a bar where a time signature starts.
    */
    void removeBarLine (int barIndex, juce::UndoManager* undo, bool notify);

    /** True when a bar line may be taken away to merge the bars on either side: not bar 0, the
        closing line or a bar line where a time signature starts.
    */
    bool canRemoveBarLine (int barIndex) const;

    /** Lays bars at a fixed tempo over a range, restarting at every time-signature change inside it. */
    void setTempoSegment (juce::Range<double> range, float newBpm, bool includeEnd, juce::UndoManager* undo,
                          bool notify);

    /** Replaces the bar lines inside a range by the given times. */
    void replaceBarsInRange (juce::Range<double> range, const std::vector<float>& barTimes, bool includeEnd,
                             juce::UndoManager* undo, bool notify);

    /** Divides a range into a number of equal bars. */
    void setBarCountInRange (juce::Range<double> range, int count, juce::UndoManager* undo, bool notify);

    /** Exact grids: the bar starts outside the range, the given times inside it and every
        time-signature start become the new bar lines (limitToRange: only bars inside the range get
        new beats, at tempoBpm when positive).
    */
    void mergeBarTimesInRange (juce::Range<double> range, std::vector<double> barTimes, juce::UndoManager* undo,
                               bool notify, bool limitToRange, double tempoBpm);

    /** Exact grids: lays new bars at the given times with the metre in force at each; bars that stay
        as they were keep their beats, the others get theirs spread evenly (or at tempoBpm inside
        [rangeStart, rangeEnd)).
    */
    void rebuildGridFromBarTimes (std::vector<double> barTimes, juce::UndoManager* undo, bool notify, double rangeStart,
                                  double rangeEnd, double tempoBpm);

    //==============================================================================
    // Bar-line and time-signature edits of the timeline.

    /** Indices of the first and last selected bar lines; firstBar -1 when nothing is selected. */
    struct BarSelection
    {
        int firstBar = -1;
        int lastBar = -1;
    };

    /** One step of a fixed-tempo drag of bar line `barIndex` (needs a drag): bar barIndex - 1 ends at
        newTime, adjusted to a whole BPM, and every later bar follows at that tempo. A preview.
    */
    void moveBarLine (int barIndex, double newTime);

    /** Moves the selected bar lines as a block so the first lands at newStartTime, keeping bar lines
        at least 0.1 s apart. A preview (exact grids, during a drag) or an edit; the selection may be
        corrected when the list had to be extended.
    */
    void repositionSelectedBars (BarSelection& selection, double newStartTime, bool preview, juce::UndoManager* undo,
                                 bool notify);

    /** Previews a time-signature marker drag; false without a drag snapshot or when refused. */
    bool previewMoveTimeSignature (juce::ValueTree marker, double newTime, bool removeBar);

    /** Moves a time-signature marker ("Move Time Signature"); removeBar drops the bar line it had created. */
    void moveTimeSignature (juce::ValueTree marker, double newTime, bool removeBar, juce::UndoManager* undo);

    /** Deletes a time-signature marker ("Delete Time Signature"), with the bar line it had created. */
    void deleteTimeSignature (juce::ValueTree marker, juce::UndoManager* undo);

    /** The common core of the three operations above; false when refused (the first time
        signature, a marker not in the list, a target outside the grid or on another time
        signature, a grid that cannot be built). Exact grids only.
    */
    bool editTimeSignature (juce::ValueTree marker, double newTime, bool isDelete, bool removeBar,
                            juce::UndoManager* undo, bool preview);

    /** Installs a drag preview of time-signature markers and grid (no undo, trees unchanged). */
    void applyTimeSignaturePreview (BeatTimings::Ptr timings, const TimeSignatureEditSnapshot& timeSignatureSnapshot);

    /** Re-bars the grid so that every time signature (and the range start) begins a bar. */
    void editTimeSignatureGrid (juce::Range<double> range, juce::UndoManager* undo, bool notify);

    /** Re-bars the beats of a range into bars of newBeatsPerBar beats, keeping the beat times. */
    void insertTimeSignatureGrid (juce::Range<double> range, int oldBeatsPerBar, int newBeatsPerBar,
                                  juce::UndoManager* undo, bool notify);

    /** Index of the time nearest to x in a sorted list (ties to the later one); 0 for an empty list. */
    static size_t nearestBeatIndex (const std::vector<double>& times, double x);

    /** Average tempo in quarter-note BPM: from the steady beat period (`steadyBeatPeriod`) of the
        analysed exact beats, or of the bar list divided by the time signatures; 0 for an empty
        list, 60 when no beat period can be measured.
    */
    float computeAverageBpm (const BeatTimings& timings) const;

    /** The steady beat period of an exact beat list, in seconds: over its analysed beats when
        there are at least two, else over all of them.
    */
    static double computeGridBeatPeriod (const ExactBeatTimes& beats);

    /** Median of the successive differences of sorted times (mean of the middle two for an even
        count); 0 for fewer than 2 times.
    */
    static double computeMedianInterval (const std::vector<double>& times);

    //==============================================================================
    /** Makes a bar list end with one bar line past the song end: extends it at its last interval
        (true) or, when the song ends earlier, drops the bar lines after the first one beyond it.
    */
    bool extendBarsToSongEnd (std::vector<BarBeat>& bars) const;

    /** The same on the "BeatTimings" tree, after dropping trailing children that do not move forward. */
    void extendBarTreeToSongEnd (juce::UndoManager* undo);

    /** Adds a bar line of the first bar's length before the first "BarBeat" child when it is not bar
        0 (or always, with repeat, until one lies before 0 s).
    */
    void prependBarTreeBars (bool repeat, juce::UndoManager* undo);

    //==============================================================================
    // Questions about bars and beats; each has a rule for an exact grid and one for a bar list.

    /** Bar index, beat in the bar (1-based) and tempo in quarter-note BPM at a time; beat 1 and
        tempo 0 at or after the last bar line.
    */
    void getBarBeatAt (double time, int& bar, int& beat, float& tempo) const;
    float getBpmAt (double time) const;

    /** Start of the bar that contains the time, or of the bar before when the time is on a bar line; 0 before the
     * first. */
    double getPreviousBarTime (double time) const;

    /** The first bar line after the time (the first bar line for a time before it). */
    double getNextBarTime (double time) const;

    double getPreviousBeatTime (double time) const;
    double getNextBeatTime (double time) const;
    int getBeatsPerBarAt (double time) const;
    TimeSignature getTimeSignatureAt (double time) const;

    /** The bar line nearest to the time (ties to the later one); the list end for an empty list.
        Points into the current snapshot: hold getBeatTimings() while using it.
    */
    BeatTimings::BarIterator findNearestBeat (double time) const;

    /** The first entry of the bar after the bar that contains the time (the list end when there is
        none). A time taken from the single-precision bar list counts as its exact bar line.
        Points into the current snapshot: hold getBeatTimings() while using it.
    */
    BeatTimings::BarIterator findNextBarStart (double time) const;

    /** The first entry (beat 1) of the bar before the bar that contains the time (the first entry
        when there is none; the list end for an empty list). Same rules as findNextBarStart.
    */
    BeatTimings::BarIterator findPreviousBarStart (double time) const;

    /** Beat length in seconds of the bar at an entry of the current bar list. */
    float getBeatDuration (BeatTimings::BarIterator entry) const;

    /** Beat length in seconds of a bar (index clamped to the bar list). */
    float getBarBeatPeriod (int bar) const;

    /** The snapping position nearest to the time at a step length: in quarter notes with an exact
        grid, in beats of the bar with a bar list (where a step of 2 means half the bar's beats).
    */
    SnapPosition getSnapPositionsAround (double time, double step) const;

    /** Every beat time of the grid (the exact grid's padded beats, or the bar list expanded); cached. */
    std::shared_ptr<const std::vector<double>> getBeatTimes() const;

    BarGridLines getBarGridLines() const;

    /** True when a time range crosses the start of another time signature. */
    bool crossesTimeSignatureChange (juce::Range<double> range) const;

    /** Whether the first bar line may move to a time: the second one must stay after 0 s and the
        time must not lie beyond the song end.
    */
    bool canMoveFirstBarTo (double time) const;

    /** The exact start of a bar line for a time taken from the single-precision bar list; other
        times (and every time without exact grid) come back unchanged. Uses the given grid, or the
        current one.
    */
    double exactBarTime (double time, const ExactBeatGrid* grid = nullptr) const;

    //==============================================================================
    // SnappingInterface
    SnappingValue getSnapping() const override { return snapping.get(); }
    SnappingValue resolveSnapping (SnappingValue value) const override;
    float snapTime (double time, SnappingValue value, double tolerance) const override;
    void setSnapping (SnappingValue value, juce::UndoManager* undo) override;
    int getSnapStepsPerBar (int beatsPerBar, SnappingValue value) const override;
    float getSnapStepDuration (double time, SnappingValue value) const override;
    double snapToBarIfClose (double time, double tolerance) const override;
    bool getShowGrid() const override { return showGrid.get(); }
    void setShowGrid (bool show) override;
    float getAvgBpm() const override { return avgBpm.get(); }

    //==============================================================================
    /** The song's tempo ("Bpm"), written by grid installs and tempo changes. */
    juce::CachedValue<float> bpm;

    /** Average tempo of the grid in quarter-note BPM ("AvgBpm"). */
    juce::CachedValue<float> avgBpm;

    /** Song length in seconds ("audioLength"). */
    juce::CachedValue<double> audioLength;

    juce::CachedValue<SnappingValue> snapping;
    juce::CachedValue<bool> showGrid;

    /** The tempo range of tempo edits. */
    float minBpm = 30.0f;
    float maxBpm = 250.0f;

private:
    friend class ReplaceBeatTimingsAction;
    friend class RepositionSelectedBeatsAction;

    void bindCachedValues (bool showGridDefault);
    void retimeTimeSignaturesToGrid (const ExactBeatGrid& grid, bool snapToBars);
    void rebuildTimeSignatureMarkersFromGrid (const ExactBeatGrid& grid);
    void clearGridEdit();
    void repositionSelectedExactBars (BarSelection& selection, double newStartTime, bool preview,
                                      juce::UndoManager* undo, bool notify);
    bool repositionSelectedListBars (BarSelection& selection, double newStartTime, bool notify);
    void insertExactTimeSignatureGrid (juce::Range<double> range, int newBeatsPerBar, juce::UndoManager* undo,
                                       bool notify);
    void insertListTimeSignatureGrid (juce::Range<double> range, int oldBeatsPerBar, int newBeatsPerBar,
                                      juce::UndoManager* undo, bool notify);
    std::vector<BarInfo> barInfosForBarTimes (const std::vector<double>& barTimes,
                                              std::vector<TimeSignature> signatures) const;
    bool installBarList (std::vector<BarBeat>&& bars, juce::UndoManager* undo, bool notify);
    int numeratorAt (double time) const;
    TimeSignature timeSignatureInForceAt (double time) const;
    std::vector<TimeSignature> getTimeSignatureList() const;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void timeSignaturesChanged (juce::ValueTree& timeSigsTree, juce::UndoManager* undo) override;

    juce::ValueTree state;
    juce::ValueTree beatTimingsTree;
    TimeSignatureDataModel* timeSignatures = nullptr;
    float sampleRate = 0.0f;
    BeatTimings::Ptr current;
    mutable std::shared_ptr<const std::vector<double>> beatTimesCache;
    juce::ListenerList<Listener> listeners;
    BeatSamplePositions::Ptr samplePositions;
    mutable double medianPeriodCache = 0.0; // the installed grid's beat period, 0 = not computed
    std::vector<TimeSignature> timeSignatureCache;
    bool updating = false;
    bool notifyingTimeSignatures = false;
    bool beatTreeDirty = false;
    bool gridTextPending = false;

    // The grid drag under way: its snapshot (empty when there is none), the last whole tempo a
    // fixed-tempo drag applied, whether a preview rewrote the markers, and the markers at its start.
    BeatTimings::Ptr gridEditTimings;
    float gridEditTempo = 0.0f;
    bool gridEditTimeSignaturesChanged = false;
    TimeSignatureEditSnapshot gridEditTimeSignatures;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BeatsDataModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatsDataModel)
};
