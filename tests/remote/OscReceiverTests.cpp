/*
 * Drives an OSC receiver with messages built in memory and checks what reaches the app models, the
 * fake mixer, the fake playlists and the command recorder. A message goes in through handleMessage
 * or handlePacket, its effect is read back from those objects, and replies are compared as text
 * such as "/volume f0.765". Outputs come in two forms, one for this machine and one for other
 * hosts, which differ where a playlist or song path is sent. Many tests keep one rig for a whole
 * series of messages, so the state left by one step is the start of the next and their order
 * matters. The last two tests go beyond the rig: one builds the receiver through
 * ControllersDataModel, the other binds real UDP ports.
 */
#include "FakeMidiOutputs.h"
#include "OscTestDoubles.h"
#include "document/ConnectionIdentifiers.h"
#include "document/Identifiers.h"
#include "document/Utf8Text.h"
#include "remote/ControllersDataModel.h"
#include "remote/Lyrevale_OscReceiver.h"
#include "remote/MidiConnectionManager.h"
#include "remote/OscConnectionManager.h"
#include "support/ApplicationModels.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"
#include "ui/controls/SliderOscSender.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lyrevale::test;

namespace
{
// Member order matters: the models are built on the context, and the receiver comes last so that
// it is destroyed first, while the output, stems and playlists it was handed by pointer still
// exist.
struct ReceiverRig
{
    ReceiverRig()
    {
        receiver.setStateOutput (&output);
        receiver.setStems (&stems);
        receiver.setPlaylists (&playlists);
    }

    /** Handles the message and gives back the replies it sent (the forms for this machine). */
    std::vector<juce::String> handle (const juce::OSCMessage& message)
    {
        // Drops what earlier messages sent, so the result holds the replies to this message alone.
        // The take() at the end clears the remote forms too, so a test that checks those must call
        // receiver.handleMessage itself.
        output.take();
        receiver.handleMessage (message);
        return output.take();
    }

    TestAppContext context;
    ApplicationModels models { context };
    // The recorder notes ids as hex text without a prefix, so 0x301909 shows up as "301909" in the
    // play test.
    RecordingCommands commands { { 0x301909, 0x300034, 0x300071 } };
    RecordingStateOutput output;
    FakeStems stems;
    FakePlaylists playlists;
    Lyrevale_OscReceiver receiver { commands.manager };
};

using Replies = std::vector<juce::String>;
} // namespace

TEST (OscReceiver, ParametersAreSetWithinTheirRangesAndAnsweredCutToThreeDecimals)
{
    ReceiverRig rig;
    auto& dsp = rig.models.dsp;

    struct Case
    {
        juce::OSCMessage message;
        // Called after the message is handled, so it reads the live model and not a value captured
        // while the table was built.
        std::function<float()> read;
        float expected;
    };
    const auto masterVolume = [&] { return dsp.masterVolume.get(); };
    const auto songVolume = [&] { return dsp.songVolume.get(); };
    const auto speed = [&] { return dsp.speed.get(); };
    const auto pan = [&] { return dsp.isoPan.get(); };
    // The tuning values are cast so that whole numbers and floats fit the one reader type of Case.
    const auto semitones = [&] { return (float) dsp.tuningSemitones.get(); };
    const auto cents = [&] { return (float) dsp.tuningCents.get(); };
    const auto keyboardVolume = [&] { return rig.models.pianoBar.volume.get(); };

    // The rows run in order on one rig. The second and third rows expect the 0.75 set by the
    // first, and the float pitch expects 0 because no earlier row has set the semitones. Limits
    // show on both sides: speed text "0.05" is raised to 0.1 and 3 is lowered to 2. A pitch of -14
    // stops at -11, and the excess does not spill into the cents.
    const Case cases[] = {
        { oscMessage ("/volume", 0.75f), masterVolume, 0.75f },
        { oscMessage ("/volume/GetValue", 0.1f), masterVolume, 0.75f }, // a get changes nothing
        { oscMessage ("/volume/SetValue"), masterVolume, 0.75f },       // a set needs its argument
        { oscMessage ("/volume/SetValue", 1.5f), masterVolume, 1.0f },
        { oscMessage ("/volume", 0), masterVolume, 0.0f }, // an int32 is read as its value ...
        { oscMessage ("/volume", 1), masterVolume, 1.0f }, // ... not as 0
        { oscMessage ("/volume", 0.12345f), masterVolume, 0.123f },
        { oscMessage ("/songVolume", 1.7f), songVolume, 1.0f },
        { oscMessage ("/speed", juce::String ("0.05")), speed, 0.1f },
        { oscMessage ("/speed", 3), speed, 2.0f },
        { oscMessage ("/speed", 0.7504f), speed, 0.75f },
        { oscMessage ("/pan", -3.0f), pan, -1.0f },
        { oscMessage ("/songPan", 0.25f), pan, 0.25f },
        { oscMessage ("/pitch", 2.0f), semitones, 0.0f }, // only an int32 sets the pitch
        { oscMessage ("/pitch", -14), semitones, -11.0f },
        { oscMessage ("/pitch", -14), cents, 0.0f },
        { oscMessage ("/keybdVolume", 2), keyboardVolume, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describeOsc (c.message).toStdString());
        rig.handle (c.message);
        // The tolerance allows for float error in values cut to three decimals, yet is far smaller
        // than one step of 0.001, so an uncut 0.12345 would still fail.
        EXPECT_NEAR (c.read(), c.expected, 1.0e-6);
    }

    // Written straight to the model, past the receiver's own cut on setting, so the 0.765 answered
    // below proves that the reply is cut as well.
    dsp.masterVolume = 0.76543f;
    dsp.setIsoPan (-0.5f, nullptr);
    dsp.songMuted = true;
    EXPECT_EQ (rig.handle (oscMessage ("/volume")), Replies ({ "/volume f0.765" }));
    // The suffix makes this a get even though an argument is present: 0.2 is not stored, and the
    // answer comes back under the plain address.
    EXPECT_EQ (rig.handle (oscMessage ("/volume/GetValue", 0.2f)), Replies ({ "/volume f0.765" }));
    // One pan value is answered under both of its addresses, so a controller listening to either
    // is kept up to date.
    EXPECT_EQ (rig.handle (oscMessage ("/pan")), Replies ({ "/pan f-0.5", "/songPan f-0.5" }));
    EXPECT_EQ (rig.handle (oscMessage ("/songMuted")), Replies ({ "/songMuted i1" }));
    // The -11 is left over from the table above, where -14 was limited.
    EXPECT_EQ (rig.handle (oscMessage ("/pitch")), Replies ({ "/pitch i-11" }));
    EXPECT_EQ (rig.handle (oscMessage ("/timeSig")), Replies ({ "/timeSig i4 i4" }));
}

