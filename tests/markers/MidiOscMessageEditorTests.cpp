/*
 * Drives a message editor through its own fields, choosers, buttons and list, then compares what
 * the form shows, what the marker's value tree stores and what reaches the send callbacks. A rig
 * supplies the connections, a marker with the messages of the test, and the editor on top of them.
 * Clicks and typing arrive through the message loop, so it is drained before results are read,
 * while row selection and chooser changes act at once. The drawing tests also save snapshots and
 * check pixels or the visibility of widgets.
 */
#include "document/ConnectionIdentifiers.h"
#include "document/Identifiers.h"
#include "remote/FakeMidiOutputs.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/markers/ControllerMsgListboxItemUI.h"
#include "ui/markers/GenericMarker.h"
#include "ui/markers/MidiOscMessageEditor.h"

#include <gtest/gtest.h>

namespace
{
// Fields not set here keep their defaults. Tests pass -1 as param2 of a program change to say that
// it has no bank.
MidiMessageData midiMessage (const juce::String& connection, int type, int param1, int param2)
{
    MidiMessageData message;
    message.connectionName = connection;
    message.type = type;
    message.param1 = param1;
    message.param2 = param2;
    return message;
}

/** A message editor over a marker holding the given messages, with a MIDI output "Synth" and an OSC
    output "Lights" defined.
*/
struct MessageEditorRig
{
    // The order matters: connections are defined first so that the names in the messages can be
    // found, the tree is filled before the marker is made over it, and the editor gets its
    // callbacks before it is shown the marker.
    explicit MessageEditorRig (std::initializer_list<juce::ValueTree> messageTrees)
    {
        MidiConnectionData synth;
        synth.isInput = false;
        synth.isActive = true;
        synth.name = "Synth";
        synth.deviceIdentifier = "s1";
        midi.addConnection (synth, -1);

        OscConnectionDef lights;
        lights.isInput = 0;
        lights.isActive = true;
        lights.name = "Lights";
        lights.address = "127.0.0.1";
        lights.port = 9001;
        osc.addConnection (lights, -1);

        // A ValueTree is a handle to a shared node, so the marker adopts the very nodes passed in.
        // Each must have no parent yet, which holds for the fresh trees that toValueTree() gives
        // the tests.
        for (const auto& message : messageTrees)
            markerTree.appendChild (message, nullptr);
        marker = std::make_unique<GenericMarker> (markerTree, nullptr, nullptr);

        // Sending ends in these vectors, so a test sees exactly what the editor hands out, and no
        // device or network is involved.
        editor.sendMidiMessage = [this] (MidiMessageData message) { sentMidi.push_back (message); };
        editor.sendOscMessage = [this] (OscMessageData message) { sentOsc.push_back (message); };
        editor.setSize (400, MidiOscMessageEditor::baseHeight);
        std::vector<GenericMarker*> markers { marker.get() };
        editor.setEditedMarkers (nullptr, markers, 0);
        // Lets updates posted during the setup run now, so that a test starts from a settled form.
        lyrevale::test::drainPostedMessages();
    }

    // Returns a handle, not a copy: it sees later edits and stays on its message when rows shift.
    // An index out of range gives an invalid tree, whose properties read as void.
    juce::ValueTree message (int index) const { return markerTree.getChild (index); }

    /** Clicks a button as the user does (the click arrives through the message loop). */
    static void click (juce::Button& button)
    {
        button.triggerClick();
        lyrevale::test::drainPostedMessages();
    }

    /** Types into a field as the user does (the field reports the change through the message loop). */
    static void type (juce::TextEditor& field, const juce::String& text)
    {
        // setText() reports nothing if the field already holds the same text, so a test that types
        // a value again has to clear the field first.
        field.setText (text, true);
        lyrevale::test::drainPostedMessages();
    }

