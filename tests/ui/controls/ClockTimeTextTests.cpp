#include "ui/controls/ClockTimeText.h"

#include <gtest/gtest.h>

TEST (ClockTimeText, FormatsMinutesSecondsAndMillisecondsWithoutHours)
{
    const std::pair<double, const char*> cases[] {
        { 0.0, "000:00.000" },
        { 90.5, "001:30.500" },
        { 3725.5, "002:05.500" },      // 62 minutes: the hour is dropped
        { -1.25, "000:01.250" },       // the absolute time
        { 59.9996, "001:00.000" },     // rounded to the millisecond first
        { 3599.999, "059:59.999" },
        { std::numeric_limits<double>::quiet_NaN(), "000:00.000" },
        { 1.0e300, "046:40.000" },     // far beyond any song: kept to 10^12 s, a clock text, not an overflow
    };

    for (auto [seconds, text] : cases)
        EXPECT_EQ (ClockTimeText::format (seconds), text) << seconds;
}

TEST (ClockTimeText, ReadsTypedTimes)
{
    const std::pair<const char*, float> cases[] {
        { "90", 90.0f },                // replacing the whole text by seconds
        { "001:30.500", 90.5f },        // the shown text edited in place
        { "2:05", 125.0f },
        { ":07.25", 7.025f },           // milliseconds are read as a whole number
        { "1:", 60.0f },
        { "", 0.0f },
        { "abc", 0.0f },
        { "-3", -3.0f },                // the transport clamps negative times
        { "1.5", 1.005f },
        { "99999999999:99999999999.9999999999", (float) (2147483647.0 * 61.0 + 2147483.647) },
    };

    for (auto [typed, seconds] : cases)
        EXPECT_FLOAT_EQ (ClockTimeText::parse (typed), seconds) << typed;
}

TEST (ClockTimeText, LeadingIntegerStopsAtTheFirstNonDigitAndSaturates)
{
    const std::pair<juce::String, int> cases[] {
        { "42", 42 }, { "  -7x", -7 }, { "+5", 5 }, { "x5", 0 }, { "-", 0 },
        { juce::String::fromUTF8 ("3\xd9\xa3"), 3 }, // an Arabic-Indic digit after an ASCII one ends the number
        { "99999999999", std::numeric_limits<int>::max() }, { "-99999999999", std::numeric_limits<int>::min() },
    };

    for (auto [text, value] : cases)
        EXPECT_EQ (ClockTimeText::leadingInteger (text), value) << text;
}
