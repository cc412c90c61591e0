#pragma once

#include "document/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <string_view>

/** The one way the program reads JSON that it did not just write itself (drum mappings, a model's
    metadata, the GPU support manifest, the start-up marker).

    The framework's parser descends once per level of nesting, and reads integers into 64 bits and
    exponents into 32 without an overflow check (a long number wraps around: 2^64 + 5 would read as
    5), and after a minus sign takes whatever character comes next for a digit. Text is therefore
    screened first, outside strings: nesting deeper than any of these formats needs, numbers with
    more digits than fit and a minus sign that no digit follows are refused before the parser sees
    them.
*/
namespace JsonText
{
enum class Problem
{
    none,
    numberTooLong,
    signWithoutDigit,
    nestedTooDeeply
};

/** Deeper than any of the program's JSON formats nests, with room for keys their readers ignore. */
constexpr int deepestNesting = 64;
/** Digits that always fit into 64 bits, and into the 32 bits of an exponent. */
constexpr int longestNumber = 18;
constexpr int longestExponent = 9;

inline Problem screen (const juce::String& text)
{
    int depth = 0, digits = 0;
    bool inString = false, escaped = false;
    bool afterNumber = false, inExponent = false, signAllowed = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        const bool isDigit = juce::CharacterFunctions::isDigit (c);
        digits = isDigit ? digits + 1 : 0;
        if (digits > (inExponent ? longestExponent : longestNumber))
            return Problem::numberTooLong;

        // An exponent's digits are counted on their own ("1e5" is 1, then 5), with a sign allowed
        // straight after its 'e'.
        if ((c == 'e' || c == 'E') && afterNumber)
            inExponent = true, signAllowed = true;
        else if (inExponent && signAllowed && (c == '-' || c == '+'))
            signAllowed = false;
        else if (c == '-' && !juce::CharacterFunctions::isDigit (p[1]))
            return Problem::signWithoutDigit;
        else if (!isDigit)
            inExponent = false;
        else
            signAllowed = false;
        afterNumber = isDigit || (c == '.' && afterNumber);

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > deepestNesting)
                return Problem::nestedTooDeeply;
        }
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
    }
    return Problem::none;
}

/** The parsed text; void when it is screened out or is not JSON. */
inline juce::var parse (const juce::String& text)
{
    if (screen (text) != Problem::none)
        return {};
    return juce::JSON::parse (text);
}

/** The same for bytes, which must be well-formed UTF-8 as well. */
inline juce::var parse (std::string_view bytes)
{
    if (!Utf8Text::isWellFormed (bytes))
        return {};
    return parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
}
} // namespace JsonText
