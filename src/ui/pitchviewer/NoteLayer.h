#pragma once

#include "audio/MidiTrack.h"
#include "models/SnappingInterface.h"
#include "transcription/NoteEventList.h"
#include "transcription/NoteSectionCopy.h"
#include "ui/pitchviewer/ViewableLayer.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_set>
#include <vector>

class MultiMidiTrackPlayer;
class NoteLayer;

/** What a note layer needs of the view that shows it: the time and pitch mappings, the edit state,
    repainting, the command state, the playhead, note audition and the shared note clipboard. The
    pitch viewer implements it; tests give their own. Message thread only.
*/
class NoteLayerHost
{
public:
    virtual ~NoteLayerHost() = default;

    /** The song time range shown across the view's width. */
    virtual juce::Range<double> getVisibleTimeRange() const = 0;
    virtual int getViewWidth() const = 0;
    virtual int getViewHeight() const = 0;

    /** The y of a pitch-grid unit (9 to a semitone, 0 at the top edge of MIDI note 108), and back. */
    virtual double yOfUnits (double units) const = 0;
    virtual double unitsAtY (double y) const = 0;

    /** The MIDI note under a y position of the grid, negative outside it (before transposition). */
    virtual int noteAtY (double y) const = 0;

    virtual int getDisplayTransposition() const = 0;
    virtual bool isVelocityEditing() const = 0;
    virtual void auditionNote (int note) = 0;
    virtual void repaintNotes() = 0;
    virtual void noteCommandStateChanged() = 0;
    virtual void setNoteCursor (const juce::MouseCursor& cursor) = 0;
    virtual void markActiveNotesEdited() = 0;

    /** The notes of a layer, active or not, were changed by an undo or redo: they are marked as an
        edit of the active layer's are.
    */
    virtual void markNotesEdited (NoteLayer& layer)
    {
        juce::ignoreUnused (layer);
        markActiveNotesEdited();
    }
    virtual double getPlayheadTime() const = 0;
    virtual void setPlayheadTime (double seconds) = 0;

    /** The note clipboard all layers share (times in the copying layer's note time base). */
    virtual std::vector<NoteEvent>& getNoteClipboard() = 0;

    /** The song's length in seconds, where the view ends; 0 when it is not known. */
    virtual double getSongLength() const { return 0.0; }

    /** The context menu of a right-button press (none by default). */
    virtual void showNoteContextMenu (NoteLayer&) {}

    /** The song's main sections (or sub-sections) in lane order, with their labels; false when the
        song has no such lane.
    */
    virtual bool getSectionRanges (bool mainSections, std::vector<NoteSections::NamedRange>& sections) const
    {
        juce::ignoreUnused (mainSections, sections);
        return false;
    }

    /** The song's bars, onto which notes copied between sections are carried. */
    virtual NoteSections::BarGrid getBarGrid() const { return {}; }
};

/** The editable notes of one note group in the pitch viewer: the group's note list, the selection,
    the Smart, Split and Delete mouse tools, the edit commands and the drawing of the notes.

    Every change of the notes is an undoable action of the song's undo manager; the list is shared
    with the group's note-track player (the audio thread), so every change of it happens inside the
    list's own operations or under its spin lock. The layer, the selection and the actions hold plain
    note pointers: a removed note moves into its undo action and comes back as the same object.
    Message thread only.
*/
class NoteLayer : public ViewableLayer
{
public:
    /** Ids of the note editor's commands. */
    enum CommandIds : int
    {
        quantizeNotesCommand = 0x302200,
        quantizeStartsCommand = 0x302201,
        quantizeDurationsCommand = 0x302202,
        joinNotesCommand = 0x302205,
        splitNoteCommand = 0x302206,
        makeMonophonicCommand = 0x302207,
        removeOverlapPerRowCommand = 0x302211,
        addNoteCommand = 0x302212,
        legatoCommand = 0x302216,
        fixedLengthCommand = 0x302217,
        chordifyNotesCommand = 0x302224,
        copySectionNotesCommand = 0x302218,
        copyNotesToNamedSectionsCommand = 0x302219,
        pasteSectionNotesCommand = 0x302220,
        copySubSectionNotesCommand = 0x302221,
        copyNotesToNamedSubSectionsCommand = 0x302222,
        pasteSubSectionNotesCommand = 0x302223
    };

    /** Hit zones of a position: none, add a note, body, start edge, end edge, velocity. */
    enum Zone
    {
        noZone = 0,
        addZone = 1,
        bodyZone = 2,
        startZone = 3,
        endZone = 4,
        velocityZone = 5
    };