// A value that is no number is refused and logged: it neither sets the parameter to 0 nor switches
// anything off. Text is a number only for the speed, the playhead and the tempo, and only when it
// reads as one.
TEST (OscReceiver, AValueThatIsNoNumberIsRefusedAndChangesNothing)
{
    // The values set below are chosen to be neither 0 nor off, since a refused value wrongly read
    // as 0 would otherwise leave no trace in the comparison.
    ReceiverRig rig;
    rig.models.startOneMinuteSongIn44();
    auto& dsp = rig.models.dsp;
    dsp.masterVolume = 0.8f;
    dsp.setSongVolume (0.7f, nullptr);
    dsp.setIsoPan (0.5f, nullptr);
    dsp.songMuted = true;
    dsp.setSpeed (0.75f, nullptr);
    rig.models.pianoBar.setVolume (0.6f);
    rig.models.pianoBar.setMuted (true);
    rig.models.metronome.setVolume (0.9f);
    // Twelve seconds lies inside the one-minute song started above, so a jump to the start or to
    // the end would both be seen.
    rig.models.transport.setPlayheadTime (12.0, nullptr, false);
    rig.models.metronome.metronomeBpm = 95.0f;
    rig.stems.tracks[1].mute = true;
    // Solo goes through the receiver: track 2 in the address is index 1 in the double, so solo
    // becomes 1. If a refused message were taken as "off" it would turn to -1.
    rig.handle (oscMessage ("/stemTrack2Solo", 1));

    // Joins the watched values into one text, so each refused message is checked against the whole
    // set. A message that changes some other parameter than its own fails too, and the failure
    // prints both states side by side.
    const auto state = [&]
    {
        const double values[] = { dsp.masterVolume.get(),
                                  dsp.songVolume.get(),
                                  dsp.isoPan.get(),
                                  (double) dsp.songMuted.get(),
                                  dsp.speed.get(),
                                  rig.models.pianoBar.volume.get(),
                                  (double) rig.models.pianoBar.muted.get(),
                                  rig.models.metronome.metronomeVolume.get(),
                                  rig.models.transport.playheadTime.get(),
                                  rig.models.metronome.metronomeBpm.get(),
                                  rig.stems.tracks[0].volume,
                                  rig.stems.tracks[2].pan,
                                  (double) rig.stems.tracks[1].mute,
                                  (double) rig.stems.solo };
        juce::StringArray text;
        for (auto value : values)
            text.add (juce::String (value));
        return text.joinIntoString (" ");
    };
    // Taken from the models after the setup instead of from the numbers above, so the test does
    // not depend on how a setter stores them.
    const auto before = state();

    // "0.5" is refused for the volume though it reads as a number, while the speed and the
    // playhead are given words. The two rules are separate: most parameters take no text, these
    // take text that parses.
    const juce::OSCMessage refused[] = {
        oscMessage ("/volume", juce::String ("0.5")),
        oscMessage ("/songVolume/SetValue", juce::String ("loud")),
        oscMessage ("/pan", juce::String ("left")),
        oscMessage ("/songMuted", juce::String ("1")),
        oscMessage ("/keybdVolume", juce::String ("")),
        oscMessage ("/keybdMuted", juce::String ("off")),
        oscMessage ("/metroVolume", juce::String ("1")),
        oscMessage ("/speed", juce::String ("fast")),
        oscMessage ("/playhead", juce::String ("end")),
        oscMessage ("/bpm", juce::String ("")),
        oscMessage ("/stemTrack1Volume", juce::String ("0.5")),
        oscMessage ("/stemTrack3Pan", juce::String ("x")),
        oscMessage ("/stemTrack2Mute", juce::String ("off")),
        oscMessage ("/stemTrack2Solo", juce::String ("0")),
        oscMessage ("/songPan", juce::String ("0")),
        // Floats that are no number or endless, as a broken peer may send them.
        oscMessage ("/volume", std::numeric_limits<float>::quiet_NaN()),
        oscMessage ("/songMuted", std::numeric_limits<float>::quiet_NaN()),
        oscMessage ("/metroVolume", std::numeric_limits<float>::infinity()),
        oscMessage ("/speed", -std::numeric_limits<float>::infinity()),
        oscMessage ("/playhead", std::numeric_limits<float>::quiet_NaN()),
        oscMessage ("/stemTrack1Volume", std::numeric_limits<float>::quiet_NaN()),
        oscMessage ("/stemTrack2Solo", std::numeric_limits<float>::quiet_NaN()),
    };

    for (const auto& message : refused)
    {
        SCOPED_TRACE (describeOsc (message).toStdString());
        // A fresh capture for each message, so a refusal logged for an earlier one cannot satisfy
        // the check below.
        LogCapture log;
        // A refused set must not fall back to being a get, which would answer with the current
        // value.
        EXPECT_TRUE (rig.handle (message).empty());
        EXPECT_EQ (state(), before);
        EXPECT_TRUE (log.containsText ("refused")) << "the refusal is logged";
    }

    // Text that reads as a number is still taken where a number may come as text.
    rig.handle (oscMessage ("/speed", juce::String ("0.5")));
    // 0.5 has an exact float form, so plain equality is enough here.
    EXPECT_EQ (dsp.speed.get(), 0.5f);
    rig.handle (oscMessage ("/playhead", juce::String ("3.5")));
    EXPECT_DOUBLE_EQ (rig.models.transport.playheadTime.get(), 3.5);
}

