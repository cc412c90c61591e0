#include "library/LyricTextDecoding.h"

#include <vector>

namespace LyricTextDecoding
{
bool isValidUtf8 (const juce::uint8* data, size_t numBytes)
{
    size_t i = 0;
    while (i < numBytes)
    {
        const auto c = data[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        juce::uint32 codePoint = 0, minimum = 0;
        if ((c & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = c & 0x1fu;
            minimum = 0x80;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = c & 0x0fu;
            minimum = 0x800;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = c & 0x07u;
            minimum = 0x10000;
        }
        else
        {
            return false;
        }

        if (i + (size_t) extra >= numBytes)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = data[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }
    return true;
}

juce::String decode (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    // The framework's reader understands both UTF-16 byte orders by their mark.
    if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return juce::String::createStringFromData (data, (int) numBytes);

    if (isValidUtf8 (bytes, numBytes))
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
    if (!file.existsAsFile() || file.getSize() > maxFileBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return std::nullopt;

    return decode (bytes.getData(), bytes.getSize());
}
} // namespace LyricTextDecoding
