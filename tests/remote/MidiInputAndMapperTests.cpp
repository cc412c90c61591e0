/*
 * Drives the connection manager and the command mapper through a rig of made-up devices, following
 * messages from a device to an invoked command and from a description to the bytes sent.
 * Connections are added to the manager first and activated by name; map entries are put in place
 * before the mapper is made. Incoming messages and command invocations may still be queued when a
 * call returns, so the tests drain or pump the message queue before looking at the recorded
 * results.
 */
#include "MidiTestRig.h"
#include "document/ConnectionIdentifiers.h"
#include "remote/MidiConnectionManager.h"
#include "remote/MidiToCommandMapper.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using lyrevale::test::MidiRig;

namespace
{
using lyrevale::test::disabledCommand;
using lyrevale::test::loopCommand;
using lyrevale::test::makeConnection;
using lyrevale::test::playCommand;

// The command id is hexadecimal text without a prefix: "7777" stands for command 0x7777. Each call
// makes a fresh tree, which matters because a ValueTree can have only one parent.
juce::ValueTree makeMapEntry (const juce::String& commandId, const MidiMessageData& message)
{
    juce::ValueTree command (ConnIDs::MidiCmd);
    command.setProperty (ConnIDs::commandId, commandId, nullptr);
    command.appendChild (message.toValueTree(), nullptr);
    return command;
}

// The connection is given by its own name, "Foot", not by the name of the device behind it,
// "Pedal". The second parameter keeps its default.
MidiMessageData describe (int type, int param1, int channel, const juce::String& connection = "Foot")
{
    MidiMessageData message;
    message.connectionName = connection;
    message.type = type;
    message.param1 = param1;
    message.channel = channel;
    return message;
}
} // namespace

TEST (MidiConnectionManager, BindsInputsByIdentifierOrElseByTheirDeviceName)
{
    MidiRig rig;
    EXPECT_TRUE (rig.inputState->enabled.empty()) << "the default connections have no device";

    // Index -1 appends. The default connection stays at index 0, so these three land at 1, 2 and
    // 3, the indexes that the lookups below expect.
    rig.manager->addConnection (makeConnection (true, "Foot", "Pedal", "in-1"), -1);
    // No present device has the identifier "in-old", so only the device name "Keys" can lead this
    // connection to "in-2".
    rig.manager->addConnection (makeConnection (true, "Replugged", "Keys", "in-old"), -1);
    rig.manager->addConnection (makeConnection (true, "Idle", "Keys", "in-2", false), -1);
    for (const auto* name : { "Foot", "Replugged", "Idle" })
        rig.manager->inputActiveChanged (name);

    // "in-2" is open on behalf of "Replugged" alone. "Idle" names the same device but is inactive,
    // so it counts as not connected although its device is enabled.
    EXPECT_EQ (rig.inputState->enabled, (std::set<juce::String> { "in-1", "in-2" }));
    EXPECT_TRUE (rig.manager->isInputConnected ("Foot"));
    EXPECT_TRUE (rig.manager->isInputConnected ("Replugged"));
    EXPECT_FALSE (rig.manager->isInputConnected ("Idle"));
    EXPECT_FALSE (rig.manager->isInputConnected ("default"));

    // The identifier that changed is stored anew.
    MidiConnectionData found;
    // The flag limits the search to active connections, and the last argument is the index to
    // start from. From the start, "Replugged" at 2 is found; from 3 on there is only the inactive
    // "Idle", found when the flag is false and otherwise answered with -1.
    EXPECT_EQ (rig.manager->findConnectionByDeviceName ("Keys", ConnectionDir::input, found, true), 2);
    EXPECT_EQ (found.deviceIdentifier, "in-2");
    EXPECT_EQ (rig.manager->findConnectionByDeviceName ("Keys", ConnectionDir::input, found, false, 3), 3);
    EXPECT_EQ (found.name, "Idle");
    EXPECT_EQ (rig.manager->findConnectionByDeviceName ("Keys", ConnectionDir::input, found, true, 3), -1);

    // Moving "Foot" to the keyboard closes the pedal, which no other active connection uses.
    auto foot = rig.manager->getListTree (ConnectionDir::input).getChild (1);
    // The tree is a handle to the manager's own data, so these edits change the stored connection
    // directly.
    foot.setProperty (ConnIDs::midiConnDeviceName, "Keys", nullptr);
    foot.setProperty (ConnIDs::midiConnDeviceIdentifier, "in-2", nullptr);
    // The old identifier has to be passed along, since the tree already holds the new one and the
    // manager must know which device to let go.
    rig.manager->inputDeviceChanged ("Foot", "in-1");
    EXPECT_EQ (rig.inputState->enabled, (std::set<juce::String> { "in-2" }));
}