    NoteLayer (const juce::String& name, juce::Colour colour, MultiMidiTrackPlayer* player, int groupIndex,
               NoteLayerHost* host, SnappingInterface* snapping, juce::UndoManager* undoManager);
    ~NoteLayer() override;

    void setName (const juce::String& newName) override;
    void setColour (juce::Colour newColour) override;
    bool applyGroupProperty (int property, float value, std::string text, bool notify) override;
    void setTimeRange (double start, double end) override;
    void setSourceRange (double start, double end) override;
    void updateTimeRange (double start, double end) override;
    void updateSourceRange (double start, double end) override;

    juce::String getGroupName() const;
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }
    juce::Colour getContrastColour() const noexcept { return contrastColour; }

    void setEditable (bool shouldBeEditable);
    bool isEditable() const noexcept { return editable; }
    void setDrumLayer (bool isDrums);
    bool isDrumLayer() const noexcept { return drumLayer; }
    void setFillNotes (bool fill) { fillNotes = fill; }
    bool getShowPitchBends() const noexcept { return showPitchBends; }

    /** Installs the group's notes: the selection and the note actions' history are cleared. */
    void setNoteEvents (NoteEventList::Ptr list);
    NoteEventList::Ptr getNoteEvents() const { return notes; }
    float getNoteTimeOffset() const noexcept { return noteTimeOffset; }
    double getSnapTolerance() const noexcept { return snapTolerance; }

    // Playback --------------------------------------------------------------------------------------
    void setMidiPlayback (bool enable, float volume, float pan);
    bool isMidiPlaybackEnabled() const;
    void setMidiVolume (float volume);
    void setMidiPan (float pan);
    void refreshMidiTrack();
    MidiTrack::Ptr getPlaybackTrack() const { return playbackTrack; }
    juce::String getTrackKey() const { return trackKey; }

    // Hit testing -----------------------------------------------------------------------------------
    double timeAtX (double x) const;
    double xOfTime (double t) const;
    int rowAt (juce::Point<float> position) const;
    NoteEvent* findNoteAt (juce::Point<float> position) const;
    int getHitZone (const NoteEvent* note, juce::Point<float> position, juce::ModifierKeys modifiers) const;
    std::vector<NoteEvent*> findNotesInRect (juce::Rectangle<int> area) const;
    void selectRowAt (juce::Point<float> position);

    // Selection -------------------------------------------------------------------------------------
    void selectNote (NoteEvent* note, bool notify);
    void deselectNote (NoteEvent* note, bool notify);
    void selectNotes (const std::vector<NoteEvent*>& toSelect, bool repaint);
    void deselectNotes (const std::vector<NoteEvent*>& toDeselect, bool repaint);
    void selectOnly (NoteEvent* note);
    void deselectAll();
    void selectAll();
    bool hasSelection() const noexcept { return !selectedNotes.empty(); }
    int getNumSelected() const noexcept { return (int) selectedNotes.size(); }
    bool isSelected (const NoteEvent* note) const;
    const std::vector<NoteEvent*>& getSelectedNotes() const noexcept { return selectedNotes; }
    void selectPreviousNote (NoteEvent* note, bool extend);
    void selectNextNote (NoteEvent* note, bool extend);
    void resortSelection();

    // Undoable edits ------------------------------------------------------------------------------
    class AddNoteEventAction;
    class AddNoteEventsAction;
    class RemoveNoteEventAction;
    class RemoveNoteEventsAction;
    class MoveNoteEventAction;
    class MoveNoteEventsAction;
    class ChangeNoteEventParam;

    /** One note's new place for MoveNoteEventsAction. */
    struct MoveRecord
    {
        NoteEvent* note;
        float start, end;
        int pitch;
    };

    int addNote (const NoteEvent& note);
    void removeNote (NoteEvent* note, bool selectedKnown);
    void deleteNotes (std::vector<NoteEvent*> toDelete);
    void moveNote (NoteEvent* note, float start, float end, int pitch);
    bool undoOrRedo (bool undo);
    /** Set around an undo or redo that the application runs; a drag under way is cancelled first,
        its notes put back where it found them, as it is never recorded.
    */
    void setInUndoRedo (bool inside);
    /** Inside an undo or redo of the song, whether run by the layer or by the application. */
    bool isInUndoRedo() const noexcept
    {
        return inUndoRedo || (undoManager != nullptr && undoManager->isPerformingUndoRedo());
    }

    /** Before an action changes the notes: during an undo or redo, a drag under way is cancelled
        first, its notes put back where it found them.
    */
    void actionStarting();

    /** After an action changed the notes: during an undo or redo the notes are reported edited
        (their caches no longer hold them); when the application runs it, the view repaints and the
        command state is refreshed.
    */
    void actionApplied();
    bool refreshAfterUndo();
    void notifyIfEdited();
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** Counts the note lists installed; a note action made under another count does nothing. */
    int getHistoryGeneration() const noexcept { return historyGeneration; }

    // Edit commands ---------------------------------------------------------------------------------
    SnappingValue getEffectiveSnapping() const;
    void quantizeNotes (bool starts, bool durations, SnappingValue value);
    void joinNotes();
    void chordifyNotes();
    void legatoNotes();
    void setFixedNoteLength();
    void splitSelectedNote (juce::Point<float> position);
    void makeMonophonic();
    void removeOverlapPerRow();
    void copySelection();
    void cutSelection();
    void pasteNotesAt (double songTime);
    void addNoteAt (juce::Point<float> position, bool snap);

    // Notes of song sections -------------------------------------------------------------------------
    /** Copies the notes of a range (song seconds) to the clipboard, remembered as a section's (or a
        sub-section's) copy, so that a paste into another section carries them bar by bar.
    */
    void copyNotesInRange (NoteSections::TimeRange range, bool isSection);

    /** Replaces the notes of a range by the clipboard's; nothing with an empty clipboard unless
        `allowEmpty` and the clipboard is a copy of the same kind (then the range is cleared).
    */
    void pasteNotesToRange (NoteSections::TimeRange range, const juce::String& transactionName, bool allowEmpty,
                            bool ownTransaction, bool isSection);

    /** Copies a range's notes into every other section (or sub-section) with exactly that label, as
        one undo step.
    */
    void copyNotesToAllNamed (NoteSections::TimeRange range, const juce::String& label, bool isSection);
    void copyNotesToAllNamedSections (NoteSections::TimeRange range, const juce::String& label);
    void copyNotesToAllNamedSubSections (NoteSections::TimeRange range, const juce::String& label);
    void pasteNotesToSection (NoteSections::TimeRange range);
    void pasteNotesToSubSection (NoteSections::TimeRange range);

    /** 0 after a plain copy, 1 after a section's copy, 2 after a sub-section's. */
    int getClipboardKind() const noexcept { return clipboardKind; }

    /** The section (or sub-section) at a song time; false without a lane or a section there. */
    bool findSectionAt (double songTime, bool isSection, NoteSections::NamedRange& section) const;

    /** The short name and description of a note layer command; false for another id. */
    static bool describeCommand (juce::CommandID id, juce::String& shortName, juce::String& description);

    void getAllCommands (juce::Array<juce::CommandID>& commands) const;
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) const;
    bool perform (juce::CommandID id);

    // Mouse tools and keys ---------------------------------------------------------------------------
    void setEditMode (int mode);
    int getEditMode() const noexcept { return editMode; }
    bool mouseMove (const juce::MouseEvent& event);
    bool mouseDown (const juce::MouseEvent& event);
    bool mouseDrag (const juce::MouseEvent& event);
    bool mouseUp (const juce::MouseEvent& event);
    bool keyPressed (const juce::KeyPress& key);
    void cancelMouseAction();

    /** Starts a drag of the selection (with the grabbed note) in a hit zone from a press position;
        false when the grabbed note is not selected. The smart tool starts one after 3 pixels.
    */
    bool startDrag (NoteEvent* grabbed, int zone, juce::Point<float> pressAt);

    /** Moves the dragged notes to follow the pointer (live, not yet recorded). */
    void applyDrag (juce::Point<float> position, juce::ModifierKeys mods);

    /** Puts the dragged notes back and, unless cancelled, records the edit as one undo step. */
    void finishDrag (bool cancel);
    bool isDragging() const noexcept { return dragging; }
    bool isSelectingWithRectangle() const noexcept { return rectangleActive; }
    juce::Rectangle<int> getSelectionRectangle() const noexcept { return selectionRect; }
    juce::Point<float> getLastMousePosition() const noexcept { return lastMouse; }
    void setLastMousePosition (juce::Point<float> position) noexcept { lastMouse = position; }

    // Painting ---------------------------------------------------------------------------------------
    void paintNotes (juce::Graphics& g, int noteNameRow, int transposition, bool dim);

    /** The stroke thickness at a semitone height: 1 below 12 pixels, 3 below 22, else 5. */
    static float strokeThicknessFor (float semitoneHeight) noexcept;

    /** The note name with octave (C4 for 60) as a spelling row names it: a key index 0..23 spells
        as that key does ("Bb4" in F major, "A#4" in G major).
    */
    static juce::String noteNameWithOctave (int note, int noteNameRow);

