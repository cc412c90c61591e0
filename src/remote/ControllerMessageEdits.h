#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

/** The rules by which typed controller messages are stored: parameter ranges, the program number
    that stands for program and bank, the OSC address form and the names the editors show. Pure
    functions; the message editor and its list apply them to the marker trees.
*/
namespace ControllerMessageEdits
{
/** The menu name of a MIDI message kind ("Note Off", "Note On", "Control Change", "Program
    Change"); empty for any other value.
*/
juce::String getTypeName (int type);

/** The captions of the two parameter fields for a kind; nothing for an unknown kind (the captions
    stay as they are).
*/
std::optional<std::pair<juce::String, juce::String>> getParameterCaptions (int type);

/** What is stored for a typed first parameter: empty stays empty; otherwise its decimal value,
    held to 0..127 unless the kind is a Program Change (whose number may stand for program and bank
    until the field is left).
*/
juce::String storedParam1 (int type, const juce::String& typedText);

/** What is stored for a typed second parameter: empty stays empty, else held to 0..127. */
juce::String storedParam2 (const juce::String& typedText);

/** A Program Change number of 128 or more split into program (number mod 128) and bank (number /
    128), numbers beyond 16383 (program 127 of bank 127) taken as 16383; nothing for a smaller
    number, an empty text or another kind.
*/
std::optional<std::pair<int, int>> splitProgramNumber (int type, const juce::String& typedText);

/** The value sent for a parameter text: its decimal value, or `whenEmpty` for an empty text. */
int parameterValue (const juce::String& text, int whenEmpty);

/** The stored form of a typed OSC address: "/" put in front when it does not start with one. */
juce::String storedOscAddress (const juce::String& typedAddress);

/** The prefix of a connection name that names no active connection. */
inline constexpr const char* unavailablePrefix = "<unavailable>";

/** How a stored connection name is shown: as it is when active, else with the "<unavailable>"
    prefix and a space; empty stays empty.
*/
juce::String connectionDisplayName (const juce::String& storedName, bool isActive);

/** The connection name a message is sent with: the chooser's text when it shows an unavailable
    connection, else the stored name.
*/
juce::String connectionNameForSending (const juce::String& chooserText, const juce::String& storedName);
} // namespace ControllerMessageEdits
