#include "document/SafeXml.h"

#include "document/RegularFile.h"
#include "document/Utf16Text.h"
#include "document/Utf8Text.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace detail
{
// The deepest element nesting in the text, or -1 when the text holds a declaration or attribute values
// whose references would take the parser too long to decode (see SafeXml::maxAttributeReferenceWork).
// Counting matches the framework's parser: every "</" ends the open element whatever its name,
// comments, CDATA and processing instructions are skipped whole, and a '>' inside a quoted attribute
// value does not end a tag. Scanning stops early once the limit is passed.
int screenXmlNesting (std::string_view text, int limit, double maxReferenceWork)
{
    double referenceWork = 0.0;

    const auto skipPast = [&text] (size_t from, std::string_view terminator)
    {
        const auto found = text.find (terminator, from);
        return found == std::string_view::npos ? text.size() : found + terminator.size();
    };

    int depth = 0, deepest = 0;
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        const auto rest = text.substr (i);
        if (rest.starts_with ("<!--"))
        {
            i = skipPast (i + 4, "-->");
        }
        else if (rest.starts_with ("<![CDATA["))
        {
            i = skipPast (i + 9, "]]>");
        }
        else if (rest.starts_with ("<!"))
        {
            return -1;
        }
        else if (rest.starts_with ("<?"))
        {
            i = skipPast (i + 2, "?>");
        }
        else if (rest.starts_with ("</"))
        {
            depth = std::max (0, depth - 1);
            i = skipPast (i + 2, ">");
        }
        else
        {
            // A value left open by the end of the text is decoded up to there before the parser fails.
            char quote = 0;
            size_t j = i + 1, valueStart = 0, references = 0;
            for (; j < text.size(); ++j)
            {
                const auto c = text[j];
                if (quote != 0)
                {
                    if (c == '&')
                        ++references;
                    else if (c == quote)
                        quote = 0;

                    if (quote == 0 || j + 1 == text.size())
                    {
                        referenceWork += (double) references * (double) (j - valueStart);
                        if (referenceWork > maxReferenceWork)
                            return -1;
                    }
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                    valueStart = j;
                    references = 0;
                }
                else if (c == '>')
                {
                    break;
                }
            }

            const bool selfClosing = j < text.size() && text[j - 1] == '/';
            if (!selfClosing)
            {
                deepest = std::max (deepest, ++depth);
                if (deepest > limit)
                    return deepest;
            }
            i = j + 1;
        }
    }
    return deepest;
}

// True when the bytes are well-formed UTF-8 and hold no control character that XML does not allow
// (the program writes those escaped). The framework's parser measures distances in characters with
// one decoder and moves by them with another, and on such text it can run on without end, so it
// never reaches the parser.
bool holdsOnlyXmlCharacters (std::string_view bytes)
{
    return Utf8Text::isWellFormed (bytes, true);
}

// True when every '&' starts one of XML's five entity references ("&amp;", "&lt;", ...) or a decimal
// or hexadecimal character reference ended by ';' that names a character a string can hold. The
// framework's parser takes whatever follows "&#" for digits until it meets ';' and appends the sum
// as a character even when it is none (zero, a surrogate, beyond U+10FFFF), which leaves a string its
// own functions then read past; it steps over whatever ends a hexadecimal reference, at the end of the
// text the terminating zero; and it takes the text from a bare '&' to the next ';' for an entity's
// name and parses that again as markup, where the same faults meet the end of the name. Comments and
// CDATA sections are held to the same rule: where the parser takes one to start depends on the
// markup around it, and none of the program's formats needs a bare '&' in either.
bool hasOnlyReadableReferences (std::string_view text)
{
    for (size_t i = 0; (i = text.find ('&', i)) != std::string_view::npos;)
    {
        auto j = i + 1;
        if (j >= text.size() || text[j] != '#')
        {
            const auto semicolon = text.find (';', j);
            if (semicolon == std::string_view::npos)
                return false;
            const auto name = text.substr (j, semicolon - j);
            if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos")
                return false;
            i = semicolon + 1;
            continue;
        }

        ++j;
        const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
        if (hex)
            ++j;

        const auto base = hex ? 16 : 10;
        const auto firstDigit = j;
        unsigned long value = 0;
        while (j < text.size() && j - firstDigit < 8)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[j]);
            if (digit < 0 || digit >= base)
                break;
            value = value * (unsigned long) base + (unsigned long) digit;
            ++j;
        }

        if (j == firstDigit || j >= text.size() || text[j] != ';')
            return false;
        if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i = j + 1;
    }
    return true;
}

