/*
 * Operates the connection tables, the MIDI learn dialog, the command mapping editor and the
 * External Connections window through their controls, then compares the value trees, managers and
 * settings behind them. Fake devices replace hardware: a test changes the list of present devices
 * or dispatches a message to the manager, which passes it on to a learning dialog or to the
 * mapper. Clicks, device changes and commands travel through the message queue, so results are
 * read after drainPostedMessages or pumpMessagesUntil. A window deletes itself when it closes,
 * which the tests observe through a SafePointer.
 */
#include "MidiTestRig.h"
#include "remote/OscConnectionManager.h"
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/remote/ConnectionEditor.h"
#include "ui/remote/ConnectionEditors.h"
#include "ui/remote/MidiCommandMappingEditor.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
// Values come out in row order, so comparing the array checks the order of the list as well as its
// contents.
juce::StringArray namesOf (const juce::ValueTree& list, const juce::Identifier& property)
{
    juce::StringArray names;
    for (const auto& child : list)
        names.add (child[property].toString());
    return names;
}

juce::Array<bool> activeFlagsOf (const juce::ValueTree& list)
{
    juce::Array<bool> flags;
    for (const auto& child : list)
        flags.add ((bool) child[ConnIDs::midiConnIsActive]);
    return flags;
}

/** Finds the first component of the type below the root, depth first. */
template <typename Type>
Type* findChild (juce::Component& root)
{
    // The root itself may be the match, and visibility is not considered, so components on hidden
    // pages are found too.
    if (auto* found = dynamic_cast<Type*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findChild<Type> (*child))
            return found;
    return nullptr;
}
/** The names of the visible buttons below the component, depth first. */
void collectVisibleButtons (juce::Component& root, juce::StringArray& names)
{
    for (auto* child : root.getChildren())
    {
        // Skipping a hidden component also skips its children, whose own visible flags may still
        // be set although they cannot be seen.
        if (!child->isVisible())
            continue;
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            names.add (child->getName());
        collectVisibleButtons (*child, names);
    }
}
} // namespace

TEST (ConnectionEditor, NamesNewRowsKeepsOneActiveRowPerNameAndSortsTheList)
{
    MidiRig rig;
    auto outputs = rig.manager->getListTree (ConnectionDir::output);
    // Starting from an empty list makes the first new row take the name "default".
    outputs.removeAllChildren (nullptr);
    MidiConnectionsEditor table (*rig.manager, outputs, ConnectionDir::output);

    for (int i = 0; i < 4; ++i)
    {
        // A new row is placed before the selected one and becomes selected itself, so without this
        // the rows would pile up in reverse order.
        table.getTable().deselectAllRows();
        table.addNewConnection();
    }
    EXPECT_EQ (namesOf (outputs, ConnIDs::midiConnName), juce::StringArray ({ "default", "device", "device 1", "device 2" }));
    EXPECT_EQ (activeFlagsOf (outputs), juce::Array<bool> ({ true, true, true, true }));
    EXPECT_EQ ((int) outputs.getChild (0)[ConnIDs::midiConnChannel], 0);

    // Naming a row like another active row leaves only the edited one active; so does activating it.
    table.setCellText (ConnectionEditor::nameColumn, 2, "default");
    EXPECT_EQ (activeFlagsOf (outputs), juce::Array<bool> ({ false, true, true, true }));
    table.setCellFlag (ConnectionEditor::activeColumn, 0, true);
    EXPECT_EQ (activeFlagsOf (outputs), juce::Array<bool> ({ true, true, false, true }));

    // A new row goes before the selected one and is selected.
    table.getTable().selectRow (1);
    table.addNewConnection();
    // Renaming row 2 to "default" freed "device 1", so the new row fills that gap instead of going
    // on to "device 3".
    EXPECT_EQ (outputs.getChild (1)[ConnIDs::midiConnName].toString(), "device 1");
    EXPECT_EQ (table.getTable().getSelectedRow(), 1);

    // The rows are now default, device 1, device, the inactive default and device 2, and false
    // asks for descending order. Sorting upwards and then reversing the list would put the
    // inactive default before the active one, which the flags below would reveal.
    table.sortOrderChanged (ConnectionEditor::nameColumn, false);
    EXPECT_EQ (namesOf (outputs, ConnIDs::midiConnName),
               juce::StringArray ({ "device 2", "device 1", "device", "default", "default" }));
    EXPECT_EQ (activeFlagsOf (outputs), juce::Array<bool> ({ true, true, true, true, false })) << "equal rows keep their order";

    // The popup never deletes the last row; the button does.
    while (outputs.getNumChildren() > 1)
    {
        // Row 0 is selected anew each time, so the loop does not depend on what remains selected
        // after a deletion.
        table.getTable().selectRow (0);
        table.deleteSelectedConnections();
    }
    table.getTable().selectRow (0);
    // The menu is kept in a local because the iterator refers to it, and next() has to succeed
    // before getItem() may be used.
    const auto menu = table.createPopupMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Add new...");
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Delete item");
    EXPECT_FALSE (it.getItem().isEnabled);
    table.deleteSelectedConnections();
    EXPECT_EQ (outputs.getNumChildren(), 0);
}

