#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <map>
#include <memory>

/** The MIDI input devices of the machine as the connection manager sees them: the present devices,
    and which of them are open and delivering messages. The framework's devices unless replaced
    (tests give their own). Enabling and disabling happen on the message thread; messages arrive on
    the framework's MIDI input thread, through the receiver set before the first device is enabled.
*/
class MidiInputDevices
{
public:
    /** Called on the MIDI input thread with the delivering device's name. */
    using Receiver = std::function<void (const juce::String& deviceName, const juce::MidiMessage& message)>;

    MidiInputDevices() = default;
    virtual ~MidiInputDevices();

    void setReceiver (Receiver receiverToUse) { receiver = std::move (receiverToUse); }

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs();
    virtual bool isEnabled (const juce::String& identifier) const;

    /** Opens and starts the device; false when it does not open. */
    virtual bool enable (const juce::String& identifier);
    virtual void disable (const juce::String& identifier);

    /** Stops and closes every device; no message is delivered after it returns. */
    virtual void disableAll();

protected:
    void deliver (const juce::String& deviceName, const juce::MidiMessage& message) const
    {
        if (receiver != nullptr)
            receiver (deviceName, message);
    }

private:
    class Forwarder : public juce::MidiInputCallback
    {
    public:
        explicit Forwarder (MidiInputDevices& ownerToUse) : owner (ownerToUse) {}
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            owner.deliver (source != nullptr ? source->getName() : juce::String(), message);
        }

    private:
        MidiInputDevices& owner;
    };

    Receiver receiver;
    Forwarder forwarder { *this };
    std::map<juce::String, std::unique_ptr<juce::MidiInput>> open;

    JUCE_DECLARE_NON_COPYABLE (MidiInputDevices)
};
