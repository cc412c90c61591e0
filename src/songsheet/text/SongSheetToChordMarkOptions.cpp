/*
 * Turns the text chart's choices into settings text and back. Both methods have to keep the same
 * order of pieces; the defaults give "4|0|0|0".
 */
#include "songsheet/text/SongSheetToChordMarkOptions.h"

juce::String SongSheetToChordMarkOptions::toText() const
{
    return juce::String (barsPerRow) + "|" + juce::String (skipBarsAtStart) + "|" + (includeLyrics ? "1" : "0") + "|"
           + (openFileWhenFinished ? "1" : "0");
}

SongSheetToChordMarkOptions SongSheetToChordMarkOptions::fromText (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, "|\n", "");
    SongSheetToChordMarkOptions o;
    if (pieces.size() != 4)
        return o;

    // Text that does not start with a number reads as 0, and a flag is on only for exactly "1".
    o.barsPerRow = pieces[0].getIntValue();
    o.skipBarsAtStart = pieces[1].getIntValue();
    o.includeLyrics = pieces[2] == "1";
    o.openFileWhenFinished = pieces[3] == "1";
    return o;
}

