#include "library/LrcText.h"

#include "document/Identifiers.h"

#include <cmath>
#include <string>

namespace LrcTextDetail
{
/** The leading decimal integer of a text (blanks and one sign allowed before the digits; reading
    stops at the first other character; no digits give 0). Kept in a double so that no length of
    digits overflows.
*/
double readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    auto negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    double value = 0.0;
    for (; !p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
        value = value * 10.0 + (double) (*p - '0');

    return negative ? -value : value;
}

/** The leading digits of a fraction text as a decimal fraction ("5" 0.5, "05" 0.05, "345" 0.345). */
double readFraction (const juce::String& text)
{
    double value = 0.0, scale = 1.0;
    for (auto p = text.getCharPointer(); !p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
    {
        // Digits beyond a microsecond change nothing a float can hold.
        if (scale < 1.0e-9)
            break;
        scale *= 0.1;
        value += (double) (*p - '0') * scale;
    }
    return value;
}

juce::String twoDigits (juce::int64 value)
{
    return (value < 10 ? "0" : "") + juce::String (value);
}

bool isGapOrEmpty (const juce::String& text)
{
    return text.isEmpty() || text == LrcText::gapText;
}

/** The length of the word time ("<mm:ss>" or "<mm:ss.xx>", each part of digits alone) that starts at
    `at`, or 0 when none does there.
*/
size_t wordTimeLength (const std::string& text, size_t at)
{
    // Longer than any time of a song: the search for its end stays short on any line.
    constexpr size_t longest = 16;
    size_t digits = 0, colons = 0, points = 0;

    for (auto i = at + 1; i < text.size() && i - at <= longest; ++i)
    {
        const auto c = text[i];
        if (c >= '0' && c <= '9')
        {
            ++digits;
            continue;
        }

        // Every part holds a digit: one before the colon, one after it and one after the point.
        if (digits == 0)
            return 0;
        digits = 0;

        if (c == '>')
            return colons == 1 ? i - at + 1 : 0;
        if (c == ':' && colons == 0)
            ++colons;
        else if (c == '.' && colons == 1 && points == 0)
            ++points;
        else
            return 0;
    }
    return 0;
}

/** A line's words without the times of its single words ("<00:12.50>" before each word, as files
    timed word by word have them): only whole lines are timed here, and the tags would otherwise be
    shown and sung as words. Angle brackets that hold no time stay.
*/
juce::String withoutWordTimes (const juce::String& line)
{
    if (!line.containsChar ('<'))
        return line;

    // The marks looked for are ASCII, so the UTF-8 bytes are cut only between characters.
    const auto text = line.toStdString();
    std::string result;
    result.reserve (text.size());

    for (size_t i = 0; i < text.size();)
    {
        const auto length = text[i] == '<' ? wordTimeLength (text, i) : 0;
        if (length == 0)
        {
            result += text[i++];
            continue;
        }

        i += length;
        // A tag standing between blanks leaves one blank, not two.
        if (result.empty() || result.back() == ' ' || result.back() == '\t')
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
    }

    return juce::String::fromUTF8 (result.data(), (int) result.size()).trim();
}
} // namespace LrcTextDetail

namespace LrcText
{
juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    while (!p.isEmpty())
    {
        const auto c = *p;
        if (c == '\r' || c == '\n')
        {
            lines.add (juce::String (lineStart, p));
            ++p;
            if (c == '\r' && *p == '\n')
                ++p;
            lineStart = p;
        }
        else
        {
            ++p;
        }
    }

    if (lineStart != p)
        lines.add (juce::String (lineStart, p));

