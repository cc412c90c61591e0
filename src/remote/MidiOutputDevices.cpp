/*
 * Puts JUCE's MIDI outputs behind the Port interface: openOutput hands an opened device to an
 * adapter that owns it and forwards each call, so destroying the port closes the device.
 */
#include "remote/MidiOutputDevices.h"

namespace detail
{
class FrameworkMidiOutputPort final : public MidiOutputDevices::Port
{
public:
    explicit FrameworkMidiOutputPort (std::unique_ptr<juce::MidiOutput> deviceToUse)
        : device (std::move (deviceToUse))
    {
    }

    juce::String getIdentifier() const override { return device->getIdentifier(); }
    juce::String getName() const override { return device->getName(); }
    void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> device;
};
} // namespace detail

juce::Array<juce::MidiDeviceInfo> MidiOutputDevices::getAvailableOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiOutputDevices::Port> MidiOutputDevices::openOutput (const juce::String& identifier)
{
    // The port is built only around a device that did open, so its methods use the pointer without
    // a null check.
    if (auto device = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<detail::FrameworkMidiOutputPort> (std::move (device));
    return nullptr;
}
