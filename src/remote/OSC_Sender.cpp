#include "remote/OSC_Sender.h"

#include "document/AppContext.h"
#include "document/UserDialogs.h"

OSC_Sender::~OSC_Sender()
{
    connected = false;
    sender.disconnect();
}

bool OSC_Sender::isUsableAddress (const juce::String& destination)
{
    if (destination.isEmpty() || destination.containsAnyOf (" \t\r\n"))
        return false;

    // The system reads "192.168.1" as 192.168.0.1 and "3232235777" as 192.168.1.1: a number with dots
    // is taken as written only when it is four parts of 0 to 255.
    if (destination.containsOnly ("0123456789."))
    {
        const auto parts = juce::StringArray::fromTokens (destination, ".", {});
        if (parts.size() != 4)
            return false;
        for (const auto& part : parts)
            if (part.isEmpty() || part.length() > 3 || part.getIntValue() > 255)
                return false;
        return true;
    }

    // An IPv4 address followed by a colon is one with its port typed in, which names no host.
    const auto beforeColon = destination.upToFirstOccurrenceOf (":", false, false);
    if (destination.containsChar (':') && beforeColon.isNotEmpty() && beforeColon.containsOnly ("0123456789."))
        return false;

    // IPv6 addresses and host names are the framework's to resolve.
    return true;
}

bool OSC_Sender::connect (const juce::String& destination, int destinationPort)
{
    // The framework takes any number and sends to its low 16 bits: port 70000 would reach port 4464.
    const auto portIsValid = destinationPort > 0 && destinationPort <= 65535;
    if (portIsValid && isUsableAddress (destination) && sender.connect (destination, destinationPort))
    {
        address = destination;
        port = destinationPort;
        connected = true;
        return true;
    }

    connected = false;
    if (auto* context = AppContext::getInstance())
        context->getUserDialogs().showNotice (juce::translate ("OSC Connection error"),
                                              juce::translate ("Error: could not connect to UDP port ") +
                                                  juce::String (destinationPort),
                                              juce::translate ("OK"));
    return false;
}

std::optional<juce::OSCMessage> OSC_Sender::makeMessage (const OscMessageData& typed)
{
    const auto oscAddress = OscMessageData::normaliseAddress (typed.address);
    if (!OscMessageData::isValidAddress (oscAddress))
        return std::nullopt;

    // The check above follows the framework's own address rules; its exception stays a refusal.
    std::optional<juce::OSCMessage> message;
    try
    {
        message.emplace (juce::OSCAddressPattern (oscAddress));
    }
    catch (const juce::OSCFormatError&)
    {
        return std::nullopt;
    }

    for (const auto& argument : OscMessageData::parseArguments (typed.data))
    {
        switch (argument.kind)
        {
            case OscArgument::Kind::int32:
                message->addInt32 (argument.intValue);
                break;
            case OscArgument::Kind::float32:
                message->addFloat32 (argument.floatValue);
                break;
            case OscArgument::Kind::string:
                message->addString (argument.text);
                break;
        }
    }
    return message;
}

bool OSC_Sender::send (const OscMessageData& typed)
{
    if (!connected)
        return false;
    if (typed.address.trim().isEmpty())
        return true;

    const auto message = makeMessage (typed);
    return message.has_value() && send (*message);
}

bool OSC_Sender::send (const juce::OSCMessage& message)
{
    if (!connected)
        return false;
    if (sender.send (message))
        return true;

    connected = false;
    sender.disconnect();
    return false;
}
