#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

/** Helpers shared by the MusicXML writer's parts: rounding, snapping, indentation and the
    document's line buffer.
*/
namespace MusicXmlText
{
/** Rounds half to even, as the writer's snapping does. */
inline int roundEven (double v) { return (int) std::nearbyint (v); }

/** A position snapped to the nearest multiple of the grid, within 0..M. */
inline int snapTo (int p, int grid, int M) { return std::clamp (grid * roundEven ((double) p / grid), 0, M); }

/** The indentation of a line (at most 15 spaces): shared strings, made once. */
inline const juce::String& ind (int n)
{
    static const std::array<juce::String, 16> spaces = []
    {
        std::array<juce::String, 16> a;
        for (int i = 0; i < 16; ++i)
            a[(size_t) i] = juce::String::repeatedString (" ", i);
        return a;
    }();
    return spaces[(size_t) std::clamp (n, 0, 15)];
}
} // namespace MusicXmlText

/** The lines of a MusicXML document, kept as UTF-8 in one growing buffer, each followed by a line
    feed. Lines are added whole, as an element with its value, or piece by piece between
    begin() and end(), so a long document costs no allocation per line.
*/
class MusicXmlLines
{
public:
    void add (const juce::String& text)
    {
        append (text);
        buffer.push_back ('\n');
        ++count;
    }

    void add (const char* text)
    {
        buffer.append (text);
        buffer.push_back ('\n');
        ++count;
    }

    /** A line of fixed text at an indentation. */
    void add (int indent, const char* text)
    {
        begin (indent);
        buffer.append (text);
        end();
    }

    /** A line "<tag>value</tag>" at an indentation. */
    template <typename Value>
    void element (int indent, const char* tag, const Value& value)
    {
        begin (indent) << '<' << tag << '>' << value << "</" << tag << '>';
        end();
    }

    /** Streamed after a line's last piece: ends the line. */
    enum EndOfLine
    {
        endOfLine
    };

    /** Starts a line at an indentation; its pieces follow with <<, and endOfLine (or end()) closes it. */
    MusicXmlLines& begin (int indent)
    {
        buffer.append ((size_t) std::clamp (indent, 0, 15), ' ');
        return *this;
    }

    void end()
    {
        buffer.push_back ('\n');
        ++count;
    }

    void operator<< (EndOfLine) { end(); }

    MusicXmlLines& operator<< (const char* text)
    {
        buffer.append (text);
        return *this;
    }

    MusicXmlLines& operator<< (char c)
    {
        buffer.push_back (c);
        return *this;
    }

    MusicXmlLines& operator<< (const juce::String& text)
    {
        append (text);
        return *this;
    }

    MusicXmlLines& operator<< (int value)
    {
        char digits[16];
        const auto result = std::to_chars (digits, digits + sizeof (digits), value);
        buffer.append (digits, result.ptr);
        return *this;
    }

    // Numbers other than int are written as the caller formats them.
    MusicXmlLines& operator<< (double) = delete;
    MusicXmlLines& operator<< (float) = delete;
    MusicXmlLines& operator<< (bool) = delete;

    /** Appends all lines of another buffer. */
    void add (const MusicXmlLines& other)
    {
        buffer += other.buffer;
        count += other.count;
    }

    void reserve (size_t bytes) { buffer.reserve (bytes); }
    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }

    /** Every line followed by a line feed. */
    const std::string& getText() const noexcept { return buffer; }

    /** The lines one by one (a line holding a line feed of its own comes back as two). */
    juce::StringArray toStringArray() const
    {
        juce::StringArray lines;
        size_t start = 0;
        for (auto end = buffer.find ('\n'); end != std::string::npos; end = buffer.find ('\n', start))
        {
            lines.add (juce::String::fromUTF8 (buffer.data() + start, (int) (end - start)));
            start = end + 1;
        }
        return lines;
    }

private:
    void append (const juce::String& text) { buffer.append (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    std::string buffer;
    int count = 0;
};
