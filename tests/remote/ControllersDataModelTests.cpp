/*
 * Drives the model that links a song to remote controllers, in both directions. Going out, a
 * playhead report makes it send the message of the marker in force by connection name, and changes
 * of position or of the application's models go to the state output as OSC messages. Coming in, an
 * OSC message given to the receiver asks for a value or sets one. One rig feeds markers and times
 * by hand and reads a MIDI log; the other fills application models and records the state.
 * Recordings pile up until taken, so tests empty them before the step they check.
 */
#include "FakeMidiOutputs.h"
#include "OscTestDoubles.h"
#include "audio/MultiMixer.h"
#include "document/ConnectionIdentifiers.h"
#include "document/Identifiers.h"
#include "remote/ControllersDataModel.h"
#include "remote/Lyrevale_OscReceiver.h"
#include "remote/MidiConnectionManager.h"
#include "remote/OscConnectionManager.h"
#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/SectionTestTrees.h"
#include "support/TestEnvironment.h"
#include "support/TestStemMixers.h"

#include <gtest/gtest.h>

using lyrevale::test::FakeMidiOutputs;

namespace
{
/** A song's controller markers at the given times, each sending a Program Change of its index + 1
    to the connection "Synth".
*/
juce::ValueTree makeMarkers (std::initializer_list<double> times)
{
    juce::ValueTree tree (IDs::ControllerData);
    int program = 1;
    for (auto time : times)
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, time, nullptr);
        MidiMessageData message;
        message.connectionName = "Synth";
        message.type = MidiMessageData::programChange;
        // Programs count up from 1, so the log names the marker that played: "c0 02" is the
        // second. Channel and bank keep their defaults, which come out as channel 1 and no bank
        // select.
        message.param1 = program++;
        marker.appendChild (message.toValueTree(), nullptr);
        tree.appendChild (marker, nullptr);
    }
    return tree;
}

// Holds a model with markers at 1.0, 2.0 and 3.0 s and one MIDI device, but no transport: a test
// plays by calling movePlayhead with rising times.
struct ControllerRig
{
    ControllerRig()
    {
        MidiConnectionData synth;
        synth.isInput = false;
        synth.isActive = true;
        synth.name = "Synth";
        synth.deviceIdentifier = "s1";
        midi.addConnection (synth, -1);
        model.setConnectionManagers (&midi, &osc);
        model.setSongData (makeMarkers ({ 1.0, 2.0, 3.0 }), nullptr);
    }

    /** The programs sent since the last call. */
    std::vector<juce::String> takeSent()
    {
        auto sent = std::move (log->sent);
        // A moved-from vector is valid but its contents are unspecified, so it is cleared to be
        // sure the next take starts empty.
        log->sent.clear();
        return sent;
    }

    void movePlayhead (double time) { static_cast<TransportModel::Listener&> (model).playheadTimeChanged (time); }

    // Declared first because midi is built with it. The model comes last so that it is destroyed
    // first, while the managers it was given pointers to still exist.
    std::shared_ptr<FakeMidiOutputs::Log> log = std::make_shared<FakeMidiOutputs::Log>();
    MidiConnectionManager midi { juce::ValueTree (ConnIDs::MidiConnectionsDefs),
                                 std::make_unique<FakeMidiOutputs> (juce::StringArray ("s1"), log) };
    OscConnectionManager osc { juce::ValueTree (ConnIDs::OscConnectionDefs) };
    ControllersDataModel model;
};
} // namespace

TEST (ControllersDataModel, FindsTheMarkerInForceAtATime)
{
    ControllersDataModel model;
    EXPECT_EQ (model.getMarkerIndexAt (1.0), -1);
    model.setSongData (makeMarkers ({ 1.0, 2.0, 3.0 }), nullptr);

    // A time just short of a marker counts as having reached it, here by 1 and by 5 microseconds,
    // so a small rounding error in the playhead does not hold a marker back. At 100 s the last
    // marker is still in force.
    const std::pair<double, int> cases[] = { { 0.5, -1 }, { 1.0, 0 },   { 1.999999, 1 }, { 2.5, 1 },
                                             { 3.0, 2 },  { 100.0, 2 }, { 0.999995, 0 } };
    for (const auto& [time, index] : cases)
        EXPECT_EQ (model.getMarkerIndexAt (time), index) << time;

    EXPECT_DOUBLE_EQ (model.getMarkerStartTime (1), 2.0);
    EXPECT_DOUBLE_EQ (model.getMarkerStartTime (3), -1.0);
}

