/*
 * Edits the list of controller messages stored as children of a marker's tree, through one form
 * that switches between MIDI and OSC fields. Field callbacks write into the child at
 * currentMessageIndex, and the tree's change callbacks then refresh the matching row of the batch
 * list. loadMessage() goes the other way, from tree to form, and remembers the message in
 * loadedMessage so that messagesMoved() can find it again after the children change. The index and
 * the loaded message must therefore be kept in step. Connection managers may be absent, and their
 * change callbacks refill the connection chooser.
 */
#include "ui/markers/MidiOscMessageEditor.h"

#include "document/AppContext.h"
#include "document/ConnectionIdentifiers.h"
#include "document/DataModelStore.h"
#include "remote/ControllerMessageEdits.h"
#include "remote/ControllersDataModel.h"
#include "ui/markers/GenericMarker.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/widgets/ExtListboxItem.h"
#include "ui/widgets/NumericTextFilter.h"

std::function<void (int)> MidiOscMessageEditor::showConnectionEditors;

namespace detail
{
// Null when there is no application context or no controller model; the two finders below pass
// that null on, and the editor then works without connections.
ControllersDataModel* findControllersModel()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<ControllersDataModel>() : nullptr;
}

MidiConnectionManager* findMidiConnections()
{
    auto* model = findControllersModel();
    return model != nullptr ? model->getMidiConnectionManager() : nullptr;
}

OscConnectionManager* findOscConnections()
{
    auto* model = findControllersModel();
    return model != nullptr ? model->getOscConnectionManager() : nullptr;
}
} // namespace detail

MidiOscMessageEditor::MidiOscMessageEditor (std::shared_ptr<MarkerLabelSet> labelSetToUse, ConnectionDir direction)
    : MidiOscMessageEditor (std::move (labelSetToUse), direction, detail::findMidiConnections(),
                            detail::findOscConnections())
{
}

// Starts on a tree of its own with one default message, so the form has something to edit before
// setEditedMarkers() puts a marker's tree in its place.
MidiOscMessageEditor::MidiOscMessageEditor (std::shared_ptr<MarkerLabelSet> labelSetToUse, ConnectionDir direction,
                                            MidiConnectionManager* midi, OscConnectionManager* osc)
    : LabelTextEditor (std::move (labelSetToUse), 1)
    , midiConnections (midi)
    , oscConnections (osc)
    , connectionDir (direction)
    , messages (ConnIDs::ControllerMessages)
    , midiGroup ({}, TRANS ("Midi message data:"))
    , batchGroup ({}, TRANS ("Batch messages:"))
{
    caption.setText (TRANS ("Text :"), juce::dontSendNotification);
    // A second handle to the same tree, not a copy: the list sees the form's edits. It has to be
    // set again whenever messages is pointed at another tree.
    messageList.tree = messages;
    messages.appendChild (MidiMessageData().toValueTree(), nullptr);

    initMidiControls();
    initOscControls();
    initConnectionRow();
    initMsgListbox();

    // The visible flag of messageListBox doubles as the state of the batch section:
    // isBatchSectionVisible() reads it, and getEditorHeight() depends on that. It has to start out
    // false for the editor to open at its small height.
    for (auto* c : { (juce::Component*) &batchGroup, (juce::Component*) &messageListBox,
                     (juce::Component*) &batchHeader, (juce::Component*) &addMidiButton,
                     (juce::Component*) &addOscButton, (juce::Component*) &deleteMessagesButton })
        c->setVisible (false);

    messages.addListener (this);
    if (midiConnections != nullptr)
        midiConnections->addListener (this);
    if (oscConnections != nullptr)
        oscConnections->addListener (this);

    // The list accepts a selection only for rows it has counted, so updateContent() comes before
    // selectRow().
    getMessageList().updateContent();
    loadMessage (messages.getChild (0));
    getMessageList().selectRow (0);
    setSize (400, baseHeight);
}