// Control surfaces send their buttons' on and off as floats (1.0 and 0.0), as the stem mutes and
// the commands already read them.
TEST (OscReceiver, MuteSwitchesSentAsFloatsSwitchAsTheirNearestWholeNumberSays)
{
    ReceiverRig rig;
    auto& dsp = rig.models.dsp;
    auto& pianoBar = rig.models.pianoBar;

    struct Case
    {
        juce::OSCMessage message;
        // Both switches are expected after each row, including the one the message does not
        // address, so a message that reaches the wrong mute is caught.
        bool songMuted, keyboardMuted;
    };
    // The rows build on each other. After the second both mutes are on, the third turns only the
    // song's off, then 0.4 rounds to 0 and turns the keyboard's off, and 0.6 rounds to 1 and turns
    // the song's on again.
    const Case cases[] = {
        { oscMessage ("/songMuted", 1.0f), true, false },
        { oscMessage ("/keybdMuted", 1.0f), true, true },
        { oscMessage ("/songMuted", 0.0f), false, true },
        { oscMessage ("/keybdMuted", 0.4f), false, false },
        { oscMessage ("/songMuted/SetValue", 0.6f), true, false },
        { oscMessage ("/keybdMuted", 1), true, true },
        { oscMessage ("/songMuted", 0), false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describeOsc (c.message).toStdString());
        rig.handle (c.message);
        EXPECT_EQ (dsp.songMuted.get(), c.songMuted);
        EXPECT_EQ (pianoBar.muted.get(), c.keyboardMuted);
    }
}