TEST (ControllersDataModel, PlaysEachMarkerAsThePlayheadReachesIt)
{
    ControllerRig rig;

    // Playback through the three markers plays each once.
    for (double time = 0.0; time < 3.5; time += 0.25)
        rig.movePlayhead (time);
    EXPECT_EQ (rig.takeSent(), (std::vector<juce::String> { "s1: c0 01", "s1: c0 02", "s1: c0 03" }));

    // A jump over several markers plays only the last of them.
    rig.movePlayhead (0.5);
    rig.takeSent();
    rig.movePlayhead (3.5);
    EXPECT_EQ (rig.takeSent(), (std::vector<juce::String> { "s1: c0 03" }));

    // A loop from 2.5 s back to 1.5 s plays the marker in force at 1.5 s at every restart.
    for (int pass = 0; pass < 2; ++pass)
    {
        rig.movePlayhead (1.5);
        rig.movePlayhead (2.5);
    }
    // In each pass 1.5 s lands after the first marker and plays program 1, then the move to 2.5 s
    // crosses 2.0 s and plays program 2.
    EXPECT_EQ (rig.takeSent(), (std::vector<juce::String> { "s1: c0 01", "s1: c0 02", "s1: c0 01", "s1: c0 02" }));

    // Standing still plays nothing.
    rig.movePlayhead (2.5);
    EXPECT_TRUE (rig.takeSent().empty());
}

TEST (ControllersDataModel, TheSongsSwitchAndMissingConnectionsSilenceTheMarkers)
{
    ControllerRig rig;
    EXPECT_TRUE (rig.model.isSendingEnabled()) << "on when the song does not say";

    rig.model.setSendingEnabled (false);
    // The switch is a property of the song's own tree, so it belongs to the song and not to the
    // model.
    EXPECT_FALSE ((bool) rig.model.getTree().getProperty (IDs::sendingMessagesEnabled));
    for (double time = 0.0; time < 3.5; time += 0.25)
        rig.movePlayhead (time);
    EXPECT_TRUE (rig.takeSent().empty());

    rig.model.setSendingEnabled (true);
    rig.model.setConnectionManagers (nullptr, nullptr);
    rig.movePlayhead (0.0);
    // The marker at 1.0 s is reached with sending on, so only the absent managers keep it silent.
    rig.movePlayhead (1.0);
    EXPECT_TRUE (rig.takeSent().empty());

    // A song whose tree says nothing sends again.
    rig.model.setConnectionManagers (&rig.midi, &rig.osc);
    struct Recorder : ControllersDataModel::Listener
    {
        void controllerDataChanged (juce::ValueTree& tree, juce::UndoManager*) override { trees.push_back (tree); }
        std::vector<juce::ValueTree> trees;
    } recorder;
    rig.model.addListener (&recorder);
    const auto song = makeMarkers ({ 0.5 });
    rig.model.setSongData (song, nullptr);
    rig.model.removeListener (&recorder);
    ASSERT_EQ (recorder.trees.size(), 1u);
    // ValueTree equality means the same underlying node, so this checks that listeners get the
    // song's tree itself and not a copy.
    EXPECT_EQ (recorder.trees[0], song);
    EXPECT_TRUE (rig.model.isSendingEnabled());
    rig.movePlayhead (0.0);
    rig.movePlayhead (0.6);
    EXPECT_EQ (rig.takeSent(), (std::vector<juce::String> { "s1: c0 01" }));
}

