/*
 * Receives OSC packets over UDP on a background thread and delivers them on the message thread.
 * Each successful connect owns one Reader, which binds the socket, filters senders when it listens
 * on every interface, parses the datagrams and posts the results as messages; handleMessage then
 * passes them to onPacket. The allow-list is the only state that both sides change or read while
 * running, so it sits behind a lock and outlives the single Reader.
 */
#include "remote/OscDatagramReceiver.h"

#include "remote/OscPacketParser.h"

#include <set>

namespace detail
{
struct OscPacketMessage : juce::Message
{
    explicit OscPacketMessage (juce::OSCBundle::Element packet)
        : content (std::move (packet))
    {
    }
    juce::OSCBundle::Element content;
};
} // namespace detail

/** The lock-guarded allow-list, shared by the socket thread and the thread that changes it. */
struct OscDatagramReceiver::AllowList
{
    // Returns a copy, so the lock is not held while addresses are compared.
    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return hosts;
    }

    void set (const juce::StringArray& newHosts)
    {
        const juce::ScopedLock sl (lock);
        hosts = newHosts;
    }

    juce::CriticalSection lock;
    juce::StringArray hosts;
};

class OscDatagramReceiver::Reader : private juce::Thread
{
public:
    Reader (juce::MessageListener& owner, std::shared_ptr<AllowList> allowed, bool everyInterface)
        : juce::Thread ("OSC receiver")
        , target (owner)
        , allowList (std::move (allowed))
        , checkSenders (everyInterface)
    {
    }

    ~Reader() override
    {
        // The flag has to be set before the socket is shut down, so that the loop ends when its
        // wait is interrupted. The thread uses the members, so it must stop before they are
        // destroyed.
        signalThreadShouldExit();
        socket.shutdown();
        stopThread (4000);
    }

    bool bind (int port)
    {
        // The framework makes its sockets reusable; another program on the port (a second instance)
        // would then take the datagrams unnoticed, so this socket insists on the port for itself.
        socket.setEnablePortReuse (false);
        if (!socket.bindToPort (port, checkSenders ? juce::String() : juce::String ("127.0.0.1")))
            return false;
        // Started only after the port is bound; after a failed bind there is no thread to stop.
        startThread();
        return true;
    }

private:
    void run() override
    {
        juce::HeapBlock<char> buffer (bufferSize);
        while (!threadShouldExit())
        {
            // A negative result is a socket error and ends the thread, 0 is a timeout. The 100 ms
            // limit bounds how long a stop request goes unnoticed.
            const auto ready = socket.waitUntilReady (true, 100);
            if (ready < 0 || threadShouldExit())
                return;
            if (ready == 0)
                continue;

            juce::String sender;
            int senderPort = 0;
            const auto bytesRead = socket.read (buffer.getData(), bufferSize, false, sender, senderPort);
            if (bytesRead <= 0)
                continue;

            // The list is fetched for each datagram, so a change through setAllowedHosts takes
            // effect without a reconnect.
            if (checkSenders && !isAllowedHost (sender, allowList->get()))
            {
                // Each host once, and no more than a page of them however many senders there are.
                if (refusedHosts.size() < maxLoggedHosts && refusedHosts.insert (sender).second)
                    juce::Logger::writeToLog ("- OSC datagram from " + sender + " ignored: host not in the allow-list");
                continue;
            }

            if (auto packet = OscPacketParser::parse (buffer.getData(), (size_t) bytesRead))
                target.postMessage (new detail::OscPacketMessage (std::move (*packet)));
            else
                juce::Logger::writeToLog ("- (" + juce::String (bytesRead) + "bytes with invalid format)");
        }
    }

    // UDP lengths are 16-bit, so no datagram exceeds this size and none is cut off.
    static constexpr int bufferSize = 65535;
    static constexpr size_t maxLoggedHosts = 64;

    juce::DatagramSocket socket { false };
    juce::MessageListener& target;
    std::shared_ptr<AllowList> allowList;
    const bool checkSenders;
    std::set<juce::String> refusedHosts;
};

OscDatagramReceiver::OscDatagramReceiver()
    : allowList (std::make_shared<AllowList>())
{
    allowList->set ({ "127.0.0.1" });
}

OscDatagramReceiver::~OscDatagramReceiver()
{
    disconnect();
}

bool OscDatagramReceiver::connect (int port, bool everyInterface)
{
    // The old reader goes first, so that its port is free when the same one is bound again. After
    // a failed bind the receiver therefore stays disconnected, even if it was connected before.
    disconnect();
    auto newReader = std::make_unique<Reader> (static_cast<juce::MessageListener&> (*this), allowList, everyInterface);
    if (!newReader->bind (port))
        return false;
    reader = std::move (newReader);
    return true;
}

void OscDatagramReceiver::disconnect()
{
    // Destroying the Reader waits for its thread, so this call may block briefly.
    reader.reset();
}

void OscDatagramReceiver::setAllowedHosts (const juce::StringArray& hosts)
{
    allowList->set (hosts);
}

bool OscDatagramReceiver::isAllowedHost (const juce::String& host, const juce::StringArray& allowedHosts)
{
    // A sender that gives the null address is refused here, so an entry that also parses to null
    // cannot match it. An empty list admits nobody.
    const juce::IPAddress sender (host.trim());
    if (sender.isNull())
        return false;
    for (const auto& allowed : allowedHosts)
        if (allowed.trim().isNotEmpty() && juce::IPAddress (allowed.trim()) == sender)
            return true;
    return false;
}

void OscDatagramReceiver::handleMessage (const juce::Message& message)
{
    // Packets read before a disconnect may still arrive; they were read while connected.
    if (auto* packet = dynamic_cast<const detail::OscPacketMessage*> (&message); packet != nullptr && onPacket)
        onPacket (packet->content);
}