TEST (MidiConnectionManager, SendsTheExactBytesOfEachKind)
{
    struct Case
    {
        int type, param1, param2, channel;
        std::vector<juce::String> sent;
    };
    // Each text starts with the identifier of the port that got the bytes. A program change with a
    // bank sends two messages, the bank select first, and an unsupported type such as 0xE0 sends
    // none.
    const Case cases[] = {
        { MidiMessageData::noteOn, 60, -1, 1, { "out-1: 90 3c 7f" } },
        { MidiMessageData::noteOn, 60 + 128, 200, 16, { "out-1: 9f 7f 7f" } }, // held to 127, never wrapped
        { MidiMessageData::noteOff, 61, 99, 2, { "out-1: 81 3d 00" } },
        { MidiMessageData::controlChange, 64, -1, 0, { "out-1: b0 40 7f" } },
        { MidiMessageData::programChange, 7, 5, 10, { "out-1: b9 00 05", "out-1: c9 07" } },
        { MidiMessageData::programChange, 7, -1, 10, { "out-1: c9 07" } },
        { 0xE0, 7, 5, 1, {} },
    };

    MidiRig rig;
    rig.manager->addConnection (makeConnection (false, "Synth", "Synth", "out-1"), -1);
    for (const auto& c : cases)
    {
        // The rig and its log serve all rows, so what the last row sent has to go first.
        rig.outputLog->sent.clear();
        auto message = describe (c.type, c.param1, c.channel, "Synth");
        message.param2 = c.param2;
        // The result tells whether anything was sent, so it must be false for the row with no
        // bytes.
        EXPECT_EQ (rig.manager->sendMidiMessage (message), !c.sent.empty());
        EXPECT_EQ (rig.outputLog->sent, c.sent) << c.type << " " << c.param1;
    }
    EXPECT_TRUE (rig.manager->isOutputConnected ("Synth"));
    EXPECT_FALSE (rig.manager->isOutputConnected ("default"));
}

TEST (MidiConnectionManager, FollowsDevicesThatGoAndComeBackUnderAnotherIdentifier)
{
    MidiRig rig;
    rig.manager->addConnection (makeConnection (false, "Synth", "Synth", "out-1"), -1);
    rig.manager->addConnection (makeConnection (true, "Foot", "Pedal", "in-1"), -1);
    rig.manager->inputActiveChanged ("Foot");
    // Makes sure that an output is held before the device goes away; otherwise the count of open
    // ports below would prove nothing.
    ASSERT_NE (rig.manager->getMidiOutput ("Synth"), nullptr);
    EXPECT_FALSE (rig.manager->pollDevices()) << "nothing changed";

    // Unplugged: the output lets go of its device and the input is closed.
    rig.outputLog->present = juce::Array<juce::MidiDeviceInfo>();
    rig.inputState->present = lyrevale::test::devices ({ { "Keys", "in-2" } });
    EXPECT_TRUE (rig.manager->pollDevices());
    // The fake port lowers this count in its destructor, so zero means that the port was really
    // released, not merely marked as gone.
    EXPECT_EQ (rig.outputLog->open, 0);
    EXPECT_FALSE (rig.manager->isInputConnected ("Foot"));
    EXPECT_FALSE (rig.manager->sendMidiMessage (describe (MidiMessageData::noteOn, 60, 1, "Synth")));

    // Plugged in again, the system numbers them anew; their names find them.
    rig.outputLog->present = lyrevale::test::devices ({ { "Synth", "out-7" } });
    // Both devices return under new identifiers, "out-7" and "in-9", so the identifiers stored in
    // the connections match nothing and only the names can.
    rig.inputState->present = lyrevale::test::devices ({ { "Keys", "in-2" }, { "Pedal", "in-9" } });
    EXPECT_TRUE (rig.manager->pollDevices());
    EXPECT_TRUE (rig.manager->isInputConnected ("Foot"));
    EXPECT_TRUE (rig.manager->sendMidiMessage (describe (MidiMessageData::noteOn, 60, 1, "Synth")));
    // The log was not cleared, so the last entry is the one to look at.
    EXPECT_EQ (rig.outputLog->sent.back(), "out-7: 90 3c 7f");
    MidiConnectionData synth;
    ASSERT_TRUE (rig.manager->findActiveConnection (ConnectionDir::output, "Synth", synth));
    // The new identifier is written back to the connection.
    EXPECT_EQ (synth.deviceIdentifier, "out-7");
}

