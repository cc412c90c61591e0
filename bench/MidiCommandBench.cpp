// A MIDI message from an input device to the command it is mapped to: posted from the input side to
// the message thread, matched by the mapper against a map of forty descriptions and invoked through
// the command manager, until the command has run. Beside it the same command invoked asynchronously
// through the command manager alone, as a key press does. MIDI input should reach its command well
// within 5 ms.
#include "document/ConnectionIdentifiers.h"
#include "remote/MidiConnectionManager.h"
#include "remote/MidiToCommandMapper.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr juce::CommandID mappedCommand = 0x301900;

class NoOutputs : public MidiOutputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return {}; }
    std::unique_ptr<Port> openOutput (const juce::String&) override { return nullptr; }
};

class OnePedal : public MidiInputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return { juce::MidiDeviceInfo ("Pedal", "in-1") }; }
    bool isEnabled (const juce::String& identifier) const override { return identifier == "in-1" && enabled; }
    bool enable (const juce::String&) override { return enabled = true; }
    void disable (const juce::String&) override { enabled = false; }
    void disableAll() override { enabled = false; }
    bool enabled = false;
};

struct CountingTarget : juce::ApplicationCommandTarget
{
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        for (int i = 0; i < 40; ++i)
            ids.add (mappedCommand + i);
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo (juce::String::toHexString (id), {}, "Bench", 0);
    }
    bool perform (const InvocationInfo&) override { return ++performed, true; }
    juce::int64 performed = 0;
};

struct MidiCommandBench
{
    MidiCommandBench()
    {
        MidiConnectionData pedal;
        pedal.isActive = true;
        pedal.name = "Foot";
        pedal.deviceName = "Pedal";
        pedal.deviceIdentifier = "in-1";
        connections.addConnection (pedal, -1);
        connections.inputActiveChanged ("Foot");

        commands.registerAllCommandsForTarget (&target);
        commands.setFirstCommandTarget (&target);

        // Forty commands mapped to Control Changes 20 to 59; the last one is played.
        for (int i = 0; i < 40; ++i)
        {
            MidiMessageData message;
            message.connectionName = "Foot";
            message.type = MidiMessageData::controlChange;
            message.param1 = 20 + i;
            message.channel = 0;
            mapper.addMapping (mappedCommand + i, message);
        }
        connections.setCommandMapper (&mapper);
    }

    ~MidiCommandBench() { commands.setFirstCommandTarget (nullptr); }

    void runUntilPerformed (juce::int64 count)
    {
        while (target.performed < count)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    juce::ValueTree definitions { ConnIDs::MidiConnectionsDefs };
    juce::ValueTree map { ConnIDs::MidiToCommandMap };
    MidiConnectionManager connections { definitions, std::make_unique<NoOutputs>(), std::make_unique<OnePedal>() };
    CountingTarget target;
    juce::ApplicationCommandManager commands;
    MidiToCommandMapper mapper { map, connections, commands };
};

void BM_MidiInputToCommand (benchmark::State& state)
{
    MidiCommandBench bench;
    const auto message = juce::MidiMessage::controllerEvent (1, 59, 127);
    for (auto _ : state)
    {
        const auto before = bench.target.performed;
        bench.connections.postIncomingMessage ("Pedal", message);
        bench.runUntilPerformed (before + 1);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_MidiInputToCommand)->Unit (benchmark::kMicrosecond);

// The peer: the command invoked asynchronously through the command manager, as a key press is.
void BM_KeyPressInvocationPeer (benchmark::State& state)
{
    MidiCommandBench bench;
    juce::ApplicationCommandTarget::InvocationInfo info (mappedCommand + 39);
    info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress;
    for (auto _ : state)
    {
        const auto before = bench.target.performed;
        bench.commands.invoke (info, true);
        bench.runUntilPerformed (before + 1);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_KeyPressInvocationPeer)->Unit (benchmark::kMicrosecond);
} // namespace
