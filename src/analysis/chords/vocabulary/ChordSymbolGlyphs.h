#pragma once

#include <juce_core/juce_core.h>

/** The text that draws a chord label with the chord-symbol font: a sequence of the font's code
    points, in one of the notation styles (0 note names spelled in the key, 1 Nashville numbers,
    2 Roman numerals, upper case for major-type chords; other values count as 0). `keyIndex`
    (0..23; anything else counts as C major) spells the root or numbers it. With `stacked` the
    rest of the quality and the bass each start a new line (code 10).

    "%" gives the repeat sign, "N", "X" and the empty label the no-chord sign; a label whose root
    is none of these and no note name comes back unchanged.
*/
juce::String chordSymbolGlyphs (const juce::String& label, int keyIndex, int style, bool stacked);