// The managers keep a pointer to this listener, so it is taken off both here; a manager that was
// passed in must outlive the editor.
MidiOscMessageEditor::~MidiOscMessageEditor()
{
    if (midiConnections != nullptr)
        midiConnections->removeListener (this);
    if (oscConnections != nullptr)
        oscConnections->removeListener (this);
    messages.removeListener (this);
}

//==============================================================================
void MidiOscMessageEditor::initMidiControls()
{
    addAndMakeVisible (midiGroup);

    typeLabel.setText (TRANS ("Msg Type:"), juce::dontSendNotification);
    typeChooser.addItem (TRANS ("Program Change"), MidiMessageData::programChange);
    typeChooser.addItem (TRANS ("Control Change"), MidiMessageData::controlChange);
    typeChooser.addItem (TRANS ("Note On"), MidiMessageData::noteOn);
    typeChooser.addItem (TRANS ("Note Off"), MidiMessageData::noteOff);
    typeChooser.setSelectedId (MidiMessageData::programChange, juce::dontSendNotification);
    // Does more than relabel: updateParamLabels() also stores the chosen type in the message.
    typeChooser.onChange = [this] { updateParamLabels(); };

    param1Label.setText (TRANS ("Param1:"), juce::dontSendNotification);
    param2Label.setText (TRANS ("Param2:"), juce::dontSendNotification);
    // The editor takes ownership of the filter (second argument true).
    param1Editor.setInputFilter (new NumericTextFilter (0, 127), true);
    param2Editor.setInputFilter (new NumericTextFilter (0, 127), true);
    param1Editor.onTextChange = [this] { onParam1Changed(); };
    param1Editor.onFocusLost = [this] { onParam1FocusLost(); };
    param2Editor.onTextChange = [this] { onParam2Changed(); };

    // A ComboBox reserves id 0 for "nothing selected", so ids are the stored channel plus one:
    // omni is stored as 0 with id 1, channel 10 as 10 with id 11. Omni is offered for input only.
    channelLabel.setText (TRANS ("Channel:"), juce::dontSendNotification);
    if (connectionDir == ConnectionDir::input)
        channelChooser.addItem (TRANS ("omni"), 1);
    for (int channel = 1; channel <= 16; ++channel)
        channelChooser.addItem (juce::String (channel), channel + 1);
    channelChooser.onChange = [this]
    {
        // The isMidi test here and in the other field handlers keeps a field of the hidden form
        // from writing its property into a message of the other kind.
        if (isMidi)
            setMessageProperty (ConnIDs::midiMsgChannel, channelChooser.getSelectedId() - 1);
    };

    // setForm() shows and hides these as a block, so a new MIDI field must be added here, and the
    // array size in the header raised with it.
    midiControls = { &typeLabel,    &typeChooser,  &param1Label,  &param2Label,
                     &param1Editor, &param2Editor, &channelLabel, &channelChooser };
    for (auto* control : midiControls)
        addAndMakeVisible (control);
    // An attached label places itself to the left of its field and follows the field's visibility,
    // which is why resized() sets no bounds for these labels.
    typeLabel.attachToComponent (&typeChooser, true);
    param1Label.attachToComponent (&param1Editor, true);
    param2Label.attachToComponent (&param2Editor, true);
    channelLabel.attachToComponent (&channelChooser, true);
}

void MidiOscMessageEditor::initOscControls()
{
    oscAddressLabel.setText (TRANS ("OSC Address:"), juce::dontSendNotification);
    oscParamsLabel.setText (TRANS ("Enter parameters one per line below:"), juce::dontSendNotification);
    oscDataLabel.setText (TRANS ("OSC Data:"), juce::dontSendNotification);
    oscAddressEditor.onTextChange = [this] { onOscAddressChanged(); };
    oscDataEditor.setMultiLine (true, true);
    oscDataEditor.setReturnKeyStartsNewLine (true);
    oscDataEditor.onTextChange = [this]
    {
        if (!isMidi)
            setMessageProperty (ConnIDs::oscData, oscDataEditor.getText());
    };

    oscControls = { &oscAddressLabel, &oscAddressEditor, &oscParamsLabel, &oscDataLabel, &oscDataEditor };
    // Added hidden, because the form starts as MIDI; setForm() reveals them.
    for (auto* control : oscControls)
        addChildComponent (control);
    oscAddressLabel.attachToComponent (&oscAddressEditor, true);
    oscDataLabel.attachToComponent (&oscDataEditor, true);
}

