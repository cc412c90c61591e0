/*
 * Lets the user tie application commands to MIDI messages, through a tree of commands and a small
 * dialog for a single message. The tree runs from a hidden root over command categories to command
 * rows, whose buttons carry an index into the command's mappings in the mapper. A button leads to
 * `editMapping`, which opens the dialog and passes its confirmed result to the mapper. A change
 * message from the mapper makes the root rebuild the tree, so the rows keep no state worth saving.
 * In the dialog, learned values go into `data` and from there into the controls.
 */
#include "ui/remote/MidiCommandMappingEditor.h"

#include "document/AppContext.h"
#include "document/UserDialogs.h"
#include "remote/MidiConnectionManager.h"
#include "remote/MidiToCommandMapper.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/remote/ConnectionEditor.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/widgets/NumericTextFilter.h"

namespace mapping_editor_detail
{
const juce::Identifier lastMidiMapDevice { "LastMidiMapDev" };

// Returns an invalid tree when there is no context or no settings. Reading from that gives the
// default passed in, but a caller has to test `isValid` before writing.
juce::ValueTree findAppSettingsTree()
{
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            return settings->appSettings;
    return {};
}

void setDescriptionStyle (juce::TextEditor& description)
{
    description.setReadOnly (true);
    description.setMultiLine (true, true);
    description.setFont (juce::Font (16.0f));
    description.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::textColourId, ThemeColours::findCurrent (ThemeColours::onSurface));
}

// Uses sharps and counts middle C as octave 4, so 60 gives C4 and 61 gives C#4. A number outside 0
// to 127, such as the -1 of a mapping not filled in yet, gives an empty string.
juce::String noteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
}
} // namespace mapping_editor_detail

//==============================================================================
class MidiCommandMappingEditor::ChangeMidiMsgDataButton : public juce::Button
{
public:
    // A negative index makes the button that adds a mapping; otherwise it is the mapping's place
    // in the command's list. It is fixed for the button's life, so a changed list needs new
    // buttons, which the tree's rebuild brings.
    ChangeMidiMsgDataButton (MidiCommandMappingEditor& ownerToUse, juce::CommandID commandToUse, int indexToUse,
                             const MidiMessageData& dataToShow)
        : juce::Button (indexToUse < 0 ? juce::String ("+") : getDescriptionForMidiMessage (dataToShow, true))
        , owner (ownerToUse)
        , command (commandToUse)
        , index (indexToUse)
    {
        setTooltip (index < 0 ? juce::String ("Adds a new midi-mapping") : getDescriptionForMidiMessage (dataToShow, false));
        setButtonText (index < 0 ? juce::String() : getName());
    }

    int getIndex() const noexcept { return index; }

    // The add button is square. For the others the text width is held between four and eight times
    // the height: at height 20, from 80 to 160 pixels.
    int getPreferredWidth (int height) const
    {
        if (index < 0)
            return height;
        const auto textWidth = juce::Font ((float) height * 0.6f).getStringWidth (getName()) + 6;
        return juce::jlimit (4 * height, 8 * height, textWidth);
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        // JUCE's stock look and feel draws a plus sign when the text is empty, which is why the
        // add button passes none.
        getLookAndFeel().drawKeymapChangeButton (g, getWidth(), getHeight(), *this,
                                                 index < 0 ? juce::String() : getName());
        juce::ignoreUnused (highlighted, down);
    }

    void clicked() override
    {
        if (index < 0)
        {
            owner.editMapping (command, -1);
            return;
        }

        juce::PopupMenu menu;
        menu.addItem (1, "Change this midi-mapping");
        menu.addItem (2, "Remove this midi-mapping");
        // The menu is asynchronous, and a rebuild of the tree can delete this button while it is
        // open. A dismissed menu reports 0 and matches neither choice.
        juce::Component::SafePointer<ChangeMidiMsgDataButton> safe (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                            [safe] (int choice)
                            {
                                if (safe == nullptr)
                                    return;
                                if (choice == 1)
                                    safe->owner.editMapping (safe->command, safe->index);
                                else if (choice == 2)
                                    safe->owner.getMapper().removeMapping (safe->command, safe->index);
                            });
    }

private:
    MidiCommandMappingEditor& owner;
    const juce::CommandID command;
    const int index;
};

