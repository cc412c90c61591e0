#include "remote/MidiConnectionManager.h"

#include "document/ConnectionIdentifiers.h"

MidiConnectionManager::MidiConnectionManager (juce::ValueTree connectionDefinitions,
                                              std::unique_ptr<MidiOutputDevices> devicesToUse)
    : ConnectionLists (connectionDefinitions, ConnIDs::MidiConnInputs, ConnIDs::MidiConnOutputs)
    , definitions (std::move (connectionDefinitions))
    , devices (devicesToUse != nullptr ? std::move (devicesToUse) : std::make_unique<MidiOutputDevices>())
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto direction : { ConnectionDir::input, ConnectionDir::output })
    {
        if (getNumConnections (direction) > 0)
            continue;
        MidiConnectionData connection;
        connection.isInput = direction == ConnectionDir::input;
        connection.isActive = true;
        connection.name = "default";
        connection.channel = 1;
        addConnection (connection, -1);
    }

    renumber();
    definitions.addListener (this);
}

MidiConnectionManager::~MidiConnectionManager()
{
    definitions.removeListener (this);
}

int MidiConnectionManager::addConnection (MidiConnectionData connection, int index)
{
    const auto added = addToList (connection, index);
    listeners.call ([&] (Listener& l) { l.midiConnectionAdded (added.first, added.second); });
    return connection.uid;
}

void MidiConnectionManager::removeConnection (ConnectionDir direction, int index)
{
    const auto child = removeFromList (direction, index);
    if (child.isValid())
        listeners.call ([&] (Listener& l) { l.midiConnectionRemoved (child, index); });
}

std::shared_ptr<MidiOutputDevices::Port> MidiConnectionManager::getMidiOutput (const juce::String& connectionName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (const auto cached = openOutputs.find (connectionName); cached != openOutputs.end() && cached->second != nullptr)
        return cached->second;

    MidiConnectionData connection;
    if (!findActiveConnection (ConnectionDir::output, connectionName, connection))
        return nullptr;

    std::shared_ptr<MidiOutputDevices::Port> port;
    for (const auto& device : devices->getAvailableOutputs())
    {
        if (device.identifier != connection.deviceIdentifier || connection.deviceIdentifier.isEmpty())
            continue;

        // Names bound to one device share it; it closes once no name holds it.
        for (const auto& [name, open] : openOutputs)
            if (open != nullptr && open->getIdentifier() == device.identifier)
                port = open;

        if (port == nullptr)
            port = devices->openOutput (device.identifier);
        break;
    }

    openOutputs[connectionName] = port;
    return port;
}

bool MidiConnectionManager::sendMidiMessage (const MidiMessageData& message)
{
    const auto messages = message.toMidiMessages();
    if (messages.empty())
        return false;

    auto port = getMidiOutput (message.connectionName);
    if (port == nullptr)
        return false;

    for (const auto& midi : messages)
        port->sendMessageNow (midi);
    return true;
}

void MidiConnectionManager::notifyChanged()
{
    // The next message binds its connection again from the settings as they are now.
    openOutputs.clear();
    listeners.call ([this] (Listener& l) { l.midiConnectionsChanged (definitions); });
}