void MidiOscMessageEditor::initConnectionRow()
{
    sendToLabel.setText (TRANS ("Send To:"), juce::dontSendNotification);
    sendToChooser.setEditableText (false);
    sendToChooser.setTooltip (TRANS ("Select the external device to send this message to"));
    sendToChooser.onChange = [this] { onSendToChanged(); };
    sendToLabel.attachToComponent (&sendToChooser, true);

    editConnectionsButton.setTooltip (TRANS ("Edit the defined midi connections."));
    editConnectionsButton.onClick = [this]
    {
        if (showConnectionEditors != nullptr)
            showConnectionEditors (isMidi ? 0 : 2);
    };
    // Evaluated once, during construction: the static callback has to be installed before an
    // editor is built for its button to be enabled.
    editConnectionsButton.setEnabled (showConnectionEditors != nullptr);

    sendButton.setButtonText (TRANS ("Send"));
    sendButton.setTooltip (TRANS ("Send the message to verify it does what you want."));
    sendButton.onClick = [this] { sendCurrentMessage(); };

    multiButton.setButtonText (TRANS ("v- Multi"));
    multiButton.setTooltip (TRANS ("Click to add additional messages."));
    multiButton.onClick = [this] { showBatchSection(); };

    for (auto* c :
         { (juce::Component*) &sendToLabel, (juce::Component*) &sendToChooser,
           (juce::Component*) &editConnectionsButton, (juce::Component*) &sendButton, (juce::Component*) &multiButton })
        addAndMakeVisible (c);
}

void MidiOscMessageEditor::initMsgListbox()
{
    addChildComponent (batchGroup);
    addChildComponent (batchHeader);
    // Column ids start at 1 because TableHeaderComponent does not allow 0. The width is passed as
    // the minimum width too, so a column can grow up to its maximum but not shrink.
    int id = 1;
    for (const auto& column : ListboxData_ForControllerMsgs::midiColumns)
        batchHeader.addColumn (TRANS (column.title), id++, column.width, column.width, column.maximumWidth,
                               juce::TableHeaderComponent::visible);

    messageListBox.getListbox().setContentData (&messageList);
    messageListBox.getListbox().setMultipleSelectionEnabled (true);
    messageListBox.getListbox().setRowHeight (28);
    addChildComponent (messageListBox);

    addMidiButton.setButtonText (TRANS ("Add Midi"));
    addMidiButton.setTooltip (TRANS ("Add a Midi message"));
    addMidiButton.onClick = [this] { runBatchButton (ListboxData_ForControllerMsgs::addMidiItem); };
    addOscButton.setButtonText (TRANS ("Add OSC"));
    addOscButton.setTooltip (TRANS ("Add an OSC message."));
    addOscButton.onClick = [this] { runBatchButton (ListboxData_ForControllerMsgs::addOscItem); };
    deleteMessagesButton.setButtonText (TRANS ("Del"));
    deleteMessagesButton.setTooltip (TRANS ("Remove the selected message(s)"));
    deleteMessagesButton.onClick = [this] { runBatchButton (ListboxData_ForControllerMsgs::deleteItems); };
    for (auto* c : { &addMidiButton, &addOscButton, &deleteMessagesButton })
        addChildComponent (c);
}

