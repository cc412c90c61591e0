#pragma once

#include <vector>

namespace lyrevale::test
{
/** A synthesised piece of music with the times it was written with (seconds). */
struct RhythmAudio
{
    std::vector<double> samples;
    std::vector<double> beats;
    std::vector<double> downbeats;

    /** Where the harmony changes (for the waltz: every downbeat); empty for drums alone. */
    std::vector<double> chordChanges;
};

/** A 4/4 drum loop: kick on beats 1 and 3, snare on 2 and 4, closed hi-hat on every eighth, the
    first downbeat at firstDownbeat seconds, then numBars bars and one second of silence.
    Seeded noise, so the same every time.
*/
RhythmAudio makeDrumLoop (double bpm, int numBars, double sampleRate, double firstDownbeat);

/** A 3/4 waltz accompaniment: a bass note on beat 1 and the chord on beats 2 and 3, the harmony
    changing every bar (C, F, G, C, Am, Dm, G, C, repeated). pickupBeats chords (0 .. 2) of the last
    bar's harmony lead in, the first of them at `start` seconds; then numBars bars and one second
    of silence. The pickup's chord change counts as one.
*/
RhythmAudio makeWaltz (double bpm, int numBars, double sampleRate, double start, int pickupBeats = 0);
} // namespace lyrevale::test