TEST (ControllersDataModel, ASongOpenedAfterAnotherPlaysTheMarkerInForceWhereItsPlayheadStands)
{
    // The first song played to 10 s; the next one starts where its playhead was kept.
    struct Case
    {
        std::initializer_list<double> markers;
        double restoredPlayhead;
        const char* sentOnOpening;
    };
    for (const auto& c : { Case { { 0.0 }, 0.0, "s1: c0 01" }, Case { { 0.0, 20.0 }, 5.0, "s1: c0 01" },
                           Case { { 1.0, 2.0 }, 2.5, "s1: c0 02" } })
    {
        ControllerRig rig;
        // Plays the rig's own markers and leaves the playhead at 10 s, later than the restored
        // positions, so the next song begins with a step back in time.
        for (double time = 0.0; time <= 10.0; time += 0.5)
            rig.movePlayhead (time);
        rig.takeSent();

        rig.model.setSongData (makeMarkers (c.markers), nullptr);
        rig.movePlayhead (c.restoredPlayhead);
        // One message is expected in each case. At 5.0 s the marker at 0.0 is in force and the one
        // at 20.0 is still ahead, while at 2.5 s program 2 is sent without program 1 before it.
        EXPECT_EQ (rig.takeSent(), (std::vector<juce::String> { c.sentOnOpening })) << c.restoredPlayhead;

        // Playing on from there does not repeat it.
        rig.movePlayhead (c.restoredPlayhead + 0.25);
        // The step of 0.25 s crosses no marker in these cases, so a message here could only be a
        // repeat.
        EXPECT_TRUE (rig.takeSent().empty());
    }

    // A song with no marker before its playhead sends nothing.
    ControllerRig rig;
    rig.movePlayhead (10.0);
    rig.takeSent();
    rig.model.setSongData (makeMarkers ({ 4.0 }), nullptr);
    rig.movePlayhead (0.0);
    EXPECT_TRUE (rig.takeSent().empty());
    rig.movePlayhead (4.0);
    EXPECT_EQ (rig.takeSent(), (std::vector<juce::String> { "s1: c0 01" }));
}

namespace
{
/** The controller model following the application's models, its state messages recorded. A song of
    bars of four beats at 120 BPM (bar lines every 2 s) with the sections A (0-4 s) and B (4-60 s).
*/
struct ControllerStateRig
{
    ControllerStateRig()
    {
        models.startOneMinuteSongIn44();
        models.beats.setExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 30), nullptr);

        juce::ValueTree sections (IDs::Sections);
        sections.appendChild (lyrevale::test::makeSectionList (IDs::SectionTimings, { { 0, 4, "A" }, { 4, 60, "B" } }),
                              nullptr);
        sections.appendChild (lyrevale::test::makeSectionList (IDs::SubSectionTimings, { { 0, 60, "a" } }), nullptr);
        juce::ValueTree hierarchy (IDs::Hierarchy);
        hierarchy.appendChild (lyrevale::test::makeSectionLevel (3, "0", "A"), nullptr);
        hierarchy.appendChild (lyrevale::test::makeSectionLevel (5, "0", "a"), nullptr);
        sections.appendChild (hierarchy, nullptr);
        sections.setProperty (IDs::MainIndex, 0, nullptr);
        sections.setProperty (IDs::SubIndex, 1, nullptr);
        models.sections.setTree (sections, nullptr);

        model.initialise();
        model.setConnectionManagers (&midi, &osc);
        // Attached last, so the recording holds nothing from the set-up. Tests that expect a
        // single message from a fresh rig rely on this.
        model.setStateOutput (&output);
    }

    /** The state sent once the messages posted so far (the model's later reports among them) are delivered. */
    std::vector<juce::String> takeWhenDelivered()
    {
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
        return output.take();
    }

    // Drops what was recorded before, so the result is what this one report made the model send.
    // The model sends within the call, so no posted messages are drained here.
    std::vector<juce::String> moveTo (double time)
    {
        output.take();
        model.playheadTimeChanged (time);
        return output.take();
    }

    // The models are built on the context, so it comes first and is destroyed last. The model
    // under test comes after the managers and the output, whose addresses it was given, and is
    // destroyed before them.
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    MidiConnectionManager midi { juce::ValueTree (ConnIDs::MidiConnectionsDefs),
                                 std::make_unique<FakeMidiOutputs> (juce::StringArray(), nullptr) };
    OscConnectionManager osc { juce::ValueTree (ConnIDs::OscConnectionDefs) };
    lyrevale::test::RecordingStateOutput output;
    ControllersDataModel model;
};