//==============================================================================
int MidiOscMessageEditor::getEditorHeight()
{
    // 224 pixels with the batch section hidden, 224 + 240 = 464 with it shown.
    return isBatchSectionVisible() ? baseHeight + batchExtraHeight : baseHeight;
}

juce::Point<int> MidiOscMessageEditor::getPreferredSize()
{
    return { 400, getEditorHeight() };
}

int MidiOscMessageEditor::getLabelWidth()
{
    return 97;
}

// Redirects the editor to the tree of the first marker. With an empty list or a null first entry
// it returns early and stays on the tree it already had.
void MidiOscMessageEditor::setEditedMarkers (MarkerEditControl* popup, std::vector<GenericMarker*>& markers,
                                             int editFlags)
{
    LabelTextEditor::setEditedMarkers (popup, markers, editFlags);
    if (markers.empty() || markers.front() == nullptr)
        return;

    currentMarker = markers.front();
    // Assigning to a ValueTree that has listeners moves them to the new tree and notifies them.
    // Taking this listener off first, and adding it back only after the default message is in,
    // keeps messagesMoved() from running while the index and loadedMessage still belong to the old
    // marker.
    messages.removeListener (this);
    messages = currentMarker->state;
    messageList.tree = messages;
    if (messages.getNumChildren() == 0)
        messages.appendChild (MidiMessageData().toValueTree(), nullptr);
    messages.addListener (this);

    // Set before loadMessage(), which writes to and reads from the message at this index.
    currentMessageIndex = 0;
    getMessageList().updateContent();
    getMessageList().selectRow (0, false, true);
    loadMessage (messages.getChild (0));

    // A marker with several messages opens with the list shown, since the form alone shows just
    // one of them.
    if (!isBatchSectionVisible() && messages.getNumChildren() > 1)
    {
        multiButton.setEnabled (false);
        showBatchSection();
    }
    repaint();
}

void MidiOscMessageEditor::finishMarkerEdit (int)
{
    currentMessageIndex = 0;
}

//==============================================================================
void MidiOscMessageEditor::setForm (bool midi)
{
    // Set before the fields are touched, because the handlers and resized() choose their branch by
    // it.
    isMidi = midi;
    for (auto* control : midiControls)
        control->setVisible (midi);
    for (auto* control : oscControls)
        control->setVisible (!midi);
    resized();
}

// Precondition: currentMessageIndex already points at this message. The steps below that store
// values or read the connection name go through getCurrentMessage(), so a stale index would put
// this message's type or address into another one.
void MidiOscMessageEditor::loadMessage (const juce::ValueTree& message)
{
    loadedMessage = message;
    if (message.hasType (ConnIDs::OscMessage))
    {
        setForm (false);
        // Stored back at once, so an address without its leading "/" gains one.
        oscAddressEditor.setText (message[ConnIDs::oscAddress].toString(), false);
        // The false argument suppresses onTextChange, so filling the fields does not echo their
        // text back into the tree.
        oscDataEditor.setText (message[ConnIDs::oscData].toString(), false);
        onOscAddressChanged();
    }
    else
    {
        setForm (true);
        const auto data = MidiMessageData::fromValueTree (message);
        typeChooser.setSelectedId (data.type, juce::dontSendNotification);
        // Id is channel plus one, as set up in initMidiControls(): a stored channel 3 selects id
        // 4, the item "3".
        channelChooser.setSelectedId (data.channel + 1, juce::dontSendNotification);
        // The parameters are shown as the stored text rather than the parsed numbers, and stay
        // blank while the message has no type.
        param1Editor.setText (data.type > 0 ? message[ConnIDs::midiMsgParam1].toString() : juce::String(), false);
        param2Editor.setText (data.type > 0 ? message[ConnIDs::midiMsgParam2].toString() : juce::String(), false);
        updateParamLabels();
    }
    refreshConnectionChoices();
}