TEST (ConnectionEditor, DeviceAndChannelChoicesBindTheConnection)
{
    MidiRig rig;
    auto inputs = rig.manager->getListTree (ConnectionDir::input);
    MidiConnectionsEditor table (*rig.manager, inputs, ConnectionDir::input);
    table.setBounds (0, 0, 500, 300);

    // The name is looked up among the present devices and their identifier is stored with it. That
    // is enough to open the "default" input; no separate connect call is needed.
    table.chooseDevice (0, "Pedal");
    EXPECT_EQ (inputs.getChild (0)[ConnIDs::midiConnDeviceIdentifier].toString(), "in-1");
    EXPECT_TRUE (rig.manager->isInputConnected ("default"));

    // A device that vanished in the meantime keeps the identifier as it was.
    table.chooseDevice (0, "Gone");
    EXPECT_EQ (inputs.getChild (0)[ConnIDs::midiConnDeviceName].toString(), "Gone");
    EXPECT_EQ (inputs.getChild (0)[ConnIDs::midiConnDeviceIdentifier].toString(), "in-1");

    // The argument is one above the stored channel: 1 gives 0 and 11 gives 10.
    table.chooseChannel (0, 1);
    EXPECT_EQ ((int) inputs.getChild (0)[ConnIDs::midiConnChannel], 0) << "omni";
    table.chooseChannel (0, 11);
    EXPECT_EQ ((int) inputs.getChild (0)[ConnIDs::midiConnChannel], 10);
}

TEST (ConnectionEditor, AMidiTableFollowsDevicesThatComeAndGoWhileItIsOpen)
{
    TestAppContext context;
    MidiRig rig;
    auto inputs = rig.manager->getListTree (ConnectionDir::input);
    MidiConnectionsEditor table (*rig.manager, inputs, ConnectionDir::input);
    table.setBounds (0, 0, 500, 300);
    // Cell components exist for rows the table has laid out, so it needs a size and an update
    // before getCellComponent can return one.
    table.getTable().updateContent();
    table.chooseDevice (0, "Pedal");
    ASSERT_TRUE (drainPostedMessages());

    // The combo box is looked up on each call because a refresh of the table may replace it.
    // Without one the list stays empty, and the comparison fails instead of reading a null
    // pointer.
    const auto offered = [&table]
    {
        juce::StringArray names;
        if (auto* combo =
                dynamic_cast<juce::ComboBox*> (table.getTable().getCellComponent (ConnectionEditor::addressColumn, 0)))
            for (int i = 0; i < combo->getNumItems(); ++i)
                names.add (combo->getItemText (i));
        return names;
    };
    EXPECT_EQ (offered(), juce::StringArray ({ "Pedal", "Keys" }));

    // The pedal is unplugged and a drum pad plugged in while the table is showing.
    rig.inputState->present = devices ({ { "Keys", "in-2" }, { "Pads", "in-3" } });
    // Changing the fake's list has no effect by itself. pollDevices notices the difference and
    // reports it with true, and the table then updates through posted messages, hence the drain.
    ASSERT_TRUE (rig.manager->pollDevices());
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_EQ (offered(), juce::StringArray ({ "Keys", "Pads" }));
    auto* combo =
        dynamic_cast<juce::ComboBox*> (table.getTable().getCellComponent (ConnectionEditor::addressColumn, 0));
    ASSERT_NE (combo, nullptr);
    // "Pedal" is no longer among the items, so the box shows it as plain text. The row can then
    // still say which device it belongs to, although its connection is closed.
    EXPECT_EQ (combo->getText(), "Pedal") << "the row keeps its device's name";
    EXPECT_EQ (inputs.getChild (0)[ConnIDs::midiConnDeviceName].toString(), "Pedal");
    EXPECT_FALSE (rig.manager->isInputConnected ("default"));
}