using Sent = std::vector<juce::String>;
} // namespace

TEST (ControllersDataModel, ReportsSectionBarBeatAndTimeSignatureWhenTheyChange)
{
    ControllerStateRig rig;
    rig.models.dsp.setSpeed (0.5f, nullptr);
    EXPECT_EQ (rig.output.take(), Sent ({ "/speed f0.5" }));

    // The first position reports all three parts. Sections count from 0 and beats from 1, so 0.1 s
    // is section 0 and beat 1.
    const auto first = rig.moveTo (0.1);
    ASSERT_EQ (first.size(), 3u);
    EXPECT_EQ (first[0], "/sectionChanged i0 sA");
    EXPECT_TRUE (first[1].startsWith ("/barBeat ")) << first[1];
    EXPECT_TRUE (first[1].endsWith (" i1 f60")) << "the tempo heard at half speed: " << first[1];
    EXPECT_EQ (first[2], "/timeSig i4 i4");

    EXPECT_EQ (rig.moveTo (0.2), Sent()) << "same beat: nothing new";
    const auto nextBeat = rig.moveTo (0.6);
    ASSERT_EQ (nextBeat.size(), 1u);
    EXPECT_TRUE (nextBeat[0].endsWith (" i2 f60")) << nextBeat[0];
    // 4.1 s is past the start of B at 4 s and in another beat, so section and bar go out; the time
    // signature, still 4/4, does not.
    const auto nextSection = rig.moveTo (4.1);
    ASSERT_EQ (nextSection.size(), 2u);
    EXPECT_EQ (nextSection[0], "/sectionChanged i1 sB");

    // Another song reports its position afresh, even where it matches the last one reported.
    rig.model.setSongData (juce::ValueTree (IDs::ControllerData), nullptr);
    EXPECT_EQ (rig.moveTo (4.1).size(), 3u);

    // Without the switch no marker plays, but the state still goes out.
    rig.model.setSendingEnabled (false);
    const auto back = rig.moveTo (0.1);
    ASSERT_EQ (back.size(), 2u) << "the time signature has not changed";
    EXPECT_EQ (back[0], "/sectionChanged i0 sA");
}

// The tempo in "/barBeat" is the tempo heard: a speed change is heard at once, also while paused,
// when no next beat would bring the new tempo.
TEST (ControllersDataModel, ASpeedChangeReportsTheTempoHeardWhereThePlayheadStands)
{
    ControllerStateRig rig;
    const auto first = rig.moveTo (2.6);
    // Bars count from 0 and beats from 1. Bar 1 runs from 2 to 4 s and its second beat from 2.5 to
    // 3 s, which holds 2.6 s.
    EXPECT_EQ (first, Sent ({ "/sectionChanged i0 sA", "/barBeat i1 i2 f120", "/timeSig i4 i4" }));

    rig.models.dsp.setSpeed (0.5f, nullptr);
    EXPECT_EQ (rig.output.take(), Sent ({ "/speed f0.5", "/barBeat i1 i2 f60" }));
    EXPECT_EQ (rig.moveTo (2.7), Sent()) << "the same beat is not reported again";
    rig.models.dsp.setSpeed (1.25f, nullptr);
    EXPECT_EQ (rig.output.take(), Sent ({ "/speed f1.25", "/barBeat i1 i2 f150" }));

    // Before any position was reported there is no bar to report.
    ControllerStateRig fresh;
    fresh.models.dsp.setSpeed (0.5f, nullptr);
    EXPECT_EQ (fresh.output.take(), Sent ({ "/speed f0.5" }));
}

