#pragma once

#include "document/AudioDataModel.h"
#include "document/NotesDataModel.h"
#include "remote/ControllersDataModel.h"
#include "document/SectionsDataModel.h"
#include "models/ChordsDataModel.h"
#include "ui/workspace/ExtraMarkerTrack.h"
#include "ui/workspace/WaveformViewScrollbar.h"
#include "ui/workspace/WorkAreaLane.h"
#include "ui/workspace/WorkAreaLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class AudioThumbnailDataModel;
class AudioTrackHeader;
class BarTrack;
class BeatsDataModel;
class DspDataModel;
class LoopPointMarker;
class SpectrogramHeader;
class SpectrogramViewer;
class StemsDataModel;
class TrackBaseComponent;
class TrackHeader;
class TransportModel;
class ViewAreaDataModel;
class WaveformView;
class waveOverlay;

/** The timeline of the main window: from the top, the bar ruler, the marker lanes that are shown,
    the reference lanes of the analyses and the main view (the waveform view, showing the mixed song
    or its stems), with a column of lane headers on the left, a scrollbar under the lanes and an
    overlay that draws the playhead, the selection and the loop across them all. Every part shares
    one view area, so every lane shows the same time range.

    It routes the presses in its lanes and views: moving the playhead, grab-panning (Ctrl+Shift or
    the middle button), dragging the loop boundaries from anywhere below the ruler, the lane that has
    the command focus, and clearing marker selections (Escape). Which marker lanes are shown is an
    application setting, the same for every song; the view mode follows the song's layout tree.

    The marker lanes belong to their own subsystem and are plugged in with installLane; until a
    kind's lane is installed it has no row, header or menu. Message thread only.
*/
class WaveformWorkArea : public juce::Component,
                         public juce::DragAndDropContainer,
                         private SectionsDataModel::Listener,
                         private ChordsDataModel::Listener,
                         private NotesDataModel::Listener,
                         private ControllersDataModel::Listener,
                         private AudioDataModel::Listener
{
public:
    /** View modes, as "MainViewerDisplaying" stores them. */
    enum ViewMode
    {
        waveformMode = 0,
        stemsMode = 1,
        pitchesMode = 2,
        songSheetMode = 3
    };

    /** The layout tree is the application's "Layout" settings tree (the lane visibility stays bound
        to it for good); the models come from the data-model store and must outlive the work area.
        The sections, chords and notes models are looked up in the store; a missing one throws the
        store's error.
    */
    WaveformWorkArea (juce::ValueTree layoutTree, ViewAreaDataModel& viewArea, DspDataModel& dsp,
                      TransportModel& transport, AudioThumbnailDataModel& thumbnails, BeatsDataModel& beats,
                      AudioDataModel& audio, StemsDataModel& stems);
    ~WaveformWorkArea() override;

    //==============================================================================
    /** Whether the lane of a kind (WorkAreaLayout::LaneKind) is to be shown; false for other numbers. */
    bool isTrackVisible (int kind) const;

    /** Shows or hides a lane kind and its header and stores the setting; lays out again for any number. */
    void setTrackVisible (int kind, bool visible);

    /** Main view: 0 waveform, 1 stems, 2 pitches, 3 song sheet (the workspace hides the work area). */
    void setViewMode (int mode);
    int getViewMode() const noexcept { return viewMode; }

    /** Binds the song's "Workspace" tree: the lanes wait disabled until enableLaneGroups, and the
        view mode is the song's.
    */
    void setLayoutTree (juce::ValueTree tree);
    juce::ValueTree getLayoutTree() const { return layoutTree; }

    /** Enables the lane groups by the song's analysis state: the flags say the ruler, the time
        signatures and chords, the sections, the notes and controller messages are to wait
        (disabled); the last one enables the lyrics.
    */
    void enableLaneGroups (bool barsHidden, bool timeSigsAndChordsHidden, bool sectionsHidden,
                           bool notesAndControllersHidden, bool lyricsEnabled);

    void addReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track, const juce::String& title);
    void removeReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track);
    int getNumReferenceTracks() const noexcept { return (int) referenceTracks.size(); }

    /** Takes the undo manager of the song being shown (nullptr: none is) for the ruler's edits and
        the lanes bound without one of their own. The main content calls it at every song switch: a
        song whose audio cannot be found announces no audio of its own after the previous song's went.
    */
    void setSongUndoManager (juce::UndoManager* undo);

    void zoomIn();
    void zoomOut();
    void resetZoom();

    void setStemsColorBackground (bool coloured);
    void refreshAllTrackColors();

    /** Clears the marker selection of every lane except the one whose component is given (none: all). */
    void deselectMarkersExcept (juce::Component* except);

    /** Called by a lane that goes away; when it had the command focus the main target gets it back. */
    void forgetFocusedTrack (TrackBaseComponent* lane);
    TrackBaseComponent* getFocusedTrack() const noexcept { return focusedLane; }

    /** The main panels' limits of this component's height (pixels). */
    void getPaneLimits (int& minimum, int& maximum, int& preferred) const;

    //==============================================================================
    /** Plugs in the marker lane of a kind 0..6 (replacing one installed before): it gets its row,
        its header with the lane's menu, the bar ruler and the current visibility.
    */
    void installLane (int kind, std::unique_ptr<WorkAreaLane> lane);
    WorkAreaLane* getLane (int kind) const;

    /** The command target that gets the command focus back when no lane holds it (the main component). */
    void setMainCommandTarget (juce::ApplicationCommandTarget* target) noexcept { mainCommandTarget = target; }

    /** Told the view mode and whether the mixed song can be shown, at every setViewMode (the control
        bar's viewer buttons follow it).
    */
    std::function<void (int mode, bool mixAvailable)> onViewModeChanged;

    //==============================================================================
    WaveformView& getWaveformView() const noexcept { return *waveformView; }
    BarTrack& getBarTrack() const noexcept { return *barTrack; }
    waveOverlay& getOverlay() const noexcept { return *overlay; }
    WaveformViewScrollbar& getScrollbar() noexcept { return scrollbar; }
    TrackHeader& getBarsHeader() const noexcept { return *barsHeader; }
    TrackHeader* getLaneHeader (int kind) const;
    AudioTrackHeader& getAudioHeader() const noexcept { return *audioHeader; }
    juce::Component* getMainView() const noexcept { return mainView; }

    /** The pitch viewer and its header (none when the application has no pitch model). */
    SpectrogramViewer* getPitchViewer() const noexcept { return pitchViewer.get(); }
    SpectrogramHeader* getPitchHeader() const noexcept { return pitchHeader.get(); }
    juce::Rectangle<int> getHeaderColumn() const noexcept { return headerColumn; }
    const LoopPointMarker* getHoveredLoopBoundary() const noexcept { return hoveredBoundary; }
    bool isPanning() const noexcept { return panning; }

    /** The rows as last laid out. */
    const WorkAreaLayout& getLayout() const noexcept { return layout; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    bool keyPressed (const juce::KeyPress& key) override;

    // The handlers of every press, drag, release and move inside the work area, its lanes and views
    // (events in the coordinates of the component where they happened).
    void handleMouseMove (const juce::MouseEvent& event);
    void handleMouseDown (const juce::MouseEvent& event);
    void handleMouseDrag (const juce::MouseEvent& event);
    void handleMouseUp (const juce::MouseEvent& event);

private:
    class DescendantMouseRouter;

    void setupTrackHeaders();
    void setupPitchViewer();
    void installLaneMenu (int kind);
    void handleLaneMenuResult (int kind, int itemId);
    void fillLaneMenu (int kind, juce::PopupMenu& menu);
    void applyTrackVisibility (int kind, bool visible);
    void applyFocus (juce::Component* pressed);
    void updateHoveredBoundary (const juce::MouseEvent& event);
    bool isInMainView (const juce::MouseEvent& event) const;
    bool isOverMainViewHorizontally (const juce::MouseEvent& event) const;
    bool isPitchViewerInGesture() const;
    bool isPitchViewerEditingNotes() const;
    void zoomTo (double factor);
    void bindLaneTree (int kind, juce::ValueTree& list, juce::UndoManager* undo);
    juce::UndoManager* findSongUndoManager() const;
    void dropReferenceTracks();
    void onNewAudioSource();

    // SectionsDataModel::Listener
    void sectionsChanged (juce::ValueTree& list, juce::UndoManager* undo) override;
    void subSectionsChanged (juce::ValueTree& list, juce::UndoManager* undo) override;
    // ChordsDataModel::Listener
    void chordsChanged (juce::ValueTree& list, juce::UndoManager* undo) override;
    // NotesDataModel::Listener
    void notesTreeChanged (juce::ValueTree& list, juce::UndoManager* undo) override;
    // ControllersDataModel::Listener
    void controllerDataChanged (juce::ValueTree& list, juce::UndoManager* undo) override;
    void syncSendingButton();

    // AudioDataModel::Listener
    void onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double lengthSeconds,
                                      bool isStemMixer, AudioLoadStatus status) override;
    void onStemMixerChanged (std::shared_ptr<MultiMixer> mixer, double lengthSeconds) override;

    juce::ValueTree layoutTree;
    ViewAreaDataModel& viewArea;
    TransportModel& transport;
    BeatsDataModel& beats;
    AudioDataModel& audio;
    StemsDataModel& stems;
    SectionsDataModel& sections;
    ChordsDataModel& chords;
    NotesDataModel& notes;
    ControllersDataModel* controllers = nullptr; ///< may be absent
    juce::UndoManager* songUndoManager = nullptr;

    std::unique_ptr<BarTrack> barTrack;
    std::unique_ptr<WaveformView> waveformView;
    WaveformViewScrollbar scrollbar;
    std::unique_ptr<waveOverlay> overlay;
    std::unique_ptr<TrackHeader> barsHeader;
    std::unique_ptr<AudioTrackHeader> audioHeader;
    std::unique_ptr<SpectrogramViewer> pitchViewer;
    std::unique_ptr<SpectrogramHeader> pitchHeader;
    std::array<std::unique_ptr<WorkAreaLane>, WorkAreaLayout::numLaneKinds> lanes;
    std::array<std::unique_ptr<TrackHeader>, WorkAreaLayout::numLaneKinds> laneHeaders;

    juce::Component* mainView = nullptr;
    int viewMode = waveformMode;
    TrackBaseComponent* focusedLane = nullptr;
    juce::ApplicationCommandTarget* mainCommandTarget = nullptr;
    bool pressedInMainView = false;
    bool panning = false;
    juce::Range<double> panStartRange;
    std::vector<std::shared_ptr<TrackHeader>> referenceHeaders;
    std::vector<std::shared_ptr<ExtraMarkerTrack>> referenceTracks;
    std::array<juce::CachedValue<bool>, WorkAreaLayout::numLaneKinds> visibility;
    juce::Rectangle<int> headerColumn;
    LoopPointMarker* hoveredBoundary = nullptr;
    bool draggingBoundary = false; ///< the current press took the hovered boundary
    WorkAreaLayout layout;
    std::unique_ptr<DescendantMouseRouter> mouseRouter;
    std::array<bool, WorkAreaLayout::numLaneKinds> laneEnabled { true, true, true, true, true, true, true };
    std::array<bool, WorkAreaLayout::numLaneKinds> headerEnabled { true, true, true, true, true, true, true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformWorkArea)
};
