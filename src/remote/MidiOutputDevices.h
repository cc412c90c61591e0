#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** The MIDI output devices of the machine as the connection manager sees them: the present devices
    and opening one. The framework's devices unless replaced (tests give their own). Message thread only.
*/
class MidiOutputDevices
{
public:
    /** An open output device. */
    class Port
    {
    public:
        virtual ~Port() = default;
        virtual juce::String getIdentifier() const = 0;
        virtual juce::String getName() const = 0;
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    virtual ~MidiOutputDevices() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs();

    /** Opens the device with the identifier; null when that fails. */
    virtual std::unique_ptr<Port> openOutput (const juce::String& identifier);
};