    // Members are destroyed in reverse order, so the editor goes before the marker and the
    // connection managers it was given pointers to, and the context outlives them all.
    lyrevale::test::TestAppContext context;
    // The fake outputs offer the single identifier "s1", the one the constructor gives to "Synth".
    MidiConnectionManager midi { juce::ValueTree (ConnIDs::MidiConnectionsDefs),
                                 std::make_unique<lyrevale::test::FakeMidiOutputs> (
                                     juce::StringArray ("s1"),
                                     std::make_shared<lyrevale::test::FakeMidiOutputs::Log>()) };
    OscConnectionManager osc { juce::ValueTree (ConnIDs::OscConnectionDefs) };
    juce::ValueTree markerTree { IDs::Marker };
    std::unique_ptr<GenericMarker> marker;
    MidiOscMessageEditor editor { nullptr, ConnectionDir::output, &midi, &osc };
    std::vector<MidiMessageData> sentMidi;
    std::vector<OscMessageData> sentOsc;
};
} // namespace

// Follows one message through a controller value, a program number too large for one bank, an
// empty bank and text with stray characters, checking the stored value after each step.
TEST (MidiOscMessageEditor, TypedParametersAreStoredWithinRangeAndLargeProgramsSplit)
{
    MessageEditorRig rig ({ midiMessage ("Synth", MidiMessageData::controlChange, 7, 100).toValueTree() });
    EXPECT_TRUE (rig.editor.isMidiForm());
    EXPECT_EQ (rig.editor.getParam1Label().getText(), "CC:");

    MessageEditorRig::type (rig.editor.getParam1Editor(), "300");
    // A controller value ends at 127, so 300 is limited in the tree only. Rewriting the field as
    // well would disturb the user in the middle of typing.
    EXPECT_EQ (rig.message (0)[ConnIDs::midiMsgParam1].toString(), "127");
    EXPECT_EQ (rig.editor.getParam1Editor().getText(), "300") << "the field keeps what was typed";

    rig.editor.getTypeChooser().setSelectedId (MidiMessageData::programChange, juce::sendNotificationSync);
    EXPECT_EQ ((int) rig.message (0)[ConnIDs::midiMsgType], MidiMessageData::programChange);
    EXPECT_EQ (rig.editor.getParam2Label().getText(), "Bank #:");
    // Clearing first makes sure that the second 300 counts as a change, whatever the field holds
    // after the switch of type.
    MessageEditorRig::type (rig.editor.getParam1Editor(), "");
    MessageEditorRig::type (rig.editor.getParam1Editor(), "300");
    // Unlike a controller value, a program number above 127 is stored whole while typing goes on,
    // because the split needs the complete number.
    EXPECT_EQ (rig.message (0)[ConnIDs::midiMsgParam1].toString(), "300");

    // Leaving the field splits the number into banks of 128: 300 = 2 * 128 + 44, so the program
    // becomes 44 and the bank 2, in the tree and in both fields.
    rig.editor.onParam1FocusLost();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (rig.message (0)[ConnIDs::midiMsgParam1].toString(), "44");
    EXPECT_EQ (rig.message (0)[ConnIDs::midiMsgParam2].toString(), "2");
    EXPECT_EQ (rig.editor.getParam1Editor().getText(), "44");
    EXPECT_EQ (rig.editor.getParam2Editor().getText(), "2");

    // A cleared bank is stored empty and sent as none.
    MessageEditorRig::type (rig.editor.getParam2Editor(), "");
    EXPECT_EQ (rig.message (0)[ConnIDs::midiMsgParam2].toString(), "");
    MessageEditorRig::click (rig.editor.getSendButton());
    ASSERT_EQ (rig.sentMidi.size(), 1u);
    EXPECT_EQ (rig.sentMidi[0], midiMessage ("Synth", MidiMessageData::programChange, 44, -1));
    EXPECT_EQ (MidiMessageData::fromValueTree (rig.message (0)).param2, -1) << "the stored message plays the same";

    // Letters never reach a parameter.
    MessageEditorRig::type (rig.editor.getParam2Editor(), "");
    // insertTextAtCaret() passes through the field's input filter, which setText() skips. Of
    // "1a;rm -rf 2" only the digits 1 and 2 remain, and the minus sign is dropped too.
    rig.editor.getParam2Editor().insertTextAtCaret ("1a;rm -rf 2");
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (rig.message (0)[ConnIDs::midiMsgParam2].toString(), "12");
}

