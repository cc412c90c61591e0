// One OSC message handled on the message thread by the remote control's receiver: a parameter set,
// a query answered to a state output, a named command and a name that nothing takes. Beside it the
// framework's own way of routing a message by address: matching its pattern against every address
// the receiver answers, as one listener per address (juce::OSCReceiver::ListenerWithOSCAddress) would.
// The receiver should take well under 0.1 ms per message.
#include "QuietAppContext.h"
#include "audio/DspDataModel.h"
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "remote/Lyrevale_OscReceiver.h"

#include <benchmark/benchmark.h>

namespace
{
/** Builds the messages it is given and drops them, as an output without a destination does. */
struct DroppingOutput : OscStateOutput
{
    using OscStateOutput::sendStateMessage;
    void sendStateMessage (const juce::OSCMessage& localForm, const juce::OSCMessage&) override
    {
        sent += localForm.size() + 1;
    }
    juce::int64 sent = 0;
};

struct ReceiverBench
{
    ReceiverBench()
    {
        context.store.add (dsp);
        context.store.add (transport);
        receiver.setStateOutput (&output);
    }

    QuietAppContext context;
    DspDataModel dsp { juce::ValueTree (IDs::DspData) };
    TransportModel transport;
    juce::ApplicationCommandManager commands; // no command target: a named command is looked up and dropped
    DroppingOutput output;
    Lyrevale_OscReceiver receiver { commands };
};

juce::OSCMessage benchMessage (int kind)
{
    switch (kind)
    {
        case 0:
            return juce::OSCMessage ("/volume", 0.5f);
        case 1:
            return juce::OSCMessage ("/pan");
        case 2:
            return juce::OSCMessage ("/reduceLoopPrevNudge", 1);
        default:
            return juce::OSCMessage ("/noSuchControl", 1);
    }
}

const char* benchLabel (int kind)
{
    static const char* labels[] = { "set /volume", "query /pan", "named command", "unknown name" };
    return labels[kind];
}

void BM_OscReceiverHandleMessage (benchmark::State& state)
{
    ReceiverBench bench;
    const auto message = benchMessage ((int) state.range (0));
    for (auto _ : state)
        bench.receiver.handleMessage (message);
    state.SetLabel (benchLabel ((int) state.range (0)));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_OscReceiverHandleMessage)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);

// The peer: the same message matched against the addresses of every parameter and command name.
void BM_FrameworkAddressMatchingPeer (benchmark::State& state)
{
    ReceiverBench bench;
    juce::Array<juce::OSCAddress> addresses;
    for (const auto* name : { "/play",    "/barBeat",     "/volume",      "/songVolume", "/songMuted",   "/pan",
                              "/songPan", "/keybdVolume", "/keybdPan",    "/keybdMuted", "/metroVolume", "/metroPan",
                              "/pitch",   "/speed",       "/playhead",    "/bpm",        "/songName",    "/key",
                              "/timeSig", "/songInfo",    "/allSections", "/section" })
        addresses.add (juce::OSCAddress (name));
    for (const auto& [name, id] : bench.receiver.getCommandNames().getTable())
        addresses.add (juce::OSCAddress ("/" + name));

    const auto message = benchMessage ((int) state.range (0));
    for (auto _ : state)
    {
        int matched = -1;
        for (int i = 0; i < addresses.size() && matched < 0; ++i)
            if (message.getAddressPattern().matches (addresses.getReference (i)))
                matched = i;
        benchmark::DoNotOptimize (matched);
    }
    state.SetLabel (benchLabel ((int) state.range (0)));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_FrameworkAddressMatchingPeer)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
} // namespace