TEST (ConnectionEditor, AnOscPortTakesDigitsOnlyAndAPortBeyond65535NeverShowsAsConnected)
{
    TestAppContext context;
    juce::ValueTree definitions (ConnIDs::OscConnectionDefs);
    OscConnectionManager osc (definitions);
    // The manager has to be built first: the definitions tree starts without children, and the
    // output list with its first row is there once the manager has taken it over.
    auto outputs = definitions.getChildWithName (ConnIDs::OscConnOutputs);
    outputs.getChild (0).setProperty (ConnIDs::oscConnIP, "127.0.0.1", nullptr);
    OscConnectionsEditor table (osc, outputs, ConnectionDir::output);
    table.setBounds (0, 0, 500, 300);
    table.getTable().updateContent();

    auto* port = dynamic_cast<juce::Label*> (table.getTable().getCellComponent (ConnectionEditor::detailColumn, 0));
    ASSERT_NE (port, nullptr);
    port->showEditor();
    ASSERT_NE (port->getCurrentTextEditor(), nullptr);
    // Text inserted at the caret passes the editor's input filter as typed keys do. Of "9a0:0-2"
    // the digits 9, 0, 0 and 2 remain, and they replace the old port because a label selects its
    // whole text when editing starts.
    port->getCurrentTextEditor()->insertTextAtCaret ("9a0:0-2");
    // The argument says whether to discard the edit, so false commits it to the row.
    port->hideEditor (false);
    EXPECT_EQ (outputs.getChild (0)[ConnIDs::oscConnPort].toString(), "9002");
    // The Status lamp shows whether the row's sender is connected.
    const auto connected = [&osc]
    {
        // A missing sender and a sender that is not connected both count as not connected, so the
        // check does not depend on how the manager treats a bad port.
        const auto sender = osc.getSender ("default");
        return sender != nullptr && sender->isConnected();
    };
    EXPECT_TRUE (connected());
    // Both values consist of digits and would pass the cell's filter, so it is the range that
    // keeps them from connecting. They are written straight into the tree, and the manager has to
    // react to the property change.
    for (const auto* typed : { "70000", "0" })
    {
        outputs.getChild (0).setProperty (ConnIDs::oscConnPort, typed, nullptr);
        EXPECT_FALSE (connected()) << typed;
    }
}

TEST (EditMidiMessageDialog, LearningWithoutAnOpenInputSaysThatNothingCanBeHeard)
{
    TestAppContext context;
    MidiRig rig;
    EditMidiMessageDialog dialog (*rig.manager, {});
    const auto notices = [&context] { return context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice); };

    // The first start's "default" input has no device.
    dialog.getLearnButton().triggerClick();
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_TRUE (dialog.isLearning()) << "a device plugged in later can still be learned";
    ASSERT_EQ (notices().size(), 1u);
    EXPECT_EQ (notices()[0].title, "Midi learn");
    EXPECT_TRUE (notices()[0].message.startsWith ("No MIDI input is open"));

    // With the pedal's connection open, learning starts without a word.
    dialog.getLearnButton().triggerClick();
    rig.manager->addConnection (makeConnection (true, "Foot", "Pedal", "in-1"), -1);
    rig.manager->inputActiveChanged ("Foot");
    ASSERT_TRUE (rig.manager->isInputConnected ("Foot"));
    // triggerClick posts its click, so the earlier one that ends the first learning and the next
    // one that starts it again both run in the drain below, after the connection has been opened.
    // Resetting here therefore leaves just the notices that these two clicks cause.
    context.dialogs.reset();
    dialog.getLearnButton().triggerClick();
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_TRUE (dialog.isLearning());
    EXPECT_TRUE (notices().empty());
}

