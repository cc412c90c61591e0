#pragma once

#include "audio/SongAudioPlayer.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "stems/StemsDataModel.h"
#include "ui/workspace/WaveformTileCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class AudioTrackHeader;
class BarLineDrawer;
class BarTrack;

/** The waveform panel of the timeline work area. It shows the song's audio for the visible range of
    the shared view area: one lane per channel while the primary audio plays, one lane per stem (in
    the order and with the heights of the stem headers) while the stem mixer plays. The waveform is
    drawn from tiles rendered once each through the tile cache; the bar lines are drawn over them.

    Dragging in the bottom quarter (snapped to the grid unless shift is held), or anywhere with shift,
    selects a range that becomes the loop when it is at least 30 px and 0.01 s long; Escape cancels.
    The wheel zooms or scrolls as the view area's wheel action says. Message thread only.
*/
class WaveformView : public juce::Component,
                     public juce::ChangeListener,
                     public ViewAreaDataModel::Listener,
                     public TransportModel::Listener,
                     public AudioThumbnailDataModel::Listener,
                     public BeatsDataModel::Listener,
                     public AudioDataModel::Listener,
                     public SongAudioPlayer::Listener,
                     public StemsDataModel::Listener
{
public:
    /** Upper and lower colour of a lane's vertical gradient. */
    using ColourPair = std::pair<juce::Colour, juce::Colour>;

    static constexpr int tileCacheCapacity = 8;
    static constexpr int minLoopPixels = 30;
    static constexpr double minLoopSeconds = 0.01;
    static constexpr double minZoom = 0.001;
    static constexpr double minVisibleDuration = 0.01;

    /** The work area's view modes that the view looks at. */
    enum ViewMode
    {
        waveformMode = 0,
        stemsMode = 1,
        pitchViewerMode = 2,
        songSheetMode = 3
    };

    /** Registers with every model given and with the application's song player (when there is one).
        The models must outlive the view.
    */
    WaveformView (ViewAreaDataModel& viewArea, TransportModel& transport, AudioThumbnailDataModel& thumbnails,
                  BeatsDataModel& beats, AudioDataModel& audio, StemsDataModel& stems);
    ~WaveformView() override;

    //==============================================================================
    /** Makes the drawer of the bar and beat lines (replacing the previous one); the ruler, when
        given, lends it its labels and edit colour.
    */
    void attachBarLineDrawer (juce::Component& owner, BarTrack* barRuler = nullptr);
    BarLineDrawer* getBarLineDrawer() const noexcept { return barLineDrawer.get(); }

    /** The audio lane's header, whose stem headers give the stem lanes; nullptr detaches it. */
    void setStemHeaders (AudioTrackHeader* header);
    AudioTrackHeader* getStemHeaders() const noexcept { return stemHeaders; }

    /** Kept for the work area; the view makes no use of it. */
    void setScrollbar (juce::ScrollBar* bar) noexcept { scrollbar = bar; }

    /** Each stores a changed value in the application settings, re-renders the tiles and repaints. */
    void setStemsAsMono (bool asMono);
    void setStemsColorBg (bool colouredBackground);
    bool getStemsAsMono() const noexcept { return stemsAsMono; }
    bool getStemsColorBg() const noexcept { return stemsColorBg; }

    /** Marks every tile for re-rendering and repaints (the stem headers call it when lane heights change). */
    void invalidateTiles();

    /** One colour pair per stem header while the stems play, else the primary pair; then invalidates. */
    void rebuildLaneColours();
    const std::vector<ColourPair>& getLaneColours() const noexcept { return laneColours; }

    /** Zooms to a factor (visible / total duration, clamped to 0.001..1) around the view area's
        zoom reference point. Does nothing without audio.
    */
    void zoomTo (double factor);
    double getZoomFactor() const noexcept { return zoomFactor; }

    /** Wheel events of the ruler, the marker lanes and the overview strip; ignored while disabled. */
    void forwardMouseWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);

    /** True in the bottom quarter, unless the pan chord or the middle button is held. */
    bool isInScrubZone (const juce::MouseEvent& event) const;
    bool isInScrubZone (juce::Point<int> position, const juce::ModifierKeys& mods) const;

    /** x of a time (seconds) in this view, rounded; 0 while the visible duration is not positive. */
    int timeToX (double time) const;

    /** Time (seconds) of an x in this view; 0 while the width is not positive. */
    double xToTime (int x) const;

    /** The work area tells which viewer it shows (a ViewMode); lanes are backed in the stems view. */
    void setViewMode (int mode);
    int getViewMode() const noexcept { return viewMode; }

    /** Called when the player switches its source while the work area shows the waveform or the
        stems view, with 0 for the primary audio and 1 for the stems (the workspace shows the
        matching viewer).
    */
    std::function<void (int)> onMainViewerRequested;

    /** Whether the lanes follow the stems (the player plays the stem mixer). */
    bool isShowingStems() const noexcept { return showingStems; }

    /** The display drawn now (none while nothing was chosen). */
    std::shared_ptr<WaveformDisplay> getCurrentDisplay() const { return currentDisplay; }

    const WaveformTileCache& getTileCache() const noexcept { return tileCache; }
    bool isDragging() const noexcept { return dragging; }
    juce::Range<float> getDraggedSelection() const noexcept { return selection; }
    const juce::MouseCursor& getScrubCursor() const noexcept { return scrubCursor; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void paintOverChildren (juce::Graphics&) override {}
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& event, float scaleFactor) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // ViewAreaDataModel::Listener
    void visibleRangeChanged (juce::Range<double> newRange) override;
    void zoomRefPointChanged (ZoomRefPoint newPoint) override;

    // TransportModel::Listener
    void transportRestored (juce::ValueTree songTransport) override;
    void playheadTimeChanged (double time) override;
    void playStateChanged (int newState) override;
    void selectedRangeChanged (const juce::Range<float>& range) override;

    // AudioThumbnailDataModel::Listener
    void largeThumbnailChanged (AudioThumbnailDataModel::DisplayPtr display) override;
    void stemsThumbnailChanged (AudioThumbnailDataModel::DisplayPtr display) override;

    // BeatsDataModel::Listener
    void beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly) override;

    // AudioDataModel::Listener
    void onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double lengthSeconds,
                                      bool isStemMixer, AudioLoadStatus status) override;
    void onAudioSamplesAdded (std::shared_ptr<juce::PositionableAudioSource> source, int firstSample,
                              int endSample) override;

    // SongAudioPlayer::Listener
    void playerSourceSwitched (std::shared_ptr<juce::PositionableAudioSource> source, bool usingStems) override;

    // StemsDataModel::Listener
    void stemTrackMuteChanged (int track, bool mute) override;
    void stemTrackIgnoredChanged (int track, bool ignored) override;

