/*
 * Routes mixer strip gestures into the song, metronome, keyboard and stems models, and carries the
 * models' change reports back to the strips and to the stem mixer. A gesture handler writes a
 * model and touches neither strip nor mixer itself; a stem's gain, pan and mute reach the mixer
 * from the model's callbacks, which is why they work with no panel open. The panel and strip
 * pointers are borrowed and may be null, while the mixer is shared and is replaced when the stems
 * model or the player announces a new one. When tracks are reordered or ignored, the strips are
 * rebuilt from the model as a whole.
 */
#include "audio/AudioStemController.h"

#include "audio/MultiMixer.h"

AudioStemController::AudioStemController (StemsDataModel& stemsModel, DspDataModel& dspModel,
                                          MetronomeDataModel& metronomeModel, PianoBarDataModel& pianoBarModel)
    : metronome (metronomeModel)
    , pianoBar (pianoBarModel)
    , dsp (dspModel)
    , stems (stemsModel)
    , mixer (stemsModel.getStemMixer())
{
    // The mixer was already fetched in the initialiser list, so stems that exist before this
    // registration are driven too; later ones arrive through stemMixerChanged.
    stems.addListener (this);
    dsp.addListener (this);
    metronome.addListener (this);
    pianoBar.addListener (this);
}

AudioStemController::~AudioStemController()
{
    // Detaching first makes the strips drop their listener pointer to this object before it goes.
    setMixPanel (nullptr);
    pianoBar.removeListener (this);
    metronome.removeListener (this);
    dsp.removeListener (this);
    stems.removeListener (this);
}

//==============================================================================
void AudioStemController::setMixPanel (MixPanelInterface* panel)
{
    // The old strips lose their listener before the pointers change, so a replaced panel can no
    // longer send gestures here. The panel is not owned: whoever destroys it has to call this with
    // nullptr first.
    JUCE_ASSERT_MESSAGE_THREAD

    if (mixerStrips != nullptr)
        mixerStrips->setStripListener (nullptr);

    mixPanel = panel;
    mixerStrips = nullptr;

    if (mixPanel == nullptr)
        return;

    // At this point only the status can be shown, as the strips are fetched just below. A panel
    // may return no strips; it then still gets status updates, and rebuildStrips returns early.
    updatePanelStatus (getStemsStatus(), stems.isGeneratingStems());

    mixerStrips = mixPanel->getMixerStrips();
    if (mixerStrips != nullptr)
    {
        mixerStrips->setStripsEnabled (true);
        mixerStrips->setStripListener (this);
    }

    // The stems may have arrived while no panel was open.
    if (mixer != nullptr)
        rebuildStrips();
}

AudioStemController::StemsStatus AudioStemController::getStemsStatus() const
{
    // The order of the tests matters: stems that are the song's only audio count as external even
    // while they are enabled, so playing and loaded are reached only for a song with its own audio
    // beside the stems.
    if (!stems.hasStemMixer())
        return StemsStatus::none;
    if (!stems.hasOwnAudio())
        return StemsStatus::externalStems;
    return stems.areStemsEnabled() ? StemsStatus::playing : StemsStatus::loaded;
}

// The running state is a parameter because stemGenerationChanged passes on the value it was just
// told, while the other callers ask the model. The first flag is true only when no generation runs
// and the stems are unsaved; the second tells whether stem files exist.
void AudioStemController::updatePanelStatus (StemsStatus status, bool generationRunning)
{
    if (mixPanel != nullptr)
        mixPanel->updateStemsStatus (status, !generationRunning && !stems.areStemsSaved(), stems.countStemFiles() > 0);
}

// The mixer and the model may differ in track count. With 4 mixer tracks and 3 model tracks, strip
// 3 passes when alsoInModel is false and fails when it is true. Without a mixer no strip is a
// stem.
bool AudioStemController::isStemTrack (int strip, bool alsoInModel) const
{
    return mixer != nullptr && strip >= 0 && strip < mixer->getNumTracks() &&
           (!alsoInModel || strip < stems.getNumTracks());
}

//==============================================================================
void AudioStemController::trackVolumeChanged (int strip, float volume)
{
    // Strip 0 has two meanings: the song when there is no mixer, the first stem when there is one.
    // The named strips are tested before the stem range for the same reason, so isStemTrack sees
    // only what is left.
    if (strip == MixerStripsInterface::songStrip || (strip == 0 && mixer == nullptr))
        dsp.setSongVolume (volume, nullptr);
    else if (strip == MixerStripsInterface::metronomeStrip)
        metronome.setVolume (volume);
    else if (strip == MixerStripsInterface::keyboardStrip)
        pianoBar.setVolume (volume);
    else if (isStemTrack (strip, true))
        stems.setTrackVolume (strip, volume);
}

void AudioStemController::trackBalanceChanged (int strip, double balance)
{
    if (strip == MixerStripsInterface::songStrip || (strip == 0 && mixer == nullptr))
        dsp.setIsoPan ((float) balance, nullptr);
    else if (strip == MixerStripsInterface::metronomeStrip)
        metronome.setPan (balance);
    else if (strip == MixerStripsInterface::keyboardStrip)
        pianoBar.setPan ((float) balance);
    else if (isStemTrack (strip, true))
        stems.setTrackPan (strip, (float) balance);
}

