/*
 * Turns bytes that start with a UTF-16 byte-order mark into a string, joining surrogate pairs into
 * single characters. The mark settles the byte order, the units are gathered as UTF-32 characters,
 * and the string is built from them at the end. Faulty input still gives text: the first fault and
 * its line are returned beside it.
 */
#include "document/Utf16Text.h"

#include <vector>

namespace Utf16Text
{
Decoded decode (const void* data, size_t numBytes)
{
    Decoded decoded;
    if (!hasByteOrderMark (data, numBytes))
        return decoded;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const bool bigEndian = bytes[0] == 0xfe;
    const auto unitAt = [bytes, bigEndian] (size_t i)
    {
        const auto first = (juce::uint32) bytes[i], second = (juce::uint32) bytes[i + 1];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };

    int line = 1;
    const auto noteFault = [&decoded, &line] (Decoded::Fault fault)
    {
        if (decoded.fault == Decoded::Fault::none)
        {
            decoded.fault = fault;
            decoded.faultLine = line;
        }
    };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (numBytes / 2);

    size_t i = 2;
    for (; i + 1 < numBytes; i += 2)
    {
        const auto unit = unitAt (i);
        if (unit == 0)
        {
            noteFault (Decoded::Fault::zeroCharacter);
            break;
        }

        if (isHighSurrogate (unit) && i + 3 < numBytes && isLowSurrogate (unitAt (i + 2)))
        {
            // The units D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            characters.push_back (joinSurrogates (unit, unitAt (i + 2)));
            i += 2;
            continue;
        }

        if (isHighSurrogate (unit) || isLowSurrogate (unit))
        {
            noteFault (Decoded::Fault::notUtf16);
            characters.push_back ((juce::juce_wchar) 0xfffd);
            continue;
        }

        // Lines end at LF, CR LF or a lone CR, as the text readers split them.
        if (unit == '\n' || (unit == '\r' && !(i + 3 < numBytes && unitAt (i + 2) == '\n')))
            ++line;
        characters.push_back ((juce::juce_wchar) unit);
    }

    // Five bytes leave i at 4, so one byte is left over. After a zero unit i + 1 is still below
    // numBytes, so this does not apply.
    if (i + 1 == numBytes)
        noteFault (Decoded::Fault::notUtf16);

    // The UTF-32 pointer carries no length, so the string ends at this zero.
    characters.push_back (0);
    decoded.text = juce::String (juce::CharPointer_UTF32 (characters.data()));
    return decoded;
}
} // namespace Utf16Text
