#pragma once

#include "models/PianoBarDataModel.h"
#include "transcription/PitchDataModel.h"
#include "ui/pitchviewer/LVMidiKeyboardComponent.h"
#include "ui/workspace/ContextMenuButton.h"

#include <functional>
#include <memory>

class PitchPianoSource;

/** The on-screen piano keyboard bar of the main window: an 88-key keyboard (A0 to C8) over the
    piano bar model's keyboard state, lit in the colours of the notes that sound, centred in a
    2-pixel frame, with a small button at its right that opens the keyboard's options. Clicking
    a key plays it. While the pitch viewer edits a drum group, the drum-class keys carry markers in
    that group's colour; the notes of the groups whose MIDI layer shows light their keys. Message
    thread only.
*/
class PianoBarHorizontal : public juce::Component,
                           private PianoBarDataModel::Listener,
                           private PitchDataModel::Listener
{
public:
    /** showMidiSettings opens the audio and MIDI device settings (the options' "Midi Input Device...").
        The pitch model (may be null: no drum markers) names the group being edited.
    */
    PianoBarHorizontal (PianoBarDataModel& model, std::function<void()> showMidiSettings,
                        PitchDataModel* pitchModel = nullptr);
    ~PianoBarHorizontal() override;

    LVMidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }
    juce::Button& getOptionsButton() noexcept { return optionsButton; }

    /** Opens the options pop-up below the options button. */
    void showOptionsMenu();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the drum markers, in the group's colour (darkened a little when very light), when the
        group is a drum group of the pitch model; hides them otherwise.
    */
    void updateDrumMarkers (const juce::String& groupName);

    /** The marker colour of a group colour: one brighter than 0.8 is darkened by brightness x 0.1. */
    static juce::Colour drumMarkerColourFor (juce::Colour groupColour);

private:
    void pianoBarKeysChanged (PianoBarDataModel& model) override;
    void editingInstrumentChanged (juce::String groupName) override { updateDrumMarkers (groupName); }
    void groupResultsReady (juce::String groupName, bool, bool) override;
    void groupColoursChanged() override;

    /** The framework's key width, which the keys have whenever the bar is wide enough. */
    static constexpr float usualKeyWidth = 16.0f;

    PianoBarDataModel& model;
    PitchDataModel* pitchModel = nullptr;
    std::unique_ptr<PitchPianoSource> pitchSource;
    std::function<void()> showMidiSettings;
    LVMidiKeyboardComponent keyboard;
    ContextMenuButton optionsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoBarHorizontal)
};
