#pragma once

#include <juce_core/juce_core.h>

/** UTF-16 text from outside (a lyric, label or song file with a byte-order mark).

    The framework's own reader keeps each half of a surrogate pair as a character of its own, which
    is no text a string can hold: characters outside the basic plane (an emoji) break, and strings
    made of such halves miscount their length later.
*/
namespace Utf16Text
{
/** The halves of a surrogate pair, and the character a high half and a low half make together. */
constexpr bool isHighSurrogate (juce::uint32 unit) noexcept { return unit >= 0xd800 && unit <= 0xdbff; }
constexpr bool isLowSurrogate (juce::uint32 unit) noexcept { return unit >= 0xdc00 && unit <= 0xdfff; }
constexpr juce::juce_wchar joinSurrogates (juce::uint32 high, juce::uint32 low) noexcept
{
    return (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
}

/** True when the bytes begin with a UTF-16 byte-order mark, of either byte order. */
inline bool hasByteOrderMark (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    return bytes != nullptr && numBytes >= 2
           && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
}

struct Decoded
{
    enum class Fault
    {
        none,
        notUtf16,      ///< a half of a surrogate pair without its partner, or an odd last byte
        zeroCharacter, ///< a zero unit, which ends the text
    };

    juce::String text; ///< every character before a zero unit; an unpaired half becomes U+FFFD, an odd last byte is dropped
    Fault fault = Fault::none; ///< the first fault met
    int faultLine = 0;         ///< the line (from 1) of the first fault
};

/** Decodes the text after the byte-order mark, in its byte order; empty without one. */
Decoded decode (const void* data, size_t numBytes);
} // namespace Utf16Text