// True when no "<?" stands anywhere but in the XML declaration at the very start, quoted or not. None
// of the program's formats holds another processing instruction (a '<' in a value is always written
// escaped), and the framework's parser can run on without end over one that stands inside a broken
// tag.
bool hasOnlyALeadingXmlDeclaration (std::string_view text)
{
    size_t from = 0;
    const auto start = text.find_first_not_of (" \t\r\n");
    if (start != std::string_view::npos && text.substr (start).starts_with ("<?xml")
        && start + 5 < text.size() && std::string_view (" \t\r\n").find (text[start + 5]) != std::string_view::npos)
    {
        const auto end = text.find ("?>", start + 5);
        if (end == std::string_view::npos)
            return false;
        from = end + 2;
    }
    return text.find ("<?", from) == std::string_view::npos;
}
// Every well-formed document ends with a '>' (its root's end, or a comment after it). The framework's
// parser closes whatever a text cut short left open, inside an end tag or the root's start tag too,
// and would hand back the part before the cut as if it were the whole document.
bool endsAsADocument (const juce::String& text)
{
    return text.trimEnd().endsWithChar ('>');
}
} // namespace detail

bool SafeXml::isAcceptable (const juce::String& text)
{
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (!detail::holdsOnlyXmlCharacters (bytes) || !detail::hasOnlyALeadingXmlDeclaration (bytes)
        || !detail::hasOnlyReadableReferences (bytes))
        return false;

    const auto depth = detail::screenXmlNesting (bytes, maxNestingDepth, maxAttributeReferenceWork);
    return depth >= 0 && depth <= maxNestingDepth;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (!isAcceptable (text) || !detail::endsAsADocument (text))
        return nullptr;
    return juce::parseXML (text);
}

juce::String SafeXml::textFromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    // A character outside the basic plane (an emoji in a title) is a pair of UTF-16 units, which the
    // framework's conversion would keep as two broken characters.
    if (Utf16Text::hasByteOrderMark (data, size))
        return Utf16Text::decode (data, size).text;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const size_t bomBytes = (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) ? 3 : 0;

    // The framework takes overlong and surrogate sequences for UTF-8 and makes strings whose length
    // in bytes it then miscounts; bytes that are not well-formed UTF-8 are read one character a byte.
    if (!Utf8Text::isWellFormed (std::string_view (reinterpret_cast<const char*> (bytes) + bomBytes,
                                                                size - bomBytes)))
    {
        juce::MemoryOutputStream text;
        for (size_t i = bomBytes; i < size; ++i)
            text.appendUTF8Char ((juce::juce_wchar) bytes[i]);
        return text.toUTF8();
    }

    // A copy ending in a zero byte: the conversion may look at the byte after the text.
    juce::HeapBlock<char> terminated (size + 1);
    std::memcpy (terminated.get(), data, size);
    terminated[size] = 0;
    return juce::String::createStringFromData (terminated.get(), (int) size);
}

std::optional<juce::String> SafeXml::loadAcceptableText (const juce::File& file, juce::int64 maxBytes)
{
    if (!isRegularFile (file) || file.getSize() > maxBytes)
        return std::nullopt;

    // Read through a capped stream as well: the file may grow between the size check and the read.
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1) > (size_t) maxBytes)
        return std::nullopt;

    // The bytes themselves are checked too, as a reader may take the file again from disk rather
    // than this text; UTF-16 files (with their byte-order mark) are converted before the check.
    const auto size = bytes.getSize();
    const bool utf16 = Utf16Text::hasByteOrderMark (bytes.getData(), size);
    if (!utf16 && !detail::holdsOnlyXmlCharacters (std::string_view (static_cast<const char*> (bytes.getData()), size)))
        return std::nullopt;

    auto text = textFromBytes (bytes.getData(), bytes.getSize());
    if (!isAcceptable (text))
        return std::nullopt;
    return text;
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto text = loadAcceptableText (file, maxBytes);
    return text.has_value() && detail::endsAsADocument (*text) ? juce::parseXML (*text) : nullptr;
}
