#pragma once

#include "TimelineRig.h"
#include "audio/MultiMixer.h"
#include "document/WaveformDisplay.h"
#include "ui/workspace/AudioTrackHeader.h"
#include "ui/workspace/WaveformView.h"

#include <memory>

namespace lyrevale::test
{
/** Audio in which every channel sounds (noise at 0.8) only in its own equal part of the song:
    channel c from c x L / N to (c + 1) x L / N seconds, silence elsewhere.
*/
juce::AudioBuffer<float> makeChannelPerPartAudio (int numChannels, double seconds);

/** A song's audio or stems over the timeline rig's models, the waveform view over them and the
    audio lane's header beside it, both in one parent: header 120 px wide, view 800 px, 400 px high.
*/
struct WaveformViewRig : TimelineRig
{
    static constexpr double rate = 44100.0;
    static constexpr int headerWidth = 120;
    static constexpr int viewWidth = 800;
    static constexpr int height = 400;

    WaveformViewRig();
    ~WaveformViewRig();

    /** The song's own audio: `numChannels` channels of makeChannelPerPartAudio, the whole song shown. */
    void loadSong (int numChannels, double seconds);

    /** Stems of two channels each, stem k sounding only in the k-th part of the song, as the stem
        mixer plays them (the song has no audio of its own).
    */
    void loadStems (const juce::StringArray& names, double seconds);

    /** Builds the view and the header (after the audio is loaded, as the work area is built after a song). */
    void build();

    /** Tells the view and the header that the player switched to the song's audio or to the stems. */
    void switchPlayer (bool toStems);

    /** The view as it paints now. */
    juce::Image paintView();

    /** The parent with the header and the view, as it paints now. */
    juce::Image paintAll();

    /** The time at the middle of channel or stem k's part. */
    double middleOfPart (int k, int numParts) const { return (k + 0.5) * songLength / numParts; }

    double songLength = 0.0;
    std::shared_ptr<WaveformDisplay> display;
    std::shared_ptr<WaveformDisplay> stemDisplay;
    std::shared_ptr<MultiMixer> mixer;
    juce::Component parent;
    std::unique_ptr<WaveformView> view;
    std::unique_ptr<AudioTrackHeader> header;
};
} // namespace lyrevale::test