// Covers two ways in which the receiver's surroundings decide a message's fate: a parameter held
// by the user's drag, and an open dialog.
TEST (OscReceiver, PlayStartsOrPausesAndTheDraggedControlWins)
{
    ReceiverRig rig;

    // The value picks the command: 0.6 counts as 1 and gives 301909, 0.4 counts as 0 and gives
    // 300034. The last of the four messages has no argument and invokes nothing, which is why
    // three invocations are expected.
    rig.receiver.handleMessage (oscMessage ("/play", 0.6f));
    rig.receiver.handleMessage (oscMessage ("/play", 0.4f));
    rig.receiver.handleMessage (oscMessage ("/play/GetValue", 1)); // the argument counts, not the kind
    rig.receiver.handleMessage (oscMessage ("/play"));
    // Runs the message loop until the commands have arrived, five seconds at most. It is an ASSERT
    // because comparing the list would say little if some were still missing.
    ASSERT_TRUE (rig.commands.waitForInvocations (3));
    EXPECT_EQ (rig.commands.invoked, juce::StringArray ({ "301909", "300034", "301909" }));

    rig.models.dsp.setSpeed (1.0f, nullptr);
    // The name is given without the leading slash of the address.
    rig.receiver.setParamBeingDragged ("speed");
    rig.handle (oscMessage ("/speed", 0.5f));
    EXPECT_EQ (rig.models.dsp.speed.get(), 1.0f) << "the user's drag wins";
    rig.handle (oscMessage ("/speed/SetValue", 0.5f));
    EXPECT_EQ (rig.models.dsp.speed.get(), 0.5f) << "the name before the suffix is compared";

    // While a dialog is open every message is dropped.
    rig.receiver.setParamBeingDragged ({});
    juce::Component dialog;
    // Entering the modal state is enough to stand for an open dialog; the component is not put on
    // the desktop. The false keeps it from taking keyboard focus.
    dialog.enterModalState (false);
    EXPECT_TRUE (rig.handle (oscMessage ("/volume")).empty());
    rig.handle (oscMessage ("/speed", 1.0f));
    // The request for 1.0 was dropped, not kept for later: the speed is still 0.5 here and again
    // once the dialog has closed.
    EXPECT_EQ (rig.models.dsp.speed.get(), 0.5f);
    // Needed before the last check, since the receiver would otherwise still drop the message.
    dialog.exitModalState (0);
    EXPECT_EQ (rig.handle (oscMessage ("/speed")), Replies ({ "/speed f0.5" }));
}

// Addresses count tracks from 1 while the mixer counts from 0, so "/stemTrack3Volume" concerns
// tracks[2].
TEST (OscReceiver, StemRequestsReadAndSetTheMixerTracks)
{
    ReceiverRig rig;

    EXPECT_EQ (rig.handle (oscMessage ("/stemMixerNumTracks")), Replies ({ "/stemMixerNumTracks i3" }));
    EXPECT_EQ (rig.handle (oscMessage ("/stemTrack3Volume")), Replies ({ "/stemTrack3Volume f0.123" }));
    EXPECT_EQ (rig.handle (oscMessage ("/stemTrack2Pan/GetValue")), Replies ({ "/stemTrack2Pan f-0.25" }));
    EXPECT_EQ (rig.handle (oscMessage ("/stemTrack2Mute")), Replies ({ "/stemTrack2Mute i1" }));
    // A get for a track the mixer lacks is still answered, with a zero value, so the asking
    // controller is not left without a reply.
    EXPECT_EQ (rig.handle (oscMessage ("/stemTrack7Volume")), Replies ({ "/stemTrack7Volume f0" }));
    // A name can be read but not set this way: the argument 5 is ignored and the name is sent
    // back.
    EXPECT_EQ (rig.handle (oscMessage ("/stemTrack1Name", 5)), Replies ({ "/stemTrack1Name sVocals" }));
    // This reply carries the track in its first argument, counted from 0, and not in its address.
    // Then come name, volume, pan, mute and solo. Track 2 gives i1, and the missing track 9 below
    // gives i8 with an empty name and zeros.
    EXPECT_EQ (rig.handle (oscMessage ("/stemTrack2Params")),
               Replies ({ "/stemTrackParams i1 sDrums f0.5 f-0.25 i1 i0" }));
    EXPECT_EQ (rig.handle (oscMessage ("/stemTrack9Params")), Replies ({ "/stemTrackParams i8 s f0 f0 i0 i0" }));

    // A stem's volume may go up to 2, unlike the master volume, which stops at 1.
    rig.handle (oscMessage ("/stemTrack1Volume", 2.5f));
    EXPECT_EQ (rig.stems.tracks[0].volume, 2.0f);
    rig.handle (oscMessage ("/stemTrack1Volume", 1));
    EXPECT_EQ (rig.stems.tracks[0].volume, 1.0f) << "an int32 is read as its value";
    // Shows that values are cut towards zero and not rounded: -0.6666 becomes -0.666, where
    // rounding would give -0.667.
    rig.handle (oscMessage ("/stemTrack3Pan", -0.6666f));
    EXPECT_FLOAT_EQ (rig.stems.tracks[2].pan, -0.666f);
    rig.handle (oscMessage ("/stemTrack1Mute", 1));
    EXPECT_TRUE (rig.stems.tracks[0].mute);

    rig.handle (oscMessage ("/stemTrack2Solo", 1));
    EXPECT_EQ (rig.stems.solo, 1);
    // From here until the flag is cleared both solo and mute requests are dropped. Solo must stay
    // at 1, and track 3 must stay unmuted.
    rig.receiver.setStemSoloBusy (true);
    rig.handle (oscMessage ("/stemTrack3Solo", 1));
    rig.handle (oscMessage ("/stemTrack3Mute", 1));
    EXPECT_EQ (rig.stems.solo, 1) << "ignored while the mixer settles a solo change";
    EXPECT_FALSE (rig.stems.tracks[2].mute);
    rig.receiver.setStemSoloBusy (false);
    rig.handle (oscMessage ("/stemTrack2Solo", 0));
    // The double uses -1 for "no track is solo".
    EXPECT_EQ (rig.stems.solo, -1);

    // Not stem tracks: they go to the command table, where they match nothing.
    const auto changes = rig.stems.soloChanges;
    // Number 0, a letter, no number at all and a number without a property each fail to name a
    // track. Track 0 in particular must be turned away here, since it would become index -1 and
    // the double's setters use the index as given.
    for (const auto* address : { "/stemTrack0Volume", "/stemTrackXVolume", "/stemTrack", "/stemTrack1" })
        EXPECT_TRUE (rig.handle (oscMessage (address, 1)).empty()) << address;
    EXPECT_EQ (rig.stems.soloChanges, changes);
}

