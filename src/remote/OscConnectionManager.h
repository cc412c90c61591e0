#pragma once

#include "remote/ConnectionLists.h"
#include "remote/OSC_Sender.h"
#include "remote/OscConnectionDef.h"
#include "remote/OscMessageData.h"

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
class OscConnectionManager : public ConnectionLists<OscConnectionDef>, private juce::ValueTree::Listener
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
    };

    explicit OscConnectionManager (juce::ValueTree connectionDefinitions);
    ~OscConnectionManager() override;

    const juce::ValueTree& getTree() const noexcept { return definitions; }

    /** Adds a connection at the index (appended for an index out of range) with the smallest uid from
        1000 up that its list does not use; returns the uid.
    */
    int addConnection (OscConnectionDef connection, int index);

    void removeConnection (ConnectionDir direction, int index);

    /** The sender of the active output of that name, or null (no such output, or an empty address). */
    std::shared_ptr<OSC_Sender> getSender (const juce::String& connectionName);

    /** Sends a typed message to the output it names; false when nothing was sent. */
    bool sendMessage (const OscMessageData& message);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    void notifyChanged();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { notifyChanged(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { notifyChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { notifyChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { notifyChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override { notifyChanged(); }

    juce::ValueTree definitions;
    std::map<juce::String, std::shared_ptr<OSC_Sender>> senders;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscConnectionManager)
};
