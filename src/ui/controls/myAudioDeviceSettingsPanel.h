#pragma once

#include "ui/controls/AudioChannelRules.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class LvAudioDeviceManager;
class myAudioDeviceSelectorComponent;
class mySimpleDeviceManagerInputLevelMeter;

/** What a device settings panel may offer: its device manager, the channel limits and whether
    output channels are listed in stereo pairs. Copied by value into each user.
*/
struct myAudioDeviceSetupDetails
{
    LvAudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 0;
    int maxNumInputChannels = 0;
    int minNumOutputChannels = 0;
    int maxNumOutputChannels = 0;
    bool useStereoPairs = false;
};

/** The settings of one device type inside the audio device selector: the output device box with
    "Test", the input device box with its level meter (when inputs are allowed), the song's output
    channels, the metronome's own output channels, the input channels, the buffer size, and the
    device's "Control Panel" and "Reset Device" buttons.

    The output lists work on the device manager's two output sets (song and metronome); a
    stereo-pair list keeps exactly one pair on and the last song output cannot be switched off.
    Every device operation catches what it throws and reports it with a fixed text, in the log and
    in a warning box. Message thread.
*/
class myAudioDeviceSettingsPanel : public juce::Component,
                                   private juce::ChangeListener
{
public:
    /** A list of device channels with a tick box per row. */
    class ChannelSelectorListBox : public juce::ListBox,
                                   private juce::ListBoxModel
    {
    public:
        enum BoxType
        {
            inputBox = 0,
            outputBox = 1,
            metronomeBox = 2
        };

        ChannelSelectorListBox (const myAudioDeviceSetupDetails& setup, BoxType type, const juce::String& noItemsMessage);

        /** Rebuilds the rows from the current device's channel names. */
        void refreshChannels();

        /** What a click on the row does to the channels, then applies them. */
        void toggleChannel (int row);

        /** True when the row's channel (or pair) is on. */
        bool isRowOn (int row) const;

        const juce::StringArray& getRowTexts() const noexcept { return rows; }
        const std::vector<int>& getChannelOfRow() const noexcept { return channelOfRow; }
        BoxType getBoxType() const noexcept { return type; }

        /** Called after a single click has changed the channels. */
        std::function<void (BoxType, int row)> onRowClicked;

        void paintOverChildren (juce::Graphics& g) override;

    private:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
        void returnKeyPressed (int row) override;

        juce::BigInteger getCurrentChannels() const;
        juce::AudioDeviceManager::AudioDeviceSetup getDeviceSetup() const;

        myAudioDeviceSetupDetails setup;
        BoxType type;
        juce::String noItemsMessage;
        juce::StringArray rows;
        std::vector<int> channelOfRow;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
    };

    myAudioDeviceSettingsPanel (juce::AudioIODeviceType& type, myAudioDeviceSetupDetails& setup,
                                bool hideAdvancedOptionsWithButton, bool hideAdvancedSettingsEntirely,
                                myAudioDeviceSelectorComponent& parent);
    ~myAudioDeviceSettingsPanel() override;

    /** Rebuilds every control from the device manager's current state. */
    void updateAllControls();

    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateControlPanelButton();
    void updateResetButton();
    void updateBufferSizeComboBox (juce::AudioIODevice* currentDevice);

    /** Applies what the boxes now show to the device manager; errors are shown. */
    void applyDeviceChoice (bool outputChanged, bool inputChanged, bool bufferSizeChanged);

    /** Applies a setup as the user's choice; returns the error text (empty on success). */
    juce::String applyAudioDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    /** Closes and reopens the device, falling back to the saved and then the default device through
        the audio engine; returns the error text (empty on success).
    */
    juce::String restartAudioDevice();

    /** Shows the current device's own control panel; true when it asks for a restart. */
    bool openDeviceControlPanel();

    /** Logs the error and shows it in a warning box with one "OK" button; nothing for an empty message. */
    void showErrorMessage (const juce::String& title, const juce::String& message);

    void resized() override;

    juce::AudioIODeviceType& getDeviceType() noexcept { return type; }
    juce::ComboBox* getOutputDeviceBox() const noexcept { return outputDeviceDropDown.get(); }
    juce::ComboBox* getBufferSizeBox() const noexcept { return bufferSizeDropDown.get(); }
    juce::TextButton* getTestButton() const noexcept { return testButton.get(); }
    juce::TextButton* getControlPanelButton() const noexcept { return showUIButton.get(); }
    juce::TextButton* getResetButton() const noexcept { return resetDeviceButton.get(); }
    ChannelSelectorListBox* getOutputChannelList() const noexcept { return outputChanList.get(); }
    ChannelSelectorListBox* getMetronomeChannelList() const noexcept { return metronomeChanList.get(); }
    ChannelSelectorListBox* getInputChannelList() const noexcept { return inputChanList.get(); }
    juce::ToggleButton* getMetronomeToggle() const noexcept { return metronomeToggle.get(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void fillDeviceBox (juce::ComboBox& box, const juce::StringArray& names);
    void selectCurrentDevices();
    void metronomeToggleClicked();
    void showDeviceError (const juce::String& title, const juce::String& message);
    juce::AudioIODevice* getCurrentDevice() const;

    juce::AudioIODeviceType& type;
    myAudioDeviceSetupDetails setup;
    myAudioDeviceSelectorComponent& parent;

    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, bufferSizeLabel, inputChanLabel, outputChanLabel,
        metronomeChanLabel;
    std::unique_ptr<juce::TextButton> testButton;
    std::unique_ptr<mySimpleDeviceManagerInputLevelMeter> inputLevelMeter;
    std::unique_ptr<juce::TextButton> showUIButton, showAdvancedSettingsButton, resetDeviceButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;
    std::unique_ptr<juce::ToggleButton> metronomeToggle;
    std::unique_ptr<ChannelSelectorListBox> metronomeChanList;
    bool hideAdvancedSettingsEntirely = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (myAudioDeviceSettingsPanel)
};
