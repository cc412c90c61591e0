#pragma once

#include "models/PianoBarDataModel.h"
#include "ui/pitchviewer/LVMidiKeyboardComponent.h"
#include "ui/workspace/ContextMenuButton.h"

#include <functional>

/** The on-screen piano keyboard bar of the main window: an 88-key keyboard (A0 to C8) over the
    piano bar model's keyboard state, lit in the colours of the notes that sound, centred in a
    2-pixel frame, with a small button at its right that opens the keyboard's options. Clicking
    a key plays it. Message thread only.
*/
class PianoBarHorizontal : public juce::Component,
                           private PianoBarDataModel::Listener
{
public:
    /** showMidiSettings opens the audio and MIDI device settings (the options' "Midi Input Device..."). */
    PianoBarHorizontal (PianoBarDataModel& model, std::function<void()> showMidiSettings);
    ~PianoBarHorizontal() override;

    LVMidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }
    juce::Button& getOptionsButton() noexcept { return optionsButton; }

    /** Opens the options pop-up below the options button. */
    void showOptionsMenu();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void pianoBarKeysChanged (PianoBarDataModel& model) override;

    PianoBarDataModel& model;
    std::function<void()> showMidiSettings;
    LVMidiKeyboardComponent keyboard;
    ContextMenuButton optionsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoBarHorizontal)
};
