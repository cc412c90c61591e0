#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The text rules of the notes lane, over the lane's "Markers" list tree: how many lines a note
    has, the line count of the longest note, which sets the lane height, and the text a new note
    gets. Free of components so that the lane and its tests share one copy. Message thread only.
*/
struct NotesLaneText
{
    /** Line breaks + 1; "\r\n" counts as one break, a lone "\r" or "\n" as one each. */
    static int countLines (const juce::String& text);

    /** The most lines among the list's notes ("markerText"); 1 for an empty list. */
    static int getMaxLines (const juce::ValueTree& list);

    /** The text of a new note. The search walks from the note at `startIndex` back to the first:
        a text beginning with a digit ends it without a result; a text of more than one character
        ending in digits gives that text with its trailing number raised by one ("Verse 2" gives
        "Verse 3", "Take9" gives "Take10"); other texts, and numbers beyond a 32-bit signed integer,
        pass on to the note before. Without a result, or with a negative start index, the text is
        the number of notes + 1.
    */
    static juce::String nextNoteText (const juce::ValueTree& list, int startIndex);

    /** The note font height: the whole-pixel part of 16 x the marker-lane scale. */
    static float getFontHeight (float markerLaneScale) noexcept;

    /** A note's width: its widest line in the font, rounded up, + 6; never less than 6. */
    static float getNoteWidth (const juce::String& text, const juce::Font& font);
};
