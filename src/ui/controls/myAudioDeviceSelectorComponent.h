#pragma once

#include "ui/controls/myAudioDeviceSettingsPanel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

class LvAudioDeviceManager;
class PianoBarDataModel;

/** The audio device selector: the device type, the settings of that type's devices (output device,
    song and metronome output channels, buffer size), the MIDI input that plays the on-screen piano
    and, when asked for, the default MIDI output. It works on the application's device manager with
    its two output sets. Message thread.
*/
class myAudioDeviceSelectorComponent : public juce::Component,
                                       private juce::ChangeListener,
                                       private juce::Timer
{
public:
    /** The list of MIDI inputs from which one device plays the on-screen piano. */
    class PianoBarMidiInputSelectorComponentListBox : public juce::ListBox,
                                                      private juce::ListBoxModel
    {
    public:
        /** Throws the store's error when there is no piano-bar model. */
        explicit PianoBarMidiInputSelectorComponentListBox (LvAudioDeviceManager& manager);

        /** Re-reads the platform's MIDI inputs. */
        void refreshDevices();

        /** Chooses the row's device for the piano, or clears the choice when it is the chosen one. */
        void selectDevice (int row);

        const juce::Array<juce::MidiDeviceInfo>& getDevices() const noexcept { return devices; }
        const juce::String& getSelectedDeviceName() const noexcept { return selectedDeviceName; }

        /** Replaces the device list (tests, where the machine has no MIDI inputs). */
        void setDevices (const juce::Array<juce::MidiDeviceInfo>& newDevices);

        void paintOverChildren (juce::Graphics& g) override;

    private:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
        void returnKeyPressed (int row) override;

        LvAudioDeviceManager& deviceManager;
        PianoBarDataModel& pianoBar;
        juce::String noItemsMessage;
        juce::Array<juce::MidiDeviceInfo> devices;
        juce::String selectedDeviceName;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoBarMidiInputSelectorComponentListBox)
    };

    myAudioDeviceSelectorComponent (LvAudioDeviceManager& deviceManager, int minInputChannels, int maxInputChannels,
                                    int minOutputChannels, int maxOutputChannels, bool showMidiInputOptions,
                                    bool showMidiOutputSelector, bool showChannelsAsStereoPairs,
                                    bool hideAdvancedOptionsWithButton, bool hideAdvancedSettingsEntirely = false);
    ~myAudioDeviceSelectorComponent() override;

    /** The selector as the application's windows show it: no inputs, up to `maxOutputChannels`
        outputs in stereo pairs, the piano's MIDI input list, no MIDI output box, advanced settings
        shown. Installed as the user interface's device selector (UserDialogs); nullptr for a device
        manager other than the application's.
    */
    static std::unique_ptr<juce::Component> createForApplication (juce::AudioDeviceManager& deviceManager,
                                                                  int maxOutputChannels);

    /** Rebuilds the settings panel when the device type changed and refreshes the MIDI lists. */
    void refreshControls();

    void changeDeviceType();
    void applyMidiOutputChoice();
    void handleBluetoothButton();

    int getItemHeight() const noexcept { return itemHeight; }

    juce::ComboBox* getDeviceTypeBox() const noexcept { return deviceTypeDropDown.get(); }
    myAudioDeviceSettingsPanel* getSettingsPanel() const noexcept { return audioDeviceSettingsComp.get(); }
    PianoBarMidiInputSelectorComponentListBox* getMidiInputList() const noexcept { return midiInputsList.get(); }
    juce::ComboBox* getMidiOutputBox() const noexcept { return midiOutputSelector.get(); }

    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    LvAudioDeviceManager& deviceManager;
    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<myAudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    const int itemHeight = 24;
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs, hideAdvancedOptionsWithButton, hideAdvancedSettingsEntirely;

    juce::Array<juce::MidiDeviceInfo> currentMidiOutputs;
    std::unique_ptr<PianoBarMidiInputSelectorComponentListBox> midiInputsList;
    std::unique_ptr<juce::ComboBox> midiOutputSelector;
    std::unique_ptr<juce::Label> midiInputsLabel, midiOutputLabel;
    std::unique_ptr<juce::TextButton> bluetoothButton;
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (myAudioDeviceSelectorComponent)
};
