/*
 * Checks how SectionLevelCodec turns a list of section markers into the text properties of one
 * hierarchy level and back. Times become comma-separated numbers, labels become bar-separated text
 * with an escape for the two special characters, and colours become a parallel list. The number
 * and label functions are tested first, then the rejection messages, then whole levels read by
 * decode and written by encode. The tests share no state.
 */
#include "document/Identifiers.h"
#include "document/SectionLevelCodec.h"
#include "support/SectionTestTrees.h"

#include <gtest/gtest.h>

using lyrevale::test::makeSectionLevel;
using lyrevale::test::makeSectionList;

TEST (SectionLevelCodec, StartTimesKeepSixSignificantDigits)
{
    struct Case
    {
        float seconds;
        const char* text;
    };
    // A float is written with six significant digits and without trailing zeros. 1234567 needs
    // seven digits before the point, so it turns into 1.23457e+06; 0.000123 stays plain, while the
    // smaller 0.00001 becomes 1e-05.
    const Case cases[] = { { 12.5f, "12.5" },
                           { 83.27272f, "83.2727" },
                           { 1234.5678f, "1234.57" },
                           { 12345.678f, "12345.7" },
                           { 1234567.0f, "1.23457e+06" },
                           { 0.000123f, "0.000123" },
                           { 0.0f, "0" },
                           { 40.0f, "40" },
                           { 0.00001f, "1e-05" } };
    for (const auto& c : cases)
        EXPECT_EQ (SectionLevelCodec::formatTime (c.seconds), c.text) << c.seconds;
}

TEST (SectionLevelCodec, TimeFieldsReadTheLeadingNumber)
{
    using TF = SectionLevelCodec::TimeField;
    struct Case
    {
        const char* field;
        TF result;
        float seconds;
    };
    // Leading white space and trailing text are skipped, so " 7.5x" reads as 7.5. A number too big
    // for a float, such as 1e50, is told apart from text that is no number; "inf" counts as out of
    // range, "nan" as invalid.
    const Case cases[] = {
        { "12.5", TF::valid, 12.5f },   { " 7.5x", TF::valid, 7.5f }, { "\t+3", TF::valid, 3.0f },
        { "1e3s", TF::valid, 1000.0f }, { ".5", TF::valid, 0.5f },    { "-2", TF::valid, -2.0f },
        { "abc", TF::invalid, 0 },      { "", TF::invalid, 0 },       { " ", TF::invalid, 0 },
        { "+-1", TF::invalid, 0 },      { "nan", TF::invalid, 0 },    { "1e50", TF::outOfRange, 0 },
        { "-1e50", TF::outOfRange, 0 }, { "inf", TF::outOfRange, 0 },
    };
    for (const auto& c : cases)
    {
        // A value that no row yields, so a failed parse that still writes to its output is caught.
        float seconds = -99.0f;
        EXPECT_EQ (SectionLevelCodec::parseTime (c.field, seconds), c.result) << '"' << c.field << '"';
        if (c.result == TF::valid)
            EXPECT_FLOAT_EQ (seconds, c.seconds) << c.field;
        else
            EXPECT_EQ (seconds, -99.0f) << "untouched for " << c.field;
    }
}

TEST (SectionLevelCodec, LabelsWithPercentOrBarRoundTripExactly)
{
    const juce::String labels[] = { "Verse", "50% more", "A|B", "%7C", "%25", "|%|", "", "100%|done%7C" };
    for (const auto& label : labels)
        EXPECT_EQ (SectionLevelCodec::decodeLabel (SectionLevelCodec::encodeLabel (label)), label) << label;

    EXPECT_EQ (SectionLevelCodec::encodeLabel ("Verse"), "Verse");
    // The percent sign is escaped as well as the bar. Otherwise a label that already reads %7C
    // would come back as a bar.
    EXPECT_EQ (SectionLevelCodec::encodeLabel ("a%|b"), "a%25%7Cb");
    EXPECT_FALSE (SectionLevelCodec::encodeLabel ("x|y|z").containsChar ('|'));
}

