#pragma once

#include "analysis/dsp/Block2d.h"

#include <string>

/** Median-filter harmonic/percussive separation of a spectrogram S (frames x bins).

    H is S median-filtered along time (each bin over harmonicWidth frames) and P along frequency
    (each frame over percussiveWidth bins), both with mirrored edges. They become masks: hard
    (1 where P <= H for the harmonic mask, the opposite for the percussive one), or soft,
    (H^2 + 5e-10) / (H^2 + m_h^2 P^2 + 1e-9) and (P^2 + 5e-10) / (P^2 + m_p^2 H^2 + 1e-9), where both
    masks are 0 wherever H and P are below 1e-10 unless both margins are 1. With applyToInput the
    masks are then multiplied by S (by its square root with useSquareRoot).

    harmonicOut and percussiveOut receive the masks or the masked spectrograms. With a debug folder
    the inputs, masks and masked spectrograms are written there as "blok" matrix files (no folder
    is created, nothing is reported). Always returns true. Safe on any thread.
*/
bool computeHarmonicPercussiveMasks (const Block2d<float>& S, bool hardMasks, bool applyToInput, int harmonicWidth,
                                     int percussiveWidth, float harmonicMargin, float percussiveMargin,
                                     bool useSquareRoot, Block2d<float>& harmonicOut, Block2d<float>& percussiveOut,
                                     const std::string& debugFolder);