TEST (EditMidiMessageDialog, LearnsThePlayedMessageAndItsConnection)
{
    MidiRig rig;
    auto& mapper = rig.makeMapper();
    // Controller 64 is mapped with channel 0, which matches messages on whatever channel they
    // arrive. The first case plays this very controller on channel 3, so it would run the command
    // if learning let it through to the mapper.
    MidiMessageData pedalDown;
    pedalDown.connectionName = "Foot";
    pedalDown.type = 0xB0;
    pedalDown.param1 = 64;
    pedalDown.channel = 0;
    mapper.addMapping (loopCommand, pedalDown);
    rig.manager->addConnection (makeConnection (true, "Foot", "Pedal", "in-1"), -1);

    struct Case
    {
        const char* device;
        juce::MidiMessage message;
        const char* shownConnection;
        MidiMessageData expected;
    };
    const auto data = [] (const char* name, int type, int p1, int p2, int channel)
    {
        MidiMessageData m;
        m.connectionName = name;
        m.type = type;
        m.param1 = p1;
        m.param2 = p2;
        m.channel = channel;
        return m;
    };
    // A note-on with velocity 0 stays 0x90 and is not turned into a note-off. A program change has
    // a single data byte, so its second parameter is -1. A device without a connection is still
    // learned: its name goes into the result, while the chooser shows the unavailable text.
    const Case cases[] = {
        { "Pedal", juce::MidiMessage::controllerEvent (3, 64, 90), "Foot", data ("Foot", 0xB0, 64, 90, 3) },
        { "Pedal", juce::MidiMessage::noteOn (2, 61, (juce::uint8) 0), "Foot", data ("Foot", 0x90, 61, 0, 2) },
        { "Pedal", juce::MidiMessage::programChange (16, 9), "Foot", data ("Foot", 0xC0, 9, -1, 16) },
        { "Stranger", juce::MidiMessage::noteOff (1, 40), EditMidiMessageDialog::unavailable, data ("Stranger", 0x80, 40, 0, 1) },
    };

    for (const auto& c : cases)
    {
        // Learning ends with the first message it accepts, so each case gets a dialog of its own.
        EditMidiMessageDialog dialog (*rig.manager, {});
        dialog.setLearning (true);
        EXPECT_TRUE (dialog.isLearning());

        // A pitch wheel is not learned; learning goes on and the mapper hears nothing meanwhile.
        rig.manager->dispatchIncomingMessage (juce::MidiMessage::pitchWheel (1, 100), c.device);
        EXPECT_TRUE (dialog.isLearning());
        rig.manager->dispatchIncomingMessage (c.message, c.device);
        EXPECT_FALSE (dialog.isLearning()) << c.device;
        EXPECT_EQ (dialog.getResult(), c.expected) << c.message.getDescription();
        EXPECT_EQ (dialog.getConnectionChooser().getText(), c.shownConnection);
    }
    // The mapper's commands arrive through the message queue. Without this drain, an empty list
    // would not prove that none had been triggered.
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_TRUE (rig.target.invoked.empty());

    // Learning is over: the next pedal message reaches the mapper.
    rig.manager->dispatchIncomingMessage (juce::MidiMessage::controllerEvent (1, 64, 1), "Pedal");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return !rig.target.invoked.empty(); }, 10000));
}

