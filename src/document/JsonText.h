#pragma once

#include "document/Utf16Text.h"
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

/** The text with every escaped pair of UTF-16 halves inside its strings ("\ud834\udd1e", as JSON
    writers, the framework's own among them, write a character beyond U+FFFF) turned into the
    character itself, and every escaped half without its partner into U+FFFD. The framework's parser
    reads each half as a character of its own, which makes a string no reader can show.
*/
inline juce::String joinEscapedSurrogates (const juce::String& text)
{
    if (!text.contains ("\\u"))
        return text;

    const auto escapedUnit = [] (juce::String::CharPointerType p) -> int
    {
        if (*p != '\\' || p[1] != 'u')
            return -1;
        int unit = 0;
        for (int i = 2; i < 6; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (p[i]);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    };
    const auto isHigh = [] (int unit) { return unit >= 0 && Utf16Text::isHighSurrogate ((juce::uint32) unit); };
    const auto isLow = [] (int unit) { return unit >= 0 && Utf16Text::isLowSurrogate ((juce::uint32) unit); };

    juce::MemoryOutputStream result (text.getNumBytesAsUTF8() + 1);
    const auto put = [&result] (juce::juce_wchar c) { result.appendUTF8Char (c); };
    bool inString = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = *p;
        if (!inString || c != '\\')
        {
            if (c == '"')
                inString = !inString;
            put (c);
            ++p;
            continue;
        }

        const auto unit = escapedUnit (p);
        if (unit < 0 || !(isHigh (unit) || isLow (unit)))
        {
            // Any other escape, kept as it is; its second character is never a string's end.
            put (c);
            ++p;
            if (!p.isEmpty())
                put (*p++);
            continue;
        }

        p += 6;
        const auto partner = isHigh (unit) ? escapedUnit (p) : -1;
        if (isLow (partner))
        {
            put (Utf16Text::joinSurrogates ((juce::uint32) unit, (juce::uint32) partner));
            p += 6;
        }
        else
        {
            put ((juce::juce_wchar) 0xfffd);
        }
    }
    return result.toUTF8();
}

/** The parsed text; void when it is screened out or is not JSON. */
inline juce::var parse (const juce::String& text)
{
    if (screen (text) != Problem::none)
        return {};
    return juce::JSON::parse (joinEscapedSurrogates (text));
}

/** The same for bytes, which must be well-formed UTF-8 as well. */
inline juce::var parse (std::string_view bytes)
{
    if (!Utf8Text::isWellFormed (bytes))
        return {};
    return parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
}
} // namespace JsonText
