/*
 * Matches incoming MIDI against an ordered list of entries, one per command, and invokes the
 * commands that fit. A message passes three gates for each description: messageMatches compares
 * the two, the connection manager must give an active input of the description's connection name
 * whose device is the sender, and the command manager must find an enabled target. Edits and
 * reloads meet in addMapping, which keeps one entry per command and announces the change; the tree
 * itself is read only in reloadFromSettings and written only in storeToSettings.
 */
#include "remote/MidiToCommandMapper.h"

#include "document/ConnectionIdentifiers.h"
#include "remote/MidiConnectionManager.h"

MidiToCommandMapper::MidiToCommandMapper (juce::ValueTree mapTree, MidiConnectionManager& connectionsToUse,
                                          juce::ApplicationCommandManager& commandManagerToUse)
    : tree (std::move (mapTree))
    , connections (connectionsToUse)
    , commandManager (commandManagerToUse)
{
    // Commands must be registered with the command manager before this runs: addMapping drops an
    // id the manager does not know, and the next storeToSettings would then write the tree without
    // that mapping.
    reloadFromSettings();
}

MidiToCommandMapper::Entry* MidiToCommandMapper::findEntry (juce::CommandID command)
{
    for (auto& entry : entries)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

const MidiToCommandMapper::Entry* MidiToCommandMapper::findEntry (juce::CommandID command) const
{
    for (const auto& entry : entries)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

void MidiToCommandMapper::addMapping (juce::CommandID command, const MidiMessageData& message, int index)
{
    if (auto* entry = findEntry (command))
    {
        // An index equal to the size is still a valid insert position: with two messages, 2
        // inserts at the end, while 3 or -1 takes the append branch with the same result.
        if (index < 0 || index > (int) entry->messages.size())
            entry->messages.push_back (message);
        else
            entry->messages.insert (entry->messages.begin() + index, message);
        sendChangeMessage();
        return;
    }

    if (commandManager.getCommandForID (command) == nullptr)
        return;
    entries.push_back ({ command, { message } });
    sendChangeMessage();
}

void MidiToCommandMapper::removeMapping (juce::CommandID command, int index)
{
    auto* entry = findEntry (command);
    if (entry == nullptr || index < 0 || index >= (int) entry->messages.size())
        return;
    // The entry stays even when its last message goes, so the command keeps its place in the
    // order; storeToSettings skips such an empty entry.
    entry->messages.erase (entry->messages.begin() + index);
    sendChangeMessage();
}

void MidiToCommandMapper::clearAllMappings()
{
    entries.clear();
    sendChangeMessage();
}

std::vector<MidiMessageData> MidiToCommandMapper::getMappingsFor (juce::CommandID command) const
{
    const auto* entry = findEntry (command);
    return entry != nullptr ? entry->messages : std::vector<MidiMessageData>();
}

MidiMessageData MidiToCommandMapper::getMapping (juce::CommandID command, int index) const
{
    const auto* entry = findEntry (command);
    if (entry == nullptr || index < 0 || index >= (int) entry->messages.size())
        return {};
    return entry->messages[(size_t) index];
}

bool MidiToCommandMapper::messageMatches (const MidiMessageData& description, const juce::MidiMessage& message)
{
    if (!(message.isNoteOn (true) || message.isNoteOff (true) || message.isController() || message.isProgramChange()))
        return false;
    // The low four bits of these status bytes carry the channel: 0x93 masks to 0x90, a Note On,
    // and its channel, 4, is compared separately.
    if ((message.getRawData()[0] & 0xf0) != description.type)
        return false;
    if (description.channel != 0 && message.getChannel() != description.channel)
        return false;
    // A Note On without velocity is a Note Off in disguise.
    if (description.type == MidiMessageData::noteOn && message.getVelocity() == 0)
        return false;

    const auto number = message.isController()      ? message.getControllerNumber()
                        : message.isProgramChange() ? message.getProgramChangeNumber()
                                                    : message.getNoteNumber();
    // The second parameter takes no part, so a controller description matches at any value; a
    // param1 of -1 matches nothing, as these numbers run from 0 to 127.
    return number == description.param1;
}

bool MidiToCommandMapper::handleIncomingMessage (const juce::MidiMessage& message, const juce::String& sourceDeviceName)
{
    bool invoked = false;
    // A copy: an invoked command may change the mappings before the loop ends.
    const auto current = entries;
    for (const auto& entry : current)
    {
        for (const auto& description : entry.messages)
        {
            if (!messageMatches (description, message))
                continue;

            MidiConnectionData source;
            if (!connections.findActiveConnection (ConnectionDir::input, description.connectionName, source) ||
                source.deviceName != sourceDeviceName)
                continue;

            if (commandManager.getCommandForID (entry.command) == nullptr)
                continue;
            juce::ApplicationCommandInfo info (entry.command);
            // getTargetForCommand also refreshes info, so the flags tested next are the target's
            // current ones; the null test has to come first.
            if (commandManager.getTargetForCommand (entry.command, info) == nullptr ||
                (info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
                continue;

            juce::ApplicationCommandTarget::InvocationInfo invocation (entry.command);
            invocation.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::direct;
            commandManager.invoke (invocation, true);
            invoked = true;
        }
    }
    return invoked;
}

void MidiToCommandMapper::storeToSettings()
{
    tree.removeAllChildren (nullptr);
    for (const auto& entry : entries)
    {
        if (entry.messages.empty())
            continue;
        juce::ValueTree command (ConnIDs::MidiCmd);
        command.setProperty (ConnIDs::commandId, juce::String::toHexString (entry.command), nullptr);
        for (const auto& message : entry.messages)
            command.appendChild (message.toValueTree(), nullptr);
        tree.appendChild (command, nullptr);
    }
}

void MidiToCommandMapper::reloadFromSettings()
{
    entries.clear();
    for (const auto& command : tree)
    {
        const auto id = (juce::CommandID) command[ConnIDs::commandId].toString().getHexValue32();
        for (const auto& message : command)
            addMapping (id, MidiMessageData::fromValueTree (message), -1);
    }
    // Needed when the tree is empty, as addMapping then sends nothing; repeated sends before
    // delivery are merged into one callback.
    sendChangeMessage();
}
