#pragma once

#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "jobs/LambdaTimer.h"
#include "songsheet/SongSheetComponent.h"
#include "ui/widgets/ProgressMonitorSite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BeatsDataModel;
class GenericMarker;
class MarkerTrack;

/** A viewport whose key, wheel and magnify handling can be taken over by hooks; a hook returns true
    when it consumed the event. */
class SSViewport : public juce::Viewport
{
public:
    std::function<bool (const juce::KeyPress&)> onKeyPressed;
    std::function<bool (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onMouseWheelMove;
    std::function<bool (const juce::MouseEvent&, float)> onMouseMagnify;

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
};

/** The viewed component of the song-sheet viewport: holds the sheet and sizes itself to it. */
class SongSheetViewportContent : public juce::Component, private juce::ComponentListener
{
public:
    ~SongSheetViewportContent() override;

    void setContent (juce::Component* newChild);
    void updateSize();

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { updateSize(); }
    void componentBeingDeleted (juce::Component& component) override;

    std::unique_ptr<juce::Component> child;
};

/** The scrolling frame around the song sheet: wheel and pinch zoom, smooth scrolling that keeps the
    playhead's bar in view, and a status text over the sheet while it cannot be shown.
*/
class SongSheetViewer : public juce::Component, private juce::Timer
{
public:
    /** What the viewer asks of the rest of the program; every part may be missing. */
    struct Services
    {
        TransportModel* transport = nullptr;
        std::function<double()> songLength;
        std::function<bool()> reverseMouseWheel;
        /** The timeline's marker lane of a kind (WorkAreaLayout::LaneKind), or null while it has none. */
        std::function<MarkerTrack* (int laneKind)> markerLane;
    };

    SongSheetViewer();
    ~SongSheetViewer() override;

    void setServices (Services newServices) { services = std::move (newServices); }
    void setDataModel (SongSheetDataModel* model);
    SongSheetDataModel* getDataModel() const noexcept { return dataModel; }
    SongSheetComponent& getSheet() noexcept { return *sheet; }
    SSViewport& getViewport() noexcept { return viewport; }

    void setStatusMessage (const juce::String& message);
    void clearStatusMessage();
    const juce::String& getStatusMessage() const noexcept { return statusMessage; }

    void followTime (double seconds, bool scroll, int margin);
    void scrollToTime (double seconds, int margin);
    void jumpToTime (double seconds);
    void scrollToShow (juce::Rectangle<int> area, int margin);
    bool zoomByWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);
    bool zoomByMagnify (float scaleFactor);

    /** The wheel zoom step of the zoom table from a zoom level: the new level, or the same one at an end. */
    static int wheelZoomStep (int zoomLevel, float direction);

    int getScrollTargetY() const noexcept { return scrollTargetY; }
    bool isScrollAnimating() const { return isTimerRunning(); }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;

protected:
    /** Stops a running scroll and forgets its target, so that the next request for the same
        place scrolls again (the view may have been moved meanwhile, as a new song does). */
    void stopScrollAnimation()
    {
        stopTimer();
        scrollTargetY = -1;
    }
    void stopFocusTimer() { focusTimer.stopTimer(); }

    Services services;

private:
    void timerCallback() override;
    bool handleKey (const juce::KeyPress& key);
    juce::Rectangle<int> sheetToContent (juce::Rectangle<int> area) const;
    void keepPlayMarkerInView();

    SSViewport viewport;
    SongSheetDataModel* dataModel = nullptr;
    SongSheetComponent* sheet = nullptr;
    bool suppressAutoScroll = false;
    float scrollDuration = 0.2f;
    int scrollFromY = 0;
    int scrollTargetY = 0;
    juce::Time scrollStartTime { juce::Time::getCurrentTime() };
    juce::String statusMessage;
    float magnifyBaseZoom = 100.0f;
    float magnifyScale = 1.0f;
    juce::uint32 lastMagnifyTime = 0;
    LambdaTimer focusTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongSheetViewer)
};

