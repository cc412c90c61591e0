#include "ui/workspace/AudioTrackHeader.h"

#include "ui/workspace/WaveformView.h"

AudioTrackHeader::AudioTrackHeader (WaveformView& view, StemsDataModel& stems, const juce::String& name,
                                    bool withMenuButton, bool withSendingButton)
    : TrackHeader (name, nullptr, withMenuButton, withSendingButton, juce::String()),
      waveformView (view),
      stemsModel (stems)
{
    stemsModel.addListener (this);
}

AudioTrackHeader::~AudioTrackHeader() { stemsModel.removeListener (this); }

void AudioTrackHeader::relayoutStemRows (bool) { resized(); }

void AudioTrackHeader::refreshColors() { waveformView.rebuildLaneColours(); }

void AudioTrackHeader::editLabelSet() { TrackHeader::editLabelSet(); }
