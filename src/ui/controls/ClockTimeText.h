#pragma once

#include <juce_core/juce_core.h>

/** The control bar's clock: the playhead time as "mmm:ss.mmm" text and a typed time read back. */
namespace ClockTimeText
{
/** "%03d:%02d.%03d" of minutes (whole hours dropped), seconds and milliseconds of |seconds|, the
    time rounded to the nearest millisecond: 3725.5 gives "002:05.500", -1.25 gives "000:01.250".
*/
juce::String format (double seconds);

/** A typed time in seconds: minutes before the first ":", seconds up to the first "." after it,
    milliseconds after that. Each part is read as its leading sign and digits (0 without any), so
    "90" is 90 s and "001:30.500" is 90.5 s. Any text gives a finite number.
*/
float parse (const juce::String& text);

/** The value of a text's leading sign and digits (after leading spaces), 0 when there are none;
    numbers beyond the int range stop at its limits.
*/
int leadingInteger (juce::StringRef text);
} // namespace ClockTimeText