TEST (MidiConnectionManager, IncomingMessagesGoToTheNewestOneShotHandlerElseToTheMapper)
{
    MidiRig rig;
    // Channel 0 matches any channel, which lets the pedal's messages on channel 3 reach this
    // entry.
    rig.map.appendChild (makeMapEntry ("301900", describe (MidiMessageData::controlChange, 64, 0)), nullptr);
    rig.makeMapper();
    rig.manager->addConnection (makeConnection (true, "Foot", "Pedal", "in-1"), -1);
    rig.manager->inputActiveChanged ("Foot");

    // The addresses of these vectors also serve as the keys under which the handlers are added and
    // removed.
    std::vector<juce::String> first, second;
    // Returning false keeps a handler listening; returning true ends it after the message.
    rig.manager->addMessageHandler (&first, [&] (const juce::MidiMessage& m, const juce::String& device)
                                    { return first.push_back (device + " " + juce::String (m.getControllerValue())), false; });
    rig.manager->addMessageHandler (&second, [&] (const juce::MidiMessage& m, const juce::String& device)
                                    { return second.push_back (device + " " + juce::String (m.getControllerValue())), true; });
    // A second handler under a key already in use is ignored. Had it been added as the newest or
    // replaced the earlier one, it would have taken the first message and "Pedal 1" would be
    // missing from the second list.
    rig.manager->addMessageHandler (&second, [] (const juce::MidiMessage&, const juce::String&) { return true; });

    // Played on the input thread, as the device would.
    const auto pedal = [&rig] (int value)
    {
        // Joining the thread guarantees that the message has been handed over before the queue is
        // drained, so the order of the calls is the order of arrival.
        std::thread ([&rig, value] { rig.inputs->play ("Pedal", juce::MidiMessage::controllerEvent (3, 64, value)); })
            .join();
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    };

    pedal (1);
    pedal (2);
    pedal (3);
    // Value 1 goes to the newer handler, which is then done; 2 and 3 fall to the older one.
    EXPECT_EQ (second, (std::vector<juce::String> { "Pedal 1" })) << "done after its first message";
    EXPECT_EQ (first, (std::vector<juce::String> { "Pedal 2", "Pedal 3" })) << "it goes on until it is done";
    EXPECT_TRUE (rig.target.invoked.empty()) << "the mapper hears nothing while a handler listens";

    rig.manager->removeMessageHandler (&first);
    pedal (4);
    // With the last handler removed, the same controller reaches the mapper. The test waits for
    // the command itself, as its invocation may come later than the message.
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return rig.target.invoked.size() == 1; }, 10000));
    EXPECT_EQ (rig.target.invoked[0], loopCommand);

    // After shut-down, messages on their way find no manager.
    rig.manager->postIncomingMessage ("Pedal", juce::MidiMessage::controllerEvent (1, 64, 5));
    // The message is posted but not yet delivered when the manager shuts down; draining afterwards
    // must neither reach the mapper nor touch the manager. The one invocation left is that of
    // value 4.
    rig.manager->shutdown();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (rig.target.invoked.size(), 1u);
    EXPECT_TRUE (rig.inputState->enabled.empty());
}

TEST (MidiToCommandMapper, MatchesKindChannelNumberAndSourceDevice)
{
    struct Case
    {
        const char* what;
        MidiMessageData description;
        juce::MidiMessage message;
        juce::String device;
        bool fires;
    };
    // A description matches on type, channel, first parameter and the device of an active
    // connection; the value is not compared, so a controller at 0 fires too. A Note On of velocity
    // 0 counts as a Note Off by MIDI convention and must not fire a Note On mapping. "Sleeping"
    // names the right device, but being inactive it matches nothing.
    const Case cases[] = {
        { "CC on any channel, any value", describe (0xB0, 64, 0), juce::MidiMessage::controllerEvent (9, 64, 0), "Pedal", true },
        { "CC of another number", describe (0xB0, 64, 0), juce::MidiMessage::controllerEvent (9, 65, 0), "Pedal", false },
        { "from another device", describe (0xB0, 64, 0), juce::MidiMessage::controllerEvent (1, 64, 9), "Keys", false },
        { "on its channel", describe (0xB0, 64, 2), juce::MidiMessage::controllerEvent (2, 64, 9), "Pedal", true },
        { "on another channel", describe (0xB0, 64, 2), juce::MidiMessage::controllerEvent (3, 64, 9), "Pedal", false },
        { "Note On", describe (0x90, 60, 1), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), "Pedal", true },
        { "Note On without velocity", describe (0x90, 60, 1), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), "Pedal", false },
        { "Note Off for a Note On", describe (0x90, 60, 1), juce::MidiMessage::noteOff (1, 60), "Pedal", false },
        { "Note Off", describe (0x80, 60, 1), juce::MidiMessage::noteOff (1, 60), "Pedal", true },
        { "Program Change", describe (0xC0, 5, 0), juce::MidiMessage::programChange (4, 5), "Pedal", true },
        { "pitch wheel", describe (0xE0, 0, 0), juce::MidiMessage::pitchWheel (1, 0), "Pedal", false },
        { "inactive connection", describe (0xB0, 64, 0, "Sleeping"), juce::MidiMessage::controllerEvent (1, 64, 9), "Pedal", false },
    };

    for (const auto& c : cases)
    {
        // A fresh rig for each row keeps entries and recorded commands from leaking into the next.
        MidiRig rig;
        rig.manager->addConnection (makeConnection (true, "Foot", "Pedal", "in-1"), -1);
        rig.manager->addConnection (makeConnection (true, "Sleeping", "Pedal", "in-1", false), -1);
        rig.map.appendChild (makeMapEntry ("301900", c.description), nullptr);
        auto& mapper = rig.makeMapper();
        EXPECT_EQ (mapper.handleIncomingMessage (c.message, c.device), c.fires) << c.what;
        // Draining matters most for the rows that must not fire: a command invoked by mistake
        // would otherwise still be in the queue and go unseen.
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        EXPECT_EQ (rig.target.invoked, c.fires ? std::vector<juce::CommandID> { loopCommand } : std::vector<juce::CommandID>())
            << c.what;
    }
}

