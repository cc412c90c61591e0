#pragma once

/** One time signature of a song, as a "Marker" child of the song's "TimeSigs" tree holds it. */
struct TimeSignature
{
    /** Seconds: the bar line where it begins. */
    double startTime = 0.0;

    /** Beats per bar. */
    int numerator = 4;

    /** Beat unit. */
    int denominator = 4;

    /** 0-based index of the bar line where it begins. */
    int barNumber = 0;

    /** True when the time signature was placed where there was no bar line, so a bar line was made for it. */
    bool addedBar = false;

    bool operator== (const TimeSignature&) const = default;

    /** Same start, bar, numerator and denominator: what the beat grid is laid out from. */
    bool hasSameLayout (const TimeSignature& other) const noexcept
    {
        return startTime == other.startTime && barNumber == other.barNumber && numerator == other.numerator &&
               denominator == other.denominator;
    }
};

/** How the time-signature editor re-lays the bars from a changed time signature to the next one
    (the values are those of its "How to distribute beats:" choice; any other value changes no bars).
*/
enum class TimeSignatureEditKind : int
{
    keepExistingBars = 0,
    keepExistingBeats = 1,
    useFixedBpm = 2,
    useNumberOfBars = 3
};
