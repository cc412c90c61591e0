/*
 * Checks two splitters that treat empty fields in opposite ways: splitAtDelimiter keeps them, so n
 * delimiters give n + 1 fields and empty text gives one, while splitString drops them and fills a
 * list supplied by the caller. Neither trims spaces around a field.
 */
#include "document/SplitAtDelimiter.h"

#include <gtest/gtest.h>

TEST (SplitAtDelimiter, KeepsEveryEmptyField)
{
    using Fields = std::vector<std::string>;
    struct Case
    {
        const char* text;
        Fields fields;
    };
    const Case cases[] = {
        { "", { "" } },
        { "a", { "a" } },
        { "a,b,c", { "a", "b", "c" } },
        { "a,,b", { "a", "", "b" } },
        { "a,", { "a", "" } },
        { ",a", { "", "a" } },
        { ",", { "", "" } },
        { " 1.5 , x", { " 1.5 ", " x" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (splitAtDelimiter (c.text, ','), c.fields) << '"' << c.text << '"';

    EXPECT_EQ (splitAtDelimiter ("Intro|Verse|", '|'), (Fields { "Intro", "Verse", "" }));
}

TEST (SplitString, SkipsEmptyFieldsAndEmptiesTheListFirst)
{
    using Fields = std::vector<std::string>;
    struct Case
    {
        const char* text;
        Fields fields;
    };
    const Case cases[] = {
        { "", {} },
        { ",,,", {} },
        { "a,,b,", { "a", "b" } },
        { ",a", { "a" } },
        { "C g  D", { "C g  D" } }, // only the delimiter splits
    };

    // Reused by all the cases without clearing, so a call that appended instead of replacing would
    // show up from the first row on.
    Fields out { "left over" };
    for (const auto& c : cases)
    {
        splitString (c.text, ',', out);
        EXPECT_EQ (out, c.fields) << '"' << c.text << '"';
    }

    splitString ("  C g  D ", ' ', out);
    EXPECT_EQ (out, (Fields { "C", "g", "D" }));
}
