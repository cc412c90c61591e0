/*
 * Converts between seconds and clock texts of the form minutes:seconds.milliseconds. format rounds
 * to whole milliseconds and splits those with integer arithmetic. parse cuts a text at the colon
 * and dot and has leadingInteger read the parts, so malformed text yields a number rather than an
 * error.
 */
#include "ui/controls/ClockTimeText.h"

#include <cmath>

namespace ClockTimeText
{
juce::String format (double seconds)
{
    if (! std::isfinite (seconds))
        seconds = 0.0;

    // Far beyond any song: kept within what the integer arithmetic below can hold.
    const auto ms = (juce::int64) std::llround (std::abs (juce::jlimit (-1.0e12, 1.0e12, seconds)) * 1000.0);
    // Whole hours are taken off and the sign is already gone: 3725.25 seconds gives "002:05.250".
    // Rounding before the split lets 59.9996 carry over to "001:00.000".
    const auto minutes = ms / 60000 - (ms / 3600000) * 60;
    const auto wholeSeconds = ms / 1000 - (ms / 60000) * 60;
    const auto millis = ms % 1000;

    return juce::String (minutes).paddedLeft ('0', 3) + ":" + juce::String (wholeSeconds).paddedLeft ('0', 2) + "."
           + juce::String (millis).paddedLeft ('0', 3);
}

int leadingInteger (juce::StringRef text)
{
    auto p = text.text;
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // ASCII digits only: other scripts' digits are not part of a typed time.
    juce::int64 value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Capping at one above the int maximum at every digit keeps the next multiplication within
        // 64 bits and still lets a negative number reach the int minimum.
        value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (*p - '0'));
        ++p;
    }

    if (negative)
        return (int) juce::jmax ((juce::int64) std::numeric_limits<int>::min(), -value);

    return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value);
}

float parse (const juce::String& text)
{
    const int colon = text.indexOfChar (':');
    const int minutes = colon <= 0 ? 0 : leadingInteger (text.substring (0, colon));
    // Without a colon the index is -1, so the search starts at 0 and the whole text counts as
    // seconds.
    const int dot = text.indexOfChar (colon + 1, '.');
    const int seconds = leadingInteger (dot < 0 ? text.substring (colon + 1) : text.substring (colon + 1, dot));
    const int millis = dot < 0 ? 0 : leadingInteger (text.substring (dot + 1));

    return (float) ((double) minutes * 60.0 + (double) seconds + (double) millis * 0.001);
}
} // namespace ClockTimeText