// A solo request for a track the mixer lacks (a controller with more strips than the song has stems)
// is ignored as its volume, pan and mute requests are: "off" must not end another track's solo.
TEST (OscReceiver, SoloRequestsForATrackTheMixerLacksChangeNothing)
{
    ReceiverRig rig;
    // Starts from a solo on an existing track, so that both a wrong "off" (solo -1) and a wrong
    // "on" (track 4 would give solo 3) can be told from no change.
    rig.handle (oscMessage ("/stemTrack2Solo", 1));
    ASSERT_EQ (rig.stems.solo, 1);
    // The count also catches a call that sets the same track again, which the solo value alone
    // would not show.
    const auto changes = rig.stems.soloChanges;

    for (const auto& message : { oscMessage ("/stemTrack4Solo", 0), oscMessage ("/stemTrack9Solo/SetValue", 0),
                                 oscMessage ("/stemTrack4Solo", 1) })
    {
        rig.handle (message);
        EXPECT_EQ (rig.stems.solo, 1) << describeOsc (message);
    }
    EXPECT_EQ (rig.stems.soloChanges, changes);

    // Track 3 is not the one on solo, track 2 is. For a track that exists, "off" ends whichever
    // solo is active.
    rig.handle (oscMessage ("/stemTrack3Solo", 0));
    EXPECT_EQ (rig.stems.solo, -1) << "a track of the mixer ends the solo as before";
}

