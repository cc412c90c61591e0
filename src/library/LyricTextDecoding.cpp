#include "library/LyricTextDecoding.h"

#include "document/RegularFile.h"
#include "document/Utf16Text.h"
#include "document/Utf8Text.h"

#include <cstring>
#include <vector>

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
    const bool utf16 = Utf16Text::hasByteOrderMark (data, size);
    if (!utf16 && size > 0 && std::memchr (data, 0, size) != nullptr)
        return std::nullopt;

    return decode (bytes.getData(), bytes.getSize());
}
} // namespace LyricTextDecoding