TEST (EditMidiMessageDialog, AKindNeedsANumberAndNumbersAreHeldToSevenBits)
{
    MidiRig rig;
    MidiMessageData start;
    start.connectionName = "default";
    start.type = 0x90;
    start.param1 = 60;
    start.param2 = 100;
    auto dialog = std::make_unique<EditMidiMessageDialog> (*rig.manager, start);
    // The panel takes ownership of the dialog below, so this raw pointer is valid for as long as
    // the panel lives.
    auto* shown = dialog.get();
    DialogPanelWithOkClose panel (std::move (dialog), 0, ThemeColours::surface2, "Ok", "Cancel", true);
    EXPECT_EQ (shown->getInfoLabel().getText(), "Note On: C4");
    EXPECT_EQ (shown->getParam1Label().getText(), "Note:");
    EXPECT_TRUE (panel.getFirstButton().isEnabled());

    // The chooser's item ids are the MIDI status bytes, here 0xC0 for a program change. Changing
    // the kind clears the first number, since a note number means nothing as a program, and drops
    // the second one. Until a new number is entered, the panel's Ok button stays disabled.
    shown->getTypeChooser().setSelectedId (0xC0, juce::sendNotificationSync);
    EXPECT_EQ (shown->getParam1Editor().getText(), "");
    EXPECT_EQ (shown->getParam1Label().getText(), "Program #:");
    EXPECT_EQ (shown->getResult().param2, -1);
    EXPECT_FALSE (panel.getFirstButton().isEnabled());

    shown->getParam1Editor().setText ("200", true);
    ASSERT_TRUE (drainPostedMessages()) << "the field reports its change asynchronously";
    EXPECT_TRUE (panel.getFirstButton().isEnabled());
    // 200 does not fit into seven bits and is held to 127, the largest MIDI data value. The stored
    // data and the result agree on it.
    EXPECT_EQ (shown->getData().param1, 127);
    EXPECT_EQ (shown->getResult().param1, 127);
}

TEST (MidiCommandMappingEditor, ClearAllAsksFirstAndClearsOnlyOnClearAll)
{
    TestAppContext context;
    MidiRig rig;
    auto& mapper = rig.makeMapper();
    MidiCommandMappingEditor editor (mapper, *rig.manager);
    MidiMessageData m;
    m.type = 0x90;
    m.param1 = 60;
    mapper.addMapping (loopCommand, m);

    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    // Cancel has to come first: it leaves the mapping in place, so the second pass still has
    // something to clear.
    for (const bool clear : { false, true })
    {
        SCOPED_TRACE (clear ? "Clear All" : "Cancel");
        context.dialogs.reset();
        // Calling the handler directly runs it at once, so the question is already recorded on the
        // next line without a drain. It then stays pending until answerPending supplies the reply.
        editor.getClearAllButton().onClick();
        const auto asked = context.dialogs.shownOfKind (Kind::asyncQuestion);
        ASSERT_EQ (asked.size(), 1u);
        EXPECT_EQ (asked[0].title, "Clear all mappings");
        EXPECT_EQ (asked[0].buttons, juce::StringArray ({ "Clear All", "Cancel" }));
        EXPECT_FALSE (mapper.getMappingsFor (loopCommand).empty()) << "nothing is cleared before the answer";

        ASSERT_TRUE (context.dialogs.answerPending (clear));
        EXPECT_EQ (mapper.getMappingsFor (loopCommand).empty(), clear);
    }
}

TEST (MidiCommandMappingEditor, ShowsUpToThreeMappingsAndThePlusButton)
{
    TestAppContext context;
    MidiRig rig;
    auto& mapper = rig.makeMapper();
    MidiCommandMappingEditor editor (mapper, *rig.manager);
    // The tree creates components for rows within its visible area, so the editor needs a size
    // before the buttons can be found.
    editor.setBounds (0, 0, 500, 450);

    EXPECT_TRUE (MidiCommandMappingEditor::shouldCommandBeIncluded (0x300030));
    EXPECT_FALSE (MidiCommandMappingEditor::shouldCommandBeIncluded (0x300071));
    MidiMessageData cc;
    cc.type = 0xB0;
    cc.param1 = 64;
    cc.channel = 0;
    EXPECT_EQ (MidiCommandMappingEditor::getDescriptionForMidiMessage (cc, false), "CC: 64\nFrom: default\nChannel: 0");

    const auto buttonsOfLoop = [&]() -> juce::StringArray
    {
        EXPECT_TRUE (drainPostedMessages());
        // Closing and reopening the category makes its rows appear afresh with the current
        // mappings. The layout and the second drain have to follow before getItemComponent can
        // return the new row.
        editor.getTree().getRootItem()->getSubItem (0)->setOpen (false);
        editor.getTree().getRootItem()->getSubItem (0)->setOpen (true);
        editor.resized();
        EXPECT_TRUE (drainPostedMessages());
        juce::StringArray texts;
        // The loop runs at most once; it serves as a null check that also names the item.
        for (auto* item = editor.getTree().getRootItem()->getSubItem (0); item != nullptr; item = nullptr)
            for (int i = 0; i < item->getNumSubItems(); ++i)
                if (item->getSubItem (i)->getUniqueName() == juce::String (loopCommand) + "_id")
                    if (auto* row = editor.getTree().getItemComponent (item->getSubItem (i)))
                        collectVisibleButtons (*row, texts);
        return texts;
    };

    ASSERT_EQ (editor.getTree().getRootItem()->getNumSubItems(), 1);
    EXPECT_EQ (buttonsOfLoop(), juce::StringArray ("+"));
    for (int note : { 60, 62, 64 })
    {
        MidiMessageData m;
        m.type = 0x90;
        m.param1 = note;
        mapper.addMapping (loopCommand, m);
    }
    // Notes 60, 62 and 64 fill the three places, and the plus button gives way. Removing index 1
    // takes out D4, moves E4 up and brings the button back.
    EXPECT_EQ (buttonsOfLoop(), juce::StringArray ({ "Note On: C4", "Note On: D4", "Note On: E4" }));
    mapper.removeMapping (loopCommand, 1);
    EXPECT_EQ (buttonsOfLoop(), juce::StringArray ({ "Note On: C4", "Note On: E4", "+" }));
}

