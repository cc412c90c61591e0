/*
 * Converts a MIDI connection record into a settings tree and back, with both directions using the
 * same seven property identifiers.
 */
#include "remote/MidiConnectionData.h"

#include "document/ConnectionIdentifiers.h"

juce::ValueTree MidiConnectionData::toValueTree() const
{
    juce::ValueTree tree (ConnIDs::MidiConnection);
    tree.setProperty (ConnIDs::midiConnIsActive, isActive, nullptr);
    // Direction is kept as the number 1 or 0; fromValueTree takes any nonzero number as an input.
    tree.setProperty (ConnIDs::midiConnIsInput, isInput ? 1 : 0, nullptr);
    tree.setProperty (ConnIDs::midiConnName, name, nullptr);
    tree.setProperty (ConnIDs::midiConnDeviceName, deviceName, nullptr);
    tree.setProperty (ConnIDs::midiConnDeviceIdentifier, deviceIdentifier, nullptr);
    tree.setProperty (ConnIDs::midiConnChannel, channel, nullptr);
    tree.setProperty (ConnIDs::uid, uid, nullptr);
    return tree;
}

MidiConnectionData MidiConnectionData::fromValueTree (const juce::ValueTree& tree)
{
    MidiConnectionData data;
    data.isActive = tree.getProperty (ConnIDs::midiConnIsActive, false);
    data.isInput = (int) tree.getProperty (ConnIDs::midiConnIsInput, 1) != 0;
    data.name = tree.getProperty (ConnIDs::midiConnName).toString();
    data.deviceName = tree.getProperty (ConnIDs::midiConnDeviceName).toString();
    data.deviceIdentifier = tree.getProperty (ConnIDs::midiConnDeviceIdentifier).toString();
    // A tree without this property yields channel 1, whereas a freshly constructed
    // MidiConnectionData starts at 0, so the two defaults are not interchangeable.
    data.channel = tree.getProperty (ConnIDs::midiConnChannel, 1);
    data.uid = tree.getProperty (ConnIDs::uid, 0);
    return data;
}