class MidiCommandMappingEditor::ItemComponent : public juce::Component
{
public:
    ItemComponent (MidiCommandMappingEditor& ownerToUse, juce::CommandID commandToUse)
        : owner (ownerToUse)
        , command (commandToUse)
    {
        // Clicks beside the buttons pass through to the tree, while the buttons still receive
        // theirs.
        setInterceptsMouseClicks (false, true);
        const auto* info = owner.getMapper().getCommandManager().getCommandForID (command);
        // Commands flagged read-only for JUCE's key editor show their mappings here too, but with
        // disabled buttons.
        const auto readOnly = info != nullptr && (info->flags & juce::ApplicationCommandInfo::readOnlyInKeyEditor) != 0;

        const auto mappings = owner.getMapper().getMappingsFor (command);
        // At most three mappings get a button, and the add button comes last. `addButton` hides
        // whatever is fourth: with two mappings the add button is third and visible, with three it
        // is hidden, so no fourth mapping can be added from this row.
        for (int i = 0; i < juce::jmin (3, (int) mappings.size()); ++i)
            addButton (i, mappings[(size_t) i], readOnly);
        addButton (-1, {}, readOnly);
    }

    void paint (juce::Graphics& g) override
    {
        g.setFont ((float) getHeight() * 0.7f);
        g.setColour (findColour (juce::KeyMappingEditorComponent::textColourId));
        // The name ends 5 pixels before the leftmost visible button. In a row 300 wide with just
        // the add button, at x 276, it starts at 4 and is 267 wide.
        auto right = getWidth();
        for (auto* button : buttons)
            if (button->isVisible())
                right = juce::jmin (right, button->getX());
        g.drawFittedText (owner.getMapper().getCommandManager().getNameOfCommand (command), 4, 0,
                          juce::jmax (40, right - 5 - 4), getHeight(), juce::Justification::centredLeft, 1);
    }

    // Places the buttons from right to left in the order they were added, so the first mapping
    // stands rightmost. At 300 by 22 with one mapping 80 wide, that button is put at x 216 and the
    // add button, 20 wide, at 191.
    void resized() override
    {
        auto x = getWidth() - 4;
        const auto h = getHeight() - 2;
        for (auto* button : buttons)
        {
            if (!button->isVisible())
                continue;
            const auto width = button->getPreferredWidth (h);
            x -= width;
            button->setBounds (x, 1, width, h);
            x -= 5;
        }
    }

    juce::OwnedArray<ChangeMidiMsgDataButton> buttons;

private:
    void addButton (int index, const MidiMessageData& data, bool readOnly)
    {
        auto* button = buttons.add (new ChangeMidiMsgDataButton (owner, command, index, data));
        button->setEnabled (!readOnly);
        addChildComponent (button);
        button->setVisible (buttons.size() < 4);
    }

    MidiCommandMappingEditor& owner;
    const juce::CommandID command;
};

class MidiCommandMappingEditor::MappingItem : public juce::TreeViewItem
{
public:
    MappingItem (MidiCommandMappingEditor& ownerToUse, juce::CommandID commandToUse)
        : owner (ownerToUse)
        , command (commandToUse)
    {
    }

    juce::String getUniqueName() const override { return juce::String (command) + "_id"; }
    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 22; }
    std::unique_ptr<juce::Component> createItemComponent() override
    {
        return std::make_unique<ItemComponent> (owner, command);
    }

private:
    MidiCommandMappingEditor& owner;
    const juce::CommandID command;
};

class MidiCommandMappingEditor::CategoryItem : public juce::TreeViewItem
{
public:
    CategoryItem (MidiCommandMappingEditor& ownerToUse, juce::String categoryToShow)
        : owner (ownerToUse)
        , category (std::move (categoryToShow))
    {
    }

