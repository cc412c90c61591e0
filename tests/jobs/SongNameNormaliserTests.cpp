/*
 * Compares the cleaned forms of song names with exact strings, one form for looking a song up and
 * one for searching the web. Both drop bracketed remarks, turn underscores into spaces and shorten
 * runs of spaces. They differ in the details: the lookup form also loses a short leading number
 * and turns an apostrophe into a space, while the search form keeps both. Changing the case is
 * optional in each.
 */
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
    // A leading number goes if it has one or two digits, like a track number, and stays from three
    // digits on, as in "123 Main" and "1999 Song". A remark reaches from the first opening bracket
    // to the last closing one, so "[Intro] Song [Outro]" leaves nothing.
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
    // A carriage return is not trimmed, and it also shields the spaces next to it.
    EXPECT_EQ (trimWhitespace ("\r G \r"), "\r G \r");
    EXPECT_EQ (trimWhitespace (" \t\n "), "");
    EXPECT_EQ (trimWhitespace (""), "");
    EXPECT_EQ (trimWhitespace ("a b"), "a b");
}

TEST (SongNameNormaliser, CleansTitlesForWebSearch)
{
    struct Case
    {
        std::string title;
        bool lowerCase;
        std::string expected;
    };
    // In "x ) (y" the closing bracket comes first, so there is no remark to remove.
    const Case cases[] = {
        { "My_Song-Title (Live) [2011 Remaster]", false, "My Song Title" },
        { "A (x) B (y) C", false, "A C" }, // first "(" to last ")"
        { "Plain Title", false, "Plain Title" },
        { "  Plain Title\t\n", false, "Plain Title" },
        { "a   b", false, "a  b" }, // three spaces shrink to two
        { "Hello, World", true, "hello world" },
        { "01 - Song", false, "01  Song" }, // track numbers stay, unlike the lookup form
        { "Don't Stop?", true, "don't stop?" },
        { "[a]\n[b] c", false, "c" }, // a bracket closes on its own line
        { "x [open only", false, "x [open only" },
        { "x ) (y", false, "x ) (y" },
        { "", false, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cleanSongTitle (c.title, c.lowerCase), c.expected) << "'" << c.title << "'";
}

// A matcher that recursed once per character would need 300000 nested calls for each remark here.
TEST (SongNameNormaliser, LongBracketedTagsDoNotExhaustTheStack)
{
    const auto longRemark = "Song [" + std::string (300000, 'x') + "] (" + std::string (300000, 'y') + ")";
    EXPECT_EQ (cleanSongTitle (longRemark, false), "Song");
    EXPECT_EQ (normaliseSongNameForLookup (longRemark, true), "song");

    // None of the openings is ever closed, so the text must come back unchanged. Scanning to the
    // end again from each of the 200000 openings would take about 20 billion steps.
    std::string manyOpenings (200000, '[');
    manyOpenings += "Song";
    EXPECT_EQ (cleanSongTitle (manyOpenings, false), manyOpenings);
}
