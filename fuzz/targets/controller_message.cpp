// A controller message typed into the message editor: the parameter and address fields and the OSC
// argument lines, and the same text read back from a song's message tree and turned into MIDI.
#include "FuzzInput.h"
#include "document/ConnectionIdentifiers.h"
#include "document/DecimalText.h"
#include "document/Utf8Text.h"
#include "remote/ControllerMessageEdits.h"
#include "remote/MidiMessageData.h"
#include "remote/OscMessageData.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // What the user types reaches the editor as well-formed UTF-8; a song file's text does too (its
    // reader reads what is not one character a byte).
    if (size > 4096 || !Utf8Text::isWellFormed (std::string_view ((const char*) data, size)))
        return 0;

    const auto typed = juce::String::fromUTF8 ((const char*) data, (int) size);

    for (const int type : { 0, 0x80, 0x90, 0xB0, 0xC0 })
    {
        const auto param1 = ControllerMessageEdits::storedParam1 (type, typed);
        const auto value1 = DecimalText::readLeadingInt (param1);
        if (type != 0xC0 && param1.isNotEmpty() && (value1 < 0 || value1 > 127))
            std::abort();

        if (const auto split = ControllerMessageEdits::splitProgramNumber (type, typed))
            if (split->first < 0 || split->first > 127 || split->second < 1)
                std::abort();
    }

    const auto param2 = ControllerMessageEdits::storedParam2 (typed);
    if (param2.isNotEmpty() && (DecimalText::readLeadingInt (param2) < 0 || DecimalText::readLeadingInt (param2) > 127))
        std::abort();

    if (!ControllerMessageEdits::storedOscAddress (typed).startsWithChar ('/'))
        std::abort();

    const auto address = OscMessageData::normaliseAddress (typed);
    if (OscMessageData::isValidAddress (address) && !address.startsWithChar ('/'))
        std::abort();

    for (const auto& argument : OscMessageData::parseArguments (typed))
        if (argument.kind == OscArgument::Kind::string && argument.text.isEmpty())
            std::abort();

    // The same text as every number of a stored MIDI message.
    juce::ValueTree tree (ConnIDs::MidiMessage);
    for (const auto* property :
         { &ConnIDs::midiMsgType, &ConnIDs::midiMsgParam1, &ConnIDs::midiMsgParam2, &ConnIDs::midiMsgChannel })
        tree.setProperty (*property, typed, nullptr);
    for (const auto& message : MidiMessageData::fromValueTree (tree).toMidiMessages())
        if (message.getRawDataSize() < 2 || message.getChannel() < 1 || message.getChannel() > 16)
            std::abort();
    return 0;
}
