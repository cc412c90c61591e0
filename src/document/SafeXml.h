#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** The one way the program reads XML that users hand it (songs, label-colour schemes, settings and
    the XML kept inside them).

    The framework's parser recurses once per element level and expands internal entities without
    limit, so a small crafted file can exhaust the stack or the memory before anything of ours sees
    it, and it can loop on bytes that are not well-formed UTF-8. Text is therefore screened first:
    malformed UTF-8 and raw control characters are refused, and so are a document type or any other declaration ("<!DOCTYPE",
    "<!ENTITY", ...) and nesting deeper than any of the program's formats needs; a
    file larger than the caller's cap is not read at all. Comments and CDATA sections stay allowed;
    of the processing instructions only the XML declaration at the start is. Screened text is parsed from memory only, so nothing in it can refer
    to other files.
*/
class SafeXml
{
public:
    /** The deepest element nesting accepted; the program's own files stay under ten levels. */
    static constexpr int maxNestingDepth = 32;

    /** Default cap of a file's size in bytes. */
    static constexpr juce::int64 defaultMaxFileBytes = 64 * 1024 * 1024;

    /** True when the text is well-formed UTF-8 without control characters that XML does not allow,
        holds no declaration and nests no deeper than maxNestingDepth.
    */
    static bool isAcceptable (const juce::String& text);

    /** Screens and parses; nullptr when the text is refused or is not well-formed XML. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Reads a file of at most maxBytes bytes, then screens and parses its text; nullptr when the file
        is missing, too large, refused or not well-formed.
    */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                                        juce::int64 maxBytes = defaultMaxFileBytes);

    /** The text of a file of at most maxBytes bytes that passes isAcceptable, or nothing. */
    static std::optional<juce::String> loadAcceptableText (const juce::File& file,
                                                           juce::int64 maxBytes = defaultMaxFileBytes);
};
