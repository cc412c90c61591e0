#pragma once

#include "library/LyricDataModel.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/MarkerTrack.h"

#include <vector>

class TransportModel;

/** The lyric lane: one marker per lyric line of the song's "Lyric" tree, tiling the time line
    (each line ends where the next starts). New lines are "text" ("..." when the lane was empty),
    labels of the lyric scheme only colour a line (except the gap label "..."), and clicking a line
    while playback is stopped makes it the current lyric. It binds itself to each song's lyrics as
    the lyric model hands them over, and shows "Searching..." while lyrics are downloaded.
    Message thread only.
*/
class LyricMarkerTrack : public MarkerTrack,
                         private LyricDataModel::Listener
{
public:
    LyricMarkerTrack (LyricDataModel& lyrics, ViewAreaDataModel* viewArea, BeatsDataModel* beats,
                      TransportModel* transport, int colourId);
    ~LyricMarkerTrack() override;

    static constexpr int getDefaultHeight() { return 40; }

    /** A factory of LyricMarkers writing through the lane's undo manager. */
    static MarkerFactory makeLyricMarkerFactory();

    void paint (juce::Graphics& g) override;
    MarkerEditControl* CreateMarkerEditor (MarkerTrack* track) override;
    void setCurrentMarker (GenericMarker* marker) override;
    void markerAdded (GenericMarker* marker, bool fresh) override;
    void applyLabelToMarker (const juce::String& text, const juce::String& colourText, GenericMarker* marker) override;
    void handleMenuResult (int itemId) override;
    void initNewMarkerTree (juce::ValueTree& tree, float seconds) override;

    void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;

private:
    // LyricDataModel::Listener
    void lyricsReplaced (LyricDataModel& model, juce::ValueTree& lyric, juce::UndoManager* undo) override;

    LyricDataModel& lyrics;
    TransportModel* transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricMarkerTrack)
};

/** The text editor of the lyric lane's edit popup: wide (500 pixels), and a line whose text was
    cleared becomes a gap line ("...").
*/
class LyricMarkerEditor : public LabelTextEditor
{
public:
    explicit LyricMarkerEditor (std::shared_ptr<MarkerLabelSet> labelSet);

    juce::Point<int> getPreferredSize() override;
    void setEditedMarkers (MarkerEditControl* popup, std::vector<GenericMarker*>& markers, int editFlags) override;
    void finishMarkerEdit (int markerIndex) override;

private:
    juce::ValueTree editedLine;
    std::vector<juce::ValueTree> sameTextLines; ///< the lines that had the edited line's words (all may be retyped)
    juce::UndoManager* editedLineUndo = nullptr;
};
