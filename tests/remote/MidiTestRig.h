/*
 * Sets up MIDI remote control tests without hardware: a connection manager runs on fake devices,
 * and a command manager sends commands to a recording target. The constructor fills the device
 * lists before it builds the manager. A test that needs MIDI mapped to commands calls makeMapper()
 * afterwards. The fakes' state is shared, so a test can still change or read it once the manager
 * owns them.
 */
#pragma once

#include "FakeMidiInputs.h"
#include "FakeMidiOutputs.h"
#include "RecordingCommandTarget.h"
#include "document/ConnectionIdentifiers.h"
#include "remote/MidiConnectionManager.h"
#include "remote/MidiToCommandMapper.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace lyrevale::test
{
constexpr juce::CommandID loopCommand = 0x301900, playCommand = 0x300030, disabledCommand = 0x300034;

/** Device entries from (name, identifier) pairs. */
inline juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::Array<juce::MidiDeviceInfo> result;
    for (const auto& [name, identifier] : entries)
        result.add (juce::MidiDeviceInfo (name, identifier));
    return result;
}

// Channel is fixed at 1; a test that needs another one changes the returned value.
inline MidiConnectionData makeConnection (bool input, const juce::String& name, const juce::String& deviceName,
                                          const juce::String& identifier, bool active = true)
{
    MidiConnectionData connection;
    connection.isInput = input;
    connection.isActive = active;
    connection.name = name;
    connection.deviceName = deviceName;
    connection.deviceIdentifier = identifier;
    connection.channel = 1;
    return connection;
}

/** A manager on fake devices, with a pedal and a keyboard present as inputs and a synth as output,
    and a mapper on a command manager that knows three commands.
*/
struct MidiRig
{
    MidiRig()
    {
        inputState->present = devices ({ { "Pedal", "in-1" }, { "Keys", "in-2" } });
        outputLog->present = devices ({ { "Synth", "out-1" } });
        auto inputDevices = std::make_unique<FakeMidiInputs> (inputState);
        // Taken before the move below, which leaves inputDevices empty. The manager owns the
        // object, so this pointer is valid only as long as the manager keeps it.
        inputs = inputDevices.get();
        manager = std::make_unique<MidiConnectionManager> (
            definitions, std::make_unique<FakeMidiOutputs> (juce::StringArray(), outputLog), std::move (inputDevices));
        commandManager.registerAllCommandsForTarget (&target);
        commandManager.setFirstCommandTarget (&target);
    }

    // Runs before the members are destroyed, so the command manager lets go of the target while
    // both still exist.
    ~MidiRig() { commandManager.setFirstCommandTarget (nullptr); }

    MidiToCommandMapper& makeMapper()
    {
        // The mapper works on the rig's own map, so entries a test puts in that tree are the ones
        // it sees.
        mapper = std::make_unique<MidiToCommandMapper> (map, *manager, commandManager);
        manager->setCommandMapper (mapper.get());
        return *mapper;
    }

    juce::ValueTree definitions { ConnIDs::MidiConnectionsDefs };
    juce::ValueTree map { ConnIDs::MidiToCommandMap };
    std::shared_ptr<FakeMidiInputs::State> inputState = std::make_shared<FakeMidiInputs::State>();
    std::shared_ptr<FakeMidiOutputs::Log> outputLog = std::make_shared<FakeMidiOutputs::Log>();
    FakeMidiInputs* inputs = nullptr;
    std::unique_ptr<MidiConnectionManager> manager;
    RecordingCommandTarget target { { loopCommand, playCommand, disabledCommand } };
    juce::ApplicationCommandManager commandManager;
    // Declared last and so destroyed first, while the manager and command manager given to its
    // constructor still exist.
    std::unique_ptr<MidiToCommandMapper> mapper;
};
} // namespace lyrevale::test
