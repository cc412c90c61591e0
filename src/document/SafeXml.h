#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** The one way the program reads XML that users hand it (songs, label-colour schemes, settings and
    the XML kept inside them).

    The framework's parser recurses once per element level, expands internal entities without limit,
    decodes an attribute value's references in time that grows with the square of its length, and can
    loop on bytes that are not well-formed UTF-8, so a small crafted file can exhaust the stack, the
    memory or the processor before anything of ours sees it. Text is therefore screened first:
    malformed UTF-8 and raw control characters are refused, and so are a document type or any other
    declaration ("<!DOCTYPE", "<!ENTITY", ...), nesting deeper than any of the program's formats needs
    and attribute values whose references would take too long to decode; a file larger than the
    caller's cap is not read at all. Comments and CDATA sections stay allowed; of the processing
    instructions only the XML declaration at the start is. Screened text is parsed from memory only,
    so nothing in it can refer to other files.
*/
class SafeXml
{
public:
    /** The deepest element nesting accepted; the program's own files stay under ten levels. */
    static constexpr int maxNestingDepth = 32;

    /** The framework's parser copies an attribute value's decoded text once for every reference
        ("&lt;", "&#10;", ...) in it, so decoding takes time that grows with a value's references times
        its length. The sum of that product over all values is limited to this many bytes: a tenth of
        a second of copying, far beyond any file the program writes (a 100 KB value may hold 5,000
        references), while a value of a few megabytes made only of references would keep the parser
        busy for hours.
    */
    static constexpr double maxAttributeReferenceWork = 5.0e8;

    /** Default cap of a file's size in bytes. */
    static constexpr juce::int64 defaultMaxFileBytes = 64 * 1024 * 1024;

    /** True when the text is well-formed UTF-8 without control characters that XML does not allow,
        holds no declaration, nests no deeper than maxNestingDepth and stays within
        maxAttributeReferenceWork.
    */
    static bool isAcceptable (const juce::String& text);

    /** Screens and parses; nullptr when the text is refused or is not well-formed XML, a text cut short
        among them (which the framework's parser would otherwise take for the part before the cut).
    */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Reads a file of at most maxBytes bytes, then screens and parses its text; nullptr when the file
        is missing, too large, refused or not well-formed.
    */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                                        juce::int64 maxBytes = defaultMaxFileBytes);

    /** The text of bytes as the program reads a file: UTF-16 after its byte-order mark, else UTF-8
        (after a UTF-8 byte-order mark), or Windows-1252 when the bytes are not UTF-8. Reads exactly
        `size` bytes: the framework's own conversion looks one byte beyond a buffer that holds nothing
        but a byte-order mark.
    */
    static juce::String textFromBytes (const void* data, size_t size);

    /** The text of a regular file of at most maxBytes bytes that passes isAcceptable, or nothing. */
    static std::optional<juce::String> loadAcceptableText (const juce::File& file,
                                                           juce::int64 maxBytes = defaultMaxFileBytes);
};