// The field handlers store through here. An index outside the list gives an invalid tree from
// getChild(), and the edit is then dropped. A value that really changes triggers
// valueTreePropertyChanged(), which redraws the row.
void MidiOscMessageEditor::setMessageProperty (const juce::Identifier& property, const juce::var& value)
{
    auto message = getCurrentMessage();
    if (message.isValid())
        message.setProperty (property, value, nullptr);
}

void MidiOscMessageEditor::updateParamLabels()
{
    if (!isMidi || currentMessageIndex < 0)
        return;

    const auto type = typeChooser.getSelectedId();
    // Id 0 means that nothing is selected; storing it would overwrite the message's type with no
    // type at all.
    if (type != 0)
        setMessageProperty (ConnIDs::midiMsgType, type);
    // A type without captions leaves the labels as they were.
    if (const auto captions = ControllerMessageEdits::getParameterCaptions (type))
    {
        param1Label.setText (TRANS (captions->first), juce::dontSendNotification);
        param2Label.setText (TRANS (captions->second), juce::dontSendNotification);
    }
    param2Editor.setVisible (true);
}

void MidiOscMessageEditor::onParam1Changed()
{
    // The selected type is passed along because what is stored for the first parameter depends on
    // it.
    if (isMidi)
        setMessageProperty (ConnIDs::midiMsgParam1,
                            ControllerMessageEdits::storedParam1 (typeChooser.getSelectedId(), param1Editor.getText()));
}

// Runs when the field is left, not on each keystroke, so that a number is split only once it is
// complete.
void MidiOscMessageEditor::onParam1FocusLost()
{
    if (!isMidi)
        return;

    // A program number above 127 is entered as one number and kept as program and bank.
    if (const auto split =
            ControllerMessageEdits::splitProgramNumber (typeChooser.getSelectedId(), param1Editor.getText()))
    {
        // Both texts are set without notification, so the change handlers do not run and the two
        // properties have to be written explicitly below.
        param2Editor.setText (juce::String (split->second), false);
        param1Editor.setText (juce::String (split->first), false);
        setMessageProperty (ConnIDs::midiMsgParam1, juce::String (split->first));
        setMessageProperty (ConnIDs::midiMsgParam2, juce::String (split->second));
    }
}

void MidiOscMessageEditor::onParam2Changed()
{
    if (isMidi)
        setMessageProperty (ConnIDs::midiMsgParam2, ControllerMessageEdits::storedParam2 (param2Editor.getText()));
}

void MidiOscMessageEditor::onOscAddressChanged()
{
    if (!isMidi)
        setMessageProperty (ConnIDs::oscAddress, ControllerMessageEdits::storedOscAddress (oscAddressEditor.getText()));
}

// A message that is not an OscMessage counts as MIDI. Without a manager of the matching kind the
// name counts as inactive.
juce::String MidiOscMessageEditor::getConnectionDisplayName (const juce::ValueTree& message) const
{
    const auto name = message[ConnIDs::connectionName].toString();
    const auto midi = !message.hasType (ConnIDs::OscMessage);
    const auto active = midi ? (midiConnections != nullptr && midiConnections->isActiveConnection (connectionDir, name))
                             : (oscConnections != nullptr && oscConnections->isActiveConnection (connectionDir, name));
    return ControllerMessageEdits::connectionDisplayName (name, active);
}

void MidiOscMessageEditor::refreshConnectionChoices()
{
    // Clearing also blanks the shown text, so a message without a stored connection name leaves
    // the chooser empty.
    sendToChooser.clear (juce::dontSendNotification);
    juce::StringArray names;
    if (isMidi && midiConnections != nullptr)
        names = midiConnections->getConnectionNames (connectionDir);
    else if (!isMidi && oscConnections != nullptr)
        names = oscConnections->getConnectionNames (connectionDir);
    sendToChooser.addItemList (names, 1);

    const auto message = getCurrentMessage();
    // The notification arrives later and ends in onSendToChanged(), which writes the shown text
    // back. For an active connection that is the name already stored, so the tree does not change.
    if (message[ConnIDs::connectionName].toString().isNotEmpty())
        sendToChooser.setText (getConnectionDisplayName (message), juce::sendNotificationAsync);
}

