#include "document/Identifiers.h"
#include "ui/markers/NotesLaneText.h"
#include "ui/workspace/WorkAreaLayout.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
juce::ValueTree makeNotes (std::initializer_list<const char*> texts)
{
    juce::ValueTree list (IDs::Markers);
    float time = 0.0f;

    for (const auto* text : texts)
    {
        juce::ValueTree note (IDs::Marker);
        note.setProperty (IDs::startTime, time, nullptr);
        note.setProperty (IDs::endTime, time + 1.0f, nullptr);
        note.setProperty (IDs::markerText, juce::String::fromUTF8 (text), nullptr);
        list.appendChild (note, nullptr);
        time += 10.0f;
    }

    return list;
}
} // namespace

TEST (NotesLaneText, NewNotesContinueTheNearestEarlierNumberedText)
{
    struct Case
    {
        std::initializer_list<const char*> notes;
        int startIndex; // the note at the insertion time, -1 before the first or for no time
        const char* expected;
    };

    const Case cases[] = {
        { {}, -1, "1" },
        { { "Intro", "Solo 1" }, 1, "Solo 2" },
        { { "Intro", "Solo 1" }, 0, "3" },         // only notes up to the insertion time count
        { { "Solo 1", "Intro" }, 1, "Solo 2" },    // texts without a number are passed over
        { { "Verse 2" }, 0, "Verse 3" },
        { { "Take9" }, 0, "Take10" },
        { { "Mix 007" }, 0, "Mix 8" },             // the number is read, not its digits
        { { "Solo 1", "2nd chorus" }, 1, "3" },    // a text starting with a digit ends the search
        { { "7" }, 0, "2" },
        { { "A", "B" }, 1, "3" },
        { { "Verse 2 " }, 0, "2" },                // the number must end the text
        { { "Solo 1", "Intro" }, -1, "3" },        // no insertion time: numbered by count
        { { "Solo 1" }, 5, "Solo 2" },             // an index past the end starts at the last note
        // Numbers beyond a 32-bit signed integer cannot be raised: the search goes on.
        { { "Take 3", "Take 99999999999" }, 1, "Take 4" },
        { { "Take 2147483647" }, 0, "2" },
        { { "Take 2147483646" }, 0, "Take 2147483647" },
    };

    for (const auto& c : cases)
    {
        const auto list = makeNotes (c.notes);
        SCOPED_TRACE (juce::String (c.startIndex) + " " + list.toXmlString());
        EXPECT_EQ (NotesLaneText::nextNoteText (list, c.startIndex), juce::String (c.expected));
    }
}

TEST (NotesLaneText, TheLongestNoteSetsTheLineCount)
{
    struct Case
    {
        std::initializer_list<const char*> notes;
        int maxLines;
    };

    const Case cases[] = {
        { {}, 1 },
        { { "" }, 1 },
        { { "one line" }, 1 },
        { { "a", "two\nlines" }, 2 },
        { { "crlf\r\ncounts once", "x" }, 2 },
        { { "lone\rreturn\nand newline" }, 3 },
        { { "trailing break\n" }, 2 },
        { { "a\n\n\nb", "c\nd" }, 4 },
    };

    for (const auto& c : cases)
    {
        const auto list = makeNotes (c.notes);
        SCOPED_TRACE (list.toXmlString());
        EXPECT_EQ (NotesLaneText::getMaxLines (list), c.maxLines);
    }
}

TEST (NotesLaneText, FontHeightAndLaneHeightFollowTheMarkerLaneScale)
{
    struct Case
    {
        float scale;
        float fontHeight;
        int lines, laneHeight;
    };

    const Case cases[] = {
        { 1.0f, 16.0f, 1, 24 },
        { 1.0f, 16.0f, 2, 40 },
        { 1.5f, 24.0f, 2, 56 },
        { 1.2f, 19.0f, 3, 65 }, // 19.2 is cut to whole pixels
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        EXPECT_EQ (NotesLaneText::getFontHeight (c.scale), c.fontHeight);
        EXPECT_EQ (WorkAreaLayout::getNoteLaneHeight (c.lines, c.scale), c.laneHeight);
    }
}

TEST (NotesLaneText, ANoteIsAsWideAsItsLongestLine)
{
    const juce::Font font (16.0f);
    const auto longest = std::ceil (font.getStringWidthFloat ("a much longer second line"));

    EXPECT_EQ (NotesLaneText::getNoteWidth ("", font), 6.0f);
    EXPECT_EQ (NotesLaneText::getNoteWidth ("short\na much longer second line\nmid", font), longest + 6.0f);
    EXPECT_EQ (NotesLaneText::getNoteWidth ("a much longer second line", font), longest + 6.0f);
}