// The tree and the sent message differ on purpose here: storing adds the missing leading slash,
// while sending hands over the address as it stands in the field.
TEST (MidiOscMessageEditor, OscAddressesAreStoredWithASlashAndSentAsTyped)
{
    OscMessageData cue { "Lights", "/cue", "1" };
    MessageEditorRig rig ({ cue.toValueTree() });
    EXPECT_FALSE (rig.editor.isMidiForm());
    EXPECT_EQ (rig.editor.getOscAddressEditor().getText(), "/cue");

    MessageEditorRig::type (rig.editor.getOscAddressEditor(), "scene/2");
    MessageEditorRig::type (rig.editor.getOscDataEditor(), "1\n0.5");
    EXPECT_EQ (rig.message (0)[ConnIDs::oscAddress].toString(), "/scene/2");
    EXPECT_EQ (rig.message (0)[ConnIDs::oscData].toString(), "1\n0.5");

    MessageEditorRig::click (rig.editor.getSendButton());
    ASSERT_EQ (rig.sentOsc.size(), 1u);
    EXPECT_EQ (rig.sentOsc[0].connectionName, "Lights");
    EXPECT_EQ (rig.sentOsc[0].address, "scene/2");
    EXPECT_EQ (rig.sentOsc[0].data, "1\n0.5");
}

// Covers both ways to the batch list: a single message shows it after a click on the multi button,
// several messages show it from the start. The list adds 240 pixels, from 224 to 464.
TEST (MidiOscMessageEditor, SeveralMessagesShowTheBatchListAndOneIsAlwaysKept)
{
    MessageEditorRig single ({ midiMessage ("Synth", MidiMessageData::noteOn, 60, 100).toValueTree() });
    EXPECT_FALSE (single.editor.isBatchSectionVisible());
    EXPECT_EQ (single.editor.getEditorHeight(), 224);
    MessageEditorRig::click (single.editor.getMultiButton());
    EXPECT_TRUE (single.editor.isBatchSectionVisible());
    EXPECT_EQ (single.editor.getEditorHeight(), 464);
    // With the list open the button has nothing more to do, so it is disabled.
    EXPECT_FALSE (single.editor.getMultiButton().isEnabled());

    MessageEditorRig rig ({ midiMessage ("Synth", MidiMessageData::noteOn, 60, 100).toValueTree(),
                            OscMessageData { "Lights", "/cue", "1" }.toValueTree(),
                            midiMessage ("Synth", MidiMessageData::programChange, 5, -1).toValueTree() });
    EXPECT_TRUE (rig.editor.isBatchSectionVisible());
    EXPECT_EQ (rig.editor.getEditorHeight(), 464);

    // A click on a row loads its message into the form.
    auto& list = rig.editor.getMessageList();
    list.selectRow (1);
    EXPECT_EQ (rig.editor.getCurrentMessageIndex(), 1);
    EXPECT_FALSE (rig.editor.isMidiForm());
    EXPECT_EQ (rig.editor.getOscAddressEditor().getText(), "/cue");

    // "Add OSC" inserts after the first selected row and selects the new one.
    MessageEditorRig::click (rig.editor.getAddOscButton());
    ASSERT_EQ (rig.markerTree.getNumChildren(), 4);
    EXPECT_TRUE (rig.message (2).hasType (ConnIDs::OscMessage));
    EXPECT_EQ (rig.message (2)[ConnIDs::connectionName].toString(), "default") << "the first OSC output";
    EXPECT_EQ (list.getSelectedRow(), 2);

    // Selects all four rows. Deleting them removes only rows 1 to 3, because a marker in this
    // editor keeps at least one message.
    list.selectRangeOfRows (0, 3);
    MessageEditorRig::click (rig.editor.getDeleteMessagesButton());
    ASSERT_EQ (rig.markerTree.getNumChildren(), 1);
    EXPECT_EQ ((int) rig.message (0)[ConnIDs::midiMsgParam1], 60) << "the first message stays";
}

