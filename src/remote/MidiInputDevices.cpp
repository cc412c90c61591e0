/*
 * Opens MIDI inputs through JUCE and keeps the open ones in a map keyed by identifier, so being in
 * the map is what counts as enabled; all of them report to the one shared forwarder.
 */
#include "remote/MidiInputDevices.h"

MidiInputDevices::~MidiInputDevices()
{
    // A virtual call in a destructor runs this class's own version, since any derived part is
    // already gone.
    disableAll();
}

juce::Array<juce::MidiDeviceInfo> MidiInputDevices::getAvailableInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

bool MidiInputDevices::isEnabled (const juce::String& identifier) const
{
    return open.find (identifier) != open.end();
}

bool MidiInputDevices::enable (const juce::String& identifier)
{
    if (isEnabled (identifier))
        return true;

    auto device = juce::MidiInput::openDevice (identifier, &forwarder);
    if (device == nullptr)
        return false;

    device->start();
    open[identifier] = std::move (device);
    return true;
}

void MidiInputDevices::disable (const juce::String& identifier)
{
    if (const auto found = open.find (identifier); found != open.end())
    {
        found->second->stop();
        open.erase (found);
    }
}

void MidiInputDevices::disableAll()
{
    for (auto& [identifier, device] : open)
        device->stop();
    open.clear();
}
