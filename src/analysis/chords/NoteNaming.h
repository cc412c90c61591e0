#pragma once

#include <string>

/** The note name of a frequency: the MIDI note nearest to 12 (log2 f - log2 reference) + 69 (in
    single precision, halves away from zero), named with the flat spelling of C major ("C", "Db",
    ... "B") and followed by its octave, note / 12 - 1. With a reference of 440 Hz, 440 Hz gives
    "A4" and 32.7032 Hz "C1". Meant for notes 0 and above (about 8.2 Hz and up at 440 Hz).
*/
std::string frequencyNoteName (float frequency, float reference);
