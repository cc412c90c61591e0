#pragma once

#include "transcription/PitchDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The Pitches page until it has its instrument group panels: a "Spec" switch that shows the first
    note group's constant-Q spectrogram in the pitch viewer (the group's "ShowSpectrogram"), beside
    the drum mapping button. The switch follows the pitch model. Message thread only.
*/
class SpectrogramSwitchPage : public juce::Component,
                              private PitchDataModel::Listener
{
public:
    /** `extra` is shown to the right of the switch (the drum mapping button); may be null. */
    SpectrogramSwitchPage (PitchDataModel& pitchModel, std::unique_ptr<juce::Component> extra);
    ~SpectrogramSwitchPage() override;

    juce::ToggleButton& getSpecButton() noexcept { return specButton; }

    void resized() override;

private:
    void pitchGroupsCleared() override { refresh(); }
    void pitchGroupsRebuilt() override { refresh(); }
    void layerVisibilityChanged (juce::String, int, bool) override { refresh(); }
    void refresh();

    PitchDataModel& pitchModel;
    juce::ToggleButton specButton { "Spec" };
    std::unique_ptr<juce::Component> extra;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramSwitchPage)
};
