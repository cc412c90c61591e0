/*
 * Binds the connections of a settings tree to MIDI devices: active inputs are opened at
 * construction, outputs when first asked for by name. Any change in the tree empties the map of
 * open outputs, so later sends look their connection up again, and a timer compares device lists
 * to catch devices that come and go. Looking up a device can itself write to the tree and so
 * trigger that emptying, which is why the order of steps matters in several methods. Incoming
 * messages cross to the message thread through a shared state object that outlives neither
 * shutdown nor the manager.
 */
#include "remote/MidiConnectionManager.h"

#include "document/ConnectionIdentifiers.h"
#include "remote/MidiToCommandMapper.h"

namespace midi_connections_detail
{
// Compares position by position, so the same devices reported in another order count as a change
// and lead to a new binding.
bool sameDeviceLists (const juce::Array<juce::MidiDeviceInfo>& a, const juce::Array<juce::MidiDeviceInfo>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].identifier != b[i].identifier)
            return false;
    return true;
}

bool containsIdentifier (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    for (const auto& device : devices)
        if (device.identifier == identifier)
            return true;
    return false;
}
} // namespace midi_connections_detail

MidiConnectionManager::MidiConnectionManager (juce::ValueTree connectionDefinitions,
                                              std::unique_ptr<MidiOutputDevices> outputDevices,
                                              std::unique_ptr<MidiInputDevices> inputDevices)
    : ConnectionLists (connectionDefinitions, ConnIDs::MidiConnInputs, ConnIDs::MidiConnOutputs)
    , definitions (std::move (connectionDefinitions))
    , devices (outputDevices != nullptr ? std::move (outputDevices) : std::make_unique<MidiOutputDevices>())
    , inputs (inputDevices != nullptr ? std::move (inputDevices) : std::make_unique<MidiInputDevices>())
    , callbackState (std::make_shared<CallbackState>())
{
    // The state needs its back pointer before the receiver is installed, because post drops a
    // message whose state has no manager.
    JUCE_ASSERT_MESSAGE_THREAD
    callbackState->manager = this;

    // The input thread sees only the shared state, never the manager itself.
    std::weak_ptr<CallbackState> weakState = callbackState;
    inputs->setReceiver ([weakState] (const juce::String& deviceName, const juce::MidiMessage& message)
                         { post (weakState, deviceName, message); });

    // These snapshots are the baseline for pollDevices; without them the first poll would report
    // every present device as a change.
    seenInputs = inputs->getAvailableInputs();
    seenOutputs = devices->getAvailableOutputs();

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

    // Defaults and numbering are finished before the listener is attached, so they do not reach
    // notifyChanged.
    renumber();
    definitions.addListener (this);

    // Only inputs are opened here, since they must deliver without being asked. An output waits
    // for getMidiOutput.
    for (const auto& child : getList (ConnectionDir::input))
        if (MidiConnectionData::fromValueTree (child).isActive)
            inputActiveChanged (child[ConnIDs::midiConnName].toString());

    poll.startTimer (devicePollMilliseconds);
}

MidiConnectionManager::~MidiConnectionManager()
{
    shutdown();
}

// May be called more than once; the destructor calls it too, and the flag makes later calls return
// at once. The flag also stops activateInput from reopening an input afterwards.
void MidiConnectionManager::shutdown()
{
    if (shutDown)
        return;
    shutDown = true;
    poll.stopTimer();
    definitions.removeListener (this);
    // The inputs stop before the shared state goes, so the input thread never finds it half gone.
    inputs->disableAll();
    inputs->setReceiver (nullptr);
    // Posted calls hold only a weak pointer, so after the reset they find nothing and do nothing.
    // Clearing the manager first also covers a call that has already locked the state.
    callbackState->manager = nullptr;
    callbackState.reset();
}

int MidiConnectionManager::addConnection (MidiConnectionData connection, int index)
{
    // The connection is a by-value copy that addToList completes; the uid returned below is read
    // from it afterwards, and the caller's own object keeps its old uid.
    const auto added = addToList (connection, index);
    listeners.call ([&] (Listener& l) { l.midiConnectionAdded (added.first, added.second); });
    return connection.uid;
}

