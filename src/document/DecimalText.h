#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

/** Whole numbers read from text that a user typed or a file holds. */
namespace DecimalText
{
/** The decimal number at the start of a text (after blanks, with an optional sign), held to
    -1000000000..1000000000 however many digits follow; 0 when the text does not start with one.
    Unlike the framework's reading, no number of digits can overflow.
*/
inline int readLeadingInt (const juce::String& text)
{
    constexpr juce::int64 limit = 1000000000;
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;
    while (*p >= '0' && *p <= '9')
        value = std::min (limit, value * 10 + (juce::int64) (p.getAndAdvance() - '0'));
    return (int) (negative ? -value : value);
}
} // namespace DecimalText
