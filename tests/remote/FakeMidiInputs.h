#pragma once

#include "remote/MidiInputDevices.h"

#include <memory>
#include <set>

namespace lyrevale::test
{
/** MIDI input devices made up by a test: the present devices are the test's to change, enabling
    only records, and `play` delivers a message as a device would on its input thread.
*/
class FakeMidiInputs : public MidiInputDevices
{
public:
    struct State
    {
        juce::Array<juce::MidiDeviceInfo> present;
        std::set<juce::String> enabled;
    };

    explicit FakeMidiInputs (std::shared_ptr<State> stateToUse) : state (std::move (stateToUse)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return state->present; }
    bool isEnabled (const juce::String& identifier) const override { return state->enabled.count (identifier) > 0; }

    bool enable (const juce::String& identifier) override
    {
        for (const auto& device : state->present)
            if (device.identifier == identifier)
                return state->enabled.insert (identifier), true;
        return false;
    }

    void disable (const juce::String& identifier) override { state->enabled.erase (identifier); }
    void disableAll() override { state->enabled.clear(); }

    /** A message from the named device, as the framework's input thread hands it over. */
    void play (const juce::String& deviceName, const juce::MidiMessage& message) const { deliver (deviceName, message); }

private:
    std::shared_ptr<State> state;
};
} // namespace lyrevale::test