void MidiConnectionManager::removeConnection (ConnectionDir direction, int index)
{
    const auto child = removeFromList (direction, index);
    // An invalid tree means nothing was removed, so the listeners hear nothing.
    if (child.isValid())
        listeners.call ([&] (Listener& l) { l.midiConnectionRemoved (child, index); });
}

int MidiConnectionManager::findConnectionByDeviceName (const juce::String& deviceName, ConnectionDir direction,
                                                       MidiConnectionData& result, bool mustBeActive, int start) const
{
    const auto list = getList (direction);
    // A negative start counts as 0. To walk through several matches, pass the last index plus one:
    // after a hit at 2, start at 3. On -1 the result is left untouched.
    for (int i = juce::jmax (0, start); i < list.getNumChildren(); ++i)
    {
        auto connection = MidiConnectionData::fromValueTree (list.getChild (i));
        if (connection.deviceName == deviceName && (connection.isActive || !mustBeActive))
        {
            result = std::move (connection);
            return i;
        }
    }
    return -1;
}

juce::Array<juce::MidiDeviceInfo> MidiConnectionManager::getAvailableDevices (ConnectionDir direction) const
{
    return direction == ConnectionDir::input ? inputs->getAvailableInputs() : devices->getAvailableOutputs();
}

juce::ValueTree MidiConnectionManager::findActiveTree (ConnectionDir direction, const juce::String& name) const
{
    // Names are not checked for uniqueness here: when two active connections share one, the first
    // in list order wins.
    for (const auto& child : getList (direction))
        if ((bool) child.getProperty (ConnIDs::midiConnIsActive, false) && child[ConnIDs::midiConnName].toString() == name)
            return child;
    return {};
}

juce::MidiDeviceInfo MidiConnectionManager::resolveDevice (const juce::ValueTree& connection)
{
    const auto isInput = (int) connection.getProperty (ConnIDs::midiConnIsInput, 1) != 0;
    const auto present = getAvailableDevices (isInput ? ConnectionDir::input : ConnectionDir::output);
    const auto identifier = connection[ConnIDs::midiConnDeviceIdentifier].toString();
    const auto deviceName = connection[ConnIDs::midiConnDeviceName].toString();

    if (identifier.isNotEmpty())
        for (const auto& device : present)
            if (device.identifier == identifier)
                return device;

    // A device plugged in again may come back under another identifier; its name finds it.
    if (deviceName.isNotEmpty())
    {
        for (const auto& device : present)
        {
            if (device.name != deviceName)
                continue;
            // A ValueTree copy refers to the same data, so this writes to the settings although
            // the parameter is const. For example, if "Keys" was stored with identifier A and is
            // now present as B, B replaces A. Once the listener is attached, the write runs
            // notifyChanged synchronously, which clears openOutputs; do not call this while
            // iterating that map.
            auto tree = connection;
            tree.setProperty (ConnIDs::midiConnDeviceIdentifier, device.identifier, nullptr);
            return device;
        }
    }
    return {};
}

bool MidiConnectionManager::isInputConnected (const juce::String& connectionName) const
{
    const auto connection = findActiveTree (ConnectionDir::input, connectionName);
    // Checks the stored identifier without resolving it, so a device that came back under a new
    // identifier counts as connected only after resolveDevice has stored that identifier and the
    // input is open.
    return connection.isValid() && inputs->isEnabled (connection[ConnIDs::midiConnDeviceIdentifier].toString());
}

bool MidiConnectionManager::isOutputConnected (const juce::String& connectionName)
{
    return findActiveTree (ConnectionDir::output, connectionName).isValid() && getMidiOutput (connectionName) != nullptr;
}