TEST (MidiToCommandMapper, InvokesEveryMatchingEnabledCommandInEntryOrder)
{
    MidiRig rig;
    rig.manager->addConnection (makeConnection (true, "Foot", "Pedal", "in-1"), -1);
    const auto note = describe (0x90, 60, 0);
    // Four entries share one message: two usable commands, one that is disabled below and one that
    // the target does not know.
    for (const auto* id : { "300030", "301900", "300034", "123456" })
        rig.map.appendChild (makeMapEntry (id, note), nullptr);
    rig.target.disabled.add (disabledCommand);
    auto& mapper = rig.makeMapper();

    EXPECT_TRUE (mapper.getMappingsFor (0x123456).empty()) << "unknown commands are dropped";
    EXPECT_TRUE (mapper.handleIncomingMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), "Pedal"));
    // Waits for the two expected commands, then drains once more so that a wrongly invoked third
    // would show up in the comparison.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return rig.target.invoked.size() >= 2; }, 10000));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (rig.target.invoked, (std::vector<juce::CommandID> { playCommand, loopCommand }));
}

TEST (MidiToCommandMapper, StoresOnlyCommandsWithMappingsAndReloadDropsEdits)
{
    MidiRig rig;
    rig.map.appendChild (makeMapEntry ("301900", describe (0xB0, 64, 0, "default")), nullptr);
    rig.map.appendChild (makeMapEntry ("7777", describe (0xB0, 1, 0, "default")), nullptr);
    auto& mapper = rig.makeMapper();

    mapper.addMapping (playCommand, describe (0x90, 60, 1));
    // Index 0 puts this mapping ahead of the earlier one, so note 62 comes first and note 60 moves
    // to index 1.
    mapper.addMapping (playCommand, describe (0x90, 62, 1), 0);
    mapper.addMapping (0x7777, describe (0x90, 62, 1));
    mapper.removeMapping (loopCommand, 0);
    EXPECT_EQ (mapper.getMapping (playCommand, 0).param1, 62);
    EXPECT_EQ (mapper.getMapping (playCommand, 1).param1, 60);

    // Leaving without storing: the settings are what they were, and reloading restores them.
    mapper.reloadFromSettings();
    // The removed mapping is back and the added ones are gone, which shows that the edits touched
    // only the mapper's own copy until stored.
    EXPECT_EQ (mapper.getMappingsFor (loopCommand).size(), 1u);
    EXPECT_TRUE (mapper.getMappingsFor (playCommand).empty());

    // The same kind of edits again, this time stored: the loop command is left without mappings
    // and the play command has one.
    mapper.removeMapping (loopCommand, 0);
    mapper.addMapping (playCommand, describe (0x90, 60, 1));
    mapper.storeToSettings();
    ASSERT_EQ (rig.map.getNumChildren(), 1) << "the emptied and the unknown commands are not written";
    // The id is written back as the same hexadecimal text that entries are read from.
    EXPECT_EQ (rig.map.getChild (0)[ConnIDs::commandId].toString(), "300030");
    // The whole description survives, its connection name "Foot" included, although this rig has
    // had no such connection added.
    EXPECT_EQ (MidiMessageData::fromValueTree (rig.map.getChild (0).getChild (0)), describe (0x90, 60, 1));

    mapper.clearAllMappings();
    EXPECT_TRUE (mapper.getMappingsFor (playCommand).empty());
}
