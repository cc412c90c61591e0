// The remote control over real UDP on this machine, driven and watched by the OSC command-line
// clients of liblo: oscsend sends each request, oscdump prints what the state output receives.
#include "FakeMidiOutputs.h"
#include "OscTestDoubles.h"
#include "document/ConnectionIdentifiers.h"
#include "document/Identifiers.h"
#include "remote/ControllersDataModel.h"
#include "remote/Lyrevale_OscReceiver.h"
#include "remote/MidiConnectionManager.h"
#include "remote/OscConnectionManager.h"
#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
/** A UDP port nobody on this machine uses right now. */
int findFreeUdpPort()
{
    juce::DatagramSocket probe (false);
    if (!probe.bindToPort (0, "127.0.0.1"))
        return 0;
    return probe.getBoundPort();
}

/** Runs the message loop until the condition holds or ten seconds have passed. */
bool waitUntil (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** oscdump listening on a port of its own, its lines written to a file. */
class OscDump
{
public:
    explicit OscDump (const juce::File& folder)
        : output (folder.getChildFile ("oscdump.txt"))
    {
        for (int attempt = 0; attempt < 5 && port == 0; ++attempt)
        {
            const auto candidate = findFreeUdpPort();
            output.deleteFile();
            juce::StringArray command ("sh", "-c");
            command.add ("exec oscdump -L " + juce::String (candidate) + " > '" + output.getFullPathName() + "' 2>&1");
            if (process.start (command))
                port = candidate;
        }
    }

    ~OscDump() { process.kill(); }

    /** Waits until oscdump printed a line that holds the text (its address, types and values). */
    bool waitForLine (const juce::String& text)
    {
        return waitUntil ([&] { return output.loadFileAsString().contains (text); });
    }

    /** How many printed lines hold the text. */
    int countLines (const juce::String& text) const
    {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (output.loadFileAsString()))
            count += line.contains (text) ? 1 : 0;
        return count;
    }

    juce::File output;
    juce::ChildProcess process;
    int port = 0;
};

/** The application's models with the controller model, its receiver on a free port and one state
    output ("monitor") that oscdump watches.
*/
struct LoopbackRig
{
    LoopbackRig()
    {
        models.startOneMinuteSongIn44();
        models.beats.setExactGrid (makeRegularGrid (0.0, 0.5, 4, 30), nullptr);
        context.store.add (controllers);
        controllers.initialise();

        OscConnectionDef monitor;
        monitor.isInput = 0;
        monitor.isActive = true;
        monitor.name = "monitor";
        monitor.address = "127.0.0.1";
        monitor.port = dump.port;
        monitor.sendLvData = true;
        osc.addConnection (monitor, -1);

        auto receive = osc.getReceiveConnection();
        receive.isActive = true;
        receive.port = findFreeUdpPort();
        osc.setReceiveConnection (receive);

        controllers.initOscReceiver (&midi, &osc, commands.manager);
        receiver().setStems (&stems);
        receiver().setPlaylists (&playlists);

        // oscdump is listening once it prints what it receives.
        juce::OSCSender probe;
        waitUntil (
            [&]
            {
                probe.connect ("127.0.0.1", dump.port);
                probe.send (juce::OSCMessage ("/ready"));
                return dump.output.loadFileAsString().contains ("/ready");
            });
    }

    Lyrevale_OscReceiver& receiver() { return *controllers.getOscReceiver(); }