private:
    /** The rows the dragged notes move by for a pointer position. */
    int rowOffsetOfDrag (juce::Point<float> position, size_t count) const;

    struct Geometry;
    void drawNote (juce::Graphics& g, const NoteEvent& note, const Geometry& geometry, int transposition,
                   bool selected, bool dim, int noteNameRow);
    void drawNoteOutline (juce::Graphics& g, juce::Rectangle<float> area, float thickness);
    void fillRoundedNote (juce::Graphics& g, juce::Rectangle<float> area);
    void drawLabel (juce::Graphics& g, int note, int noteNameRow, juce::Rectangle<float> area);
    struct LabelCache;
    void refreshCommandState();
    void repaint();
    void nameTransaction (const juce::String& name);
    bool smartMouseDown (const juce::MouseEvent& event);
    bool smartMouseDrag (const juce::MouseEvent& event);
    bool smartMouseUp (const juce::MouseEvent& event);
    bool smartKeyPressed (const juce::KeyPress& key);
    bool performSectionCommand (juce::CommandID id);
    void smartMouseMove (const juce::MouseEvent& event);
    double snapTo (double time, SnappingValue value) const;
    double snapStep (double time, SnappingValue value) const;
    /** The overlap rule over notes in order: the end a note is moved to, or the note to remove. */
    static void removeOverlapIn (const std::vector<NoteEvent*>& ordered, std::vector<MoveRecord>& moves,
                                 std::vector<NoteEvent*>& removed);

    /** Edits of many notes, each as one undoable action that changes the list in one hold of its
        lock: notes moved (a drum note keeps its length), copies added (handed back in the order
        given; the edit is reported), and notes removed, which an undo brings back selected when
        `selectedKnown` or when they are selected now (as removeNote does for one).
    */
    void moveNotes (std::vector<MoveRecord> moves);
    std::vector<NoteEvent*> addNotes (const std::vector<NoteEvent>& toAdd);
    void removeNotes (std::vector<NoteEvent*> toRemove, bool selectedKnown);

    /** The selection changed without repainting or refreshing the command state: notes added at
        their places (as selectNote does, in one merge while the selection is in order), notes taken
        out keeping the order of the rest, or all of them cleared.
    */
    void addToSelection (const std::vector<NoteEvent*>& toSelect);
    void removeFromSelection (const std::vector<NoteEvent*>& toDeselect);
    void clearSelection();

    float unitsOfPitch (int pitch, int transposition) const noexcept;
    std::vector<NoteEvent*> findCandidates (double t, double from) const;

    juce::Colour highlightColour, contrastColour;
    MultiMidiTrackPlayer* player = nullptr;
    NoteLayerHost* host = nullptr;
    SnappingInterface* snapping = nullptr;
    juce::UndoManager* undoManager = nullptr;
    juce::String trackKey;

    NoteEventList::Ptr notes;
    std::vector<NoteEvent*> selectedNotes;
    std::unordered_set<const NoteEvent*> selectedSet; // the same notes, for isSelected
    float noteTimeOffset = 0.0f;
    bool editable = false;
    bool drumLayer = false;
    bool fillNotes = true;
    bool showPitchBends = false;
    float newNoteAmplitude = 0.75f;
    double snapTolerance = 0.01;
    float minimumDragLength = 0.0f;
    uint32_t listStamp = 0;
    bool inUndoRedo = false;

    int pressZone = noZone;
    NoteEvent* pressedNote = nullptr;
    juce::ModifierKeys pressModifiers;
    juce::Point<float> pressPosition, lastMouse;
    juce::Rectangle<int> selectionRect;
    std::vector<NoteEvent> dragOriginals;
    float addedNoteEnd = 0.0f; // the end a note drawn out with Alt was added with
    int grabbedIndex = -1;
    double lastShift = 0.0;
    int lastRowOffset = 0;
    bool applied = false, wasSelected = false, adding = false, dragging = false, rectangleActive = false;
    bool gestureCancelled = false;
    int editMode = 0;
    float drumHalf = -1.0f;
    juce::Path drumGlyph, drumRing;
    juce::MouseCursor addCursor, splitCursor, deleteCursor;
    MidiTrack::Ptr playbackTrack;
    int historyGeneration = 0;
    juce::Path scratchPath; // reused by the painting, so that a note's shape allocates nothing
    std::shared_ptr<LabelCache> labelCache; // made by the painting, where the type is whole
    int clipboardKind = 0;
    NoteSections::TimeRange copiedRange;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NoteLayer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteLayer)
};
