#pragma once

#include "remote/OscMessageData.h"

#include <juce_osc/juce_osc.h>

/** One UDP destination of OSC messages (an address and a port), shared by the connection names that
    name it. A send that fails disconnects it for good; the manager makes a new one when the
    connection settings change. Message thread only.
*/
class OSC_Sender
{
public:
    OSC_Sender() = default;
    ~OSC_Sender();

    /** Connects to the destination; on failure (a port outside 1..65535 or an address that is not
        usable included) tells the user and returns false.
    */
    bool connect (const juce::String& address, int port);

    /** Whether the address names one host as written: an IPv4 address of four parts of 0 to 255, an
        IPv6 address or a host name; not a shortened IPv4 address, one with a port after a colon, nor one
        with blanks.
    */
    static bool isUsableAddress (const juce::String& address);

    /** Sends a typed message: the address trimmed and with "/" in front when it lacks one, the data's
        lines as arguments (OscMessageData::parseArguments). An empty address sends nothing and counts
        as success; an address with characters OSC does not allow sends nothing and fails.
    */
    bool send (const OscMessageData& message);

    /** Sends a prepared message; false when not connected or the send failed. */
    bool send (const juce::OSCMessage& message);

    /** The framework message for a typed message, or nothing for an address that cannot be sent. */
    static std::optional<juce::OSCMessage> makeMessage (const OscMessageData& message);

    const juce::String& getAddress() const noexcept { return address; }
    int getPort() const noexcept { return port; }
    bool isConnected() const noexcept { return connected; }

private:
    juce::OSCSender sender;
    juce::String address;
    int port = 0;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSC_Sender)
};