    /** Sends one message with oscsend to the receiver's port: the address, the type letters and the values. */
    void oscsend (const juce::String& address, const juce::String& types = {}, const juce::StringArray& values = {})
    {
        juce::StringArray command ("oscsend", "127.0.0.1");
        command.add (juce::String (osc.getReceiveConnection().port));
        command.add (address);
        if (types.isNotEmpty())
        {
            command.add (types);
            command.addArray (values);
        }
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command));
        ASSERT_TRUE (process.waitForProcessToFinish (10000));
        ASSERT_EQ (process.getExitCode(), 0u) << command.joinIntoString (" ");
    }

    TemporaryFolder folder;
    OscDump dump { folder.getFile() };
    TestAppContext context;
    ApplicationModels models { context };
    RecordingCommands commands { { 0x300100, 0x300071 } };
    MidiConnectionManager midi { juce::ValueTree (ConnIDs::MidiConnectionsDefs),
                                 std::make_unique<FakeMidiOutputs> (juce::StringArray(), nullptr) };
    OscConnectionManager osc { juce::ValueTree (ConnIDs::OscConnectionDefs) };
    FakeStems stems;
    FakePlaylists playlists;
    ControllersDataModel controllers;
};
} // namespace

TEST (OscLoopback, QueriesSetsCommandsAndRequestsArriveFromOscsendAndRepliesReachOscdump)
{
    LoopbackRig rig;
    ASSERT_NE (rig.dump.port, 0) << "oscdump (liblo-tools) is needed";
    ASSERT_EQ (rig.receiver().getConnectedPort(), rig.osc.getReceiveConnection().port);
    auto& dsp = rig.models.dsp;

    // A set, and the model's change reported back to the state output.
    rig.oscsend ("/volume", "f", { "0.75" });
    ASSERT_TRUE (waitUntil ([&] { return dsp.masterVolume.get() == 0.75f; }));
    EXPECT_TRUE (rig.dump.waitForLine ("/volume f 0.750000"));
    rig.oscsend ("/speed", "i", { "3" });
    ASSERT_TRUE (waitUntil ([&] { return dsp.speed.get() == 2.0f; }));
    EXPECT_TRUE (rig.dump.waitForLine ("/speed f 2.000000"));

    // Queries.
    rig.oscsend ("/pan/GetValue");
    EXPECT_TRUE (rig.dump.waitForLine ("/songPan f 0.000000"));
    rig.oscsend ("/timeSig");
    EXPECT_TRUE (rig.dump.waitForLine ("/timeSig ii 4 4"));

    // A toggle command with its state, and a plain one.
    rig.oscsend ("/metronomeEnable", "i", { "1" });
    rig.oscsend ("/zoomIn");
    ASSERT_TRUE (rig.commands.waitForInvocations (2));
    EXPECT_EQ (rig.commands.invoked, juce::StringArray ({ "300100=on", "300071" }));

    // Stem and playlist requests.
    rig.oscsend ("/stemTrack2Volume");
    EXPECT_TRUE (rig.dump.waitForLine ("/stemTrack2Volume f 0.500000"));
    rig.oscsend ("/stemTrack3Solo", "i", { "1" });
    ASSERT_TRUE (waitUntil ([&] { return rig.stems.solo == 2; }));
    rig.playlists.folder = rig.folder.getFile();
    rig.folder.getFile().getChildFile ("Gig.lvpl").replaceWithText ("# Lyrevale Playlist v1.00\r\n");
    rig.oscsend ("/playlistsGetAll");
    EXPECT_TRUE (rig.dump.waitForLine ("/playlistFilename si \"" +
                                       rig.folder.getFile().getChildFile ("Gig.lvpl").getFullPathName() + "\" 0"));
    EXPECT_TRUE (rig.dump.waitForLine ("/playlistsGetAllEnd i 1"));
    rig.oscsend ("/playlistOpen", "s", { "Gig.lvpl" });
    ASSERT_TRUE (waitUntil ([&] { return rig.playlists.requests.size() == 1; }));
    rig.oscsend ("/playlistOpen", "s", { "/etc/hostname" });
    rig.oscsend ("/playlistPlayNext", "i", { "1" });
    ASSERT_TRUE (waitUntil ([&] { return rig.playlists.requests.size() == 2; }));
    EXPECT_EQ (
        rig.playlists.requests,
        juce::StringArray ("open " + rig.folder.getFile().getChildFile ("Gig.lvpl").getFullPathName(), "next 1"));

    // Notifications.
    rig.receiver().playlistContentChanged();
    EXPECT_TRUE (rig.dump.waitForLine ("/playlistSongsModified"));
}

