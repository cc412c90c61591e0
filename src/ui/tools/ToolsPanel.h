#pragma once

#include "ui/controls/SliderOscSender.h"
#include "ui/controls/TempoSlider.h"
#include "ui/controls/VolumeFader.h"
#include "ui/tools/KeyTrainerComponent.h"
#include "ui/tools/LoopControlComponent.h"
#include "ui/tools/MetronomeComponent.h"
#include "ui/tools/PhraseTrainerComponent.h"
#include "ui/tools/PitchModifyComponent.h"
#include "ui/tools/PlayroomController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ChordsDataModel;
class DspDataModel;
class KeyTrainerDataModel;
class MetronomeDataModel;
class PhraseTrainerDataModel;
class TransportModel;

/** The "Tools" page of the workspace's bottom panel: the playback speed with the pitch box under
    it, the loop controls, the phrase trainer with the key trainer under it, the metronome and the
    volume group (song, metronome and keyboard volume, the song's pan) in one row that scrolls
    sideways when the window is narrow. It owns the practice controller that turns loop passes into
    trainer steps, repeat counts and end actions. Message thread only.
*/
class ToolsPanel : public juce::Component
{
public:
    /** Looks up the beats ("Bars") and on-screen piano ("PianoBar") models in the data-model store
        (the store's error when one is missing).
    */
    ToolsPanel (DspDataModel& dsp, MetronomeDataModel& metronome, TransportModel& transport,
                PhraseTrainerDataModel& phraseTrainer, KeyTrainerDataModel& keyTrainer, ChordsDataModel& chords);
    ~ToolsPanel() override;

    /** The bottom panel's scale factor: the page is drawn scaled by it and laid out again. */
    void setUiScale (float scale);
    float getUiScale() const noexcept { return uiScale; }

    /** Opens the metronome's options window ("Metronome Options..."). */
    void showMetronomeOptions();

    /** A manual step of whichever trainer runs: forward is "Next Tempo"/"Next Key". Only while looping. */
    void stepTrainer (bool forward);

    PlayroomController& getController() noexcept { return *controller; }
    juce::Component& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    TempoSlider& getSpeedSlider() noexcept { return speedSlider; }
    PitchModifyComponent& getPitchPanel() noexcept { return *pitchPanel; }
    LoopControlComponent& getLoopControl() noexcept { return loopControl; }
    PhraseTrainerComponent& getPhraseTrainerPanel() noexcept { return phraseTrainerPanel; }
    KeyTrainerComponent& getKeyTrainerPanel() noexcept { return keyTrainerPanel; }
    MetronomeComponent& getMetronomePanel() noexcept { return metronomePanel; }
    juce::GroupComponent& getSpeedGroup() noexcept { return speedGroup; }
    juce::GroupComponent& getVolumeGroup() noexcept { return volumeGroup; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    TransportModel& transport;
    float uiScale = 1.0f;
    juce::Viewport viewport;
    juce::Component content;
    juce::GroupComponent speedGroup { "group", "Speed" };
    TempoSlider speedSlider;
    std::unique_ptr<PitchModifyComponent> pitchPanel;
    juce::GroupComponent volumeGroup { "grp", "Volume" };
    VolumeFader songVolumeFader { "songVolume" }, metronomeVolumeFader { "metroVolume" },
        keyboardVolumeFader { "keybdVolume" };
    SliderOscSender panSlider { "pan" };
    juce::Label songCaption { "l", "song" }, metroCaption { "l", "metro" }, keybdCaption { "l", "keybd" },
        panCaption { "l", "pan:" };
    MetronomeComponent metronomePanel;
    LoopControlComponent loopControl;
    PhraseTrainerComponent phraseTrainerPanel;
    KeyTrainerComponent keyTrainerPanel;
    std::unique_ptr<PlayroomController> controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolsPanel)
};
