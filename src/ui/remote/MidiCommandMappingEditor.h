#pragma once

#include "remote/MidiMessageData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MidiConnectionManager;
class MidiToCommandMapper;

/** The "Midi Map" page: the application's commands by category in a tree, each command row with up to
    three buttons, one per MIDI message mapped to it, and a "+" to map one more. The edits change the
    mapper at once; the owner stores or drops them.
*/
class MidiCommandMappingEditor : public juce::Component
{
public:
    MidiCommandMappingEditor (MidiToCommandMapper& mapper, MidiConnectionManager& connections);
    ~MidiCommandMappingEditor() override;

    /** Whether the command can be mapped at all (transport, loop, playlist and window commands). */
    static bool shouldCommandBeIncluded (juce::CommandID command);

    /** "Note On: C4", "CC: 64", ...; the long form adds the connection and the channel. */
    static juce::String getDescriptionForMidiMessage (const MidiMessageData& message, bool shortForm);

    MidiToCommandMapper& getMapper() const noexcept { return mapper; }
    MidiConnectionManager& getConnections() const noexcept { return connections; }
    juce::TreeView& getTree() noexcept { return tree; }
    juce::TextButton& getClearAllButton() noexcept { return clearAllButton; }
    juce::TextButton& getInputConnectionsButton() noexcept { return inputConnectionsButton; }

    /** Opens the message dialog for a command: for `index` -1 a new mapping, else the one at the index.
        Ok replaces or adds it; Cancel changes nothing.
    */
    void editMapping (juce::CommandID command, int index);

    /** Asks before clearing every mapping; "Clear All" clears them. */
    void askToClearAll();

    void resized() override;
    void parentHierarchyChanged() override;

    class TopLevelItem;
    class CategoryItem;
    class MappingItem;
    class ItemComponent;
    class ChangeMidiMsgDataButton;

private:
    MidiToCommandMapper& mapper;
    MidiConnectionManager& connections;
    juce::GroupComponent frame;
    juce::TextEditor description;
    juce::TextButton inputConnectionsButton { "Midi Input Connections..." };
    juce::TreeView tree;
    juce::TextButton clearAllButton;
    std::unique_ptr<TopLevelItem> root;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiCommandMappingEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCommandMappingEditor)
};

/** The dialog of one mapping: the message kind, its number, the channel and the input connection, or
    a message played on the device while "midi learn" is on.
*/
class EditMidiMessageDialog : public juce::Component
{
public:
    static constexpr const char* unavailable = "<unavailable>";

    EditMidiMessageDialog (MidiConnectionManager& connections, const MidiMessageData& data);
    ~EditMidiMessageDialog() override;

    /** The data as the dialog hands it on: the typed number, the chosen kind, channel and connection. */
    MidiMessageData getResult() const;
    const MidiMessageData& getData() const noexcept { return data; }

    /** The one-shot handler of "midi learn": takes a Note On, Note Off, Control Change or Program Change
        and shows it; false for any other message, so that learning goes on.
    */
    bool learnMessage (const juce::MidiMessage& message, const juce::String& sourceDeviceName);

    void setLearning (bool shouldLearn);
    bool isLearning() const { return learnButton.getToggleState(); }

    /** Whether the device of some active input connection is open, so that a message can be learned. */
    bool isAnyInputOpen() const;

    void refreshConnections();

    juce::ComboBox& getTypeChooser() noexcept { return typeChooser; }
    juce::TextEditor& getParam1Editor() noexcept { return param1Editor; }
    juce::ComboBox& getChannelChooser() noexcept { return channelChooser; }
    juce::ComboBox& getConnectionChooser() noexcept { return connectionChooser; }
    juce::Label& getParam1Label() noexcept { return param1Label; }
    juce::Label& getInfoLabel() noexcept { return infoLabel; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    juce::TextButton& getConnectionsButton() noexcept { return connectionsButton; }

    /** Ok of the enclosing panel is enabled exactly when a kind and a number are given. */
    bool canConfirm() const;

    void resized() override;
    void parentHierarchyChanged() override { updateOkButton(); }

private:
    void messageTypeChanged();
    void updateControls();
    void updateOkButton();

    MidiConnectionManager& connections;
    MidiMessageData data;
    juce::Label typeLabel { {}, "Msg Type:" }, param1Label { {}, "Param1:" }, infoLabel, channelLabel { {}, "Channel:" },
        connectionLabel { {}, "Connection:" };
    juce::ComboBox typeChooser, channelChooser, connectionChooser;
    juce::TextEditor param1Editor;
    juce::TextButton connectionsButton { "..." }, learnButton { "midi learn" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditMidiMessageDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditMidiMessageDialog)
};

/** Shows the dialog for a command in a window with Ok and Cancel; on close the callback gets the
    result (1 for Ok) and the data read from the dialog.
*/
void showMidiMessageDialog (std::unique_ptr<EditMidiMessageDialog> dialog,
                            std::function<void (int result, const MidiMessageData& data)> onClose,
                            const juce::String& commandName);