// What a control surface sends: its buttons as floats, now and then a value as text, and a speed
// fader moved while the song stands still.
TEST (OscLoopback, AControlSurfacesFloatsTextAndSpeedChangesArriveAsMeant)
{
    LoopbackRig rig;
    ASSERT_NE (rig.dump.port, 0) << "oscdump (liblo-tools) is needed";
    auto& dsp = rig.models.dsp;
    dsp.masterVolume = 0.8f;

    rig.oscsend ("/songMuted", "f", { "1.0" });
    ASSERT_TRUE (waitUntil ([&] { return dsp.songMuted.get(); })) << "a float 1.0 mutes";
    EXPECT_TRUE (rig.dump.waitForLine ("/songMuted i 1"));

    // Handled in the order sent: the answer to the query shows that the text changed nothing.
    rig.oscsend ("/volume", "s", { "loud" });
    rig.oscsend ("/metronomeEnable", "s", { "on" });
    rig.oscsend ("/volume/GetValue");
    EXPECT_TRUE (rig.dump.waitForLine ("/volume f 0.800000"));
    EXPECT_EQ (dsp.masterVolume.get(), 0.8f);
    EXPECT_TRUE (rig.commands.invoked.isEmpty()) << "a text state switches no command";

    rig.models.transport.setPlayheadTime (2.6, nullptr, false);
    EXPECT_TRUE (rig.dump.waitForLine ("/barBeat iif 1 2 120.000000"));
    rig.oscsend ("/speed", "f", { "0.5" });
    EXPECT_TRUE (rig.dump.waitForLine ("/barBeat iif 1 2 60.000000")) << "the tempo heard at half speed";
}

TEST (OscLoopback, MarkersPlayAndThePositionIsReportedAsThePlayheadMoves)
{
    LoopbackRig rig;
    ASSERT_NE (rig.dump.port, 0) << "oscdump (liblo-tools) is needed";

    juce::ValueTree markers (IDs::ControllerData);
    for (const auto& [time, cue] : { std::pair (1.0, "1"), std::pair (3.0, "3") })
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, time, nullptr);
        marker.appendChild (OscMessageData { "monitor", "/cue", cue }.toValueTree(), nullptr);
        markers.appendChild (marker, nullptr);
    }
    rig.controllers.setSongData (markers, nullptr);

    auto& transport = rig.models.transport;
    transport.setPlayheadTime (0.5, nullptr, false);
    transport.setPlayheadTime (1.2, nullptr, false);
    EXPECT_TRUE (rig.dump.waitForLine ("/cue i 1"));
    EXPECT_TRUE (rig.dump.waitForLine ("/timeSig ii 4 4"));
    EXPECT_TRUE (rig.dump.waitForLine (" 120.000000\n")) << "the tempo of /barBeat";
    EXPECT_GE (rig.dump.countLines ("/barBeat iif"), 1);

    // A jump over a marker plays it; a jump back plays the marker then in force.
    transport.setPlayheadTime (3.5, nullptr, false);
    EXPECT_TRUE (rig.dump.waitForLine ("/cue i 3"));
    transport.setPlayheadTime (1.5, nullptr, false);
    EXPECT_TRUE (waitUntil ([&] { return rig.dump.countLines ("/cue i 1") == 2; }));
    EXPECT_EQ (rig.dump.countLines ("/cue i 3"), 1);
}

