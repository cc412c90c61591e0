#pragma once

#include "analysis/dsp/Block2d.h"

#include <memory>
#include <vector>

/** The chroma of one frequency sub-band: one row per constant-Q frame (frame chroma) or per beat
    (beat chroma) and 12 columns, column c being pitch class c (MIDI note mod 12, 0 = C).
*/
struct Chromagram
{
    Block2d<float> values;

    /** Seconds per row of frame chroma; 0 in beat chroma. */
    float framePeriod = 0.0f;

    /** Start time in seconds of every row of beat chroma; empty in frame chroma. */
    std::vector<double> frameTimes;
};

/** A recogniser's sub-band chroma, one per band in band order. */
using ChromagramBands = std::shared_ptr<std::vector<Chromagram>>;
