#pragma once

#include "analysis/chords/ChordClassifier.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the chord lane's "Tidy up timings" and chord simplification do to a list of chords, as
// functions over plain values; the lane applies the result to its markers with undo.

/** The glyph text of the chord-symbol font for a stored chord label: the label raised by
    `transpose` semitones, spelled or numbered for `keyIndex` (0..23) in a notation format (0
    chord symbols, 1 Nashville numbers, 2 Roman numerals). With `stacked` a line break (code 10)
    stands before the extensions and before the bass.
*/
juce::String chordDisplayGlyphs (const juce::String& label, int transpose, int keyIndex, int notationFormat,
                                 bool stacked);

/** The glyph text of chordDisplayGlyphs written with ordinary characters: flats and sharps as the
    music signs, the slash, the repeat sign as "%", no chord as "N.C.", degree digits and quality
    marks as their text. Line breaks stay.
*/
juce::String readableChordGlyphs (const juce::String& glyphs);

/** The glyph text as the chord-symbol typeface draws it (SheetTypefaces::chordSymbols): a plain
    major chord is its root alone, so its major sign is left out before the end, a slash or a line
    break ("F", "F/A"), together with a line break that only led to it; the sign stays before an
    extension.
*/
juce::String chordFontGlyphs (const juce::String& glyphs);

/** chordDisplayGlyphs for the chord-symbol typeface: the text the chord lane and the song sheet
    draw and measure.
*/
juce::String chordDisplayText (const juce::String& label, int transpose, int keyIndex, int notationFormat,
                               bool stacked);

/** Which chords a tidy-up of chord timings moves, as indices in lane (time) order.

    With no chord selected every chord is tidied. Otherwise the selected chords are, together with
    the unselected chords just before the first selected one that start in the same bar (so a bar
    is aligned as a whole). `barOfTime` names the bar of the grid that holds a time.
    `deselectAfterwards` is set when fewer than two chords or all of them are selected.
*/
std::vector<int> chordsToTidy (const std::vector<double>& startTimes, const std::vector<bool>& selected,
                               const std::function<int (double)>& barOfTime, bool& deselectAfterwards);

/** The outcome of simplifying a run of chords: for each chord in order its new label, or none
    when the chord is merged into the one before it (its marker goes; on a contiguous lane the
    neighbour grows over it).

    `level` (clamped to 0..3) and `keepBass` are the settings "SimplifyChords" and
    "SimplifyChordsShowBass". A label whose quality the vocabulary does not know stays as it is.
*/
std::vector<std::optional<std::string>> simplifiedChordLabels (const std::vector<ChordClassifier::LabeledSegment>& chords,
                                                               int level, bool keepBass);
