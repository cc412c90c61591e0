/*
 * Exercises the MIDI and OSC connection managers against connection lists kept in a
 * juce::ValueTree that the test creates. A ValueTree is a handle to shared nodes, so what a
 * manager writes can be read back through the tree, and a property set on the tree reaches the
 * manager. Building a second manager on the same tree plays the part of the next start. MIDI goes
 * to a fake that logs what it is sent, while OSC goes to a real receiver on the loopback address.
 */
#include "FakeMidiOutputs.h"
#include "document/ConnectionIdentifiers.h"
#include "remote/MidiConnectionManager.h"
#include "remote/OscConnectionManager.h"

#include <gtest/gtest.h>

using lyrevale::test::FakeMidiOutputs;

namespace
{
// The device text serves as the identifier and, with a prefix, as the name: "s1" gives "Device
// s1". No uid is set, as addConnection returns the one it assigned.
MidiConnectionData makeOutput (const juce::String& name, const juce::String& device, bool active = true)
{
    MidiConnectionData connection;
    connection.isInput = false;
    connection.isActive = active;
    connection.name = name;
    connection.deviceName = "Device " + device;
    connection.deviceIdentifier = device;
    connection.channel = 1;
    return connection;
}

std::vector<int> uidsOf (const juce::ValueTree& list)
{
    std::vector<int> uids;
    for (const auto& child : list)
        uids.push_back (child.getProperty (ConnIDs::uid));
    return uids;
}

struct ChangeCounter : MidiConnectionManager::Listener, OscConnectionManager::Listener
{
    void midiConnectionsChanged (const juce::ValueTree&) override { ++changes; }
    void oscConnectionsChanged (const juce::ValueTree&) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (MidiConnectionManager, FirstStartHasADefaultConnectionEachWayAndRenumbersUids)
{
    juce::ValueTree definitions (ConnIDs::MidiConnectionsDefs);
    {
        // The manager lives only inside this block. The defaults it adds stay in definitions,
        // which the checks after the block read.
        MidiConnectionManager manager (definitions, std::make_unique<FakeMidiOutputs> (juce::StringArray(), nullptr));
        EXPECT_EQ (manager.getConnectionNames (ConnectionDir::input), juce::StringArray ("default"));
        EXPECT_EQ (manager.getConnectionNames (ConnectionDir::output), juce::StringArray ("default"));
        EXPECT_TRUE (manager.isActiveConnection (ConnectionDir::output, "default"));
        EXPECT_EQ (manager.getNumInputConnections(), 1);
    }
    auto inputs = definitions.getChildWithName (ConnIDs::MidiConnInputs);
    auto outputs = definitions.getChildWithName (ConnIDs::MidiConnOutputs);
    EXPECT_EQ (uidsOf (inputs), (std::vector<int> { 1000 }));
    // One sequence runs through both lists, inputs first, so the single input gets 1000 and the
    // single output 1001.
    EXPECT_EQ (uidsOf (outputs), (std::vector<int> { 1001 }));

    // Uids saved out of order or twice are numbered again at the next start.
    outputs.getChild (0).setProperty (ConnIDs::uid, 1000, nullptr);
    // Appended to the tree itself, past addConnection, as in a list read from saved settings. The
    // output just set to 1000 now repeats the input's uid.
    outputs.appendChild (makeOutput ("Synth", "s1").toValueTree(), nullptr);
    MidiConnectionManager manager (definitions, std::make_unique<FakeMidiOutputs> (juce::StringArray(), nullptr));
    EXPECT_EQ (uidsOf (outputs), (std::vector<int> { 1001, 1002 }));

    // A new connection takes the smallest free uid.
    outputs.getChild (1).setProperty (ConnIDs::uid, 1003, nullptr);
    // The outputs now hold 1001 and 1003, so this one gets 1000 and the next addition 1002, the
    // gap between them. Index 1 puts it between "default" and "Synth"; the uid has no bearing on
    // the position.
    EXPECT_EQ (manager.addConnection (makeOutput ("Pedal", "p1"), 1), 1000);
    EXPECT_EQ (manager.getConnectionNames (ConnectionDir::output), juce::StringArray ({ "default", "Pedal", "Synth" }));
    // An index past the end appends: with three outputs in the list, 99 becomes 3.
    EXPECT_EQ (manager.addConnection (makeOutput ("Last", "p2"), 99), 1002);
    EXPECT_EQ (manager.getConnectionNames (ConnectionDir::output)[3], "Last");

    MidiConnectionData read;
    EXPECT_TRUE (manager.getConnection (ConnectionDir::output, 2, read));
    EXPECT_EQ (read.name, "Synth");
    EXPECT_FALSE (manager.getConnection (ConnectionDir::output, 4, read));
}

TEST (MidiConnectionManager, SendsByConnectionNameToTheBoundDevice)
{
    auto log = std::make_shared<FakeMidiOutputs::Log>();
    juce::ValueTree definitions (ConnIDs::MidiConnectionsDefs);
    MidiConnectionManager manager (definitions,
                                   std::make_unique<FakeMidiOutputs> (juce::StringArray ({ "s1", "s2" }), log));
    manager.addConnection (makeOutput ("Synth", "s1"), -1);
    manager.addConnection (makeOutput ("Synth again", "s1"), -1);
    manager.addConnection (makeOutput ("Off", "s2", false), -1);
    manager.addConnection (makeOutput ("Unplugged", "gone"), -1);

    MidiMessageData programChange;
    programChange.connectionName = "Synth";
    programChange.type = MidiMessageData::programChange;
    programChange.param1 = 44;
    programChange.param2 = 2;
    programChange.channel = 3;
    EXPECT_TRUE (manager.sendMidiMessage (programChange));

    auto second = programChange;
    second.connectionName = "Synth again";
    second.param2 = -1;
    EXPECT_TRUE (manager.sendMidiMessage (second));

    // Four reasons to refuse: an inactive connection, a device the fake does not offer, a name no
    // connection has, and the default output, which is active but was given no device here.
    for (const auto* name : { "Off", "Unplugged", "nobody", "default" })
    {
        auto unsent = programChange;
        unsent.connectionName = name;
        EXPECT_FALSE (manager.sendMidiMessage (unsent)) << name;
    }

    // The low half of the status byte is the channel less one, so the message's channel 3 gives b2
    // and c2. Bank 2 goes first, as controller 0, because it takes effect at the next program
    // change; program 44 is 2c in hex. The second message has bank -1 and sends no bank select.
    EXPECT_EQ (log->sent, (std::vector<juce::String> { "s1: b2 00 02", "s1: c2 2c", "s1: c2 2c" }));
    EXPECT_EQ (log->opened, 1) << "two names bound to one device share it";

    // A change of the connections lets the devices go; the next message binds again.
    ChangeCounter counter;
    manager.addListener (&counter);
    // Edited in the tree rather than through the manager, which still has to notice. Child 0 is
    // the default output, so child 1 is "Synth".
    definitions.getChildWithName (ConnIDs::MidiConnOutputs)
        .getChild (1)
        .setProperty (ConnIDs::midiConnIsActive, false, nullptr);
    // The counter is destroyed before the manager, so it has to come off the listener list first.
    manager.removeListener (&counter);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (log->open, 0);
    EXPECT_FALSE (manager.sendMidiMessage (programChange));
}

TEST (OscConnectionManager, FirstStartHasAReceiveConnectionAndADefaultOutput)
{
    juce::ValueTree definitions (ConnIDs::OscConnectionDefs);
    OscConnectionManager manager (definitions);

    OscConnectionDef receive, output;
    ASSERT_TRUE (manager.getConnection (ConnectionDir::input, 0, receive));
    ASSERT_TRUE (manager.getConnection (ConnectionDir::output, 0, output));
    EXPECT_EQ (receive.name, "Lyrevale");
    EXPECT_FALSE (receive.isActive);
    EXPECT_EQ (receive.address, "127.0.0.1");
    EXPECT_EQ (receive.port, 8000);
    EXPECT_EQ (receive.uid, 1000);
    EXPECT_EQ (output.name, "default");
    EXPECT_TRUE (output.isActive);
    EXPECT_EQ (output.address, "");
    EXPECT_EQ (output.port, 9000);
    EXPECT_EQ (output.uid, 1001);

    // Without an address there is nowhere to send to.
    EXPECT_EQ (manager.getSender ("default"), nullptr);
    EXPECT_FALSE (manager.sendMessage ({ "default", "/play", "1" }));
}

TEST (OscConnectionManager, SendsTypedMessagesToTheNamedOutput)
{
    // A receiver on this machine stands for the app on the network.
    juce::OSCReceiver receiver;
    // Another program may hold a port, so up to a hundred are tried, 47000 to 47099, and the first
    // that binds is kept. Zero stands for none found.
    int port = 0;
    for (int candidate = 47000; candidate < 47100 && port == 0; ++candidate)
        if (receiver.connect (candidate))
            port = candidate;
    ASSERT_NE (port, 0);

    // RealtimeCallback delivers on the receiver's own network thread, so the test can block in
    // wait() without running a message loop. In return, received is shared between two threads and
    // needs the lock.
    struct Collector : juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
    {
        void oscMessageReceived (const juce::OSCMessage& message) override
        {
            const juce::ScopedLock lock (section);
            juce::String text = message.getAddressPattern().toString();
            for (const auto& argument : message)
            {
                if (argument.isInt32())
                    text << " i" << argument.getInt32();
                else if (argument.isFloat32())
                    text << " f" << argument.getFloat32();
                else if (argument.isString())
                    text << " s" << argument.getString();
            }
            received.push_back (text);
            arrived.signal();
        }

        juce::CriticalSection section;
        std::vector<juce::String> received;
        juce::WaitableEvent arrived;
    } collector;
    receiver.addListener (&collector);

    juce::ValueTree definitions (ConnIDs::OscConnectionDefs);
    OscConnectionManager manager (definitions);
    OscConnectionDef lights;
    lights.isInput = 0;
    lights.isActive = true;
    lights.name = "Lights";
    lights.address = "127.0.0.1";
    lights.port = port;
    manager.addConnection (lights, -1);
    lights.name = "Lights too";
    manager.addConnection (lights, -1);

    EXPECT_EQ (manager.getSender ("Lights"), manager.getSender ("Lights too")) << "one destination, one sender";

    // The address gains its missing slash, and each line of the text becomes one argument, typed
    // by how it reads: int 1, float 0.5, string "hello".
    EXPECT_TRUE (manager.sendMessage ({ "Lights", "scene/1", "1\n0.5\nhello" }));
    // Waiting here before the next send keeps the two arrivals apart, as two signals before a wait
    // would count as one. The ten seconds are only an upper limit.
    ASSERT_TRUE (collector.arrived.wait (10000));
    EXPECT_TRUE (manager.sendMessage ({ "Lights", "   ", "1" })) << "a blank address sends nothing and counts as sent";
    EXPECT_FALSE (manager.sendMessage ({ "Lights", "/a b", "1" })) << "an address OSC does not allow is refused";
    EXPECT_TRUE (manager.sendMessage ({ "Lights too", "/end", "" }));
    ASSERT_TRUE (collector.arrived.wait (10000));

    receiver.removeListener (&collector);
    receiver.disconnect();
    const juce::ScopedLock lock (collector.section);
    // The whole list is compared, so a message let out for the blank or the refused address would
    // show up as an extra entry.
    EXPECT_EQ (collector.received, (std::vector<juce::String> { "/scene/1 i1 f0.5 shello", "/end" }));
}

TEST (OscConnectionManager, StateOutputsNeverPointAtTheOwnReceivePort)
{
    juce::ValueTree definitions (ConnIDs::OscConnectionDefs);
    {
        // This manager exists only to store port 8100 in the tree. It is gone when the outputs are
        // added, so checking them falls to the construction of the next manager.
        OscConnectionManager manager (definitions);
        auto receive = manager.getReceiveConnection();
        receive.port = 8100;
        receive.address = "192.0.2.1";
        manager.setReceiveConnection (receive);
    }
    auto outputs = definitions.getChildWithName (ConnIDs::OscConnOutputs);
    const auto addOutput = [&] (const char* name, const char* address, int port)
    {
        OscConnectionDef output;
        output.isInput = 0;
        output.isActive = true;
        output.name = name;
        output.address = address;
        output.port = port;
        output.sendLvData = true;
        outputs.appendChild (output.toValueTree(), nullptr);
    };
    // Only this output matches the receive connection in both host and port. The next two differ
    // in one of them, and keep sending state.
    addOutput ("self", "127.0.0.1", 8100);
    addOutput ("other port", "127.0.0.1", 8101);
    addOutput ("other host", "192.0.2.10", 8100);

    struct ReceiveWatcher : OscConnectionManager::Listener
    {
        void oscReceiveConnectionChanged (const OscConnectionDef& receive) override { ports.push_back (receive.port); }
        std::vector<int> ports;
    } watcher;

    OscConnectionManager manager (definitions);
    manager.addListener (&watcher);
    const auto sendsState = [&] (const juce::String& name)
    {
        for (const auto& output : outputs)
            if (output.getProperty (ConnIDs::oscConnName).toString() == name)
                return (bool) output.getProperty (ConnIDs::oscSendLVData);
        return false;
    };
    EXPECT_EQ (manager.getReceiveConnection().port, 8100);
    EXPECT_EQ (manager.getReceiveConnection().address, "127.0.0.1") << "the receiver listens on this machine";
    EXPECT_FALSE (sendsState ("self")) << "cleared at the start";
    EXPECT_TRUE (sendsState ("other port"));
    EXPECT_TRUE (sendsState ("other host"));

    OscConnectionDef added;
    added.isInput = 0;
    added.isActive = true;
    added.name = "added";
    added.address = "localhost";
    added.port = 8100;
    added.sendLvData = true;
    manager.addConnection (added, -1);
    EXPECT_FALSE (sendsState ("added")) << "cleared at insertion";

    // A new receive port: the editors check the outputs again.
    auto receive = manager.getReceiveConnection();
    // 8101 is the port that "other port" sends to on this machine, so that output becomes the one
    // pointing back.
    receive.port = 8101;
    receive.isActive = true;
    manager.setReceiveConnection (receive);
    EXPECT_EQ (watcher.ports, std::vector<int> ({ 8101 }));
    EXPECT_EQ ((int) definitions.getChildWithName (ConnIDs::OscConnInputs).getChild (0).getProperty (ConnIDs::oscConnPort), 8101);
    manager.checkStateOutputsForLoopback();
    EXPECT_FALSE (sendsState ("other port"));
    EXPECT_TRUE (sendsState ("other host"));
    manager.removeListener (&watcher);

    struct Case
    {
        juce::String address;
        bool own;
    };
    for (const auto& c : { Case { "127.0.0.1", true }, Case { "127.0.1.1", true }, Case { "localhost", true },
                           Case { "::1", true }, Case { "192.0.2.10", false }, Case { "", false },
                           Case { "0.0.0.0", false }, Case { "not an address", false },
                           Case { juce::IPAddress::getLocalAddress().toString(), true } })
        EXPECT_EQ (OscConnectionManager::isOwnAddress (c.address), c.own) << c.address;
}

TEST (OscConnectionManager, RenamingAnOutputDropsItsSender)
{
    juce::ValueTree definitions (ConnIDs::OscConnectionDefs);
    OscConnectionManager manager (definitions);
    OscConnectionDef lights;
    lights.isInput = 0;
    lights.isActive = true;
    lights.name = "Lights";
    lights.address = "127.0.0.1";
    lights.port = 47990;
    manager.addConnection (lights, -1);

    const auto before = manager.getSender ("Lights");
    ASSERT_NE (before, nullptr);
    // Index 0 is the default output, so "Lights" is at 1.
    manager.renameConnection (ConnectionDir::output, 1, "Stage");
    EXPECT_EQ (manager.getSender ("Lights"), nullptr);
    const auto after = manager.getSender ("Stage");
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before) << "a new sender for the renamed output";
}
