/*
 * Derives line counts, font and width measures and the text of a new note from plain strings and
 * the list tree. Nothing is stored and the list is only read. The text for a new note comes from a
 * backward search that hands texts ending in a number to a helper and falls back to counting the
 * notes.
 */
#include "ui/markers/NotesLaneText.h"

#include "document/Identifiers.h"

#include <cmath>
#include <limits>

namespace NotesLaneTextDetail
{
bool isAsciiDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

/** The text with its trailing number raised by one; empty when the number does not fit. */
juce::String incrementTrailingNumber (const juce::String& text)
{
    // The text must end in a digit, which nextNoteText checks first; without one, a 1 would be
    // appended. Leading zeros are lost: "Take007" becomes "Take8".
    auto digitsStart = text.length();

    while (digitsStart > 0 && isAsciiDigit (text[digitsStart - 1]))
        --digitsStart;

    long long value = 0;

    for (auto i = digitsStart; i < text.length(); ++i)
    {
        value = value * 10 + (text[i] - '0');

        // Checking after each digit stops a long run of digits before it can overflow the long
        // long.
        if (value > std::numeric_limits<int>::max())
            return {};
    }

    // The largest int is refused as well, since adding one to it would overflow.
    if (value == std::numeric_limits<int>::max())
        return {};

    return text.substring (0, digitsStart) + juce::String ((int) value + 1);
}
} // namespace NotesLaneTextDetail

int NotesLaneText::countLines (const juce::String& text)
{
    int lines = 1;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '\r')
        {
            if (*p == '\n')
                ++p;

            ++lines;
        }
        else if (c == '\n')
        {
            ++lines;
        }
    }

    return lines;
}

int NotesLaneText::getMaxLines (const juce::ValueTree& list)
{
    int most = 1;

    for (const auto& note : list)
        most = juce::jmax (most, countLines (note[IDs::markerText].toString()));

    return most;
}

juce::String NotesLaneText::nextNoteText (const juce::ValueTree& list, int startIndex)
{
    using namespace NotesLaneTextDetail;

    // A start index past the end is clamped to the last note. An empty list gives -1, so the loop
    // is skipped and the result is "1".
    for (auto i = juce::jmin (startIndex, list.getNumChildren() - 1); i >= 0; --i)
    {
        const auto text = list.getChild (i)[IDs::markerText].toString();

        if (isAsciiDigit (text[0]))
            break;

        if (text.length() > 1 && isAsciiDigit (text.getLastCharacter()))
            if (auto next = incrementTrailingNumber (text); next.isNotEmpty())
                return next;
    }

    return juce::String (list.getNumChildren() + 1);
}

float NotesLaneText::getFontHeight (float markerLaneScale) noexcept
{
    // A scale of 1.3 gives 20.8, which is cut to 20.
    return (float) (int) (16.0f * markerLaneScale);
}

float NotesLaneText::getNoteWidth (const juce::String& text, const juce::Font& font)
{
    float widest = 0.0f;

    for (const auto& line : juce::StringArray::fromLines (text))
        widest = juce::jmax (widest, std::ceil (font.getStringWidthFloat (line)));

    return juce::jmax (6.0f, widest + 6.0f);
}
