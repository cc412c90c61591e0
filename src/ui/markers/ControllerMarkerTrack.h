#pragma once

#include "ui/markers/MarkerTrack.h"

/** The controller lane: markers that carry MIDI and OSC messages (their "MidiMessage" and
    "OscMessage" children) for external devices and network apps, edited in the message editor of
    the lane's edit popup. The controller model owns the list tree and sends a marker's messages
    when the playhead reaches it. Message thread only.
*/
class ControllerMarkerTrack : public MarkerTrack
{
public:
    ControllerMarkerTrack (const juce::ValueTree& listTree, ViewAreaDataModel* viewArea, BeatsDataModel* beats);
    ~ControllerMarkerTrack() override;

    /** The lane's colour group. */
    static constexpr int laneColourId = 0x231001d;

    /** Message kind of addMarker's third argument that adds an OSC message; any other adds MIDI. */
    static constexpr int oscMessageKind = 2;

    void paint (juce::Graphics& g) override;
    MarkerEditControl* CreateMarkerEditor (MarkerTrack* track) override;
    GenericMarker* addMarker (float seconds, int labelIndex, int messageKind, GenericMarker* source) override;
    void handleMenuResult (int itemId) override;
    void initNewMarkerTree (juce::ValueTree& tree, float seconds) override;

    /** The "connectionName" of the first message of that type among the lane's markers, or "default". */
    juce::String findConnectionName (const juce::Identifier& messageType) const;

    /** Adds a marker as the menu items do: at the time, with the scheme entry matching "Midi" or "Osc". */
    GenericMarker* addMessageMarker (double seconds, bool osc);

private:
    enum class NewMessage
    {
        none,
        midi,
        osc
    };

    NewMessage newMessage = NewMessage::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMarkerTrack)
};
