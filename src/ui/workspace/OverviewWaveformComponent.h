#pragma once

#include "document/AudioThumbnailDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "ui/workspace/RegionMarker.h"
#include "ui/workspace/TrackBaseComponent.h"

#include <memory>
#include <vector>

class BeatsDataModel;
class WaveformView;

/** The overview strip above the timeline: the whole song at once, as its small waveform, its main
    sections as coloured boxes with their names, the loop while looping, and the playhead. Its lens
    frames the range the timeline shows: dragging the lens scrolls the timeline, dragging a lens
    end zooms it. A click or drag elsewhere moves the playhead; the wheel goes to the waveform view;
    a right click offers "Show Waveform", "Show Sections" and "Large Section Text", kept in the
    settings.

    The waveform, the section boxes and the loop box are drawn into a cached image only when one of
    them changed; other paints copy the image and draw the 2-pixel playhead over it, and a moving
    playhead repaints only its old and new column. Message thread only.
*/
class OverviewWaveformComponent : public TrackBaseComponent,
                                  public juce::ChangeListener,
                                  public SectionsDataModel::Listener,
                                  public ViewAreaDataModel::Listener,
                                  public TransportModel::Listener,
                                  public AudioThumbnailDataModel::Listener,
                                  private juce::ValueTree::Listener
{
public:
    /** Menu item ids of the right-click menu. */
    enum MenuItem
    {
        showWaveformItem = 1,
        showSectionsItem = 2,
        largeTextItem = 3
    };

    /** A section box as laid out: its extent, name and colour. */
    struct SectionBox
    {
        juce::Rectangle<int> bounds;
        juce::String text;
        juce::Colour colour;
    };

    /** The waveform view (may be null) receives the strip's wheel events. The models must outlive the strip. */
    OverviewWaveformComponent (TransportModel& transport, SectionsDataModel& sections, ViewAreaDataModel& viewArea,
                               BeatsDataModel& beats, AudioThumbnailDataModel& thumbnails, WaveformView* waveformView);
    ~OverviewWaveformComponent() override;

    void setRegionMarkerVisible (bool visible);

    void setShowWaveform (bool show);
    void setShowSections (bool show);
    void setLargeSectionText (bool large);
    bool getShowWaveform() const noexcept { return showWaveform; }
    bool getShowSections() const noexcept { return showSections; }
    bool getLargeSectionText() const noexcept { return largeText; }

    /** Strip x of a time (seconds from 0, not from the total start), in float precision. */
    double timeToX (double time) const;

    /** Time of a strip x; 0 while the strip has no content width. */
    double xToTime (double x) const;

    double durationToWidth (double time) const { return timeToX (time); }
    double widthToDuration (double x) const { return xToTime (x); }

    juce::Font getMarkerFont (int height);
    juce::Font getTrackFont() const { return markerFont; }

    RegionMarker& getRegionMarker() noexcept { return lens; }
    const std::vector<SectionBox>& getSectionBoxes() const noexcept { return sectionBoxes; }

    /** The playhead mark: its rectangle and the x it was last placed at. */
    juce::Rectangle<float> getPlayheadRect() const noexcept { return playheadRect; }

    /** The area a playhead mark at x repaints. */
    juce::Rectangle<int> getPlayheadRepaintArea (double x) const;

    /** True while the cached background waits to be drawn again. */
    bool isImageDirty() const noexcept { return imageDirty; }

    /** Fills the right-click menu and applies a chosen item (0: dismissed). */
    void fillMenu (juce::PopupMenu& menu) const;
    void handleMenuResult (int itemId);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    // juce::ApplicationCommandTarget: no commands of its own
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // SectionsDataModel::Listener
    void sectionsChanged (juce::ValueTree& sectionTimings, juce::UndoManager* undoManager) override;

    // ViewAreaDataModel::Listener
    void totalRangeChanged (juce::Range<double> newRange) override;

    // TransportModel::Listener
    void transportRestored (juce::ValueTree songTransport) override;
    void playheadTimeChanged (double time) override;
    void loopInnerRegionChanged (const juce::Range<float>& region) override;
    void loopRegionChanged (const juce::Range<float>& region) override;
    void loopingChanged (bool isLooping) override;

    // AudioThumbnailDataModel::Listener
    void smallThumbnailChanged (AudioThumbnailDataModel::DisplayPtr display) override;

private:
    juce::Rectangle<int> getContentArea() const;
    void bindSectionTree (const juce::ValueTree& tree);
    void layOutSections();
    void drawBackground (juce::Graphics& g);
    void drawSection (juce::Graphics& g, const SectionBox& box);
    void updatePlayheadPosition (double time);
    void movePlayheadTo (double x);
    void markImageDirty();
    void writeOption (const juce::Identifier& key, bool value);
    void applyOption (int itemId, bool value);
    double snapped (double time) const;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    TransportModel& transport;
    SectionsDataModel& sections;
    ViewAreaDataModel& viewArea;
    BeatsDataModel& beats;
    AudioThumbnailDataModel thumbnailModel;
    WaveformView* waveformView = nullptr;

    juce::Rectangle<float> playheadRect { 0.0f, 0.0f, 2.0f, 0.0f };
    double playheadLastX = 0.0;
    RegionMarker lens;
    juce::Range<double> totalRange;
    std::shared_ptr<WaveformDisplay> thumbnail;
    juce::Font markerFont;
    juce::Image image;
    bool imageDirty = true;
    bool sectionsDirty = false;
    bool showWaveform = true;
    bool showSections = true;
    bool largeText = true;
    bool listeningToTransport = false;

    juce::ValueTree sectionTree;
    std::vector<SectionBox> sectionBoxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverviewWaveformComponent)
};
