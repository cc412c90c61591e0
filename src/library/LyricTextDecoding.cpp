#include "library/LyricTextDecoding.h"

#include "document/RegularFile.h"
#include "document/Utf16Text.h"
#include "document/Utf8Text.h"

#include <cstring>
#include <vector>

namespace LyricTextDecodingDetail
{
/** The characters of the bytes 0x80 to 0x9F in Windows' Western code page, in which text saved there
    without a byte-order mark comes (the other bytes are those of ISO 8859-1). Its five unused bytes
    keep their own values.
*/
constexpr juce::juce_wchar windowsWestern[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

juce::juce_wchar fromSingleByte (juce::uint8 byte)
{
    return byte >= 0x80 && byte <= 0x9f ? windowsWestern[byte - 0x80] : (juce::juce_wchar) byte;
}
} // namespace LyricTextDecodingDetail

namespace LyricTextDecoding
{
juce::String decode (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    // A zero ends UTF-16 text, an unpaired half of a surrogate pair shows as U+FFFD.
    if (Utf16Text::hasByteOrderMark (bytes, numBytes))
        return Utf16Text::decode (bytes, numBytes).text;

    if (Utf8Text::isWellFormed (std::string_view (static_cast<const char*> (data), numBytes)))
    {
        if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 3), (int) numBytes - 3);
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) numBytes);
    }

    // One character per byte; a zero byte ends the text, as it would in any text reader.
    std::vector<juce::juce_wchar> characters;
    characters.reserve (numBytes + 1);
    for (size_t i = 0; i < numBytes; ++i)
        characters.push_back (LyricTextDecodingDetail::fromSingleByte (bytes[i]));
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

std::optional<juce::String> readFile (const juce::File& file)
{
    // Only a regular file: a pipe named like the song's lyrics would hold the program until
    // something wrote to it.
    if (!isRegularFile (file) || file.getSize() > maxFileBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return std::nullopt;

    // Text holds no zero bytes unless it is UTF-16: a picture or a recording picked by mistake
    // is refused rather than shown as a line of odd letters.
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();
    const bool utf16 = Utf16Text::hasByteOrderMark (data, size);
    if (!utf16 && size > 0 && std::memchr (data, 0, size) != nullptr)
        return std::nullopt;

    return decode (bytes.getData(), bytes.getSize());
}
} // namespace LyricTextDecoding
