// A UDP datagram that reaches the remote control's port: read as an OSC message or bundle, then
// every argument read the ways the receiver reads its parameters.
#include "FuzzInput.h"
#include "remote/OscArguments.h"
#include "remote/OscPacketParser.h"

#include <cmath>
#include <cstdlib>

namespace
{
void check (const juce::OSCBundle::Element& element, int depth)
{
    if (depth > OscPacketParser::maxBundleDepth)
        std::abort();

    if (element.isBundle())
    {
        for (const auto& inner : element.getBundle())
            check (inner, depth + 1);
        return;
    }

    const auto& message = element.getMessage();
    if (!message.getAddressPattern().toString().startsWithChar ('/'))
        std::abort();

    // One index past the end reads as a missing argument.
    for (int i = 0; i <= message.size(); ++i)
    {
        juce::ignoreUnused (OscArguments::asInt (message, i));
        if (!std::isfinite (OscArguments::cutTo3Decimals (OscArguments::asNumber (message, i))) ||
            !std::isfinite (OscArguments::cutTo3Decimals (OscArguments::asFloat (message, i))))
            std::abort();

        // A number is always readable; what is read is a finite value or none.
        const auto readable = OscArguments::asReadableFloat (message, i);
        if ((OscArguments::isNumberAt (message, i) && !readable.has_value()) ||
            (readable.has_value() && !std::isfinite (*readable)))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The socket reads at most this much of one datagram.
    if (size > 65535)
        return 0;

    if (const auto packet = OscPacketParser::parse (data, size))
        check (*packet, 0);
    return 0;
}
