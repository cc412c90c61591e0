#include "document/SafeXml.h"

#include <string_view>

namespace detail
{
// The deepest element nesting in the text, or -1 when the text holds a declaration. Counting matches
// the framework's parser: every "</" ends the open element whatever its name, comments, CDATA and
// processing instructions are skipped whole, and a '>' inside a quoted attribute value does not end a
// tag. Scanning stops early once the limit is passed.
int screenXmlNesting (std::string_view text, int limit)
{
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
            char quote = 0;
            size_t j = i + 1;
            for (; j < text.size(); ++j)
            {
                const auto c = text[j];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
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
} // namespace detail

bool SafeXml::isAcceptable (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto depth = detail::screenXmlNesting (std::string_view (utf8, text.getNumBytesAsUTF8()), maxNestingDepth);
    return depth >= 0 && depth <= maxNestingDepth;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (!isAcceptable (text))
        return nullptr;
    return juce::parseXML (text);
}

std::optional<juce::String> SafeXml::loadAcceptableText (const juce::File& file, juce::int64 maxBytes)
{
    if (!file.existsAsFile() || file.getSize() > maxBytes)
        return std::nullopt;

    // Read through a capped stream as well: the file may grow between the size check and the read.
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1) > (size_t) maxBytes)
        return std::nullopt;

    auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    if (!isAcceptable (text))
        return std::nullopt;
    return text;
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto text = loadAcceptableText (file, maxBytes);
    return text.has_value() ? juce::parseXML (*text) : nullptr;
}
