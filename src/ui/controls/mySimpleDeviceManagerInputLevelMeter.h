#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The input level of a device manager as a meter: polls the manager's level reader at 20 Hz and
    draws the look-and-feel's level meter, with low levels lifted (cube root). Message thread.
*/
class mySimpleDeviceManagerInputLevelMeter : public juce::Component,
                                             private juce::Timer
{
public:
    explicit mySimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& manager);
    ~mySimpleDeviceManagerInputLevelMeter() override;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceManager::LevelMeter::Ptr inputLevelGetter;
    double level = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (mySimpleDeviceManagerInputLevelMeter)
};
