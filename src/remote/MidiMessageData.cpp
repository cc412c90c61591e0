#include "remote/MidiMessageData.h"

#include "document/ConnectionIdentifiers.h"
#include "document/DecimalText.h"

namespace detail
{
/** A number of the tree, stored as a number or as the decimal text the message editor writes; an
    empty text is a parameter the user cleared, read as the editor sends it.
*/
int readMessageInt (const juce::ValueTree& tree, const juce::Identifier& property, int missing, int cleared)
{
    const auto* value = tree.getPropertyPointer (property);
    if (value == nullptr)
        return missing;
    if (value->isString())
        return value->toString().trim().isEmpty() ? cleared : DecimalText::readLeadingInt (value->toString());
    return static_cast<int> (*value);
}
} // namespace detail

juce::ValueTree MidiMessageData::toValueTree() const
{
    juce::ValueTree tree (ConnIDs::MidiMessage);
    tree.setProperty (ConnIDs::connectionName, connectionName, nullptr);
    tree.setProperty (ConnIDs::midiMsgType, type, nullptr);
    tree.setProperty (ConnIDs::midiMsgParam1, param1, nullptr);
    tree.setProperty (ConnIDs::midiMsgParam2, param2, nullptr);
    tree.setProperty (ConnIDs::midiMsgChannel, channel, nullptr);
    return tree;
}

MidiMessageData MidiMessageData::fromValueTree (const juce::ValueTree& tree)
{
    MidiMessageData data;
    data.connectionName = tree.getProperty (ConnIDs::connectionName, data.connectionName).toString();
    data.type = detail::readMessageInt (tree, ConnIDs::midiMsgType, data.type, data.type);
    data.param1 = detail::readMessageInt (tree, ConnIDs::midiMsgParam1, data.param1, 0);
    data.param2 = detail::readMessageInt (tree, ConnIDs::midiMsgParam2, data.param2, -1);
    data.channel = detail::readMessageInt (tree, ConnIDs::midiMsgChannel, data.channel, data.channel);
    return data;
}

std::vector<juce::MidiMessage> MidiMessageData::toMidiMessages() const
{
    const auto midiChannel = juce::jlimit (1, 16, channel);
    // A number beyond a data byte's 7 bits is held to the nearer end: keeping only its low bits would
    // turn 128 into 0, a controller pushed fully up into one pulled fully down.
    const auto heldNumber = [] (int value) { return juce::jlimit (0, 127, value); };

    // -1 stands for no value, sent as full velocity or a controller fully up.
    const auto heldValue = [] (int value) { return value == -1 ? 127 : juce::jlimit (0, 127, value); };

    switch (type)
    {
        case noteOff:
            return { juce::MidiMessage::noteOff (midiChannel, heldNumber (param1), (juce::uint8) 0) };
        case noteOn:
            return { juce::MidiMessage::noteOn (midiChannel, heldNumber (param1), (juce::uint8) heldValue (param2)) };
        case controlChange:
            return { juce::MidiMessage::controllerEvent (midiChannel, heldNumber (param1), heldValue (param2)) };
        case programChange:
        {
            std::vector<juce::MidiMessage> messages;
            if (param2 >= 0)
                messages.push_back (juce::MidiMessage::controllerEvent (midiChannel, 0, heldNumber (param2)));
            messages.push_back (juce::MidiMessage::programChange (midiChannel, heldNumber (param1)));
            return messages;
        }
        default:
            return {};
    }
}

bool MidiMessageData::operator== (const MidiMessageData& other) const
{
    return connectionName == other.connectionName && type == other.type && param1 == other.param1 &&
           param2 == other.param2 && channel == other.channel;
}