std::shared_ptr<MidiOutputDevices::Port> MidiConnectionManager::getMidiOutput (const juce::String& connectionName,
                                                                             bool rebind)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!rebind)
        if (const auto cached = openOutputs.find (connectionName); cached != openOutputs.end() && cached->second != nullptr)
            return cached->second;

    // An inactive connection is refused here. Cached ports need no such check, because switching a
    // connection off changes the tree and empties the cache.
    const auto connection = findActiveTree (ConnectionDir::output, connectionName);
    if (!connection.isValid())
        return nullptr;

    // Resolving may store a new identifier, which empties the cache; the cache is filled after it.
    const auto device = resolveDevice (connection);
    std::shared_ptr<MidiOutputDevices::Port> port;
    if (device.identifier.isNotEmpty())
    {
        // Names bound to one device share it; it closes once no name holds it.
        for (const auto& [name, open] : openOutputs)
            if (open != nullptr && open->getIdentifier() == device.identifier)
                port = open;

        if (port == nullptr)
            port = devices->openOutput (device.identifier);
    }

    // A null port is stored as well. It is not taken as a cache hit, so the next call tries again,
    // and it keeps the map non-empty, so devicesChanged also tries to bind it when a device
    // appears.
    openOutputs[connectionName] = port;
    return port;
}

bool MidiConnectionManager::sendMidiMessage (const MidiMessageData& message)
{
    // Converting first means that a message yielding no MIDI data never opens a device.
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

void MidiConnectionManager::activateInput (const juce::String& identifier)
{
    // The identifier must be in the current device list; an empty one, as resolveDevice returns
    // for an absent device, ends here too.
    if (shutDown || identifier.isEmpty() || !midi_connections_detail::containsIdentifier (inputs->getAvailableInputs(), identifier))
        return;
    if (inputs->isEnabled (identifier))
        return;
    juce::Logger::writeToLog ("Activating Midi Input...");
    inputs->enable (identifier);
    juce::Logger::writeToLog ("    ...midi input activated");
}

void MidiConnectionManager::deactivateInput (const juce::String& identifier)
{
    if (inputs->isEnabled (identifier))
        inputs->disable (identifier);
}

void MidiConnectionManager::inputActiveChanged (const juce::String& connectionName)
{
    const auto connection = findActiveTree (ConnectionDir::input, connectionName);
    if (connection.isValid())
        activateInput (resolveDevice (connection).identifier);
}

void MidiConnectionManager::inputDeviceChanged (const juce::String& connectionName, const juce::String& oldIdentifier)
{
    const auto connection = findActiveTree (ConnectionDir::input, connectionName);
    if (!connection.isValid())
        return;

    // The tree must already hold the new identifier when this is called; otherwise the changed
    // connection still counts as a user of the old one. If two active inputs used A and one moved
    // to B, A stays open for the other.
    bool oldStillUsed = false;
    for (const auto& child : getList (ConnectionDir::input))
        oldStillUsed = oldStillUsed || ((bool) child.getProperty (ConnIDs::midiConnIsActive, false) &&
                                        child[ConnIDs::midiConnDeviceIdentifier].toString() == oldIdentifier);
    if (!oldStillUsed)
        deactivateInput (oldIdentifier);

    activateInput (resolveDevice (connection).identifier);
}

void MidiConnectionManager::addMessageHandler (const void* key, MessageHandler handler)
{
    // The earlier handler stays in place and keeps its position; to replace it, remove it first.
    for (const auto& entry : messageHandlers)
        if (entry.first == key)
            return;
    messageHandlers.emplace_back (key, std::move (handler));
}

void MidiConnectionManager::removeMessageHandler (const void* key)
{
    for (auto it = messageHandlers.begin(); it != messageHandlers.end(); ++it)
    {
        if (it->first == key)
        {
            messageHandlers.erase (it);
            return;
        }
    }
}

void MidiConnectionManager::postIncomingMessage (const juce::String& deviceName, const juce::MidiMessage& message)
{
    post (callbackState, deviceName, message);
}

// Static and given only a weak pointer, so it can run on the input thread without touching the
// manager. The name and message are copied into the call, which runs later on the message thread.
void MidiConnectionManager::post (std::weak_ptr<CallbackState> weakState, const juce::String& deviceName,
                                  const juce::MidiMessage& message)
{
    juce::MessageManager::callAsync (
        [weakState, deviceName, message]
        {
            if (const auto state = weakState.lock(); state != nullptr && state->manager != nullptr)
                state->manager->dispatchIncomingMessage (message, deviceName);
        });
}

void MidiConnectionManager::dispatchIncomingMessage (const juce::MidiMessage& message, const juce::String& deviceName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!messageHandlers.empty())
    {
        // The handler may install or remove handlers itself; its own entry is found again by key.
        const auto key = messageHandlers.back().first;
        // Called through a copy, because a handler that adds or removes entries could move or
        // destroy the one in the vector while it runs.
        auto handler = messageHandlers.back().second;
        if (handler (message, deviceName))
            removeMessageHandler (key);
        // Returns even when the handler answered false, so the mapper does not see a message that
        // a handler declined.
        return;
    }

    if (mapper != nullptr)
        mapper->handleIncomingMessage (message, deviceName);
}

