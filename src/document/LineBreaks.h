#pragma once

#include <juce_core/juce_core.h>

/** Texts written where one line holds one entry: a line of an LRC file, a marker of a .lab file, a
    row's lyrics in a chord chart. A line break of the text's own would start another entry.
*/
namespace LineBreaks
{
/** The text with each line break (CR LF, LF or CR) as one space. */
inline juce::String asSpaces (const juce::String& text)
{
    return text.replace ("\r\n", " ").replaceCharacters ("\r\n", "  ");
}
} // namespace LineBreaks
