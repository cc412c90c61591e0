/*
 * Checks OscPacketParser on packets assembled field by field, which lets a case break a single
 * rule of the format and keep the rest valid. Each case chains PacketBytes calls; describePacket
 * then parses the bytes and turns the outcome back into text for comparison. A rejected packet
 * reads "refused", so valid and malformed input share one table.
 */
#include "OscTestDoubles.h"
#include "remote/OscPacketParser.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
/** Writes OSC fields: big-endian numbers, zero-padded strings and blobs. */
struct PacketBytes
{
    // Padding goes by the size of the whole buffer, so it is right only if the string starts on a
    // multiple of four. "/a" takes 4 bytes; "/abc" takes 8, because the terminator is added even
    // when the letters already fill a group.
    PacketBytes& text (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
        return *this;
    }

    PacketBytes& u32 (uint32_t value)
    {
        // Shifting from the top byte down gives big-endian order on any host: 0xfffffffe is
        // written as ff ff ff fe.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((uint8_t) (value >> shift));
        return *this;
    }

    PacketBytes& f32 (float value)
    {
        uint32_t bits = 0;
        // Copies the bit pattern instead of converting the value: 0.5f becomes 0x3f000000, where a
        // cast would give 0.
        std::memcpy (&bits, &value, 4);
        return u32 (bits);
    }

    // Adds no padding, so a case must supply its own or leave the packet misaligned on purpose.
    PacketBytes& raw (std::initializer_list<uint8_t> values)
    {
        bytes.insert (bytes.end(), values);
        return *this;
    }

    PacketBytes& element (const PacketBytes& inner)
    {
        // A bundle element is its size in bytes followed by its content; the size does not count
        // these four bytes.
        u32 ((uint32_t) inner.bytes.size());
        bytes.insert (bytes.end(), inner.bytes.begin(), inner.bytes.end());
        return *this;
    }

    std::vector<uint8_t> bytes;
};

/** The packet as text: a message as describeOsc, a bundle as "[...]" around its elements. */
juce::String describePacket (const std::vector<uint8_t>& bytes)
{
    const auto packet = OscPacketParser::parse (bytes.data(), bytes.size());
    if (!packet.has_value())
        return "refused";

    // A std::function and not auto, because the lambda calls itself by name for bundles inside
    // bundles.
    std::function<juce::String (const juce::OSCBundle::Element&)> describe = [&] (const juce::OSCBundle::Element& e)
    {
        if (e.isMessage())
            return describeOsc (e.getMessage());
        juce::StringArray parts;
        for (const auto& inner : e.getBundle())
            parts.add (describe (inner));
        return "[" + parts.joinIntoString (", ") + "]";
    };
    return describe (*packet);
}

PacketBytes bundle (std::initializer_list<PacketBytes> elements)
{
    PacketBytes b;
    // "#bundle" and its terminator fill 8 bytes, and the two numbers form the 64-bit time tag
    // whose value 1 means "immediately" in OSC. An empty bundle is therefore 16 bytes long.
    b.text ("#bundle").u32 (0).u32 (1);
    for (const auto& e : elements)
        b.element (e);
    return b;
}
} // namespace