    // The tree stores and restores openness by these names, so a category must keep its name
    // across a rebuild to stay open or closed as the user left it.
    juce::String getUniqueName() const override { return category + "_cat"; }
    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 24; }

    void paintItem (juce::Graphics& g, int width, int height) override
    {
        g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
        g.setColour (owner.findColour (juce::KeyMappingEditorComponent::textColourId));
        g.drawText (category, 2, 0, width - 2, height, juce::Justification::centredLeft, true);
    }

    // The rows are made on opening and thrown away on closing, so reopening reads the command list
    // again. The count check keeps a repeated opening call from adding the rows twice.
    void itemOpennessChanged (bool isNowOpen) override
    {
        if (isNowOpen)
        {
            if (getNumSubItems() == 0)
                for (const auto command : owner.getMapper().getCommandManager().getCommandsInCategory (category))
                    if (shouldCommandBeIncluded (command))
                        addSubItem (new MappingItem (owner, command));
        }
        else
        {
            clearSubItems();
        }
    }

private:
    MidiCommandMappingEditor& owner;
    const juce::String category;
};

// The hidden root. It is registered with the mapper for its whole life and unregisters in its
// destructor, so the mapper must outlive the editor.
class MidiCommandMappingEditor::TopLevelItem : public juce::TreeViewItem, private juce::ChangeListener
{
public:
    explicit TopLevelItem (MidiCommandMappingEditor& ownerToUse) : owner (ownerToUse)
    {
        setLinesDrawnForSubItems (false);
        owner.getMapper().addChangeListener (this);
    }

    ~TopLevelItem() override { owner.getMapper().removeChangeListener (this); }

    juce::String getUniqueName() const override { return "keys"; }
    bool mightContainSubItems() override { return true; }