void AudioStemController::trackMuteChanged (int strip, bool muted)
{
    // A muted metronome strip keeps the clicks from starting with playback.
    if (strip == MixerStripsInterface::songStrip)
        dsp.songMuted = muted;
    else if (strip == MixerStripsInterface::metronomeStrip)
        metronome.setAutoOnPlay (!muted);
    else if (strip == MixerStripsInterface::keyboardStrip)
        pianoBar.setMuted (muted);
    else if (isStemTrack (strip, false))
        stems.setTrackMute (strip, muted, nullptr, true);
}

// The model takes one solo index, not a flag per track: soloing strip 2 sends 2, and releasing any
// stem strip sends -1.
void AudioStemController::trackSoloChanged (int strip, bool soloed)
{
    if (isStemTrack (strip, false))
        stems.setSoloTrack (soloed ? strip : -1);
}

//==============================================================================
void AudioStemController::audioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, bool isStemMix)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The stems model holds the mixer that belongs to the new source once the audio model has told it.
    mixer = stems.getStemMixer();

    // The count is at least 1, so a song without stem files keeps one strip. A stem mix is skipped
    // here, since its strips come from rebuildStrips.
    if (mixPanel != nullptr && source != nullptr && !isStemMix)
        mixPanel->setTrackCount (juce::jmax (1, stems.countStemFiles()));

    stems.setStemsEnabled (false, false, false);

    if (mixPanel != nullptr)
    {
        // The panel stays disabled until playerSourceSwitched reports a source that is not null.
        // The status is chosen from isStemMix instead of asking getStemsStatus.
        mixPanel->setPanelEnabled (false);
        updatePanelStatus (isStemMix ? StemsStatus::externalStems : StemsStatus::none, stems.isGeneratingStems());
    }
}

// Stems count as enabled only when there is a source and it is the stem mix; a null source
// switches them off whatever usingStems says, and disables the panel as well.
void AudioStemController::playerSourceSwitched (std::shared_ptr<juce::PositionableAudioSource> source, bool usingStems)
{
    JUCE_ASSERT_MESSAGE_THREAD

    stems.setStemsEnabled (source != nullptr && usingStems, false, true);

    if (mixPanel != nullptr)
        mixPanel->setPanelEnabled (source != nullptr);

    // The stem strips show the mixer's settings again, or nothing without a mixer.
    if (mixerStrips != nullptr)
        mixerStrips->updateTrackControls (mixer.get());
}

//==============================================================================
void AudioStemController::stemMixerChanged (std::shared_ptr<MultiMixer> newMixer, bool ownAudio)
{
    // Taken over before the panel test, so that a panel attached later finds the mixer in
    // setMixPanel and builds its strips from it.
    mixer = std::move (newMixer);

    if (mixPanel == nullptr)
        return;

    if (mixer != nullptr)
    {
        rebuildStrips();
        updatePanelStatus (ownAudio ? StemsStatus::loaded : StemsStatus::externalStems, stems.isGeneratingStems());
    }
    else
    {
        // Stems let go of (another song is opening): the status no longer says they are loaded.
        showSongStripOnly();
        updatePanelStatus (getStemsStatus(), stems.isGeneratingStems());
    }
}

// The new state is handed on directly, so the result does not depend on whether the model has
// already updated its own flag.
void AudioStemController::stemGenerationChanged (bool generating)
{
    updatePanelStatus (getStemsStatus(), generating);
}

void AudioStemController::stemsSavedChanged (bool)
{
    updatePanelStatus (getStemsStatus(), stems.isGeneratingStems());
}

// An ignored track has no strip to label; its current name is read again by rebuildStrips once it
// is shown.
void AudioStemController::stemTrackNameChanged (int track, juce::String, juce::String displayName)
{
    if (mixerStrips != nullptr && !stems.getTrackIgnored (track))
        mixerStrips->setStripLabelText (track, displayName);
}

void AudioStemController::setMixerTrackValue (int track, void (MultiMixer::*setter) (int, float), float value)
{
    if (stems.getTrackIgnored (track) || mixer == nullptr)
        return;

    ((*mixer).*setter) (track, value);
    if (mixerStrips != nullptr)
        mixerStrips->updateTrackControl (track, mixer.get());
}

void AudioStemController::stemTrackVolumeChanged (int track, float volume)
{
    setMixerTrackValue (track, &MultiMixer::setTrackGain, volume);
}

void AudioStemController::stemTrackPanChanged (int track, float pan)
{
    setMixerTrackValue (track, &MultiMixer::setTrackPan, pan);
}

void AudioStemController::stemTrackMuteChanged (int track, bool mute)
{
    if (stems.getTrackIgnored (track))
        return;

    // Mixer and strip are updated independently, so the strip follows the model even without a
    // mixer. The strip is told not to notify, which keeps this change from returning as a gesture.
    if (mixer != nullptr)
        mixer->setTrackMuted (track, mute);

    if (mixerStrips != nullptr)
        mixerStrips->setStripMute (track, mute, juce::dontSendNotification);
}