namespace
{
/** The services of the External Connections window on fake devices and an OSC manager of its own. */
struct WindowRig
{
    // The mapper has to be made before services() is called, because that dereferences it.
    WindowRig() { rig.makeMapper(); }

    // The services refer to this rig's own managers, mapper and settings, so the rig has to
    // outlive a window opened with them.
    ConnectionEditors::Services services() { return { *rig.manager, *rig.mapper, osc, context.getAppSettings() }; }

    TestAppContext context;
    MidiRig rig;
    // Members are initialised in the order of declaration, so the tree has to stand before the
    // manager that is built from it.
    juce::ValueTree oscDefinitions { ConnIDs::OscConnectionDefs };
    OscConnectionManager osc { oscDefinitions };
};

juce::TabbedComponent& tabsOf (juce::DialogWindow& window)
{
    auto* tabs = findChild<juce::TabbedComponent> (window);
    EXPECT_NE (tabs, nullptr);
    return *tabs;
}
} // namespace

TEST (ExternalConnectionsWindow, OkStoresTheEditsAndCancelLeavesEverythingAsItWas)
{
    WindowRig w;
    auto midiOutputs = w.rig.manager->getListTree (ConnectionDir::output);
    // A deep copy is needed here, as a plain handle would change along with the list and always
    // compare equal.
    const auto outputsBefore = midiOutputs.createCopy();
    MidiMessageData cc;
    cc.type = 0xB0;
    cc.param1 = 64;

    // The cancelled round comes first and has to restore the starting state, or the second round
    // would not find a single output again. The tab is the exception: it is remembered after
    // Cancel too, so the window opens on 0 first and on 3 the second time.
    for (const bool ok : { false, true })
    {
        auto* window = ConnectionEditors::ShowEditor (ConnectionEditors::getLastTab (w.context.getAppSettings()), w.services());
        ASSERT_NE (window, nullptr);
        // The window is deleted when it closes, so from then on only the SafePointer may be
        // checked, not the raw pointer.
        juce::Component::SafePointer<juce::DialogWindow> safe (window);
        auto& tabs = tabsOf (*window);
        EXPECT_EQ (tabs.getCurrentTabIndex(), ok ? 3 : 0) << "it opens on the tab it was closed on";
        EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Send Midi To", "Midi Map", "Send OSC To", "Receive OSC" }));

        auto* outputs = findChild<MidiConnectionsEditor> (*tabs.getTabContentComponent (0));
        ASSERT_NE (outputs, nullptr);
        outputs->getTable().deselectAllRows();
        outputs->getAddButton().triggerClick();
        // The new row shows up in the live list straight away, next to the existing one. Edits are
        // thus not held back until Ok, and Cancel has to take them out again.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return midiOutputs.getNumChildren() == 2; }, 10000));
        w.rig.mapper->addMapping (loopCommand, cc);

        auto* receive = dynamic_cast<OscReceiveFromEditor*> (tabs.getTabContentComponent (3));
        ASSERT_NE (receive, nullptr);
        // Neither field sends a notification, so no handler stores anything here. The page's
        // values are read when Ok is clicked.
        receive->getEnableButton().setToggleState (true, juce::dontSendNotification);
        receive->getPortEditor().setText ("9123", false);
        tabs.setCurrentTabIndex (3);

        if (ok)
            findTextButton (*window, "Ok")->triggerClick();
        else
            window->escapeKeyPressed();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return safe == nullptr; }, 10000));

        EXPECT_EQ ((int) w.context.getAppSettings()->windowPos.getProperty (ConnectionEditors::activeTabKey), 3);
        EXPECT_TRUE (w.context.getAppSettings()->windowPos.hasProperty (ConnectionEditors::windowStateKey));
        EXPECT_EQ (w.osc.getReceiveConnection().isActive, ok);
        EXPECT_EQ (w.osc.getReceiveConnection().port, ok ? 9123 : 8000);
        // The mapper and the settings are checked separately: the mapping is in the mapper as soon
        // as it is added, whereas the settings tree receives it on Ok.
        EXPECT_EQ (w.rig.map.getNumChildren(), ok ? 1 : 0) << "the mappings reach the settings with Ok only";
        EXPECT_EQ (w.rig.mapper->getMappingsFor (loopCommand).size(), ok ? 1u : 0u);
        EXPECT_EQ (midiOutputs.isEquivalentTo (outputsBefore), !ok);
    }
}