    // Builds the categories anew, leaving out those in which no command passes
    // `shouldCommandBeIncluded`. Openness and scroll position are read before the items go and put
    // back afterwards, so that an edit does not make the view jump. The selection is not restored.
    void rebuild()
    {
        const auto openness = owner.getTree().getOpennessState (true);
        clearSubItems();
        auto& commands = owner.getMapper().getCommandManager();
        for (const auto& category : commands.getCommandCategories())
        {
            bool any = false;
            for (const auto command : commands.getCommandsInCategory (category))
                any = any || shouldCommandBeIncluded (command);
            if (any)
                addSubItem (new CategoryItem (owner, category));
        }
        if (openness != nullptr)
            owner.getTree().restoreOpennessState (*openness, false);
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { rebuild(); }

    MidiCommandMappingEditor& owner;
};

//==============================================================================
MidiCommandMappingEditor::MidiCommandMappingEditor (MidiToCommandMapper& mapperToUse,
                                                    MidiConnectionManager& connectionsToUse)
    : mapper (mapperToUse)
    , connections (connectionsToUse)
{
    addAndMakeVisible (frame);
    addAndMakeVisible (description);
    mapping_editor_detail::setDescriptionStyle (description);
    description.setText ("Control Lyrevale from external Midi devices. Click the '+' next to the command you want to "
                         "control.Use the 'Midi Input Connections...' button to setup midi devices.",
                         false);

    addAndMakeVisible (inputConnectionsButton);
    inputConnectionsButton.setComponentID ("-noUp-");
    inputConnectionsButton.setName ("-noUp-");
    inputConnectionsButton.setTooltip ("Create 'named' midi connections used in mapping of midi input data.");
    // The table edits the live input list, so a deep copy is taken first to go back to. The
    // callback holds the two trees and not `this`, so it still works if the editor is gone by
    // then.
    inputConnectionsButton.onClick = [this]
    {
        auto inputs = connections.getListTree (ConnectionDir::input);
        auto before = inputs.createCopy();
        showDialogPanel ("Midi Receive Connections",
                         std::make_unique<MidiConnectionsEditor> (connections, inputs, ConnectionDir::input),
                         [inputs, before] (int result) mutable
                         {
                             // Escape leaves the input connections as they were.
                             if (result == 0)
                                 inputs.copyPropertiesAndChildrenFrom (before, nullptr);
                         });
    };

    clearAllButton.setButtonText (TRANS ("clear all mappings"));
    addAndMakeVisible (clearAllButton);
    clearAllButton.onClick = [this] { askToClearAll(); };

    addAndMakeVisible (tree);
    tree.setRootItemVisible (false);
    tree.setDefaultOpenness (true);
    tree.setIndentSize (12);
    tree.setColour (juce::TreeView::backgroundColourId, findColour (juce::KeyMappingEditorComponent::backgroundColourId));
    root = std::make_unique<TopLevelItem> (*this);
    // The root has to be in the tree before the first `rebuild`, which reads and restores the
    // openness through the tree.
    tree.setRootItem (root.get());
    root->rebuild();
}

MidiCommandMappingEditor::~MidiCommandMappingEditor()
{
    // The tree keeps a plain pointer to the root, which this class owns, so it is detached before
    // the members are destroyed.
    tree.setRootItem (nullptr);
}

// Decides which commands get a row. Both ends of a range count: 0x200018 is in, 0x200019 falls
// between two ranges and is out, and 0x20001A is in again. A new command shows up in this editor
// only if its ID is matched here.
bool MidiCommandMappingEditor::shouldCommandBeIncluded (juce::CommandID id)
{
    const auto within = [id] (juce::CommandID low, juce::CommandID high) { return id >= low && id <= high; };
    return within (0x300030, 0x300070) || within (0x300100, 0x300110) || within (0x200000, 0x20000B) ||
           within (0x200010, 0x200018) || within (0x20001A, 0x20001D) || id == 0x200021 || id == 0x301005 ||
           within (0x30140A, 0x30140B) || id == 0x301500 || within (0x301800, 0x305001) ||
           within (0x305014, 0x305025) || within (0x306000, 0x306004);
}

// The short form labels the buttons and the long one is their tooltip. A note-on for 60 gives
// "Note On: C4"; the long form adds the connection name and the channel, where 0 stands for omni.
// A type not listed gives an empty string in both forms.
juce::String MidiCommandMappingEditor::getDescriptionForMidiMessage (const MidiMessageData& message, bool shortForm)
{
    juce::String text;
    switch (message.type)
    {
        case MidiMessageData::noteOff: text = "Note Off: " + mapping_editor_detail::noteName (message.param1); break;
        case MidiMessageData::noteOn: text = "Note On: " + mapping_editor_detail::noteName (message.param1); break;
        case MidiMessageData::controlChange: text = "CC: " + juce::String (message.param1); break;
        case MidiMessageData::programChange: text = "PC: " + juce::String (message.param1); break;
        default: return {};
    }
    if (!shortForm)
        text << "\nFrom: " << message.connectionName << "\nChannel: " << juce::String (message.channel);
    return text;
}

// Opens the dialog for a new mapping (index below 0) or for the one at `index`, and returns at
// once. The mapper is changed later, in the callback, and only on Ok.
void MidiCommandMappingEditor::editMapping (juce::CommandID command, int index)
{
    MidiMessageData data;
    if (index < 0)
    {
        const auto settings = mapping_editor_detail::findAppSettingsTree();
        data.connectionName = settings.getProperty (mapping_editor_detail::lastMidiMapDevice, "default").toString();
        data.type = MidiMessageData::noteOn;
        // No number yet: the dialog shows an empty number field and keeps Ok disabled until one is
        // typed or learned.
        data.param1 = -1;
        data.param2 = -1;
        data.channel = 1;
    }
    else
    {
        data = mapper.getMapping (command, index);
    }

    juce::WeakReference<MidiCommandMappingEditor> weak (this);
    showMidiMessageDialog (std::make_unique<EditMidiMessageDialog> (connections, data),
                           [weak, command, index] (int result, const MidiMessageData& edited)
                           {
                               if (weak == nullptr || result != 1)
                                   return;
                               auto settings = mapping_editor_detail::findAppSettingsTree();
                               if (settings.isValid())
                                   settings.setProperty (mapping_editor_detail::lastMidiMapDevice, edited.connectionName, nullptr);
                               // A replacement is a removal followed by an addition at the same
                               // index. For a new mapping the -1 goes through to `addMapping`.
                               if (index >= 0)
                                   weak->mapper.removeMapping (command, index);
                               weak->mapper.addMapping (command, edited, index);
                           },
                           mapper.getCommandManager().getNameOfCommand (command));
}

void MidiCommandMappingEditor::askToClearAll()
{
    // Without a context there is no way to ask the user, so nothing is cleared.
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return;

    juce::WeakReference<MidiCommandMappingEditor> weak (this);
    context->getUserDialogs().askOkCancelAsync ("Clear all mappings",
                                                "Are you sure you want to clear all the midi-mappings?", "Clear All",
                                                TRANS ("Cancel"),
                                                [weak] (bool clear)
                                                {
                                                    if (weak != nullptr && clear)
                                                        weak->mapper.clearAllMappings();
                                                });
}

// At 500 by 450 the frame is 496 by 100 and its content 476 by 76; the button takes the right 110
// of that and the description the other 366. The tree gets what is left between the frame and the
// clear button's row.
void MidiCommandMappingEditor::resized()
{
    auto inner = getLocalBounds().reduced (2);
    const auto frameArea = inner.removeFromTop (juce::jmin (inner.getHeight(), 100));
    frame.setBounds (frameArea);

    auto content = juce::Rectangle<int> (frameArea.getX() + 10, frameArea.getY() + 12,
                                         juce::jmax (0, frameArea.getWidth() - 20), juce::jmax (0, frameArea.getHeight() - 24));
    const auto slot = content.removeFromRight (juce::jmin (content.getWidth(), 110));
    inputConnectionsButton.setBounds (slot.withSizeKeepingCentre (110, 52));
    description.setBounds (content);

    inner.removeFromTop (juce::jmin (inner.getHeight(), 5));
    if (clearAllButton.isVisible())
    {
        auto row = inner.removeFromBottom (juce::jmin (inner.getHeight(), 24));
        auto button = row.removeFromRight (juce::jmin (getLocalBounds().reduced (2).getWidth(), 150)).reduced (2, 0);
        button.removeFromTop (juce::jmin (row.getHeight(), 4));
        clearAllButton.setBounds (button);
    }
    tree.setBounds (inner.reduced (2, 0));
}

// JUCE calls this when the editor or one of its parents is moved in the component hierarchy. The
// commands and mappings are then read again, with the openness kept by `rebuild`.
void MidiCommandMappingEditor::parentHierarchyChanged()
{
    if (root != nullptr)
        root->rebuild();
}

//==============================================================================
EditMidiMessageDialog::EditMidiMessageDialog (MidiConnectionManager& connectionsToUse, const MidiMessageData& dataToEdit)
    : connections (connectionsToUse)
    , data (dataToEdit)
{
    for (auto* label : { &typeLabel, &param1Label, &infoLabel, &channelLabel, &connectionLabel })
        addAndMakeVisible (label);

    addAndMakeVisible (typeChooser);
    // The item IDs are the message types themselves, so a selected ID can go straight into
    // `data.type`. With nothing selected the ID is 0, which `canConfirm` refuses.
    typeChooser.addItem ("Program Change", MidiMessageData::programChange);
    typeChooser.addItem ("Control Change", MidiMessageData::controlChange);
    typeChooser.addItem ("Note On", MidiMessageData::noteOn);
    typeChooser.addItem ("Note Off", MidiMessageData::noteOff);
    typeChooser.onChange = [this] { messageTypeChanged(); };

    addAndMakeVisible (param1Editor);
    param1Editor.setInputFilter (new NumericTextFilter (0, 127), true);
    param1Editor.onTextChange = [this]
    {
        if (param1Editor.getText().isNotEmpty())
            data.param1 = juce::jlimit (0, 127, param1Editor.getText().getIntValue());
        updateOkButton();
    };

    addAndMakeVisible (channelChooser);
    // ComboBox reserves ID 0 for no selection, so the IDs are the channel plus one: omni is
    // channel 0 with ID 1, and channel 16 has ID 17.
    channelChooser.addItem ("omni", 1);
    for (int channel = 1; channel <= 16; ++channel)
        channelChooser.addItem (juce::String (channel), channel + 1);
    channelChooser.onChange = [this] { data.channel = channelChooser.getSelectedId() - 1; };

    addAndMakeVisible (connectionChooser);
    connectionChooser.setEditableText (false);
    connectionChooser.setTooltip ("Select the external device that will send midi messages to Lyrevale");
    connectionChooser.onChange = [this]
    {
        // The placeholder is not a connection name. Leaving `data` alone keeps the mapping's own
        // name for `getResult`.
        if (connectionChooser.getText() != unavailable)
            data.connectionName = connectionChooser.getText();
    };

    addAndMakeVisible (connectionsButton);
    connectionsButton.setTooltip ("Edit the defined midi connections.");
    connectionsButton.onClick = [this]
    {
        // The dialog may be gone when the table closes, so it is reached through a weak reference.
        // The names are refreshed after the restore, so that the chooser lists what is in force.
        juce::WeakReference<EditMidiMessageDialog> weak (this);
        auto inputs = connections.getListTree (ConnectionDir::input);
        auto before = inputs.createCopy();
        showDialogPanel ("Midi Receive Connections",
                         std::make_unique<MidiConnectionsEditor> (connections, inputs, ConnectionDir::input),
                         [weak, inputs, before] (int result) mutable
                         {
                             if (result == 0)
                                 inputs.copyPropertiesAndChildrenFrom (before, nullptr);
                             if (weak != nullptr)
                                 weak->refreshConnections();
                         });
    };

    addAndMakeVisible (learnButton);
    learnButton.setTooltip ("Press to 'learn' the next midi message that is received");
    learnButton.setClickingTogglesState (true);
    learnButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff9c92));
    learnButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff0000));
    learnButton.onClick = [this] { setLearning (learnButton.getToggleState()); };

    updateControls();
    setSize (400, 220);
}