TEST (OscPacketParser, ReadsMessagesAndBundlesAndRefusesEveryMalformedPacket)
{
    auto nested = bundle ({ PacketBytes().text ("/a").text (",") });
    // Starts at 1 because nested is already one bundle deep, so the loop ends exactly at
    // maxBundleDepth. The expected text below has eight brackets and so also pins the limit at 8;
    // one more bundle around it must be refused.
    for (int depth = 1; depth < OscPacketParser::maxBundleDepth; ++depth)
        nested = bundle ({ nested });

    struct Case
    {
        const char* what;
        PacketBytes packet;
        juce::String expected;
    };
    // Malformed cases aim at one check each. The misaligned element claims 6 bytes with 8 left, so
    // it fits and only its alignment is wrong. The blob size 0xffffffff would wrap to 0 if rounded
    // up to a multiple of four in 32 bits, and could then pass a length check.
    const Case cases[] = {
        { "all argument types",
          PacketBytes()
              .text ("/mix/level")
              .text (",ifsb")
              .u32 (0xfffffffe)
              .f32 (0.5f)
              .text ("hi")
              .u32 (3)
              .raw ({ 1, 2, 3, 0 }),
          "/mix/level i-2 f0.5 shi b3" },
        { "no arguments", PacketBytes().text ("/zoomIn").text (","), "/zoomIn" },
        { "type tags left out", PacketBytes().text ("/zoomIn"), "/zoomIn" },
        { "wildcards in the pattern", PacketBytes().text ("/stem*/Volume").text (","), "/stem*/Volume" },
        { "bundle",
          bundle ({ PacketBytes().text ("/a").text (",i").u32 (1), bundle ({ PacketBytes().text ("/b").text (",") }) }),
          "[/a i1, [/b]]" },
        { "empty bundle", bundle ({}), "[]" },
        { "bundles nested to the limit", nested, "[[[[[[[[/a]]]]]]]]" },
        { "bundles nested too deep", bundle ({ nested }), "refused" },
        { "no leading slash", PacketBytes().text ("volume").text (","), "refused" },
        { "only a slash", PacketBytes().text ("/").text (","), "refused" },
        { "a space in the address", PacketBytes().text ("/a b").text (","), "refused" },
        { "an address that is not ASCII", PacketBytes().text ("/caf\xc3\xa9").text (","), "refused" },
        { "an address that is not UTF-8", PacketBytes().text ("/\xafvolume").text (","), "refused" },
        { "a string that is not UTF-8", PacketBytes().text ("/a").text (",s").text ("\xff\xfe"), "refused" },
        // The framework takes these for UTF-8 and miscounts their strings' lengths.
        { "a string with an overlong letter", PacketBytes().text ("/a").text (",s").text ("\xc1\xba"), "refused" },
        { "an address with a surrogate", PacketBytes().text ("/\xed\xa0\x80").text (","), "refused" },
        { "a string in UTF-8", PacketBytes().text ("/a").text (",s").text ("caf\xc3\xa9"),
          juce::String::fromUTF8 ("/a scaf\xc3\xa9") },
        { "a type without data", PacketBytes().text ("/a").text (",i"), "refused" },
        { "an unknown type", PacketBytes().text ("/a").text (",id").u32 (1).u32 (0).u32 (0), "refused" },
        { "type tags without comma", PacketBytes().text ("/a").text ("i").u32 (1), "refused" },
        { "string without terminator", PacketBytes().raw ({ '/', 'a', 'b', 'c' }), "refused" },
        { "string padding not zero", PacketBytes().raw ({ '/', 'a', 0, 1 }).text (","), "refused" },
        { "blob longer than the packet", PacketBytes().text ("/a").text (",b").u32 (0x7fffffff).u32 (0), "refused" },
        { "blob size at the top of the range", PacketBytes().text ("/a").text (",b").u32 (0xffffffff), "refused" },
        { "bundle element past the end", bundle ({}).u32 (64).text ("/a").text (","), "refused" },
        { "bundle element not aligned", bundle ({}).u32 (6).text ("/a").text (","), "refused" },
        { "bundle header only", PacketBytes().text ("#bundle"), "refused" },
        { "wrong bundle header", PacketBytes().text ("#bundl").u32 (0).u32 (0), "refused" },
        { "too short", PacketBytes().raw ({ '/', 0 }), "refused" },
        { "not a multiple of four", PacketBytes().text ("/a").text (",").raw ({ 0 }), "refused" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describePacket (c.packet.bytes), c.expected) << c.what;

    // Eight is an acceptable packet length, so the null pointer alone has to cause the refusal.
    EXPECT_FALSE (OscPacketParser::parse (nullptr, 8).has_value());
}