TEST (SectionLevelCodec, RejectedLevelsSayWhy)
{
    struct Case
    {
        juce::ValueTree level;
        const char* line;
    };
    // The 3 handed to describeRejection below is only printed; decode gets the level alone. An
    // empty times text counts as 0 times, but an empty labels text as 1 label.
    const Case cases[] = {
        { juce::ValueTree(),
          "Invalid section hierarchy times and/or labels for index=3, levelId=missing, times=0, labels=1, colors=0: "
          "level index out of range" },
        { makeSectionLevel (4, "0,12.5", "Intro"),
          "Invalid section hierarchy times and/or labels for index=3, levelId=4, times=2, labels=1, colors=0: "
          "missing times or mismatched time/label counts" },
        { makeSectionLevel ({}, "", "", "ff00ff00"),
          "Invalid section hierarchy times and/or labels for index=3, levelId=missing, times=0, labels=1, colors=1: "
          "missing times or mismatched time/label counts" },
        { makeSectionLevel (5, "0,abc,3", "A|B|C"),
          "Invalid section hierarchy times and/or labels for index=3, levelId=5, times=3, labels=3, colors=0: "
          "invalid time value" },
        { makeSectionLevel (5, "0,1e50", "A|B", "1,2"),
          "Invalid section hierarchy times and/or labels for index=3, levelId=5, times=2, labels=2, colors=2: "
          "time value out of range" },
    };
    for (const auto& c : cases)
    {
        const auto decoded = SectionLevelCodec::decode (c.level);
        EXPECT_FALSE (decoded.isValid());
        EXPECT_TRUE (decoded.sections.empty());
        EXPECT_EQ (SectionLevelCodec::describeRejection (3, c.level, decoded), c.line);
    }
}

TEST (SectionLevelCodec, LevelsReadColoursWhereGivenAndDecodeLabelsOnlyWhenMarked)
{
    // One colour for three sections is accepted and read in lower case; the other two sections
    // have none. Unlike the colours, the labels must match the times in number.
    auto level = makeSectionLevel (3, "0, 7.5x,40", "Intro|50%25|C", "FFE4E4E4");
    auto decoded = SectionLevelCodec::decode (level);
    ASSERT_TRUE (decoded.isValid());
    ASSERT_EQ (decoded.sections.size(), 3u);
    EXPECT_TRUE (decoded.hasColours);
    EXPECT_FLOAT_EQ (decoded.sections[1].startTime, 7.5f);
    EXPECT_EQ (decoded.sections[1].label, "50%25") << "not marked as encoded";
    EXPECT_EQ (decoded.sections[0].colourText, std::optional<juce::String> ("ffe4e4e4"));
    EXPECT_FALSE (decoded.sections[1].colourText.has_value());

    level.setProperty (IDs::LabelsEncoding, "percent-v1", nullptr);
    EXPECT_EQ (SectionLevelCodec::decode (level).sections[1].label, "50%");

    EXPECT_FALSE (SectionLevelCodec::decode (makeSectionLevel (3, "0", "A")).hasColours);
}

TEST (SectionLevelCodec, WritingAndReadingALevelGivesTheListBack)
{
    const auto list = makeSectionList (IDs::SectionTimings, { { 0.0, 0, "Intro", "FFFFD66B" },
                                                              { 12.5, 0, "50% | more", "0xff64c864" },
                                                              { 1234.5678, 0, "%7C", nullptr },
                                                              { 0.000123, 0, "", "ff000000" } });
    juce::ValueTree level (IDs::Level);
    SectionLevelCodec::encode (list, level);

    EXPECT_EQ (level[IDs::Times].toString(), "0,12.5,1234.57,0.000123");
    EXPECT_EQ (level[IDs::Colors].toString(), "ffffd66b,ff64c864,0,ff000000");
    EXPECT_EQ (level[IDs::LabelsEncoding].toString(), "percent-v1");
    // The label %7C has its percent sign escaped and becomes %257C. The empty last label leaves a
    // closing bar, which keeps the label count at four.
    EXPECT_EQ (level[IDs::Labels].toString(), "Intro|50%25 %7C more|%257C|");

    const auto decoded = SectionLevelCodec::decode (level);
    ASSERT_TRUE (decoded.isValid());
    ASSERT_EQ (decoded.sections.size(), 4u);
    const char* labels[] = { "Intro", "50% | more", "%7C", "" };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (decoded.sections[i].label, labels[i]);
    // The 0 written for a section without colour comes back as the text "0" and not as an empty
    // optional, so has_value alone does not tell that the colour is missing.
    EXPECT_EQ (decoded.sections[2].colourText, std::optional<juce::String> ("0"));

    // Plain labels remove an earlier encoding mark.
    SectionLevelCodec::encode (makeSectionList (IDs::SectionTimings, { { 0.0, 0, "A", nullptr } }), level);
    EXPECT_FALSE (level.hasProperty (IDs::LabelsEncoding));
    EXPECT_EQ (level[IDs::Labels].toString(), "A");
}
