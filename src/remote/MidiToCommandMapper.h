#pragma once

#include "remote/MidiMessageData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class MidiConnectionManager;

/** Lets MIDI devices trigger the application's commands: each command keeps a list of MIDI message
    descriptions, and an incoming message that matches one of them, from the device of the named
    active input connection, invokes the command asynchronously, as a menu item would.

    The mappings are kept in the settings tree "MidiToCommandMap" ("MidiCmd" trees with a hexadecimal
    "commandId" and "MidiMessage" children). Edits take effect at once and reach the settings only with
    `storeToSettings`; `reloadFromSettings` goes back to what the settings hold. Every change sends an
    asynchronous change message. Message thread only.
*/
class MidiToCommandMapper : public juce::ChangeBroadcaster
{
public:
    MidiToCommandMapper (juce::ValueTree mapTree, MidiConnectionManager& connections,
                         juce::ApplicationCommandManager& commandManager);

    /** Inserts the description at the index of the command's list (-1 appends). A command without
        mappings gets an entry only when the command manager knows it.
    */
    void addMapping (juce::CommandID command, const MidiMessageData& message, int index = -1);
    void removeMapping (juce::CommandID command, int index);
    void clearAllMappings();

    std::vector<MidiMessageData> getMappingsFor (juce::CommandID command) const;
    MidiMessageData getMapping (juce::CommandID command, int index) const;

    /** Invokes every command with a matching description (all of them, in entry order); returns
        whether any was invoked.
    */
    bool handleIncomingMessage (const juce::MidiMessage& message, const juce::String& sourceDeviceName);

    /** Rewrites the settings tree from the mappings; commands without mappings are left out. */
    void storeToSettings();

    /** Drops the edits made since the last store and reads the settings tree again. */
    void reloadFromSettings();

    /** Whether a description matches the message, leaving its source connection aside. */
    static bool messageMatches (const MidiMessageData& description, const juce::MidiMessage& message);

    juce::ApplicationCommandManager& getCommandManager() const noexcept { return commandManager; }
    MidiConnectionManager& getConnections() const noexcept { return connections; }

private:
    struct Entry
    {
        juce::CommandID command = 0;
        std::vector<MidiMessageData> messages;
    };

    Entry* findEntry (juce::CommandID command);
    const Entry* findEntry (juce::CommandID command) const;

    juce::ValueTree tree;
    MidiConnectionManager& connections;
    juce::ApplicationCommandManager& commandManager;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiToCommandMapper)
};
