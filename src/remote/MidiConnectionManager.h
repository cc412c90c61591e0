#pragma once

#include "remote/ConnectionLists.h"
#include "remote/MidiConnectionData.h"
#include "remote/MidiInputDevices.h"
#include "remote/MidiMessageData.h"
#include "remote/MidiOutputDevices.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class MidiToCommandMapper;

/** The user's named MIDI connections, the sending of MIDI messages by connection name and the
    delivery of incoming MIDI messages.

    The connections live in the settings tree "MidiConnectionsDefs" (a child of "ExternalConnections"):
    "MidiConnInputs" and "MidiConnOutputs", each a list of "MidiConnection" trees. A first start gets
    one active "default" connection in each list. A connection is bound to the present device whose
    identifier it names, or, when the identifier changed (a device plugged in again), to the device of
    its stored name. The open output devices are kept per connection name, shared when two names name
    one device. Every 2 seconds the device lists are read again and the connections bound anew when
    they changed.

    Incoming messages are posted from the MIDI input thread to the message thread, where they go to
    the newest one-shot handler (a "midi learn") or else to the command mapper. Everything else runs on
    the message thread.
*/
class MidiConnectionManager : public ConnectionLists<MidiConnectionData>, private juce::ValueTree::Listener
{
public:
    static constexpr int devicePollMilliseconds = 2000;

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

        /** Anything below "MidiConnectionsDefs" changed, or the devices came or went. */
        virtual void midiConnectionsChanged (const juce::ValueTree& definitions) { juce::ignoreUnused (definitions); }
    };

    /** Takes an incoming message and the delivering device's name; true when it is done, so that it is
        removed, false to go on receiving.
    */
    using MessageHandler = std::function<bool (const juce::MidiMessage& message, const juce::String& deviceName)>;

    /** Works on the "MidiConnectionsDefs" tree (creating its lists when missing) through the devices
        given (the framework's when null).
    */
    explicit MidiConnectionManager (juce::ValueTree connectionDefinitions,
                                    std::unique_ptr<MidiOutputDevices> outputDevices = nullptr,
                                    std::unique_ptr<MidiInputDevices> inputDevices = nullptr);
    ~MidiConnectionManager() override;

    /** Stops the device polling and the inputs; messages still on their way are dropped. */
    void shutdown();

    const juce::ValueTree& getTree() const noexcept { return definitions; }
    juce::ValueTree getListTree (ConnectionDir direction) const { return getList (direction); }

    int getNumInputConnections() const { return getNumConnections (ConnectionDir::input); }

    /** Adds a connection at the index (appended for an index out of range) with the smallest uid from
        1000 up that its list does not use; returns the uid.
    */
    int addConnection (MidiConnectionData connection, int index);

    void removeConnection (ConnectionDir direction, int index);

    /** The index of the first connection from `start` on bound to the device name (active, when asked)
        with `result` filled from it; -1 when there is none.
    */
    int findConnectionByDeviceName (const juce::String& deviceName, ConnectionDir direction,
                                    MidiConnectionData& result, bool mustBeActive, int start = 0) const;

    /** The present devices of the direction. */
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (ConnectionDir direction) const;

    /** An active input connection of that name exists and its device is open. */
    bool isInputConnected (const juce::String& connectionName) const;

    /** An active output connection of that name exists and its device is (or can be) opened. */
    bool isOutputConnected (const juce::String& connectionName);

    /** The open device of an active output connection, or null: no such connection, its device is not
        present or does not open. A connection without a device is bound again on every call; `rebind`
        binds it again in any case.
    */
    std::shared_ptr<MidiOutputDevices::Port> getMidiOutput (const juce::String& connectionName, bool rebind = false);

    /** Sends the message at once to the device of its connection; false when nothing was sent. */
    bool sendMidiMessage (const MidiMessageData& message);

    /** Opens the input device with that identifier, when present. */
    void activateInput (const juce::String& identifier);
    void deactivateInput (const juce::String& identifier);

    /** The active input connection of that name was switched on: its device is opened. */
    void inputActiveChanged (const juce::String& connectionName);

    /** The input connection of that name was given another device: the old one is closed when no
        active input connection uses it any longer, the new one opened.
    */
    void inputDeviceChanged (const juce::String& connectionName, const juce::String& oldIdentifier);

    /** Installs a one-shot handler under its owner's key (a second one for the same key is dropped);
        while any is installed, the newest receives every incoming message and the mapper none.
    */
    void addMessageHandler (const void* key, MessageHandler handler);
    void removeMessageHandler (const void* key);

    void setCommandMapper (MidiToCommandMapper* mapperToUse) noexcept { mapper = mapperToUse; }

    /** Thread-safe: posts an incoming message to the message thread. */
    void postIncomingMessage (const juce::String& deviceName, const juce::MidiMessage& message);

    /** Hands an incoming message to the newest one-shot handler or else to the mapper. */
    void dispatchIncomingMessage (const juce::MidiMessage& message, const juce::String& deviceName);

    /** Reads the device lists; when they changed, binds the connections again and tells the listeners.
        Returns whether they changed. The poll timer calls it.
    */
    bool pollDevices();

    /** The connections and their devices, one line each, for diagnostics. */
    juce::StringArray describeConnections() const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    struct CallbackState
    {
        MidiConnectionManager* manager = nullptr;
    };

    class DevicePoll : public juce::Timer
    {
    public:
        explicit DevicePoll (MidiConnectionManager& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override { owner.pollDevices(); }

    private:
        MidiConnectionManager& owner;
    };

    static void post (std::weak_ptr<CallbackState> state, const juce::String& deviceName,
                      const juce::MidiMessage& message);
    void notifyChanged();
    void devicesChanged();

    /** The present device of the connection: by its identifier, else by its device name (the identifier
        is then stored anew). Empty identifier when none is present.
    */
    juce::MidiDeviceInfo resolveDevice (const juce::ValueTree& connection);
    juce::ValueTree findActiveTree (ConnectionDir direction, const juce::String& name) const;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { notifyChanged(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { notifyChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { notifyChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { notifyChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override { notifyChanged(); }

    juce::ValueTree definitions;
    std::unique_ptr<MidiOutputDevices> devices;
    std::unique_ptr<MidiInputDevices> inputs;
    std::map<juce::String, std::shared_ptr<MidiOutputDevices::Port>> openOutputs;
    std::vector<std::pair<const void*, MessageHandler>> messageHandlers;
    juce::Array<juce::MidiDeviceInfo> seenInputs, seenOutputs;
    std::shared_ptr<CallbackState> callbackState;
    MidiToCommandMapper* mapper = nullptr;
    DevicePoll poll { *this };
    bool shutDown = false;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiConnectionManager)
};