void MidiOscMessageEditor::onSendToChanged()
{
    const auto text = sendToChooser.getText();
    // The marked text is for display only. Skipping it preserves the stored name, so the message
    // finds its connection again once that becomes active.
    if (!text.startsWith (ControllerMessageEdits::unavailablePrefix))
        setMessageProperty (ConnIDs::connectionName, text);
}

// Reads the fields as they stand rather than the stored properties. The connection name is worked
// out from both the chooser and the tree, because the chooser may show the marked text of an
// unavailable connection.
MidiMessageData MidiOscMessageEditor::getMidiMessageFromForm() const
{
    MidiMessageData data;
    data.connectionName = ControllerMessageEdits::connectionNameForSending (
        sendToChooser.getText(), getCurrentMessage()[ConnIDs::connectionName].toString());
    data.type = typeChooser.getSelectedId();
    data.param1 = ControllerMessageEdits::parameterValue (param1Editor.getText(), 0);
    data.param2 = ControllerMessageEdits::parameterValue (param2Editor.getText(), -1);
    // Undoes the id offset: item "3" has id 4 and gives channel 3.
    data.channel = channelChooser.getSelectedId() - 1;
    return data;
}

OscMessageData MidiOscMessageEditor::getOscMessageFromForm() const
{
    OscMessageData data;
    data.connectionName = ControllerMessageEdits::connectionNameForSending (
        sendToChooser.getText(), getCurrentMessage()[ConnIDs::connectionName].toString());
    data.address = oscAddressEditor.getText();
    data.data = oscDataEditor.getText();
    return data;
}

void MidiOscMessageEditor::sendCurrentMessage()
{
    // Chosen by the type of the stored message, not by isMidi. With no callback installed for that
    // kind, nothing is sent.
    if (getCurrentMessage().hasType (ConnIDs::MidiMessage))
    {
        if (sendMidiMessage != nullptr)
            sendMidiMessage (getMidiMessageFromForm());
    }
    else if (sendOscMessage != nullptr)
    {
        sendOscMessage (getOscMessageFromForm());
    }
}

//==============================================================================
juce::String MidiOscMessageEditor::firstConnectionName (bool midi) const
{
    if (midi)
    {
        // No input connection at all stands for a manager that has not been set up.
        if (midiConnections == nullptr || midiConnections->getNumInputConnections() == 0)
            return {};
        // Indexing an empty StringArray yields an empty string, so having no connection in this
        // direction gives an empty name here and for OSC below.
        return midiConnections->getConnectionNames (connectionDir)[0];
    }
    return oscConnections != nullptr ? oscConnections->getConnectionNames (connectionDir)[0] : juce::String();
}

void MidiOscMessageEditor::addMidiMessage (int index)
{
    MidiMessageData message;
    message.connectionName = firstConnectionName (true);
    // The insertion calls messagesMoved() before it returns. With the form on row 0, inserting at
    // 0 moves currentMessageIndex to 1, and the form stays on its message.
    messages.addChild (message.toValueTree(), index, nullptr);
}

void MidiOscMessageEditor::addOscMessage (int index)
{
    OscMessageData message;
    message.connectionName = firstConnectionName (false);
    // The new message starts with an empty address, whatever OscMessageData holds by default.
    message.address = {};
    messages.addChild (message.toValueTree(), index, nullptr);
}

void MidiOscMessageEditor::runBatchButton (int menuId)
{
    auto& list = getMessageList();
    // Copied before the command runs, because adding or deleting changes the rows that the list's
    // own selection refers to.
    const auto selected = list.getSelectedRows();
    messageList.performPopupMenuItem (menuId, selected);
    list.deselectAllRows();
    list.updateContent();
    // Selects the row after the first one that was selected: with rows 2 and 4 selected, that is
    // row 3. With no selection it is row 1.
    if (menuId != ListboxData_ForControllerMsgs::deleteItems)
        list.selectRow (selected.isEmpty() ? 1 : selected[0] + 1);
    else
        list.selectRow (currentMessageIndex);
}

