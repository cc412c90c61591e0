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

    /** The receive connection only: listen on every network interface (else on loopback only), and
        then read datagrams only from these hosts (IP addresses separated by commas or blanks).
    */
    bool listenEverywhere = false;
    juce::String allowedHosts { "127.0.0.1" };

    juce::StringArray getAllowedHosts() const;

    ConnectionDir getDirection() const noexcept { return isInput != 0 ? ConnectionDir::input : ConnectionDir::output; }

    /** A new "OscConnection" tree with the seven properties in the stored order (an input's listening
        scope after them).
    */
    juce::ValueTree toValueTree() const;

    /** Reads an "OscConnection" tree; missing properties: inactive output "default" to 0.0.0.0:8000. */
    static OscConnectionDef fromValueTree (const juce::ValueTree& tree);
};
