#pragma once

#include "remote/ConnectionDir.h"

#include <juce_data_structures/juce_data_structures.h>

/** One named OSC connection as kept in the settings: an "OscConnection" tree in the input or output
    list of "OscConnectionDefs". Outputs are a destination address and UDP port.
*/
struct OscConnectionDef
{
    int isInput = 1;
    bool isActive = false;
    juce::String name;
    juce::String address { "0.0.0.0" };
    int port = 8000;
    bool sendLvData = false;
    int uid = -1;

    ConnectionDir getDirection() const noexcept { return isInput != 0 ? ConnectionDir::input : ConnectionDir::output; }

    /** A new "OscConnection" tree with the seven properties in the stored order. */
    juce::ValueTree toValueTree() const;

    /** Reads an "OscConnection" tree; missing properties: inactive output "default" to 0.0.0.0:8000. */
    static OscConnectionDef fromValueTree (const juce::ValueTree& tree);
};