// Guards against a form that still points at a removed message, or at a row number whose message
// has changed.
TEST (MidiOscMessageEditor, AfterADeleteTheFormShowsAndEditsAMessageThatIsStillThere)
{
    MessageEditorRig rig ({ midiMessage ("Synth", MidiMessageData::noteOn, 60, 100).toValueTree(),
                            midiMessage ("Synth", MidiMessageData::controlChange, 7, 100).toValueTree(),
                            midiMessage ("Synth", MidiMessageData::programChange, 5, -1).toValueTree() });
    auto& list = rig.editor.getMessageList();

    // Deleting the message in the form shows the one that takes its row, and edits go to that one.
    list.selectRow (1);
    // Row 1 held the controller message. Once it is gone, the program change moves from row 2 to
    // row 1 and must be both shown and edited.
    MessageEditorRig::click (rig.editor.getDeleteMessagesButton());
    ASSERT_EQ (rig.markerTree.getNumChildren(), 2);
    EXPECT_EQ (rig.editor.getTypeChooser().getSelectedId(), MidiMessageData::programChange);
    EXPECT_EQ (rig.editor.getParam1Editor().getText(), "5");
    EXPECT_EQ (list.getSelectedRow(), 1);
    MessageEditorRig::type (rig.editor.getParam1Editor(), "9");
    EXPECT_EQ (rig.message (1)[ConnIDs::midiMsgParam1].toString(), "9");
    EXPECT_EQ (rig.message (1)[ConnIDs::midiMsgType].toString(), juce::String (MidiMessageData::programChange));

    // Deleting the last message shows the one before it; a message put in before it keeps the form on it.
    MessageEditorRig::click (rig.editor.getDeleteMessagesButton());
    ASSERT_EQ (rig.markerTree.getNumChildren(), 1);
    EXPECT_EQ (rig.editor.getCurrentMessageIndex(), 0);
    EXPECT_EQ (rig.editor.getTypeChooser().getSelectedId(), MidiMessageData::noteOn);
    EXPECT_EQ (rig.editor.getParam1Editor().getText(), "60");

    // Holds on to the note itself, since its index changes from 0 to 1 with the insertion below.
    auto firstMessage = rig.message (0);
    firstMessage.getParent().addChild (OscMessageData { "Lights", "/cue", "1" }.toValueTree(), 0, nullptr);
    EXPECT_EQ (rig.editor.getCurrentMessageIndex(), 1) << "the form stays on the note it shows";
    // Chooser ids start at 1 because JUCE reserves 0 for no selection, while the stored channel
    // starts at 0, so id 4 is stored as 3.
    rig.editor.getChannelChooser().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ ((int) firstMessage[ConnIDs::midiMsgChannel], 3);
    // Had the form kept the old index 0, the channel would have been written into the OSC message
    // instead.
    EXPECT_FALSE (rig.message (0).hasProperty (ConnIDs::midiMsgChannel));
}

// The "<unavailable>" prefix belongs to the display only. The tree keeps the plain name, which is
// how the message finds its connection again once one with that name is defined.
TEST (MidiOscMessageEditor, AMessageWhoseConnectionIsGoneKeepsItsName)
{
    MessageEditorRig rig ({ midiMessage ("Old Synth", MidiMessageData::noteOn, 60, 100).toValueTree(),
                            midiMessage ("Synth", MidiMessageData::noteOn, 62, 100).toValueTree() });
    EXPECT_EQ (rig.editor.getSendToChooser().getText(), "<unavailable> Old Synth");
    EXPECT_EQ (rig.message (0)[ConnIDs::connectionName].toString(), "Old Synth");

    // The list only has components for rows in view, so the pointer is checked before the cells
    // are read.
    auto* row = dynamic_cast<ControllerMsgListboxItemUI*> (rig.editor.getMessageList().getComponentForRowNumber (0));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getCell (3).getText(), "<unavailable> Old Synth");
    EXPECT_EQ (row->getCell (0).getText(), "Note On");

    MessageEditorRig::click (rig.editor.getSendButton());
    ASSERT_EQ (rig.sentMidi.size(), 1u);
    EXPECT_EQ (rig.sentMidi[0].connectionName, "<unavailable> Old Synth") << "names no connection, so nothing plays";

    // Defining the connection again makes it available, without touching the message.
    MidiConnectionData synth;
    synth.isInput = false;
    synth.isActive = true;
    synth.name = "Old Synth";
    rig.midi.addConnection (synth, -1);
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (rig.editor.getSendToChooser().getText(), "Old Synth");
}

