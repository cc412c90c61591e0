#pragma once

#include "audio/SongAudioPlayer.h"
#include "document/MarkerLabelSet.h"
#include "stems/StemsDataModel.h"
#include "ui/workspace/TrackHeader.h"
#include "ui/workspace/stemTrackHeader.h"

#include <memory>
#include <vector>

class MultiMixer;
class WaveformView;

/** The header of the timeline's audio lane ("Audio"). While the player plays the stem mixer it lists
    the visible stems, one row each in their lane order, with solo, mute, rename, hide, resize and
    reorder; the waveform view draws a lane beside every row, as high as the row. Names, order,
    heights, mutes, solo and visibility live in the stems model. Message thread only.
*/
class AudioTrackHeader : public TrackHeader, public StemsDataModel::Listener, public SongAudioPlayer::Listener
{
public:
    /** Rows get at least this many pixels through a resize drag. */
    static constexpr int minRowHeight = 15;

    /** Registers with the stems model and the application's song player (when there is one). */
    AudioTrackHeader (WaveformView& view, StemsDataModel& stems, const juce::String& name = "Audio",
                      bool withMenuButton = true, bool withSendingButton = false);
    ~AudioTrackHeader() override;

    /** The stem rows in display order. */
    const std::vector<std::unique_ptr<stemTrackHeader>>& getStemTrackHeaders() const noexcept { return stemRows; }

    /** True while the player plays the stem mixer. */
    bool areStemsShown() const noexcept { return stemsShown; }
    bool hasStemsToShow() const override { return stemsShown; }
    int getTotalChannels() const noexcept { return totalChannels; }
    int getDropIndex() const noexcept { return dropIndex; }

    /** Sets every shown stem's height scale back to 1 and lays the rows out again (only while stems are shown). */
    void resetStemTrackHeights();

    /** Orders the stems by the stems' label-colour scheme (only while stems are shown). */
    void refreshStemOrder();

    /** Lays every stem row out again; `colourStrip` gives each row a strip of its stem colour. */
    void relayoutStemRows (bool colourStrip = false);

    /** Recolours the rows from the stems' label-colour scheme and tells the waveform view. */
    void refreshColors() override;

    /** Opens the editor of the stems' label-colour scheme; on Ok it calls labelSetEditorClosed. */
    void editLabelSet() override;

    /** Texts of the label-colour scheme editor for this header. */
    static constexpr const char* editorTitle = "Audio Label-Color Scheme Editor";
    static constexpr const char* refreshOptionText = "Refresh track colors and re-order as above";
    static constexpr const char* stemsLabelSetName = "Stems";

    /** What the editor reports on closing: re-colours, and re-orders while stems are shown, when its
        refresh option was ticked.
    */
    void labelSetEditorClosed (bool refreshTicked);

    //==============================================================================
    // Used by the stem rows.
    StemsDataModel& getStemsModel() noexcept { return stemsModel; }
    void renameStem (int stemIndex, const juce::String& newName);
    void resizeRows (stemTrackHeader& row, int step, bool fromTop);
    void beginRowDrag (stemTrackHeader& row);
    void updateDropIndex (juce::Point<int> positionInHeader);
    void dropDraggedRow();

    /** The rows' area inside the label (top and available height), or an empty range when the rows
        cannot be laid out.
    */
    juce::Range<int> getRowsArea() const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // SongAudioPlayer::Listener
    void audioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, bool isStemMix) override;
    void playerSourceSwitched (std::shared_ptr<juce::PositionableAudioSource> source, bool usingStems) override;

    // StemsDataModel::Listener
    void stemTrackMuteChanged (int track, bool mute) override;
    void stemTrackSoloChanged (int track, bool solo) override;
    void stemTrackOrderChanged() override;
    void stemTrackIgnoredChanged (int track, bool ignored) override;

private:
    void rebuildStemRows (const MultiMixer& mixer);
    void rebuildFromAudioModel();
    void layoutStemRows();
    std::shared_ptr<MultiMixer> findStemMixer() const;
    stemTrackHeader* findRow (int stemIndex) const;
    void writeRowOrder();

    WaveformView& waveformView;
    StemsDataModel& stemsModel;
    std::vector<std::unique_ptr<stemTrackHeader>> stemRows;
    MarkerLabelSet::Ptr stemsLabelSet;
    SongAudioPlayer* player = nullptr;
    bool stemsShown = false;
    int totalChannels = 0;
    int dropIndex = -1;
    stemTrackHeader* draggedRow = nullptr;
    bool colourStrips = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioTrackHeader)
};
