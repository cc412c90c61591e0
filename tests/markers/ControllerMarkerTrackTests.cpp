/*
 * Runs a whole controller lane over a value tree of markers, each holding its MIDI or OSC message
 * as a child tree. The rig builds the lane on the song models, the label schemes and an undo
 * manager. The tests then add markers through the lane and read the result back from the same
 * tree, or draw the lane and compare pixels. Markers that a test needs from the start go into the
 * list before the rig is built.
 */
#include "document/ConnectionIdentifiers.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "remote/MidiMessageData.h"
#include "remote/OscMessageData.h"
#include "support/ApplicationModels.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/ControllerMarker.h"
#include "ui/markers/ControllerMarkerTrack.h"

#include <gtest/gtest.h>

namespace
{
/** A controller lane 1000 pixels wide showing the first 100 s of the song (10 pixels a second), with
    the application's label-colour schemes and the song's undo manager.
*/
struct ControllerLaneRig
{
    // ValueTree is a reference-counted handle, so a list passed in by a test and the rig's own
    // list are the same data.
    explicit ControllerLaneRig (juce::ValueTree listTree = juce::ValueTree (IDs::ControllerData))
        : list (std::move (listTree))
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        labelSets.createLabelSets (context.getAppSettings()->markerLabelSets);
        // Must be set before the lane is built, because the lane's constructor looks up its label
        // scheme and fills it when it is empty.
        context.markerLabelSets = &labelSets;
        models.viewArea.totalRange = juce::Range<double> (0.0, 120.0);
        models.viewArea.setVisibleRange ({ 0.0, 100.0 });
        models.viewArea.visibleLength = 100.0;

        lane = std::make_unique<ControllerMarkerTrack> (list, &models.viewArea, &models.beats);
        // The undo manager given here records the lane's later edits; the rebuild then makes
        // markers for the children already in the list.
        lane->setMarkersTree (list, &undo);
        lane->rebuildFromTree();
        lane->setBounds (0, 0, 1000, 40);
    }

    ~ControllerLaneRig()
    {
        // The lane goes first, while the look and feel, models and label sets it uses still exist.
        // The default look and feel is cleared next, so that JUCE holds no pointer to the member
        // about to be destroyed.
        lane.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    AppLookAndFeel lookAndFeel;
    lyrevale::test::TestAppContext context;
    // Built from the context, so it has to be declared after it.
    lyrevale::test::ApplicationModels models { context };
    MarkerLabelSets labelSets;
    juce::UndoManager undo;
    juce::ValueTree list;
    std::unique_ptr<ControllerMarkerTrack> lane;
};

juce::ValueTree markerWith (float start, const juce::ValueTree& message)
{
    juce::ValueTree marker (IDs::Marker, { { IDs::startTime, start },
                                           { IDs::endTime, start + 1.0f },
                                           { IDs::markerText, "Cue" },
                                           { IDs::markerColor, "0xFF00FF00" } });
    // A tree can have only one parent, so each marker needs a message tree of its own.
    marker.appendChild (message, nullptr);
    return marker;
}
} // namespace

TEST (ControllerMarkerTrack, AnEmptySchemeGetsMidiAndOscEntries)
{
    ControllerLaneRig rig;
    const auto scheme = rig.labelSets.getExtControllersLabelSet();
    EXPECT_EQ (rig.lane->getLabelSet(), scheme);

    // Copying a childless tree of the same type empties the scheme. The rig's lane has already run
    // its constructor, so a second lane is built to see the entries being added.
    scheme->copyFrom (juce::ValueTree (scheme->getTree().getType()));
    ControllerMarkerTrack fresh (rig.list, &rig.models.viewArea, &rig.models.beats);
    EXPECT_EQ (scheme->getLabels (true), juce::StringArray ({ "Midi", "Osc" }));

    // A scheme the user made is left alone, even without those entries.
    scheme->copyFrom (juce::ValueTree (scheme->getTree().getType()));
    scheme->setLabel ("Lights", "0xFF123456", false, -1);
    ControllerMarkerTrack other (rig.list, &rig.models.viewArea, &rig.models.beats);
    EXPECT_EQ (scheme->getLabels (true), juce::StringArray ("Lights"));
}

TEST (ControllerMarkerTrack, AddingAMidiMessageMakesAMarkerWithOneDefaultMessage)
{
    ControllerLaneRig rig;
    // The flag picks the kind of message: false makes a MIDI marker, true an OSC one.
    auto* marker = rig.lane->addMessageMarker (12.5, false);
    ASSERT_NE (marker, nullptr);

    ASSERT_EQ (rig.list.getNumChildren(), 1);
    const auto tree = rig.list.getChild (0);
    EXPECT_EQ (tree[IDs::markerText].toString(), "Midi");
    EXPECT_FLOAT_EQ ((float) tree[IDs::startTime], 12.5f);
    ASSERT_EQ (tree.getNumChildren(), 1);
    const auto message = tree.getChild (0);
    EXPECT_TRUE (message.hasType (ConnIDs::MidiMessage));
    EXPECT_EQ (message[ConnIDs::connectionName].toString(), "default");
    EXPECT_EQ ((int) message[ConnIDs::midiMsgType], 0);
    EXPECT_EQ ((int) message[ConnIDs::midiMsgParam1], -1);
    EXPECT_EQ ((int) message[ConnIDs::midiMsgParam2], -1);
    EXPECT_EQ ((int) message[ConnIDs::midiMsgChannel], 1);

    // One undo step takes the marker and its message away.
    EXPECT_EQ (rig.undo.getUndoDescription(), "add Controllers marker");
    rig.undo.undo();
    EXPECT_EQ (rig.list.getNumChildren(), 0);
}