// Uses a real temporary folder, because both listing and opening depend on which files exist and
// where they lie.
TEST (OscReceiver, PlaylistRequestsListOpenAndPlayOnlyTheUsersPlaylists)
{
    ReceiverRig rig;
    TemporaryFolder temporary;
    const auto folder = temporary.getFile().getChildFile ("Playlists");
    folder.getChildFile ("Nested").createDirectory();
    // Two of the five files qualify: b.lvpl and a.lvpl. The others have another extension, an
    // upper-case one, or lie in a subfolder. b is created before a, so the expected order a, b
    // shows that the list is sorted.
    for (const auto* name : { "b.lvpl", "a.lvpl", "notes.txt", "c.LVPL", "Nested/deep.lvpl" })
        folder.getChildFile (name).replaceWithText ("# Lyrevale Playlist v1.00\r\n");
    // This file exists and has the right extension, so when it is refused below the reason can
    // only be its place outside the folder.
    temporary.getFile().getChildFile ("outside.lvpl").replaceWithText ("x");
    rig.playlists.folder = folder;

    EXPECT_EQ (rig.handle (oscMessage ("/playlistsGetAll")),
               Replies ({ "/playlistFilename s" + folder.getChildFile ("a.lvpl").getFullPathName() + " i0",
                          "/playlistFilename s" + folder.getChildFile ("b.lvpl").getFullPathName() + " i1",
                          "/playlistsGetAllEnd i2" }));
    // Sent without rig.handle, which would clear the remote forms before they can be read.
    rig.receiver.handleMessage (oscMessage ("/playlistsGetAll"));
    EXPECT_EQ (rig.output.remote,
               Replies ({ "/playlistFilename sa.lvpl i0", "/playlistFilename sb.lvpl i1", "/playlistsGetAllEnd i2" }))
        << "other hosts learn no local paths";

    // Without an active playlist.
    EXPECT_EQ (rig.handle (oscMessage ("/playlistInfo")), Replies ({ "/playlistInfo s s s i0 f0" }));
    EXPECT_TRUE (rig.handle (oscMessage ("/playlistSongInfo")).empty());
    EXPECT_TRUE (rig.handle (oscMessage ("/playlistSongs")).empty());

    // Gives back what the message made the model open, as text; an empty text means the request
    // was refused. The list is cleared first so that calls do not mix.
    const auto open = [&] (const juce::String& path)
    {
        rig.playlists.requests.clear();
        rig.handle (oscMessage ("/playlistOpen", path));
        return rig.playlists.requests.joinIntoString ("|");
    };
    const auto opened = "open " + folder.getChildFile ("a.lvpl").getFullPathName();
    EXPECT_EQ (open ("a.lvpl"), opened);
    // A bare file name and the full path from the local listing must lead to the same file, since
    // a client may send back whichever form it received.
    EXPECT_EQ (open (folder.getChildFile ("a.lvpl").getFullPathName()), opened);
    // Each entry fails for its own reason: leaving the folder by a relative or a full path, a
    // wrong or upper-case extension, a subfolder, a file that does not exist, or no name at all.
    for (const auto& refused :
         { juce::String ("../outside.lvpl"), temporary.getFile().getChildFile ("outside.lvpl").getFullPathName(),
           juce::String ("notes.txt"), juce::String ("c.LVPL"), juce::String ("Nested/deep.lvpl"),
           juce::String ("missing.lvpl"), juce::String ("/etc/passwd"), juce::String() })
        EXPECT_EQ (open (refused), "") << refused;
    rig.playlists.requests.clear();
    rig.handle (oscMessage ("/playlistOpen", 7));
    EXPECT_TRUE (rig.playlists.requests.isEmpty()) << "only a text names a playlist";

    // An active playlist of two songs.
    rig.playlists.active =
        OscPlaylistAccess::PlaylistInfo { folder.getChildFile ("a.lvpl"), "Gig", "Friday", "7:30", 2 };
    // The first song leaves its second field empty and the reply falls back to the third, "The
    // Band". The second song fills it, so "Solo" is sent and "The Band" is not.
    rig.playlists.songs = { { "One", "", "The Band", "First", folder.getChildFile ("one.song") },
                            { "Two", "Solo", "The Band", "First", folder.getChildFile ("two.song") } };
    rig.playlists.activeSong = 1;
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    EXPECT_EQ (rig.handle (oscMessage ("/playlistInfo")),
               Replies ({ "/playlistInfo s" + path ("a.lvpl") + " sGig sFriday i2 s7:30" }));
    EXPECT_EQ (rig.handle (oscMessage ("/playlistSongs")),
               Replies ({ "/playlistSongInfo i0 sOne sThe Band sFirst s" + path ("one.song"),
                          "/playlistSongInfo i1 sTwo sSolo sFirst s" + path ("two.song"), "/playlistSongsEnd i2" }));
    // Without an argument the active song is meant, here index 1. With an argument that index is
    // used, and 5 lies past the two songs, so nothing is sent.
    EXPECT_EQ (rig.handle (oscMessage ("/playlistSongInfo")),
               Replies ({ "/playlistSongInfo i1 sTwo sSolo sFirst s" + path ("two.song") }));
    EXPECT_EQ (rig.handle (oscMessage ("/playlistSongInfo", 5)), Replies ({}));

    rig.playlists.requests.clear();
    // Six messages, three requests. A missing autoplay argument counts as off, hence "prev 0",
    // while a missing index or an unknown address does nothing.
    for (const auto& message : { oscMessage ("/playlistPlayNext", 1), oscMessage ("/playlistPlayPrev"),
                                 oscMessage ("/playlistPlayIndex", 1, 1), oscMessage ("/playlistPlayIndex"),
                                 oscMessage ("/playlistUnknown", 1),
                                 // An index that is no number plays no song (it is not the first song).
                                 oscMessage ("/playlistPlayIndex", juce::String ("Two"), 1) })
        rig.receiver.handleMessage (message);
    EXPECT_EQ (rig.playlists.requests, juce::StringArray ({ "next 1", "prev 0", "at 1 1" }));

    // Notifications.
    rig.output.take();
    // Loading a playlist sends two messages, the bare notice and then the details, so the remote
    // details checked below are at index 1.
    rig.receiver.activePlaylistChanged();
    rig.receiver.activeSongChanged (0);
    rig.receiver.playlistContentChanged();
    EXPECT_EQ (rig.output.local,
               Replies ({ "/playlistLoaded", "/playlistInfo s" + path ("a.lvpl") + " sGig sFriday i2 s7:30",
                          "/playlistActiveSongChanged i0 sOne sThe Band sFirst s" + path ("one.song"),
                          "/playlistSongsModified" }));
    // The remote forms carry file names where the local ones carry full paths.
    EXPECT_EQ (rig.output.remote[1], "/playlistInfo sa.lvpl sGig sFriday i2 s7:30");
    EXPECT_EQ (rig.output.remote[2], "/playlistActiveSongChanged i0 sOne sThe Band sFirst sone.song");
    rig.playlists.active.reset();
    rig.output.take();
    rig.receiver.activePlaylistChanged();
    rig.receiver.activeSongChanged (0);
    // No song message follows, although activeSongChanged was called, since there is no song to
    // describe without an active playlist. The empty details here are five texts, unlike the
    // request's reply, which ends in i0 f0.
    EXPECT_EQ (rig.output.local, Replies ({ "/playlistLoaded", "/playlistInfo s s s s s" }));
}

