#pragma once

/** The direction of a named MIDI or OSC connection: where messages are sent to, or where they come
    from. The numbers are those the connection lists are indexed by.
*/
enum class ConnectionDir : int
{
    output = 0,
    input = 1
};
