#pragma once

#include "document/MarkerLabelSet.h"
#include "document/ViewAreaDataModel.h"
#include "ui/markers/GenericMarker.h"
#include "ui/markers/MarkerTrackBase.h"
#include "ui/markers/ValueTreeObjectList.h"
#include "ui/widgets/ProgressMonitorSite.h"
#include "ui/widgets/FloatingToolWindow.h"
#include "ui/workspace/WorkAreaLane.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class BarLineDrawer;
class BarTrack;
class BeatsDataModel;
class MarkerEditControl;
class WaveformView;

/** A marker lane of the timeline: one GenericMarker per "Marker" child of a list tree of the song
    (sections, sub-sections, chords, time signatures, lyrics, text notes, controller messages), laid
    out at the zoom and scroll of the shared view area, with lookup by time, selection, snapping,
    mouse editing with one undo step per gesture, a lane-local clipboard and the hooks through which
    the lane kinds specialise it.

    On a contiguous lane the markers tile the time line: each ends where the next begins, inserting
    splits, removing gives the time to a neighbour and body drags reorder. Other lanes keep their
    list sorted by start time.

    The creator calls rebuildFromTree after construction, then attachBarTrack. The lane is also the
    work area's WorkAreaLane and the label-colour scheme's Lane. Message thread only.
*/
class MarkerTrack : public MarkerTrackBase,
                    public ViewAreaDataModel::Listener,
                    public drow::ValueTreeObjectList<GenericMarker>,
                    public ProgressMonitorSite,
                    public WorkAreaLane,
                    public MarkerLabelSet::Lane
{
public:
    /** Makes the marker object of a child tree for a lane. */
    using MarkerFactory = std::function<std::unique_ptr<GenericMarker> (const juce::ValueTree&, MarkerTrack*)>;

    /** taskName: a job whose task name contains it shows its gauge on the lane and disables the lane
        while it runs (empty: none); gaugeText is the gauge's title.
    */
    MarkerTrack (const juce::ValueTree& listTree, const juce::String& undoKindName, ViewAreaDataModel* viewArea,
                 BeatsDataModel* beats, MarkerFactory markerFactory, int colourId, const juce::String& kindName,
                 bool contiguous, const juce::String& taskName = {}, const juce::String& gaugeText = {});
    ~MarkerTrack() override;

    /** The type of the lane's clipboard tree, whose children are copies of "Marker" trees. */
    static inline const juce::Identifier clipboardType { "MARKER_SELECTION" };

    /** Two starts closer than this (seconds) are the same start. */
    static constexpr double sameStartTolerance = 1.0e-5;

    /** A factory of plain GenericMarkers writing through the lane's undo manager. */
    static MarkerFactory makeGenericMarkerFactory();

    /** Sorts the list tree, builds the marker objects, wants keyboard focus and registers the lane's
        commands with the application's command manager.
    */
    void rebuildFromTree();

    //==============================================================================
    // MarkerTrackBase
    double timeToX (double seconds) const override;
    double xToTime (int x) const override;
    double durationToWidth (double seconds) const override;
    double widthToDuration (int pixels) const override;
    juce::Font getTrackFont() override;

    /** Sets each flag given as true (never clears one); the work is done at the next paint. */
    void setLayoutDirty (bool positions, bool texts) override;

    //==============================================================================
    // Operations the lane kinds override

    /** Binds the lane to a list tree; a null undo manager keeps the lane's. */
    void setMarkersTree (juce::ValueTree list, juce::UndoManager* undo) override;

    /** Adds a new "Marker" tree at its start time (splitting the marker there on contiguous lanes). */
    virtual void insertMarkerTree (juce::ValueTree tree);

    /** Removes one marker (its time goes to a neighbour on contiguous lanes). */
    virtual void removeMarker (GenericMarker* marker);

    /** Removes every deletable marker; a contiguous lane is left with one marker from 0. One undo
        step, "Delete all markers".
    */
    void deleteAllMarkers() override;

    /** A new marker object of the lane's marker class copied from the source (a detached tree). */
    virtual std::unique_ptr<GenericMarker> createMarkerObject (GenericMarker* source);

    /** One drag event of an edge, boundary or body (lane point); non-contiguous lanes go to dragMarkerFree. */
    virtual void dragMarker (juce::Point<int> position, juce::ModifierKeys modifiers, juce::UndoManager* undo);

    /** Moves the selection by the drag delta (non-contiguous lanes). */
    virtual void dragMarkerFree (juce::Point<int> position, juce::ModifierKeys modifiers, juce::UndoManager* undo);

    /** Selects the marker at a time and edits the selection; null on a disabled lane. */
    virtual MarkerEditControl* selectMarkerAtTime (double seconds);

    /** Hook: true makes editMarkerInDialog lay the editor out again. */
    virtual bool customizeMarkerEditor (MarkerEditControl* editor);

    /** Snaps marker starts to the grid at a SnappingValue (6: the song's setting); ownTransaction
        makes it the undo step "Tidy up timings".
    */
    void tidyUpTimings (int snapValue, bool ownTransaction) override;

    /** The lane's edit control. */
    virtual MarkerEditControl* CreateMarkerEditor (MarkerTrack* track);

    /** Creates, inserts and selects a marker at a time (labelIndex -1: none; the third argument is
        not used, callers pass -1; source: copy its properties). Null where canPlaceMarkerAt refuses.
    */
    virtual GenericMarker* addMarker (float seconds, int labelIndex, int unused, GenericMarker* source);

    /** addMarker at a time without label or source, as an undo step of that name in place of the
        lane's "add <kind> marker".
    */
    GenericMarker* addMarkerAsStep (float seconds, const juce::String& stepName);

    /** addMarker at a time without label or source, the new marker taking the text within the
        addition's undo step (one undo takes it away, one redo brings it back with the text).
    */
    GenericMarker* addMarkerWithText (float seconds, const juce::String& text);

    /** Hook: whether a marker (null: a new one) may start at a time. */
    virtual bool canPlaceMarkerAt (GenericMarker* marker, double seconds);

    virtual void setCurrentMarker (GenericMarker* marker);

    /** Hook. */
    virtual void prepareMarkerTree();

    /** Commits a drag as the undo step "Move Marker". */
    virtual void endMarkerDrag (const juce::MouseEvent& event);

    /** Hook: a press prepared a drag of the marker. */
    virtual void beginMarkerDrag (GenericMarker* marker);

    /** Hook: a drag of the marker is about to be committed. */
    virtual void onMarkerDragEnd (GenericMarker* marker);

    /** Contiguous lanes: re-chains the markers from the first one's end, keeping durations. */
    virtual void rippleMarkers (juce::UndoManager* undo);

    /** Contiguous lanes: each marker ends where the next starts. */
    virtual void joinMarkerEnds (juce::UndoManager* undo);

    /** Hook: after addMarker (fresh: not copied from a source). */
    virtual void markerAdded (GenericMarker* marker, bool fresh);

    /** Hook. */
    virtual bool canDeleteMarker (GenericMarker* marker);

    /** Hook: a marker's start moved (oldStart -1 when not known). */
    virtual void markerTimesChanged (juce::ValueTree& markerTree, float oldStart, float newStart,
                                     juce::UndoManager* undo);

    virtual void layoutMarker (GenericMarker* marker);
    virtual void updateMarkerLayout (bool positions, bool texts);

    /** Sets "markerText" (unless it is the default label) and "markerColor" through the lane's undo manager. */
    virtual void applyLabelToMarker (const juce::String& text, const juce::String& colourText, GenericMarker* marker);

    /** Performs an item of the lane's context menu. */
    virtual void handleMenuResult (int itemId);

    /** "markerText" "A" and the label set's default colour, without undo. */
    virtual void initNewMarkerTree (juce::ValueTree& tree, float seconds);

    //==============================================================================
    // Lookup
    int indexOfMarkerAtTime (double seconds, int startIndex = -1) const;
    GenericMarker* getMarkerAtTime (double seconds) const;
    GenericMarker* getMarker (int index) const;
    int indexOfMarker (const GenericMarker* marker) const;
    int insertionIndexAt (double seconds) const;
    GenericMarker* getNeighbour (const GenericMarker* marker, bool previous) const;

    /** What a lane point hits (boundaries only on contiguous lanes; the dragged marker is skipped). */
    MarkerHit hitTestAt (juce::Point<int> lanePoint) const;

    //==============================================================================
    // Selection
    void selectMarker (GenericMarker* marker);
    void deselectMarker (GenericMarker* marker);
    void deselectAllMarkers() override;
    void selectOnlyMarker (GenericMarker* marker);
    void selectMarkerAt (double seconds);
    void toggleMarkerSelected (GenericMarker* marker);
    bool isMarkerSelected (const GenericMarker* marker) const;
    void setAllMarkersSelected (bool shouldBeSelected) override;
    void setMultipleSelection (bool allowed);
    bool hasCurrentMarker() const noexcept { return currentMarker != nullptr; }
    GenericMarker* getCurrentMarker() const noexcept { return currentMarker; }

    /** Fills the list with the selected markers in lane order (and keeps it as selectedMarkers). */
    void getSelectedMarkers (std::vector<GenericMarker*>& result);

    //==============================================================================
    // Editing (mouse gestures call these too)

    /** Moves the shared edge of two neighbours (either may be null) and answers the edge time used. */
    float moveBoundary (GenericMarker* left, GenericMarker* right, float seconds, juce::UndoManager* undo);

    /** True (ghosting the selection) when the selection is one run of movable neighbours on a lane of
        more than two markers.
    */
    bool isGroupMoveSelection();

    /** True on a contiguous lane with ctrl and alt both held. */
    bool isGroupMoveModifier (juce::ModifierKeys modifiers) const;

    /** Deletes the selection as "Delete marker(s)"; nothing while a drag is prepared or running. */
    void deleteSelectedMarkers();
    void deleteMarkers (const std::vector<GenericMarker*>& markers);

    /** Gives the selection the text and colour of a label of the label set, as "Replace text". */
    void replaceTextOfSelected (int labelIndex);

    /** Suspends or resumes song-sheet rebuilds while this lane drags. */
    void setSongSheetSuspended (bool suspended);

    //==============================================================================
    // Clipboard
    void copySelectedMarkers();

    /** Copies the markers in a time range (clipped to it on contiguous lanes); answers their number. */
    int copyMarkersInRange (juce::Range<float> range, bool keepRange);

    /** Pastes the clipboard at a time as one transaction (name empty: none of its own). endLimit -1:
        the end of the song.
    */
    void pasteMarkers (float seconds, bool overwrite, const juce::String& transactionName, float endLimit,
                       bool useKeptRange, bool snap, bool mapByBars);

    /** Pastes into a time range (bar-mapped when the clipboard was filled from a range). */
    void pasteAtRange (juce::Range<float> target, const juce::String& transactionName);

    void pasteMarkersContiguous (float seconds, bool overwrite, float endLimit, bool useKeptRange, bool snap,
                                 bool mapByBars);
    void pasteMarkersFree (float seconds, bool overwrite, float endLimit, bool useKeptRange, bool snap, bool mapByBars);

    const juce::ValueTree& getMarkerClipboard() const noexcept { return markerClipboard; }
    bool isClipboardEmpty() const { return markerClipboard.getNumChildren() == 0; }

    //==============================================================================
    // Menu, commands and the edit dialog
    void showContextMenu();

    /** The lane's context menu as showContextMenu shows it (for the lane's kind, selection and clipboard). */
    juce::PopupMenu createContextMenu();
    int addLabelItemsToMenu (int firstId, juce::PopupMenu& menu);
    void addExistingMarkerItems (juce::PopupMenu& menu, int firstId, bool insertCopies, bool chordLane);
    MarkerEditControl* editMarkerInDialog (const std::vector<GenericMarker*>& markers, int editFlags);
    void closeMarkerEditor();

    /** The popup of the open edit dialog, or null. */
    MarkerEditControl* getMarkerEditor() const;
    void deleteEditorWindow();
    void exportLabFile (const juce::String& path, const juce::ValueTree& list, bool chordLane);
    bool writeLabFile (const juce::String& path, const juce::ValueTree& list, bool chordLane);

    //==============================================================================
    // Lanes that hold sections (each operation does nothing for a null section)

    /** Snaps every start but one at 0 to a bar and joins the ends, without undo. */
    void tidyUpToBars();

    /** The work area's chord lane copies the chords of the section's range. */
    void copySectionChords (GenericMarker* section);

    /** The chord lane pastes its clipboard into the section ("Paste Chords to Section"). */
    void pasteChordsToSection (GenericMarker* section);

    /** Copies the section's chords into every other section of exactly its name, as one undo step. */
    void copyChordsToAllNamedSections (GenericMarker* section);

    /** The work area's notes lane copies the notes of the section's range, keeping the range. */
    void copySectionNotes (GenericMarker* section);

    /** The notes lane pastes its clipboard into the section, as one undo step. */
    void pasteNotesToSection (GenericMarker* section);

    /** Copies the section's notes into every other section of exactly its name, as one undo step. */
    void copyNotesToAllNamedSections (GenericMarker* section);

    /** The marker lane of a kind (WorkAreaLayout::LaneKind) of the work area holding this lane; null
        outside a work area or when that kind has no marker lane.
    */
    MarkerTrack* findWorkAreaLane (int kind) const;

    //==============================================================================
    // Other operations
    void setLabelSet (MarkerLabelSet::Ptr set);
    MarkerLabelSet::Ptr getLabelSet() const { return labelSet; }

    /** Sorts the list tree by start time, without undo. */
    void sortMarkersTree();

    /** Remembers the bar ruler (drag guide) and makes the lane's bar-line drawer. */
    void attachBarTrack (BarTrack* ruler);

    /** Scrolls the view to a marker's start when it lies outside the view's first 90%. */
    void scrollMarkerIntoView (GenericMarker* marker);

    /** The song's snapping, or the lane's own value while the song's is Auto. */
    int getSnapResolution() const override;

    void logMarkers (const juce::String& title) const;
    void logMarker (const GenericMarker* marker) const;

    //==============================================================================
    // Getters
    int getNumMarkers() const override { return objects.size(); }
    const juce::ValueTree& getListTree() const noexcept { return parent; }
    juce::UndoManager* getUndoManager() const override { return undoManager; }
    ViewAreaDataModel* getViewArea() const noexcept { return viewArea; }
    BeatsDataModel* getBeats() const noexcept { return beats; }
    BarTrack* getBarTrack() const noexcept { return barTrack; }
    const juce::String& getKindName() const noexcept { return kindName; }
    const juce::String& getUndoKindName() const noexcept { return undoKindName; }
    int getColourId() const noexcept { return colourId; }
    bool isContiguous() const noexcept { return contiguous; }
    bool isMultipleSelection() const noexcept { return multipleSelection; }
    double getMinimumLength() const noexcept { return minimumLength; }
    juce::Range<double> getTotalRange() const noexcept { return totalRange; }
    int getLaneSnapValue() const noexcept { return laneSnapValue; }
    void setLaneSnapValue (int value) noexcept { laneSnapValue = value; }
    bool isDragStarted() const noexcept { return dragStarted; }
    const MarkerHit& getDragHit() const noexcept { return dragHit; }
    bool isSongSheetSuspended() const noexcept { return songSheetSuspended; }

    /** The work area's lane kind (WorkAreaLayout::LaneKind), -1 until the installer sets it. */
    int getLaneKind() const noexcept { return laneKind; }
    void setLaneKind (int kind) noexcept { laneKind = kind; }

    //==============================================================================
    // juce::Component
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& event, float scaleFactor) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    // ViewAreaDataModel::Listener
    void totalRangeChanged (juce::Range<double> newRange) override;
    void visibleRangeChanged (juce::Range<double> newRange) override;
    void visibleLengthChanged (double newLength) override;

    // drow::ValueTreeObjectList
    bool isSuitableType (const juce::ValueTree& tree) const override;
    GenericMarker* createNewObject (const juce::ValueTree& tree) override;
    void deleteObject (GenericMarker* marker) override;
    void newObjectAdded (GenericMarker* marker) override;
    void objectRemoved (GenericMarker* marker) override;
    void objectOrderChanged() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // ProgressMonitorSite: the lane is disabled while its task runs
    void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;
    void detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;

    // WorkAreaLane
    TrackBaseComponent& getComponent() override { return *this; }
    void attachBarTrack (BarTrack& ruler) override { attachBarTrack (&ruler); }
    void refreshColors (bool ownUndoStep = true) override;

    /** Opens the label-colour scheme editor on the lane's scheme. */
    void editLabelSet() override;

    // MarkerLabelSet::Lane
    juce::String getMarkerText (int index) const override;
    void setMarkerColour (int index, juce::Colour colour, juce::UndoManager* undo) override;
    void repaintMarkers() override { repaint(); }

