/*
 * Converts numbers, time ranges and colours to text and back. Numbers go through std::to_chars and
 * std::from_chars, and the range functions are built on the number functions, so a stored range
 * follows the same parsing rules as a single number.
 */
#include "document/ValueText.h"

#include <charconv>
#include <cmath>

namespace ValueText
{
namespace detail
{
juce::String toChars (double value, std::chars_format format, int precision)
{
    // The longest fixed form of a finite double needs 317 characters: a sign, 309 digits, the
    // point and six decimals.
    char buffer[400];
    // A negative precision picks the overload that writes the shortest form; format is then
    // ignored.
    const auto result = precision >= 0 ? std::to_chars (buffer, buffer + sizeof (buffer), value, format, precision)
                                       : std::to_chars (buffer, buffer + sizeof (buffer), value);
    if (result.ec != std::errc())
        return "0";
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}
} // namespace detail

juce::String formatFixed6 (double value)
{
    return detail::toChars (value, std::chars_format::fixed, 6);
}

juce::String formatShortest (double value)
{
    return detail::toChars (value, std::chars_format::general, -1);
}

std::optional<double> parseDouble (juce::StringRef text)
{
    const auto utf8 = juce::String (text).trim().toStdString();
    const char* begin = utf8.data();
    const char* end = utf8.data() + utf8.size();
    // std::from_chars accepts a minus sign but no plus.
    if (begin != end && *begin == '+')
        ++begin;

    double value = 0.0;
    const auto result = std::from_chars (begin, end, value);
    // Text after the number is ignored, so "12.5 s" gives 12.5. A number too large for a double,
    // such as "1e999", gives nothing.
    if (result.ec != std::errc() || result.ptr == begin)
        return std::nullopt;
    return value;
}

double parseDoubleOrZero (juce::StringRef text)
{
    return parseDouble (text).value_or (0.0);
}

juce::String rangeToText (juce::Range<double> range)
{
    return formatFixed6 (range.getStart()) + "|" + formatFixed6 (range.getEnd());
}

juce::Range<double> textToRange (juce::StringRef text)
{
    // "nan" and "inf" read as numbers, but no time range may hold them.
    const auto finiteOrZero = [] (const juce::String& part)
    {
        const auto value = parseDoubleOrZero (part);
        return std::isfinite (value) ? value : 0.0;
    };

    const juce::String s (text);
    const auto bar = s.indexOfChar ('|');
    const auto start = finiteOrZero (bar < 0 ? s : s.substring (0, bar));
    const auto end = bar < 0 ? 0.0 : finiteOrZero (s.substring (bar + 1));
    // "5|3" becomes 5 to 5, and "7" without a bar becomes 7 to 7.
    return { start, juce::jmax (start, end) };
}

juce::String colourToText (juce::Colour colour)
{
    return colour.toString();
}

juce::Colour textToColour (juce::StringRef text)
{
    return juce::Colour::fromString (text);
}
} // namespace ValueText
