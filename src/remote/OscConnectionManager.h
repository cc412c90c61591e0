#pragma once

#include "remote/ConnectionLists.h"
#include "remote/OSC_Sender.h"
#include "remote/OscConnectionDef.h"
#include "remote/OscMessageData.h"
#include "remote/OscRemoteAccess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>

/** The user's named OSC connections and the sending of typed OSC messages by connection name.

    The connections live in the settings tree "OscConnectionDefs" (a child of "ExternalConnections"):
    "OscConnInputs" (its first entry is the receive connection) and "OscConnOutputs", each a list of
    "OscConnection" trees. A first start gets an inactive receive connection "Lyrevale" on port 8000
    and an active output "default" on port 9000 without an address. Senders are made on the first
    message to a name, shared by names with the same address and port, and dropped whenever the
    connection settings change. Message thread only.
*/
class OscConnectionManager : public ConnectionLists<OscConnectionDef>,
                             public OscStateOutput,
                             private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void oscConnectionAdded (const juce::ValueTree& connection, int index)
        {
            juce::ignoreUnused (connection, index);
        }
        virtual void oscConnectionRemoved (const juce::ValueTree& connection, int index)
        {
            juce::ignoreUnused (connection, index);
        }

        /** Anything below "OscConnectionDefs" changed. */
        virtual void oscConnectionsChanged (const juce::ValueTree& definitions) { juce::ignoreUnused (definitions); }

        /** The receive connection was set (the receiver opens or closes its port). */
        virtual void oscReceiveConnectionChanged (const OscConnectionDef& receive) { juce::ignoreUnused (receive); }
    };

    explicit OscConnectionManager (juce::ValueTree connectionDefinitions);
    ~OscConnectionManager() override;

    const juce::ValueTree& getTree() const noexcept { return definitions; }

    /** Adds a connection at the index (appended for an index out of range) with the smallest uid from
        1000 up that its list does not use; returns the uid.
    */
    int addConnection (OscConnectionDef connection, int index);

    void removeConnection (ConnectionDir direction, int index);

    /** Gives a connection a new name; the sender cached under the old name is dropped. */
    void renameConnection (ConnectionDir direction, int index, const juce::String& newName);

    /** The receive connection: the first input, its address always the loopback address. */
    const OscConnectionDef& getReceiveConnection() const noexcept { return receive; }

    /** Stores the receive connection (address 127.0.0.1) into the first input and tells the listeners. */
    void setReceiveConnection (const OscConnectionDef& connection);

    /** Clears "oscSendLVData" of every output that points at this program's own receive port, so that
        its state messages never come back to it.
    */
    void checkStateOutputsForLoopback();

    /** True for an address of this machine (the loopback address first) with the receive port. */
    bool isOwnReceiveEndpoint (const juce::String& address, int port) const;

    /** True for "localhost", a loopback address or an address of one of this machine's interfaces. */
    static bool isOwnAddress (const juce::String& address);

    /** The sender of the active output of that name, or null (no such output, or an empty address). */
    std::shared_ptr<OSC_Sender> getSender (const juce::String& connectionName);

    /** Sends a typed message to the output it names; false when nothing was sent. */
    bool sendMessage (const OscMessageData& message);

    /** Sends to every active output with "oscSendLVData": those on this machine get `localForm`, the
        others `remoteForm`. A failed send is logged.
    */
    void sendStateMessage (const juce::OSCMessage& localForm, const juce::OSCMessage& remoteForm) override;
    using OscStateOutput::sendStateMessage;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    void notifyChanged();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { notifyChanged(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { notifyChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { notifyChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { notifyChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override { notifyChanged(); }

    void clearLoopbackStateOutput (juce::ValueTree output);

    juce::ValueTree definitions;
    OscConnectionDef receive;
    std::map<juce::String, std::shared_ptr<OSC_Sender>> senders;
    std::map<juce::String, bool> ownAddresses;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscConnectionManager)
};
