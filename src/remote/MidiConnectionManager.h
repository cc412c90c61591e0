#pragma once

#include "remote/ConnectionLists.h"
#include "remote/MidiConnectionData.h"
#include "remote/MidiMessageData.h"
#include "remote/MidiOutputDevices.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>

/** The user's named MIDI connections and the sending of MIDI messages by connection name.

    The connections live in the settings tree "MidiConnectionsDefs" (a child of "ExternalConnections"):
    "MidiConnInputs" and "MidiConnOutputs", each a list of "MidiConnection" trees. A first start gets
    one active "default" connection in each list. An output connection is bound to the present device
    whose identifier it names; the open devices are kept per connection name, shared when two names
    name one device. Message thread only.
*/
class MidiConnectionManager : public ConnectionLists<MidiConnectionData>, private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void midiConnectionAdded (const juce::ValueTree& connection, int index)
        {
            juce::ignoreUnused (connection, index);
        }
        virtual void midiConnectionRemoved (const juce::ValueTree& connection, int index)
        {
            juce::ignoreUnused (connection, index);
        }

        /** Anything below "MidiConnectionsDefs" changed. */
        virtual void midiConnectionsChanged (const juce::ValueTree& definitions) { juce::ignoreUnused (definitions); }
    };

    /** Works on the "MidiConnectionsDefs" tree (creating its lists when missing) and sends through the
        devices given (the framework's when null).
    */
    explicit MidiConnectionManager (juce::ValueTree connectionDefinitions,
                                    std::unique_ptr<MidiOutputDevices> devices = nullptr);
    ~MidiConnectionManager() override;

    const juce::ValueTree& getTree() const noexcept { return definitions; }

    int getNumInputConnections() const { return getNumConnections (ConnectionDir::input); }

    /** Adds a connection at the index (appended for an index out of range) with the smallest uid from
        1000 up that its list does not use; returns the uid.
    */
    int addConnection (MidiConnectionData connection, int index);

    void removeConnection (ConnectionDir direction, int index);

    /** The open device of an active output connection, or null: no such connection, its device is not
        present or does not open. A connection without a device is bound again on every call.
    */
    std::shared_ptr<MidiOutputDevices::Port> getMidiOutput (const juce::String& connectionName);

    /** Sends the message at once to the device of its connection; false when nothing was sent. */
    bool sendMidiMessage (const MidiMessageData& message);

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
    std::unique_ptr<MidiOutputDevices> devices;
    std::map<juce::String, std::shared_ptr<MidiOutputDevices::Port>> openOutputs;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiConnectionManager)
};