TEST (OscLoopback, DatagramsFromHostsOutsideTheAllowListAndMalformedPacketsAreLoggedAndIgnored)
{
    LoopbackRig rig;
    ASSERT_NE (rig.dump.port, 0) << "oscdump (liblo-tools) is needed";
    LogCapture log;
    auto& dsp = rig.models.dsp;
    dsp.masterVolume = 0.5f;

    // Listening on every interface, for one other host only.
    auto receive = rig.osc.getReceiveConnection();
    receive.listenEverywhere = true;
    receive.allowedHosts = "192.0.2.7";
    rig.osc.setReceiveConnection (receive);
    ASSERT_EQ (rig.receiver().getConnectedPort(), receive.port);

    rig.oscsend ("/volume", "f", { "0.25" });
    rig.oscsend ("/volume", "f", { "0.3" });
    ASSERT_TRUE (waitUntil (
        [&] { return log.containsText ("- OSC datagram from 127.0.0.1 ignored: host not in the allow-list"); }));
    EXPECT_EQ (log.count ("ignored: host not in the allow-list"), 1) << "logged once per host";

    receive.allowedHosts = "192.0.2.7, 127.0.0.1";
    rig.osc.setReceiveConnection (receive);
    rig.oscsend ("/volume", "f", { "0.25" });
    ASSERT_TRUE (waitUntil ([&] { return dsp.masterVolume.get() == 0.25f; }));
    EXPECT_EQ (log.count ("ignored"), 1);

    // Bytes that are no OSC packet, and an address pattern OSC does not allow.
    juce::DatagramSocket sender (false);
    const char garbage[] = "/volume\0\0\0\0,f\0\0\0";
    ASSERT_GT (sender.write ("127.0.0.1", receive.port, garbage, 14), 0);
    ASSERT_TRUE (waitUntil ([&] { return log.containsText ("- (14bytes with invalid format)"); }));
    rig.oscsend ("/vol ume", "f", { "0.9" });
    ASSERT_TRUE (waitUntil ([&] { return log.count ("bytes with invalid format)") == 2; }));
    EXPECT_EQ (dsp.masterVolume.get(), 0.25f);

    // Back on loopback only, the allow-list no longer matters for this machine.
    receive.listenEverywhere = false;
    receive.allowedHosts = "";
    rig.osc.setReceiveConnection (receive);
    rig.oscsend ("/volume", "f", { "0.5" });
    ASSERT_TRUE (waitUntil ([&] { return dsp.masterVolume.get() == 0.5f; }));
}

TEST (OscLoopback, AnOutputWithItsPortOrAddressTypedWrongSendsNothingInsteadOfReachingAnotherPeer)
{
    LoopbackRig rig;
    ASSERT_NE (rig.dump.port, 0) << "oscdump (liblo-tools) is needed";
    const auto port = rig.dump.port;

    // Each of these would reach oscdump (or nothing, silently): port 65536 + p goes out on port p, and
    // the system reads "127.1" and "2130706433" as 127.0.0.1.
    struct Case
    {
        juce::String address;
        int port;
    };
    const Case cases[] = { { "127.0.0.1", 65536 + port },
                           { "127.1", port },
                           { "2130706433", port },
                           { "127.0.0.1:" + juce::String (port), port },
                           { "127.0.0.300", port } };
    int index = 0;
    for (const auto& c : cases)
    {
        const auto name = "wrong " + juce::String (index++);
        OscConnectionDef output;
        output.isInput = 0;
        output.isActive = true;
        output.name = name;
        output.address = c.address;
        output.port = c.port;
        rig.osc.addConnection (output, -1);

        rig.context.dialogs.reset();
        EXPECT_FALSE (rig.osc.sendMessage ({ name, "/wrongPeer", "1" })) << c.address;
        ASSERT_NE (rig.osc.getSender (name), nullptr);
        EXPECT_FALSE (rig.osc.getSender (name)->isConnected()) << "its lamp in \"Send OSC To\" stays grey";
        const auto notices = rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << c.address;
        EXPECT_EQ (notices[0].title, "OSC Connection error");
        EXPECT_EQ (notices[0].message, "Error: could not connect to UDP port " + juce::String (c.port));
    }

    // Sent after them over the same loopback, this one arrives; the ones before it did not.
    EXPECT_TRUE (rig.osc.sendMessage ({ "monitor", "/rightPeer", "2" }));
    EXPECT_TRUE (rig.dump.waitForLine ("/rightPeer i 2"));
    EXPECT_EQ (rig.dump.countLines ("/wrongPeer"), 0);
}