    return lines;
}

LineParts parseLine (const juce::String& rawLine)
{
    LineParts parts;
    const auto line = rawLine.trim();

    if (line.isEmpty())
        return parts;

    if (line[0] != '[')
    {
        parts.error = "Expecting line to start with '['";
        return parts;
    }

    int depth = 1;
    const auto length = line.length();

    for (int i = 1; i < length; ++i)
    {
        const auto c = line[i];
        if (c == '[')
            ++depth;
        else if (c == ']' && --depth == 0)
        {
            parts.bracket = line.substring (1, i);
            if (parts.bracket.isEmpty())
                parts.error = "Empty brackets";
            else
                parts.text = line.substring (i + 1).trimStart();
            return parts;
        }
    }

    parts.error = "Missing ']'";
    return parts;
}

double parseTimeTag (const juce::String& content)
{
    using namespace LrcTextDetail;

    if (content.isEmpty() || !juce::String ("-+0123456789").containsChar (content[0]))
        return -1.0;

    const auto colon = content.indexOfChar (':');
    if (colon < 0)
        return -1.0;

    const auto rest = content.substring (colon + 1);

    // "mm:ss:xx" is no time here: such a line is left out rather than guessed at.
    if (rest.containsChar (':'))
        return -1.0;

    const auto point = rest.indexOfChar ('.');
    const auto secondsText = point >= 0 ? rest.substring (0, point) : rest;
    const auto fractionText = point >= 0 ? rest.substring (point + 1) : juce::String();

    const auto minutes = readLeadingInteger (content.substring (0, colon));
    const auto seconds = readLeadingInteger (secondsText);
    const auto value = minutes * 60.0 + seconds + readFraction (fractionText);

    // Times are kept in single precision, as the song stores them; beyond its range is no time.
    const auto single = (float) value;
    return std::isfinite (single) ? (double) single : -1.0;
}

juce::String formatTimeTag (double seconds)
{
    using namespace LrcTextDetail;

    // Whole hundredths first, so that 59.996 s becomes [01:00.00] rather than a hundredth of 100.
    // Limited to a span whose hundredths an int64 holds (far beyond any song).
    const auto clamped = juce::jlimit (0.0, 1.0e12, (double) (float) seconds);
    const auto hundredths = (juce::int64) std::llround (std::isfinite (clamped) ? clamped * 100.0 : 0.0);
    const auto minutes = hundredths / 6000;
    const auto secs = (hundredths / 100) % 60;
    const auto fraction = hundredths % 100;

    return "[" + twoDigits (minutes) + ":" + twoDigits (secs) + "." + twoDigits (fraction) + "]";
}

juce::String timeToText (double seconds)
{
    return juce::String ((float) seconds);
}

juce::ValueTree makeLine (double startSeconds, const juce::String& text)
{
    juce::ValueTree line (IDs::Marker);
    line.setProperty (IDs::startTime, timeToText (startSeconds), nullptr);
    line.setProperty (IDs::markerText, text, nullptr);
    return line;
}

void fillEndTimes (juce::ValueTree& lyric, double songLengthSeconds)
{
    const auto count = lyric.getNumChildren();

    for (int i = 0; i < count; ++i)
    {
        auto line = lyric.getChild (i);
        if (i + 1 < count)
            line.setProperty (IDs::endTime, lyric.getChild (i + 1).getProperty (IDs::startTime), nullptr);
        else
            line.setProperty (IDs::endTime, songLengthSeconds, nullptr);
    }
}

ParsedLrc parseLrc (const juce::String& text, double songLengthSeconds)
{
    static const char* const knownKeys[] { "ar", "al", "ti", "au", "length", "offset", "by" };

    ParsedLrc result;
    result.lyric = juce::ValueTree (IDs::Lyric);
    auto timedLines = 0;

    for (const auto& line : splitLines (text))
    {
        const auto parts = parseLine (line);

        if (parts.error.isNotEmpty())
        {
            result.errors.add (parts.error);
            if (result.errors.size() > maxBadLines)
            {
                result.failed = true;
                return result;
            }
            continue;
        }

        if (parts.bracket.isEmpty())
            continue;

        if (const auto time = parseTimeTag (parts.bracket); time >= 0.0)
        {
            if (timedLines++ == 0 && time > 0.0)
                result.lyric.appendChild (makeLine (0.0, gapText), nullptr);

            const auto words = LrcTextDetail::withoutWordTimes (parts.text);
            result.lyric.appendChild (makeLine (time, LrcTextDetail::isGapOrEmpty (words) ? gapText : words), nullptr);
            continue;
        }

        const auto colon = parts.bracket.indexOfChar (':');
        if (colon < 0)
            continue;

        const auto key = parts.bracket.substring (0, colon).toLowerCase();
        for (const auto* known : knownKeys)
            if (key == known)
                result.tags.emplace_back (key, parts.bracket.substring (colon + 1));
    }

    fillEndTimes (result.lyric, songLengthSeconds);
    return result;
}

bool holdsLines (const juce::String& text)
{
    const auto parsed = parseLrc (text, 0.0);
    return !parsed.failed && parsed.lyric.getNumChildren() > 0;
}

juce::ValueTree spreadPlainText (const juce::String& text, double songLengthSeconds)
{
    const auto length = songLengthSeconds > 1.0 ? songLengthSeconds : 180.0;

    juce::StringArray lines;
    for (const auto& line : splitLines (text))
        if (line.trim().isNotEmpty())
            lines.add (line);

    juce::ValueTree lyric (IDs::Lyric);
    const auto n = lines.size();
    // Five seconds before the first line and after the last, less for a song too short to spare them,
    // so that every line starts after the one before it.
    const auto margin = juce::jmin (5.0, length / 4.0);
    const auto step = (float) ((length - 2.0 * margin) / juce::jmax (1, n));
    auto previousEnd = 0.0f;
    auto nextStart = (float) margin;

    for (int i = 0; i < n; ++i)
    {
        if (i == 0 && lines[i] == gapText)
            nextStart = 0.0f;

        if (previousEnd < nextStart)
        {
            auto gap = makeLine (previousEnd, gapText);
            gap.setProperty (IDs::endTime, timeToText (nextStart), nullptr);
            lyric.appendChild (gap, nullptr);
        }

        const auto end = nextStart + step;
        auto line = makeLine (nextStart, lines[i]);
        line.setProperty (IDs::endTime, timeToText (end), nullptr);
        lyric.appendChild (line, nullptr);
        previousEnd = nextStart = end;
    }

    if (n > 0 && previousEnd < length && lines[n - 1] != gapText)
        lyric.appendChild (makeLine (previousEnd, gapText), nullptr);

    fillEndTimes (lyric, length);
    return lyric;
}
} // namespace LrcText
