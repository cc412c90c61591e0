#pragma once

#include "audio/DspDataModel.h"
#include "audio/MixPanelInterface.h"
#include "audio/MixerStripsInterface.h"
#include "audio/SongAudioPlayer.h"
#include "models/MetronomeDataModel.h"
#include "models/PianoBarDataModel.h"
#include "stems/StemsDataModel.h"

#include <memory>

class MultiMixer;

/** Connects the mixer panel's strips to the models and to the stem mixer.

    Strip gestures become model changes: the song's volume, balance and mute in the DSP model, the
    metronome's volume, balance and playing with the transport, the on-screen keyboard's volume,
    balance and mute, and each stem's volume, balance, mute and solo in the stems model. Model changes
    come back as strip positions and, for the stems, as the gain, balance and mute values that the
    stem mixer applies.

    The controller follows the stems model's mixer for the whole run, so stem changes reach the audio
    whether or not a panel is open; the panel attaches itself when it is built and detaches when it
    goes. One controller exists for the whole run; message thread only.
*/
class AudioStemController : public MixerStripsInterface::Listener,
                            public SongAudioPlayer::Listener,
                            public StemsDataModel::Listener,
                            public MetronomeDataModel::Listener,
                            public PianoBarDataModel::Listener,
                            public DspDataModel::Listener
{
public:
    using StemsStatus = MixPanelInterface::StemsStatus;

    AudioStemController (StemsDataModel& stemsModel, DspDataModel& dspModel, MetronomeDataModel& metronomeModel,
                         PianoBarDataModel& pianoBarModel);
    ~AudioStemController() override;

    /** Attaches a panel, or detaches the current one with nullptr. */
    void setMixPanel (MixPanelInterface* panel);

    /** The stem mixer whose tracks the controller drives; empty when the song has none. */
    std::shared_ptr<MultiMixer> getMixer() const { return mixer; }

    /** What the panel's status line shows now: external stems when the song's audio is a set of
        stem files, playing while the stem mixer is on, loaded while there is one, otherwise none.
    */
    StemsStatus getStemsStatus() const;

    //==============================================================================
    // Strip gestures
    void trackVolumeChanged (int strip, float volume) override;
    void trackBalanceChanged (int strip, double balance) override;
    void trackMuteChanged (int strip, bool muted) override;
    void trackSoloChanged (int strip, bool soloed) override;

    //==============================================================================
    // The song player's source: a new source arrived (the stem mix when `isStemMix`), or the player
    // switched between the song's own audio and its stems.
    void audioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, bool isStemMix) override;
    void playerSourceSwitched (std::shared_ptr<juce::PositionableAudioSource> source, bool usingStems) override;

    //==============================================================================
    // The stems model
    void stemMixerChanged (std::shared_ptr<MultiMixer> newMixer, bool ownAudio) override;
    void stemGenerationChanged (bool generating) override;
    void stemsSavedChanged (bool saved) override;
    void stemTrackNameChanged (int track, juce::String stemName, juce::String displayName) override;
    void stemTrackVolumeChanged (int track, float volume) override;
    void stemTrackPanChanged (int track, float pan) override;
    void stemTrackMuteChanged (int track, bool mute) override;
    void stemTrackSoloChanged (int track, bool solo) override;
    void stemTrackOrderChanged() override;
    void stemTrackIgnoredChanged (int track, bool ignored) override;

    // The metronome and the on-screen keyboard
    void metronomeVolumeChanged (float volume) override;
    void metronomePanChanged (double pan) override;
    void metronomeEnabledChanged (bool enabled) override;
    void metronomeAutoOnPlayChanged (bool autoOnPlay) override;
    void pianoBarVolumeChanged (float volume) override;
    void pianoBarPanChanged (float pan) override;
    void pianoBarMuteChanged (bool muted) override;

    // The DSP model
    void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    bool isStemTrack (int strip, bool alsoInModel) const;
    void setMixerTrackValue (int track, void (MultiMixer::*setter) (int, float), float value);
    void rebuildStrips();
    void showSongStripOnly();
    void updatePanelStatus (StemsStatus status, bool generationRunning);

    MetronomeDataModel& metronome;
    PianoBarDataModel& pianoBar;
    DspDataModel& dsp;
    StemsDataModel& stems;
    MixPanelInterface* mixPanel = nullptr;
    MixerStripsInterface* mixerStrips = nullptr;
    std::shared_ptr<MultiMixer> mixer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioStemController)
};
