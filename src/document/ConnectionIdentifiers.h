/*
 * Defines the names as inline constants, so all source files that include them share one object
 * per name. A juce::Identifier pools its text when constructed and compares by pointer afterwards,
 * which makes these cheaper to use than string literals.
 */
#pragma once

#include <juce_core/juce_core.h>

/** Names of the trees and properties of the MIDI and OSC connections, the controller messages and the
    MIDI-to-command map. The texts are part of the stored settings; never change them.
*/
namespace ConnIDs
{
// MIDI and OSC connections, controller messages and the MIDI-to-command map
inline const juce::Identifier uid { "uid" };
inline const juce::Identifier ControllerMessages { "ControllerMessages" };
// Shares its name with the juce::MidiMessage class, so keep the ConnIDs qualifier where JUCE's
// names are in scope.
inline const juce::Identifier MidiMessage { "MidiMessage" };
inline const juce::Identifier midiMsgType { "midiMsgType" };
inline const juce::Identifier midiMsgParam1 { "midiMsgParam1" };
inline const juce::Identifier midiMsgParam2 { "midiMsgParam2" };
inline const juce::Identifier midiMsgChannel { "midiMsgChannel" };
inline const juce::Identifier connectionName { "connectionName" };
inline const juce::Identifier OscMessage { "OscMessage" };
inline const juce::Identifier oscAddress { "oscAddress" };
inline const juce::Identifier oscData { "oscData" };
inline const juce::Identifier ExternalConnections { "ExternalConnections" };
// Plural here, but singular in OscConnectionDefs; the two spellings must not be brought into line,
// as the stored text counts.
inline const juce::Identifier MidiConnectionsDefs { "MidiConnectionsDefs" };
inline const juce::Identifier MidiConnInputs { "MidiConnInputs" };
inline const juce::Identifier MidiConnOutputs { "MidiConnOutputs" };
inline const juce::Identifier MidiConnection { "MidiConnection" };
inline const juce::Identifier midiConnIsActive { "midiConnIsActive" };
inline const juce::Identifier midiConnName { "midiConnName" };
inline const juce::Identifier midiConnDeviceName { "midiConnDeviceName" };
inline const juce::Identifier midiConnDeviceIdentifier { "midiConnDeviceIdentifier" };
// MIDI and OSC use separate texts for similar properties, so one can't stand in for the other.
inline const juce::Identifier midiConnIsInput { "midiConnIsInput" };
inline const juce::Identifier midiConnChannel { "midiConnChannel" };
inline const juce::Identifier OscConnectionDefs { "OscConnectionDefs" };
inline const juce::Identifier OscConnInputs { "OscConnInputs" };
inline const juce::Identifier OscConnOutputs { "OscConnOutputs" };
inline const juce::Identifier OscConnection { "OscConnection" };
inline const juce::Identifier oscConnIsActive { "oscConnIsActive" };
inline const juce::Identifier oscConnName { "oscConnName" };
inline const juce::Identifier oscConnIsInput { "oscConnIsInput" };
// Comparison is case-sensitive: "oscConnIp" would name a different property, and a lookup by it
// would miss the stored value.
inline const juce::Identifier oscConnIP { "oscConnIP" };
inline const juce::Identifier oscConnPort { "oscConnPort" };
inline const juce::Identifier oscSendLVData { "oscSendLVData" };
inline const juce::Identifier oscListenEverywhere { "oscListenEverywhere" };
inline const juce::Identifier oscAllowedHosts { "oscAllowedHosts" };
inline const juce::Identifier MidiToCommandMap { "MidiToCommandMap" };
inline const juce::Identifier MidiCmd { "MidiCmd" };
// The C++ name may be changed freely, unlike the quoted text.
inline const juce::Identifier commandId { "commandId" };
} // namespace ConnIDs