protected:
    /** Copies the markers of the section's range on the target lane into every other section of
        this lane named like it, as one transaction of that name.
    */
    void copyToAllNamedSections (GenericMarker* section, MarkerTrack* target, bool keepRange,
                                 const juce::String& transactionName);

    /** The floating copy of a body drag on a contiguous lane, if any. */
    GenericMarker* getFloatingMarker() const noexcept { return floatingMarker.get(); }

    void updateMouseCursor (const juce::MouseEvent& event);
    void startDrag (const juce::MouseEvent& event);
    void moveGroup (float seconds);
    void reorderMovedMarker();
    void commitGroupMove();
    void commitReorder();
    void commitEdgeDrag();
    void setDragGuide (bool shown, double seconds);
    std::vector<GenericMarker*> getGroupOfMove() const;
    void forgetDraggedMarker (const GenericMarker* marker);
    void commandStatusChanged();
    juce::Point<int> toSongPixels (juce::Point<int> lanePoint) const;
    float snapTime (double seconds, int snapValue) const;
    /** Whether a time lies on a bar line (within sameStartTolerance). */
    bool isAtBarLine (double seconds) const;

    /** Where a copied start goes in a paste at pasteTime whose first copy started at reference:
        on the same place of the bar as many bars after pasteTime's bar as it lay after the
        reference's (barMapped), else shifted by pasteTime - reference.
    */
    double placePastedStart (double copiedStart, double reference, double pasteTime, bool barMapped) const;

    /** Inserts copies of the clipboard's markers (placed as placePastedStart says, keeping their
        lengths) from a list index on (-1: each at its place in time), up to the first that starts
        at or after limit (or, after the first copy, at or after laterLimit), and selects them.
    */
    std::vector<juce::ValueTree> insertPastedCopies (double pasteTime, double reference, bool barMapped, int index,
                                                     double limit, double laterLimit);
    WaveformView* findShownWaveformView() const;

    //==============================================================================
    FloatingToolWindow::OwnerSlot editorWindow;
    ViewAreaDataModel* viewArea = nullptr;
    BeatsDataModel* beats = nullptr;
    juce::UndoManager* undoManager = nullptr;
    juce::String undoKindName;
    juce::String addStepName;    ///< the name of the add step under way, when not the lane's own
    bool addsToOpenStep = false; ///< addMarker joins the undo step under way instead of making its own
    juce::String addText;        ///< the text the marker being added takes, when given
    juce::String kindName;
    int colourId = 0;
    bool positionsDirty = true;
    bool textsDirty = true;
    juce::Range<double> visibleRange;
    std::unique_ptr<BarLineDrawer> barLineDrawer;
    bool multipleSelection = true;
    int laneSnapValue = 6;
    bool dragStarted = false;
    GenericMarker* currentMarker = nullptr;
    GenericMarker* movedMarker = nullptr;
    GenericMarker* swapTarget = nullptr;
    juce::Font laneFont;
    MarkerLabelSet::Ptr labelSet;
    juce::ModifierKeys dragModifiers;
    bool songSheetSuspended = false;
    juce::MouseCursor boundaryCursor;
    juce::MouseCursor groupMoveCursor;
    juce::MouseCursor splitCursor;
    juce::Point<int> mouseDownPosition;
    juce::Range<double> totalRange;
    float dragStartTimes[2] { 0.0f, 0.0f };
    MarkerHit dragHit;
    MarkerFactory markerFactory;
    double minimumLength = 0.0;
    bool contiguous = false;
    juce::ValueTree markerClipboard;
    bool clipboardKeepsRange = false;
    juce::Range<float> clipboardRange;
    bool clipboardHasSourceRange = false;
    juce::Range<float> clipboardSourceRange;
    int dragStartIndex = -1;
    bool groupMove = false;
    std::vector<juce::ValueTree> dragSnapshot;
    std::vector<GenericMarker*> selectedMarkers;
    BarTrack* barTrack = nullptr;

private:
    /** The live trees of dragSnapshot, in the same order. */
    std::vector<juce::ValueTree> dragSnapshotTrees;

    std::unique_ptr<GenericMarker> floatingMarker;
    int laneKind = -1;
    bool dragPrepared = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkerTrack)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerTrack)
};
