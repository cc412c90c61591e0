#include "library/LyricTextDecoding.h"

#include "document/RegularFile.h"
#include "document/Utf8Text.h"

#include <cstring>
#include <vector>

namespace LyricTextDecodingDetail
{
/** UTF-16 after its byte-order mark. A pair of surrogates is one character (the framework's own
    reader would keep each half as a character of its own, which is no text it can hold); a half
    without its partner becomes U+FFFD. A zero ends the text, and an odd last byte is dropped.
*/
juce::String decodeUtf16 (const juce::uint8* bytes, size_t numBytes)
{
    const bool bigEndian = bytes[0] == 0xfe;
    const auto unitAt = [bytes, bigEndian] (size_t i)
    {
        const auto first = (juce::uint32) bytes[i], second = (juce::uint32) bytes[i + 1];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };
    const auto isHigh = [] (juce::uint32 unit) { return unit >= 0xd800 && unit <= 0xdbff; };
    const auto isLow = [] (juce::uint32 unit) { return unit >= 0xdc00 && unit <= 0xdfff; };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (numBytes / 2);

    for (size_t i = 2; i + 1 < numBytes; i += 2)
    {
        const auto unit = unitAt (i);
        if (unit == 0)
            break;

        if (isHigh (unit) && i + 3 < numBytes && isLow (unitAt (i + 2)))
        {
            characters.push_back ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00)));
            i += 2;
        }
        else
        {
            characters.push_back ((juce::juce_wchar) (isHigh (unit) || isLow (unit) ? 0xfffd : unit));
        }
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace LyricTextDecodingDetail

namespace LyricTextDecoding
{
juce::String decode (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return LyricTextDecodingDetail::decodeUtf16 (bytes, numBytes);

    if (Utf8Text::isWellFormed (std::string_view (static_cast<const char*> (data), numBytes)))
    {
        if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 3), (int) numBytes - 3);
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) numBytes);
    }

    // One character per byte; a zero byte ends the text, as it would in any text reader.
    std::vector<juce::juce_wchar> characters (bytes, bytes + numBytes);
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
    const bool utf16 = size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
    if (!utf16 && size > 0 && std::memchr (data, 0, size) != nullptr)
        return std::nullopt;

    return decode (bytes.getData(), bytes.getSize());
}
} // namespace LyricTextDecoding
