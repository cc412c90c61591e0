/*
 * Pins down how the controller message editor turns what is typed or chosen into what is stored
 * and shown. The functions under test are called without an object, so the tests are mostly tables
 * of input and expected result with no set-up. Two of the rules meet in a program number:
 * storedParam1 lets a large one stand while it is typed, and splitProgramNumber later breaks it
 * into program and bank.
 */
#include "document/DecimalText.h"
#include "remote/ControllerMessageEdits.h"
#include "remote/MidiMessageData.h"

#include <gtest/gtest.h>

namespace
{
constexpr int programChange = MidiMessageData::programChange;
constexpr int controlChange = MidiMessageData::controlChange;
constexpr int noteOn = MidiMessageData::noteOn;
} // namespace

TEST (ControllerMessageEdits, TypedParametersAreStoredWithinTheirRanges)
{
    // The typed text goes through both functions, and only the first parameter depends on the
    // type. Empty text stays empty instead of becoming 0, leading zeros go ("0127" gives "127"),
    // and a row of digits too long for an int ends at the limit.
    struct Case
    {
        int type;
        const char* typed;
        const char* param1;
        const char* param2;
    };

    // A Program Change keeps a large number while typing: it becomes program and bank on leaving.
    const Case cases[] = {
        { controlChange, "300", "127", "127" },
        { programChange, "300", "300", "127" },
        { noteOn, "64", "64", "64" },
        { noteOn, "0", "0", "0" },
        { controlChange, "", "", "" },
        { programChange, "", "", "" },
        { controlChange, "0127", "127", "127" },
        { controlChange, "99999999999999999999", "127", "127" },
        { programChange, "99999999999999999999", "1000000000", "127" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + c.typed);
        EXPECT_EQ (ControllerMessageEdits::storedParam1 (c.type, c.typed), c.param1);
        EXPECT_EQ (ControllerMessageEdits::storedParam2 (c.typed), c.param2);
    }
}

TEST (ControllerMessageEdits, LargeProgramNumbersSplitIntoProgramAndBank)
{
    struct Case
    {
        int type;
        const char* typed;
        // Program and bank, or nothing when there is no split to make. Numbers count from 0 with
        // 128 programs to a bank, so 300 is 2 x 128 + 44, giving program 44 in bank 2, while 127
        // still fits in bank 0.
        std::optional<std::pair<int, int>> split;
    };

    const Case cases[] = {
        { programChange, "300", std::pair { 44, 2 } },
        { programChange, "128", std::pair { 0, 1 } },
        { programChange, "16383", std::pair { 127, 127 } },
        // Beyond the last program of the last bank: that one, not a bank no message can carry.
        { programChange, "16384", std::pair { 127, 127 } },
        { programChange, "99999999999999", std::pair { 127, 127 } },
        { programChange, "127", std::nullopt },
        { programChange, "", std::nullopt },
        { controlChange, "300", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + c.typed);
        EXPECT_EQ (ControllerMessageEdits::splitProgramNumber (c.type, c.typed), c.split);
    }
}

TEST (ControllerMessageEdits, ParameterValuesAndCaptionsFollowTheKind)
{
    // The second argument is the value that empty text stands for.
    EXPECT_EQ (ControllerMessageEdits::parameterValue ("", -1), -1);
    EXPECT_EQ (ControllerMessageEdits::parameterValue ("", 0), 0);
    EXPECT_EQ (ControllerMessageEdits::parameterValue ("12", -1), 12);
    EXPECT_EQ (DecimalText::readLeadingInt ("  -42x"), -42);
    EXPECT_EQ (DecimalText::readLeadingInt ("abc"), 0);
    // Too many digits stop at a limit of a thousand million instead of overflowing.
    EXPECT_EQ (DecimalText::readLeadingInt ("-99999999999999999999"), -1000000000);

    // A null caption marks a type without captions; its name is then empty.
    struct Case
    {
        int type;
        const char* name;
        const char* caption1;
        const char* caption2;
    };

    const Case cases[] = {
        { 128, "Note Off", "Note:", "Velocity:" },
        { 144, "Note On", "Note:", "Velocity:" },
        { 176, "Control Change", "CC:", "Value:" },
        { 192, "Program Change", "Program #:", "Bank #:" },
        { 0, "", nullptr, nullptr },
        { 224, "", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        EXPECT_EQ (ControllerMessageEdits::getTypeName (c.type), c.name);
        const auto captions = ControllerMessageEdits::getParameterCaptions (c.type);
        ASSERT_EQ (captions.has_value(), c.caption1 != nullptr);
        if (captions)
        {
            EXPECT_EQ (captions->first, c.caption1);
            EXPECT_EQ (captions->second, c.caption2);
        }
    }
}

TEST (ControllerMessageEdits, OscAddressesAlwaysStartWithASlash)
{
    EXPECT_EQ (ControllerMessageEdits::storedOscAddress ("lights/1"), "/lights/1");
    EXPECT_EQ (ControllerMessageEdits::storedOscAddress ("/lights/1"), "/lights/1");
    EXPECT_EQ (ControllerMessageEdits::storedOscAddress (""), "/");
}

TEST (ControllerMessageEdits, UnavailableConnectionsKeepTheirNames)
{
    EXPECT_EQ (ControllerMessageEdits::connectionDisplayName ("Synth", true), "Synth");
    EXPECT_EQ (ControllerMessageEdits::connectionDisplayName ("Synth", false), "<unavailable> Synth");
    EXPECT_EQ (ControllerMessageEdits::connectionDisplayName ("", false), "");

    // The name carrying the mark is passed on whole, even though the plain "Synth" is given beside
    // it. Without the mark the second argument is the result.
    EXPECT_EQ (ControllerMessageEdits::connectionNameForSending ("<unavailable> Synth", "Synth"),
               "<unavailable> Synth");
    EXPECT_EQ (ControllerMessageEdits::connectionNameForSending ("Pedal", "Synth"), "Synth");
}
