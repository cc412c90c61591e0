#pragma once

#include "document/TransportModel.h"

#include <juce_data_structures/juce_data_structures.h>

class MidiConnectionManager;
class OscConnectionManager;

/** The song's controller markers: time-stamped "Marker" children of its "ControllerData" tree, each
    carrying "MidiMessage" and "OscMessage" children that go out, in child order, when the playhead
    reaches the marker, while the song's switch "sendingMessagesEnabled" (true when missing) is on.

    The controller lane edits the tree; this model binds it to the song, tells its listeners of a new
    tree and plays the markers as the transport moves. Message thread only.
*/
class ControllersDataModel : public TransportModel::Listener
{
public:
    static constexpr const char* storeName = "ControllerData";

    /** Two marker times closer than this (seconds) are the same time. */
    static constexpr double timeTolerance = 0.00001;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The model now holds another song's tree; edits of it go through `undoManager`. */
        virtual void controllerDataChanged (juce::ValueTree& tree, juce::UndoManager* undoManager)
        {
            juce::ignoreUnused (tree, undoManager);
        }
    };

    ControllersDataModel();
    ~ControllersDataModel() override;

    /** Follows the transport model found in the store (when there is one) to play markers. */
    void initialise();

    /** Stops following the transport and forgets the connection managers. */
    void shutdown();

    /** The managers that markers send through (not owned; null for none: then nothing is sent). */
    void setConnectionManagers (MidiConnectionManager* midi, OscConnectionManager* osc);
    MidiConnectionManager* getMidiConnectionManager() const noexcept { return midiConnections; }
    OscConnectionManager* getOscConnectionManager() const noexcept { return oscConnections; }

    /** Binds the model to a song's "ControllerData" tree (the same object) and tells the listeners. */
    void setSongData (const juce::ValueTree& songTree, juce::UndoManager* undoManager);

    juce::ValueTree& getTree() noexcept { return tree; }

    bool isSendingEnabled() const { return sendingMessagesEnabled.get(); }

    /** Writes "sendingMessagesEnabled" into the song tree (without undo). */
    void setSendingEnabled (bool enabled);

    /** The marker in force at the time: the one starting at it (within the tolerance), else the last
        one starting before it; -1 before the first marker or without markers. Markers are taken to be
        in time order.
    */
    int getMarkerIndexAt (double time) const;

    /** The start of the marker, seconds; -1 for an index out of range. */
    double getMarkerStartTime (int index) const;

    /** Sends every message of the marker in child order (nothing while sending is off or without
        connection managers).
    */
    void sendMarkerMessages (int index);

    /** Sends the message children of a tree in order, through the managers. */
    void sendMessages (const juce::ValueTree& messages);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    // TransportModel::Listener
    void playheadTimeChanged (double time) override;
    void playheadJumped (double time, bool) override { playheadTimeChanged (time); }

    juce::ValueTree tree;
    juce::CachedValue<bool> sendingMessagesEnabled;
    double lastPlayheadTime = -1.0;
    TransportModel* transport = nullptr;
    MidiConnectionManager* midiConnections = nullptr;
    OscConnectionManager* oscConnections = nullptr;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllersDataModel)
};
