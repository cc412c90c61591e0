#include "FakeMidiOutputs.h"
#include "document/ConnectionIdentifiers.h"
#include "document/Identifiers.h"
#include "remote/ControllersDataModel.h"
#include "remote/MidiConnectionManager.h"
#include "remote/OscConnectionManager.h"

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
        message.param1 = program++;
        marker.appendChild (message.toValueTree(), nullptr);
        tree.appendChild (marker, nullptr);
    }
    return tree;
}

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
        log->sent.clear();
        return sent;
    }

    void movePlayhead (double time) { static_cast<TransportModel::Listener&> (model).playheadTimeChanged (time); }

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
    EXPECT_FALSE ((bool) rig.model.getTree().getProperty (IDs::sendingMessagesEnabled));
    for (double time = 0.0; time < 3.5; time += 0.25)
        rig.movePlayhead (time);
    EXPECT_TRUE (rig.takeSent().empty());

    rig.model.setSendingEnabled (true);
    rig.model.setConnectionManagers (nullptr, nullptr);
    rig.movePlayhead (0.0);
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
    EXPECT_EQ (recorder.trees[0], song);
    EXPECT_TRUE (rig.model.isSendingEnabled());
    rig.movePlayhead (0.0);
    rig.movePlayhead (0.6);
    EXPECT_EQ (rig.takeSent(), (std::vector<juce::String> { "s1: c0 01" }));
}