EditMidiMessageDialog::~EditMidiMessageDialog()
{
    // The handler registered while learning captures `this`, so it must be gone before the dialog
    // is.
    connections.removeMessageHandler (this);
}

void EditMidiMessageDialog::setLearning (bool shouldLearn)
{
    // Set silently, because a notification would run `onClick` and come back into this method.
    learnButton.setToggleState (shouldLearn, juce::dontSendNotification);
    if (shouldLearn)
    {
        // `this` is the key under which the handler is added, and by which it is removed below and
        // in the destructor.
        connections.addMessageHandler (this, [this] (const juce::MidiMessage& message, const juce::String& device)
                                       { return learnMessage (message, device); });

        // Only the devices of active input connections are open: without one, nothing can be heard.
        if (!isAnyInputOpen())
            if (auto* context = AppContext::getInstance())
                context->getUserDialogs().showNotice (
                    "Midi learn",
                    "No MIDI input is open, so there is no message to learn. Choose the device of an "
                    "input connection with the '...' button; learning goes on until a message arrives.",
                    juce::translate ("OK"));
    }
    else
    {
        connections.removeMessageHandler (this);
    }
}

bool EditMidiMessageDialog::isAnyInputOpen() const
{
    for (const auto& name : connections.getConnectionNames (ConnectionDir::input))
        if (connections.isInputConnected (name))
            return true;
    return false;
}

