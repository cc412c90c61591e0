#pragma once

#include <string_view>

/** Whether bytes from outside (a file, a peer, a paste) are text the framework can hold.

    The framework's own check (`CharPointer_UTF8::isValidString`) looks only at how many continuation
    bytes follow each lead byte. It lets overlong forms and surrogates through, and a string made of
    them miscounts its own length in bytes, so copying or trimming it later writes past its end.
*/
namespace Utf8Text
{
/** True when the bytes are well-formed UTF-8: no stray continuation bytes, no truncated or overlong
    sequences, no surrogates, nothing beyond U+10FFFF. With refuseXmlControlCharacters, also none of
    the control characters that XML does not allow (anything below U+0020 but tab, line feed and
    carriage return).
*/
inline bool isWellFormed (std::string_view bytes, bool refuseXmlControlCharacters = false) noexcept
{
    size_t i = 0;
    while (i < bytes.size())
    {
        const auto lead = (unsigned char) bytes[i];
        if (lead < 0x80)
        {
            if (refuseXmlControlCharacters && lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r')
                return false;
            ++i;
            continue;
        }

        int extra = 0;
        unsigned int codePoint = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, codePoint = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, codePoint = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, codePoint = lead & 0x07u;
        else
            return false;

        if (i + (size_t) extra >= bytes.size())
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = (unsigned char) bytes[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        static constexpr unsigned int smallestOfLength[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallestOfLength[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }
    return true;
}
} // namespace Utf8Text
