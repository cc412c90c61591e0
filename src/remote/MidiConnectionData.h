#pragma once

#include "remote/ConnectionDir.h"

#include <juce_data_structures/juce_data_structures.h>

/** One named MIDI connection as kept in the settings: a "MidiConnection" tree in the input or output
    list of "MidiConnectionsDefs".
*/
struct MidiConnectionData
{
    bool isInput = true;
    bool isActive = false;
    juce::String name;
    juce::String deviceName { "no device" };
    juce::String deviceIdentifier;
    int channel = 0; ///< 1..16; 0 for any channel (inputs only)
    int uid = 0;

    ConnectionDir getDirection() const noexcept { return isInput ? ConnectionDir::input : ConnectionDir::output; }

    /** A new "MidiConnection" tree with the seven properties in the stored order. */
    juce::ValueTree toValueTree() const;

    /** Reads a "MidiConnection" tree; missing properties: inactive input, empty names, channel 1, uid 0. */
    static MidiConnectionData fromValueTree (const juce::ValueTree& tree);
};
