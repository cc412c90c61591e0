/*
 * Turns the text a user typed for an OSC message into typed arguments and a sendable address, and
 * carries the message to and from a ValueTree. Argument parsing sorts each line by its characters
 * first and then lets a strict number reader decide; a line the reader refuses stays a string, so
 * parsing has no error result. normaliseAddress only trims and adds the slash, while
 * isValidAddress only judges, so the check belongs after the normalising.
 */
#include "remote/OscMessageData.h"

#include "document/ConnectionIdentifiers.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <limits>

namespace detail
{
// A filter on characters alone: "+" and "1-2" pass here and are refused by the readers below. It
// keeps out forms the float reader would take, such as "inf".
bool isOscNumberLine (const juce::String& line, bool allowPoint)
{
    return line.isNotEmpty() && line.containsOnly (allowPoint ? "-+0123456789." : "-+0123456789");
}

/** The whole line read as a float with '.' as the decimal point whatever the process's locale, or
    nothing when it does not read whole or lies beyond the float range.
*/
std::optional<float> readWholeFloat (const juce::String& line)
{
    const auto utf8 = line.toStdString();
    const char* begin = utf8.data();
    const char* end = utf8.data() + utf8.size();
    // One sign at most, a '+' too, which the standard reader does not take.
    if (begin != end && *begin == '+' && ++begin != end && *begin == '-')
        return std::nullopt;

    float value = 0.0f;
    // from_chars ignores the locale and stops at the first character it cannot use, so "1.2.3"
    // leaves ptr short of end and is refused.
    const auto result = std::from_chars (begin, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<int> readWholeInt32 (const juce::String& line)
{
    const auto utf8 = line.toStdString();
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it, so a stale ERANGE would refuse
    // a good number.
    errno = 0;
    const auto value = std::strtoll (utf8.c_str(), &end, 10);
    if (end == utf8.c_str() || *end != '\0' || errno == ERANGE || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int> (value);
}
} // namespace detail

bool OscArgument::operator== (const OscArgument& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind)
    {
        case Kind::int32:
            return intValue == other.intValue;
        case Kind::float32:
            // Ordinary float equality: 0.0 equals -0.0, and a NaN equals nothing.
            return std::equal_to<float>() (floatValue, other.floatValue);
        case Kind::string:
            return text == other.text;
    }
    return false;
}

juce::ValueTree OscMessageData::toValueTree() const
{
    juce::ValueTree tree (ConnIDs::OscMessage);
    tree.setProperty (ConnIDs::connectionName, connectionName, nullptr);
    tree.setProperty (ConnIDs::oscAddress, address, nullptr);
    tree.setProperty (ConnIDs::oscData, data, nullptr);
    return tree;
}

OscMessageData OscMessageData::fromValueTree (const juce::ValueTree& tree)
{
    OscMessageData message;
    // The new message supplies the fallbacks, so the defaults are kept in one place, the struct's
    // initialisers.
    message.connectionName = tree.getProperty (ConnIDs::connectionName, message.connectionName).toString();
    message.address = tree.getProperty (ConnIDs::oscAddress, message.address).toString();
    message.data = tree.getProperty (ConnIDs::oscData, message.data).toString();
    return message;
}

std::vector<OscArgument> OscMessageData::parseArguments (const juce::String& dataText)
{
    std::vector<OscArgument> arguments;
    for (const auto& rawLine : juce::StringArray::fromTokens (dataText, "\n", {}))
    {
        const auto line = rawLine.trimCharactersAtStart (" \t\n\v\f\r").trimCharactersAtEnd (" \t\n\v\f\r");
        if (line.isEmpty())
            continue;

        // Starts as a string holding the line, so a number the reader refuses, such as
        // "3000000000", needs no branch of its own.
        OscArgument argument;
        argument.text = line;
        // The point alone chooses the type: "1.0" and "5." become floats, "1" an integer.
        if (line.containsChar ('.') && detail::isOscNumberLine (line, true))
        {
            if (const auto value = detail::readWholeFloat (line))
            {
                argument.kind = OscArgument::Kind::float32;
                argument.floatValue = *value;
            }
        }
        else if (detail::isOscNumberLine (line, false))
        {
            if (const auto value = detail::readWholeInt32 (line))
            {
                argument.kind = OscArgument::Kind::int32;
                argument.intValue = *value;
            }
        }

        if (argument.kind != OscArgument::Kind::string)
            argument.text.clear();
        arguments.push_back (std::move (argument));
    }
    return arguments;
}

juce::String OscMessageData::normaliseAddress (const juce::String& typedAddress)
{
    // Blank input becomes "/", which isValidAddress accepts.
    const auto address = typedAddress.trim();
    return address.startsWithChar ('/') ? address : "/" + address;
}

bool OscMessageData::isValidAddress (const juce::String& address)
{
    if (!address.startsWithChar ('/'))
        return false;

    for (auto p = address.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < '!' || c > '~' || c == '#')
            return false;
    }
    return true;
}
