#pragma once

#include <optional>

/** The phrase trainer panel's conversions between the tempos it edits in BPM and the same tempos
    as percentages of the song's tempo, and the increment derived from a number of loops.
*/
struct PhraseTrainerValues
{
    /** A percentage of the song tempo in BPM (the panel's single-precision factor 0.01). */
    static float percentToBpm (float percent, double songTempo);

    /** A tempo as the nearest whole percentage of the song tempo (0 for a song without tempo). */
    static int bpmToPercent (double bpm, double songTempo);

    /** The increment that plays the tempos from start to end in `loops` steps (counted as a whole
        number, at least 2 when the end lies above the start). Nothing when start and end are one
        tempo and a single loop is asked for: there is no step to divide into.
    */
    static std::optional<float> incrementForLoops (float start, float end, float loops);
};
