#pragma once

#include <juce_osc/juce_osc.h>

#include <optional>

/** Reads one UDP datagram as an OSC packet: a message or a bundle of messages and bundles.

    Arguments of the types int32 "i", float32 "f", string "s", blob "b" and colour "r" are read; a
    packet with any other type, a truncated or badly padded field, a bundle element whose size does
    not fit, bundles nested deeper than `maxBundleDepth` or an address pattern with characters OSC does
    not allow is refused as a whole. Never throws. Safe on any thread (it touches no shared state).
*/
struct OscPacketParser
{
    static constexpr int maxBundleDepth = 8;

    static std::optional<juce::OSCBundle::Element> parse (const void* data, size_t size);
};
