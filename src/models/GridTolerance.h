#pragma once

/** Seconds by which a time may fall short of a beat or bar line and still count as on it. Times
    kept in single precision (loops, bar lists) land up to a few tenths of a millisecond beside the
    line they were taken from in a long song; a look-up that put them in the beat or bar before
    would show a loop over bar 5 as starting in bar 4.
*/
namespace GridTolerance
{
constexpr double onLine = 1.0e-3;
} // namespace GridTolerance