void AudioStemController::stemTrackSoloChanged (int track, bool solo)
{
    // Solo reaches the mixer as the mutes the stems model sets for it.
    if (mixerStrips != nullptr && !stems.getTrackIgnored (track))
        mixerStrips->setStripSolo (track, solo, juce::dontSendNotification);
}

// Order and ignore changes can affect which strips exist, so a single-strip update would not do.
void AudioStemController::stemTrackOrderChanged()
{
    rebuildStrips();
}

void AudioStemController::stemTrackIgnoredChanged (int, bool)
{
    rebuildStrips();
}

//==============================================================================
void AudioStemController::rebuildStrips()
{
    if (mixPanel == nullptr || mixerStrips == nullptr)
        return;

    if (mixer == nullptr)
    {
        showSongStripOnly();
        return;
    }

    // Holds model track numbers, not positions: with 4 tracks and track 1 ignored it is {0, 2, 3}.
    // Later calls address strips by these numbers, which therefore match the mixer's track
    // numbers.
    std::vector<int> shown;
    for (int i = 0; i < stems.getNumTracks(); ++i)
        if (!stems.getTrackIgnored (i))
            shown.push_back (i);

    // With all tracks ignored there is nothing to show for the stems, so the panel falls back to
    // the same single strip as without a mixer.
    if (shown.empty())
    {
        showSongStripOnly();
        return;
    }

    // The strips are named first, then filled in one by one; getTrackInfo writes its results into
    // the variables passed by reference.
    mixPanel->setStemNames (shown);
    for (auto track : shown)
    {
        juce::String name;
        float volume = 0.0f, pan = 0.0f;
        bool muted = false, soloed = false;
        stems.getTrackInfo (track, name, volume, pan, muted, soloed);
        mixPanel->setTrackInfo (track, name, volume, pan, muted, soloed);
    }

    mixerStrips->updateTrackControls (mixer.get());
}

// Callers must have checked mixPanel, which is used here without a test; only the strips may be
// null.
void AudioStemController::showSongStripOnly()
{
    mixPanel->setTrackCount (1);
    if (mixerStrips != nullptr)
        mixerStrips->updateTrackControls (nullptr);
}

//==============================================================================
void AudioStemController::metronomeVolumeChanged (float volume)
{
    if (mixerStrips != nullptr)
        mixerStrips->setStripVolume (MixerStripsInterface::metronomeStrip, volume, juce::sendNotificationAsync);
}

void AudioStemController::metronomePanChanged (double pan)
{
    if (mixerStrips != nullptr)
        mixerStrips->setStripBalance (MixerStripsInterface::metronomeStrip, pan, juce::sendNotificationAsync);
}

// Silent on purpose: the strip's mute gesture writes auto-on-play, so a notification here would
// turn a plain on or off of the metronome into a change of that setting.
void AudioStemController::metronomeEnabledChanged (bool enabled)
{
    if (mixerStrips != nullptr)
        mixerStrips->setStripMute (MixerStripsInterface::metronomeStrip, !enabled, juce::dontSendNotification);
}

void AudioStemController::metronomeAutoOnPlayChanged (bool autoOnPlay)
{
    // The strip shows the opposite of the setting, mirroring trackMuteChanged: auto-on-play true
    // means an unmuted strip.
    if (mixerStrips != nullptr)
        mixerStrips->setStripMute (MixerStripsInterface::metronomeStrip, !autoOnPlay, juce::dontSendNotification);
}

void AudioStemController::pianoBarVolumeChanged (float volume)
{
    if (mixerStrips != nullptr)
        mixerStrips->setStripVolume (MixerStripsInterface::keyboardStrip, volume, juce::sendNotificationAsync);
}

void AudioStemController::pianoBarPanChanged (float pan)
{
    if (mixerStrips != nullptr)
        mixerStrips->setStripBalance (MixerStripsInterface::keyboardStrip, pan, juce::sendNotificationAsync);
}

void AudioStemController::pianoBarMuteChanged (bool muted)
{
    if (mixerStrips != nullptr)
        mixerStrips->setStripMute (MixerStripsInterface::keyboardStrip, muted, juce::dontSendNotification);
}

//==============================================================================
void AudioStemController::dspPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (mixerStrips == nullptr)
        return;

    // Values are read from the model's typed properties rather than from the tree passed in. Other
    // DSP properties have no strip and fall through unnoticed.
    if (property == IDs::songVolume)
        mixerStrips->setStripVolume (MixerStripsInterface::songStrip, dsp.songVolume.get(),
                                     juce::sendNotificationAsync);
    else if (property == IDs::songMuted)
        mixerStrips->setStripMute (MixerStripsInterface::songStrip, dsp.songMuted.get(), juce::dontSendNotification);
    else if (property == IDs::isoPan)
        mixerStrips->setStripBalance (MixerStripsInterface::songStrip, dsp.isoPan.get(), juce::sendNotificationAsync);
}
