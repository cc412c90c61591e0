/*
 * Turns typed controller message fields into the text that is stored, shown and sent. Numbers are
 * read with DecimalText::readLeadingInt and held to one MIDI data byte, except a Program Change
 * number, which storedParam1 keeps whole so that splitProgramNumber can still take the bank out of
 * it. Empty parameter text is kept apart from zero: the storing functions leave it empty, and
 * parameterValue alone gives it a number. No function here keeps state.
 */
#include "remote/ControllerMessageEdits.h"

#include "document/DecimalText.h"
#include "remote/MidiMessageData.h"

#include <algorithm>

namespace ControllerMessageEdits
{
juce::String getTypeName (int type)
{
    switch (type)
    {
        case MidiMessageData::noteOff:
            return "Note Off";
        case MidiMessageData::noteOn:
            return "Note On";
        case MidiMessageData::controlChange:
            return "Control Change";
        case MidiMessageData::programChange:
            return "Program Change";
        default:
            return {};
    }
}

std::optional<std::pair<juce::String, juce::String>> getParameterCaptions (int type)
{
    switch (type)
    {
        case MidiMessageData::noteOff:
        case MidiMessageData::noteOn:
            return std::pair<juce::String, juce::String> { "Note:", "Velocity:" };
        case MidiMessageData::controlChange:
            return std::pair<juce::String, juce::String> { "CC:", "Value:" };
        case MidiMessageData::programChange:
            return std::pair<juce::String, juce::String> { "Program #:", "Bank #:" };
        default:
            return std::nullopt;
    }
}

int parameterValue (const juce::String& text, int whenEmpty)
{
    return text.isEmpty() ? whenEmpty : DecimalText::readLeadingInt (text);
}

// With a Control Change "200" is stored as "127"; with a Program Change it stays "200", which
// splitProgramNumber turns into program 72 of bank 1.
juce::String storedParam1 (int type, const juce::String& typedText)
{
    if (typedText.isEmpty())
        return {};
    const auto value = DecimalText::readLeadingInt (typedText);
    return juce::String (type == MidiMessageData::programChange ? value : juce::jlimit (0, 127, value));
}

juce::String storedParam2 (const juce::String& typedText)
{
    return typedText.isEmpty() ? juce::String()
                               : juce::String (juce::jlimit (0, 127, DecimalText::readLeadingInt (typedText)));
}

std::optional<std::pair<int, int>> splitProgramNumber (int type, const juce::String& typedText)
{
    if (type != MidiMessageData::programChange || typedText.isEmpty())
        return std::nullopt;
    const auto value = DecimalText::readLeadingInt (typedText);
    if (value < 128)
        return std::nullopt;

    // The bank goes out as one data byte: beyond its last program the number means that one.
    const auto held = std::min (value, 128 * 128 - 1);
    // For example 300 gives program 44 and bank 2, since 2 * 128 + 44 = 300.
    return std::pair<int, int> { held % 128, held / 128 };
}

juce::String storedOscAddress (const juce::String& typedAddress)
{
    return typedAddress.startsWithChar ('/') ? typedAddress : "/" + typedAddress;
}

juce::String connectionDisplayName (const juce::String& storedName, bool isActive)
{
    if (storedName.isEmpty() || isActive)
        return storedName;
    return juce::String (unavailablePrefix) + " " + storedName;
}

// Recognises the text by the prefix that connectionDisplayName puts in front, so both must go on
// using the same constant. The prefix stays in the name given back.
juce::String connectionNameForSending (const juce::String& chooserText, const juce::String& storedName)
{
    return chooserText.startsWith (unavailablePrefix) ? chooserText : storedName;
}
} // namespace ControllerMessageEdits
