#pragma once

#include <juce_core/juce_core.h>

/** The remembered choices of the text chord-chart export; a plain value. */
struct SongSheetToChordMarkOptions
{
    int skipBarsAtStart = 0;
    int barsPerRow = 4;
    bool includeLyrics = false;
    bool openFileWhenFinished = false;

    bool operator== (const SongSheetToChordMarkOptions& o) const noexcept
    {
        return skipBarsAtStart == o.skipBarsAtStart && barsPerRow == o.barsPerRow && includeLyrics == o.includeLyrics
               && openFileWhenFinished == o.openFileWhenFinished;
    }

    /** The settings text: bars per row, skipped bars and the two flags ("1" or "0"), joined by "|". */
    juce::String toText() const;

    /** Reads the settings text; anything but four pieces (split at "|" and line feeds) gives the
        defaults. */
    static SongSheetToChordMarkOptions fromText (const juce::String& text);
};
