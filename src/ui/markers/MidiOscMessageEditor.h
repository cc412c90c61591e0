#pragma once

#include "remote/ConnectionDir.h"
#include "remote/MidiConnectionManager.h"
#include "remote/MidiMessageData.h"
#include "remote/OscConnectionManager.h"
#include "remote/OscMessageData.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/ListboxData_ForControllerMsgs.h"
#include "ui/widgets/ExtListbox.h"
#include "ui/widgets/GroupWithBorderComponent.h"

#include <functional>

class GenericMarker;

/** The editor of a controller marker in the marker edit popup: below the marker's text, the marker's
    messages one at a time in a MIDI form (type, two parameters, channel) or an OSC form (address,
    argument lines), each with the named connection it goes to and a "Send" button that sends it at
    once, and a "Batch messages:" list that adds, deletes, reorders and picks messages.

    Edits are written straight into the marker's tree without the song's undo; typed values are
    stored within their ranges (ControllerMessageEdits). The editor always edits the first marker it
    is given. Message thread only.
*/
class MidiOscMessageEditor : public LabelTextEditor,
                             private juce::ValueTree::Listener,
                             private MidiConnectionManager::Listener,
                             private OscConnectionManager::Listener
{
public:
    /** The connection managers are the application's (found through the controller model), or none. */
    MidiOscMessageEditor (std::shared_ptr<MarkerLabelSet> labelSet, ConnectionDir direction);

    /** Uses the given connection managers (either may be null) instead of the application's. */
    MidiOscMessageEditor (std::shared_ptr<MarkerLabelSet> labelSet, ConnectionDir direction,
                          MidiConnectionManager* midiConnections, OscConnectionManager* oscConnections);
    ~MidiOscMessageEditor() override;

    static constexpr int baseHeight = 224;
    const int batchExtraHeight = 240;

    std::function<void (MidiMessageData)> sendMidiMessage;
    std::function<void (OscMessageData)> sendOscMessage;

    /** Opens the connection editors on a tab (0 "Send Midi To", 2 "Send OSC To"); "..." is disabled
        while no one has installed it.
    */
    static std::function<void (int tabIndex)> showConnectionEditors;

    // LabelTextEditorInterface
    int getEditorHeight() override;
    juce::Point<int> getPreferredSize() override;
    int getLabelWidth() override;
    void setEditedMarkers (MarkerEditControl* popup, std::vector<GenericMarker*>& markers, int editFlags) override;
    void finishMarkerEdit (int markerIndex) override;

    /** Shows one message in its form. */
    void loadMessage (const juce::ValueTree& message);

    /** Shows the batch list (it stays shown for the editor's life) and grows the popup. */
    void showBatchSection();
    bool isBatchSectionVisible() const { return messageListBox.isVisible(); }

    /** Sends the message being edited through the send callbacks. */
    void sendCurrentMessage();

    /** The MIDI message the form describes, with the connection name it is sent to. */
    MidiMessageData getMidiMessageFromForm() const;
    OscMessageData getOscMessageFromForm() const;

    /** Inserts a new message at the index (-1: appended), without undo. */
    void addMidiMessage (int index);
    void addOscMessage (int index);

    /** Fills the connection chooser with the connections of the form's kind. */
    void refreshConnectionChoices();

    /** How a stored connection name of a message is shown (with "<unavailable>" when it names no active
        connection of the editor's direction).
    */
    juce::String getConnectionDisplayName (const juce::ValueTree& message) const;

    juce::ValueTree& getMessages() noexcept { return messages; }
    juce::ValueTree getCurrentMessage() const { return messages.getChild (currentMessageIndex); }
    int getCurrentMessageIndex() const noexcept { return currentMessageIndex; }
    void setCurrentMessageIndex (int index) noexcept { currentMessageIndex = index; }
    bool isMidiForm() const noexcept { return isMidi; }
    ConnectionDir getConnectionDirection() const noexcept { return connectionDir; }

    juce::ComboBox& getTypeChooser() noexcept { return typeChooser; }
    juce::TextEditor& getParam1Editor() noexcept { return param1Editor; }
    juce::TextEditor& getParam2Editor() noexcept { return param2Editor; }
    juce::Label& getParam1Label() noexcept { return param1Label; }
    juce::Label& getParam2Label() noexcept { return param2Label; }
    juce::ComboBox& getChannelChooser() noexcept { return channelChooser; }
    juce::TextEditor& getOscAddressEditor() noexcept { return oscAddressEditor; }
    juce::TextEditor& getOscDataEditor() noexcept { return oscDataEditor; }
    juce::ComboBox& getSendToChooser() noexcept { return sendToChooser; }
    juce::TextButton& getSendButton() noexcept { return sendButton; }
    juce::TextButton& getMultiButton() noexcept { return multiButton; }
    juce::TextButton& getAddMidiButton() noexcept { return addMidiButton; }
    juce::TextButton& getAddOscButton() noexcept { return addOscButton; }
    juce::TextButton& getDeleteMessagesButton() noexcept { return deleteMessagesButton; }
    ExtListbox& getMessageList() noexcept { return messageListBox.getListbox(); }
    ListboxData_ForControllerMsgs& getMessageListData() noexcept { return messageList; }

    void resized() override;

    // Field handlers, as the fields call them.
    void onParam1Changed();
    void onParam1FocusLost();
    void onParam2Changed();
    void onOscAddressChanged();
    void onSendToChanged();
    void updateParamLabels();

private:
    void initMidiControls();
    void initOscControls();
    void initConnectionRow();
    void initMsgListbox();
    void setForm (bool midi);
    void runBatchButton (int menuId);
    void setMessageProperty (const juce::Identifier& property, const juce::var& value);
    void refreshCurrentRow();
    juce::String firstConnectionName (bool midi) const;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refreshCurrentRow(); }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override { messagesMoved (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override { messagesMoved (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override { messagesMoved (parent); }

    /** Keeps the form on the message it shows as messages are added, deleted or reordered; when that
        message is deleted, the form shows the one that takes its place (or the last).
    */
    void messagesMoved (const juce::ValueTree& parent);
    void midiConnectionsChanged (const juce::ValueTree&) override { connectionsChanged(); }
    void oscConnectionsChanged (const juce::ValueTree&) override { connectionsChanged(); }
    void connectionsChanged();

    MidiConnectionManager* midiConnections = nullptr;
    OscConnectionManager* oscConnections = nullptr;
    bool isMidi = true;
    ConnectionDir connectionDir = ConnectionDir::output;
    int currentMessageIndex = 0;
    juce::ValueTree messages;
    juce::ValueTree loadedMessage; ///< the message the form shows
    ListboxData_ForControllerMsgs messageList { *this };
    GenericMarker* currentMarker = nullptr;

    GroupWithBorderComponent midiGroup;
    juce::Label typeLabel, param1Label, param2Label, channelLabel;
    juce::ComboBox typeChooser, channelChooser;
    juce::TextEditor param1Editor, param2Editor;
    std::array<juce::Component*, 8> midiControls {};

    juce::Label oscAddressLabel, oscParamsLabel, oscDataLabel;
    juce::TextEditor oscAddressEditor, oscDataEditor;
    std::array<juce::Component*, 5> oscControls {};

    juce::Label sendToLabel;
    juce::ComboBox sendToChooser;
    juce::TextButton editConnectionsButton { "..." };
    juce::TextButton sendButton;
    juce::TextButton multiButton;

    GroupWithBorderComponent batchGroup;
    juce::TableHeaderComponent batchHeader;
    ExtListboxDraggable messageListBox;
    juce::TextButton addMidiButton, addOscButton, deleteMessagesButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOscMessageEditor)
};