// Takes a note, controller or program change message into the dialog and returns true. Other
// messages return false and leave the dialog untouched.
bool EditMidiMessageDialog::learnMessage (const juce::MidiMessage& message, const juce::String& sourceDeviceName)
{
    if (!(message.isNoteOn (true) || message.isNoteOff (true) || message.isController() || message.isProgramChange()))
        return false;

    const auto* raw = message.getRawData();
    data.connectionName = sourceDeviceName;
    // A status byte holds the kind in its upper half and the channel in its lower: 0x93 gives type
    // 0x90, a note-on, on channel 4. A note-on with velocity 0 stays a note-on here. A program
    // change has no second data byte, so `param2` becomes -1.
    data.type = raw[0] & 0xf0;
    data.param1 = raw[1];
    data.param2 = message.isProgramChange() ? -1 : (int) raw[2];
    data.channel = message.getChannel();

    MidiConnectionData connection;
    // Replaces the device name with the name of the connection that uses it. The lookup with
    // `true` is preferred to the one with `false`; if both return a negative index, the device
    // name stands.
    if (connections.findConnectionByDeviceName (sourceDeviceName, ConnectionDir::input, connection, true) >= 0 ||
        connections.findConnectionByDeviceName (sourceDeviceName, ConnectionDir::input, connection, false) >= 0)
        data.connectionName = connection.name;

    updateControls();
    learnButton.setToggleState (false, juce::dontSendNotification);
    return true;
}