void MidiOscMessageEditor::showBatchSection()
{
    multiButton.setEnabled (false);
    // Has to come before the sizes are read below: getEditorHeight() adds the extra 240 pixels
    // only while the list is visible.
    for (auto* c : { (juce::Component*) &batchGroup, (juce::Component*) &messageListBox,
                     (juce::Component*) &batchHeader, (juce::Component*) &addMidiButton,
                     (juce::Component*) &addOscButton, (juce::Component*) &deleteMessagesButton })
        c->setVisible (true);

    if (auto* popup = getOwner())
    {
        const auto size = popup->getPreferredSize();
        popup->setSize (size.x, size.y);
        if (auto* window = popup->getParentComponent())
        {
            // The window is made 4 pixels wider and 28 higher than the popup. The limits set below
            // use the resulting size as both minimum and maximum, which fixes the dialog at it, so
            // they have to follow this call.
            window->setSize (size.x + 4, size.y + 28);
            popup->layoutControls();
            if (auto* dialog = dynamic_cast<juce::ResizableWindow*> (window))
                dialog->setResizeLimits (window->getWidth(), window->getHeight(), window->getWidth(),
                                         window->getHeight());
            window->resized();
            window->toFront (false);
        }
        else
        {
            popup->layoutControls();
        }
    }
    else
    {
        setSize (getWidth(), getEditorHeight());
    }
    // Setting a size calls resized() only when the size changes, so the newly shown controls are
    // laid out here in either case.
    resized();
}

void MidiOscMessageEditor::messagesMoved (const juce::ValueTree& parent)
{
    // The listener also hears about changes deeper in the tree; those do not shift the message
    // rows. With no messages left, index and form stay as they are until one is added, which is
    // then loaded because loadedMessage is not found.
    if (parent == messages && messages.getNumChildren() > 0)
    {
        // indexOf() looks for the same tree object, not for equal contents, so duplicates are told
        // apart. With the form on row 2, deleting row 0 gives index 1 and the fields are not
        // reloaded.
        if (const auto index = messages.indexOf (loadedMessage); index >= 0)
        {
            currentMessageIndex = index;
        }
        else
        {
            // Left on a deleted message, the form would write its edits into whichever message took
            // that row.
            currentMessageIndex = juce::jlimit (0, messages.getNumChildren() - 1, currentMessageIndex);
            // The index is clamped first, as loadMessage() requires. With three messages and the
            // last one deleted while shown, 2 is limited to 1 and the new last message is loaded.
            loadMessage (messages.getChild (currentMessageIndex));
        }
    }
    refreshCurrentRow();
}

// Updates the row's component directly, since a property edit leaves the row count unchanged. A
// row scrolled out of view may have no component, hence the null test.
void MidiOscMessageEditor::refreshCurrentRow()
{
    auto& list = getMessageList();
    if (auto* row = list.getComponentForRowNumber (currentMessageIndex))
        if (auto* item = dynamic_cast<ExtListboxItem*> (row))
            messageList.updateRowComponent (item, currentMessageIndex, list.isRowSelected (currentMessageIndex));
    list.updateContent();
    list.repaintRow (currentMessageIndex);
}

// A connection that appears or disappears can change how the name of any message is displayed, so
// the list is redrawn along with the chooser.
void MidiOscMessageEditor::connectionsChanged()
{
    refreshConnectionChoices();
    getMessageList().updateContent();
    getMessageList().repaint();
}

