/*
 * Keeps the OSC connection lists in the settings usable and turns connection names into senders
 * for outgoing messages. The settings tree is the source: each send looks up a name in the sender
 * cache and, on a miss, reads the matching active output. Tree changes come back through the
 * ValueTree callbacks to notifyChanged, which empties both caches before it tells the listeners. A
 * copy of the receive connection is held beside the tree, because its port decides which outputs
 * would send state messages back to this program.
 */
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

    // The input list has an entry by now, so index 0 exists. The loopback check compares against
    // receive.port and therefore has to follow setReceiveConnection.
    OscConnectionDef first;
    getConnection (ConnectionDir::input, 0, first);
    setReceiveConnection (first);
    checkStateOutputsForLoopback();

    // Registered last, so that the writes made while setting up do not run notifyChanged.
    definitions.addListener (this);
}

OscConnectionManager::~OscConnectionManager()
{
    definitions.removeListener (this);
}

int OscConnectionManager::addConnection (OscConnectionDef connection, int index)
{
    // Cleared on the copy before it is stored, so the tree and the listeners do not see a state
    // output aimed at the own receive port.
    if (connection.getDirection() == ConnectionDir::output && connection.sendLvData
        && isOwnReceiveEndpoint (connection.address, connection.port))
        connection.sendLvData = false;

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
    // When this is null nothing was cached, so the next call for the name searches the settings
    // again.
    return sender;
}

bool OscConnectionManager::sendMessage (const OscMessageData& message)
{
    auto sender = getSender (message.connectionName);
    return sender != nullptr && sender->send (message);
}

// Any change may alter an address, a port or an active flag, so both caches go as a whole and fill
// again on demand. Clearing comes first, so that a listener which sends at once works with the new
// settings.
void OscConnectionManager::notifyChanged()
{
    senders.clear();
    ownAddresses.clear();
    listeners.call ([this] (Listener& l) { l.oscConnectionsChanged (definitions); });
}

void OscConnectionManager::renameConnection (ConnectionDir direction, int index, const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto entry = getList (direction).getChild (index);
    if (!entry.isValid())
        return;
    senders.erase (entry.getProperty (ConnIDs::oscConnName).toString());
    entry.setProperty (ConnIDs::oscConnName, newName, nullptr);
}

void OscConnectionManager::setReceiveConnection (const OscConnectionDef& connection)
{
    // The member is updated before the tree, because writing the tree can run notifyChanged, and
    // listeners called from there may already ask for getReceiveConnection.
    JUCE_ASSERT_MESSAGE_THREAD
    receive = connection;
    receive.isInput = 1;
    receive.address = "127.0.0.1";

    const auto tree = receive.toValueTree();
    auto inputs = getList (ConnectionDir::input);
    if (inputs.getNumChildren() > 0)
        inputs.getChild (0).copyPropertiesAndChildrenFrom (tree, nullptr);
    else
        inputs.appendChild (tree, nullptr);

    // The listeners get a copy: if one of them sets the receive connection again, the others still
    // see the values of this call.
    const auto announced = receive;
    listeners.call ([&] (Listener& l) { l.oscReceiveConnectionChanged (announced); });
}

void OscConnectionManager::clearLoopbackStateOutput (juce::ValueTree output)
{
    // The tree parameter is a handle to shared data, so the property set below changes the stored
    // output itself.
    const auto connection = OscConnectionDef::fromValueTree (output);
    if (connection.sendLvData && isOwnReceiveEndpoint (connection.address, connection.port))
        output.setProperty (ConnIDs::oscSendLVData, false, nullptr);
}

void OscConnectionManager::checkStateOutputsForLoopback()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto output : getList (ConnectionDir::output))
        clearLoopbackStateOutput (output);
}

bool OscConnectionManager::isOwnAddress (const juce::String& address)
{
    const auto text = address.trim();
    if (text.equalsIgnoreCase ("localhost"))
        return true;

    const juce::IPAddress ip (text);
    if (ip.isNull())
        return false;
    if (ip == juce::IPAddress::local() || ip == juce::IPAddress::local (true) || text.startsWith ("127."))
        return true;
    return juce::IPAddress::getAllAddresses (true).contains (ip);
}

bool OscConnectionManager::isOwnReceiveEndpoint (const juce::String& address, int port) const
{
    // The port is compared first, so with receive port 8000 an output to port 9000 is ruled out
    // without a look at the interfaces. Whether the receive connection is active plays no part.
    return port == receive.port && isOwnAddress (address);
}

void OscConnectionManager::sendStateMessage (const juce::OSCMessage& localForm, const juce::OSCMessage& remoteForm)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Names first: a send may drop the cache through a settings change made by a listener.
    juce::StringArray names;
    juce::Array<bool> local;
    for (const auto& output : getList (ConnectionDir::output))
    {
        const auto connection = OscConnectionDef::fromValueTree (output);
        if (connection.isActive && connection.sendLvData)
        {
            // Looking through the machine's interfaces once per destination, not once per message.
            auto known = ownAddresses.find (connection.address);
            if (known == ownAddresses.end())
                known = ownAddresses.emplace (connection.address, isOwnAddress (connection.address)).first;
            // Both arrays grow together, so local[i] belongs to names[i] in the loop below.
            names.add (connection.name);
            local.add (known->second);
        }
    }

    for (int i = 0; i < names.size(); ++i)
        if (auto sender = getSender (names[i]))
            if (!sender->send (local[i] ? localForm : remoteForm))
                juce::Logger::writeToLog ("Failed to send OSC message to ip=" + sender->getAddress());
}
