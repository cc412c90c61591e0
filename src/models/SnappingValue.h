#pragma once

#include <juce_core/juce_core.h>

/** How times snap to the beat grid; stored as an int in the song's "Beats" "Snapping" property.

    The values a user can choose are None..BarIfClose and Eighth..SixtyFourthTriplet; a selector
    that offers them uses item id = value + 1. CurrentSetting follows the song's setting and
    DefaultBeat resolves to Beat; neither is offered.
*/
enum class SnappingValue
{
    None = 0,
    Auto = 1,
    Bar = 2,
    HalfNote = 3,
    Beat = 4,
    BarIfClose = 5,
    CurrentSetting = 6,
    DefaultBeat = 7,
    Eighth = 8,
    Sixteenth = 9,
    ThirtySecond = 10,
    SixtyFourth = 11,
    HundredTwentyEighth = 12,
    HalfTriplet = 13,
    QuarterTriplet = 14,
    EighthTriplet = 15,
    SixteenthTriplet = 16,
    ThirtySecondTriplet = 17,
    SixtyFourthTriplet = 18
};

/** Step length in quarter notes; 0 for the values without one (None, Auto, Bar, BarIfClose,
    CurrentSetting, DefaultBeat).
*/
double getSnapFraction (SnappingValue value) noexcept;

/** Steps in a bar of the given number of beats (HalfNote, HalfTriplet and QuarterTriplet count
    2, 3 and 6 whatever the bar); 1 for the values without a step length. Auto counts as HalfNote.
*/
int getSnapStepsInBar (SnappingValue value, int beatsPerBar) noexcept;

/** The name a selector shows ("Half note", "1/8 Triplet"); empty for the values that are not offered. */
juce::String getSnappingDisplayName (SnappingValue value);

/** True for the values a user can choose. */
bool isUserSnappingValue (SnappingValue value) noexcept;

/** The value stored as an int; numbers outside 0..18 read as Auto, the default. */
SnappingValue snappingValueFromInt (int value) noexcept;

template<>
struct juce::VariantConverter<SnappingValue>
{
    static SnappingValue fromVar (const juce::var& v) { return snappingValueFromInt ((int) v); }
    static juce::var toVar (SnappingValue value) { return (int) value; }
};