// A song's beats and sections often arrive after it opened, from its analyses, while the playhead
// stands still: the controllers learn of the bar, beat and section they bring at once.
TEST (ControllersDataModel, BeatsAndSectionsThatArriveLaterAreReportedWhereThePlayheadStands)
{
    ControllerStateRig rig;
    EXPECT_EQ (rig.moveTo (2.6), Sent ({ "/sectionChanged i0 sA", "/barBeat i1 i2 f120", "/timeSig i4 i4" }));

    // A faster grid: at 2.6 s the playhead is now in another bar and beat.
    rig.models.beats.setExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.25, 4, 60), nullptr);
    // Beats are now 0.25 s apart and bars 1 s long, so the tempo is 240 BPM. At 2.6 s the playhead
    // is in bar 2, 0.6 s into it, hence beat 3 (0.5 to 0.75 s). The section and time signature
    // stay as they were and are not repeated.
    EXPECT_EQ (rig.takeWhenDelivered(), Sent ({ "/barBeat i2 i3 f240" }));

    juce::ValueTree sections (IDs::Sections);
    sections.appendChild (
        lyrevale::test::makeSectionList (IDs::SectionTimings, { { 0, 2, "Intro" }, { 2, 60, "Verse" } }), nullptr);
    rig.models.sections.setTree (sections, nullptr);
    EXPECT_EQ (rig.takeWhenDelivered(), Sent ({ "/sectionChanged i1 sVerse" }));

    // Nothing new is said before the playhead was ever reported.
    ControllerStateRig fresh;
    fresh.models.beats.setExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.25, 4, 60), nullptr);
    EXPECT_EQ (fresh.takeWhenDelivered(), Sent());
}

TEST (ControllersDataModel, ModelChangesAreReportedAsStateMessages)
{
    ControllerStateRig rig;
    auto& dsp = rig.models.dsp;

    // The changes are run in table order on one rig, so each starts from the state the ones before
    // it left.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        Sent expected;
    };
    // Values are rounded to three decimals: 0.12345 goes out as 0.123 and 0.7504 as 0.75. Stem
    // indices count from 0 in the model but from 1 in the messages, so index 2 is stemTrack3, with
    // that number repeated as the last argument. The speed entry brings no "/barBeat" because this
    // rig has reported no position, and a missing device is neither playing nor paused, so it
    // sends nothing.
    const Case cases[] = {
        { "master volume", [&] { dsp.masterVolume = 0.5f; }, { "/volume f0.5" } },
        { "song volume", [&] { dsp.setSongVolume (1.5f, nullptr); }, { "/songVolume f1.5" } },
        { "song pan", [&] { dsp.setIsoPan (0.25f, nullptr); }, { "/pan f0.25", "/songPan f0.25" } },
        { "song muted", [&] { dsp.songMuted = true; }, { "/songMuted i1" } },
        { "pitch", [&] { dsp.setPitch (0, 3, 0); }, { "/pitch i3" } },
        { "speed", [&] { dsp.setSpeed (0.7504f, nullptr); }, { "/speed f0.75" } },
        { "metronome volume", [&] { rig.models.metronome.setVolume (0.12345f); }, { "/metroVolume f0.123" } },
        { "metronome on", [&] { rig.models.metronome.setEnabled (true); }, { "/metronomeEnable i1" } },
        { "piano muted", [&] { rig.models.pianoBar.setMuted (true); }, { "/keybdMuted i1" } },
        { "piano pan", [&] { rig.models.pianoBar.setPan (-0.5f); }, { "/keybdPan f-0.5" } },
        { "looping", [&] { rig.models.transport.isLooping = true; }, { "/loopEnable i1" } },
        { "stem volume", [&] { rig.model.stemTrackVolumeChanged (0, 0.12345f); }, { "/stemTrack1Volume f0.123 i1" } },
        { "stem pan", [&] { rig.model.stemTrackPanChanged (2, -0.5f); }, { "/stemTrack3Pan f-0.5 i3" } },
        { "stem solo", [&] { rig.model.stemTrackSoloChanged (1, true); }, { "/stemTrack2Solo i1 i2" } },
        { "stems enabled", [&] { rig.model.stemsEnabledChanged (false, true); }, { "/stemMixerEnable i0" } },
        { "playing", [&] { rig.model.playStateChanged ((int) PlayState::playing); }, { "/play i1" } },
        { "paused", [&] { rig.model.playStateChanged ((int) PlayState::stopped); }, { "/play i0" } },
        { "no device", [&] { rig.model.playStateChanged ((int) PlayState::noDevice); }, {} },
    };

    for (const auto& c : cases)
    {
        rig.output.take();
        c.change();
        EXPECT_EQ (rig.output.take(), c.expected) << c.what;
    }

    // Without an output nothing is sent, and nothing breaks.
    rig.model.setStateOutput (nullptr);
    dsp.masterVolume = 0.25f;
    EXPECT_TRUE (rig.output.local.empty());
}