TEST (ExternalConnectionsWindow, OkWithAReceivePortOutside1To65535SaysSoAndKeepsTheWindowOpen)
{
    WindowRig w;
    auto* window = ConnectionEditors::ShowEditor (ConnectionEditors::sendMidiTo, w.services());
    ASSERT_NE (window, nullptr);
    juce::Component::SafePointer<juce::DialogWindow> safe (window);
    auto& tabs = tabsOf (*window);
    auto* receive = dynamic_cast<OscReceiveFromEditor*> (tabs.getTabContentComponent (ConnectionEditors::receiveOsc));
    ASSERT_NE (receive, nullptr);
    receive->getEnableButton().setToggleState (true, juce::dontSendNotification);
    // This gives the mapping page something to store. If Ok applied the pages before checking the
    // port, the settings tree would no longer be empty.
    w.rig.mapper->addMapping (loopCommand, MidiMessageData());

    for (const auto* typed : { "70000", "", "0" })
    {
        w.context.dialogs.reset();
        // Going back to the first tab makes the jump to the receive page observable in each round.
        tabs.setCurrentTabIndex (ConnectionEditors::sendMidiTo);
        receive->getPortEditor().setText (typed, false);
        findTextButton (*window, "Ok")->triggerClick();
        // A fixed condition such as the window closing cannot be awaited here, because it has to
        // stay open. Draining the queue lets the click run to its end.
        ASSERT_TRUE (drainPostedMessages());
        ASSERT_NE (safe, nullptr) << typed;
        EXPECT_EQ (tabs.getCurrentTabIndex(), (int) ConnectionEditors::receiveOsc) << "the page to mend is shown";
        const auto notices = w.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << typed;
        EXPECT_EQ (notices[0].title, "Invalid port number");
        EXPECT_EQ (notices[0].message, "Error: you have entered an invalid UDP port number.");
        EXPECT_EQ (w.osc.getReceiveConnection().port, 8000) << "nothing stored: " << typed;
        EXPECT_FALSE (w.osc.getReceiveConnection().isActive);
        EXPECT_EQ (w.rig.map.getNumChildren(), 0) << "no page is applied";
    }

    // 65535 is the highest UDP port. The same window accepts it after the refusals, and now the
    // other pages are applied as well.
    receive->getPortEditor().setText ("65535", false);
    findTextButton (*window, "Ok")->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return safe == nullptr; }, 10000));
    EXPECT_EQ (w.osc.getReceiveConnection().port, 65535);
    EXPECT_TRUE (w.osc.getReceiveConnection().isActive);
    EXPECT_EQ (w.rig.map.getNumChildren(), 1);
}

