#include "remote/OscConnectionManager.h"

#include "document/ConnectionIdentifiers.h"

OscConnectionManager::OscConnectionManager (juce::ValueTree connectionDefinitions)
    : ConnectionLists (connectionDefinitions, ConnIDs::OscConnInputs, ConnIDs::OscConnOutputs)
    , definitions (std::move (connectionDefinitions))
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (getNumConnections (ConnectionDir::input) == 0)
    {
        OscConnectionDef receive;
        receive.isInput = 1;
        receive.name = "Lyrevale";
        receive.address = "127.0.0.1";
        receive.port = 8000;
        getList (ConnectionDir::input).appendChild (receive.toValueTree(), nullptr);
    }

    if (getNumConnections (ConnectionDir::output) == 0)
    {
        OscConnectionDef output;
        output.isInput = 0;
        output.isActive = true;
        output.name = "default";
        output.address = {};
        output.port = 9000;
        getList (ConnectionDir::output).appendChild (output.toValueTree(), nullptr);
    }

    renumber();

    definitions.addListener (this);
}

OscConnectionManager::~OscConnectionManager()
{
    definitions.removeListener (this);
}

int OscConnectionManager::addConnection (OscConnectionDef connection, int index)
{
    const auto added = addToList (connection, index);
    listeners.call ([&] (Listener& l) { l.oscConnectionAdded (added.first, added.second); });
    return connection.uid;
}

void OscConnectionManager::removeConnection (ConnectionDir direction, int index)
{
    const auto child = removeFromList (direction, index);
    if (child.isValid())
        listeners.call ([&] (Listener& l) { l.oscConnectionRemoved (child, index); });
}

std::shared_ptr<OSC_Sender> OscConnectionManager::getSender (const juce::String& connectionName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (const auto found = senders.find (connectionName); found != senders.end())
        return found->second;

    OscConnectionDef connection;
    if (!findActiveConnection (ConnectionDir::output, connectionName, connection))
        return nullptr;

    std::shared_ptr<OSC_Sender> sender;
    for (const auto& [name, existing] : senders)
        if (existing != nullptr && existing->getPort() == connection.port && existing->getAddress() == connection.address)
            sender = existing;

    if (sender == nullptr && connection.address.isNotEmpty())
    {
        // Kept even when it cannot connect, so that the user is told once, not at every message.
        sender = std::make_shared<OSC_Sender>();
        sender->connect (connection.address, connection.port);
    }

    if (sender != nullptr)
        senders[connectionName] = sender;
    return sender;
}

bool OscConnectionManager::sendMessage (const OscMessageData& message)
{
    auto sender = getSender (message.connectionName);
    return sender != nullptr && sender->send (message);
}

void OscConnectionManager::notifyChanged()
{
    senders.clear();
    listeners.call ([this] (Listener& l) { l.oscConnectionsChanged (definitions); });
}
