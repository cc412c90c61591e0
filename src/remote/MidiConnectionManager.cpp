#include "remote/MidiConnectionManager.h"

#include "document/ConnectionIdentifiers.h"
#include "remote/ConnectionUids.h"

MidiConnectionManager::MidiConnectionManager (juce::ValueTree connectionDefinitions,
                                              std::unique_ptr<MidiOutputDevices> devicesToUse)
    : definitions (std::move (connectionDefinitions))
    , devices (devicesToUse != nullptr ? std::move (devicesToUse) : std::make_unique<MidiOutputDevices>())
{
    JUCE_ASSERT_MESSAGE_THREAD
    inputs = definitions.getOrCreateChildWithName (ConnIDs::MidiConnInputs, nullptr);
    outputs = definitions.getOrCreateChildWithName (ConnIDs::MidiConnOutputs, nullptr);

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

    ConnectionUids::renumber ({ inputs, outputs });
    definitions.addListener (this);
}

MidiConnectionManager::~MidiConnectionManager()
{
    definitions.removeListener (this);
}

juce::ValueTree MidiConnectionManager::getList (ConnectionDir direction) const
{
    return direction == ConnectionDir::input ? inputs : outputs;
}

juce::StringArray MidiConnectionManager::getConnectionNames (ConnectionDir direction) const
{
    juce::StringArray names;
    for (const auto& child : getList (direction))
        names.add (child.getProperty (ConnIDs::midiConnName).toString());
    return names;
}

int MidiConnectionManager::getNumConnections (ConnectionDir direction) const
{
    return getList (direction).getNumChildren();
}

bool MidiConnectionManager::findActiveConnection (ConnectionDir direction, const juce::String& name,
                                                  MidiConnectionData& result) const
{
    for (const auto& child : getList (direction))
    {
        auto connection = MidiConnectionData::fromValueTree (child);
        if (connection.isActive && connection.name == name)
        {
            result = std::move (connection);
            return true;
        }
    }
    return false;
}

bool MidiConnectionManager::isActiveConnection (ConnectionDir direction, const juce::String& name) const
{
    MidiConnectionData unused;
    return findActiveConnection (direction, name, unused);
}

bool MidiConnectionManager::getConnection (ConnectionDir direction, int index, MidiConnectionData& result) const
{
    const auto child = getList (direction).getChild (index);
    if (!child.isValid())
        return false;
    result = MidiConnectionData::fromValueTree (child);
    return true;
}

int MidiConnectionManager::addConnection (MidiConnectionData connection, int index)
{
    auto list = getList (connection.getDirection());
    connection.uid = ConnectionUids::findFree (list);
    if (index < 0 || index >= list.getNumChildren())
        index = -1;

    const auto tree = connection.toValueTree();
    list.addChild (tree, index, nullptr);
    listeners.call ([&] (Listener& l) { l.midiConnectionAdded (tree, index); });
    return connection.uid;
}

void MidiConnectionManager::removeConnection (ConnectionDir direction, int index)
{
    auto list = getList (direction);
    const auto child = list.getChild (index);
    if (!child.isValid())
        return;
    list.removeChild (index, nullptr);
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