void EditMidiMessageDialog::messageTypeChanged()
{
    data.type = typeChooser.getSelectedId();
    // A number typed for one kind means something else for another, so a change of kind empties
    // the field. That happens without a change message, which is why Ok is updated explicitly at
    // the end.
    param1Editor.setText ({}, false);
    data.param2 = -1;
    infoLabel.setText ({}, juce::dontSendNotification);
    switch (data.type)
    {
        case MidiMessageData::noteOff:
        case MidiMessageData::noteOn: param1Label.setText ("Note:", juce::dontSendNotification); break;
        case MidiMessageData::controlChange: param1Label.setText ("CC:", juce::dontSendNotification); break;
        case MidiMessageData::programChange: param1Label.setText ("Program #:", juce::dontSendNotification); break;
        default: break;
    }
    updateOkButton();
}

void EditMidiMessageDialog::updateControls()
{
    // The kind's change handling clears the numbers; they are put back below.
    const auto kept = data;
    // The kind is selected silently and its change handling called by hand, so that it has
    // finished before `data` is put back. A later notification would clear the number again.
    typeChooser.setSelectedId (data.type, juce::dontSendNotification);
    messageTypeChanged();
    data = kept;
    channelChooser.setSelectedId (data.channel + 1, juce::dontSendNotification);
    param1Editor.setText (data.type > 0 && data.param1 >= 0 ? juce::String (data.param1) : juce::String(), false);

    juce::String info;
    // Names the note or the controller: a note-on for 60 shows "Note On: C4". A program change
    // leaves the text empty.
    if (data.type == MidiMessageData::noteOff || data.type == MidiMessageData::noteOn)
        info = juce::String (data.type == MidiMessageData::noteOff ? "Note Off: " : "Note On: ") +
               mapping_editor_detail::noteName (data.param1);
    else if (data.type == MidiMessageData::controlChange && data.param1 >= 0)
        info = juce::MidiMessage::getControllerName (data.param1);
    infoLabel.setText (info, juce::dontSendNotification);

    refreshConnections();
    updateOkButton();
}

// Refills the chooser and shows the mapping's connection if it is active, else the placeholder.
// The IDs just number the items, as the choice is read by its text. `onChange` ignores the
// placeholder, so the name of an inactive connection survives in `data`.
void EditMidiMessageDialog::refreshConnections()
{
    connectionChooser.clear (juce::dontSendNotification);
    int id = 1;
    for (const auto& name : connections.getConnectionNames (ConnectionDir::input))
        connectionChooser.addItem (name, id++);
    connectionChooser.setText (connections.isActiveConnection (ConnectionDir::input, data.connectionName)
                                   ? data.connectionName
                                   : juce::String (unavailable),
                               juce::sendNotificationAsync);
}

// A kind and some number are enough; the channel and the connection are not checked.
bool EditMidiMessageDialog::canConfirm() const
{
    return data.type >= 1 && param1Editor.getText().isNotEmpty();
}

// Does nothing while the dialog has no panel around it, as during construction.
// `showMidiMessageDialog` therefore sets the button once itself.
void EditMidiMessageDialog::updateOkButton()
{
    if (auto* panel = findParentComponentOfClass<DialogPanelWithOkClose>())
        panel->getFirstButton().setEnabled (canConfirm());
}

