#pragma once

#include "document/ValueText.h"

#include <juce_osc/juce_osc.h>

#include <cmath>
#include <limits>
#include <optional>

/** How the remote control reads the arguments of a received OSC message (the first argument is
    index 0) and rounds the values it reports.
*/
namespace OscArguments
{
/** A float32 unchanged, an int32 as its value, a string read as a decimal number; anything else, or a
    missing argument, 0.
*/
inline float asFloat (const juce::OSCMessage& message, int index)
{
    if (index < 0 || index >= message.size())
        return 0.0f;
    const auto& argument = message[index];
    if (argument.isFloat32())
        return argument.getFloat32();
    if (argument.isInt32())
        return (float) argument.getInt32();
    if (argument.isString())
    {
        // Read with '.' as the decimal point: the process may run in a locale whose separator is a comma.
        const auto value = ValueText::parseDouble (argument.getString());
        if (!value.has_value())
            return 0.0f;
        if (std::abs (*value) > (double) std::numeric_limits<float>::max())
            return (float) std::copysign (std::numeric_limits<double>::infinity(), *value);
        return (float) *value;
    }
    return 0.0f;
}

/** Whether the argument is a number: an int32, or a float32 that is finite (a peer's NaN or
    infinity is no value to set).
*/
inline bool isNumberAt (const juce::OSCMessage& message, int index)
{
    if (index < 0 || index >= message.size())
        return false;
    const auto& argument = message[index];
    return argument.isInt32() || (argument.isFloat32() && std::isfinite (argument.getFloat32()));
}

/** A value that may also come as text: a float32 or int32 as its value, a text that reads as a
    decimal number, a missing argument 0. A text that reads as no number, a value that is not finite,
    or any other type, is none.
*/
inline std::optional<float> asReadableFloat (const juce::OSCMessage& message, int index)
{
    if (index >= 0 && index < message.size() && message[index].isString() &&
        !ValueText::parseDouble (message[index].getString()).has_value())
        return std::nullopt;
    if (index >= 0 && index < message.size() && !message[index].isString() && !isNumberAt (message, index))
        return std::nullopt;
    const auto value = asFloat (message, index);
    return std::isfinite (value) ? std::optional<float> (value) : std::nullopt;
}

/** An int32 unchanged, a float32 rounded to the nearest integer (halves to even); else 0. */
inline int asInt (const juce::OSCMessage& message, int index)
{
    if (index < 0 || index >= message.size())
        return 0;
    const auto& argument = message[index];
    if (argument.isInt32())
        return argument.getInt32();
    if (argument.isFloat32())
    {
        const auto value = std::nearbyint ((double) argument.getFloat32());
        if (!std::isfinite (value))
            return 0;
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                                   value);
    }
    return 0;
}

/** A parameter value: the float32 argument, or an int32 read as its value (a controller that sends
    whole numbers for a float parameter means those numbers); anything else 0.
*/
inline float asNumber (const juce::OSCMessage& message, int index)
{
    if (index < 0 || index >= message.size())
        return 0.0f;
    const auto& argument = message[index];
    if (argument.isFloat32())
        return argument.getFloat32();
    if (argument.isInt32())
        return (float) argument.getInt32();
    return 0.0f;
}

inline bool hasStringAt (const juce::OSCMessage& message, int index)
{
    return index >= 0 && index < message.size() && message[index].isString();
}

/** Multiplied by 1000, truncated toward zero, divided by 1000: the three decimals reported. */
inline float cutTo3Decimals (double value)
{
    if (!std::isfinite (value))
        return 0.0f;
    return (float) (std::trunc (value * 1000.0) / 1000.0);
}
} // namespace OscArguments