TEST (ExternalConnectionsWindow, TheReceivePageShowsTheAddressTheReceiverListensOn)
{
    for (const bool everywhere : { false, true })
    {
        WindowRig w;
        auto receive = w.osc.getReceiveConnection();
        receive.listenEverywhere = everywhere;
        // The connection is stored before the editor is built, and the label is read right
        // afterwards, so the constructor itself has to fill in the address.
        w.osc.setReceiveConnection (receive);
        OscReceiveFromEditor editor (w.osc);
        const auto shown = editor.getAddressLabel().getText();
        // The address depends on the machine, so the expected text is worked out by the same
        // function from the lists with and without IPv6 addresses.
        if (everywhere)
            EXPECT_EQ (shown, OscReceiveFromEditor::findShownAddress (juce::IPAddress::getAllAddresses (true),
                                                                       juce::IPAddress::getAllAddresses (false)));
        else
            EXPECT_EQ (shown, "127.0.0.1") << "a receiver on the loopback interface is reached there alone";
    }
}

TEST (ExternalConnectionsWindow, EveryTabIsDrawnInPrismAndLights)
{
    WindowRig w;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        // The inner block ends the theme's life while the look and feel is still installed.
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            auto* window = ConnectionEditors::ShowEditor (0, w.services());
            juce::Component::SafePointer<juce::DialogWindow> safe (window);
            auto& tabs = tabsOf (*window);
            for (int tab = 0; tab < tabs.getNumTabs(); ++tab)
            {
                tabs.setCurrentTabIndex (tab);
                ASSERT_TRUE (drainPostedMessages());
                const auto image = window->createComponentSnapshot (window->getLocalBounds());
                savePng (image, "External Connections - " + tabs.getTabNames()[tab] + " - " + themeName + ".png");

                // The page's description is written in the theme's text colour on the dialog's surface.
                auto& page = *tabs.getTabContentComponent (tab);
                auto* description = findChild<juce::TextEditor> (page);
                ASSERT_NE (description, nullptr);
                // The snapshot starts at the window's top left corner, so screen positions have to
                // be made relative to the window before pixels are looked up.
                const auto area = description->getScreenBounds() - window->getScreenPosition();
                const auto ink = ThemeColours::find (page, ThemeColours::onSurface);
                int inked = 0;
                // Pixels close to the text colour are counted in the top 24 rows of the
                // description. The tolerance of 0.15 also admits slightly blended glyph edges, and
                // more than 40 hits show that text is really drawn in that colour.
                for (int x = area.getX(); x < area.getRight(); ++x)
                    for (int y = area.getY(); y < area.getY() + 24; ++y)
                        inked += colourDistance (image.getPixelAt (x, y), ink) < 0.15f ? 1 : 0;
                EXPECT_GT (inked, 40) << themeName << " " << tab;

                auto* ok = findTextButton (*window, "Ok");
                ASSERT_NE (ok, nullptr);
                EXPECT_TRUE (ok->isShowing());
            }

            // The lamp of the "default" output, which has no device, is grey.
            tabs.setCurrentTabIndex (0);
            ASSERT_TRUE (drainPostedMessages());
            auto* table = findChild<MidiConnectionsEditor> (*tabs.getTabContentComponent (0));
            auto* lamp = table->getTable().getCellComponent (ConnectionEditor::statusColumn, 0);
            ASSERT_NE (lamp, nullptr);
            const auto image = window->createComponentSnapshot (window->getLocalBounds());
            const auto centre = lamp->getScreenBounds().getCentre() - window->getScreenPosition();
            // The centre lies inside the lamp, away from its blended rim, so a much smaller
            // tolerance than for the text is enough.
            EXPECT_LT (colourDistance (image.getPixelAt (centre.x, centre.y), ConnectionEditor::lampOff), 0.05f) << themeName;

            // The window has to be gone before the next theme is loaded, so each theme is drawn by
            // a window opened under it.
            window->escapeKeyPressed();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return safe == nullptr; }, 10000));
        }
    }
    // The default look and feel is a local object, so JUCE must stop referring to it before it
    // goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
