#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

/** One argument of an OSC message typed by the user: a 32-bit integer, a 32-bit float or a string. */
struct OscArgument
{
    enum class Kind
    {
        int32,
        float32,
        string
    };

    Kind kind = Kind::string;
    int intValue = 0;
    float floatValue = 0.0f;
    juce::String text;

    bool operator== (const OscArgument& other) const;
};

/** One OSC message as the user typed it: the named output connection it goes to, the address and the
    argument text (one argument per line). Stored as an "OscMessage" tree in controller markers.
*/
struct OscMessageData
{
    juce::String connectionName { "default" };
    juce::String address { "/address" };
    juce::String data;

    /** A new "OscMessage" tree with "connectionName", "oscAddress" and "oscData". */
    juce::ValueTree toValueTree() const;

    /** Reads an "OscMessage" tree; missing properties give "default", "/address" and empty data. */
    static OscMessageData fromValueTree (const juce::ValueTree& tree);

    /** The arguments of a data text, in order. Each line is trimmed; blank lines are skipped. A line of
        only the characters "-+0123456789." that holds a "." and reads whole as a number is a float, a
        line of only "-+0123456789" that reads whole as a number within 32 bits is an integer, and every
        other line (also "1e3", a lone "-" or "1.2.3") is a string.
    */
    static std::vector<OscArgument> parseArguments (const juce::String& dataText);

    /** The address as it goes out: trimmed, with "/" put in front when it lacks one. */
    static juce::String normaliseAddress (const juce::String& typedAddress);

    /** True for an address that can be sent: it starts with "/" and holds only printable ASCII
        characters other than the space and "#" (the wildcard characters of address patterns are allowed).
    */
    static bool isValidAddress (const juce::String& address);
};
