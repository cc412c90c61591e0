#pragma once

#include "models/PianoBarDataModel.h"

#include <functional>

/** The on-screen piano's options pop-up: the keyboard's volume, whether an external MIDI keyboard
    plays it, and a button that opens the MIDI input settings. 240 x 118 pixels. Message thread only.
*/
class MidiKeyboardOptionsComponent : public juce::PopupMenu::CustomComponent
{
public:
    MidiKeyboardOptionsComponent (PianoBarDataModel& model, std::function<void()> showMidiSettings);
    ~MidiKeyboardOptionsComponent() override;

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Slider& getVolumeSlider() noexcept { return volumeSlider; }
    juce::ToggleButton& getExternalKeyboardToggle() noexcept { return externalKeyboard; }

private:
    PianoBarDataModel& model;
    juce::Label volumeLabel { {}, TRANS ("Volume") };
    juce::Slider volumeSlider { juce::Slider::LinearBar, juce::Slider::NoTextBox };
    juce::ToggleButton externalKeyboard { TRANS ("Play sounds with midi controller") };
    juce::TextButton midiInputButton { TRANS ("Midi Input Device...") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiKeyboardOptionsComponent)
};
