/*
 * Maps snapping values to step lengths, step counts and display names through stateless switch
 * tables. Step length and step count mirror each other: for the values that scale with the bar,
 * length times count gives the number of beats, as with Eighth, where 1/2 times 2 * b is b. The
 * name table also decides which values a user may choose, so a new enumerator needs a row in each
 * table and a look at the range check in snappingValueFromInt().
 */
#include "models/SnappingValue.h"

// clang-format off

double getSnapFraction (SnappingValue value) noexcept
{
    // A triplet step is two thirds of the plain one, three in the time of two: EighthTriplet is
    // 1/2 * 2/3 = 1/3, HalfTriplet 2 * 2/3 = 4/3.
    switch (value)
    {
        case SnappingValue::HalfNote:            return 2.0;
        case SnappingValue::Beat:                return 1.0;
        case SnappingValue::Eighth:              return 1.0 / 2.0;
        case SnappingValue::Sixteenth:           return 1.0 / 4.0;
        case SnappingValue::ThirtySecond:        return 1.0 / 8.0;
        case SnappingValue::SixtyFourth:         return 1.0 / 16.0;
        case SnappingValue::HundredTwentyEighth: return 1.0 / 32.0;
        case SnappingValue::HalfTriplet:         return 4.0 / 3.0;
        case SnappingValue::QuarterTriplet:      return 2.0 / 3.0;
        case SnappingValue::EighthTriplet:       return 1.0 / 3.0;
        case SnappingValue::SixteenthTriplet:    return 1.0 / 6.0;
        case SnappingValue::ThirtySecondTriplet: return 1.0 / 12.0;
        case SnappingValue::SixtyFourthTriplet:  return 1.0 / 24.0;
        // Zero means "no step length", so a caller has to test for it before dividing by the
        // result.
        case SnappingValue::None:
        case SnappingValue::Auto:
        case SnappingValue::Bar:
        case SnappingValue::BarIfClose:
        case SnappingValue::CurrentSetting:
        case SnappingValue::DefaultBeat:
        default:                                 return 0.0;
    }
}

int getSnapStepsInBar (SnappingValue value, int b) noexcept
{
    // Rows with b are b divided by the step length: SixteenthTriplet in a bar of 3 gives 3 / (1/6)
    // = 18. The fixed rows equal a bar of four quarters: 4 / 2 = 2, 4 / (4/3) = 3 and 4 / (2/3) =
    // 6.
    switch (value)
    {
        // Auto has a count here although getSnapFraction() returns 0 for it, so the two results
        // cannot be combined for Auto.
        case SnappingValue::Auto:
        case SnappingValue::HalfNote:            return 2;
        case SnappingValue::Beat:                return b;
        case SnappingValue::Eighth:              return 2 * b;
        case SnappingValue::Sixteenth:           return 4 * b;
        case SnappingValue::ThirtySecond:        return 8 * b;
        case SnappingValue::SixtyFourth:         return 16 * b;
        case SnappingValue::HundredTwentyEighth: return 32 * b;
        case SnappingValue::HalfTriplet:         return 3;
        case SnappingValue::QuarterTriplet:      return 6;
        case SnappingValue::EighthTriplet:       return 3 * b;
        case SnappingValue::SixteenthTriplet:    return 6 * b;
        case SnappingValue::ThirtySecondTriplet: return 12 * b;
        case SnappingValue::SixtyFourthTriplet:  return 24 * b;
        // The whole bar counts as one step, which keeps the result usable as a divisor.
        case SnappingValue::None:
        case SnappingValue::Bar:
        case SnappingValue::BarIfClose:
        case SnappingValue::CurrentSetting:
        case SnappingValue::DefaultBeat:
        default:                                 return 1;
    }
}

juce::String getSnappingDisplayName (SnappingValue value)
{
    switch (value)
    {
        case SnappingValue::None:                return "None";
        case SnappingValue::Auto:                return "Auto";
        case SnappingValue::Bar:                 return "Bar";
        case SnappingValue::HalfNote:            return "Half note";
        case SnappingValue::Beat:                return "Beat";
        case SnappingValue::BarIfClose:          return "Bar if close";
        case SnappingValue::Eighth:              return "1/8";
        case SnappingValue::Sixteenth:           return "1/16";
        case SnappingValue::ThirtySecond:        return "1/32";
        case SnappingValue::SixtyFourth:         return "1/64";
        case SnappingValue::HundredTwentyEighth: return "1/128";
        case SnappingValue::HalfTriplet:         return "1/2 Triplet";
        case SnappingValue::QuarterTriplet:      return "1/4 Triplet";
        case SnappingValue::EighthTriplet:       return "1/8 Triplet";
        case SnappingValue::SixteenthTriplet:    return "1/16 Triplet";
        case SnappingValue::ThirtySecondTriplet: return "1/32 Triplet";
        case SnappingValue::SixtyFourthTriplet:  return "1/64 Triplet";
        case SnappingValue::CurrentSetting:
        case SnappingValue::DefaultBeat:
        default:                                 return {};
    }
}

bool isUserSnappingValue (SnappingValue value) noexcept
{
    // Giving CurrentSetting or DefaultBeat a name would therefore also make it count as choosable.
    return getSnappingDisplayName (value).isNotEmpty();
}

SnappingValue snappingValueFromInt (int value) noexcept
{
    // The enumerators run from 0 to 18 without gaps, so the range check alone makes the cast
    // valid; -1 and 19 both become Auto. An enumerator added after the last one needs this bound
    // moved.
    if (value < (int) SnappingValue::None || value > (int) SnappingValue::SixtyFourthTriplet)
        return SnappingValue::Auto;

    return static_cast<SnappingValue> (value);
}
// clang-format on
