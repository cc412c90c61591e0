#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** One MIDI message as the user describes it: the named output connection it goes to, its kind
    (the status byte without channel: 0x80 Note Off, 0x90 Note On, 0xB0 Control Change, 0xC0 Program
    Change), two parameters and a channel. Stored as a "MidiMessage" tree in controller markers.
*/
struct MidiMessageData
{
    static constexpr int noteOff = 0x80, noteOn = 0x90, controlChange = 0xB0, programChange = 0xC0;

    juce::String connectionName { "default" };
    int type = 0;    ///< 0 while no kind has been chosen
    int param1 = -1; ///< note, controller or program number
    int param2 = -1; ///< velocity, controller value or bank; -1 for none
    int channel = 1; ///< 1..16; 0 for any channel

    /** A new "MidiMessage" tree with the five properties, in the stored order. */
    juce::ValueTree toValueTree() const;

    /** Reads a "MidiMessage" tree; missing properties give the values of a new message. Numbers stored
        as decimal text are read as numbers (text that is not a number reads as 0); a cleared parameter
        (empty text) reads as the message editor sends it: 0 for the first, -1 (none) for the second.
    */
    static MidiMessageData fromValueTree (const juce::ValueTree& tree);

    /** The messages that go out on the device for this description, in order: a Program Change with a
        bank (param2 >= 0) is preceded by a bank select (controller 0). Numbers, velocities and controller
        values are held to 0..127 (-1, no value, gives a velocity or controller value of 127), the
        channel to 1..16. Empty for any other kind.
    */
    std::vector<juce::MidiMessage> toMidiMessages() const;

    bool operator== (const MidiMessageData& other) const;
};
