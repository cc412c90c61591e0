/*
 * Turns pairs of 32-bit engine outputs into doubles; uniform and normal both draw through
 * draw53Bits, so they advance one common sequence.
 */
#include "analysis/chords/training/RandomSource.h"

#include <cmath>
#include <cstdlib>

RandomSource::RandomSource()
    : engine (5489u)
{
    engine.seed ((uint32_t) std::rand());
}

RandomSource::RandomSource (uint32_t seed)
    : engine (seed)
{
}

double RandomSource::draw53Bits()
{
    // Two statements fix which output is a and which is b; within one expression the order of the
    // calls would be unspecified.
    const uint32_t a = engine();
    const uint32_t b = engine();
    // The shift leaves 21 bits of a below the 32 bits of b, so the largest result is 2^53 - 1,
    // which a double holds exactly.
    return (double) b * 2097152.0 + (double) (a >> 11);
}

double RandomSource::uniform()
{
    const double unit = draw53Bits() * 0x1.0p-53;
    return low + (high - low) * unit;
}

double RandomSource::normal()
{
    double u = 0.0, v = 0.0, s = 0.0;
    for (;;)
    {
        u = draw53Bits() * 0x1.0p-52 - 1.0;
        v = draw53Bits() * 0x1.0p-52 - 1.0;
        s = u * u + v * v;
        // Points outside the unit circle are redrawn; nonzero u and v keep s above 0 for the
        // logarithm and the division.
        if (s < 1.0 && u != 0.0 && v != 0.0)
            break;
    }

    // Computed directly, the logarithm of a small s keeps full relative accuracy in double precision.
    return normalMean + normalDeviation * u * std::sqrt (-2.0 * std::log (s) / s);
}