TEST (MidiOscMessageEditor, DrawsTheMidiFormAndTheBatchList)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        // The inner block destroys the rig while the look and feel it draws with still exists and
        // is still the default.
        MessageEditorRig rig ({ midiMessage ("Synth", MidiMessageData::programChange, 44, 2).toValueTree(),
                                OscMessageData { "Lights", "/cue", "1" }.toValueTree() });
        rig.editor.sendLookAndFeelChange();
        // The rig starts at the base height, so the editor has to grow to make room for the list
        // before it is drawn.
        rig.editor.setSize (400, rig.editor.getEditorHeight());
        lyrevale::test::getOutputDir().getChildFile ("markers").createDirectory();
        const auto image = rig.editor.createComponentSnapshot (rig.editor.getLocalBounds());
        lyrevale::test::savePng (image, "markers/MIDI-OSC Message Editor.png");

        auto& list = rig.editor.getMessageList();
        // Differences of screen positions give the list's place within the editor, however deeply
        // it is nested, and so match the pixels of the snapshot.
        const auto listTop = list.getScreenY() - rig.editor.getScreenY();
        const auto listLeft = list.getScreenX() - rig.editor.getScreenX();
        const auto rowHeight = list.getRowHeight();
        const auto& data = rig.editor.getMessageListData();
        // Right of the cells, the rows show their kind's colour (the first is selected and tinted).
        const auto probeX = listLeft + list.getWidth() - 40;
        // Probes the middle of a row: with a height of 20, row 1 is read 30 pixels below the top
        // of the list and row 0 at 10. Row 1 is the OSC message.
        EXPECT_EQ (image.getPixelAt (probeX, listTop + rowHeight + rowHeight / 2), data.oscRowColour);
        EXPECT_NE (image.getPixelAt (probeX, listTop + rowHeight / 2), data.oscRowColour);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Deleting an OSC message whose row is taken by a MIDI message forces the form to change kind,
// which is checked under two themes.
TEST (MidiOscMessageEditor, DrawsTheMessageThatTookADeletedOnesRowInPrismAndLights)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        auto theme = std::make_unique<AppTheme> (false);
        lyrevale::test::getOutputDir().getChildFile ("markers").createDirectory();
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
            // The rig is rebuilt for each theme, after the theme is loaded, because the delete
            // below uses up its messages.
            MessageEditorRig rig ({ midiMessage ("Synth", MidiMessageData::noteOn, 60, 100).toValueTree(),
                                    OscMessageData { "Lights", "/cue", "1" }.toValueTree(),
                                    midiMessage ("Synth", MidiMessageData::programChange, 5, -1).toValueTree() });
            rig.editor.sendLookAndFeelChange();
            rig.editor.setSize (400, rig.editor.getEditorHeight());
            rig.editor.getMessageList().selectRow (1);
            MessageEditorRig::click (rig.editor.getDeleteMessagesButton());

            // The MIDI form shows the Program Change that now sits in the deleted message's row.
            EXPECT_TRUE (rig.editor.isMidiForm()) << themeName;
            // Checks the widgets themselves, since isMidiForm() alone would not show that the OSC
            // fields were hidden.
            EXPECT_TRUE (rig.editor.getTypeChooser().isVisible());
            EXPECT_FALSE (rig.editor.getOscAddressEditor().isVisible());
            EXPECT_EQ (rig.editor.getTypeChooser().getText(), "Program Change");
            const auto image = rig.editor.createComponentSnapshot (rig.editor.getLocalBounds());
            lyrevale::test::savePng (image, juce::String ("markers/MIDI-OSC Message Editor after Del - ") + themeName +
                                                ".png");
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
