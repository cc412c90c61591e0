#pragma once

#include <vector>

namespace lyrevale::test
{
/** How a chord is rendered for the chord feature tests. */
enum class ChordVoice
{
    sine, // one pure tone per note
    piano // the program's own piano samples, transposed to each note
};

/** A chord at 11025 Hz: the given MIDI notes, each also one to five octaves above
    (where below MIDI 100), so that every register of the analysis hears it (roots from MIDI 29 to
    42 put chord notes near the centre of every sub-band); sharpCents detunes
    every note. Peak level about 0.5.
*/
std::vector<double> renderChord (const std::vector<int>& notes, ChordVoice voice, double seconds,
                                 double sharpCents = 0.0);

/** Chords one after the other, each `secondsEach` long. */
std::vector<double> renderProgression (const std::vector<std::vector<int>>& chords, ChordVoice voice,
                                       double secondsEach);
} // namespace lyrevale::test