// Order shows in the log as well: a bundle is written out as a whole first, then its messages are
// logged again one by one as they are handled.
TEST (OscReceiver, MessagesAreLoggedWhenAskedAndBundlesHandledInOrder)
{
    ReceiverRig rig;
    rig.context.settings->appSettings.setProperty (IDs::LogOscMessages, true, nullptr);
    // The rig has set this output already. The call is repeated after the setting has changed,
    // here and where logging is switched off, so keep the setting first and the call second.
    rig.receiver.setStateOutput (&rig.output);
    LogCapture log;

    juce::OSCBundle inner;
    // Filled before it is added below, because the outer bundle stores a copy.
    inner.addElement (oscMessage ("/volume", 0.5f));
    juce::OSCBundle outer;
    // The speed comes as text with a surplus second argument; the first one is used, and both are
    // logged.
    outer.addElement (oscMessage ("/speed", juce::String ("0.75"), 2));
    outer.addElement (inner);
    rig.receiver.handlePacket (outer);

    EXPECT_FLOAT_EQ (rig.models.dsp.speed.get(), 0.75f);
    EXPECT_FLOAT_EQ (rig.models.dsp.masterVolume.get(), 0.5f);
    const auto lines = log.getLines();
    // Just the start is compared, as the text of the time tag is not part of this test.
    EXPECT_TRUE (lines[0].startsWith ("- osc bundle, time tag = "));
    EXPECT_EQ (lines[1], "  - osc message, address = '/speed', 2 argument(s)");
    EXPECT_EQ (lines[2], "      - string      0.75");
    EXPECT_EQ (lines[3], "      - int32       2");
    EXPECT_TRUE (lines.contains ("- osc message, address = '/speed', 2 argument(s)"))
        << "logged again as it is handled";
    // Four spaces are the indent of an argument in a message logged by itself. Inside the bundle's
    // listing it is deeper, six spaces for '/speed', so this line comes from the handling of the
    // nested message.
    EXPECT_TRUE (lines.contains ("    - float32     0.5"));

    rig.context.settings->appSettings.setProperty (IDs::LogOscMessages, false, nullptr);
    rig.receiver.setStateOutput (&rig.output);
    // The capture still holds the lines from the bundle and has to be emptied before silence can
    // be checked.
    log.clear();
    rig.receiver.handleMessage (oscMessage ("/volume", 0.25f));
    EXPECT_TRUE (log.getLines().isEmpty());
}

