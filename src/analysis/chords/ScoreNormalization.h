#pragma once

#include <cstdint>

/** How a vector of chroma values or model scores is normalised. Stored as a 32-bit integer in the
    chord-model header, so any stored value survives a read; the routines that apply it treat the
    values they do not know as None.
*/
enum class ScoreNormalization : std::int32_t
{
    None = 0,
    L1 = 1,
    L2 = 2,
    MinMax = 3,
    Max = 4
};