// Reads the controls rather than `data`, except for `param2`, which has no control, and for the
// connection name while the placeholder is showing. An empty number field reads as 0, so the
// result counts only if the dialog was confirmed.
MidiMessageData EditMidiMessageDialog::getResult() const
{
    MidiMessageData result;
    result.type = typeChooser.getSelectedId();
    result.param1 = param1Editor.getText().getIntValue();
    result.param2 = data.param2;
    result.channel = channelChooser.getSelectedId() - 1;
    result.connectionName = connectionChooser.getText() != unavailable ? connectionChooser.getText() : data.connectionName;
    if (result.param1 > 127)
        result.param1 = 127;
    return result;
}

void EditMidiMessageDialog::resized()
{
    auto area = getLocalBounds().reduced (8);
    // Captures `area` by reference, so a call takes the next 28 pixels down and returns the upper
    // 24. At 400 by 220 the rows are 384 wide, and the connection chooser gets 384 - 90 - 30 - 4 =
    // 260.
    const auto row = [&area] { return area.removeFromTop (28).withTrimmedBottom (4); };

    auto typeRow = row();
    typeLabel.setBounds (typeRow.removeFromLeft (90));
    typeChooser.setBounds (typeRow.removeFromLeft (160));
    typeRow.removeFromLeft (8);
    learnButton.setBounds (typeRow);

    auto numberRow = row();
    param1Label.setBounds (numberRow.removeFromLeft (90));
    param1Editor.setBounds (numberRow.removeFromLeft (60));
    numberRow.removeFromLeft (8);
    infoLabel.setBounds (numberRow);

    auto channelRow = row();
    channelLabel.setBounds (channelRow.removeFromLeft (90));
    channelChooser.setBounds (channelRow.removeFromLeft (80));

    auto connectionRow = row();
    connectionLabel.setBounds (connectionRow.removeFromLeft (90));
    connectionsButton.setBounds (connectionRow.removeFromRight (30));
    connectionRow.removeFromRight (4);
    connectionChooser.setBounds (connectionRow);
}

//==============================================================================
namespace mapping_editor_detail
{
// The title bar's close button and Escape end the modal state with 0, so the callback runs as it
// does for a cancel.
class MessageDialogWindow : public juce::DialogWindow
{
public:
    MessageDialogWindow (const juce::String& title, juce::Colour background)
        : juce::DialogWindow (title, background, false, true)
    {
        setUsingNativeTitleBar (false);
    }

    void closeButtonPressed() override { exitModalState (0); }
    bool escapeKeyPressed() override
    {
        exitModalState (0);
        return true;
    }
};
} // namespace mapping_editor_detail

// Takes over the dialog and returns at once. `onClose` is called with whatever result the window
// ended with, so the caller has to check for 1 itself.
void showMidiMessageDialog (std::unique_ptr<EditMidiMessageDialog> dialog,
                            std::function<void (int result, const MidiMessageData& data)> onClose,
                            const juce::String& commandName)
{
    juce::Component::SafePointer<EditMidiMessageDialog> content (dialog.get());
    auto panel = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 0, ThemeColours::surface2, "Ok",
                                                           "Cancel", true);
    panel->getFirstButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    if (content != nullptr)
        panel->getFirstButton().setEnabled (content->canConfirm());

    auto* window = new mapping_editor_detail::MessageDialogWindow ("Midi Message to trigger: " + commandName,
                                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                                        juce::ResizableWindow::backgroundColourId));
    window->setContentOwned (panel.release(), true);
    window->setResizable (false, false);
    window->centreAroundComponent (juce::TopLevelWindow::getActiveTopLevelWindow(), window->getWidth(),
                                   window->getHeight());
    window->setVisible (true);
    // JUCE runs the callback before it deletes the window, which the last `true` asks for, so the
    // dialog's controls can still be read. If the dialog was destroyed in some other way,
    // `onClose` is not called.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [content, onClose] (int result)
                                 {
                                     if (onClose != nullptr && content != nullptr)
                                         onClose (result, content->getResult());
                                 }),
                             true);
}