/** The song sheet the main window shows: follows the transport's playhead and loop, turns clicks
    into playhead moves, Alt + clicks into new markers, double clicks and the context menu into marker
    edits on the timeline's marker lanes and range drags into loops, and shows the gauges of the
    background jobs that change what the sheet shows.
*/
class SongSheetViewerLV : public SongSheetViewer,
                          private TransportModel::Listener,
                          private SongSheetDataModel::Listener,
                          private ViewAreaDataModel::Listener,
                          public ProgressMonitorSite
{
public:
    SongSheetViewerLV (TransportModel& transport, SongSheetDataModel& songSheet, ViewAreaDataModel& viewArea,
                       BeatsDataModel* beats, juce::ApplicationCommandManager* commandManager,
                       ProgressMonitoredThreadPool* pool = nullptr);
    ~SongSheetViewerLV() override;

    /** Context-menu item ids of the sheet's marker items. */
    enum MenuItem
    {
        editChord = 101,
        editSection = 102,
        editLyric = 103,
        editNote = 104,
        deleteChord = 111,
        deleteLyric = 113,
        deleteNote = 114,
        addChord = 121,
        addLyric = 123,
        addNote = 124,
        firstSectionLabel = 1000,
        lastSectionLabel = 1099
    };

    /** Text, abort button and busy display of the gauge of a job, by the first watched name that
        its task name contains; `shown` is false for a job the viewer does not watch.
    */
    struct GaugeStyle
    {
        bool shown = false;
        juce::String text;
        bool abortButton = false;
        bool indeterminate = false;
    };
    static GaugeStyle gaugeStyleFor (const std::string& taskName);

    /** A click on a bar: moves the playhead, or with Alt adds a marker on the lane of the clicked line. */
    void sheetClicked (juce::ModifierKeys mods, SongSheetComponent::HitTestResult hit);
    void onDoubleClick (SongSheetComponent::HitTestResult hit);

    /** Remembers the hit for the menu's result and builds the menu: the marker items of the clicked
        line, then the "Song Sheet" menu.
    */
    juce::PopupMenu createContextMenu (SongSheetComponent::HitTestResult hit);
    void showContextMenu (SongSheetComponent::HitTestResult hit);
    static void HandleMenuItemSelected (int result, SongSheetViewerLV* viewer);

    /** Marks the marker under a hit on the sheet (chord, lyric or note line). */
    void highlightHit (SongSheetComponent::HitTestResult hit);

    const SongSheetComponent::HitTestResult& getLastHit() const noexcept { return lastHit; }
    const std::map<std::string, std::shared_ptr<ProgressGaugeGuiAttachment>>& getGauges() const noexcept
    {
        return gauges;
    }

    // ProgressMonitorSite
    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override;
    void taskRemoved (std::shared_ptr<ProgressMonitorTask> task) override;
    void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;
    void detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;

private:
    // TransportModel::Listener
    void playheadTimeChanged (double time) override;
    void playStateChanged (int newState) override;
    void loopInnerRegionChanged (const juce::Range<float>& region) override;
    void loopingChanged (bool isLooping) override;
    // SongSheetDataModel::Listener
    void songDataReset (SongSheetDataModel*) override;
    void songSheetRebuilt (SongSheetDataModel*) override;

    void visibilityChanged() override;
    bool isPlaying() const;

    /** The marker lane of a line of the sheet (area 0, 1, 3 or 4), or null. */
    MarkerTrack* laneForArea (int area) const;
    MarkerTrack* lane (int laneKind) const;

    /** Opens a lane's edit popup at a time; the popup, when there is one, ends with followEdit. */
    void editMarkerAt (MarkerTrack* markerLane, double seconds, int area);
    void followEdit (const std::vector<GenericMarker*>& edited, int area);

    /** The section lane's marker at the middle of the sheet's section s, or null. */
    GenericMarker* sectionMarkerOf (int sectionIndex) const;
    double sectionMiddle (int sectionIndex) const;

    TransportModel& transport;
    SongSheetDataModel& songSheet;
    ViewAreaDataModel& viewArea;
    BeatsDataModel* beats;
    juce::ApplicationCommandManager* commandManager;
    SongSheetComponent::HitTestResult lastHit;
    /** Counts the songs the sheet was given, so that a menu opened on one song acts on no other. */
    int songsShown = 0;
    std::map<std::string, std::shared_ptr<ProgressGaugeGuiAttachment>> gauges;
    /** Jobs of a name whose gauge shows an earlier job of that name, in the order they came. */
    std::map<std::string, std::vector<std::shared_ptr<ProgressMonitorTask>>> waitingTasks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongSheetViewerLV)
};
