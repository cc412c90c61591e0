#pragma once

#include "document/UserDialogs.h"
#include "document/ViewAreaDataModel.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "models/ChordsDataModel.h"
#include "transcription/PitchDataModel.h"
#include "ui/pitchviewer/NoteLayer.h"
#include "ui/pitchviewer/ViewScrollbarWithZoom.h"
#include "ui/pitchviewer/ViewableLayer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class AudioDataModel;
class BarLineDrawer;
class BarTrack;
class LambdaTimer;
class MultiMidiTrackPlayer;
class ProgressGaugeGuiAttachment;
class SpectrogramBlock2d;
class SpectrogramGaborator;
class SpectrogramHeader;
class TransportModel;

/** The "Pitch Viewer": a song's pitch content on a grid of time (across, the shared visible range
    of the view area) by pitch (down, C8 at the top).

    The pitch axis has 792 rows, 88 semitones of 9 rows: row 0 is the top edge of MIDI note 108, the
    key of note n holds rows (108 - n) x 9 to (108 - n) x 9 + 9. The time axis counts columns of
    the composite picture, which merges the visible image layers (constant-Q spectrograms and
    activation maps) over an optional background of key rows. The visible area (columns by rows)
    follows the view area across and the zoom scrollbar down; it is stored in the pitch model.

    Which layers are shown follows the pitch model; a spectrogram layer is computed by the
    spectrogram job on the job pool and handed back on the message thread. Message thread only.
*/
class SpectrogramViewer : public juce::Component,
                          public juce::TooltipClient,
                          public NoteLayerHost,
                          public ProgressMonitoredThreadPool::Listener,
                          private PitchDataModel::Listener,
                          private ViewAreaDataModel::Listener,
                          private ChordsDataModel::Listener
{
public:
    static constexpr int numRows = 792;
    static constexpr int rowsPerKey = 9;

    /** Looks up "Audio" and "Chords" in the data-model store (a missing name throws the store's
        error).
    */
    SpectrogramViewer (TransportModel& transport, PitchDataModel& pitchModel, ViewAreaDataModel& viewArea,
                       juce::MidiKeyboardState& keyboardState);
    ~SpectrogramViewer() override;

    // Grid ----------------------------------------------------------------------------------------

    /** The MIDI note of a grid row: 108 - floor(row / 9) limited to 21..108, -99 outside 0..791. */
    static int noteAtRow (double row) noexcept;

    /** The semitones by which the viewer shows the notes, from the chord model's transposition: the
        user's transposition, and the pitch change with its octaves while the pitch changes it.
    */
    static int noteTranspositionFor (int pitchTranspose, int userTranspose, int octaveTranspose,
                                     bool pitchChangesTranspose) noexcept
    {
        return userTranspose + (pitchChangesTranspose ? pitchTranspose + 12 * octaveTranspose : 0);
    }

    /** The note under a y position of this component, -99 outside the grid (see noteAtY below). */

    double rowAtY (double y) const noexcept;
    double columnAtX (double x) const noexcept;

    /** The y of a grid row on this component (0 for every row while the visible area has no height). */
    double yOfRow (double row) const noexcept;

    /** Pixel height of one semitone: 9 x drawing height / visible rows, 0 without visible rows. */
    float getSemitoneHeight() const noexcept;

    // Visible area and zoom ---------------------------------------------------------------------

    /** Keeps a visible area inside the total area: a height of 0 or less becomes 792, the width
        from 0 to the total width, the height at most 792, moved back inside; y and h to whole rows.
        A value that is no number counts as 0.
    */
    static juce::Rectangle<double> constrainArea (juce::Rectangle<double> area, juce::Rectangle<double> total);

    /** Constrains, stores and publishes a new visible area (to the pitch model, the scrollbar and
        the keyboard).
    */
    void setVisibleArea (juce::Rectangle<double> area);

    /** Zooms both axes around their reference points (horizontal 0.001..1 of the song, vertical
        0.1..1 of the rows); nothing while the song has no length.
    */
    void setZoomLevels (double horizontal, double vertical);
    void setVerticalZoom (double vertical);
    void setVisibleTopRow (double row);
    void storeZoomStart();

    juce::Rectangle<double> getVisibleArea() const noexcept { return visibleArea; }
    juce::Rectangle<double> getTotalArea() const noexcept { return totalArea; }
    juce::Rectangle<int> getDrawingArea() const noexcept { return drawingArea; }
    double getHorizontalZoom() const noexcept { return horizontalZoom; }
    double getVerticalZoom() const noexcept { return verticalZoom; }

    // Layers --------------------------------------------------------------------------------------

    /** Shows the named layer ("group:kind"), creating it first when needed (for a spectrogram
        layer the spectrogram job is started and the layer shows when it is done).
    */
    void ShowLayer (const juce::String& name);
    void hideLayer (const juce::String& name);
    std::shared_ptr<ViewableLayer> findLayer (const juce::String& name) const;

    /** Appends a layer (an image layer refits the composite picture). */
    void addLayer (std::shared_ptr<ViewableLayer> layer);
    void clearLayers();
    bool isLayerVisible (const std::shared_ptr<ViewableLayer>& layer) const;
    int getNumLayers() const noexcept { return (int) layers.size(); }
    const std::vector<std::shared_ptr<ViewableLayer>>& getVisibleLayers() const noexcept { return visibleLayers; }

    /** Starts the constant-Q job for a group's audio; the layer is added (and shown) when it is done. */
    void addSpectrogramLayer (const juce::String& name, const juce::String& group, bool show);

    /** Time step of the constant-Q picture asked of the spectrogram job (samples at 44.1 kHz). */
    static constexpr int spectrogramHop = 1024;

    bool isSpectrogramPending() const noexcept { return pendingSpectrograms > 0; }

    /** Folds composite rebuilds: while suspended nothing is rebuilt; the last resume rebuilds. */
    void suspendUpdates();
    void resumeUpdates();

    void ensureCompositeSize();
    void rebuildComposite();
    const juce::Image& getComposite() const noexcept { return composite; }
    int getRowsPerSemitone() const noexcept { return rowsPerSemitone; }

    // Song and header ---------------------------------------------------------------------------

    /** For a newly shown song: layers dropped, the composite reset, the stored visible area back. */
    void resetForSong();

    void createBarLineDrawer (BarTrack* barTrack);
    void SetHeader (SpectrogramHeader* newHeader);

    /** Note-off of the sounding note, then note-on of the new one when it is below 128. */

    int getTransposition() const noexcept { return transposition; }
    void setTransposition (int semitones);

    bool isLoading() const noexcept { return loading; }

    /** Layers are being restored, a constant-Q picture computed or notes extracted. */
    bool isGeneratingPitchData() const;

    /** The texts the viewer shows while it has nothing to draw (none while it draws), one a line in
        white 18-pixel text, each kept messageInset pixels inside the viewer's sides.
    */
    juce::StringArray getMessageLines() const;
    static constexpr int messageInset = 6;

    // Note editing --------------------------------------------------------------------------------

    /** The note editor's own command ids: the 24 ids from 0x302200 to 0x302225 that are in use. */
    static bool isNoteEditorId (juce::CommandID id) noexcept;

    /** The commands the viewer takes from the main content: its own ids, and Delete, Cut, Copy,
        Paste and Select All while it shows an active note layer.
    */
    bool isNoteEditorCommand (juce::CommandID id) const;

    /** The command information of a note-editor id (the viewer's own, or the active layer's). */
    void getNoteCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info);

    /** Runs a note-editor command; false when nothing handled it. */
    bool performNoteCommand (juce::CommandID id);

    /** The note layer that note editing works on, or none. */
    std::shared_ptr<NoteLayer> getActiveNoteLayer() const { return activeNoteLayer; }

    /** Makes a group's note layer from its notes when it has none yet; none without notes. */
    std::shared_ptr<NoteLayer> makeNoteLayer (const juce::String& group);

    /** Makes a group's "pitch" layer, the picture of its note activations, when it has none yet;
        none without pitched results holding a note map.
    */
    std::shared_ptr<SpectrogramBlock2d> makeActivationLayer (const juce::String& group);

    /** The pitch model has new or changed results of a group: its note and activation layers take
        them, and a layer the group shows appears with them (PitchDataModel::Listener).
    */
    void groupResultsReady (juce::String groupName, bool showMidi, bool showNotes) override;

    /** Shows a note list as a group's note layer (a list the caller provides, as a loaded one). */
    std::shared_ptr<NoteLayer> showNotes (const juce::String& group, NoteEventList::Ptr list);

    bool isNoteEditing() const noexcept { return noteEditing; }
    void setNoteEditing (bool shouldEdit);
    void setVelocityEditing (bool on);
    int getEditTool() const noexcept { return editTool; }
    void setEditTool (int tool);

    /** Around an undo or redo of the song that the application runs. */
    void setNoteLayersInUndoRedo (bool inside);
    void refreshNoteLayersAfterUndo();

    /** Fits the active layer's notes vertically: their lowest to highest note with a semitone
        to spare, at least a tenth of the rows high; the time range stays.
    */
    void fitActiveNotes();

    /** Asks whether to replace the editing instrument's notes by newly analysed ones and, on
        "Yes", starts the analysis.
    */
    void askToRegenerateNotes();

    // Navigation ----------------------------------------------------------------------------------

    /** Mouse modes chosen at a press: normal, vertical pan (Shift+Ctrl or the middle button) and
        zoom rectangle (Ctrl+Alt).
    */
    enum MouseMode
    {
        normalMode = 0,
        panMode = 1,
        zoomRectangleMode = 3
    };

    int getMouseMode() const noexcept { return mouseMode; }

    /** Returns to the view before the last rectangle zoom (nothing when there is none). */
    void undoZoom();

    /** Drops a zoom rectangle being drawn, and collapses the selected time range to its start. */
    void endZoomRectangle();

    /** How many views the rectangle zooms can return to (at most maxZoomHistory). */
    int getZoomHistorySize() const noexcept { return (int) zoomHistory.size(); }
    static constexpr int maxZoomHistory = 11;
    bool isZoomRectangleActive() const noexcept { return zoomRectangleActive; }
    juce::Rectangle<int> getZoomRectangle() const noexcept { return zoomRectangle; }

    /** True while a gesture of the viewer's own holds the mouse: a zoom rectangle being drawn, or
        a press the note layer took (a note moved, resized, added or a selection rectangle). */
    bool isInDragGesture() const noexcept { return zoomRectangleActive || noteLayerHasMouse; }

    /** The note under the mouse: its name (a drum row's name on a drum layer) and MIDI number. */
    juce::String getTooltip() override;

    // Progress gauges -----------------------------------------------------------------------------

    /** A task of a long kind (spectrogram, audio and stem loading, stem saving and separation,
        note extraction) shows a gauge at the top left while it runs; only the separation's can
        stop it and shows its progress.
    */
    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override;
    void taskRemoved (std::shared_ptr<ProgressMonitorTask> task) override;
    int getNumGauges() const noexcept { return (int) gauges.size(); }
    ProgressGaugeGuiAttachment* getGauge (const std::string& taskName) const;

    /** The undo manager new note layers record into (the shown song's by default). */
    void setNoteUndoManager (juce::UndoManager* manager) noexcept { noteUndoManager = manager; }

    // NoteLayerHost
    juce::Range<double> getVisibleTimeRange() const override;
    int getViewWidth() const override { return drawingArea.getWidth(); }
    int getViewHeight() const override { return drawingArea.getHeight(); }
    double yOfUnits (double units) const override { return yOfRow (units); }
    double unitsAtY (double y) const override { return rowAtY (y); }
    int noteAtY (double y) const override;
    int getDisplayTransposition() const override { return transposition; }
    bool isVelocityEditing() const override { return velocityEditing; }
    void auditionNote (int note) override;
    void repaintNotes() override { repaint(); }
    void noteCommandStateChanged() override;
    void setNoteCursor (const juce::MouseCursor& cursor) override { setMouseCursor (cursor); }
    void markActiveNotesEdited() override;
    void markNotesEdited (NoteLayer& layer) override;
    double getPlayheadTime() const override;
    void setPlayheadTime (double seconds) override;
    std::vector<NoteEvent>& getNoteClipboard() override { return noteClipboard; }
    double getSongLength() const override;
    void showNoteContextMenu (NoteLayer& layer) override;

    /** The note layer's context menu: the note commands (as the viewer's command info shows them) and
        "Restore previous Zoom". Its items are chosen for the song shown when it opens.
    */
    juce::PopupMenu createNoteContextMenu (NoteLayer& layer);
    bool getSectionRanges (bool mainSections, std::vector<NoteSections::NamedRange>& sections) const override;
    NoteSections::BarGrid getBarGrid() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& event, float scaleFactor) override;

    ViewScrollbarWithZoom& getZoomScrollbar() noexcept { return scrollbar; }

    /** The cursor shown while Ctrl+Alt chooses the zoom rectangle: a magnifier, hot spot (12, 12). */
    const juce::MouseCursor& getZoomCursor() const noexcept { return zoomCursor; }

