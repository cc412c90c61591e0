#pragma once

#include "remote/MidiOutputDevices.h"

#include <memory>
#include <optional>
#include <vector>

namespace lyrevale::test
{
/** MIDI output devices made up by a test: the named devices are present, opening one gives a port
    that records what is sent to it (into the shared log, as device name and hex bytes), and the
    number of opened ports is counted.
*/
class FakeMidiOutputs : public MidiOutputDevices
{
public:
    struct Log
    {
        std::vector<juce::String> sent;
        int opened = 0;
        int open = 0;
        /** When set, the present devices in place of the identifiers given at construction. */
        std::optional<juce::Array<juce::MidiDeviceInfo>> present;
    };

    explicit FakeMidiOutputs (juce::StringArray identifiers, std::shared_ptr<Log> logToUse)
        : present (std::move (identifiers))
        , log (std::move (logToUse))
    {
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        if (log != nullptr && log->present.has_value())
            return *log->present;
        juce::Array<juce::MidiDeviceInfo> devices;
        for (const auto& identifier : present)
            devices.add ({ "Device " + identifier, identifier });
        return devices;
    }

    std::unique_ptr<Port> openOutput (const juce::String& identifier) override
    {
        ++log->opened;
        juce::String name = "Device " + identifier;
        for (const auto& device : getAvailableOutputs())
            if (device.identifier == identifier)
                name = device.name;
        return std::make_unique<RecordingPort> (identifier, name, log);
    }

private:
    class RecordingPort : public Port
    {
    public:
        RecordingPort (juce::String identifierToUse, juce::String nameToUse, std::shared_ptr<Log> logToUse)
            : identifier (std::move (identifierToUse))
            , name (std::move (nameToUse))
            , log (std::move (logToUse))
        {
            ++log->open;
        }

        ~RecordingPort() override { --log->open; }

        juce::String getIdentifier() const override { return identifier; }
        juce::String getName() const override { return name; }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            log->sent.push_back (identifier + ": " +
                                 juce::String::toHexString (message.getRawData(), message.getRawDataSize()));
        }

    private:
        juce::String identifier, name;
        std::shared_ptr<Log> log;
    };

    juce::StringArray present;
    std::shared_ptr<Log> log;
};
} // namespace lyrevale::test
