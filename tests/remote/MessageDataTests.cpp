/*
 * Tables of stored message descriptions are run through the conversions that precede sending, and
 * the results are compared with exact expected values. The MIDI rows go from numeric fields to raw
 * bytes; the OSC rows go from typed text to arguments, addresses and usable hosts. The tests share
 * no state and can run in any order, and the one that needs a comma-decimal locale holds it in a
 * scoped object.
 */
#include "document/ConnectionIdentifiers.h"
#include "remote/MidiMessageData.h"
#include "remote/OSC_Sender.h"
#include "remote/OscArguments.h"
#include "remote/OscMessageData.h"
#include "support/ScopedCommaDecimalLocale.h"

#include <gtest/gtest.h>

namespace
{
// Uses each message's own length, so a two-byte program change reads "c0 2c" and a stray third
// byte would fail the comparison.
std::vector<juce::String> describe (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<juce::String> texts;
    for (const auto& message : messages)
        texts.push_back (juce::String::toHexString (message.getRawData(), message.getRawDataSize()));
    return texts;
}

// Stores the numbers unchecked, out-of-range ones too, so that holding them to range is left to
// toMidiMessages. The connection name keeps its default.
MidiMessageData midi (int type, int param1, int param2, int channel)
{
    MidiMessageData data;
    data.type = type;
    data.param1 = param1;
    data.param2 = param2;
    data.channel = channel;
    return data;
}
} // namespace

TEST (MidiMessageData, DescriptionsBecomeTheMessagesSentOnTheDevice)
{
    struct Case
    {
        MidiMessageData message;
        // One text for each message, in sending order; an empty list means that nothing may be
        // made.
        std::vector<juce::String> bytes;
    };

    // The type is a status byte with its channel bits clear, and channels count from 1: 0x90 on
    // channel 2 goes out as 91. A second parameter of -1 means "not given", which differs from
    // other negatives: for a controller -1 gives 7f, while -5 is held to 00.
    const Case cases[] = {
        { midi (0xC0, 44, 5, 1), { "b0 00 05", "c0 2c" } }, // bank select first
        { midi (0xC0, 44, -1, 1), { "c0 2c" } },
        { midi (0x90, 60, -1, 2), { "91 3c 7f" } }, // no velocity: full velocity
        { midi (0x90, 60, 200, 16), { "9f 3c 7f" } },
        { midi (0x80, 60, 99, 1), { "80 3c 00" } },
        { midi (0xB0, 7, 100, 0), { "b0 07 64" } },              // "any channel" goes out on 1
        { midi (0xB0, 7, 100, 17), { "bf 07 64" } },             // channel held to 16
        { midi (0x90, 60, 256, 1), { "90 3c 7f" } },             // never a note-on of velocity 0
        { midi (0x90, 128, 100, 1), { "90 7f 64" } },            // numbers past 127 are held, not wrapped
        { midi (0x90, -3, 100, 1), { "90 00 64" } },
        { midi (0xB0, 7 + 128, 100 + 128, 1), { "b0 7f 7f" } },  // a controller fully up stays up
        { midi (0xB0, 7, 128, 1), { "b0 07 7f" } },
        { midi (0xB0, 7, -1, 1), { "b0 07 7f" } },               // no value: fully up
        { midi (0xB0, 7, -5, 1), { "b0 07 00" } },
        { midi (0xC0, 200, 130, 1), { "b0 00 7f", "c0 7f" } },
        { midi (0, -1, -1, 1), {} },
        { midi (0xE0, 1, 1, 1), {} },
    };

    for (const auto& c : cases)
    {
        // The type shows in decimal, so 0x90 reads 144. Several rows share "144 60"; their
        // expected bytes tell them apart.
        SCOPED_TRACE (juce::String (c.message.type) + " " + juce::String (c.message.param1));
        EXPECT_EQ (describe (c.message.toMidiMessages()), c.bytes);
    }
}

TEST (MidiMessageData, TreesRoundTripAndReadNumbersStoredAsText)
{
    auto data = midi (0xC0, 44, 2, 3);
    data.connectionName = "Synth";
    const auto tree = data.toValueTree();
    EXPECT_TRUE (tree.hasType (ConnIDs::MidiMessage));
    EXPECT_EQ (MidiMessageData::fromValueTree (tree), data);

    // The message editor writes the parameters as text.
    auto edited = tree.createCopy();
    // Reading keeps 300 as it is; the limit of 127 applies only when bytes are made.
    edited.setProperty (ConnIDs::midiMsgParam1, "300", nullptr);
    edited.setProperty (ConnIDs::midiMsgParam2, "", nullptr);
    const auto read = MidiMessageData::fromValueTree (edited);
    EXPECT_EQ (read.param1, 300);
    EXPECT_EQ (read.param2, -1) << "a cleared bank is no bank, not bank 0";

    // A tree without properties must read as a default-constructed description.
    EXPECT_EQ (MidiMessageData::fromValueTree (juce::ValueTree (ConnIDs::MidiMessage)), MidiMessageData());
}