bool MidiConnectionManager::pollDevices()
{
    auto presentInputs = inputs->getAvailableInputs();
    auto presentOutputs = devices->getAvailableOutputs();
    if (midi_connections_detail::sameDeviceLists (presentInputs, seenInputs) && midi_connections_detail::sameDeviceLists (presentOutputs, seenOutputs))
        return false;

    // Stored before devicesChanged, which checks ports and inputs against these lists.
    seenInputs = std::move (presentInputs);
    seenOutputs = std::move (presentOutputs);
    devicesChanged();
    return true;
}

void MidiConnectionManager::devicesChanged()
{
    // Outputs whose device went away let go of it.
    for (auto& [name, port] : openOutputs)
        if (port != nullptr && !midi_connections_detail::containsIdentifier (seenOutputs, port->getIdentifier()))
            port = nullptr;

    // An empty map means no output has been asked for since the last clearing, so nothing is
    // opened early. The loop walks the settings list rather than the map, since getMidiOutput may
    // clear and refill the map.
    if (!openOutputs.empty())
        for (const auto& child : getList (ConnectionDir::output))
            if ((bool) child.getProperty (ConnIDs::midiConnIsActive, false))
                getMidiOutput (child[ConnIDs::midiConnName].toString(), true);

    // Inputs whose device went away are closed; the active ones are opened again when present.
    for (const auto& child : getList (ConnectionDir::input))
    {
        // This pass must finish before the next one: resolving may overwrite the stored
        // identifier, and the old device could then no longer be found here to be closed.
        const auto identifier = child[ConnIDs::midiConnDeviceIdentifier].toString();
        if (inputs->isEnabled (identifier) && !midi_connections_detail::containsIdentifier (seenInputs, identifier))
            inputs->disable (identifier);
    }
    for (const auto& child : getList (ConnectionDir::input))
        if ((bool) child.getProperty (ConnIDs::midiConnIsActive, false))
            inputActiveChanged (child[ConnIDs::midiConnName].toString());

    for (const auto& line : describeConnections())
    {
        DBG (line);
        // DBG expands to nothing in release builds, which would leave the variable unused.
        juce::ignoreUnused (line);
    }

    listeners.call ([this] (Listener& l) { l.midiConnectionsChanged (definitions); });
}

juce::StringArray MidiConnectionManager::describeConnections() const
{
    juce::StringArray lines { "MidiConnectionManager", "  Output Devices" };
    // Lists only names asked for since the map was last cleared, so an active connection may be
    // missing here and still appear under the output connections.
    for (const auto& [name, port] : openOutputs)
        lines.add ("    " + name + "     " + (port != nullptr ? port->getName() : juce::String ("<not opened>")));

    lines.add ("  Output Connections");
    for (const auto& child : getList (ConnectionDir::output))
    {
        const auto connection = MidiConnectionData::fromValueTree (child);
        lines.add ("    " + connection.name + "   " + (connection.isActive ? "IsActive" : "NotActive") + "    " +
                   connection.deviceName);
    }

    lines.add ("  Input Connections");
    for (const auto& child : getList (ConnectionDir::input))
    {
        const auto connection = MidiConnectionData::fromValueTree (child);
        lines.add ("    " + connection.name + "   " + (connection.isActive ? "IsActive" : "NotActive") + "    " +
                   (isInputConnected (connection.name) ? "Connected   " : "NotConnected   ") + connection.deviceName);
    }
    return lines;
}

// Runs for every tree change, including the identifier that resolveDevice stores. Clearing drops
// this map's hold on the ports; a caller still holding one keeps it alive.
void MidiConnectionManager::notifyChanged()
{
    // The next message binds its connection again from the settings as they are now.
    openOutputs.clear();
    listeners.call ([this] (Listener& l) { l.midiConnectionsChanged (definitions); });
}
