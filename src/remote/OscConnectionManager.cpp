#include "remote/OscConnectionManager.h"

#include "document/ConnectionIdentifiers.h"
#include "remote/ConnectionUids.h"

OscConnectionManager::OscConnectionManager (juce::ValueTree connectionDefinitions)
    : definitions (std::move (connectionDefinitions))
{
    JUCE_ASSERT_MESSAGE_THREAD
    inputs = definitions.getOrCreateChildWithName (ConnIDs::OscConnInputs, nullptr);
    outputs = definitions.getOrCreateChildWithName (ConnIDs::OscConnOutputs, nullptr);

    if (inputs.getNumChildren() == 0)
    {
        OscConnectionDef receive;
        receive.isInput = 1;
        receive.name = "Lyrevale";
        receive.address = "127.0.0.1";
        receive.port = 8000;
        inputs.appendChild (receive.toValueTree(), nullptr);
    }

    if (outputs.getNumChildren() == 0)
    {
        OscConnectionDef output;
        output.isInput = 0;
        output.isActive = true;
        output.name = "default";
        output.address = {};
        output.port = 9000;
        outputs.appendChild (output.toValueTree(), nullptr);
    }

    ConnectionUids::renumber ({ inputs, outputs });

    definitions.addListener (this);
}

OscConnectionManager::~OscConnectionManager()
{
    definitions.removeListener (this);
}

juce::ValueTree OscConnectionManager::getList (ConnectionDir direction) const
{
    return direction == ConnectionDir::input ? inputs : outputs;
}

juce::StringArray OscConnectionManager::getConnectionNames (ConnectionDir direction) const
{
    juce::StringArray names;
    for (const auto& child : getList (direction))
        names.add (OscConnectionDef::fromValueTree (child).name);
    return names;
}

int OscConnectionManager::getNumConnections (ConnectionDir direction) const
{
    return getList (direction).getNumChildren();
}

bool OscConnectionManager::findActiveConnection (ConnectionDir direction, const juce::String& name,
                                                 OscConnectionDef& result) const
{
    for (const auto& child : getList (direction))
    {
        auto connection = OscConnectionDef::fromValueTree (child);
        if (connection.isActive && connection.name == name)
        {
            result = std::move (connection);
            return true;
        }
    }
    return false;
}

bool OscConnectionManager::isActiveConnection (ConnectionDir direction, const juce::String& name) const
{
    OscConnectionDef unused;
    return findActiveConnection (direction, name, unused);
}

bool OscConnectionManager::getConnection (ConnectionDir direction, int index, OscConnectionDef& result) const
{
    const auto child = getList (direction).getChild (index);
    if (!child.isValid())
        return false;
    result = OscConnectionDef::fromValueTree (child);
    return true;
}

int OscConnectionManager::addConnection (OscConnectionDef connection, int index)
{
    auto list = getList (connection.getDirection());
    connection.uid = ConnectionUids::findFree (list);
    if (index < 0 || index >= list.getNumChildren())
        index = -1;

    const auto tree = connection.toValueTree();
    list.addChild (tree, index, nullptr);
    listeners.call ([&] (Listener& l) { l.oscConnectionAdded (tree, index); });
    return connection.uid;
}

void OscConnectionManager::removeConnection (ConnectionDir direction, int index)
{
    auto list = getList (direction);
    const auto child = list.getChild (index);
    if (!child.isValid())
        return;
    list.removeChild (index, nullptr);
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
