#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Text forms of values kept in trees and files. None of them depends on the C locale. */
namespace ValueText
{
/** A number as "%f" writes it in the C locale: fixed notation with six decimals ("12.500000"). */
juce::String formatFixed6 (double value);

/** The shortest text that reads back to exactly the same double ("0.1", "1e-07"). */
juce::String formatShortest (double value);

/** Reads the leading number of a text (surrounding blanks allowed, '.' as the decimal point).
    Returns nothing when the text does not start with a number.
*/
std::optional<double> parseDouble (juce::StringRef text);

/** Like parseDouble, with 0 for a text that does not start with a number. */
double parseDoubleOrZero (juce::StringRef text);

/** A time range as stored in trees: start and end, each in "%f" form, joined by "|". */
juce::String rangeToText (juce::Range<double> range);

/** Reads a stored time range: the numbers before and after the first "|" (a missing part, or one
    that is not a finite number, reads as 0); the end becomes the larger of the two.
*/
juce::Range<double> textToRange (juce::StringRef text);

/** A colour as stored in trees and files: the lowercase hexadecimal ARGB value without leading zeros. */
juce::String colourToText (juce::Colour colour);

/** Reads the hexadecimal digits of a text and ignores the rest, so "FF00FF00" and "0xff00ff00" read alike. */
juce::Colour textToColour (juce::StringRef text);
} // namespace ValueText