TEST (ControllersDataModel, ANewStemSetIsReportedWithItsOwnNumberOfTracks)
{
    ControllerStateRig rig;
    // Keeps only the track counts, as other messages may accompany a new stem set.
    const auto trackCounts = [&rig]
    {
        Sent counts;
        for (const auto& message : rig.output.take())
            if (message.startsWith ("/stemMixerNumTracks "))
                counts.push_back (message);
        return counts;
    };

    auto mixer = std::make_shared<MultiMixer> (44100.0);
    mixer->setTrackBuffers (std::vector<MultiMixer::SourcePtr> (3), { 2, 2, 2 });
    rig.output.take();
    rig.models.stems.setStemMixer (mixer, false);
    EXPECT_EQ (trackCounts(), Sent ({ "/stemMixerNumTracks i3" }));

    // Stems let go of (another song opens, or the stems are taken away) leave no tracks.
    rig.models.stems.setStemMixer (nullptr, false);
    EXPECT_EQ (trackCounts(), Sent ({ "/stemMixerNumTracks i0" }));
}

TEST (ControllersDataModel, AStemTrackCountRequestAnswersTheStemsThatAreThere)
{
    // Each letGo takes the stems away by a different route, and the answers to the requests after
    // it must come out the same.
    struct Case
    {
        const char* what;
        std::function<void (lyrevale::test::ApplicationModels&)> letGo;
    };
    const Case cases[] = {
        { "song left", [] (auto& models) { models.services.releaseStemSources(); } },
        { "song audio cleared", [] (auto& models) { models.audio.clearAudio(); } },
        { "another song opened without stems",
          [] (auto& models)
          {
              // A tenth of a second of silence, 4410 samples at 44100 Hz: what counts is that
              // audio arrives with no stems.
              auto audio = std::make_shared<juce::AudioBuffer<float>> (2, 4410);
              audio->clear();
              ASSERT_TRUE (models.audio.setExtractedVideoAudio ("other.wav", audio, 44100.0).wasOk());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ControllerStateRig rig;
        lyrevale::test::RecordingCommands commands { {} };
        rig.model.initOscReceiver (&rig.midi, &rig.osc, commands.manager);
        auto* receiver = rig.model.getOscReceiver();
        ASSERT_NE (receiver, nullptr);
        rig.model.setStateOutput (&rig.output);
        // The model pushes changes and the receiver answers requests. Both write to the same
        // recorder, set after initOscReceiver has made the receiver.
        receiver->setStateOutput (&rig.output);

        const auto send = [&] (const juce::OSCMessage& message)
        {
            rig.output.take();
            receiver->handleMessage (message);
            return rig.output.take();
        };
        // An address without an argument asks for the value; with one it sets it.
        const auto ask = [&] { return send (lyrevale::test::oscMessage ("/stemMixerNumTracks")); };

        auto& stems = rig.models.stems;
        rig.models.audio.setStemMixer (lyrevale::test::makeNamedStemMixer ({ "vocals", "drums", "bass" }), true);
        ASSERT_EQ (ask(), Sent ({ "/stemMixerNumTracks i3" }));
        // Leaves a value other than 0 in the second track, so the later checks can tell the answer
        // for a missing track (0) from the value the model keeps (0.25).
        send (lyrevale::test::oscMessage ("/stemTrack2Volume", 0.25f));
        ASSERT_EQ (send (lyrevale::test::oscMessage ("/stemTrack2Volume")), Sent ({ "/stemTrack2Volume f0.25" }));

        rig.output.take();
        c.letGo (rig.models);
        const auto pushed = rig.output.take();
        EXPECT_NE (std::find (pushed.begin(), pushed.end(), "/stemMixerNumTracks i0"), pushed.end())
            << "the controllers hear that the stems are gone";
        EXPECT_EQ (ask(), Sent ({ "/stemMixerNumTracks i0" }));

        // The model keeps the old tracks for the next set of the same stems; to the controllers
        // they are tracks that do not exist.
        ASSERT_EQ (stems.getNumTracks(), 3);
        EXPECT_EQ (send (lyrevale::test::oscMessage ("/stemTrack2Volume")), Sent ({ "/stemTrack2Volume f0" }));
        EXPECT_EQ (send (lyrevale::test::oscMessage ("/stemTrack1Name")), Sent ({ "/stemTrack1Name s" }));
        EXPECT_EQ (send (lyrevale::test::oscMessage ("/stemTrack3Mute")), Sent ({ "/stemTrack3Mute i0" }));
        // The track in the answer counts from 0, so stemTrack2 gives i1, followed by an empty name
        // and zeros.
        EXPECT_EQ (send (lyrevale::test::oscMessage ("/stemTrack2Params")),
                   Sent ({ "/stemTrackParams i1 s f0 f0 i0 i0" }));

        // Requests to set a missing track must not reach the kept ones, or they would alter the
        // mix when the same stems come back.
        for (const auto& message : { lyrevale::test::oscMessage ("/stemTrack2Volume", 1.5f),
                                     lyrevale::test::oscMessage ("/stemTrack3Pan", -1.0f),
                                     lyrevale::test::oscMessage ("/stemTrack1Mute", 1) })
            send (message);
        EXPECT_FLOAT_EQ (stems.getTrackVolume (1), 0.25f);
        EXPECT_FLOAT_EQ (stems.getTrackPan (2), 0.0f);
        EXPECT_FALSE (stems.getTrackMute (0));
        send (lyrevale::test::oscMessage ("/stemTrack3Solo", 1));
        EXPECT_EQ (stems.getSoloTrack(), -1);
        EXPECT_FALSE (stems.getTrackMute (0)) << "a solo mutes the other tracks";
    }
}

TEST (ControllersDataModel, AControllerEchoingASolosMutesDoesNotEndTheSolo)
{
    ControllerStateRig rig;
    auto& stems = rig.models.stems;
    auto mixer = lyrevale::test::makeNamedStemMixer ({ "vocals", "drums", "bass" });
    rig.models.audio.stemMixer = mixer;
    stems.setStemMixer (mixer, true);

    lyrevale::test::RecordingCommands commands { {} };
    rig.model.initOscReceiver (&rig.midi, &rig.osc, commands.manager);
    rig.context.store.add (rig.model);
    auto* receiver = rig.model.getOscReceiver();
    ASSERT_NE (receiver, nullptr);

    stems.setSoloTrack (1);
    EXPECT_TRUE (receiver->isStemSoloBusy());

    // The controller sends back the mutes it was just told of: the unmuted solo track among them.
    receiver->handleMessage (lyrevale::test::oscMessage ("/stemTrack2Mute", 0));
    // The solo is on index 1, stemTrack2 to the controller, so these two messages repeat mutes the
    // solo made itself. Taken as requests they could end it, as the last step shows a mute change
    // does once the receiver is no longer busy.
    receiver->handleMessage (lyrevale::test::oscMessage ("/stemTrack1Mute", 1));
    EXPECT_EQ (stems.getSoloTrack(), 1);

    // Once the echoes have passed, the controller's requests are taken again.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([receiver] { return !receiver->isStemSoloBusy(); }, 30000));
    receiver->handleMessage (lyrevale::test::oscMessage ("/stemTrack1Mute", 0));
    EXPECT_EQ (stems.getSoloTrack(), -1);
    EXPECT_FALSE (stems.getTrackMute (0));

    // The store outlives the model, as the context is destroyed after it, so the model is taken
    // out while it still exists.
    rig.context.store.UnregisterDataModel (ControllersDataModel::storeName);
}
