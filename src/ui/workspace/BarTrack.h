#pragma once

#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "ui/workspace/BarRulerLayout.h"
#include "ui/workspace/BarTrackCursors.h"
#include "ui/workspace/LoopPointsMarker.h"
#include "ui/workspace/PlayheadMarker.h"
#include "ui/widgets/ProgressMonitorSite.h"
#include "ui/workspace/TrackBaseComponent.h"

#include <memory>
#include <optional>

/** The bar ruler at the top of the timeline: bar numbers, bar lines and beat ticks of the song's
    grid (a minutes-and-seconds scale while the song has none), the playhead handle and the loop
    handles. Dragging in its upper zone selects a range that becomes the loop; a click elsewhere
    moves the playhead. In "Edit bar times" mode bar lines are dragged (all of them, one with
    shift, it and those after it with ctrl or alt); in "Edit as fixed BPM" mode dragging a bar
    line re-spaces the following bars at one tempo. Each finished drag is one undoable step of
    the song. It also relays the marker lanes' drag guide to its listeners. Message thread only.
*/
class BarTrack : public TrackBaseComponent,
                 public ViewAreaDataModel::Listener,
                 public TransportModel::Listener,
                 public BeatsDataModel::Listener,
                 public ProgressMonitorSite,
                 public juce::AsyncUpdater
{
public:
    /** Observers of the drag guide (the timeline overlay draws it across every lane). */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void dragGuideChanged (bool visible, double time) = 0;
    };

    /** Context-menu item ids of the ruler's own items. */
    enum MenuItem
    {
        editBarTimesItem = 9,
        editAsFixedBpmItem = 10,
        saveBeatsFileItem = 11,
        modifyBarsItem = 12,
        addBarItem = 13,
        deleteBarItem = 14
    };

    /** Pixels per tick of the ruler; beat ticks need a quarter of it per beat. */
    static constexpr float tickSpacing = 45.0f;

    /** A click closer than this to a bar line hits it. */
    static constexpr int barLineHitDistance = 5;

    /** A bar-line drag never places a line later than this before the song end. */
    static constexpr double songEndMargin = 0.2;

    /** A bar line under the pointer: its entry of the bar list and its index (its bar number). */
    struct BarLineHit
    {
        BarBeat entry;
        int index = 0;
    };

    /** Looks up the key and phrase trainers in the application's model store; throws the store's
        error when one is missing.
    */
    BarTrack (ViewAreaDataModel& viewArea, TransportModel& transport, BeatsDataModel& beats);
    ~BarTrack() override;

    /** The song's undo manager; the owner hands it over whenever a song is loaded. Without one the
        ruler's grid edits are not made.
    */
    void setUndoManager (juce::UndoManager* undo) noexcept { undoManager = undo; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    //==============================================================================
    void setEditBarTimes (bool on);
    void setEditAsFixedBpm (bool on);
    bool isEditingBarTimes() const noexcept { return editBarTimes; }
    bool isEditingAsFixedBpm() const noexcept { return editAsFixedBpm; }

    /** Display mode: 0 the time ruler (no grid yet), 1 the bar ruler. */
    int getDisplayMode() const noexcept { return displayMode; }

    /** The label state of the last paint, which the lanes' line drawers follow. */
    int getFirstLabelledBar() const noexcept { return firstLabelledBar; }
    int getLabelStep() const noexcept { return labelStep; }

    /** Bars whose lines are being dragged (both -1 when none). */
    juce::Range<int> getHighlightedBars() const noexcept { return { highlightLo, std::max (highlightLo, highlightHi) }; }
    int getHighlightLo() const noexcept { return highlightLo; }
    int getHighlightHi() const noexcept { return highlightHi; }

    /** The colour of bar lines in every lane: the edit mode's colour, else "Bar Line Color". */
    juce::Colour getBarLineColour() const;

    //==============================================================================
    void setDragGuideState (bool visible);
    void setDragGuideTime (double time);
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    TimelineMapping getMapping() const;
    double timeToX (double time) const;
    double xToTime (float x) const;

    /** The bar line within 5 px of x, if any. */
    std::optional<BarLineHit> findBarLineAt (int x) const;

    /** Moves the playhead (nothing while there is no audio): snapped to the grid with snap, never
        before 0 nor after the song's end; with remember that place also becomes the last playback
        start.
    */
    void movePlayheadTo (double time, bool snap, bool remember);

    /** Whether the grid may be edited now: the song's analyses are idle and no beat analysis runs. */
    virtual bool isGridReady() const;

    /** The beat analysis started: the ruler is disabled, edit modes end and the lanes redraw. */
    void beatAnalysisStarted();

    /** Another song's workspace is shown: the ruler takes no edits until the work area enables it for
        that song's grid, whatever analysis of the song before ends meanwhile. A press still held
        from the song before (a bar-line drag, a range selection, a loop handle) ends without
        touching this song.
    */
    void waitForSongsGrid();

    /** The work area lets the ruler take edits for the song, or not. While the song's beat analysis
        runs the ruler stays disabled and takes that state when the analysis ends.
    */
    void setTakesEditsForSong (bool shouldTakeEdits);

    /** The beat analysis ended: a ruler that was enabled when it started is enabled again (the work
        area enables one that waited for its song's first grid).
    */
    void beatAnalysisEnded();

    /** The rulers made in this process so far. Ruler n shows the gauge of the song's beat analysis,
        the job named "Bars n" ("Bars 1" for the program's one ruler), and is disabled while it runs.
    */
    static int getNumRulersMade() noexcept;

    // ProgressMonitorSite
    void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;
    void detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;

    /** The split line between the upper (selection, loop) zone and the lower (numbers) zone. */
    int getSplitLine() const noexcept { return splitLine; }
    bool isInUpperZone (int y) const noexcept { return y >= 0 && y < splitLine - 1; }

    LoopPointsMarker& getLoopHandles() noexcept { return *loopHandles; }
    PlayheadMarker& getPlayheadHandle() noexcept { return *playheadHandle; }

    /** Fills the context menu as it is shown for a right click at a point. */
    void fillContextMenu (juce::PopupMenu& menu, juce::Point<int> click);
    virtual void handleMenuResult (int itemId);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** The wheel scrolls and zooms as over the work area's waveform view; while that view is not
        shown the parent has it.
    */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // ViewAreaDataModel::Listener
    void visibleRangeChanged (juce::Range<double> newRange) override;

    // TransportModel::Listener
    void loopingChanged (bool isLooping) override;
    void selectedRangeChanged (const juce::Range<float>& range) override;

    // BeatsDataModel::Listener
    void beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly) override;

    void handleAsyncUpdate() override;

