#include "jobs/SongNameNormaliser.h"

#include <gtest/gtest.h>

TEST (SongNameNormaliser, NormalisesNamesForLookup)
{
    struct Case
    {
        std::string name;
        bool lowerCase;
        std::string expected;
    };
    const Case cases[] = {
        { "01 - My_Song (Live) [Remastered]", true, "my song" },
        { "1999 Song", true, "1999 song" },
        { "9 to 5", true, "to 5" },
        { "Song (a) and (b)", true, "song" },
        { "[Intro] Song [Outro]", true, "" },
        { "Don't Stop", true, "don t stop" },
        { "Hello, World", true, "hello world" },
        { "St. Louis Blues?", true, "st louis blues" },
        { "Mr.. Brightside", true, "mr brightside" },
        { "a   b", true, "a  b" },  // three spaces: one pass of two-to-one leaves two
        { "a    b", true, "a  b" }, // four spaces: the pass resumes inside the run
        { "12", true, "" },
        { "123 Main", true, "123 main" },
        { "07_Take_Five", false, "Take Five" },
        { "Caf\xc3\xa9 \xc3\x89t\xc3\xa9", true, "caf\xc3\xa9 \xc3\x89t\xc3\xa9" }, // only ASCII changes case
        { "\t Song \n", true, "song" },
        { "", true, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (normaliseSongNameForLookup (c.name, c.lowerCase), c.expected) << "'" << c.name << "'";
}

TEST (SongNameNormaliser, TrimsSpacesTabsAndLineFeedsOnly)
{
    EXPECT_EQ (trimWhitespace ("  \t\nC#m7\n\t "), "C#m7");
    EXPECT_EQ (trimWhitespace ("\r G \r"), "\r G \r");
    EXPECT_EQ (trimWhitespace (" \t\n "), "");
    EXPECT_EQ (trimWhitespace (""), "");
    EXPECT_EQ (trimWhitespace ("a b"), "a b");
}