// A blob is a peer's raw bytes. Malformed UTF-8 handed to the framework's strings makes them miscount
// their own length, so appending one to the log line writes past its buffer.
TEST (OscReceiver, ALoggedBlobIsShownAsTextOnlyWhenItIsWellFormedText)
{
    ReceiverRig rig;
    rig.context.settings->appSettings.setProperty (IDs::LogOscMessages, true, nullptr);
    rig.receiver.setStateOutput (&rig.output);

    struct Case
    {
        const char* what;
        // Kept with its length, so the blob is built from exactly these bytes.
        std::string bytes;
        const char* shown;
    };
    // An overlong form spends more bytes on a letter than it needs, which UTF-8 forbids, and a
    // truncated one ends before its last byte. One bad sequence turns the whole blob to hex: in
    // the last row the readable "ok" is shown as 6f 6b too.
    const Case cases[] = {
        { "text", "hello", "hello" },
        { "overlong letters", "\xc1\xba\xc1\xba", "c1 ba c1 ba" },
        { "a byte that no text holds", "\xff", "ff" },
        { "a truncated letter", "ok\xe2\x82", "6f 6b e2 82" },
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        juce::OSCMessage message ("/volume");
        message.addBlob (juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
        rig.receiver.handleMessage (message);

        EXPECT_TRUE (log.contains (juce::String ("    - blob        ") + c.shown)) << c.what;
        // Checks the other captured lines as well, so malformed bytes cannot slip into the log by
        // another line than the blob's.
        for (const auto& line : log.getLines())
            EXPECT_TRUE (Utf8Text::isWellFormed (line.toStdString())) << c.what;
    }
}

TEST (OscReceiver, NothingIsSentBeforeAnOutputIsSetAndSongsAreAnnounced)
{
    ReceiverRig rig;
    // The rig's constructor has set an output, so it is taken away again to get the state before
    // one is connected.
    rig.receiver.setStateOutput (nullptr);
    rig.receiver.handleMessage (oscMessage ("/volume", 0.5f));
    rig.receiver.handleMessage (oscMessage ("/volume"));
    EXPECT_FLOAT_EQ (rig.models.dsp.masterVolume.get(), 0.5f) << "requests are carried out";
    EXPECT_TRUE (rig.output.local.empty());

    rig.receiver.setStateOutput (&rig.output);
    // Without a song the length passed in is not announced: 12.0 goes in and f0 comes out.
    rig.receiver.notifySongLoaded (nullptr, 12.0);
    rig.receiver.stemMixerStateChanged (true, false);
    // The notifications take a track index from 0 and announce it from 1, so index 1 becomes
    // "/stemTrack2Name".
    rig.receiver.stemTrackNameChanged (1, "Keys");
    // A change is announced uncut, 0.12345, whereas the reply to a get is cut to three decimals.
    rig.receiver.stemTrackVolumeChanged (0, 0.12345f);
    rig.receiver.stemTrackPanChanged (2, -1.0f);
    EXPECT_EQ (rig.output.local, Replies ({ "/songLoaded s s f0", "/stemMixerEnable i0", "/stemTrack2Name sKeys",
                                            "/stemTrack1Volume f0.12345", "/stemTrack3Pan f-1" }));
}

// Checks the wiring between the slider code and the receiver that ControllersDataModel creates,
// where the earlier drag test tells the receiver directly.
TEST (OscReceiver, TheSliderTheUserDragsHoldsOffRemoteChangesOfItsParameter)
{
    TestAppContext context;
    ApplicationModels models { context };
    ControllersDataModel controllers;
    context.store.add (controllers);
    controllers.initialise();
    RecordingCommands commands { {} };
    // Neither manager has any connection defined, and the MIDI outputs are a fake without devices,
    // so the test needs no hardware.
    MidiConnectionManager midi { juce::ValueTree (ConnIDs::MidiConnectionsDefs),
                                 std::make_unique<FakeMidiOutputs> (juce::StringArray(), nullptr) };
    OscConnectionManager osc { juce::ValueTree (ConnIDs::OscConnectionDefs) };
    controllers.initOscReceiver (&midi, &osc, commands.manager);
    auto& receiver = *controllers.getOscReceiver();

    models.dsp.setSpeed (1.0f, nullptr);
    // A static call that is handed no receiver, yet the one created above must obey it.
    SliderOscSender::setParamBeingDragged ("speed");
    receiver.handleMessage (oscMessage ("/speed", 0.5f));
    EXPECT_EQ (models.dsp.speed.get(), 1.0f);
    // An empty name ends the drag. The same message that was held off before now takes effect.
    SliderOscSender::setParamBeingDragged ({});
    receiver.handleMessage (oscMessage ("/speed", 0.5f));
    EXPECT_EQ (models.dsp.speed.get(), 0.5f);
    // Called while the MIDI and OSC managers and the commands still exist. They were declared
    // after the controllers and so are destroyed before them.
    controllers.shutdown();
}

// The notices pile up over the whole test: three for invalid ports, none for the successful
// connection, and a fourth for the busy port.
TEST (OscReceiver, AnInvalidOrBusyPortIsReportedAndLeavesTheReceiverAsItWas)
{
    ReceiverRig rig;
    using Kind = ScriptedUserDialogs::Kind;

    // Zero, a negative number and one above 65535, the highest UDP port.
    for (const auto port : { 0, -5, 70000 })
        rig.receiver.connect (port);
    // -1 means that no port is bound.
    EXPECT_EQ (rig.receiver.getConnectedPort(), -1);
    const auto invalid = rig.context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (invalid.size(), 3u);
    EXPECT_EQ (invalid[0].title, "Invalid port number");
    EXPECT_EQ (invalid[0].message, "Error: you have entered an invalid UDP port number.");

    // A port another socket of this test holds.
    juce::DatagramSocket holder (false);
    // Port 0 lets the system choose an unused port. The socket keeps it to the end of the test,
    // which is what makes that port busy.
    ASSERT_TRUE (holder.bindToPort (0, "127.0.0.1"));
    juce::DatagramSocket free (false);
    ASSERT_TRUE (free.bindToPort (0, "127.0.0.1"));
    // Read before the shutdown, which gives the port up so that the receiver can bind it.
    const auto freePort = free.getBoundPort();
    free.shutdown();

    rig.receiver.connect (freePort);
    ASSERT_EQ (rig.receiver.getConnectedPort(), freePort);
    rig.receiver.connect (holder.getBoundPort());
    const auto busy = rig.context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (busy.size(), 4u) << "a port another socket holds is refused";
    EXPECT_EQ (busy[3].title, "OSC Connection error");
    EXPECT_TRUE (
        busy[3].message.startsWith ("Error: could not connect to port " + juce::String (holder.getBoundPort())));
    // A failed change of port must not cost the user the working connection.
    EXPECT_EQ (rig.receiver.getConnectedPort(), freePort) << "the old port stays bound";
    rig.receiver.disconnect();
    EXPECT_EQ (rig.receiver.getConnectedPort(), -1);
}