private:
    BarRulerMarks layoutMarks() const;
    void placePlayheadHandle();
    void updateLoopHandleColours();
    bool isCommandActive (juce::CommandID commandID) const;
    bool isCountInRunning() const;
    bool hasSingleTimeSignature() const;
    void startRangeSelection (const juce::MouseEvent& event);
    void dragRangeSelection (const juce::MouseEvent& event);
    void finishRangeSelection (const juce::MouseEvent& event);
    void pressBarLineForTimes (const juce::MouseEvent& event);
    void pressBarLineForFixedBpm (const juce::MouseEvent& event);
    void dragBarLine (const juce::MouseEvent& event);
    void finishBarLineDrag (const juce::MouseEvent& event, const juce::String& undoName);
    void dragFixedBpmLine (double time);
    void endBarLineDrag();
    void leavePendingGridDrag();
    void dropHeldGesture();
    void updateMouseCursor (const juce::ModifierKeys& modifiers);
    void showContextMenu (juce::Point<int> click);
    double clampBeforeSongEnd (double time) const;
    BeatsDataModel::BarSelection getSelection() const { return { highlightLo, highlightHi }; }
    void takeSelection (const BeatsDataModel::BarSelection& selection);
    static bool isPanCombination (const juce::ModifierKeys& modifiers);

    ViewAreaDataModel& viewArea;
    TransportModel& transport;
    BeatsDataModel& beats;
    juce::UndoManager* undoManager = nullptr;

    std::unique_ptr<LoopPointsMarker> loopHandles;
    std::unique_ptr<PlayheadMarker> playheadHandle;
    BarTrackCursors cursors;

    int displayMode = 0;
    bool editBarTimes = false;
    bool editAsFixedBpm = false;
    bool enabledBeforeAnalysis = false;
    int splitLine = 0;

    mutable int firstLabelledBar = 0;
    mutable int labelStep = 1;

    bool selecting = false;
    bool selectionCancelled = false;
    juce::Range<float> selectedRange;
    int selectionAnchorX = 0;
    juce::Point<int> lastRightClick;

    std::optional<BarLineHit> hovered;
    int highlightLo = -1;
    int highlightHi = -1;
    double dragAnchorTime = 0.0;
    int dragPixelOffset = 0;
    int pressX = 0;
    double pendingDragTime = 0.0;
    bool loopingAtPress = false;
    BeatsDataModel::BarSelection pressSelection;
    BeatTimings::Ptr keptGrid;
    TimeSignatureEditSnapshot keptTimeSignatures;

    bool dragGuideVisible = false;
    double dragGuideTime = 0.0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarTrack)
};