TEST (OscMessageData, DataLinesBecomeTypedArguments)
{
    using Kind = OscArgument::Kind;
    // These helpers spell out the members of the other kinds as zero or empty, because whole
    // arguments are compared.
    const auto integer = [] (int v) { return OscArgument { Kind::int32, v, 0.0f, {} }; };
    const auto real = [] (float v) { return OscArgument { Kind::float32, 0, v, {} }; };
    const auto text = [] (const char* v) { return OscArgument { Kind::string, 0, 0.0f, v }; };

    struct Case
    {
        const char* data;
        std::vector<OscArgument> arguments;
    };

    // Each line is trimmed and blank lines give no argument, but blanks inside a text stay, as in
    // "x y". Only plain digits with an optional sign and point count as numbers, so "1e3" stays
    // text. 2147483647 is the largest int32; one more becomes text instead of wrapping.
    const Case cases[] = {
        { "1\n0.5\nhello", { integer (1), real (0.5f), text ("hello") } },
        { "12\n-3.25\n+.5\nabc", { integer (12), real (-3.25f), real (0.5f), text ("abc") } },
        { "1e3", { text ("1e3") } },
        { "-\n.\n1.2.3\n1-2", { text ("-"), text ("."), text ("1.2.3"), text ("1-2") } },
        { "2147483647\n2147483648", { integer (2147483647), text ("2147483648") } },
        { "  7 \r\n\n\t x y \t", { integer (7), text ("x y") } },
        { "", {} },
        { " \n \n", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.data);
        EXPECT_EQ (OscMessageData::parseArguments (c.data), c.arguments);
    }
}

// The program may run in the user's locale, whose decimal separator can be a comma: the numbers
// typed into a controller message and those a peer sends as text still read with a point.
TEST (OscMessageData, DecimalTextsReadTheSameInEveryLocale)
{
    lyrevale::test::ScopedCommaDecimalLocale commaLocale;
    if (!commaLocale.isActive())
        GTEST_SKIP() << "no comma-decimal locale can be made on this machine";

    using Kind = OscArgument::Kind;
    // "1,5" must stay text even while the comma is the locale's decimal separator.
    EXPECT_EQ (OscMessageData::parseArguments ("0.5\n-3.25\n+.5\n1,5"),
               (std::vector<OscArgument> { { Kind::float32, 0, 0.5f, {} },
                                           { Kind::float32, 0, -3.25f, {} },
                                           { Kind::float32, 0, 0.5f, {} },
                                           { Kind::string, 0, 0.0f, "1,5" } }));

    struct Case
    {
        const char* text;
        float value;
    };
    // The leading number counts and the rest is dropped: " 1.5x" gives 1.5, "0,75" stops at the
    // comma and gives 0. The values are exact in binary, so plain equality holds.
    for (const auto& c : { Case { "0.75", 0.75f }, Case { " 1.5x", 1.5f }, Case { "+2.5", 2.5f },
                           Case { "-0.25", -0.25f }, Case { "0,75", 0.0f }, Case { "fast", 0.0f } })
    {
        juce::OSCMessage message ("/speed");
        message.addString (c.text);
        EXPECT_EQ (OscArguments::asFloat (message, 0), c.value) << c.text;
    }
}

TEST (OscMessageData, OnlyAddressesThatOscAllowsAreSent)
{
    struct Case
    {
        const char* typed;
        const char* normalised;
        bool valid;
    };

    // Normalising trims the ends and adds a missing leading slash, but repairs nothing else: "/a
    // b" comes back unchanged and is then refused.
    const Case cases[] = {
        { "/lights/1", "/lights/1", true },
        { "lights/1", "/lights/1", true },
        { "  /mixer/fader*  ", "/mixer/fader*", true },
        { "/a b", "/a b", false },
        { "/a#b", "/a#b", false },
        { "/caf\xc3\xa9", "/caf\xc3\xa9", false },
        { "/tab\there", "/tab\there", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto typed = juce::String::fromUTF8 (c.typed);
        const auto normalised = OscMessageData::normaliseAddress (typed);
        EXPECT_EQ (normalised, juce::String::fromUTF8 (c.normalised));
        EXPECT_EQ (OscMessageData::isValidAddress (normalised), c.valid);

        OscMessageData message;
        // The raw text goes in, so makeMessage has to normalise by itself for "lights/1" to pass.
        message.address = typed;
        EXPECT_EQ (OSC_Sender::makeMessage (message).has_value(), c.valid);
    }
}

TEST (OscMessageData, OutputAddressesAreUsedOnlyWhenTheyNameOneHostAsWritten)
{
    const std::pair<const char*, bool> cases[] = {
        { "192.168.1.20", true },   { "127.0.0.1", true },
        { "0.0.0.0", true },        { "::1", true },
        { "fe80::1:2", true },      { "studio-pc.local", true },
        { "192.168.1", false },     { "3232235777", false },
        { "192.168.1.256", false }, { "192.168.1.20:9000", false },
        { "192.168..20", false },   { "1.2.3.4.5", false },
        { " 192.168.1.20", false }, { "", false },
    };
    for (const auto& [address, usable] : cases)
        EXPECT_EQ (OSC_Sender::isUsableAddress (address), usable) << address;
}
