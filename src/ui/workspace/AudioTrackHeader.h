#pragma once

#include "audio/SongAudioPlayer.h"
#include "stems/StemsDataModel.h"
#include "ui/workspace/TrackHeader.h"
#include "ui/workspace/stemTrackHeader.h"

#include <memory>
#include <vector>

class WaveformView;

/** The header of the timeline's audio lane ("Audio"). While the player plays the stem mixer it lists
    the stems, one row each in display order, with solo, mute, rename, hide, resize and reorder; the
    waveform view draws a lane beside every row. Message thread only.
*/
class AudioTrackHeader : public TrackHeader, public StemsDataModel::Listener, public SongAudioPlayer::Listener
{
public:
    AudioTrackHeader (WaveformView& view, StemsDataModel& stems, const juce::String& name = "Audio",
                      bool withMenuButton = true, bool withSendingButton = false);
    ~AudioTrackHeader() override;

    /** The stem rows in display order. */
    const std::vector<std::unique_ptr<stemTrackHeader>>& getStemTrackHeaders() const noexcept { return stemRows; }

    /** True while the player plays the stem mixer. */
    bool areStemsShown() const noexcept { return stemsShown; }
    bool hasStemsToShow() const override { return stemsShown; }

    /** Lays every stem row out again; `colourStrip` gives each row a strip of its stem colour. */
    void relayoutStemRows (bool colourStrip = false);

    void refreshColors() override;
    void editLabelSet() override;

protected:
    WaveformView& waveformView;
    StemsDataModel& stemsModel;
    std::vector<std::unique_ptr<stemTrackHeader>> stemRows;
    bool stemsShown = false;
    int totalChannels = 0;
    int dropIndex = -1;
    stemTrackHeader* draggedRow = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioTrackHeader)
};