TEST (ControllerMarkerTrack, NewMessagesTakeTheConnectionOfTheFirstMessageOfTheirKind)
{
    juce::ValueTree list (IDs::ControllerData);
    // The connection, command and parameters all differ from a new message's defaults, which shows
    // what is taken over from an existing message.
    list.appendChild (markerWith (5.0f, MidiMessageData { "Synth", 0xC0, 3, -1, 1 }.toValueTree()), nullptr);
    list.appendChild (markerWith (10.0f, OscMessageData { "Lights", "/cue", "1" }.toValueTree()), nullptr);
    ControllerLaneRig rig (list);

    rig.lane->addMessageMarker (20.0, true);
    rig.lane->addMessageMarker (30.0, false);
    ASSERT_EQ (rig.list.getNumChildren(), 4);

    // The markers start at 5, 10, 20 and 30 s, so child 2 is the new OSC marker and child 3 the
    // new MIDI one.
    const auto osc = rig.list.getChild (2).getChild (0);
    EXPECT_TRUE (osc.hasType (ConnIDs::OscMessage));
    EXPECT_EQ (osc[ConnIDs::connectionName].toString(), "Lights");
    // Only the connection is taken over; the address "/cue" and the data "1" of the first OSC
    // message are not.
    EXPECT_EQ (osc[ConnIDs::oscAddress].toString(), "");
    EXPECT_EQ (osc[ConnIDs::oscData].toString(), "");
    EXPECT_EQ (rig.list.getChild (2)[IDs::markerText].toString(), "Osc");
    EXPECT_EQ (rig.list.getChild (3).getChild (0)[ConnIDs::connectionName].toString(), "Synth");

    // A copy of a marker carries its messages.
    auto* copy = rig.lane->addMarker (40.0f, -1, -1, rig.lane->getMarker (1));
    ASSERT_NE (copy, nullptr);
    EXPECT_TRUE (copy->state.getChild (0).isEquivalentTo (rig.list.getChild (1).getChild (0)));
    // A count of one shows that the copied message stands in place of a default message and is not
    // added to it.
    EXPECT_EQ (copy->state.getNumChildren(), 1);
}

TEST (ControllerMarkerTrack, DrawsBannersThatHangFromTheTop)
{
    juce::ValueTree list (IDs::ControllerData);
    list.appendChild (markerWith (10.0f, MidiMessageData().toValueTree()), nullptr);
    list.appendChild (markerWith (50.0f, MidiMessageData().toValueTree()), nullptr);
    // Cleared before the rig builds the lane, so the first marker is laid out without text from
    // the start.
    list.getChild (0).setProperty (IDs::markerText, "", nullptr);
    ControllerLaneRig rig (list);

    const auto image = rig.lane->createComponentSnapshot (rig.lane->getLocalBounds());
    lyrevale::test::getOutputDir().getChildFile ("markers").createDirectory();
    lyrevale::test::savePng (image, "markers/Controller lane.png");

    // Without text the banner is 6 pixels wide; its left edge runs down to the lane's bottom.
    const juce::Colour green (0xFF00FF00);
    // At 10 pixels a second the marker starts at x 100. The points tested are x 103, inside the 6
    // pixel banner, and x 112, which is also past the 10 pixels that its one second would span.
    const auto x = (int) rig.lane->timeToX (10.0);
    EXPECT_EQ (image.getPixelAt (x + 3, 10), green);
    EXPECT_EQ (image.getPixelAt (x + 3, 30), green);
    EXPECT_NE (image.getPixelAt (x + 3, 39), green) << "right of the slanted edge";
    EXPECT_NE (image.getPixelAt (x + 12, 10), green) << "past the empty banner";

    // With text, the banner is as wide as its text.
    const auto x2 = (int) rig.lane->timeToX (50.0);
    // The width depends on the font height, so it is asked of the marker as laid out in this lane.
    const auto width = ControllerMarker::getWidthForText ("Cue", rig.lane->getMarker (1)->getFontHeight());
    // More than 12 pixels means that the text, not the marker's one second (10 pixels), sets the
    // banner's width.
    EXPECT_GT (width, 12);
    // The two points lie 3 pixels beyond and 2 pixels inside the computed right edge. The inner
    // one is near the top, above the slanted bottom.
    EXPECT_NE (image.getPixelAt (x2 + width + 3, 10), green);
    EXPECT_EQ (image.getPixelAt (x2 + width - 2, 3), green);
}
