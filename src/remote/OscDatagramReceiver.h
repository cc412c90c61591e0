#pragma once

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <functional>
#include <memory>

/** The UDP socket of the remote control: a thread reads datagrams, parses them as OSC
    (OscPacketParser) and hands every packet to `onPacket` on the message thread.

    By default it listens on the loopback interface only, so that only programs on this machine reach
    it. Listening on every interface is a choice of the user, and then only datagrams from the hosts
    of the allow-list are read; the others are dropped and logged once per host and connection.
    Packets that are not OSC are logged and dropped.
*/
class OscDatagramReceiver : private juce::MessageListener
{
public:
    OscDatagramReceiver();
    ~OscDatagramReceiver() override;

    /** Binds the UDP port on the loopback interface, or on every interface; false when the port
        cannot be bound (then the receiver is left disconnected).
    */
    bool connect (int port, bool everyInterface);
    void disconnect();
    bool isConnected() const noexcept { return reader != nullptr; }

    /** The hosts (IP addresses) whose datagrams are read while listening on every interface. Any thread. */
    void setAllowedHosts (const juce::StringArray& hosts);

    /** True when a host is one of the allowed addresses (compared as IP addresses). */
    static bool isAllowedHost (const juce::String& host, const juce::StringArray& allowedHosts);

    /** Called on the message thread with each packet read. */
    std::function<void (const juce::OSCBundle::Element&)> onPacket;

private:
    class Reader;
    struct AllowList;

    void handleMessage (const juce::Message& message) override;

    std::shared_ptr<AllowList> allowList;
    std::unique_ptr<Reader> reader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscDatagramReceiver)
};