private:
    void updateZoomScrollbar();
    void applyVisibleRange (juce::Range<double> range);
    void showLayersMarkedInModel();
    void followMissedSwitches();
    void paintMessage (juce::Graphics& g);
    void paintComposite (juce::Graphics& g);
    void paintNoteLayers (juce::Graphics& g);
    void paintZoomRectangle (juce::Graphics& g);
    double timeAtX (double x) const;
    void collapseSelectedRange();
    void updateActiveNoteLayer();
    void setupNoteLayer (NoteLayer& layer, int group);

    // PitchDataModel::Listener (notes)
    void viewSettingChanged (int setting, float value, juce::String text) override;
    void editingInstrumentChanged (juce::String groupName) override;
    void playMidiChanged (juce::String groupName, bool play) override;
    void groupNotesChanged (juce::String groupName) override;
    void groupColoursChanged() override;
    void groupParameterChanged (juce::String groupName, int category, int parameter, float value,
                                juce::String text) override;
    void midiVolumeChanged (juce::String groupName, float volume) override;
    void midiPanChanged (juce::String groupName, float pan) override;

    // PitchDataModel::Listener
    void pitchGroupsCleared() override;
    void layerVisibilityChanged (juce::String groupName, int kind, bool visible) override;
    // ViewAreaDataModel::Listener
    void visibleRangeChanged (juce::Range<double> newRange) override;
    void totalRangeChanged (juce::Range<double> newRange) override;
    // ChordsDataModel::Listener
    void keyChanged (const juce::String& realKey, int totalTranspose, const juce::String& key) override;
    void transposeChanged (int pitchTranspose, int userTranspose, int octaveTranspose, bool pitchChangesTranspose) override;

    TransportModel& transport;
    PitchDataModel& pitchModel;
    ViewAreaDataModel& viewArea;
    AudioDataModel* audioModel = nullptr;
    ChordsDataModel* chordsModel = nullptr;
    juce::MidiKeyboardState& keyboardState;

    juce::Rectangle<double> totalArea { 0.0, 0.0, 1.0, (double) numRows };
    juce::Rectangle<double> visibleArea { 0.0, 0.0, 1.0, (double) numRows };
    juce::Rectangle<int> drawingArea;
    double horizontalZoom = 1.0, verticalZoom = 1.0;
    int rowsPerSemitone = 9;
    juce::Image composite;
    std::vector<std::shared_ptr<ViewableLayer>> layers, visibleLayers;

    /** Layer switches made while the viewer was hidden, by layer name: shown (true) or hidden. */
    std::map<juce::String, bool> missedSwitches;
    bool showBackgroundKeys = true;
    int transposition = 0;
    int updateSuspension = 0;
    juce::Rectangle<double> panStart;
    juce::Point<int> lastMouse;
    int soundingNote = -99;
    bool loading = false;
    int pendingSpectrograms = 0;
    int songGeneration = 0; // counts the songs (and group sets) shown, so late results of old ones are dropped
    std::unique_ptr<LambdaTimer> layerRestoreTimer;
    SpectrogramHeader* header = nullptr;
    std::unique_ptr<BarLineDrawer> barLines;
    ViewScrollbarWithZoom scrollbar;

    std::shared_ptr<NoteLayer> activeNoteLayer;
    std::vector<NoteEvent> noteClipboard;
    bool noteEditing = false, velocityEditing = false;
    int editTool = 0;
    bool noteLayerHasMouse = false;
    juce::UndoManager* noteUndoManager = nullptr;
    MultiMidiTrackPlayer* midiPlayer = nullptr;
    SnappingInterface* snapping = nullptr;

    int mouseMode = normalMode;
    juce::MouseCursor zoomCursor;
    static juce::MouseCursor makeZoomCursor();
    juce::Point<int> pressPosition;
    bool zoomRectangleActive = false;
    juce::Rectangle<int> zoomRectangle;
    struct ZoomStep
    {
        juce::Rectangle<double> area;
        juce::Range<double> range;
    };
    std::vector<ZoomStep> zoomHistory;
    std::unique_ptr<UserDialogs::OpenQuestion> regenerateQuestion;
    ProgressMonitoredThreadPool* jobPool = nullptr;
    std::map<std::string, std::shared_ptr<ProgressGaugeGuiAttachment>> gauges;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SpectrogramViewer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramViewer)
};