private:
    void drawTiles (juce::Graphics& g, juce::Rectangle<int> area);
    void renderTile (juce::Graphics& g, double t0, double t1, juce::Rectangle<int> bounds);
    void renderStemLanes (juce::Graphics& g, double t0, double t1, juce::Rectangle<int> bounds,
                          juce::Colour background);
    void drawLane (juce::Graphics& g, double t0, double t1, int channel, juce::Rectangle<int> rect,
                   juce::Colour background, juce::Colour upper, juce::Colour lower);
    void takeAudioLength (double length);
    void dragTo (const juce::MouseEvent& event);
    double snapUnlessShift (double time, const juce::ModifierKeys& mods) const;
    void applyWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);
    void setCurrentDisplay (std::shared_ptr<WaveformDisplay> display);
    void replaceSlot (int slot, std::shared_ptr<WaveformDisplay> display);
    bool hasAnyAudio() const;
    ColourPair getPrimaryPair() const;
    ColourPair getFallbackPair() const;

    ViewAreaDataModel& viewArea;
    TransportModel& transport;
    AudioThumbnailDataModel& thumbnails;
    BeatsDataModel& beats;
    AudioDataModel& audio;
    StemsDataModel& stems;
    SongAudioPlayer* player = nullptr;

    AudioTrackHeader* stemHeaders = nullptr;
    std::unique_ptr<BarLineDrawer> barLineDrawer;
    std::shared_ptr<WaveformDisplay> currentDisplay;
    std::shared_ptr<WaveformDisplay> slots[2];
    WaveformTileCache tileCache { tileCacheCapacity };
    std::vector<ColourPair> laneColours;
    bool stemsAsMono = true;
    bool stemsColorBg = false;
    double zoomFactor = 1.0;
    bool dragging = false;
    juce::Range<float> selection;
    juce::Point<int> mouseDownPosition;
    juce::Point<int> lastMousePosition;
    juce::MouseCursor scrubCursor;
    juce::ScrollBar* scrollbar = nullptr;
    int viewMode = waveformMode;
    bool showingStems = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveformView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};