//==============================================================================
void MidiOscMessageEditor::resized()
{
    LabelTextEditor::resized();

    const auto area = getLocalBounds();
    const auto captionColumn = area.getX() + getLabelWidth();
    const auto right = area.getRight();
    // At a width of 400 the fields start at 97 and are 400 - 97 - 10 = 293 wide.
    const auto fieldWidth = right - captionColumn - 10;
    const auto top = textEditor.getBottom() + 10;
    // Capped at 195, so any further height goes to the batch section; never negative when the
    // editor is too low for the form.
    const auto upperHeight = std::min (195, std::max (0, area.getBottom() - top));

    midiGroup.setBounds (area.getX(), top, area.getWidth(), upperHeight);
    const auto rows = top + 24;
    int connectionRow = 0;
    const auto formColour = isMidi ? messageList.midiRowColour : messageList.oscRowColour;
    midiGroup.setColour (juce::GroupComponent::outlineColourId, formColour);
    midiGroup.setColour (juce::GroupComponent::textColourId, formColour);
    midiGroup.setText (isMidi ? TRANS ("Midi message data:") : TRANS ("OSC message data:"));

    if (isMidi)
    {
        typeChooser.setBounds (captionColumn, rows, fieldWidth, 24);
        param1Editor.setBounds (captionColumn, rows + 32, 80, 24);
        // With a field width of 293 this starts at 97 + 146 + 20 = 263 and is 126 wide, leaving
        // room for its attached label to the left.
        param2Editor.setBounds (captionColumn + fieldWidth / 2 + 20, rows + 32, fieldWidth / 2 - 20, 24);
        channelChooser.setBounds (captionColumn, rows + 64, 80, 24);
        connectionRow = rows + 96;
    }
    else
    {
        oscAddressEditor.setBounds (captionColumn, rows, fieldWidth, 24);
        // The one OSC label that is not attached to a field, so it needs bounds of its own.
        oscParamsLabel.setBounds (captionColumn, rows + 26, fieldWidth, 24);
        oscDataEditor.setBounds (captionColumn, rows + 52, fieldWidth, 40);
        connectionRow = rows + 100;
    }

    // At a width of 400 the chooser ends at 355 and the "..." button runs from 360 to 390.
    sendToChooser.setBounds (captionColumn, connectionRow, std::max (0, right - 45 - captionColumn), 24);
    editConnectionsButton.setBounds (right - 40, connectionRow, 30, 24);
    sendButton.setBounds (right - 160, connectionRow + 32, 70, 24);
    multiButton.setBounds (right - 80, connectionRow + 32, 70, 24);

    // The batch section below the form.
    auto batch = juce::Rectangle<int> (area.getX(), top + upperHeight, area.getWidth(),
                                       std::max (0, area.getBottom() - (top + upperHeight)));
    // Each slice is limited to what is left, so a collapsed section gives empty bounds instead of
    // negative ones. A batch area 240 high leaves 240 - 10 - 6 - 24 - 26 - 25 = 149 for the list.
    batch.removeFromTop (std::min (10, batch.getHeight()));
    batchGroup.setBounds (batch);
    auto inner = batch.reduced (6, 0).withTrimmedBottom (std::min (6, batch.getHeight()));
    inner.removeFromTop (std::min (24, inner.getHeight()));
    auto buttonRow = inner.removeFromBottom (std::min (26, inner.getHeight()));
    batchHeader.setBounds (inner.removeFromTop (std::min (25, inner.getHeight())));
    messageListBox.setBounds (inner);

    buttonRow.removeFromTop (std::min (5, buttonRow.getHeight()));
    buttonRow.setHeight (std::min (21, buttonRow.getHeight()));
    // Slots are cut from the right, so the order on screen is the reverse of this list: "Add
    // Midi", "Add OSC", "Del". A full slot of 120 gives a button 116 wide.
    for (auto* button : { &deleteMessagesButton, &addOscButton, &addMidiButton })
    {
        const auto slot = buttonRow.removeFromRight (std::min (120, buttonRow.getWidth()));
        button->setBounds (slot.reduced (std::min (2, slot.getWidth() / 2), 0));
    }
}
